// Candidate blocks and the coinbase extra nonce (mining/blocktemplate.h).
#include "mining/blocktemplate.h"

#include "chain/blockindex.h"
#include "chain/pow.h"
#include "chain/reward.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "netbase/timedata.h"
#include "serialize/bignum.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/version.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cassert>
#include <list>
#include <map>
#include <stdexcept>
#include <vector>

// CreateNewBlock sorts the pool into a priority queue and a waiting list, then drains the queue
// through TryCandidate, which appends what passes and queues the spenders that a placed parent
// releases. The working state lives in one TemplateBuild and holds bare pointers into the pool, so
// cs_main and then the pool's lock stay held until the queue is empty. The reward, Merkle root and
// header follow, because they depend on the chosen transactions and their fees. A caller then runs
// IncrementExtraNonce before hashing, which fills the coinbase script and rebuilds the root.
std::atomic<uint64_t> nLastBlockTx{0};
std::atomic<uint64_t> nLastBlockSize{0};

namespace {

// The previous-block hash IncrementExtraNonce saw last, shared by all its
// callers.
CCriticalSection cs_extraNonce;
uint256 hashPrevBlockSeen GUARDED_BY(cs_extraNonce);


unsigned int TxSize(const CTransaction& tx)
{
    return static_cast<unsigned int>(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));
}

// The candidates by priority, highest first; a new entry goes behind the
// entries of equal priority.
typedef std::multimap<double, const CTransaction*> PriorityQueue;

// The working state of one CreateNewBlock.
struct TemplateBuild {
    // A list, because mapDependers keeps raw pointers to its elements and a list never moves them
    // as it grows.
    std::list<COrphan> vOrphans;                               // owns every COrphan
    std::map<uint256, std::vector<COrphan*>> mapDependers;     // pool parent id -> waiting spenders
    // Keys are negated priorities, so begin() is the highest.
    PriorityQueue queue;
    PendingTxIndexMap mapTestPool;                             // placed transactions' index records
    uint64_t nBlockSize = TEMPLATE_START_SIZE;
    uint64_t nBlockTx = 0;
    unsigned int nBlockSigOps = TEMPLATE_START_SIGOPS;
    int64_t nFees = 0;
};

// Sorts every final, non-coinbase pool transaction into the queue or, when
// one of its inputs spends an output that is not confirmed (a pool parent,
// or nothing known), into the waiting list.
void GatherCandidates(TemplateBuild& build, CTxDB& txdb, bool fPrintPriority)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, mempool.cs_pool)
{
    for (const auto& entry : mempool.mapPoolTx) {
        // Must stay a reference: the address of the pool's own entry goes into the queue or the
        // COrphan.
        const CTransaction& tx = entry.second;
        if (tx.IsCoinbase() || !IsFinal(tx))
            continue;

        COrphan* porphan = nullptr;
        double dPriority = 0;
        for (const CTxIn& txin : tx.vin) {
            CTransaction txPrev;
            CTxIndex txindex;
            if (!ReadFromDisk(txPrev, txdb, txin.prevout, txindex)) {
                if (porphan == nullptr) {
                    build.vOrphans.emplace_back(&tx);
                    porphan = &build.vOrphans.back();
                }
                // Runs once per input, so a transaction spending two outputs of one parent is
                // listed twice here but has the parent's id only once in setDependsOn.
                build.mapDependers[txin.prevout.hash].push_back(porphan);
                porphan->setDependsOn.insert(txin.prevout.hash);
                continue;
            }
            const int64_t nValueIn = txPrev.vout[txin.prevout.n].nValue;
            const int nConf = txindex.GetDepthInMainChain();
            dPriority += static_cast<double>(nValueIn) * nConf;
            if (fPrintPriority)
                OutputDebugStringF("priority     nValueIn=%-12lld nConf=%-5d dPriority=%-20.1f\n",
                                   static_cast<long long>(nValueIn), nConf, dPriority);
        }

        // Value times depth, summed over the confirmed inputs, per byte: one input of 100000000 at
        // depth 10 in a 250-byte transaction gives 4000000. Unconfirmed inputs add nothing to the
        // sum.
        dPriority /= TxSize(tx);
        if (porphan != nullptr)
            porphan->dPriority = dPriority;
        else
            build.queue.emplace(-dPriority, &tx);

        if (fPrintPriority) {
            OutputDebugStringF("priority %-20.1f %s\n%s", dPriority, tx.GetHash().ToShortString(10).c_str(),
                               tx.ToString().c_str());
            if (porphan != nullptr)
                porphan->print();
            OutputDebugStringF("\n");
        }
    }
}

