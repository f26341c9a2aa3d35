// Writing and reading the peers file; the address dump thread.
#include "net/addrdb.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "hub/ui_interface.h"
#include "serialize/streams.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/version.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

namespace {

// Saves the address manager to disk and restores it, guarding the content with a trailing
// checksum. Write serializes the manager, appends the hash and replaces the old file by a rename;
// Read loads the whole file into memory and leaves the judgement to Parse. DumpAddresses and
// LoadPeersFile apply these to the global addrman, and the dump thread repeats the former until
// shutdown.
constexpr size_t CHECKSUM_SIZE = 32;

} // namespace

CAddrDB::CAddrDB() : pathPeersFile(GetDataDir() / "peers.dat") {}

bool CAddrDB::Write(const CAddrMan& addr)
{
    unsigned char pchRand[2];
    GetStrongRandBytes(pchRand, sizeof(pchRand));
    // The two random bytes form the temporary name's suffix: 0x34 and 0x12 give 0x1234, hence
    // "peers.dat.1234".
    const unsigned int nRand = pchRand[0] | (pchRand[1] << 8);
    const std::filesystem::path pathTmp = pathPeersFile.parent_path() / strprintf("peers.dat.%04x", nRand);

    CDataStream ssPeers(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ssPeers << FLATDATA(pchMessageStart);
    ssPeers << addr;
    // Hashed before the checksum is appended, so it covers the magic and the manager but not
    // itself; Parse splits the file at the same place.
    const uint256 hash = Hash(ssPeers.begin(), ssPeers.end());
    ssPeers << hash;

    CAutoFile fileout(std::fopen(pathTmp.c_str(), "wb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    if (fileout.IsNull())
        return error("CAddrman::Write() : open failed");

    bool fOk = true;
    try {
        fileout << ssPeers;
    } catch (const std::exception&) {
        fOk = false;
    }
    fOk = fOk && FileCommit(fileout.Get());
    // fclose stands on the left of the && so that it runs even after a failed write or commit. The
    // file must be closed before it is removed or renamed, and an error reported only at closing
    // also counts as a failure.
    fOk = fileout.fclose() && fOk;
    std::error_code ec;
    if (!fOk) {
        std::filesystem::remove(pathTmp, ec);
        return error("CAddrman::Write() : I/O error");
    }
    if (!RenameOver(pathTmp, pathPeersFile)) {
        std::filesystem::remove(pathTmp, ec);
        return error("CAddrman::Write() : Rename-into-place failed");
    }
    return true;
}

bool CAddrDB::Read(CAddrMan& addr)
{
    CAutoFile filein(std::fopen(pathPeersFile.c_str(), "rb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    if (filein.IsNull())
        return error("CAddrman::Read() : open failed");

    const uint32_t nSize = GetFilesize(filein.Get());
    if (nSize == 0xFFFFFFFF)
        return error("CAddrman::Read() 2 : I/O error or stream data corrupted");
    std::vector<unsigned char> vchFile(nSize);
    // An empty file skips the read and is then refused by Parse, being shorter than a checksum.
    if (nSize > 0 && std::fread(vchFile.data(), 1, nSize, filein.Get()) != nSize)
        return error("CAddrman::Read() 2 : I/O error or stream data corrupted");
    filein.fclose();
    return Parse(vchFile, addr);
}

bool CAddrDB::Parse(const std::vector<unsigned char>& vchFile, CAddrMan& addr)
{
    if (vchFile.size() < CHECKSUM_SIZE)
        return error("CAddrman::Read() 2 : I/O error or stream data corrupted");
    // For an empty manager's 1106 bytes this is 1074: the hash covers offsets 0 to 1073 and the
    // stored checksum starts at 1074. The size test above keeps the subtraction from wrapping.
    const size_t nData = vchFile.size() - CHECKSUM_SIZE;

    uint256 hashIn;
    std::memcpy(hashIn.begin(), vchFile.data() + nData, CHECKSUM_SIZE);
    // Tested before anything is deserialized, so a truncated or damaged file never reaches the
    // manager's own reader.
    if (hashIn != Hash(vchFile.begin(), vchFile.begin() + nData))
        return error("CAddrman::Read() : checksum mismatch; data corrupted");

    CDataStream ssPeers(vchFile.begin(), vchFile.begin() + nData, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    try {
        unsigned char pchMsgTmp[4];
        ssPeers.read(reinterpret_cast<char*>(pchMsgTmp), sizeof(pchMsgTmp));
        if (std::memcmp(pchMsgTmp, pchMessageStart, sizeof(pchMsgTmp)) != 0)
            return error("CAddrman::Read() : invalid network magic number");
        ssPeers >> addr;
    } catch (const addrman_error& e) {
        // Handled ahead of the general case so that the manager's own reason for refusing the data
        // reaches the log.
        return error("CAddrman::Read() : inconsistent data: %s", e.what());
    } catch (const std::exception&) {
        return error("CAddrman::Read() : I/O error or stream data corrupted");
    }
    return true;
}

void DumpAddresses()
{
    const int64_t nStart = GetTimeMillis();
    CAddrDB adb;
    adb.Write(addrman);
    OutputDebugStringF("Flushed %d addresses to peers.dat  %lldms\n", addrman.size(),
                       static_cast<long long>(GetTimeMillis() - nStart));
}

bool LoadPeersFile()
{
    uiInterface.InitMessage(_("Loading addresses..."));
    OutputDebugStringF("Loading addresses...\n");
    const int64_t nStart = GetTimeMillis();
    CAddrDB adb;
    const bool fRead = adb.Read(addrman);
    if (!fRead)
        OutputDebugStringF("Invalid or missing peers.dat; recreating\n");
    OutputDebugStringF("Loaded %i addresses from peers.dat  %lldms\n", addrman.size(),
                       static_cast<long long>(GetTimeMillis() - nStart));
    return fRead;
}

void ThreadDumpAddress2()
{
    CThreadCount count(TK_DUMP_ADDRESSES);
    while (!fShutdown) {
        DumpAddresses();
        // Gives the thread's count back for the sleep only. At the end of the loop body the count
        // is taken again, before fShutdown is tested, so a shutdown that saw a count of 0 does not
        // meet a second writer.
        CThreadCount idle(TK_DUMP_ADDRESSES, CThreadCount::GIVE_BACK);
        SleepUnlessShutdown(100 * 1000);
    }
}

void ThreadDumpAddress(void*)
{
    RenameThread("dravel-adrdump");
    ThreadDumpAddress2();
    OutputDebugStringF("ThreadDumpAddress exited\n");
}
