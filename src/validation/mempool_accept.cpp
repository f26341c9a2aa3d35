// Memory pool admission: the relay checks, the input checks, the fee and
// the free-relay limiter, then the insertion.
#include "validation/mempool_accept.h"

#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "chain/txmempool.h"
#include "chain/wallet_hooks.h"
#include "netbase/timedata.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"
#include "util/version.h"
#include "validation/tx_check.h"

#include <cmath>
#include <exception>
#include <string>

namespace {


// The decaying count of free bytes recently admitted. One instance, shared
// by every admission, under cs_main; its lock is innermost: the wallets are
// asked with it released.
class CFreeRelayLimiter
{
public:
    CFreeRelayLimiter() = default;
    CFreeRelayLimiter(const CFreeRelayLimiter&) = delete;
    CFreeRelayLimiter& operator=(const CFreeRelayLimiter&) = delete;

    // Decays the count to now; refuses when it is above the limit and no
    // registered wallet has a debit in tx, else counts nSize bytes. A
    // wallet that throws is logged and counts as having no debit: the
    // exception never leaves the admission.
    bool Allow(const CTransaction& tx, unsigned int nSize) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        const int64_t nLimit = GetArg("-limitfreerelay", DEFAULT_LIMIT_FREE_RELAY) * 10000;
        bool fOverLimit;
        {
            LOCK(cs);
            const int64_t nNow = GetTime();
            dFreeCount *= std::pow(1.0 - 1.0 / 600.0, static_cast<double>(nNow - nLastTime));
            nLastTime = nNow;
            fOverLimit = dFreeCount > static_cast<double>(nLimit);
        }
        // Every admission holds cs_main: the count cannot move meanwhile.
        if (fOverLimit && !IsFromMe(tx))
            return false;
        LOCK(cs);
        if (fDebug)
            OutputDebugStringF("Rate limit dFreeCount: %g => %g\n", dFreeCount, dFreeCount + nSize);
        dFreeCount += nSize;
        return true;
    }

    double Count()
    {
        LOCK(cs);
        return dFreeCount;
    }

    void Reset()
    {
        LOCK(cs);
        dFreeCount = 0;
        nLastTime = 0;
    }

private:
    static bool IsFromMe(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        try {
            return IsFromMeOnWallets(tx);
        } catch (const std::exception& e) {
            LogException(&e, "CTxMemPool::accept()");
        } catch (...) {
            LogException(nullptr, "CTxMemPool::accept()");
        }
        return false;
    }

    CCriticalSection cs ACQUIRED_AFTER(cs_main);
    double dFreeCount GUARDED_BY(cs) = 0;
    int64_t nLastTime GUARDED_BY(cs) = 0;
};

CFreeRelayLimiter& FreeRelayLimiter()
{
    static CFreeRelayLimiter limiter;
    return limiter;
}

} // namespace

