// Platform layer: naming the calling thread and setting its scheduling
// priority.
#ifndef LUMORA_PORT_THREAD_H
#define LUMORA_PORT_THREAD_H

namespace port {

// Maximum length of a thread name, not counting the terminating zero.
constexpr unsigned int MAX_THREAD_NAME_LENGTH = 15;

// Names the calling thread as debuggers and process listings show it. Names
// longer than MAX_THREAD_NAME_LENGTH characters are cut to that length. A
// platform refusal is ignored: the name is a diagnostic aid only.
void SetThreadName(const char* pszName);

// Sets the nice value (-20 most favoured .. 19 least) of the calling thread
// only; the process's other threads keep theirs. The kernel clamps values
// outside the range. False when the platform refuses (raising the priority
// back without the right to do so gives EPERM) or cannot set it for one
// thread; the thread then keeps its value.
bool SetCurrentThreadNice(int nNice);

} // namespace port

#endif
