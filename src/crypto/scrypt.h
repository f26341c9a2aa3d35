// The proof-of-work hash: scrypt (RFC 7914) of an 80-byte block header with
// N = 1024, r = 1, p = 1 and a 32-byte result, and the pieces it is built
// from (PBKDF2 with HMAC-SHA-256, the Salsa20/8 core).
//
// Every function here is re-entrant: it takes no lock, keeps no state between
// calls and touches only its arguments (and, for the _sp form, the caller's
// scratchpad). SHA-256 is OpenSSL's; if OpenSSL cannot supply it (no SHA-256
// provider, out of memory) the functions throw std::runtime_error or
// std::bad_alloc, and the output then holds no valid result.
#ifndef LUMORA_SCRYPT_H
#define LUMORA_SCRYPT_H

#include <cstddef>
#include <cstdint>

// Bytes of the mixing memory: 1024 blocks of 128 bytes.
inline constexpr std::size_t SCRYPT_MIX_BYTES = 1024 * 128;
// Bytes a caller of scrypt_1024_1_1_256_sp must supply: the mixing memory
// plus up to 63 bytes lost when its address is rounded up to 64.
inline constexpr std::size_t SCRYPT_SCRATCHPAD_SIZE = SCRYPT_MIX_BYTES + 63;

// output = scrypt(P = input[0..79], S = input[0..79], N = 1024, r = 1, p = 1,
// dkLen = 32). Reads exactly the 80 bytes at input (a serialized block header;
// the caller passes the address of its first field) and no byte beyond them;
// writes exactly 32 bytes at output. Uses about 128 KiB of its own stack and
// allocates no scratch memory.
void scrypt_1024_1_1_256(const char* input, char* output);

// The same hash, mixing in caller-owned memory so that a loop over nonces
// reuses one buffer. scratchpad must hold at least SCRYPT_SCRATCHPAD_SIZE
// bytes; its address is rounded up to the next multiple of 64 and the
// SCRYPT_MIX_BYTES from there are overwritten (nothing outside
// [scratchpad, scratchpad + SCRYPT_SCRATCHPAD_SIZE) is touched). Any address
// alignment gives the same result. One scratchpad serves one call at a time.
void scrypt_1024_1_1_256_sp(const char* input, char* output, char* scratchpad);

// PBKDF2 (RFC 8018) with HMAC-SHA-256 (RFC 2104) and the iteration count 1:
// writes outlen bytes at out. A password longer than 64 bytes (the header's
// 80) is replaced by its SHA-256 as the HMAC key. Pointers may be null when
// their length is 0. outlen must not exceed 32 * (2^32 - 1) (std::length_error).
void PBKDF2_SHA256(const unsigned char* passwd, std::size_t passwdlen,
                   const unsigned char* salt, std::size_t saltlen,
                   unsigned char* out, std::size_t outlen);

// B = Salsa20/8(B xor Bx), on 16 words already in host order (the little-endian
// words of a 64-byte block). B and Bx must not overlap.
void xor_salsa8(uint32_t B[16], const uint32_t Bx[16]);

#endif // LUMORA_SCRYPT_H
