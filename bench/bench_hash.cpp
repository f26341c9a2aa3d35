// SHA-256 and double SHA-256 throughput on an 80-byte block header and on
// 1 MB, through Hash (digest fetched once) against a naive EVP_Digest that
// fetches the digest on every call.
#include "crypto/hash.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

std::vector<unsigned char> Input(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(i * 31 + 7);
    return v;
}

// SHA-256 fetching the implementation each time, as a naive caller would.
void NaiveSha256(const unsigned char* p, size_t n, unsigned char* out)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_Digest(p, n, out, nullptr, md, nullptr);
    EVP_MD_free(md);
}

void BM_Sha256d_Ours(benchmark::State& state)
{
    const std::vector<unsigned char> v = Input(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Hash(v.begin(), v.end()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256d_NaiveFetchPerCall(benchmark::State& state)
{
    const std::vector<unsigned char> v = Input(static_cast<size_t>(state.range(0)));
    unsigned char h1[32], h2[32];
    for (auto _ : state) {
        NaiveSha256(v.data(), v.size(), h1);
        NaiveSha256(h1, sizeof(h1), h2);
        benchmark::DoNotOptimize(h2);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Single SHA-256 with the digest fetched once (EVP_Digest, as a one-shot
// caller of our process-wide digest would).
void BM_Sha256_FetchedOnce(benchmark::State& state)
{
    const std::vector<unsigned char> v = Input(static_cast<size_t>(state.range(0)));
    const EVP_MD* md = GetSHA256Digest();
    unsigned char h[32];
    for (auto _ : state) {
        EVP_Digest(v.data(), v.size(), h, nullptr, md, nullptr);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256_NaiveFetchPerCall(benchmark::State& state)
{
    const std::vector<unsigned char> v = Input(static_cast<size_t>(state.range(0)));
    unsigned char h[32];
    for (auto _ : state) {
        NaiveSha256(v.data(), v.size(), h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_Sha256_FetchedOnce)->Arg(80)->Arg(1 << 20);
BENCHMARK(BM_Sha256_NaiveFetchPerCall)->Arg(80)->Arg(1 << 20);
BENCHMARK(BM_Sha256d_Ours)->Arg(80)->Arg(1 << 20);
BENCHMARK(BM_Sha256d_NaiveFetchPerCall)->Arg(80)->Arg(1 << 20);
