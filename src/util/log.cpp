#include "util/log.h"

#include "util/args.h"
#include "util/flags.h"
#include "util/sync.h"
#include "util/threadsafety.h"
#include "util/time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// A plain (non-recursive) mutex that clang's thread-safety analysis knows.
class CAPABILITY("mutex") CLogMutex
{
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

class SCOPED_CAPABILITY CLogLock
{
public:
    explicit CLogLock(CLogMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~CLogLock() RELEASE() { m_mutex.unlock(); }
    CLogLock(const CLogLock&) = delete;
    CLogLock& operator=(const CLogLock&) = delete;

private:
    CLogMutex& m_mutex;
};

// Serialises opening, reopening, time stamps and writes of debug.log.
CLogMutex mutexDebugLog;
// The open log, unbuffered; null until the first successful open. Owned here.
FILE* fileout GUARDED_BY(mutexDebugLog) = nullptr;
// Whether the previous call's format ended with a newline.
bool fStartedNewLine GUARDED_BY(mutexDebugLog) = true;

CCriticalSection cs_miscWarning;
std::string strMiscWarning GUARDED_BY(cs_miscWarning);

const char* const MODULE_NAME = "lumora";

// Constant-initialised, so it is usable from any static initialiser.
std::atomic<TranslationHook> translationHook{nullptr};

// Formats without touching the heap below this size.
constexpr size_t FORMAT_STACK_BUFFER = 50000;

constexpr long SHRINK_THRESHOLD = 10000000;
constexpr long SHRINK_KEEP = 200000;

// GetDataDir(true)/"debug.log"; nullopt when the data directory is unknown or
// cannot be created.
std::optional<std::filesystem::path> DebugLogPath()
{
    try {
        std::filesystem::path dir = GetDataDir(true);
        if (dir.empty()) return std::nullopt;
        return dir / "debug.log";
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FILE* OpenForAppend(const std::filesystem::path& path)
{
    FILE* file = fopen(path.c_str(), "a");
    if (file) setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// Opens the log when it is not open and honours a pending reopen request. A
// reopen opens the new file first and switches to it only when that worked,
// so a failed reopen leaves the old handle in use. Returns false when no log
// is open.
bool PrepareDebugLog() EXCLUSIVE_LOCKS_REQUIRED(mutexDebugLog)
{
    if (!fileout) {
        std::optional<std::filesystem::path> path = DebugLogPath();
        if (!path) return false;
        fileout = OpenForAppend(*path);
        if (!fileout) return false;
    }
    if (fReopenDebugLog.exchange(false)) {
        std::optional<std::filesystem::path> path = DebugLogPath();
        FILE* fileNew = path ? OpenForAppend(*path) : nullptr;
        if (fileNew) {
            fclose(fileout);
            fileout = fileNew;
        }
    }
    return true;
}

void WriteTimestamp() EXCLUSIVE_LOCKS_REQUIRED(mutexDebugLog)
{
    // The locale's date form is the log's documented stamp, two-digit year included.
    fprintf(fileout, "%s ", DateTimeStrFormat("%x %H:%M:%S", GetTime()).c_str());
}

// The innermost active hold of this thread, if any.
thread_local CLogHold* ptlsLogHold = nullptr;

// Writes text that one OutputDebugStringF call made (its format ended with a
// newline when fEndsLine), as that call would have.
void WriteLogText(const std::string& strText, bool fEndsLine)
{
    if (fPrintToConsole) {
        fputs(strText.c_str(), stdout);
        return;
    }
    CLogLock lock(mutexDebugLog);
    if (!PrepareDebugLog()) return;
    if (fLogTimestamps && fStartedNewLine) WriteTimestamp();
    fStartedNewLine = fEndsLine;
    fputs(strText.c_str(), fileout);
}

} // namespace

CLogHold::CLogHold() : m_pOuter(ptlsLogHold) { ptlsLogHold = this; }

CLogHold::~CLogHold()
{
    End();
    Write();
}

void CLogHold::End()
{
    if (!m_fActive) return;
    m_fActive = false;
    if (ptlsLogHold == this) ptlsLogHold = m_pOuter;
}

void CLogHold::Discard() { m_vHeld.clear(); }

void CLogHold::Write()
{
    std::vector<Held> vHeld;
    vHeld.swap(m_vHeld);
    for (const Held& held : vHeld) {
        if (ptlsLogHold != nullptr)
            ptlsLogHold->m_vHeld.push_back(held);
        else
            WriteLogText(held.strText, held.fEndsLine);
    }
}

int OutputDebugStringF(const char* pszFormat, ...)
{
    int ret = 0;
    if (ptlsLogHold != nullptr) {
        va_list args;
        va_start(args, pszFormat);
        std::string strText = vstrprintf(pszFormat, args);
        va_end(args);
        const size_t nLen = strlen(pszFormat);
        ret = static_cast<int>(strText.size());
        ptlsLogHold->m_vHeld.push_back({std::move(strText), nLen > 0 && pszFormat[nLen - 1] == '\n'});
        return ret;
    }
    if (fPrintToConsole) {
        va_list args;
        va_start(args, pszFormat);
        ret = vprintf(pszFormat, args);
        va_end(args);
        return ret;
    }

    CLogLock lock(mutexDebugLog);
    if (!PrepareDebugLog()) return 0;

    if (fLogTimestamps && fStartedNewLine) WriteTimestamp();
    size_t nLen = strlen(pszFormat);
    fStartedNewLine = nLen > 0 && pszFormat[nLen - 1] == '\n';

    va_list args;
    va_start(args, pszFormat);
    ret = vfprintf(fileout, pszFormat, args);
    va_end(args);
    return ret;
}

void CloseDebugLog()
{
    CLogLock lock(mutexDebugLog);
    if (fileout) fclose(fileout);
    fileout = nullptr;
    fStartedNewLine = true;
}

std::string vstrprintf(const char* format, va_list ap)
{
    char buffer[FORMAT_STACK_BUFFER];
    va_list apCopy;
    va_copy(apCopy, ap);
    int ret = vsnprintf(buffer, sizeof(buffer), format, apCopy);
    va_end(apCopy);
    if (ret < 0) return std::string();
    if (static_cast<size_t>(ret) < sizeof(buffer)) return std::string(buffer, ret);

    // Too long for the stack buffer: ret is the exact length needed.
    std::vector<char> vchBuffer;
    while (true) {
        vchBuffer.resize(static_cast<size_t>(ret) + 1);
        va_copy(apCopy, ap);
        ret = vsnprintf(vchBuffer.data(), vchBuffer.size(), format, apCopy);
        va_end(apCopy);
        if (ret < 0) return std::string();
        if (static_cast<size_t>(ret) < vchBuffer.size()) return std::string(vchBuffer.data(), ret);
    }
}

std::string real_strprintf(const char* format, int dummy, ...)
{
    va_list args;
    va_start(args, dummy);
    std::string str = vstrprintf(format, args);
    va_end(args);
    return str;
}

bool error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string strMessage = vstrprintf(format, args);
    va_end(args);
    OutputDebugStringF("ERROR: %s\n", strMessage.c_str());
    return false;
}

std::string FormatException(const std::exception* pex, const char* pszThread)
{
    if (pex) {
        return strprintf("EXCEPTION: %s       \n%s       \n%s in %s       \n", typeid(*pex).name(), pex->what(),
                         MODULE_NAME, pszThread);
    }
    return strprintf("UNKNOWN EXCEPTION       \n%s in %s       \n", MODULE_NAME, pszThread);
}

void LogException(const std::exception* pex, const char* pszThread)
{
    std::string strMessage = FormatException(pex, pszThread);
    OutputDebugStringF("\n%s", strMessage.c_str());
}

void PrintExceptionContinue(const std::exception* pex, const char* pszThread)
{
    std::string strMessage = FormatException(pex, pszThread);
    OutputDebugStringF("\n\n************************\n%s\n", strMessage.c_str());
    fprintf(stderr, "\n\n************************\n%s\n", strMessage.c_str());
    SetMiscWarning(strMessage);
}

void PrintException(const std::exception* pex, const char* pszThread)
{
    PrintExceptionContinue(pex, pszThread);
    throw;
}

void ShrinkDebugFile()
{
    std::optional<std::filesystem::path> path = DebugLogPath();
    if (!path) return;

    CLogLock lock(mutexDebugLog);
    FILE* file = fopen(path->c_str(), "r");
    if (!file) return;
    if (fseek(file, 0, SEEK_END) != 0) {
        fclose(file);
        return;
    }
    long nSize = ftell(file);
    if (nSize < 0 || nSize <= SHRINK_THRESHOLD || fseek(file, -SHRINK_KEEP, SEEK_END) != 0) {
        fclose(file);
        return;
    }
    std::vector<char> vchTail(SHRINK_KEEP);
    size_t nRead = fread(vchTail.data(), 1, vchTail.size(), file);
    fclose(file);

    file = fopen(path->c_str(), "w");
    if (!file) return;
    fwrite(vchTail.data(), 1, nRead, file);
    fclose(file);
}

void SetMiscWarning(const std::string& strWarning)
{
    LOCK(cs_miscWarning);
    strMiscWarning = strWarning;
}

std::string GetMiscWarning()
{
    LOCK(cs_miscWarning);
    return strMiscWarning;
}

void SetTranslationHook(TranslationHook hook)
{
    translationHook.store(hook);
}

std::string _(const char* psz)
{
    const TranslationHook hook = translationHook.load();
    if (!hook) return psz;
    std::optional<std::string> rv = hook(psz);
    if (rv && !rv->empty()) return *rv;
    return psz;
}
