// getblocktemplate: the block template for outside mining software, and
// the submission of a solved block (doc/getblocktemplate.md).
//
// One template is kept between requests, guarded by cs_main (which the
// dispatcher holds around every call): rebuilt when the tip moved, or when
// the memory pool changed and the template is older than
// TEMPLATE_REBUILD_AGE seconds. A new template is built before the old one
// is replaced, and the remembered tip, pool counter and time change only
// with a successful build, so a failed build is retried by the next
// request and never leaves a freed template in use.
#include "rpc/commands.h"
#include "rpc/mining.h"
#include "rpc/mining_testing.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "jsonrpc/protocol.h"
#include "mining/blocktemplate.h"
#include "mining/work.h"
#include "rpc/util.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/version.h"
#include "validation/blockaccept.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// A changed memory pool rebuilds the template once it is older than this
// many seconds (6 or more).
constexpr int64_t TEMPLATE_REBUILD_AGE = 5;

class CTemplateState
{
public:
    explicit CTemplateState(CWallet* pwallet) : reservekey(pwallet) {}

    // The key every template pays; never kept or returned here.
    CReserveKey reservekey;
    CBuildMark mark;
    std::unique_ptr<CBlock> pblock;
};

std::unique_ptr<CTemplateState> pTemplateState GUARDED_BY(cs_main);

// The template, rebuilt when due (see above); its time refreshed and its
// nonce 0.
CBlock& CurrentTemplate(CTemplateState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!state.pblock || state.mark.BuildDue(TEMPLATE_REBUILD_AGE))
        state.pblock = BuildMiningBlock(state.mark, state.reservekey);
    CBlock& block = *state.pblock;
    UpdateTime(block, state.mark.pindexPrev);
    block.nNonce = 0;
    return block;
}

// The "transactions" entries of block (the coinbase not listed), their
// inputs looked up in txdb and the memory pool.
json::Array TemplateTransactions(const CBlock& block, CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    json::Array transactions;
    std::map<uint256, int64_t> mapPosition;
    int64_t nPosition = 0;
    for (const CTransaction& tx : block.vtx) {
        const uint256 hash = tx.GetHash();
        mapPosition[hash] = nPosition++;
        if (tx.IsCoinbase())
            continue;

        json::Object entry;
        CDataStream ssTx(SERIAL_NETWORK, PROTOCOL_VERSION);
        ssTx << tx;
        entry.emplace_back("data", HexStr(ssTx.begin(), ssTx.end()));
        entry.emplace_back("hash", hash.GetHex());

        PrevTxMap mapInputs;
        bool fInvalid = false;
        if (FetchInputs(tx, txdb, PendingTxIndexMap(), false, false, mapInputs, fInvalid)) {
            entry.emplace_back("fee", GetValueIn(tx, mapInputs) - GetValueOut(tx));
            json::Array depends;
            for (const auto& input : mapInputs) {
                const auto it = mapPosition.find(input.first);
                if (it != mapPosition.end())
                    depends.emplace_back(it->second);
            }
            entry.emplace_back("depends", std::move(depends));
            entry.emplace_back("sigops", static_cast<int64_t>(GetLegacySigOpCount(tx)) +
                                             static_cast<int64_t>(GetP2SHSigOpCount(tx, mapInputs)));
        }
        transactions.emplace_back(std::move(entry));
    }
    return transactions;
}

json::Value TemplateReply() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    RequireMiningReady("Lumora is not connected!");
    if (!pTemplateState)
        pTemplateState = std::make_unique<CTemplateState>(pwalletMain);
    CTemplateState& state = *pTemplateState;
    const CBlock& block = CurrentTemplate(state);

    CTxDB txdb("r");
    json::Array transactions = TemplateTransactions(block, txdb);

    json::Object aux;
    aux.emplace_back("flags", HexStr(COINBASE_FLAGS.begin(), COINBASE_FLAGS.end()));

    json::Array aMutable;
    aMutable.emplace_back("time");
    aMutable.emplace_back("transactions");
    aMutable.emplace_back("prevblock");

    json::Object result;
    result.emplace_back("version", block.nBlockVersion);
    result.emplace_back("previousblockhash", block.hashPrevBlock.GetHex());
    result.emplace_back("transactions", std::move(transactions));
    result.emplace_back("coinbaseaux", std::move(aux));
    result.emplace_back("coinbasevalue", block.vtx[0].vout[0].nValue);
    result.emplace_back("target", CompactToTarget(block.nBits).GetHex());
    result.emplace_back("mintime", GetMedianTimePast(state.mark.pindexPrev) + 1);
    result.emplace_back("mutable", std::move(aMutable));
    result.emplace_back("noncerange", "00000000ffffffff");
    result.emplace_back("sigoplimit", static_cast<int64_t>(BLOCK_SIGOPS_LIMIT));
    result.emplace_back("sizelimit", static_cast<int64_t>(BLOCK_SIZE_LIMIT));
    result.emplace_back("curtime", static_cast<int64_t>(block.nTime));
    result.emplace_back("bits", HexBits(block.nBits));
    result.emplace_back("height", static_cast<int64_t>(state.mark.pindexPrev->nBlockHeight) + 1);
    return result;
}

json::Value SubmitBlock(const json::Object& request) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CBlock block = DecodeSubmittedBlock(json::find_value(request, "data").get_str());
    if (ProcessBlock(&block))
        return json::Value();
    return "rejected";
}

} // namespace

json::Value getblocktemplate(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getblocktemplate [params]\n"
            "If [params] does not contain a \"data\" key, returns data needed to construct a block to work on:\n"
            "  \"version\" : block version\n"
            "  \"previousblockhash\" : hash of current highest block\n"
            "  \"transactions\" : contents of non-coinbase transactions that should be included in the next block\n"
            "  \"coinbaseaux\" : data that should be included in coinbase\n"
            "  \"coinbasevalue\" : maximum allowable input to coinbase transaction, including the generation "
            "award and transaction fees\n"
            "  \"target\" : hash target\n"
            "  \"mintime\" : minimum timestamp appropriate for next block\n"
            "  \"curtime\" : current timestamp\n"
            "  \"mutable\" : list of ways the block template may be changed\n"
            "  \"noncerange\" : range of valid nonces\n"
            "  \"sigoplimit\" : limit of sigops in blocks\n"
            "  \"sizelimit\" : limit of block size\n"
            "  \"bits\" : compressed target of next block\n"
            "  \"height\" : height of the next block\n"
            "If [params] does contain a \"data\" key, tries to solve the block and returns null if it was "
            "successful (and \"rejected\" if not)\n"
            "See doc/getblocktemplate.md for full specification.");

    const json::Object& request = params[0].get_obj();
    const std::string strMode = BlockTemplateMode(request);
    if (strMode == "template")
        return TemplateReply();
    if (strMode == "submit")
        return SubmitBlock(request);
    throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid mode");
}

void ResetBlockTemplateForTest()
{
    LOCK(cs_main);
    pTemplateState.reset();
}
