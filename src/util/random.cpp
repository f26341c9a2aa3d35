// Random numbers and the process initialiser. See random.h for the contracts.
#include "util/random.h"

#include "util/log.h"
#include "util/time.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// nullptr means RAND_bytes; a test may install another source.
std::atomic<RandBytesSource> g_randSource{nullptr};

[[noreturn]] void RandFailure()
{
    const unsigned long nErr = ERR_get_error();
    char reason[256] = "no OpenSSL error reported";
    if (nErr != 0)
        ERR_error_string_n(nErr, reason, sizeof(reason));
    std::fprintf(stderr, "Error: RAND_bytes failed: %s\n", reason);
    std::fflush(stderr);
    OutputDebugStringF("Error: RAND_bytes failed: %s\n", reason);
    std::abort();
}

} // namespace

RandBytesSource SetRandBytesSource(RandBytesSource source)
{
    return g_randSource.exchange(source);
}

void GetStrongRandBytes(unsigned char* pch, int len)
{
    const RandBytesSource source = g_randSource.load();
    const int rc = source ? source(pch, len) : RAND_bytes(pch, len);
    if (rc != 1)
        RandFailure();
}

uint64_t GetRand(uint64_t nMax)
{
    if (nMax == 0)
        return 0;

    // The largest multiple of nMax not above 2^64 - 1; values from it on are
    // drawn again so that the remainder is uniform.
    const uint64_t nRange = UINT64_MAX - (UINT64_MAX % nMax);
    uint64_t nRand = 0;
    do {
        unsigned char buf[8];
        GetStrongRandBytes(buf, sizeof(buf));
        nRand = 0;
        for (int i = 7; i >= 0; --i)
            nRand = (nRand << 8) | buf[i];
    } while (nRand >= nRange);
    return nRand % nMax;
}

int GetRandInt(int nMax)
{
    return static_cast<int>(GetRand(static_cast<uint64_t>(static_cast<int64_t>(nMax))));
}

uint256 GetRandHash()
{
    uint256 hash;
    GetStrongRandBytes(hash.begin(), static_cast<int>(hash.size()));
    return hash;
}

void RandAddSeed()
{
    const int64_t nCounter = GetTimeMicros();
    RAND_add(&nCounter, sizeof(nCounter), 1.5);
}

void RandAddSeedPerfmon()
{
    RandAddSeed();
}

// OpenSSL 3 is thread-safe by itself: CRYPTO_num_locks() and
// CRYPTO_set_locking_callback() are no-ops there, so no per-lock mutex array
// or locking callback is built. Construction only seeds the pool with the time.
CInit::CInit()
{
    RandAddSeed();
}

CInit::~CInit() = default;

CInit instance_of_cinit;
