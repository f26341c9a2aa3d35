// The import of external block files and the debug print of the block tree.
#include "validation/chainload.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/wallet_hooks.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/version.h"
#include "validation/blockaccept.h"
#include "validation/chain.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <ios>
#include <map>
#include <vector>

namespace {

// The failure that ends an import: the file cannot be read.
class import_io_error : public std::runtime_error
{
public:
    import_io_error() : std::runtime_error("I/O error") {}
};

// Reads up to nSize bytes at nPos; the count read (short at the end of the
// file). Throws import_io_error when the file cannot be sought or read.
size_t ReadAt(FILE* file, uint64_t nPos, char* pch, size_t nSize)
{
    if (fseeko(file, static_cast<off_t>(nPos), SEEK_SET) != 0)
        throw import_io_error();
    const size_t nRead = fread(pch, 1, nSize, file);
    if (ferror(file))
        throw import_io_error();
    return nRead;
}

// Hands the record whose size field starts at nPos to ProcessBlock; the
// bytes it took (size field and block) when accepted, else 0. A size out of
// 1..BLOCK_SIZE_LIMIT, a short record or one that does not decode is
// skipped like a refused block.
uint64_t ImportRecord(FILE* file, uint64_t nPos) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    unsigned char pchSize[4];
    if (ReadAt(file, nPos, reinterpret_cast<char*>(pchSize), sizeof(pchSize)) < sizeof(pchSize))
        return 0;
    const uint32_t nSize = static_cast<uint32_t>(pchSize[0]) | (static_cast<uint32_t>(pchSize[1]) << 8) |
                           (static_cast<uint32_t>(pchSize[2]) << 16) | (static_cast<uint32_t>(pchSize[3]) << 24);
    if (nSize < 1 || nSize > BLOCK_SIZE_LIMIT)
        return 0;
    std::vector<char> vRecord(nSize);
    if (ReadAt(file, nPos + sizeof(pchSize), vRecord.data(), nSize) < nSize)
        return 0;

    CBlock block;
    try {
        CDataStream ss(vRecord, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss >> block;
    } catch (const std::ios_base::failure&) {
        OutputDebugStringF("LoadExternalBlockFile() : skipped a record that does not decode at %llu\n",
                           static_cast<unsigned long long>(nPos));
        return 0;
    }
    if (!ProcessBlock(&block))
        return 0;
    return sizeof(pchSize) + nSize;
}

} // namespace

bool LoadExternalBlockFile(FILE* fileIn)
{
    int nLoaded = 0;
    {
        LOCK(cs_main);
        CAutoFile blkdat(fileIn, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        FILE* file = blkdat.Get();
        try {
            char pchMagic[BLOCKFILE_MAGIC_SIZE];
            std::memcpy(pchMagic, pchMessageStart, sizeof(pchMagic));
            std::vector<char> vWindow(IMPORT_SCAN_WINDOW);
            uint64_t nScanPos = 0;
            while (file != nullptr && !fRequestShutdown) {
                const size_t nRead = ReadAt(file, nScanPos, vWindow.data(), vWindow.size());
                if (nRead < 9)
                    break;
                // A magic starting in the last 3 bytes is found by the next
                // window, which begins there.
                const auto itEnd = vWindow.begin() + static_cast<std::ptrdiff_t>(nRead);
                const auto itMagic = std::search(vWindow.begin(), itEnd, pchMagic, pchMagic + sizeof(pchMagic));
                if (itMagic == itEnd) {
                    nScanPos += nRead - 3;
                    continue;
                }
                nScanPos += static_cast<uint64_t>(itMagic - vWindow.begin()) + sizeof(pchMagic);
                // A refused record leaves the scan just after its magic.
                const uint64_t nTaken = ImportRecord(file, nScanPos);
                if (nTaken > 0) {
                    nLoaded++;
                    nScanPos += nTaken;
                }
            }
        } catch (const std::exception&) {
            OutputDebugStringF("%s() : Deserialize or I/O error caught during load\n", "bool LoadExternalBlockFile(FILE *)");
        }
    }
    OutputDebugStringF("Loaded %i blocks from external file\n", nLoaded);
    return nLoaded > 0;
}

void PrintBlockTree()
{
    if (pindexGenesisBlock == nullptr)
        return;
    // Children of every entry, in the map's order (ascending hash).
    std::map<const CBlockIndex*, std::vector<CBlockIndex*>> mapNext;
    for (const auto& entry : mapBlockIndex)
        mapNext[entry.second->pprev].push_back(entry.second);
    const bool fWalletEndsLine = AnyWalletRegistered();

    std::vector<std::pair<int, CBlockIndex*>> vStack{{0, pindexGenesisBlock}};
    int nPrevCol = 0;
    while (!vStack.empty()) {
        const auto [nCol, pindex] = vStack.back();
        vStack.pop_back();

        if (nCol > nPrevCol) {
            for (int i = 0; i < nCol - 1; i++)
                OutputDebugStringF("| ");
            OutputDebugStringF("|\\\n");
        } else if (nCol < nPrevCol) {
            for (int i = 0; i < nCol; i++)
                OutputDebugStringF("| ");
            OutputDebugStringF("|\n");
        }
        nPrevCol = nCol;
        for (int i = 0; i < nCol; i++)
            OutputDebugStringF("| ");

        CBlock block;
        ReadFromDisk(block, pindex);
        OutputDebugStringF("%d (%u,%u) %s  %s  tx %d", pindex->nBlockHeight, pindex->nFile, pindex->nBlockPos,
                           block.GetHash().ToShortString(20).c_str(),
                           FormatBlockTime(static_cast<int64_t>(block.nTime)).c_str(),
                           static_cast<int>(block.vtx.size()));
        // The wallets end the line; without one it ends here.
        PrintWallets(block);
        if (!fWalletEndsLine)
            OutputDebugStringF("\n");

        std::vector<CBlockIndex*>& vNext = mapNext[pindex];
        for (size_t i = 0; i < vNext.size(); i++) {
            if (vNext[i]->pnextInChain != nullptr) {
                std::swap(vNext[0], vNext[i]);
                break;
            }
        }
        for (size_t i = 0; i < vNext.size(); i++)
            vStack.emplace_back(nCol + static_cast<int>(i), vNext[i]);
    }
}
