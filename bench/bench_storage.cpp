// Storage: block-index records written in committed transactions of 1 and of
// 100 records, and appending and reading back a block of about 1 MB, in a
// temporary data directory.
#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "db/db.h"
#include "primitives/block.h"
#include "util/args.h"

#include "bench_datadir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A fresh data directory whose block files start at number 1.
class TempDataDir : public BenchDataDir
{
public:
    // The base class is constructed first, then the global file number is reset under cs_main, so
    // numbering left by an earlier benchmark does not carry over.
    TempDataDir()
    {
        LOCK(cs_main);
        nCurrentBlockFile = 1;
    }
};

// One iteration is one whole transaction, from begin to commit, so the cost of a commit is spread
// over nPerTxn records.
void BlockIndexWrites(benchmark::State& state)
{
    TempDataDir dir;
    const int nPerTxn = static_cast<int>(state.range(0));
    CTxDB txdb("cr+");
    CDiskBlockIndex diskindex;
    diskindex.nFile = 1;
    diskindex.nBits = 0x1e0ffff0;
    uint32_t nNonce = 0;
    for (auto _ : state) {
        if (!txdb.TxnBegin()) {
            state.SkipWithError("TxnBegin failed");
            break;
        }
        for (int i = 0; i < nPerTxn; i++) {
            // The counter runs on across transactions, so successive records differ: the first has
            // nonce 0 and height 1, the second nonce 1 and height 2.
            diskindex.nNonce = nNonce++;
            diskindex.nBlockHeight = static_cast<int32_t>(nNonce);
            txdb.WriteBlockIndex(diskindex);
        }
        if (!txdb.TxnCommit()) {
            state.SkipWithError("TxnCommit failed");
            break;
        }
    }
    // Counts records, not transactions: 50 iterations at Arg(100) give 5,000 items, which makes
    // the two sizes comparable per record.
    state.SetItemsProcessed(state.iterations() * nPerTxn);
}
BENCHMARK(BlockIndexWrites)->Arg(1)->Arg(100);

// The genesis header (its own proof of work holds, so the reader accepts
// it) over about 1 MB of transactions.
CBlock FullSizeBlock()
{
    // The proof of work covers the header alone, so it still holds after the transactions are
    // replaced. The header's Merkle root is left as it was and does not describe the new list.
    CBlock block = CreateGenesisBlock();
    CTransaction tx = block.vtx[0];
    // 100 transactions with 9,900 script bytes each give 990,000 bytes before the other fields.
    const std::vector<unsigned char> vchScript(9900, 0x51);
    tx.vout[0].scriptPubKey = CScript(vchScript.cbegin(), vchScript.cend());
    block.vtx.clear();
    for (uint32_t k = 0; k < 100; k++) {
        // A different lock time makes each copy a distinct transaction with its own hash.
        tx.nLockTime = k;
        block.vtx.push_back(tx);
    }
    return block;
}

void BlockAppend(benchmark::State& state)
{
    TempDataDir dir;
    CBlock block = FullSizeBlock();
    const size_t nSize = ::GetSerializeSize(block, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    // Taken once for the whole loop, so locking is not timed. It must follow the TempDataDir
    // constructor, which takes cs_main itself.
    LOCK(cs_main);
    for (auto _ : state) {
        // WriteToDisk fills in both values. Each iteration appends another copy, so the data on
        // disk grows with the iteration count.
        unsigned int nFile = 0, nBlockPos = 0;
        if (!WriteToDisk(block, nFile, nBlockPos)) {
            state.SkipWithError("WriteToDisk failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nSize));
}
BENCHMARK(BlockAppend)->Unit(benchmark::kMillisecond);

void BlockRead(benchmark::State& state)
{
    TempDataDir dir;
    CBlock block = FullSizeBlock();
    const size_t nSize = ::GetSerializeSize(block, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    unsigned int nFile = 0, nBlockPos = 0;
    {
        // The inner scope releases cs_main once the block is stored, so the timed reads run
        // without it.
        LOCK(cs_main);
        if (!WriteToDisk(block, nFile, nBlockPos)) {
            state.SkipWithError("WriteToDisk failed");
            return;
        }
    }
    CBlock back;
    for (auto _ : state) {
        // Every iteration reads the same stored block into the same object, so after the first
        // pass the data probably comes from the system's file cache rather than the disk.
        if (!ReadFromDisk(back, nFile, nBlockPos)) {
            state.SkipWithError("ReadFromDisk failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nSize));
}
BENCHMARK(BlockRead)->Unit(benchmark::kMillisecond);

} // namespace
