// The ties of a transaction's inputs to the outputs they spend: gathering
// the spent transactions, checking and marking the spends, undoing them,
// and reading a transaction by outpoint.
#include "validation/tx_check.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/txmempool.h"
#include "script/sign.h"
#include "util/amount.h"
#include "util/log.h"
#include "validation/scriptcheck.h"

#include <string>

namespace {

// The first 10 hex digits of an id, as the log texts show it.

} // namespace

// Resolves the outpoints of a transaction to the outputs they spend, and sets or clears the
// markers that record each spend. FetchInputs gathers an index record and a transaction for each
// previous id; ConnectInputs then checks them and marks vSpent. ConnectInputs does not write to
// the database: for a block or the miner the changed records go to mapTestPool, where a later
// FetchInputs finds them before asking the database. DisconnectInputs clears the markers in the
// database itself. The ReadFromDisk forms go from index record to block file for a single
// outpoint.
bool FetchInputs(const CTransaction& tx, CTxDB& txdb, const PendingTxIndexMap& mapTestPool, bool fBlock,
                 bool fMiner, PrevTxMap& inputsRet, bool& fInvalid)
{
    fInvalid = false;
    if (tx.IsCoinbase())
        return true;

    for (const CTxIn& txin : tx.vin) {
        const COutPoint& prevout = txin.prevout;
        // Several inputs may spend from one transaction, which is loaded once. An entry already in
        // inputsRet on entry is taken as it stands, so a map left by a failed call must not be
        // passed in again.
        if (inputsRet.count(prevout.hash))
            continue;

        // The entry is created before it is filled, which is why a failure below can leave it
        // incomplete.
        std::pair<CTxIndex, CTransaction>& entry = inputsRet[prevout.hash];
        CTxIndex& txindex = entry.first;
        CTransaction& txPrev = entry.second;

        bool fFound = true;
        auto itPending = mapTestPool.find(prevout.hash);
        // Pending records win over the database because they carry spends not yet written there.
        // Pool admission passes both flags false and so ignores the pending map.
        if ((fBlock || fMiner) && itPending != mapTestPool.end())
            txindex = itPending->second;
        else
            fFound = txdb.ReadTxIndex(prevout.hash, txindex);

        // A block or the miner needs an index record; only pool admission goes on to look in the
        // memory pool without one.
        if (!fFound && (fBlock || fMiner)) {
            if (fMiner)
                return false;
            return error("FetchInputs() : %s prev tx %s index entry not found", tx.GetHash().ToShortString(10).c_str(),
                         prevout.hash.ToShortString(10).c_str());
        }

        if (!fFound || txindex.posTx == MempoolTxPos()) {
            LOCK(mempool.cs_pool);
            auto itPool = mempool.mapPoolTx.find(prevout.hash);
            if (itPool == mempool.mapPoolTx.end())
                return error("FetchInputs() : %s mempool Tx prev not found %s", tx.GetHash().ToShortString(10).c_str(),
                             prevout.hash.ToShortString(10).c_str());
            txPrev = itPool->second;
            // Without a record there are no markers yet, so one is made per output. A record that
            // was found keeps its own, which may already show spends.
            if (!fFound)
                txindex.vSpent.resize(txPrev.vout.size());
        } else if (!ReadFromDisk(txPrev, txindex.posTx)) {
            return error("FetchInputs() : %s ReadFromDisk prev tx %s failed", tx.GetHash().ToShortString(10).c_str(),
                         prevout.hash.ToShortString(10).c_str());
        }
    }

    // A second pass is needed because the first skips repeated ids: if two inputs name outputs 0
    // and 7 of one transaction, the first pass never looks at the 7. It also runs only once every
    // previous transaction is present, so a missing one never sets fInvalid.
    for (const CTxIn& txin : tx.vin) {
        const COutPoint& prevout = txin.prevout;
        const std::pair<CTxIndex, CTransaction>& entry = inputsRet.find(prevout.hash)->second;
        const CTxIndex& txindex = entry.first;
        const CTransaction& txPrev = entry.second;
        // Indexes start at 0, so with 2 outputs an n of 2 already fails. Both lengths are tested
        // because later code indexes both vectors.
        if (prevout.n >= txPrev.vout.size() || prevout.n >= txindex.vSpent.size()) {
            fInvalid = true;
            tx.nDoSScore += 100;
            return error("FetchInputs() : %s prevout.n out of range %d %d %d prev tx %s\n%s",
                         tx.GetHash().ToShortString(10).c_str(), static_cast<int>(prevout.n),
                         static_cast<int>(txPrev.vout.size()), static_cast<int>(txindex.vSpent.size()),
                         prevout.hash.ToShortString(10).c_str(), txPrev.ToString().c_str());
        }
    }
    return true;
}

