/*
 * Runs the tests a block can face without its parent being known, as a chain of early returns in
 * which each test may rely on the ones before it. A failure returns false through error, and
 * whatever penalty it earns is added to nDoSScore on the block itself, where the caller reads it
 * afterwards. ProcessBlock calls this before it parks or accepts a block, so orphans have passed
 * it too.
 */
#include "validation/block_check.h"

#include "chain/chainparams.h"
#include "chain/pow.h"
#include "netbase/timedata.h"
#include "primitives/block.h"
#include "serialize/serialize.h"
#include "util/log.h"
#include "util/version.h"
#include "validation/tx_check.h"

#include <set>

bool CheckBlock(const CBlock& block, bool fCheckProofOfWork)
{
    // The emptiness test comes first because the coinbase test below reads vtx[0]; the count test
    // spares serializing a block with too many transactions.
    if (block.vtx.empty() || block.vtx.size() > BLOCK_SIZE_LIMIT ||
        GetSerializeSize(block, SERIAL_NETWORK, PROTOCOL_VERSION) > BLOCK_SIZE_LIMIT) {
        block.nDoSScore += 100;
        return error("CheckBlock() : size limits failed");
    }

    if (fCheckProofOfWork && !CheckProofOfWork(block.GetProofOfWorkHash(), block.nBits)) {
        block.nDoSScore += 50;
        return error("CheckBlock() : proof of work failed");
    }

    if (static_cast<int64_t>(block.nTime) > GetAdjustedTime() + MAX_FUTURE_BLOCK_DRIFT)
        return error("CheckBlock() : block timestamp too far in the future");

    if (!block.vtx[0].IsCoinbase()) {
        block.nDoSScore += 100;
        return error("CheckBlock() : first tx is not coinbase");
    }
    for (size_t i = 1; i < block.vtx.size(); i++) {
        if (block.vtx[i].IsCoinbase()) {
            block.nDoSScore += 100;
            return error("CheckBlock() : more than one coinbase");
        }
    }

    for (const CTransaction& tx : block.vtx) {
        // A transaction may arrive with a score already: going from 10 to 110 here adds 100 to the
        // block, not 110.
        const int nScoreBefore = tx.nDoSScore;
        if (!CheckTransaction(tx)) {
            // The block carries what this check added to the transaction.
            block.nDoSScore += tx.nDoSScore - nScoreBefore;
            return error("CheckBlock() : CheckTransaction failed");
        }
    }

    std::set<uint256> setHashes;
    for (const CTransaction& tx : block.vtx) {
        // insert reports false in second when the id is already in the set.
        if (!setHashes.insert(tx.GetHash()).second) {
            block.nDoSScore += 100;
            return error("CheckBlock() : duplicate transaction");
        }
    }

    unsigned int nSigOps = 0;
    for (const CTransaction& tx : block.vtx)
        nSigOps += GetLegacySigOpCount(tx);
    if (nSigOps > BLOCK_SIGOPS_LIMIT) {
        block.nDoSScore += 100;
        return error("CheckBlock() : out-of-bounds SigOpCount");
    }

    if (block.hashMerkleRoot != block.BuildMerkleTree()) {
        block.nDoSScore += 100;
        return error("CheckBlock() : hashMerkleRoot mismatch");
    }
    return true;
}
