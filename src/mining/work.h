// Between a candidate block and whoever searches its proof of work: the
// getwork buffers of a header (FormatHashBuffers, laid out for SHA-256 based
// miners with every 32-bit word byte-reversed), and the check and hand-in of
// a block whose nonce a miner has set (CheckWork), the only way a found
// block reaches the chain. Implemented by work.cpp and sha256_transform.cpp
// (the midstate's SHA-256 compression).
//
// Work area of FormatHashBuffers, 240 bytes, zeroed, before the reversal of
// each of its 60 words:
//   offset   0  80 bytes  the serialized header
//           80   1 byte   0x80 (end of message)
//          124   4 bytes  00 00 02 80 (640 bits, big-endian)
//          144  32 bytes  zero (the place of the header's first SHA-256)
//          176   1 byte   0x80
//          204   4 bytes  00 00 01 00 (256 bits)
// data = offsets 0..127, hash1 = offsets 144..207 of the reversed area;
// midstate = the SHA-256 state after the first 64 header bytes, eight words
// each least significant byte first.
#ifndef LUMORA_MINING_WORK_H
#define LUMORA_MINING_WORK_H

#include "chain/chainstate.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>

class CBlock;
class CReserveKey;
class CWallet;

static constexpr size_t WORK_MIDSTATE_SIZE = 32;
static constexpr size_t WORK_DATA_SIZE = 128;
static constexpr size_t WORK_HASH1_SIZE = 64;

// The SHA-256 initial hash value H(0) (FIPS 180-4).
extern const uint32_t pSHA256InitState[8];

// One SHA-256 compression of the 64 bytes at pinput, each of their sixteen
// 32-bit words byte-reversed first, from the eight state words at pinit
// instead of H(0); writes the eight resulting words to pstate. State words
// are read and written least significant byte first. No padding, no length.
// pstate may alias pinit.
void SHA256Transform(unsigned char* pstate, const unsigned char* pinput, const unsigned char* pinit);

// Fills the three getwork buffers (see above) from pblock's header; the
// block is not changed. Takes no lock.
void FormatHashBuffers(const CBlock* pblock, unsigned char* pmidstate, unsigned char* pdata,
                       unsigned char* phash1);

// The target nBits encodes, as a 256-bit number (its magnitude).
uint256 CompactToTarget(unsigned int nBits);
// A proof-of-work hash meets a target when it is not above it.
inline bool HashMeetsTarget(const uint256& hashProof, const uint256& hashTarget) { return !(hashProof > hashTarget); }

// Hands in a found block. False, logging nothing, when the block's scrypt
// hash is above its target. Otherwise logs the find, then under cs_main:
// false ("generated block is stale") when the block's parent is no longer
// the best block, leaving reservekey as it was; else keeps reservekey's key
// (the coinbase pays it), sets wallet's request count of the block to 0 and
// gives the block to ProcessBlock: false ("ProcessBlock, block not
// accepted") when the chain refuses it, the key still kept; true when
// accepted. Callers may hold cs_main and the wallet's lock already.
bool CheckWork(CBlock* pblock, CWallet& wallet, CReserveKey& reservekey);

#endif // LUMORA_MINING_WORK_H
