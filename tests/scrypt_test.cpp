// The proof-of-work hash against OpenSSL's own scrypt and PBKDF2, and the
// Salsa20/8 core against the RFC 7914 test vector.
#include "hex.h"

#include "crypto/scrypt.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Header = std::array<unsigned char, 80>;
using Hash32 = std::array<unsigned char, 32>;

// The header serves as both password and salt, with N=1024, r=1, p=1 and a 32-byte result. A
// memory limit of 0 selects OpenSSL's default. EXPECT_EQ only records a failed call, so the caller
// still gets an array to compare.
Hash32 OpenSslScrypt(const Header& h)
{
    Hash32 out{};
    const char* pass = reinterpret_cast<const char*>(h.data());
    EXPECT_EQ(1, EVP_PBE_scrypt(pass, h.size(), h.data(), h.size(), 1024, 1, 1, 0, out.data(),
                                out.size()));
    return out;
}

Hash32 OurScrypt(const Header& h)
{
    Hash32 out{};
    scrypt_1024_1_1_256(reinterpret_cast<const char*>(h.data()), reinterpret_cast<char*>(out.data()));
    return out;
}

// Takes the generator by reference, so repeated calls give different headers. The standard fixes
// the mt19937 sequence, so a given seed gives the same headers on every run.
Header RandomHeader(std::mt19937& rng)
{
    Header h;
    for (auto& b : h)
        b = static_cast<unsigned char>(rng());
    return h;
}

// Stores the nonce little-endian in bytes 76 to 79, the last four of the header: 0x100 becomes 00
// 01 00 00. The other 76 bytes stay as they were.
void SetNonce(Header& h, uint32_t nonce)
{
    for (int k = 0; k < 4; ++k)
        h[76 + k] = static_cast<unsigned char>(nonce >> (8 * k));
}

} // namespace

TEST(ScryptTest, MatchesOpenSslScryptOnRandomHeaders)
{
    std::mt19937 rng(20240611);
    std::vector<Header> headers;
    // The two extreme headers, all zero bits and all one bits, go in ahead of the random ones.
    headers.push_back(Header{});
    Header ones;
    ones.fill(0xff);
    headers.push_back(ones);
    for (int i = 0; i < 300; ++i)
        headers.push_back(RandomHeader(rng));

    // One scratchpad reused (dirty) for every header, as a miner does.
    auto scratchpad = std::make_unique<char[]>(SCRYPT_SCRATCHPAD_SIZE);
    // make_unique zeroes the array, so only the first header meets a cleared scratchpad. From the
    // second on it holds whatever the previous hash left, and the result must not depend on that.
    for (const Header& h : headers) {
        const Hash32 expected = OpenSslScrypt(h);
        EXPECT_EQ(Hex(expected), Hex(OurScrypt(h))) << Hex(h.data(), h.size());
        Hash32 sp{};
        scrypt_1024_1_1_256_sp(reinterpret_cast<const char*>(h.data()),
                               reinterpret_cast<char*>(sp.data()), scratchpad.get());
        EXPECT_EQ(Hex(expected), Hex(sp)) << Hex(h.data(), h.size());
    }
}

TEST(ScryptTest, PinnedVectors)
{
    // Expected values from Python's hashlib.scrypt(h, salt=h, n=1024, r=1, p=1, dklen=32).
    struct Case {
        const char* name;
        Header header;
        const char* hex;
    };
    Header counting;
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i);
    const Case cases[] = {
        {"bytes 0..79", counting, "bc540a1a801df96e493005c71e010e2d387607fbf0fec416fd3c2645aa1ba9d2"},
        {"all zero", Header{}, "161d0876f3b93b1048cda1bdeaa7332ee210f7131b42013cb43913a6553a4b69"},
    };
    for (const Case& c : cases) {
        // Checking OpenSSL against the pinned value too shows that the parameters in OpenSslScrypt
        // are right. Without this, the other tests could only show that the two sides agree.
        EXPECT_EQ(c.hex, Hex(OpenSslScrypt(c.header))) << c.name;
        EXPECT_EQ(c.hex, Hex(OurScrypt(c.header))) << c.name;
    }
}

