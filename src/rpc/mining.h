// The mining commands' shared parts: the decoders of what outside mining
// software sends (pure functions of their input), the work a getwork-style
// command keeps between hand-out and submission, the readiness test of the
// work commands and the network hash-rate estimate (mining_decode.cpp,
// mining_keptwork.cpp, mining_common.cpp). The handlers themselves are
// declared in rpc/commands.h.
//
// Work formats (getwork, getworkex): the 128-byte data buffer is the block
// header with every 4-byte group byte-reversed, then the SHA-256 padding
// (mining/work.h). In a submitted buffer, once the groups are reversed back,
// bytes 36..67 are the Merkle root, 68..71 the time and 76..79 the nonce
// (little-endian); the other bytes are not read.
#ifndef LUMORA_RPC_MINING_H
#define LUMORA_RPC_MINING_H

#include "chain/chainstate.h"
#include "json/json.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBlockIndex;
class CReserveKey;

//
// Decoders
//

// What a miner's solved getwork data says.
struct WorkSolution {
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nNonce = 0;
};

// The solution in a getwork data text (ParseHex: hex pairs, blanks before a
// pair skipped, decoding stops at any other character). Empty unless the
// text decodes to exactly 128 bytes.
std::optional<WorkSolution> DecodeWorkData(const std::string& strHex);

// getworkex's replacement coinbase: one transaction in the wire form at
// PROTOCOL_VERSION from the start of vch (bytes after it are ignored).
// Throws std::ios_base::failure with the stream's text when vch ends early.
CTransaction DecodeWorkCoinbase(const std::vector<unsigned char>& vch);

// getblocktemplate's mode for its parameter object: the first "mode" when
// it is a string (any string, checked by the caller); otherwise "template"
// when there is no "data" or its first value is null, else "submit".
std::string BlockTemplateMode(const json::Object& request);

// A submitted block from hex (ParseHex as above): the header, then the
// counted transactions, in the wire form at PROTOCOL_VERSION; bytes after
// the block are ignored. Throws std::ios_base::failure with the stream's
// text when the bytes end early (a count beyond the bytes allocates only
// what the bytes hold).
CBlock DecodeSubmittedBlock(const std::string& strHex);

//
// Kept work of getwork and getworkex
//

// At most this many pieces of work and blocks are kept per command; the
// oldest go first.
static constexpr size_t MAX_KEPT_WORK = 10000;
static constexpr size_t MAX_KEPT_BLOCKS = 16;

// The blocks one command built since the last new best block and the work
// it handed out on them: each piece of work by its Merkle root, with its
// block and the coinbase script that block had at the hand-out. Owns the
// blocks. Not thread-safe: the owner's lock guards it.
class CKeptWork
{
public:
    struct Work {
        const CBlock* pblock;
        CScript scriptSig;
    };

    CKeptWork() = default;
    CKeptWork(const CKeptWork&) = delete;
    CKeptWork& operator=(const CKeptWork&) = delete;

    // Takes a new block and returns it. Beyond MAX_KEPT_BLOCKS the oldest
    // block goes, and with it every piece of work on it.
    CBlock* AddBlock(std::unique_ptr<CBlock> pblock);
    // Records a hand-out on a kept block (the same root again replaces the
    // entry). Beyond MAX_KEPT_WORK the oldest piece of work goes.
    void AddWork(const uint256& hashMerkleRoot, const CBlock* pblock, const CScript& scriptSig);
    // The piece of work of that root, or null.
    const Work* Find(const uint256& hashMerkleRoot) const;
    // Drops every block and piece of work.
    void Clear();

    size_t BlockCount() const { return m_vBlocks.size(); }
    size_t WorkCount() const { return m_mapWork.size(); }

private:
    std::deque<std::unique_ptr<CBlock>> m_vBlocks;  // oldest first
    std::map<uint256, Work> m_mapWork;
    std::deque<uint256> m_vWorkOrder;               // the roots of m_mapWork, oldest first
};

//
// Shared by the work commands
//

// Throws the error object -9 with strNotConnected when the node has no
// peer, and -10 "Lumora is downloading blocks..." during the initial block
// download.
void RequireMiningReady(const std::string& strNotConnected) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// What a command remembers of its last successful build.
struct CBuildMark {
    unsigned int nTransactionsUpdatedLast = 0; // the pool's change counter
    const CBlockIndex* pindexPrev = nullptr;    // the tip built on
    int64_t nStart = 0;                          // GetTime() of the build

    bool TipChanged() const EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return pindexPrev != pindexBest; }
    // A new tip, or a pool change more than nAge seconds after the build.
    bool BuildDue(int64_t nAge) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

// A new candidate block on pindexBest for a command (CreateNewBlock unless
// a test replaced it). Throws the error object -7 "Out of memory" when none
// can be built; exceptions of the build pass. mark is set to the tip, pool
// counter and time of the build only when it succeeded.
std::unique_ptr<CBlock> BuildMiningBlock(CBuildMark& mark, CReserveKey& reservekey) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Hands a solved block of a command to the chain (CheckWork on the main
// wallet unless a test replaced it).
bool CheckMiningWork(CBlock& block, CReserveKey& reservekey) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

//
// Status
//

// The estimated hashes per second of the network: the difficulty of the tip
// times 2^32 over the mean block time of the last nLookup blocks (nLookup
// <= 0: since the last multiple of 2016 heights, at most the tip's height).
// 0 without a tip, for a window of no blocks, and when the window's time
// difference is not positive.
int64_t GetNetworkHashPS(int nLookup, const CBlockIndex* pindexTip) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same on pindexBest.
int64_t GetNetworkHashPS(int nLookup) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_MINING_H
