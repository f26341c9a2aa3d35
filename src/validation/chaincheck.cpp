// The start-up checks of one stored block, by level (-checklevel):
//   1+  the block passes CheckBlock
//   2+  a transaction whose record names another block position is found
//       there with its own id (3+: every transaction with a record is)
//   4+  every spender a transaction's record names lies in a block checked
//       so far (the walk goes from the tip down)
//   6+  that spender reads, passes CheckTransaction and spends the output
//   5+  every input whose previous transaction has a record is marked spent
//       in it
// Within a transaction: position, then spent entries (4 and 6 per output),
// then inputs (5). Levels 2 to 6 look at transactions with a record only,
// except that 5 checks the inputs of every transaction.
#include "validation/chainload.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/txdb.h"
#include "primitives/block.h"
#include "util/log.h"
#include "validation/block_check.h"
#include "validation/tx_check.h"

#include <algorithm>

namespace {

using BlockPos = std::pair<unsigned int, unsigned int>;

bool CheckTxPosition(const CTxIndex& txindex, const uint256& hashTx, const CBlockIndex* pindex, int64_t nCheckLevel)
{
    if (nCheckLevel <= 2 && pindex->nFile == txindex.posTx.nFile && pindex->nBlockPos == txindex.posTx.nBlockPos)
        return true;
    CTransaction txFound;
    if (!ReadFromDisk(txFound, txindex.posTx)) {
        OutputDebugStringF("LoadBlockIndex() : *** cannot read mislocated transaction %s\n", hashTx.ToString().c_str());
        return false;
    }
    if (txFound.GetHash() != hashTx) {
        OutputDebugStringF("LoadBlockIndex(): *** invalid tx position for %s\n", hashTx.ToString().c_str());
        return false;
    }
    return true;
}

bool CheckSpender(const CTxIndex& txindex, const uint256& hashTx, unsigned int nOutput, const CBlock& block,
                  const CBlockIndex* pindex, int64_t nCheckLevel, const std::map<BlockPos, const CBlockIndex*>& mapBlockPos)
{
    const CDiskTxPos& posSpent = txindex.vSpent[nOutput];
    bool fOk = true;
    if (!mapBlockPos.count(BlockPos(posSpent.nFile, posSpent.nBlockPos))) {
        OutputDebugStringF("LoadBlockIndex(): *** found bad spend at %d, hashBlock=%s, hashTx=%s\n",
                           pindex->nBlockHeight, block.GetHash().ToString().c_str(), hashTx.ToString().c_str());
        fOk = false;
    }
    if (nCheckLevel <= 5)
        return fOk;

    CTransaction txSpend;
    if (!ReadFromDisk(txSpend, posSpent)) {
        OutputDebugStringF("LoadBlockIndex(): *** cannot read spending transaction of %s:%i from disk\n",
                           hashTx.ToString().c_str(), static_cast<int>(nOutput));
        return false;
    }
    if (!CheckTransaction(txSpend)) {
        OutputDebugStringF("LoadBlockIndex(): *** spending transaction of %s:%i is invalid\n",
                           hashTx.ToString().c_str(), static_cast<int>(nOutput));
        return false;
    }
    const bool fSpends = std::any_of(txSpend.vin.begin(), txSpend.vin.end(), [&](const CTxIn& txin) {
        return txin.prevout.hash == hashTx && txin.prevout.n == nOutput;
    });
    if (!fSpends) {
        OutputDebugStringF("LoadBlockIndex(): *** spending transaction of %s:%i does not spend it\n",
                           hashTx.ToString().c_str(), static_cast<int>(nOutput));
        return false;
    }
    return fOk;
}

bool CheckInputsSpent(CTxDB& txdb, const CTransaction& tx, const uint256& hashTx)
{
    bool fOk = true;
    for (const CTxIn& txin : tx.vin) {
        CTxIndex txindexPrev;
        if (!txdb.ReadTxIndex(txin.prevout.hash, txindexPrev))
            continue;
        if (txin.prevout.n >= txindexPrev.vSpent.size() || txindexPrev.vSpent[txin.prevout.n].IsNull()) {
            OutputDebugStringF("LoadBlockIndex(): *** found unspent prevout %s:%i in %s\n",
                               txin.prevout.hash.ToString().c_str(), static_cast<int>(txin.prevout.n),
                               hashTx.ToString().c_str());
            fOk = false;
        }
    }
    return fOk;
}

} // namespace

bool CheckDiskBlock(CTxDB& txdb, const CBlock& block, const CBlockIndex* pindex, int64_t nCheckLevel,
                    std::map<BlockPos, const CBlockIndex*>& mapBlockPos)
{
    bool fOk = true;
    if (nCheckLevel > 0 && !CheckBlock(block)) {
        OutputDebugStringF("LoadBlockIndex() : *** found bad block at %d, hash=%s\n", pindex->nBlockHeight,
                           block.GetHash().ToString().c_str());
        fOk = false;
    }
    if (nCheckLevel <= 1)
        return fOk;

    mapBlockPos[BlockPos(pindex->nFile, pindex->nBlockPos)] = pindex;
    for (const CTransaction& tx : block.vtx) {
        const uint256 hashTx = tx.GetHash();
        CTxIndex txindex;
        if (txdb.ReadTxIndex(hashTx, txindex)) {
            if (!CheckTxPosition(txindex, hashTx, pindex, nCheckLevel))
                fOk = false;
            if (nCheckLevel > 3) {
                for (unsigned int nOutput = 0; nOutput < txindex.vSpent.size(); nOutput++)
                    if (!txindex.vSpent[nOutput].IsNull() &&
                        !CheckSpender(txindex, hashTx, nOutput, block, pindex, nCheckLevel, mapBlockPos))
                        fOk = false;
            }
        }
        if (nCheckLevel > 4 && !CheckInputsSpent(txdb, tx, hashTx))
            fOk = false;
    }
    return fOk;
}
