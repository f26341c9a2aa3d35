// Mines the fixture chains the tests import (tests/fixtures/README.md).
//
//   fixture_miner <output directory>
//
// Everything is on the test network: the test genesis, its magic bytes in
// the block-file records, the proof-of-work limit 0x1e0fffff. Block times
// are the test genesis time + 60 s per height (plus a small per-branch
// offset), slower than the retarget's 30 s, so every required target is the
// limit; the tool checks each nBits against GetNextWorkRequired and each
// coinbase against GetBlockValue, runs CheckBlock and signs every input
// with the deterministic keys secret(i) = SHA-256("lumora fixture key " + i)
// (compressed public keys, pay-to-key-hash outputs).
//
// The nonce of a block is the smallest one from 0 up whose scrypt hash meets
// the target; the search runs on every core with one scratchpad per thread,
// and its result does not depend on the number of threads. The same build
// therefore writes the same bytes on every run. With FIXTURE_MINER_KNOWN set
// to an earlier output directory (tests/fixtures), a block already found
// there takes its nonce from there, so adding a chain mines only the new
// blocks.
//
// Output: <dir>/<chain>/blk0001.dat per chain, written by CBlock::WriteToDisk
// (the node's own record format), and <dir>/MANIFEST.txt listing every block
// (chain, height, hash, transaction ids).
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/pow.h"
#include "chain/reward.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/scrypt.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/version.h"
#include "validation/block_check.h"

#include "fixture_keys.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fee each fixture spend leaves to the miner: 0.01 coin.
constexpr int64_t FIXTURE_FEE = 1000000;

[[noreturn]] void Fail(const std::string& str)
{
    std::fprintf(stderr, "fixture_miner: %s\n", str.c_str());
    std::exit(1);
}

// The redeem script of the pay-to-script-hash output: OP_0 alone. Spent by
// a scriptSig that only pushes it, the spend verifies without the strict
// pay-to-script-hash rule (the pushed script hashes right) and fails with it
// (the redeem script leaves false).
CScript FalseRedeemScript()
{
    CScript script;
    script << OP_0;
    return script;
}

class CFixtureMiner
{
public:
    explicit CFixtureMiner(std::filesystem::path pathOut) : m_pathOut(std::move(pathOut))
    {
        m_nThreads = std::max(1u, std::thread::hardware_concurrency());
        for (int i = 0; i < 3000; i++)
            m_keystore.AddKey(FixtureKey(i));
        m_keystore.AddCScript(FalseRedeemScript());
        if (const char* pszKnown = std::getenv("FIXTURE_MINER_KNOWN"))
            LoadKnownNonces(pszKnown);
    }
    CFixtureMiner(const CFixtureMiner&) = delete;
    CFixtureMiner& operator=(const CFixtureMiner&) = delete;

