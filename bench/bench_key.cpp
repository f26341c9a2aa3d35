// Key operations per second: signing, verifying (CKey::Verify against a bare
// ECDSA_do_verify on the same key, digest and signature, the cost floor), and
// compact signing and recovery.
//
// The bare baseline needs OpenSSL's EC_KEY interface, deprecated in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/hash.h"
#include "crypto/key.h"

#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <string>
#include <vector>

namespace {

// The order in the constructor matters: both signatures need the key and the digest to exist
// first. The signatures are made once, so the verify and recover loops time no signing.
struct Fixture {
    CKey key;
    uint256 hash;
    std::vector<unsigned char> sig, compact;
    Fixture()
    {
        key.MakeNewKey(true);
        const std::string text = "benchmark";
        hash = Hash(text.begin(), text.end());
        key.Sign(hash, sig);
        key.SignCompact(hash, compact);
    }
};

// Created by the first caller, whichever benchmarks are selected, and kept until exit, so all of
// them work on one key and digest.
Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_Sign(benchmark::State& state)
{
    std::vector<unsigned char> sig;
    for (auto _ : state)
        benchmark::DoNotOptimize(F().key.Sign(F().hash, sig));
    // kIsRate divides the count by the measured time: 5000 iterations in 2 seconds show as 2500.
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Verify_CKey(benchmark::State& state)
{
    // Holds only the public half, set before the loop so that loading it is not timed.
    CKey pub;
    pub.SetPubKey(F().key.GetPubKey());
    for (auto _ : state)
        if (!pub.Verify(F().hash, F().sig))
            state.SkipWithError("verify failed");
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Verify_BareOpenSSL(benchmark::State& state)
{
    // The curve must be set first, as o2i_ECPublicKey decodes the point into an existing key's
    // group.
    EC_KEY* eckey = EC_KEY_new_by_curve_name(NID_secp256k1);
    const std::vector<unsigned char> vchPub = F().key.GetPubKey().Raw();
    // The decoders advance the pointer they are given, so p is a throwaway copy and is set again
    // for the signature.
    const unsigned char* p = vchPub.data();
    o2i_ECPublicKey(&eckey, &p, static_cast<long>(vchPub.size()));
    p = F().sig.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(F().sig.size()));
    // Key and signature are already decoded here, leaving the bare check. The call returns 1 for
    // valid, 0 for invalid and -1 on error, so comparing with 1 catches both failures.
    for (auto _ : state)
        if (ECDSA_do_verify(F().hash.begin(), 32, sig, eckey) != 1)
            state.SkipWithError("verify failed");
    ECDSA_SIG_free(sig);
    EC_KEY_free(eckey);
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SignCompact(benchmark::State& state)
{
    std::vector<unsigned char> sig;
    for (auto _ : state)
        benchmark::DoNotOptimize(F().key.SignCompact(F().hash, sig));
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RecoverCompact(benchmark::State& state)
{
    for (auto _ : state) {
        // A new key each time, so no iteration reuses the previous recovery's state.
        CKey key;
        if (!key.SetCompactSignature(F().hash, F().compact))
            state.SkipWithError("recovery failed");
    }
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Sets no per_second counter; read its cost from the time per iteration.
void BM_SetPubKey(benchmark::State& state)
{
    const CPubKey pub = F().key.GetPubKey();
    for (auto _ : state) {
        CKey key;
        benchmark::DoNotOptimize(key.SetPubKey(pub));
    }
}

} // namespace

BENCHMARK(BM_Sign);
BENCHMARK(BM_Verify_CKey);
BENCHMARK(BM_Verify_BareOpenSSL);
BENCHMARK(BM_SignCompact);
BENCHMARK(BM_RecoverCompact);
BENCHMARK(BM_SetPubKey);
