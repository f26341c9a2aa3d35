// Proof of work: the limit, the check of a block's scrypt hash against its
// compact target, the easiest target reachable after some time, and the
// Kimoto Gravity Well retarget run for every block.
//
// Every function here is consensus: targets are exact CBigNum integers
// (division truncating toward zero), ratios and the event horizon IEEE
// doubles (the build forbids fast-math and FMA contraction for this reason).
// The functions are re-entrant; the ones taking CBlockIndex pointers read
// entries of the block tree, so their callers hold cs_main.
#ifndef LUMORA_CHAIN_POW_H
#define LUMORA_CHAIN_POW_H

#include "serialize/bignum.h"
#include "serialize/uint256.h"

#include <cstdint>

class CBlock;
class CBlockIndex;

// The easiest target, 2^236 - 1 (20 leading zero bits), on both networks.
// Initialised before main; not to be read by static initialisers of other
// files.
extern const CBigNum bnProofOfWorkLimit;

// Target span of one block in the retarget, in seconds.
static constexpr int64_t RETARGET_BLOCK_SPACING = 30;
// Blocks read before the event-horizon test applies, and most blocks read.
static constexpr unsigned int RETARGET_PAST_BLOCKS_MIN = 28;
static constexpr unsigned int RETARGET_PAST_BLOCKS_MAX = 403;
// ComputeMinWork: the target may grow x4 per this many seconds.
static constexpr int64_t MIN_WORK_STEP_SECONDS = 28800;
// ComputeMinWork on the test network: beyond this many seconds, the limit.
static constexpr int64_t TESTNET_MIN_WORK_SECONDS = 60;

// True when hash (the scrypt proof-of-work hash of the 80-byte header) is at
// most the target nBits encodes (equal passes). Fails through error() with
// "CheckProofOfWork() : nBits below minimum work" when the target is zero,
// negative or above bnProofOfWorkLimit, and with "CheckProofOfWork() : hash
// doesn't match nBits" when the hash is above the target.
bool CheckProofOfWork(const uint256& hash, unsigned int nBits);

// The easiest compact target a block may claim nTime seconds after a block
// with target nBase: x4 per started MIN_WORK_STEP_SECONDS, at most the limit.
// On the test network (fTestNet), more than 60 seconds give the limit.
unsigned int ComputeMinWork(unsigned int nBase, int64_t nTime);

// The compact target required of the block after pindexLast (NULL for the
// genesis block): the Kimoto Gravity Well over up to 403 blocks back from
// pindexLast, never above the limit; the limit below height 28. pblock is not
// used. Logs the retarget ("Difficulty Retarget - Kimoto Gravity Well" and
// the ratio, before and after lines) from height 28 on. Caller holds cs_main
// (or owns the entries).
unsigned int GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlock* pblock);

#endif // LUMORA_CHAIN_POW_H