    // Starts chain strName; the next blocks go to its file, or with fWrite
    // false only into memory (a chain that other chains build on but that
    // this run does not write).
    void BeginChain(const std::string& strName, bool fWrite = true)
    {
        LOCK(cs_main);
        m_strChain = strName;
        m_fWrite = fWrite;
        if (!fWrite)
            return;
        const std::filesystem::path dir = m_pathOut / strName;
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir / "blk0001.dat");
        mapArgs["-datadir"] = dir.string();
        ClearDatadirCache();
        nCurrentBlockFile = 1;
    }

    const CBlockIndex* AddGenesis()
    {
        CBlock genesis = CreateGenesisBlock(true);
        if (genesis.GetHash() != GetGenesisHash(true))
            Fail("test genesis hash differs from GetGenesisHash(true)");
        return Store(genesis, nullptr);
    }

    // Signed spend of the outputs vPrevouts (pay-to-key-hash outputs of
    // fixture keys, or the false-redeem pay-to-script-hash output) to
    // vOut; the fee is what the inputs leave over.
    CTransaction Spend(const std::vector<COutPoint>& vPrevouts, const std::vector<CTxOut>& vOut)
    {
        CTransaction tx;
        for (const COutPoint& prevout : vPrevouts)
            tx.vin.emplace_back(prevout);
        tx.vout = vOut;
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const CTransaction& txFrom = Tx(vPrevouts[i].hash);
            const CScript& scriptPubKey = txFrom.vout.at(vPrevouts[i].n).scriptPubKey;
            if (IsPayToScriptHash(scriptPubKey)) {
                CScript scriptSig;
                const CScript redeem = FalseRedeemScript();
                scriptSig << std::vector<unsigned char>(redeem.begin(), redeem.end());
                tx.vin[i].scriptSig = scriptSig;
            } else if (!SignSignature(m_keystore, txFrom, tx, i)) {
                Fail("cannot sign input " + std::to_string(i));
            }
        }
        m_mapTx[tx.GetHash()] = tx;
        return tx;
    }

    // Spends all of output n of txid to key nKey, less the fixture fee.
    CTransaction Pass(const uint256& txid, uint32_t n, int nKey)
    {
        const int64_t nValue = Tx(txid).vout.at(n).nValue - FIXTURE_FEE;
        return Spend({COutPoint(txid, n)}, {CTxOut(nValue, PayToFixtureKey(nKey))});
    }

    int64_t Value(const uint256& txid, uint32_t n) { return Tx(txid).vout.at(n).nValue; }

    // Builds, checks, mines and writes the block after pindexPrev with the
    // transactions vtx after a coinbase to key nCoinbaseKey; the time is the
    // test genesis time + 60 * height + nTimeOffset.
    const CBlockIndex* Mine(const CBlockIndex* pindexPrev, std::vector<CTransaction> vtx, int nCoinbaseKey,
                            int nTimeOffset)
    {
        const int nHeight = pindexPrev->nBlockHeight + 1;
        int64_t nFees = 0;
        for (const CTransaction& tx : vtx) {
            int64_t nIn = 0, nOut = 0;
            for (const CTxIn& txin : tx.vin)
                nIn += Value(txin.prevout.hash, txin.prevout.n);
            for (const CTxOut& txout : tx.vout)
                nOut += txout.nValue;
            if (nOut > nIn)
                Fail("spend pays more than its inputs");
            nFees += nIn - nOut;
        }

        CTransaction coinbase;
        CScript scriptSig;
        const std::string strTag = "lumora fixture " + m_strChain;
        scriptSig << CBigNum(nHeight) << std::vector<unsigned char>(strTag.begin(), strTag.end());
        coinbase.vin.emplace_back(COutPoint(), scriptSig);
        const int64_t nValue = GetBlockValue(nHeight, nFees, pindexPrev->GetBlockHash());
        coinbase.vout.emplace_back(nValue, PayToFixtureKey(nCoinbaseKey));
        return MineBlock(pindexPrev, coinbase, std::move(vtx), nFees,
                         GENESIS_TESTNET_TIME + 60 * nHeight + nTimeOffset);
    }

    // The block after pindexPrev in the shape of the node's own candidate
    // blocks, with only its coinbase: its script pushes the time and the
    // extra nonce 1 and ends with the start-up flags (one push of "/P2SH/"),
    // and its one output pays the block value to fixture key nKey's public
    // key (pay-to-public-key); the time is the test genesis time + 60 *
    // height + nTimeOffset.
    const CBlockIndex* MineNodeShaped(const CBlockIndex* pindexPrev, int nKey, int nTimeOffset)
    {
        const int nHeight = pindexPrev->nBlockHeight + 1;
        const uint32_t nTime = GENESIS_TESTNET_TIME + 60 * nHeight + nTimeOffset;
        CTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vin[0].prevout.SetNull();
        CScript& scriptSig = coinbase.vin[0].scriptSig;
        scriptSig.push_uint64(nTime);
        scriptSig << CBigNum(1);
        const std::string strFlags = "/P2SH/";
        scriptSig << std::vector<unsigned char>(strFlags.begin(), strFlags.end());
        coinbase.vout.resize(1);
        coinbase.vout[0].scriptPubKey << FixtureKey(nKey).GetPubKey() << OP_CHECKSIG;
        coinbase.vout[0].nValue = GetBlockValue(nHeight, 0, pindexPrev->GetBlockHash());
        return MineBlock(pindexPrev, coinbase, {}, 0, nTime);
    }

    uint256 LastCoinbase() const { return m_lastCoinbase; }

    const CTransaction& Tx(const uint256& txid)
    {
        auto it = m_mapTx.find(txid);
        if (it == m_mapTx.end())
            Fail("unknown transaction " + txid.GetHex());
        return it->second;
    }

    void WriteManifest() const
    {
        FILE* file = std::fopen((m_pathOut / "MANIFEST.txt").c_str(), "w");
        if (file == nullptr)
            Fail("cannot write MANIFEST.txt");
        std::fputs(m_strManifest.c_str(), file);
        std::fclose(file);
    }

