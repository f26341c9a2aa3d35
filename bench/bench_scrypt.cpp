// The proof-of-work hash against OpenSSL's scrypt with the same parameters
// (N = 1024, r = 1, p = 1, 32 bytes) on the same 80-byte headers, one thread.
// Before timing, both implementations hash every header and must agree byte
// for byte; otherwise the program exits with an error. Each timed loop also
// checks every result against that reference.
#include "crypto/scrypt.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Header = std::array<unsigned char, 80>;
using Hash32 = std::array<unsigned char, 32>;

// The header serves as both password and salt. The 0 leaves OpenSSL's default memory limit in
// place, which is ample: these parameters need about 128 * 1024 * 1 = 131,072 bytes. Only a return
// of 1 counts as success, and out is meaningful only then.
bool OpenSslScrypt(const Header& h, Hash32& out)
{
    return EVP_PBE_scrypt(reinterpret_cast<const char*>(h.data()), h.size(), h.data(), h.size(),
                          1024, 1, 1, 0, out.data(), out.size()) == 1;
}

// Parallel vectors: hashes[i] is the reference for headers[i], so the two must grow together.
struct Corpus {
    std::vector<Header> headers;
    std::vector<Hash32> hashes;
};

// The headers (fixed seed) and their hashes, checked once for the process.
const Corpus& GetCorpus()
{
    // A function-local static is built on the first call, and later calls reuse it. The benchmarks
    // fetch it before their loops, which keeps this work out of the timing.
    static const Corpus corpus = [] {
        Corpus c;
        std::mt19937 rng(1092);
        for (int i = 0; i < 64; ++i) {
            Header h;
            for (auto& b : h)
                b = static_cast<unsigned char>(rng());
            Hash32 ours{}, theirs{};
            scrypt_1024_1_1_256(reinterpret_cast<const char*>(h.data()),
                                reinterpret_cast<char*>(ours.data()));
            // A failed OpenSSL call counts as a mismatch. Exiting here, inside the initializer,
            // means no benchmark can run against an unconfirmed reference.
            if (!OpenSslScrypt(h, theirs) || ours != theirs) {
                std::fprintf(stderr, "bench_scrypt: result differs from OpenSSL scrypt for header %d\n", i);
                std::exit(EXIT_FAILURE);
            }
            c.headers.push_back(h);
            c.hashes.push_back(ours);
        }
        return c;
    }();
    return corpus;
}

void ReportRate(benchmark::State& state)
{
    // kIsRate divides the count by the measured time: 5,000 iterations in 2 seconds show as 2,500.
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Scrypt_Ours(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::size_t i = 0;
    Hash32 out{};
    for (auto _ : state) {
        scrypt_1024_1_1_256(reinterpret_cast<const char*>(c.headers[i].data()),
                            reinterpret_cast<char*>(out.data()));
        benchmark::DoNotOptimize(out);
        // The comparison is inside the timed region, but all three loops do it, so they carry the
        // same small overhead.
        if (out != c.hashes[i]) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("result differs from OpenSSL scrypt");
            break;
        }
        // Cycles through the 64 headers: after index 63, (63 + 1) % 64 returns to 0.
        i = (i + 1) % c.headers.size();
    }
    ReportRate(state);
}

void BM_Scrypt_Ours_Scratchpad(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    // Allocated once and reused by every iteration, so the loop times hashing without this
    // allocation.
    auto scratchpad = std::make_unique<char[]>(SCRYPT_SCRATCHPAD_SIZE);
    std::size_t i = 0;
    Hash32 out{};
    for (auto _ : state) {
        scrypt_1024_1_1_256_sp(reinterpret_cast<const char*>(c.headers[i].data()),
                               reinterpret_cast<char*>(out.data()), scratchpad.get());
        benchmark::DoNotOptimize(out);
        if (out != c.hashes[i]) {
            state.SkipWithError("result differs from OpenSSL scrypt");
            break;
        }
        i = (i + 1) % c.headers.size();
    }
    ReportRate(state);
}

// EVP_PBE_scrypt takes no work buffer from the caller, so obtaining its working memory is part of
// the time measured here.
void BM_Scrypt_OpenSsl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::size_t i = 0;
    Hash32 out{};
    for (auto _ : state) {
        const bool ok = OpenSslScrypt(c.headers[i], out);
        benchmark::DoNotOptimize(out);
        // Tests ok first, because after a failure out may still hold bytes from an earlier
        // iteration.
        if (!ok || out != c.hashes[i]) {
            state.SkipWithError("OpenSSL scrypt failed or differs");
            break;
        }
        i = (i + 1) % c.headers.size();
    }
    ReportRate(state);
}

} // namespace

BENCHMARK(BM_Scrypt_Ours);
BENCHMARK(BM_Scrypt_Ours_Scratchpad);
BENCHMARK(BM_Scrypt_OpenSsl);
