// Connecting a block to the chain state and disconnecting it again
// (validation/chain.h). Both run inside the caller's database transaction
// and write nothing outside it.
#include "validation/chain.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/reward.h"
#include "chain/txdb.h"
#include "primitives/block.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/version.h"
#include "validation/block_check.h"
#include "validation/scriptcheck.h"
#include "validation/tx_check.h"

#include <exception>
#include <new>
#include <vector>

uint32_t FirstTxPosition(const CBlock& block, uint32_t nBlockPos)
{
    return nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + GetSizeOfCompactSize(block.vtx.size());
}

namespace {

// The running state of one block's connection: the walk over its
// transactions in block order.
struct BlockWalk {
    const CBlock& block;
    CTxDB& txdb;
    CBlockIndex* pindex;
    bool fEnforceUniqueIds;
    bool fStrictPayToScriptHash;
    uint32_t nTxPos;
    int64_t nFees = 0;
    unsigned int nSigOps = 0;
    PendingTxIndexMap mapPending;
};

// Every check of tx but its input scripts, in order, and its pending index
// changes; the script checks go to vChecks in input order. False on a
// refusal (logged and scored as it is found).
bool WalkTransaction(BlockWalk& walk, const CTransaction& tx, std::vector<CScriptCheck>& vChecks)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const uint256 hashTx = tx.GetHash();

    // A repeated id would overwrite the record of a transaction whose
    // outputs are still spendable: those coins would be lost.
    if (walk.fEnforceUniqueIds) {
        CTxIndex txindexOld;
        if (walk.txdb.ReadTxIndex(hashTx, txindexOld)) {
            for (const CDiskTxPos& pos : txindexOld.vSpent)
                if (pos.IsNull())
                    return false;
        }
    }

    walk.nSigOps += GetLegacySigOpCount(tx);
    if (walk.nSigOps > BLOCK_SIGOPS_LIMIT) {
        walk.block.nDoSScore += 100;
        return error("ConnectBlock() : too many sigops");
    }

    const CDiskTxPos posThisTx(walk.pindex->nFile, walk.pindex->nBlockPos, walk.nTxPos);
    walk.nTxPos += static_cast<uint32_t>(::GetSerializeSize(tx, SERIAL_DISK, CLIENT_VERSION_NUMBER));

    if (!tx.IsCoinbase()) {
        PrevTxMap mapInputs;
        bool fInvalid = false;
        if (!FetchInputs(tx, walk.txdb, walk.mapPending, true, false, mapInputs, fInvalid))
            return false;
        if (walk.fStrictPayToScriptHash) {
            walk.nSigOps += GetP2SHSigOpCount(tx, mapInputs);
            if (walk.nSigOps > BLOCK_SIGOPS_LIMIT) {
                walk.block.nDoSScore += 100;
                return error("ConnectBlock() : too many sigops");
            }
        }
        if (!ConnectInputs(tx, mapInputs, walk.mapPending, posThisTx, walk.pindex, true, false,
                           walk.fStrictPayToScriptHash, &vChecks))
            return false;
        // ConnectInputs checked the input sum and that it covers the
        // outputs: each fee lies in 0..MAX_AMOUNT. The total has no range of
        // its own; it is held at the int64 limit rather than overflowing,
        // which cannot change the coinbase test (a coinbase pays at most
        // MAX_AMOUNT).
        walk.nFees = SaturatingAdd(walk.nFees, GetValueIn(tx, mapInputs) - GetValueOut(tx));
    }
    walk.mapPending[hashTx] = CTxIndex(posThisTx, static_cast<unsigned int>(tx.vout.size()));
    return true;
}

} // namespace

