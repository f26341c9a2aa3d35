// The miner's nonce search against OpenSSL's scrypt, in one run.
//
// BM_OpenSslScrypt: EVP_PBE_scrypt (N = 1024, r = 1, p = 1, 32 bytes) of a
// header, one thread: the reference rate.
// BM_NonceSearch/<path>: ScryptSearchNonces in batches of 256 nonces at the
// test network's limit target, so every nonce goes through the target check,
// for every path this CPU has (the dispatched one marked "(default)"), at 1,
// 2, 4 and 8 threads, each thread with its own context and header. Counters:
//   per_thread    hashes per second of one thread, per second of that
//                 thread's own CPU time (so that other processes on a shared
//                 machine do not count as slowness of the search)
//   vs_openssl    per_thread / the OpenSSL rate
//   vs_1thread    per_thread / the same path's per_thread at 1 thread
// Before timing, every path's hashes of a few nonces must equal
// scrypt_1024_1_1_256 and OpenSSL's; otherwise the program exits.
#include "serialize/bignum.h"
#include "crypto/scrypt.h"
#include "crypto/scrypt_lanes.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace {

using Header = std::array<unsigned char, 80>;

constexpr uint32_t BATCH = 256;

Header MakeHeader(unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    Header h;
    for (auto& b : h)
        b = static_cast<unsigned char>(rng());
    return h;
}

bool OpenSslScrypt(const Header& h, unsigned char* out)
{
    return EVP_PBE_scrypt(reinterpret_cast<const char*>(h.data()), h.size(), h.data(), h.size(), 1024, 1, 1,
                          0, out, 32) == 1;
}

uint256 LimitTarget()
{
    CBigNum bn;
    bn.SetCompact(0x1e0fffff);
    return bn.getuint256();
}

// Every path against the plain hash and OpenSSL on a few nonces, once.
void CheckPaths()
{
    static const bool fChecked = [] {
        const Header h = MakeHeader(7103);
        for (ScryptLanesPath path : ScryptLanesPathsAvailable()) {
            CScryptLanesContext context(path);
            const uint32_t nCount = context.GetLanes() + 1;
            std::vector<uint256> hashes(nCount);
            ScryptHashNonces(context, reinterpret_cast<const char*>(h.data()), 0xfffffffeu, nCount, hashes.data());
            for (uint32_t i = 0; i < nCount; ++i) {
                Header hn = h;
                const uint32_t nNonce = 0xfffffffeu + i;
                std::memcpy(hn.data() + 76, &nNonce, 4);
                uint256 plain, openssl;
                scrypt_1024_1_1_256(reinterpret_cast<const char*>(hn.data()), reinterpret_cast<char*>(plain.begin()));
                if (!OpenSslScrypt(hn, openssl.begin()) || plain != openssl || hashes[i] != plain) {
                    std::fprintf(stderr, "bench_miner: path %s differs from scrypt_1024_1_1_256 at nonce %u\n",
                                 ScryptLanesPathName(path), nNonce);
                    std::exit(EXIT_FAILURE);
                }
            }
        }
        return true;
    }();
    (void)fChecked;
}

// CPU time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::mutex csRates;
double dOpenSslRate = 0;                       // guarded by csRates
std::map<ScryptLanesPath, double> mapOneThread; // guarded by csRates

// The OpenSSL rate from BM_OpenSslScrypt, or measured here for a second
// when that benchmark was filtered out.
double OpenSslRate()
{
    std::lock_guard<std::mutex> lock(csRates);
    if (dOpenSslRate == 0) {
        const Header h = MakeHeader(1);
        unsigned char out[32];
        const double dStart = ThreadSeconds();
        int n = 0;
        double dSeconds = 0;
        do {
            OpenSslScrypt(h, out);
            ++n;
            dSeconds = ThreadSeconds() - dStart;
        } while (dSeconds < 1.0);
        dOpenSslRate = n / dSeconds;
    }
    return dOpenSslRate;
}

void BM_OpenSslScrypt(benchmark::State& state)
{
    CheckPaths();
    Header h = MakeHeader(2);
    uint32_t nNonce = 0;
    unsigned char out[32];
    const double dStart = ThreadSeconds();
    for (auto _ : state) {
        std::memcpy(h.data() + 76, &nNonce, 4);
        if (!OpenSslScrypt(h, out)) {
            state.SkipWithError("EVP_PBE_scrypt failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        ++nNonce;
    }
    const double dRate = static_cast<double>(nNonce) / (ThreadSeconds() - dStart);
    state.counters["per_thread"] = dRate;
    std::lock_guard<std::mutex> lock(csRates);
    dOpenSslRate = dRate;
}

void BM_NonceSearch(benchmark::State& state, ScryptLanesPath path)
{
    CheckPaths();
    const double dOpenSsl = OpenSslRate();
    CScryptLanesContext context(path);
    const Header h = MakeHeader(100 + static_cast<unsigned>(state.thread_index()));
    const uint256 hashTarget = LimitTarget();
    uint32_t nNonce = 0;
    uint64_t nHashes = 0;
    const double dStart = ThreadSeconds();
    for (auto _ : state) {
        // One miner batch: up to the next multiple of 256.
        const uint32_t nCount = BATCH - (nNonce % BATCH);
        const ScryptSearchResult result =
            ScryptSearchNonces(context, reinterpret_cast<const char*>(h.data()), hashTarget, nNonce, nCount);
        benchmark::DoNotOptimize(result);
        nHashes += result.nHashesDone + (result.fFound ? 1 : 0);
        nNonce = result.fFound ? result.nNonce + 1 : nNonce + nCount;
    }
    const double dPerThread = static_cast<double>(nHashes) / (ThreadSeconds() - dStart);
    // Each thread reports its own rate; the counters average them.
    using benchmark::Counter;
    state.counters["per_thread"] = Counter(dPerThread, Counter::kAvgThreads);
    state.counters["vs_openssl"] = Counter(dPerThread / dOpenSsl, Counter::kAvgThreads);
    double dOne = 0;
    {
        std::lock_guard<std::mutex> lock(csRates);
        if (state.threads() == 1)
            mapOneThread[path] = dPerThread;
        dOne = mapOneThread.count(path) ? mapOneThread[path] : 0;
    }
    if (dOne > 0)
        state.counters["vs_1thread"] = Counter(dPerThread / dOne, Counter::kAvgThreads);
}

const int nRegistered = [] {
    benchmark::RegisterBenchmark("BM_OpenSslScrypt", BM_OpenSslScrypt)->UseRealTime();
    const ScryptLanesPath pathDefault = ScryptLanesDefaultPath();
    for (ScryptLanesPath path : ScryptLanesPathsAvailable()) {
        std::string strName = std::string("BM_NonceSearch/") + ScryptLanesPathName(path);
        if (path == pathDefault)
            strName += "(default)";
        benchmark::RegisterBenchmark(strName.c_str(), BM_NonceSearch, path)
            ->Threads(1)
            ->Threads(2)
            ->Threads(4)
            ->Threads(8)
            ->UseRealTime();
    }
    return 0;
}();

} // namespace
