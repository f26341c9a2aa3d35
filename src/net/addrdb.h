// The peers file "peers.dat": the address manager kept across restarts.
//
// Layout (integers little-endian):
//   4 bytes        network magic (pchMessageStart)
//   1 byte         format version, 0
//   1 + 32 bytes   compact size 32, then the bucket key
//   i32 N, i32 T   new and tried records that follow
//   i32            number of new buckets, 256
//   N x 62 bytes   new entries by id (CAddrInfo stored form, net/addrman.h)
//   T x 62 bytes   tried entries by id
//   256 lists      per new bucket: i32 count, then count x i32 index of an
//                  entry among the N new records
//   32 bytes       double SHA-256 of every preceding byte
// An empty manager writes 1106 bytes. A file with a bucket count other than
// 256 places each new entry in the bucket of its own source and ignores the
// lists.
//
// Written by the address-dump thread and at network shutdown (one writer at a
// time: shutdown writes after the dump thread's count is 0, and the thread
// looks at fShutdown after it counts itself again); read once at start-up.
#ifndef LUMORA_NET_ADDRDB_H
#define LUMORA_NET_ADDRDB_H

#include "net/addrman.h"

#include <filesystem>
#include <vector>

class CAddrDB
{
public:
    // The file "peers.dat" in the network-specific data directory.
    CAddrDB();

    // Writes the manager to a temporary file beside the peers file, commits it
    // to disk and renames it over the peers file. On failure the old file is
    // left as it was and no temporary file stays behind.
    bool Write(const CAddrMan& addr);
    // Loads the peers file into addr. On any failure (logged with its reason)
    // addr is unchanged.
    bool Read(CAddrMan& addr);

    // Read's checks on the content of a peers file already in memory.
    static bool Parse(const std::vector<unsigned char>& vchFile, CAddrMan& addr);

private:
    std::filesystem::path pathPeersFile;
};

// Writes addrman to the peers file and logs "Flushed %d addresses to
// peers.dat  %lldms" (the number of addresses, the milliseconds it took).
void DumpAddresses();

// Start-up's load of the peer addresses: fires InitMessage "Loading
// addresses...", reads the peers file into addrman (logging "Invalid or
// missing peers.dat; recreating" when that fails, addrman then as it was) and
// logs "Loaded %i addresses from peers.dat  %lldms". Returns whether the file
// was read.
bool LoadPeersFile();

// Thread entry "dravel-adrdump" (the loop counts itself as
// TK_DUMP_ADDRESSES while it writes): DumpAddresses at once, then every 100
// seconds until fShutdown. The argument is ignored.
void ThreadDumpAddress(void* parg);
void ThreadDumpAddress2();

#endif // LUMORA_NET_ADDRDB_H