TEST(ScryptTest, ScratchpadAtEveryMisalignmentGivesSameResultAndStaysInside)
{
    std::mt19937 rng(7);
    const Header h = RandomHeader(rng);
    const Hash32 expected = OpenSslScrypt(h);

    // Guard zones of 64 bytes on both sides of the largest scratchpad window.
    constexpr std::size_t GUARD = 64;
    // Room for the largest offset: at 63 the window starts at 64 + 63 and ends exactly 64 bytes
    // before the end of the buffer. At smaller offsets the rear guard is longer, up to 127 bytes
    // at offset 0.
    constexpr std::size_t TOTAL = GUARD + 63 + SCRYPT_SCRATCHPAD_SIZE + GUARD;
    constexpr unsigned char FILL = 0xa5;
    // Memory from the aligned operator new[] must be released by the aligned operator delete[]
    // with the same alignment, which unique_ptr's default deleter would not do.
    struct Free {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    // The base is 64-byte aligned and GUARD is 64, so the scratchpad address modulo 64 equals
    // offset, and the loop covers each misalignment once.
    std::unique_ptr<unsigned char[], Free> buffer(
        static_cast<unsigned char*>(::operator new[](TOTAL, std::align_val_t{64})));

    for (std::size_t offset = 0; offset < 64; ++offset) {
        // Refilled on every round, because the window moves up by one byte: the first byte of the
        // scratchpad at offset 0 belongs to the front guard at offset 1 and would otherwise still
        // hold old data.
        std::memset(buffer.get(), FILL, TOTAL);
        unsigned char* pad = buffer.get() + GUARD + offset;
        Hash32 out{};
        scrypt_1024_1_1_256_sp(reinterpret_cast<const char*>(h.data()),
                               reinterpret_cast<char*>(out.data()), reinterpret_cast<char*>(pad));
        EXPECT_EQ(Hex(expected), Hex(out)) << "offset " << offset;
        unsigned char* end = pad + SCRYPT_SCRATCHPAD_SIZE;
        EXPECT_TRUE(std::all_of(buffer.get(), pad, [](unsigned char b) { return b == FILL; }))
            << "wrote before the scratchpad at offset " << offset;
        EXPECT_TRUE(std::all_of(end, buffer.get() + TOTAL, [](unsigned char b) { return b == FILL; }))
            << "wrote past the scratchpad at offset " << offset;
    }
}

TEST(ScryptTest, ReadsOnlyTheEightyHeaderBytes)
{
    std::mt19937 rng(11);
    const Header h = RandomHeader(rng);
    const Hash32 expected = OpenSslScrypt(h);

    // Exactly sized heap blocks: under AddressSanitizer any access past the
    // 80th input byte or the 32nd output byte is reported.
    auto input = std::make_unique<char[]>(80);
    std::memcpy(input.get(), h.data(), 80);
    auto output = std::make_unique<char[]>(32);
    scrypt_1024_1_1_256(input.get(), output.get());
    EXPECT_EQ(Hex(expected), Hex(reinterpret_cast<unsigned char*>(output.get()), 32));

    // Without a sanitizer: bytes after the header must not change the result.
    for (unsigned char trailer : {0x00, 0x5a, 0xff}) {
        std::array<char, 96> longer;
        // The fill comes first and the header then overwrites bytes 0 to 79, which leaves 16
        // trailer bytes behind it.
        longer.fill(static_cast<char>(trailer));
        std::memcpy(longer.data(), h.data(), 80);
        Hash32 out{};
        scrypt_1024_1_1_256(longer.data(), reinterpret_cast<char*>(out.data()));
        EXPECT_EQ(Hex(expected), Hex(out)) << "trailer " << int(trailer);
    }
}

TEST(ScryptTest, NonceChangesTheResult)
{
    std::mt19937 rng(3);
    Header h = RandomHeader(rng);
    // The values change the lowest bits, the second byte, the top bit alone and all four bytes, so
    // a nonce byte that was dropped or misplaced would show.
    const uint32_t nonces[] = {0, 1, 2, 0x100, 0x80000000u, 0xffffffffu};
    std::vector<Hash32> results;
    for (uint32_t nonce : nonces) {
        // Only the nonce bytes change between rounds, so any difference between the results comes
        // from them.
        SetNonce(h, nonce);
        results.push_back(OurScrypt(h));
        EXPECT_EQ(Hex(OpenSslScrypt(h)), Hex(results.back())) << "nonce " << nonce;
    }
    // Compares each unordered pair once: six nonces give 15 pairs.
    for (std::size_t a = 0; a < results.size(); ++a) {
        for (std::size_t b = a + 1; b < results.size(); ++b) {
            // Counts the differing bits. For 256 independent fair bits the mean is 128 and the
            // standard deviation is 8, so the bounds 64 and 192 lie eight deviations away and
            // chance will not trip them.
            int differing = 0;
            for (std::size_t k = 0; k < 32; ++k)
                differing += std::popcount(static_cast<unsigned>(results[a][k] ^ results[b][k]));
            // Unrelated 256-bit values differ in about 128 bits.
            EXPECT_GT(differing, 64) << "nonces " << nonces[a] << " and " << nonces[b];
            EXPECT_LT(differing, 192) << "nonces " << nonces[a] << " and " << nonces[b];
        }
    }
}

TEST(ScryptPbkdf2Test, MatchesOpenSslPbkdf2WithOneIteration)
{
    struct Case {
        // Lengths in bytes, in the order the cases below list them: {80, 128, 32} is an 80-byte
        // password, a 128-byte salt and 32 bytes of output.
        std::size_t passlen, saltlen, outlen;
    };
    // Passwords around the 64-byte HMAC block (hashed when longer), outputs
    // around the 32-byte SHA-256 block, and the two shapes scrypt uses.
    const Case cases[] = {
        {80, 80, 128}, {80, 128, 32}, {80, 80, 1},  {80, 0, 33},  {80, 80, 65},
        {0, 16, 32},   {64, 20, 64},  {65, 20, 31}, {200, 300, 100}, {80, 80, 0},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        // A length of 0 gives an empty vector, whose data() may be null, so those cases also
        // exercise a possibly null pointer paired with a zero length.
        std::vector<unsigned char> pass(c.passlen), salt(c.saltlen);
        for (auto& b : pass)
            b = static_cast<unsigned char>(rng());
        for (auto& b : salt)
            b = static_cast<unsigned char>(rng());

        std::vector<unsigned char> expected(c.outlen);
        ASSERT_EQ(1, PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(pass.data()),
                                       static_cast<int>(pass.size()), salt.data(),
                                       static_cast<int>(salt.size()), 1, EVP_sha256(),
                                       static_cast<int>(c.outlen), expected.data()));
        // Sentinel bytes after the output catch a full final block written
        // where only part of one was asked for.
        std::vector<unsigned char> out(c.outlen + 40, 0xcc);
        // For outlen 33 the second 32-byte block supplies only one byte. Writing it whole would
        // run 31 bytes past the end, the worst case, which the 40 sentinel bytes cover.
        PBKDF2_SHA256(pass.data(), pass.size(), salt.data(), salt.size(), out.data(), c.outlen);
        const std::string label = std::to_string(c.passlen) + "/" + std::to_string(c.saltlen) +
                                  "/" + std::to_string(c.outlen);
        EXPECT_EQ(Hex(expected.data(), expected.size()), Hex(out.data(), c.outlen)) << label;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.outlen), out.end(),
                                [](unsigned char b) { return b == 0xcc; }))
            << label;
    }
}

