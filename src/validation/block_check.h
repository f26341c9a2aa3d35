// The context-free checks of a block: everything decided from the block
// alone, its proof of work against its own nBits and the adjusted time.
#ifndef LUMORA_VALIDATION_BLOCK_CHECK_H
#define LUMORA_VALIDATION_BLOCK_CHECK_H

class CBlock;

// In order, stopping at the first failure (logged through error, the score
// added to block.nDoSScore): 1..1,000,000 transactions and at most
// 1,000,000 serialized bytes (100); proof of work (50); time at most
// adjusted time + 7200 (no score); first transaction a coinbase (100), no
// other one (100); every transaction passes CheckTransaction (its own
// score); distinct ids (100); at most 20,000 legacy signature operations
// (100); the Merkle root (100). Reads no chain state but the adjusted time;
// fills block.vMerkleTree. fCheckProofOfWork false skips the proof of work
// and nothing else: only for blocks a test or benchmark builds unmined.
bool CheckBlock(const CBlock& block, bool fCheckProofOfWork = true);

#endif // LUMORA_VALIDATION_BLOCK_CHECK_H