bool ConnectInputs(const CTransaction& tx, PrevTxMap inputs, PendingTxIndexMap& mapTestPool,
                   const CDiskTxPos& posThisTx, const CBlockIndex* pindexBlock, bool fBlock, bool fMiner,
                   bool fStrictPayToScriptHash, std::vector<CScriptCheck>* pvChecks)
{
    if (tx.IsCoinbase())
        return true;

    // Every spent transaction must have been gathered by FetchInputs; a
    // missing one is a caller's fault and fails here rather than reading
    // past the map.
    for (const CTxIn& txin : tx.vin) {
        // The loops below use operator[], which would quietly insert an empty entry for a missing
        // id.
        if (!inputs.count(txin.prevout.hash))
            return error("ConnectInputs() : %s prev tx %s not fetched", tx.GetHash().ToShortString(10).c_str(),
                         txin.prevout.hash.ToShortString(10).c_str());
    }

    // The cheap checks of every input come before any signature check.
    int64_t nValueIn = 0;
    for (const CTxIn& txin : tx.vin) {
        const COutPoint& prevout = txin.prevout;
        const CTxIndex& txindex = inputs[prevout.hash].first;
        const CTransaction& txPrev = inputs[prevout.hash].second;

        if (prevout.n >= txPrev.vout.size() || prevout.n >= txindex.vSpent.size()) {
            tx.nDoSScore += 100;
            return error("ConnectInputs() : %s prevout.n out of range %d %d %d prev tx %s\n%s",
                         tx.GetHash().ToShortString(10).c_str(), static_cast<int>(prevout.n),
                         static_cast<int>(txPrev.vout.size()), static_cast<int>(txindex.vSpent.size()),
                         prevout.hash.ToShortString(10).c_str(), txPrev.ToString().c_str());
        }

        if (txPrev.IsCoinbase()) {
            // Walks back from pindexBlock, looking for the block that holds the coinbase by file
            // and position. A coinbase in pindexBlock itself has depth 0 and is refused; one
            // exactly COINBASE_MATURITY_DEPTH blocks back is no longer visited and passes. The
            // walk also ends at the start of the chain.
            for (const CBlockIndex* pindex = pindexBlock;
                 pindex != nullptr && pindexBlock->nBlockHeight - pindex->nBlockHeight < COINBASE_MATURITY_DEPTH;
                 pindex = pindex->pprev) {
                if (pindex->nFile == txindex.posTx.nFile && pindex->nBlockPos == txindex.posTx.nBlockPos)
                    return error("ConnectInputs() : tried to spend coinbase at depth %d",
                                 pindexBlock->nBlockHeight - pindex->nBlockHeight);
            }
        }

        const int64_t nValue = txPrev.vout[prevout.n].nValue;
        if (!MoneyRange(nValue)) {
            tx.nDoSScore += 100;
            return error("ConnectInputs() : txin values out of range");
        }
        // Value and total are each checked before the next addition, so the sum stays within twice
        // MAX_AMOUNT.
        nValueIn += nValue;
        if (!MoneyRange(nValueIn)) {
            tx.nDoSScore += 100;
            return error("ConnectInputs() : txin values out of range");
        }
    }

    // Only the signature step is skipped; the range, maturity, double-spend and value checks still
    // run.
    const bool fSkipSignatures = fBlock && nBestHeight < Checkpoints::GetTotalBlocksEstimate();
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        CTxIndex& txindex = inputs[prevout.hash].first;
        const CTransaction& txPrev = inputs[prevout.hash].second;

        // Markers set earlier in this same loop count too, so a second input naming the same
        // output is caught here.
        if (!txindex.vSpent[prevout.n].IsNull()) {
            if (fMiner)
                return false;
            return error("ConnectInputs() : %s prev tx already used at %s", tx.GetHash().ToShortString(10).c_str(),
                         txindex.vSpent[prevout.n].ToString().c_str());
        }

        if (!fSkipSignatures) {
            const CTxOut* ptxout = SpentOutput(txPrev, tx, i);
            CScriptCheck check(tx, i, ptxout ? &ptxout->scriptPubKey : nullptr, fStrictPayToScriptHash);
            if (pvChecks != nullptr) {
                // With queued checks, a true result from this function says nothing yet about the
                // signatures.
                pvChecks->push_back(std::move(check));
            } else {
                const ScriptCheckResult result = check();
                if (result != ScriptCheckResult::Valid)
                    return check.Report(result);
            }
        }

        txindex.vSpent[prevout.n] = posThisTx;
        // Records are stored input by input, so a failure at a later input or in the value check
        // leaves the earlier changes in mapTestPool. For the pool the marks vanish with the local
        // copy.
        if (fBlock || fMiner)
            mapTestPool[prevout.hash] = txindex;
    }

    // Equal sums pass, which means a fee of zero. GetValueOut throws rather than returning false
    // when the outputs are out of range.
    if (nValueIn < GetValueOut(tx)) {
        tx.nDoSScore += 100;
        return error("ConnectInputs() : %s value in < value out", tx.GetHash().ToShortString(10).c_str());
    }
    return true;
}