// Tries one candidate against the block's limits and inputs; on success it
// is appended to the block and the totals, and its waiting spenders whose
// last missing parent it was join the queue.
void TryCandidate(TemplateBuild& build, CBlock& block, CTxDB& txdb, const CBlockIndex* pindexPrev,
                  const CTransaction& tx, double dPriority) EXCLUSIVE_LOCKS_REQUIRED(cs_main, mempool.cs_pool)
{
    const unsigned int nTxSize = TxSize(tx);
    // A refused candidate has already left the queue and is not retried, and spenders waiting for
    // it stay out of the block too. Smaller candidates behind it still get their turn.
    if (!TemplateHasRoomFor(build.nBlockSize, nTxSize))
        return;
    unsigned int nTxSigOps = GetLegacySigOpCount(tx);
    if (!TemplateHasSigOpRoomFor(build.nBlockSigOps, nTxSigOps))
        return;

    // Depends on the running size: from the starting 1000, a 499-byte transaction reaches 1499 and
    // may go free, while one of 500 bytes needs the priority.
    const bool fAllowFree = TemplateAllowsFree(build.nBlockSize, nTxSize, dPriority);
    const int64_t nMinFee =
        GetMinFee(tx, static_cast<unsigned int>(build.nBlockSize), fAllowFree, FEE_MODE_BLOCK);

    // Works on a copy, so that a candidate refused below leaves the placed
    // transactions' records as they were.
    PendingTxIndexMap mapTestPoolTmp(build.mapTestPool);
    PrevTxMap mapInputs;
    bool fInvalid = false;
    if (!FetchInputs(tx, txdb, mapTestPoolTmp, false, true, mapInputs, fInvalid))
        return;

    int64_t nValueIn = 0;
    int64_t nTxFees = 0;
    try {
        nValueIn = GetValueIn(tx, mapInputs);
        nTxFees = nValueIn - GetValueOut(tx);
    } catch (const std::runtime_error&) {
        return; // a value outside the money range: no block can hold it
    }
    if (nTxFees < nMinFee)
        return;

    // Counting these operations needs the fetched inputs, so the limit is tested a second time
    // with the full count.
    nTxSigOps += GetP2SHSigOpCount(tx, mapInputs);
    if (!TemplateHasSigOpRoomFor(build.nBlockSigOps, nTxSigOps))
        return;

    if (!ConnectInputs(tx, mapInputs, mapTestPoolTmp, MempoolTxPos(), pindexPrev, false, true, true))
        return;
    const uint256 hash = tx.GetHash();
    // Gives a later candidate that spends this transaction a record to find, with one slot per
    // output. The swap below commits it, after the last check that can refuse.
    mapTestPoolTmp[hash] = CTxIndex(MempoolTxPos(), static_cast<unsigned int>(tx.vout.size()));
    build.mapTestPool.swap(mapTestPoolTmp);

    block.vtx.push_back(tx);
    build.nBlockSize += nTxSize;
    build.nBlockTx++;
    build.nBlockSigOps += nTxSigOps;
    build.nFees += nTxFees;

    const auto mi = build.mapDependers.find(hash);
    if (mi == build.mapDependers.end())
        return;
    for (COrphan* porphan : mi->second) {
        // Already empty when this spender was listed twice for the same parent; without the test
        // it would be queued, and placed, twice.
        if (porphan->setDependsOn.empty())
            continue;
        porphan->setDependsOn.erase(hash);
        // With parents A and B, placing A leaves {B} and placing B queues the spender. Both
        // parents are in block.vtx by then, so a parent always precedes its spender.
        if (porphan->setDependsOn.empty())
            build.queue.emplace(-porphan->dPriority, porphan->pPoolTx);
    }
}

} // namespace

