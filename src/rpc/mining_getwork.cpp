// getwork and getworkex: work for outside mining software in the getwork
// buffers, and the hand-in of its solutions.
//
// Each command keeps its own state (blocks built since the last new best
// block, the work handed out on them, the remembered tip, pool counter and
// build time, its extra-nonce counter and reserved key), guarded by cs_main,
// which the dispatcher holds around every call. A submission works on a
// copy of the kept block, so the kept block and its saved coinbase script
// never change after their hand-out: later work still pays the node's key.
#include "rpc/commands.h"
#include "rpc/mining.h"
#include "rpc/mining_testing.h"

#include "chain/blockindex.h"
#include "jsonrpc/protocol.h"
#include "mining/blocktemplate.h"
#include "mining/work.h"
#include "serialize/streams.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A changed memory pool rebuilds the block handed out once it is older than
// this many seconds.
constexpr int64_t WORK_REBUILD_AGE = 60;

class CWorkCommandState
{
public:
    explicit CWorkCommandState(CWallet* pwallet) : reservekey(pwallet) {}

    CReserveKey reservekey;
    CKeptWork kept;
    CBuildMark mark;
    CBlock* pblock = nullptr;  // the block handed out now; owned by kept
    unsigned int nExtraNonce = 0;
};

std::unique_ptr<CWorkCommandState> pGetworkState GUARDED_BY(cs_main);
std::unique_ptr<CWorkCommandState> pGetworkexState GUARDED_BY(cs_main);

CWorkCommandState& StateOf(std::unique_ptr<CWorkCommandState>& pstate)
{
    if (!pstate)
        pstate = std::make_unique<CWorkCommandState>(pwalletMain);
    return *pstate;
}

// The block of the next piece of work, refreshed (time, nonce 0, a new
// coinbase script and root) and recorded as handed out. A new tip drops all
// kept work, a changed pool older than WORK_REBUILD_AGE adds a new block;
// the new block is built before anything is replaced, and the remembered
// tip, pool counter and time change only with a successful build.
CBlock& HandOut(CWorkCommandState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (state.pblock == nullptr || state.mark.BuildDue(WORK_REBUILD_AGE)) {
        const bool fNewTip = state.mark.TipChanged();
        std::unique_ptr<CBlock> pblockNew = BuildMiningBlock(state.mark, state.reservekey);
        if (fNewTip)
            state.kept.Clear();
        state.pblock = state.kept.AddBlock(std::move(pblockNew));
    }

    CBlock& block = *state.pblock;
    UpdateTime(block, state.mark.pindexPrev);
    block.nNonce = 0;
    IncrementExtraNonce(&block, state.mark.pindexPrev, state.nExtraNonce);
    state.kept.AddWork(block.hashMerkleRoot, &block, block.vtx[0].vin[0].scriptSig);
    return block;
}

// The solution in strData on a copy of its kept block: false for data of
// work not kept; otherwise CheckWork's answer. With coinbase bytes the copy
// takes the transaction they hold as its coinbase, else the script of the
// hand-out.
bool Submit(CWorkCommandState& state, const std::string& strData, const std::vector<unsigned char>& vchCoinbase)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const std::optional<WorkSolution> solution = DecodeWorkData(strData);
    if (!solution)
        throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter");
    const CKeptWork::Work* pwork = state.kept.Find(solution->hashMerkleRoot);
    if (pwork == nullptr)
        return false;

    CBlock block(*pwork->pblock);
    block.nTime = solution->nTime;
    block.nNonce = solution->nNonce;
    if (vchCoinbase.empty())
        block.vtx[0].vin[0].scriptSig = pwork->scriptSig;
    else
        block.vtx[0] = DecodeWorkCoinbase(vchCoinbase);
    block.hashMerkleRoot = block.BuildMerkleTree();
    return CheckMiningWork(block, state.reservekey);
}

template <size_t N>
std::string Hex(const unsigned char (&buffer)[N])
{
    return HexStr(buffer, buffer + N);
}

// The getwork buffers of a block's header.
struct WorkBuffers {
    explicit WorkBuffers(const CBlock& block) { FormatHashBuffers(&block, pmidstate, pdata, phash1); }

    unsigned char pmidstate[WORK_MIDSTATE_SIZE];
    unsigned char pdata[WORK_DATA_SIZE];
    unsigned char phash1[WORK_HASH1_SIZE];
};

std::string TargetHex(unsigned int nBits)
{
    const uint256 hashTarget = CompactToTarget(nBits);
    return HexStr(hashTarget.begin(), hashTarget.end());
}

} // namespace

json::Value getwork(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getwork [data]\n"
            "If [data] is not specified, returns formatted hash data to work on:\n"
            "  \"midstate\" : precomputed hash state after hashing the first half of the data (DEPRECATED)\n"
            "  \"data\" : block data\n"
            "  \"hash1\" : formatted hash buffer for second hash (DEPRECATED)\n"
            "  \"target\" : little endian hash target\n"
            "If [data] is specified, tries to solve the block and returns true if it was successful.");
    RequireMiningReady("Lumora is not connected!");
    CWorkCommandState& state = StateOf(pGetworkState);

    if (!params.empty())
        return Submit(state, params[0].get_str(), {});

    const CBlock& block = HandOut(state);
    const WorkBuffers buffers(block);

    json::Object result;
    result.emplace_back("midstate", Hex(buffers.pmidstate));
    result.emplace_back("data", Hex(buffers.pdata));
    result.emplace_back("hash1", Hex(buffers.phash1));
    result.emplace_back("target", TargetHex(block.nBits));
    result.emplace_back("algorithm", "scrypt:1024,1,1");
    return result;
}

json::Value getworkex(const json::Array& params, bool fHelp)
{
    OutputDebugStringF(">>> In getworkex ....\n");
    if (fHelp || params.size() > 2)
        throw std::runtime_error("getworkex [data, coinbase]\n"
                                 "If [data, coinbase] is not specified, returns extended work data.\n");
    RequireMiningReady("Lumora is not connected!!!");
    CWorkCommandState& state = StateOf(pGetworkexState);

    if (!params.empty()) {
        const std::string& strData = params[0].get_str();
        std::vector<unsigned char> vchCoinbase;
        if (params.size() > 1)
            vchCoinbase = ParseHex(params[1].get_str());
        return Submit(state, strData, vchCoinbase);
    }

    const CBlock& block = HandOut(state);
    const WorkBuffers buffers(block);

    const CTransaction coinbase = block.vtx[0];
    CDataStream ssCoinbase(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssCoinbase << coinbase;

    const std::vector<uint256> vMerkle = block.GetMerkleBranch(0);
    OutputDebugStringF("DEBUG: merkle size %i\n", static_cast<int>(vMerkle.size()));
    json::Array merkle;
    for (const uint256& hash : vMerkle) {
        OutputDebugStringF("%s\n", hash.GetHex().c_str());
        merkle.emplace_back(HexStr(hash.begin(), hash.end()));
    }

    json::Object result;
    result.emplace_back("data", Hex(buffers.pdata));
    result.emplace_back("target", TargetHex(block.nBits));
    result.emplace_back("coinbase", HexStr(ssCoinbase.begin(), ssCoinbase.end()));
    result.emplace_back("merkle", std::move(merkle));
    return result;
}

void ResetWorkCommandsForTest()
{
    LOCK(cs_main);
    pGetworkState.reset();
    pGetworkexState.reset();
}