// A transaction that spends from tx must be disconnected before tx, because tx's record is erased
// here and the later read of it would fail.
bool DisconnectInputs(const CTransaction& tx, CTxDB& txdb)
{
    if (!tx.IsCoinbase()) {
        for (const CTxIn& txin : tx.vin) {
            const COutPoint& prevout = txin.prevout;
            CTxIndex txindex;
            // The record is read afresh for each input: when two inputs spend from one
            // transaction, the second must start from the first one's update or it would write the
            // old marker back.
            if (!txdb.ReadTxIndex(prevout.hash, txindex))
                return error("DisconnectInputs() : ReadTxIndex failed");
            if (prevout.n >= txindex.vSpent.size())
                return error("DisconnectInputs() : prevout.n out of range");
            txindex.vSpent[prevout.n].SetNull();
            if (!txdb.UpdateTxIndex(prevout.hash, txindex))
                return error("DisconnectInputs() : UpdateTxIndex failed");
        }
    }
    // The record may already be gone.
    txdb.EraseTxIndex(tx);
    return true;
}

bool ClientConnectInputs(const CTransaction& tx)
{
    if (tx.IsCoinbase())
        return false;

    LOCK(mempool.cs_pool);
    int64_t nValueIn = 0;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        auto mi = mempool.mapPoolTx.find(prevout.hash);
        if (mi == mempool.mapPoolTx.end())
            return false;
        const CTransaction& txPrev = mi->second;
        if (prevout.n >= txPrev.vout.size())
            return false;
        if (!VerifySignature(txPrev, tx, i, true, 0))
            return error("ConnectInputs() : VerifySignature failed");
        const int64_t nValue = txPrev.vout[prevout.n].nValue;
        if (!MoneyRange(nValue))
            return error("ClientConnectInputs() : txin values out of range");
        nValueIn += nValue;
        if (!MoneyRange(nValueIn))
            return error("ClientConnectInputs() : txin values out of range");
    }
    return GetValueOut(tx) <= nValueIn;
}

bool ReadFromDisk(CTransaction& tx, CTxDB& txdb, const COutPoint& prevout, CTxIndex& txindexRet)
{
    tx.SetNull();
    if (!txdb.ReadTxIndex(prevout.hash, txindexRet))
        return false;
    if (!ReadFromDisk(tx, txindexRet.posTx))
        return false;
    if (prevout.n >= tx.vout.size()) {
        // tx was filled by the read, so it is cleared to keep a caller from using it; txindexRet
        // keeps the record.
        tx.SetNull();
        return false;
    }
    return true;
}

bool ReadFromDisk(CTransaction& tx, CTxDB& txdb, const COutPoint& prevout)
{
    CTxIndex txindex;
    return ReadFromDisk(tx, txdb, prevout, txindex);
}

bool ReadFromDisk(CTransaction& tx, const COutPoint& prevout)
{
    CTxDB txdb("r");
    return ReadFromDisk(tx, txdb, prevout);
}
