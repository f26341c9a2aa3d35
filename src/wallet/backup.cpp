// BackupWallet: a complete copy of the wallet file that never leaves a
// half-written file under the destination's name.
#include "wallet/walletflush.h"

#include "db/db.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Copies the wallet file once no one is using it. BackupWallet waits for the file's use count to
// reach zero, closes and checkpoints the database, and hands the paths to CopyFileDurably, all
// under the database environment lock. The copy goes to a temporary file that takes the
// destination's name only after its data is on the device. A shared countdown lets a chosen copy
// fail on demand.
std::atomic<int> nBackupFaultCountdown{0};

// Counts down by one per call and fires on the step from 1 to 0: set to 3, the third call returns
// true. At 0 it stays silent. A failed exchange reloads n, so concurrent callers each take a
// different step.
bool BackupFaultFires()
{
    int n = nBackupFaultCountdown.load();
    while (n > 0 && !nBackupFaultCountdown.compare_exchange_weak(n, n - 1)) {
    }
    return n == 1;
}

// Closes a descriptor when the scope ends.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fdIn) : fd(fdIn) {}
    ~CFileDescriptor() { Close(); }
    // Two owners would close the same descriptor twice.
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return fd; }
    // Forgetting the descriptor makes a second call, such as the destructor's, harmless. The
    // result matters because close can report a write error.
    bool Close()
    {
        const bool fOk = fd < 0 || close(fd) == 0;
        fd = -1;
        return fOk;
    }

private:
    int fd;
};

bool WriteAll(int fd, const char* pch, size_t nSize)
{
    while (nSize > 0) {
        // write may take only part of the data: if 4096 of 65536 bytes go out, the loop continues
        // with the remaining 61440.
        const ssize_t n = write(fd, pch, nSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pch += n;
        nSize -= static_cast<size_t>(n);
    }
    return true;
}

// Copies pathSrc to a temporary file beside pathDest, forces it to the
// device and renames it over pathDest. On failure strErr says why and
// pathDest is untouched.
bool CopyFileDurably(const std::filesystem::path& pathSrc, const std::filesystem::path& pathDest,
                     std::string& strErr)
{
    CFileDescriptor src(open(pathSrc.c_str(), O_RDONLY | O_CLOEXEC));
    if (src.Get() < 0) {
        strErr = std::string("cannot open the wallet file: ") + std::strerror(errno);
        return false;
    }
    // mkostemp replaces the six X in place, so strTemp then holds the real name. The file sits
    // beside the destination because rename cannot cross file systems.
    std::string strTemp = pathDest.string() + ".XXXXXX";
    CFileDescriptor dest(mkostemp(strTemp.data(), O_CLOEXEC));
    if (dest.Get() < 0) {
        strErr = std::strerror(errno);
        return false;
    }

    const bool fInjectFailure = BackupFaultFires();
    bool fOk = true;
    std::vector<char> vBuffer(65536);
    for (;;) {
        const ssize_t n = read(src.Get(), vBuffer.data(), vBuffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            strErr = std::string("cannot read the wallet file: ") + std::strerror(errno);
            fOk = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(dest.Get(), vBuffer.data(), static_cast<size_t>(n))) {
            strErr = std::strerror(errno);
            fOk = false;
            break;
        }
        // Tested after a chunk has been written, so the failure leaves a partial temporary file
        // for the cleanup below to remove.
        if (fInjectFailure) {
            strErr = "injected copy failure";
            fOk = false;
            break;
        }
    }
    // Syncing before the rename keeps a crash from leaving the final name on data that never
    // reached the device.
    if (fOk && fsync(dest.Get()) != 0) {
        strErr = std::strerror(errno);
        fOk = false;
    }
    // Close stands first in the condition so that it runs even after a failure; fOk then preserves
    // the earlier error text.
    if (!dest.Close() && fOk) {
        strErr = std::strerror(errno);
        fOk = false;
    }
    if (fOk && std::rename(strTemp.c_str(), pathDest.c_str()) != 0) {
        strErr = std::strerror(errno);
        fOk = false;
    }
    if (!fOk) {
        unlink(strTemp.c_str());
        return false;
    }

    // The rename itself reaches the device with the directory.
    std::filesystem::path pathDir = pathDest.parent_path();
    // A bare file name such as backup.dat has no parent path, so the current directory is synced.
    if (pathDir.empty())
        pathDir = ".";
    CFileDescriptor dir(open(pathDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        fsync(dir.Get());
    return true;
}

} // namespace

// A value of 1 fails the next copy that gets both files open; 0 turns the fault off.
void SetBackupFaultForTest(int nCopy)
{
    nBackupFaultCountdown = nCopy;
}

bool BackupWallet(const CWallet& wallet, const std::string& strDest)
{
    if (!wallet.fHasWalletFile)
        return false;
    const std::string strFile = wallet.strWalletFileName;
    while (!fShutdown) {
        {
            LOCK(drvdb.cs_dbEnvironment);
            const auto mi = drvdb.mapFileUses.find(strFile);
            // A missing entry counts as unused, just like a count of zero. The lock stays held
            // through the copy.
            if (mi == drvdb.mapFileUses.end() || mi->second == 0) {
                std::filesystem::path pathDest(strDest);
                const std::filesystem::path pathSrc = GetDataDir() / strFile;
                std::error_code ec;
                if (std::filesystem::is_directory(pathDest, ec))
                    pathDest /= strFile;

                // A copy onto the file itself would truncate it.
                std::string strErr;
                // With an error code given, a destination that does not exist yet yields false
                // instead of an exception.
                if (std::filesystem::equivalent(pathSrc, pathDest, ec))
                    strErr = "the destination is the wallet file itself";
                if (strErr.empty()) {
                    try {
                        // The copy reads the file directly, so the database must be closed and
                        // checkpointed first. An exception here fills strErr, and the copy is
                        // skipped.
                        drvdb.CloseDb(strFile);
                        if (drvdb.IsOpen())
                            drvdb.CheckpointLSN(strFile);
                        drvdb.mapFileUses.erase(strFile);
                    } catch (const DbException& e) {
                        strErr = strprintf("cannot make the wallet file self-contained: %s (%d)", e.what(),
                                           e.get_errno());
                    }
                }
                if (strErr.empty() && CopyFileDurably(pathSrc, pathDest, strErr)) {
                    OutputDebugStringF("copied wallet.dat to %s\n", pathDest.string().c_str());
                    return true;
                }
                OutputDebugStringF("error copying wallet.dat to %s - %s\n", pathDest.string().c_str(),
                                   strErr.c_str());
                return false;
            }
        }
        // The inner scope has released the lock by now, so users of the file can finish and lower
        // the count.
        MilliSleep(100);
    }
    return false;
}
