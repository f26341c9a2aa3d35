#include "port/thread.h"

#include <pthread.h>

#include <string>

namespace port {

void SetThreadName(const char* pszName)
{
    // The kernel refuses (ERANGE) names longer than 15 characters outright.
    std::string strName(pszName ? pszName : "");
    if (strName.size() > MAX_THREAD_NAME_LENGTH) strName.resize(MAX_THREAD_NAME_LENGTH);
    pthread_setname_np(pthread_self(), strName.c_str());
}

} // namespace port
