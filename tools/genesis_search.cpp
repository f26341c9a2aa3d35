// Reproducible search for the genesis constants of chain/chainparams.cpp.
//
//   genesis_search [seed]
//
// Main network: the genesis header (time, bits, nonce and coinbase fixed) is
// built with output key i = the key of secret SHA-256(seed || i), i as 8
// bytes little-endian, uncompressed public key, for i = 0, 1, 2, ...; the
// first i whose header's scrypt hash meets GENESIS_BITS wins. Test network:
// with that key, the first nonce from 0 up that meets GENESIS_BITS at
// GENESIS_TESTNET_TIME. Both searches run on every core; the result is the
// smallest index (nonce), so it does not depend on the number of threads.
// Prints the constants to paste into chainparams.cpp.
#include "chain/chainparams.h"
#include "chain/pow.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/scrypt.h"
#include "util/strencodings.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint64_t NOT_FOUND = std::numeric_limits<uint64_t>::max();

CKeySecret SecretOf(const std::string& strSeed, uint64_t nIndex)
{
    std::vector<unsigned char> vchInput(strSeed.begin(), strSeed.end());
    for (int i = 0; i < 8; i++)
        vchInput.push_back(static_cast<unsigned char>(nIndex >> (8 * i)));
    CKeySecret vchSecret(32);
    unsigned int nLen = 0;
    if (EVP_Digest(vchInput.data(), vchInput.size(), vchSecret.data(), &nLen, GetSHA256Digest(), nullptr) != 1 ||
        nLen != 32)
        throw std::runtime_error("SHA-256 failed");
    return vchSecret;
}

bool MeetsTarget(const uint256& hash, const uint256& target) { return hash <= target; }

uint256 GenesisTarget()
{
    CBigNum bnTarget;
    bnTarget.SetCompact(GENESIS_BITS);
    return bnTarget.getuint256();
}

// Runs nThreads workers over the indices t, t + nThreads, ...; each worker
// stops once its next index is above the best hit so far. Returns the
// smallest index for which fHit is true.
template <typename F>
uint64_t SearchSmallest(unsigned int nThreads, uint64_t nLimit, F fHit)
{
    std::atomic<uint64_t> nBest{NOT_FOUND};
    std::vector<std::thread> vThreads;
    for (unsigned int t = 0; t < nThreads; t++) {
        vThreads.emplace_back([&, t] {
            for (uint64_t i = t; i < nLimit && i < nBest.load(); i += nThreads) {
                if (!fHit(i))
                    continue;
                uint64_t nPrev = nBest.load();
                while (i < nPrev && !nBest.compare_exchange_weak(nPrev, i)) {
                }
                return;
            }
        });
    }
    for (std::thread& thread : vThreads)
        thread.join();
    return nBest.load();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string strSeed = argc > 1 ? argv[1] : "lumora-genesis-output-key";
    const unsigned int nThreads = std::max(1u, std::thread::hardware_concurrency());
    const uint256 target = GenesisTarget();

    std::printf("seed \"%s\", %u threads\n", strSeed.c_str(), nThreads);
    std::fflush(stdout);

    const uint64_t nKeyIndex = SearchSmallest(nThreads, NOT_FOUND, [&](uint64_t i) {
        CKey key;
        try {
            key.SetSecret(SecretOf(strSeed, i), false);
        } catch (const key_error&) {
            return false; // secret outside [1, n-1]: not a key
        }
        const CBlock block = CreateGenesisBlock(key.GetPubKey().Raw(), GENESIS_MAIN_TIME, GENESIS_MAIN_NONCE);
        return MeetsTarget(block.GetProofOfWorkHash(), target);
    });

    CKey key;
    key.SetSecret(SecretOf(strSeed, nKeyIndex), false);
    const std::vector<unsigned char> vchPubKey = key.GetPubKey().Raw();
    const CBlock blockMain = CreateGenesisBlock(vchPubKey, GENESIS_MAIN_TIME, GENESIS_MAIN_NONCE);
    if (!CheckProofOfWork(blockMain.GetProofOfWorkHash(), blockMain.nBits)) {
        std::fprintf(stderr, "main genesis does not verify\n");
        return 1;
    }
    std::printf("key index        %llu\n", static_cast<unsigned long long>(nKeyIndex));
    std::printf("output pubkey    %s\n", HexStr(vchPubKey).c_str());
    std::printf("merkle root      %s\n", blockMain.hashMerkleRoot.GetHex().c_str());
    std::printf("main hash        %s\n", blockMain.GetHash().GetHex().c_str());
    std::printf("main pow hash    %s\n", blockMain.GetProofOfWorkHash().GetHex().c_str());
    std::fflush(stdout);

    CBlock blockTest = CreateGenesisBlock(vchPubKey, GENESIS_TESTNET_TIME, 0);
    const uint64_t nNonce = SearchSmallest(nThreads, uint64_t(1) << 32, [&](uint64_t n) {
        std::array<unsigned char, BLOCK_HEADER_SIZE> header = blockTest.GetHeaderBytes();
        for (int i = 0; i < 4; i++)
            header[76 + i] = static_cast<unsigned char>(n >> (8 * i));
        uint256 hash;
        scrypt_1024_1_1_256(reinterpret_cast<const char*>(header.data()), reinterpret_cast<char*>(hash.begin()));
        return MeetsTarget(hash, target);
    });
    if (nNonce == NOT_FOUND) {
        std::fprintf(stderr, "no test-network nonce at this time\n");
        return 1;
    }
    blockTest.nNonce = static_cast<uint32_t>(nNonce);
    if (!CheckProofOfWork(blockTest.GetProofOfWorkHash(), blockTest.nBits)) {
        std::fprintf(stderr, "test genesis does not verify\n");
        return 1;
    }
    std::printf("testnet time     %u\n", blockTest.nTime);
    std::printf("testnet nonce    %u\n", blockTest.nNonce);
    std::printf("testnet hash     %s\n", blockTest.GetHash().GetHex().c_str());
    return 0;
}
