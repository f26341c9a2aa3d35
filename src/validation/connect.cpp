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
#include "validation/tx_check.h"

#include <exception>
#include <new>

uint32_t FirstTxPosition(const CBlock& block, uint32_t nBlockPos)
{
    return nBlockPos + static_cast<uint32_t>(BLOCK_HEADER_SIZE) + GetSizeOfCompactSize(block.vtx.size());
}

bool ConnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndex* pindex, bool fCheckProofOfWork)
{
    if (!CheckBlock(block, fCheckProofOfWork))
        return false;

    const int64_t nNodeTime = pindex->GetBlockTime();
    const bool fEnforceUniqueIds = nNodeTime > P2SH_SWITCH_TIME;
    const bool fStrictPayToScriptHash = IsStrictPayToScriptHashTime(nNodeTime);

    uint32_t nTxPos = FirstTxPosition(block, pindex->nBlockPos);
    int64_t nFees = 0;
    unsigned int nSigOps = 0;
    PendingTxIndexMap mapPending;

    try {
        for (const CTransaction& tx : block.vtx) {
            const uint256 hashTx = tx.GetHash();

            // A repeated id would overwrite the record of a transaction
            // whose outputs are still spendable: those coins would be lost.
            if (fEnforceUniqueIds) {
                CTxIndex txindexOld;
                if (txdb.ReadTxIndex(hashTx, txindexOld)) {
                    for (const CDiskTxPos& pos : txindexOld.vSpent)
                        if (pos.IsNull())
                            return false;
                }
            }

            nSigOps += GetLegacySigOpCount(tx);
            if (nSigOps > BLOCK_SIGOPS_LIMIT) {
                block.nDoSScore += 100;
                return error("ConnectBlock() : too many sigops");
            }

            const CDiskTxPos posThisTx(pindex->nFile, pindex->nBlockPos, nTxPos);
            nTxPos += static_cast<uint32_t>(::GetSerializeSize(tx, SERIAL_DISK, CLIENT_VERSION_NUMBER));

            if (!tx.IsCoinbase()) {
                PrevTxMap mapInputs;
                bool fInvalid = false;
                if (!FetchInputs(tx, txdb, mapPending, true, false, mapInputs, fInvalid))
                    return false;
                if (fStrictPayToScriptHash) {
                    nSigOps += GetP2SHSigOpCount(tx, mapInputs);
                    if (nSigOps > BLOCK_SIGOPS_LIMIT) {
                        block.nDoSScore += 100;
                        return error("ConnectBlock() : too many sigops");
                    }
                }
                if (!ConnectInputs(tx, mapInputs, mapPending, posThisTx, pindex, true, false,
                                   fStrictPayToScriptHash))
                    return false;
                // ConnectInputs checked the input sum and that it covers the
                // outputs: each fee lies in 0..MAX_AMOUNT. The total has no
                // range of its own; it is held at the int64 limit rather
                // than overflowing, which cannot change the coinbase test (a
                // coinbase pays at most MAX_AMOUNT).
                nFees = SaturatingAdd(nFees, GetValueIn(tx, mapInputs) - GetValueOut(tx));
            }
            mapPending[hashTx] = CTxIndex(posThisTx, static_cast<unsigned int>(tx.vout.size()));
        }

        // std::map iterates in ascending id order.
        for (const auto& [hashTx, txindex] : mapPending) {
            if (!txdb.UpdateTxIndex(hashTx, txindex))
                return error("ConnectBlock() : UpdateTxIndex failed");
        }

        // The block value has no range of its own either: a fee total or a
        // value beyond the int64 range (where a plain 64-bit sum would
        // overflow) counts as the wide sum it stands for, so the coinbase
        // may claim up to MAX_AMOUNT.
        const uint256 hashPrev = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256(0);
        const int64_t nBlockValue = GetBlockValue(pindex->nBlockHeight, nFees, hashPrev);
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
