/*
 * Small wrappers over the C library, std::filesystem and the port layer; a failed command, rename
 * or size query comes back as a log line, false or a marker value. They share no state, and only
 * ExitProcessNow relies on the order of its steps.
 */
#include "util/system.h"

#include "port/fs.h"
#include "port/thread.h"
#include "util/log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <sys/types.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LUMORA_LEAK_CHECK)
#define LUMORA_LEAK_CHECK 1
#endif
#ifdef LUMORA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void runCommand(const std::string& strCommand)
{
    int nErr = ::system(strCommand.c_str());
    if (nErr) OutputDebugStringF("runCommand error: system(%s) returned %d\n", strCommand.c_str(), nErr);
}

void RenameThread(const char* pszName)
{
    port::SetThreadName(pszName);
}

bool FileCommit(FILE* file)
{
    return port::FileCommit(file);
}

bool RenameOver(const std::filesystem::path& src, const std::filesystem::path& dest)
{
    std::error_code ec;
    std::filesystem::rename(src, dest, ec);
    return !ec;
}

uint32_t GetFilesize(FILE* file)
{
    constexpr uint32_t nUnknown = 0xFFFFFFFF;
    off_t nSavePos = ftello(file);
    if (nSavePos < 0) return nUnknown;
    if (fseeko(file, 0, SEEK_END) != 0) return nUnknown;
    off_t nFilesize = ftello(file);
    fseeko(file, nSavePos, SEEK_SET);
    // The marker is not a valid size: with a 64-bit off_t, 4294967294 bytes is the largest size
    // returned.
    if (nFilesize < 0 || nFilesize >= static_cast<off_t>(nUnknown)) return nUnknown;
    return static_cast<uint32_t>(nFilesize);
}

void ExitProcessNow(int nStatus)
{
    CloseDebugLog();
    // _exit does not flush stdio, so text still buffered would be lost without this.
    fflush(nullptr);
#ifdef LUMORA_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    _exit(nStatus);
}
