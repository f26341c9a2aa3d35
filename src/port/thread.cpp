#include "port/thread.h"

#include <pthread.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <string>

namespace port {

void SetThreadName(const char* pszName)
{
    // The kernel refuses (ERANGE) names longer than 15 characters outright.
    std::string strName(pszName ? pszName : "");
    if (strName.size() > MAX_THREAD_NAME_LENGTH) strName.resize(MAX_THREAD_NAME_LENGTH);
    pthread_setname_np(pthread_self(), strName.c_str());
}

bool SetCurrentThreadNice(int nNice)
{
#if defined(__linux__)
    // On Linux a thread is a task of its own, and PRIO_PROCESS with who 0
    // names the calling task, not the whole thread group.
    return setpriority(PRIO_PROCESS, 0, nNice) == 0;
#else
    // Elsewhere the call acts on the whole process.
    (void)nNice;
    return false;
#endif
}

} // namespace port