bool AcceptToMemoryPool(CTxMemPool& pool, CTxDB& txdb, CTransaction& tx, bool fCheckInputs, bool* pfMissingInputs)
{
    if (pfMissingInputs)
        *pfMissingInputs = false;

    if (!CheckTransaction(tx))
        return error("CTxMemPool::accept() : CheckTransaction failed");

    if (tx.IsCoinbase()) {
        tx.nDoSScore += 100;
        return error("CTxMemPool::accept() : coinbase as individual tx");
    }

    if (tx.nLockTime > 2147483647u)
        return error("CTxMemPool::accept() : not accepting nLockTime beyond 2038 yet");

    // A transaction that the next block could not hold stays out: nothing
    // would ever take it out of the pool. Finality is judged for that block,
    // at nBestHeight + 1 and the adjusted time.
    if (!IsFinal(tx, nBestHeight + 1, GetAdjustedTime()))
        return error("CTxMemPool::accept() : not accepting non-final transaction");

    if (!fTestNet && !IsStandard(tx))
        return error("CTxMemPool::accept() : nonstandard transaction type");

    const uint256 hash = tx.GetHash();
    {
        LOCK(pool.cs_pool);
        if (pool.mapPoolTx.count(hash))
            return false;
    }

    if (fCheckInputs && txdb.ContainsTx(hash))
        return false;

    {
        LOCK(pool.cs_pool);
        for (const CTxIn& txin : tx.vin) {
            if (pool.mapSpentBy.count(txin.prevout))
                return false;
        }
    }

    if (fCheckInputs) {
        PrevTxMap mapInputs;
        PendingTxIndexMap mapUnused;
        bool fInvalid = false;
        if (!FetchInputs(tx, txdb, mapUnused, false, false, mapInputs, fInvalid)) {
            if (fInvalid)
                return error("CTxMemPool::accept() : FetchInputs found invalid tx %s", hash.ToShortString(10).c_str());
            if (pfMissingInputs)
                *pfMissingInputs = true;
            return false;
        }

        if (!fTestNet && !AreInputsStandard(tx, mapInputs))
            return error("CTxMemPool::accept() : nonstandard transaction input");

        // The fee is figured before the inputs are checked; a sum of inputs
        // beyond the money range is refused by ConnectInputs below, in its
        // own order of checks, unless the fee checks refuse first. Beyond the
        // int64 range the sum is held at the limit, which cannot change a
        // comparison with a fee of at most MAX_AMOUNT.
        const int64_t nFees = SaturatingAdd(GetValueInUnchecked(tx, mapInputs), -GetValueOut(tx));
        const unsigned int nSize =
            static_cast<unsigned int>(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));

        if (nFees < GetMinFee(tx, 1000, true, FEE_MODE_RELAY))
            return error("CTxMemPool::accept() : not enough fees");

        if (nFees < FREE_RELAY_FEE_THRESHOLD && !FreeRelayLimiter().Allow(tx, nSize))
            return error("CTxMemPool::accept() : free transaction rejected by rate limiter");

        if (!ConnectInputs(tx, mapInputs, mapUnused, MempoolTxPos(), pindexBest, false, false, true))
            return error("CTxMemPool::accept() : ConnectInputs failed %s", hash.ToShortString(10).c_str());
    }

    unsigned long nPoolSize;
    {
        LOCK(pool.cs_pool);
        pool.addUnchecked(hash, tx);
        nPoolSize = pool.mapPoolTx.size();
    }
    OutputDebugStringF("CTxMemPool::accept() : accepted %s (poolsz %lu)\n", hash.ToShortString(10).c_str(), nPoolSize);
    return true;
}

bool AcceptToMemoryPool(CTransaction& tx, CTxDB& txdb, bool fCheckInputs, bool* pfMissingInputs)
{
    return AcceptToMemoryPool(mempool, txdb, tx, fCheckInputs, pfMissingInputs);
}

bool AcceptToMemoryPool(CMerkleTx& tx, CTxDB& txdb, bool fCheckInputs)
{
    if (fClient) {
        if (!(tx.GetDepthInMainChain() > 0) && !ClientConnectInputs(tx))
            return false;
        return AcceptToMemoryPool(mempool, txdb, tx, false, nullptr);
    }
    return AcceptToMemoryPool(mempool, txdb, tx, fCheckInputs, nullptr);
}

bool AcceptToMemoryPool(CMerkleTx& tx)
{
    CTxDB txdb("r");
    return AcceptToMemoryPool(tx, txdb, true);
}

bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlockOut)
{
    LOCK(cs_main);
    {
        LOCK(mempool.cs_pool);
        auto mi = mempool.mapPoolTx.find(hash);
        if (mi != mempool.mapPoolTx.end()) {
            txOut = mi->second;
            return true;
        }
    }
    CTxDB txdb("r");
    CTxIndex txindex;
    if (!ReadFromDisk(txOut, txdb, COutPoint(hash, 0), txindex))
        return false;
    CBlock block;
    if (ReadFromDisk(block, txindex.posTx.nFile, txindex.posTx.nBlockPos, false))
        hashBlockOut = block.GetHash();
    return true;
}

double GetFreeRelayCountForTest() { return FreeRelayLimiter().Count(); }

void ResetFreeRelayLimiterForTest() { FreeRelayLimiter().Reset(); }