TEST(ScryptSalsaTest, MatchesRfc7914Salsa20_8Vector)
{
    // RFC 7914 section 8 (checked against an independent implementation).
    const std::vector<unsigned char> input = ParseHex(
        "7e879a214f3ec9867ca940e641718f26baee555b8c61c1b50df846116dcd3b1d"
        "ee24f319df9b3d8514121e4b5ac5aa3276021d2909c74829edebc68db8b8c25e");
    const std::string expected =
        "a41f859c6608cc993b81cacb020cef05044b2181a2fd337dfd7b1c6396682f29"
        "b4393168e3c9e6bcfe6bc5b7a06d96bae424cc102c91745c24ad673dc7618f81";
    // Fatal on mismatch, because the loop below reads input[0] to input[63] without a bounds
    // check.
    ASSERT_EQ(64u, input.size());

    // The core works on 32-bit words read little-endian from the vector: the first bytes 7e 87 9a
    // 21 become 0x219a877e.
    uint32_t words[16];
    for (int k = 0; k < 16; ++k)
        words[k] = uint32_t(input[4 * k]) | uint32_t(input[4 * k + 1]) << 8 |
                   uint32_t(input[4 * k + 2]) << 16 | uint32_t(input[4 * k + 3]) << 24;

    // The inverse of the loading loop: writes each word low byte first, so the result can be
    // compared with the vector's hex text.
    auto bytes = [](const uint32_t (&w)[16]) {
        unsigned char out[64];
        for (int k = 0; k < 16; ++k)
            for (int j = 0; j < 4; ++j)
                out[4 * k + j] = static_cast<unsigned char>(w[k] >> (8 * j));
        return Hex(out, sizeof(out));
    };

    // B alone (Bx zero), and the same input split as B xor Bx.
    uint32_t B[16], zero[16] = {}, mask[16];
    // xor_salsa8 overwrites B with its result, so B is a copy and words keeps the input for the
    // second run.
    std::memcpy(B, words, sizeof(B));
    xor_salsa8(B, zero);
    EXPECT_EQ(expected, bytes(B));

    for (int k = 0; k < 16; ++k) {
        // The multiplier is odd and k + 1 runs from 1 to 16, so modulo 2^32 the sixteen masks are
        // all nonzero and distinct. Each word therefore depends on Bx, and a mix-up of word
        // positions would change the result.
        mask[k] = 0x9e3779b9u * uint32_t(k + 1);
        B[k] = words[k] ^ mask[k];
    }
    // B xor mask gives back words, so the output must equal that of the first run. An
    // implementation that ignored Bx would pass the first check and fail here.
    xor_salsa8(B, mask);
    EXPECT_EQ(expected, bytes(B));
}