void COrphan::print() const
{
    OutputDebugStringF("COrphan(hash=%s, dPriority=%.1f)\n", pPoolTx->GetHash().ToShortString(10).c_str(), dPriority);
    for (const uint256& hash : setDependsOn)
        OutputDebugStringF("   setDependsOn %s\n", hash.ToShortString(10).c_str());
}

std::unique_ptr<CBlock> CreateNewBlock(CReserveKey& reservekey)
{
    auto pblock = std::make_unique<CBlock>();

    // The coinbase; its value and script come last.
    CTransaction txNew;
    txNew.vin.resize(1);
    txNew.vin[0].prevout.SetNull();
    txNew.vout.resize(1);
    txNew.vout[0].scriptPubKey << reservekey.GetReservedKey() << OP_CHECKSIG;
    // The block gets a copy, so later changes go through vtx[0]. Pushing it first keeps the
    // coinbase ahead of the chosen transactions.
    pblock->vtx.push_back(txNew);

    LOCK(cs_main);
    const CBlockIndex* pindexPrev = pindexBest;
    if (pindexPrev == nullptr)
        return nullptr;

    int64_t nFees = 0;
    {
        LOCK(mempool.cs_pool);
        CTxDB txdb("r");
        const bool fPrintPriority = fDebug && GetBoolArg("-printpriority", false);

        TemplateBuild build;
        GatherCandidates(build, txdb, fPrintPriority);
        while (!build.queue.empty()) {
            const auto first = build.queue.begin();
            // Priority and transaction are taken out before the erase, which destroys the queue
            // entry but not the pool transaction. Erasing must come before TryCandidate, which may
            // insert a new first entry.
            const double dPriority = -first->first;
            const CTransaction& tx = *first->second;
            build.queue.erase(first);
            TryCandidate(build, *pblock, txdb, pindexPrev, tx, dPriority);
        }

        nLastBlockTx = build.nBlockTx;
        nLastBlockSize = build.nBlockSize;
        OutputDebugStringF("CreateNewBlock(): total size %lu\n", static_cast<unsigned long>(build.nBlockSize));
        nFees = build.nFees;
    }

    // Must precede BuildMerkleTree, since the coinbase's hash covers its value.
    pblock->vtx[0].vout[0].nValue =
        GetBlockValue(pindexPrev->nBlockHeight + 1, nFees, pindexPrev->GetBlockHash());

    pblock->hashPrevBlock = pindexPrev->GetBlockHash();
    pblock->hashMerkleRoot = pblock->BuildMerkleTree();
    UpdateTime(*pblock, pindexPrev);
    pblock->nBits = GetNextWorkRequired(pindexPrev, pblock.get());
    pblock->nNonce = 0;
    return pblock;
}

void UpdateTime(CBlock& block, const CBlockIndex* pindexPrev)
{
    // With a median of 1000, an adjusted time of 990 gives 1001 and one of 1050 gives 1050.
    block.nTime = static_cast<uint32_t>(std::max(GetMedianTimePast(pindexPrev) + 1, GetAdjustedTime()));
    // The required target can change with the time here, so a caller that keeps a target derived
    // from nBits must derive it again after this call.
    if (fTestNet)
        block.nBits = GetNextWorkRequired(pindexPrev, &block);
}

void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    {
        LOCK(cs_extraNonce);
        // Only the first caller to see a new parent restarts: with counters at 7 and 9, the first
        // goes to 1 and the second to 10.
        if (hashPrevBlockSeen != pblock->hashPrevBlock) {
            nExtraNonce = 0;
            hashPrevBlockSeen = pblock->hashPrevBlock;
        }
    }
    ++nExtraNonce;

    CScript& scriptSig = pblock->vtx[0].vin[0].scriptSig;
    // Starts from an empty script, so repeated calls on one block do not make it grow.
    scriptSig = CScript();
    scriptSig.push_uint64(pblock->nTime);
    scriptSig << CBigNum(nExtraNonce);
    scriptSig.insert(scriptSig.end(), COINBASE_FLAGS.begin(), COINBASE_FLAGS.end());
    assert(scriptSig.size() <= COINBASE_SCRIPT_MAX_SIZE);

    // The new script changes the coinbase's hash, so the old root no longer matches the block.
    pblock->hashMerkleRoot = pblock->BuildMerkleTree();
}