private:
    std::filesystem::path m_pathOut;
    unsigned int m_nThreads = 1;
    CBasicKeyStore m_keystore;
    std::map<uint256, CTransaction> m_mapTx;
    std::map<uint256, std::unique_ptr<CBlockIndex>> m_mapIndex;
    std::string m_strChain;
    bool m_fWrite = true;
    std::string m_strManifest;
    uint256 m_lastCoinbase;
    // FIXTURE_MINER_DRY_RUN set: no proof of work, nothing written (checks
    // the transaction plan in seconds).
    const bool m_fDryRun = std::getenv("FIXTURE_MINER_DRY_RUN") != nullptr;
    // FIXTURE_MINER_KNOWN=<directory of earlier output>: the nonces of the
    // blocks found there, by header with the nonce field zeroed. A header
    // found there takes that nonce (when it meets the target) instead of a
    // search, so that adding a chain does not mine the others again.
    std::map<std::array<unsigned char, BLOCK_HEADER_SIZE>, uint32_t> m_mapKnownNonces;

    void LoadKnownNonces(const std::filesystem::path& dir)
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::filesystem::path path = entry.path() / "blk0001.dat";
            if (!std::filesystem::is_regular_file(path))
                continue;
            std::ifstream file(path, std::ios::binary);
            const std::vector<unsigned char> vData((std::istreambuf_iterator<char>(file)),
                                                   std::istreambuf_iterator<char>());
            size_t nPos = 0;
            while (nPos + BLOCKFILE_RECORD_HEADER_SIZE <= vData.size()) {
                if (std::memcmp(&vData[nPos], TESTNET_MESSAGE_START, BLOCKFILE_MAGIC_SIZE) != 0)
                    Fail("bad record in " + path.string());
                uint32_t nSize = 0;
                for (int i = 0; i < 4; i++)
                    nSize |= static_cast<uint32_t>(vData[nPos + 4 + i]) << (8 * i);
                nPos += BLOCKFILE_RECORD_HEADER_SIZE;
                if (vData.size() - nPos < nSize)
                    Fail("truncated record in " + path.string());
                CDataStream ss(vData.data() + nPos, vData.data() + nPos + nSize, SERIAL_DISK, CLIENT_VERSION_NUMBER);
                CBlock block;
                ss >> block;
                const uint32_t nNonce = block.nNonce;
                block.nNonce = 0;
                m_mapKnownNonces[block.GetHeaderBytes()] = nNonce;
                nPos += nSize;
            }
        }
    }

    // Checks, mines and writes the block after pindexPrev made of coinbase
    // (which must pay the block value with nFees) and vtx, at nTime.
    const CBlockIndex* MineBlock(const CBlockIndex* pindexPrev, const CTransaction& coinbase,
                                 std::vector<CTransaction> vtx, int64_t nFees, uint32_t nTime)
    {
        const int nHeight = pindexPrev->nBlockHeight + 1;
        m_mapTx[coinbase.GetHash()] = coinbase;
        m_lastCoinbase = coinbase.GetHash();

        CBlock block;
        block.nBlockVersion = 1;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.vtx.push_back(coinbase);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.BuildMerkleTree();
        block.nTime = nTime;
        block.nBits = GetNextWorkRequired(pindexPrev, &block);
        if (block.nBits != POW_LIMIT_COMPACT)
            Fail("required target is not the limit at height " + std::to_string(nHeight));
        if (block.vtx[0].vout[0].nValue != GetBlockValue(nHeight, nFees, block.hashPrevBlock))
            Fail("coinbase value");
        block.nNonce = FindNonce(block);
        if (!m_fDryRun && !CheckProofOfWork(block.GetProofOfWorkHash(), block.nBits))
            Fail("mined header fails its proof of work");
        return Store(block, pindexPrev);
    }

    const CBlockIndex* Store(CBlock& block, const CBlockIndex* pindexPrev)
    {
        LOCK(cs_main);
        const std::string strHeight = std::to_string(pindexPrev ? pindexPrev->nBlockHeight + 1 : 0);
        unsigned int nFile = 0, nBlockPos = 0;
        if (!m_fDryRun && !CheckBlock(block))
            Fail(std::string("CheckBlock refuses the block at height ") + strHeight);
        if (!m_fDryRun && m_fWrite) {
            if (!WriteToDisk(block, nFile, nBlockPos))
                Fail("WriteToDisk failed");
            CBlock blockRead;
            if (!ReadFromDisk(blockRead, nFile, nBlockPos) || blockRead.GetHash() != block.GetHash())
                Fail(std::string("cannot read back the block at height ") + strHeight);
        }

        auto pindex = std::make_unique<CBlockIndex>(nFile, nBlockPos, block);
        pindex->pprev = const_cast<CBlockIndex*>(pindexPrev);
        pindex->nBlockHeight = pindexPrev ? pindexPrev->nBlockHeight + 1 : 0;
        auto [it, fNew] = m_mapIndex.emplace(block.GetHash(), std::move(pindex));
        if (!fNew)
            Fail("block mined twice");
        it->second->pBlockHash = &it->first;
        if (!m_fWrite)
            return it->second.get();

        std::string strLine = m_strChain + " " + std::to_string(it->second->nBlockHeight) + " " +
                              block.GetHash().GetHex();
        for (const CTransaction& tx : block.vtx) {
            strLine += ' ';
            strLine += tx.GetHash().GetHex();
        }
        m_strManifest += strLine + "\n";
        std::printf("%s\n", strLine.c_str());
        std::fflush(stdout);
        return it->second.get();
    }

    // The smallest nonce whose scrypt hash meets the block's target.
    uint32_t FindNonce(const CBlock& block) const
    {
        if (m_fDryRun)
            return 0;
        CBigNum bnTarget;
        bnTarget.SetCompact(block.nBits);
        const uint256 target = bnTarget.getuint256();
        CBlock blockZero(block);
        blockZero.nNonce = 0;
        const auto known = m_mapKnownNonces.find(blockZero.GetHeaderBytes());
        if (known != m_mapKnownNonces.end()) {
            blockZero.nNonce = known->second;
            if (blockZero.GetProofOfWorkHash() <= target)
                return known->second;
        }
        const auto header = block.GetHeaderBytes();
        constexpr uint64_t NOT_FOUND = UINT64_MAX;
        std::atomic<uint64_t> nBest{NOT_FOUND};
        std::vector<std::thread> vThreads;
        for (unsigned int t = 0; t < m_nThreads; t++) {
            vThreads.emplace_back([&, t] {
                std::vector<char> vScratch(SCRYPT_SCRATCHPAD_SIZE);
                auto bytes = header;
                for (uint64_t n = t; n <= 0xFFFFFFFFull && n < nBest.load(); n += m_nThreads) {
                    for (int i = 0; i < 4; i++)
                        bytes[76 + i] = static_cast<unsigned char>(n >> (8 * i));
                    uint256 hash;
                    scrypt_1024_1_1_256_sp(reinterpret_cast<const char*>(bytes.data()),
                                           reinterpret_cast<char*>(hash.begin()), vScratch.data());
                    if (hash <= target) {
                        uint64_t nPrev = nBest.load();
                        while (n < nPrev && !nBest.compare_exchange_weak(nPrev, n)) {
                        }
                        return;
                    }
                }
            });
        }
        for (std::thread& thread : vThreads)
            thread.join();
        if (nBest.load() == NOT_FOUND)
            Fail("no nonce meets the target");
        return static_cast<uint32_t>(nBest.load());
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fixture_miner <output directory> [chain ...]\n");
        return 2;
    }
    // The chains to write (all without names); main is built in memory as
    // far as the chosen chains need it.
    const std::set<std::string> setChosen(argv + 2, argv + argc);
    const auto Chosen = [&](const char* pszChain) { return setChosen.empty() || setChosen.count(pszChain) > 0; };
    const int nMainTop = Chosen("main") || Chosen("fork4") || Chosen("branch5") || Chosen("p2sh") ? 42 : 29;
    fTestNet = true;
    hashGenesisBlock = GetGenesisHash(true);
    std::memcpy(pchMessageStart, TESTNET_MESSAGE_START, sizeof(pchMessageStart));

    CFixtureMiner miner{std::filesystem::path(argv[1])};
    std::vector<const CBlockIndex*> vMain; // by height
    std::vector<uint256> vCoinbase;         // main coinbase id by height

    // main: heights 0..42. From 31 on each block spends the coinbase of
    // height - 30 (pay-to-key-hash); 32 and 33 add spends of spends, 33 a
    // chain of three inside the block, a two-input spend and a
    // pay-to-script-hash output (false redeem script) at 33:vtx[5] output 0.
    miner.BeginChain("main", Chosen("main"));
    vMain.push_back(miner.AddGenesis());
    vCoinbase.push_back(0);
    std::map<int, std::vector<CTransaction>> mapSpends;
    for (int h = 1; h <= nMainTop; h++) {
        std::vector<CTransaction> vtx;
        if (h >= 31) {
            const uint256& cb = vCoinbase[h - 30];
            if (h == 31) {
                const int64_t nHalf = miner.Value(cb, 0) / 2;
                vtx.push_back(miner.Spend({COutPoint(cb, 0)},
                                          {CTxOut(nHalf, PayToFixtureKey(101)),
                                           CTxOut(miner.Value(cb, 0) - nHalf - FIXTURE_FEE, PayToFixtureKey(102))}));
            } else {
                vtx.push_back(miner.Pass(cb, 0, 100 + h));
            }
            if (h == 32) {
                vtx.push_back(miner.Pass(mapSpends[31][0].GetHash(), 0, 201)); // spend of a spend
            } else if (h == 33) {
                const CTransaction b = miner.Pass(vtx[0].GetHash(), 0, 202);
                const CTransaction c = miner.Pass(b.GetHash(), 0, 203);
                vtx.push_back(b);
                vtx.push_back(c);
                const uint256 b32 = mapSpends[32][1].GetHash();
                const uint256 a31 = mapSpends[31][0].GetHash();
                vtx.push_back(miner.Spend({COutPoint(b32, 0), COutPoint(a31, 1)},
                                          {CTxOut(miner.Value(b32, 0) + miner.Value(a31, 1) - FIXTURE_FEE,
                                                  PayToFixtureKey(204))}));
                const uint256 a32 = mapSpends[32][0].GetHash();
                CScript scriptP2SH;
                SetDestination(scriptP2SH, GetScriptID(FalseRedeemScript()));
                const int64_t nCoin = 100000000;
                vtx.push_back(miner.Spend({COutPoint(a32, 0)},
                                          {CTxOut(nCoin, scriptP2SH),
                                           CTxOut(miner.Value(a32, 0) - nCoin - FIXTURE_FEE, PayToFixtureKey(205))}));
            } else if (h == 41) {
                vtx.push_back(miner.Pass(mapSpends[40][0].GetHash(), 0, 241)); // T41b
            } else if (h == 42) {
                vtx.push_back(miner.Pass(mapSpends[41][0].GetHash(), 0, 242)); // T42b
            }
        }
        mapSpends[h] = vtx;
        const CBlockIndex* pindex = miner.Mine(vMain.back(), vtx, h, 0);
        vMain.push_back(pindex);
        vCoinbase.push_back(miner.LastCoinbase());
    }

    // fork4: four blocks after main 39 that replace main 40..42. 40' repeats
    // main 40's spend; 41' spends coinbase 11 otherwise (a double spend of
    // main 41:vtx[1]); 42' has only its coinbase; 43' spends coinbase 13.
    if (Chosen("fork4")) {
        miner.BeginChain("fork4");
        const CBlockIndex* p = vMain[39];
        p = miner.Mine(p, {mapSpends[40][0]}, 1040, 10);
        const int64_t nValue11 = miner.Value(vCoinbase[11], 0) - 2 * FIXTURE_FEE;
        p = miner.Mine(p, {miner.Spend({COutPoint(vCoinbase[11], 0)}, {CTxOut(nValue11, PayToFixtureKey(1141))})}, 1041,
                       10);
        p = miner.Mine(p, {}, 1042, 10);
        p = miner.Mine(p, {miner.Pass(vCoinbase[13], 0, 1143)}, 1043, 10);
    }

    // branch5: five blocks after main 41; the second already has more work
    // than main 42. Coinbases only.
    if (Chosen("branch5")) {
        miner.BeginChain("branch5");
        const CBlockIndex* p = vMain[41];
        for (int i = 0; i < 5; i++)
            p = miner.Mine(p, {}, 1242 + i, 20);
    }

    // immature: a block after main 29 (height 30) spending coinbase 1, 29
    // blocks deep: refused for maturity.
    if (Chosen("immature")) {
        miner.BeginChain("immature");
        miner.Mine(vMain[29], {miner.Pass(vCoinbase[1], 0, 1330)}, 1330, 30);
    }

    // p2sh: a block after main 42 spending the pay-to-script-hash output of
    // main 33:vtx[5] with a scriptSig that only pushes the false redeem
    // script: valid without the strict rule, refused with it.
    if (Chosen("p2sh")) {
        miner.BeginChain("p2sh");
        const uint256 txidP2SH = mapSpends[33][4].GetHash();
        const int64_t nValue = miner.Value(txidP2SH, 0) - FIXTURE_FEE;
        miner.Mine(vMain[42], {miner.Spend({COutPoint(txidP2SH, 0)}, {CTxOut(nValue, PayToFixtureKey(1443))})}, 1443, 40);
    }

    // work: one block after main 29 (height 30) shaped as the node's own
    // candidate block (see MineNodeShaped), paying fixture key 1530: what
    // the node's first request for work hands out on main 29 at the block's
    // time, with a key pool holding only that key.
    if (Chosen("work")) {
        miner.BeginChain("work");
        miner.MineNodeShaped(vMain[29], 1530, 50);
    }

    miner.WriteManifest();
    return 0;
}
