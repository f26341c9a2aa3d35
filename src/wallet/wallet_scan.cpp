// Keeping the wallet in step with the chain and the network: rescans, the
// spent-flag repair and re-acceptance at start, the unconfirmed ancestors a
// payment carries, and the relay and rebroadcast of unconfirmed records.
#include "wallet/wallet.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "validation/mempool_accept.h"
#include "validation/tx_check.h"
#include "wallet/wallet_relay.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The rebroadcast schedule of the process, shared by every wallet. Only the
// message-handler thread calls ResendWalletTransactions (tests reset it).
int64_t nResendNextTime = 0;
int64_t nResendLastTime = 0;

} // namespace

void ResetResendTimerForTest()
{
    // A zero here makes the next ResendWalletTransactions call count as the first, which only
    // picks a time and relays nothing.
    nResendNextTime = 0;
    nResendLastTime = 0;
}

// Offers the carried transactions before this one, so that the outputs it spends can be found.
// Their results are ignored: the return value is that of this transaction alone.
bool CWalletTx::AcceptWalletTransaction(CTxDB& txdb, bool fCheckInputs)
{
    LOCK(mempool.cs_pool);
    for (CMerkleTx& tx : vPrevTxs) {
        // A coinbase is valid only inside its block, so it can't be offered to the pool on its
        // own.
        if (tx.IsCoinbase())
            continue;
        const uint256 hash = tx.GetHash();
        if (mempool.mapPoolTx.count(hash) > 0 || txdb.ContainsTx(hash))
            continue;
        AcceptToMemoryPool(mempool, txdb, tx, fCheckInputs, nullptr);
    }
    return AcceptToMemoryPool(mempool, txdb, *this, fCheckInputs, nullptr);
}

bool CWalletTx::AcceptWalletTransaction()
{
    CTxDB txdb("r");
    return AcceptWalletTransaction(txdb, true);
}

// Rebuilds vPrevTxs by a breadth-first walk back through the inputs, stopping below any
// transaction at least COPY_DEPTH deep. For example, if this spends A at depth 1 and A spends B at
// depth 5, both are copied, B's own inputs are not followed, and the result is B, A.
void CWalletTx::AddSupportingTransactions(CTxDB& txdb)
{
    vPrevTxs.clear();

    const int COPY_DEPTH = 3;
    if (SetMerkleBranch(nullptr) >= COPY_DEPTH)
        return;

    std::vector<uint256> vWorkQueue;
    for (const CTxIn& txin : vin)
        vWorkQueue.push_back(txin.prevout.hash);

    LOCK(pOwnerWallet->cs_walletData);
    // The pointers lead into the vPrevTxs of records in mapWallet, so they are good only while
    // cs_walletData is held and those vectors stay unchanged.
    std::map<uint256, const CMerkleTx*> mapWalletPrev;
    std::set<uint256> setAlreadyDone;
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const uint256 hash = vWorkQueue[i];
        // Two inputs may spend outputs of the same transaction, and branches may meet again
        // further back; each hash is handled once.
        if (!setAlreadyDone.insert(hash).second)
            continue;

        CMerkleTx tx;
        const auto mi = pOwnerWallet->mapWallet.find(hash);
        if (mi != pOwnerWallet->mapWallet.end()) {
            tx = mi->second;
            for (const CMerkleTx& txWalletPrev : mi->second.vPrevTxs)
                mapWalletPrev[txWalletPrev.GetHash()] = &txWalletPrev;
        } else if (const auto miPrev = mapWalletPrev.find(hash); miPrev != mapWalletPrev.end()) {
            tx = *miPrev->second;
        } else if (!txdb.ReadDiskTx(hash, tx)) {
            // An ancestor found nowhere is left out and its branch ends here, but the rest of the
            // walk goes on.
            OutputDebugStringF("ERROR: AddSupportingTransactions() : unsupported transaction\n");
            continue;
        }

        const int nDepth = tx.SetMerkleBranch(nullptr);
        vPrevTxs.push_back(tx);
        if (nDepth < COPY_DEPTH)
            for (const CTxIn& txin : tx.vin)
                vWorkQueue.push_back(txin.prevout.hash);
    }
    // The walk ran from this transaction backwards; reversing puts the ancestors found last at the
    // front, for the loops that accept and relay vPrevTxs from its start.
    std::reverse(vPrevTxs.begin(), vPrevTxs.end());
}

// Sends the ancestors ahead of the transaction itself. Whatever the transaction index already
// holds is skipped, as are coinbases, which peers accept only within a block.
void CWalletTx::RelayWalletTransaction(CTxDB& txdb) const
{
    for (const CMerkleTx& tx : vPrevTxs)
        if (!tx.IsCoinbase() && !txdb.ContainsTx(tx.GetHash()))
            RelayWalletTxToPeers(tx);
    if (IsCoinbase())
        return;
    const uint256 hash = GetHash();
    if (!txdb.ContainsTx(hash)) {
        OutputDebugStringF("Relaying wtx %s\n", hash.ToShortString(10).c_str());
        RelayWalletTxToPeers(*this);
    }
}

