// Platform layer: naming the calling thread.
#ifndef LUMORA_PORT_THREAD_H
#define LUMORA_PORT_THREAD_H

namespace port {

// Maximum length of a thread name, not counting the terminating zero.
constexpr unsigned int MAX_THREAD_NAME_LENGTH = 15;

// Names the calling thread as debuggers and process listings show it. Names
// longer than MAX_THREAD_NAME_LENGTH characters are cut to that length. A
// platform refusal is ignored: the name is a diagnostic aid only.
void SetThreadName(const char* pszName);

} // namespace port

#endif