bool ConnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndex* pindex, bool fCheckProofOfWork)
{
    if (!CheckBlock(block, fCheckProofOfWork))
        return false;

    const int64_t nNodeTime = pindex->GetBlockTime();
    BlockWalk walk{block, txdb, pindex, nNodeTime > P2SH_SWITCH_TIME, IsStrictPayToScriptHashTime(nNodeTime),
                   FirstTxPosition(block, pindex->nBlockPos), 0, 0, {}};

    // The input scripts are checked on the pool while the walk goes on;
    // everything else is checked here in block order. The verdict is the
    // one of checking each input in turn: a refusal of the walk stands only
    // when no script check before it failed. Nothing is written before
    // every check is done. The batch's destructor waits for the workers, so
    // no exception leaves while one still runs.
    CScriptCheckBatch batch(ScriptCheckPool());
    std::vector<CScriptCheck> vChecksOfTx;
    try {
        for (const CTransaction& tx : block.vtx) {
            const int nBlockScore = block.nDoSScore;
            const int nTxScore = tx.nDoSScore;
            vChecksOfTx.clear();

            // A refusal of the walk is held back until no earlier script
            // check can have failed: its log line and scores are undone
            // when one did.
            CLogHold hold;
            bool fWalked = false;
            std::exception_ptr pWalkException;
            try {
                fWalked = WalkTransaction(walk, tx, vChecksOfTx);
            } catch (...) {
                pWalkException = std::current_exception();
            }
            hold.End();
            batch.Add(std::move(vChecksOfTx)); // the checks before the walk's refusal count
            if (fWalked)
                continue;

            const CScriptCheckFailure failure = batch.Wait();
            if (failure.Failed()) {
                hold.Discard();
                block.nDoSScore = nBlockScore;
                tx.nDoSScore = nTxScore;
                return batch.Report(failure);
            }
            hold.Write();
            if (pWalkException)
                std::rethrow_exception(pWalkException);
            return false;
        }

        const CScriptCheckFailure failure = batch.Wait();
        if (failure.Failed())
            return batch.Report(failure);

        // std::map iterates in ascending id order.
        for (const auto& [hashTx, txindex] : walk.mapPending) {
            if (!txdb.UpdateTxIndex(hashTx, txindex))
                return error("ConnectBlock() : UpdateTxIndex failed");
        }

        // The block value has no range of its own either: a fee total or a
        // value beyond the int64 range (where a plain 64-bit sum would
        // overflow) counts as the wide sum it stands for, so the coinbase
        // may claim up to MAX_AMOUNT.
        const uint256 hashPrev = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256(0);
        const int64_t nBlockValue = GetBlockValue(pindex->nBlockHeight, walk.nFees, hashPrev);
        if (GetValueOut(block.vtx[0]) > nBlockValue)
            return false;
    } catch (const std::bad_alloc&) {
        // Out of memory is no verdict on the block: the caller must not
        // mark it invalid, so the failure goes up as it is.
        throw;
    } catch (const std::exception& e) {
        // GetValueIn/GetValueOut throw for amounts out of range; CheckBlock
        // and ConnectInputs refuse those first, so this is a last guard.
        return error("ConnectBlock() : %s", e.what());
    }

    if (pindex->pprev) {
        CDiskBlockIndex blockindexPrev(pindex->pprev);
        blockindexPrev.hashNextBlock = pindex->GetBlockHash();
        if (!txdb.WriteBlockIndex(blockindexPrev))
            return error("ConnectBlock() : WriteBlockIndex failed");
    }
    // The wallets hear of the block's transactions from the caller, once the
    // database transaction holding this connection has committed.
    return true;
}

bool DisconnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndex* pindex)
{
    for (auto it = block.vtx.rbegin(); it != block.vtx.rend(); ++it) {
        if (!DisconnectInputs(*it, txdb))
            return false;
    }
    if (pindex->pprev) {
        CDiskBlockIndex blockindexPrev(pindex->pprev);
        blockindexPrev.hashNextBlock = 0;
        if (!txdb.WriteBlockIndex(blockindexPrev))
            return error("DisconnectBlock() : WriteBlockIndex failed");
    }
    return true;
}