void CWalletTx::RelayWalletTransaction() const
{
    CTxDB txdb("r");
    RelayWalletTransaction(txdb);
}

// Walks from pindexStart to the tip and returns how many transactions AddToWalletIfInvolvingMe
// reported true for. A null start gives 0. Both locks are held for the whole walk, so the chain
// can't change under it, but a long scan keeps other users of these locks waiting.
int CWallet::ScanForWalletTransactions(CBlockIndex* pindexStart, bool fUpdate)
{
    int nFound = 0;
    LOCK2(cs_main, cs_walletData);
    for (CBlockIndex* pindex = pindexStart; pindex != nullptr; pindex = pindex->pnextInChain) {
        CBlock block;
        ReadFromDisk(block, pindex, true); // a block that does not read offers what it holds
        for (const CTransaction& tx : block.vtx)
            if (AddToWalletIfInvolvingMe(tx, &block, fUpdate))
                nFound++;
    }
    return nFound;
}

bool CWallet::ScanForWalletTransaction(const uint256& hashTx)
{
    LOCK(cs_main);
    CTransaction tx;
    if (!ReadFromDisk(tx, COutPoint(hashTx, 0)))
        return false;
    return AddToWalletIfInvolvingMe(tx, nullptr, true);
}

// Compares each record with the transaction index: indexed ones get missing spent flags set, the
// others go back to the pool. A repaired flag means some transaction spent our coin, perhaps one
// the wallet lacks, so the chain is rescanned and, if that found something, the pass repeats over
// the larger wallet.
void CWallet::ReacceptWalletTransactions()
{
    CTxDB txdb("r");
    bool fRepeat = true;
    while (fRepeat) {
        fRepeat = false;
        LOCK2(cs_main, cs_walletData);
        std::vector<CDiskTxPos> vMissingTx;
        for (auto& entry : mapWallet) {
            CWalletTx& wtx = entry.second;
            if (wtx.IsCoinbase() && !wtx.vout.empty() && wtx.IsSpent(0))
                continue;

            CTxIndex txindex;
            if (txdb.ReadTxIndex(entry.first, txindex)) {
                // With differing sizes the two lists can't be matched index by index, so the
                // record is left as it is.
                if (txindex.vSpent.size() != wtx.vout.size()) {
                    OutputDebugStringF(
                        "ERROR: ReacceptWalletTransactions() : txindex.vSpent.size() %d != wtx.vout.size() %d\n",
                        static_cast<int>(txindex.vSpent.size()), static_cast<int>(wtx.vout.size()));
                    continue;
                }
                bool fUpdated = false;
                for (unsigned int i = 0; i < txindex.vSpent.size(); i++) {
                    // A non-null vSpent entry is the place of the spending transaction. Only
                    // outputs that are ours and not yet flagged are repaired, so a later pass does
                    // not repair them again.
                    if (wtx.IsSpent(i) || txindex.vSpent[i].IsNull() || !::IsMine(*this, wtx.vout[i].scriptPubKey))
                        continue;
                    wtx.MarkSpent(i);
                    fUpdated = true;
                    vMissingTx.push_back(txindex.vSpent[i]);
                }
                if (fUpdated) {
                    OutputDebugStringF("ReacceptWalletTransactions found spent coin %sLU %s\n",
                                       FormatMoney(wtx.GetCredit()).c_str(), entry.first.ToString().c_str());
                    // The sums are dropped after the log line has called GetCredit, and before the
                    // record is written.
                    wtx.ClearSums();
                    wtx.WriteToDisk();
                }
            } else if (!wtx.IsCoinbase()) {
                wtx.AcceptWalletTransaction(txdb, false);
            }
        }
        if (!vMissingTx.empty() && ScanForWalletTransactions(pindexGenesisBlock) > 0)
            fRepeat = true;
    }
}

void CWallet::ResendWalletTransactions()
{
    const int64_t nNow = GetTime();
    if (nNow < nResendNextTime)
        return;
    // Must be taken before nResendNextTime is overwritten on the next line.
    const bool fFirst = nResendNextTime == 0;
    nResendNextTime = nNow + static_cast<int64_t>(GetRand(30 * 60));
    if (fFirst)
        return;

    LOCK(cs_main);
    // Goes on only if the best block arrived at or after the last rebroadcast; without a new block
    // there is no sign that the transactions were passed over.
    if (nTimeBestReceived < nResendLastTime)
        return;
    nResendLastTime = nNow;
    OutputDebugStringF("ResendWalletTransactions()\n");

    CTxDB txdb("r");
    LOCK(cs_walletData);
    // Oldest first; equal times keep the map's (hash) order.
    std::multimap<uint32_t, const CWalletTx*> mapSorted;
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        // Only records that had over five minutes to get into the best block are sent. With the
        // block received at 10000, one received at 9699 goes out, while one from 9700 waits.
        if (nTimeBestReceived - static_cast<int64_t>(wtx.nReceivedTime) > 5 * 60)
            mapSorted.emplace(wtx.nReceivedTime, &wtx);
    }
    for (const auto& entry : mapSorted)
        entry.second->RelayWalletTransaction(txdb);
}
