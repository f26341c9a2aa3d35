// Random numbers from OpenSSL's generator, and the process initialiser that
// seeds it.
//
// Every draw goes through GetStrongRandBytes, which never hands out bytes the
// generator failed to fill: on failure the process aborts. All functions are
// thread-safe.
#ifndef LUMORA_UTIL_RANDOM_H
#define LUMORA_UTIL_RANDOM_H

#include "serialize/uint256.h"

#include <cstdint>

// Fills pch[0..len) with cryptographically strong random bytes. If the byte
// source fails, writes "Error: RAND_bytes failed: <reason>" to stderr and the
// debug log and aborts the process; it never returns with unfilled bytes.
void GetStrongRandBytes(unsigned char* pch, int len);

// A uniform number in [0, nMax); 0 when nMax is 0. Rejection sampling over
// 8 random bytes read little-endian, so every value is equally likely.
uint64_t GetRand(uint64_t nMax);
// As GetRand with nMax widened with its sign to 64 bits; callers pass nMax >= 0.
int GetRandInt(int nMax);
// 32 fresh random bytes.
uint256 GetRandHash();

// Mixes the current time (microseconds since 1970, 8 bytes, entropy estimate
// 1.5) into OpenSSL's pool.
void RandAddSeed();
// As RandAddSeed; this platform has no further entropy source to add.
void RandAddSeedPerfmon();

// Test hook: the function GetStrongRandBytes draws from, with RAND_bytes'
// contract (returns 1 on success and fills all num bytes). Passing nullptr
// restores RAND_bytes. Returns the previous source (nullptr for RAND_bytes).
using RandBytesSource = int (*)(unsigned char* buf, int num);
RandBytesSource SetRandBytesSource(RandBytesSource source);

// The process initialiser: one instance (instance_of_cinit) lives from static
// initialisation until exit. Construction mixes the time into the random
// pool; OpenSSL needs no locking callbacks from us (see random.cpp).
class CInit
{
public:
    CInit();
    ~CInit();
    CInit(const CInit&) = delete;
    CInit& operator=(const CInit&) = delete;
};

extern CInit instance_of_cinit;

#endif
