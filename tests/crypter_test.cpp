// The crypter: passphrase derivation against an independent SHA-512
// iteration, sizes and round trips, refusals, the per-key secret form and the
// page locking of its buffers.
#include "wallet/crypter.h"

#include "crypto/hash.h"
#include "crypto/secure_allocator.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// The first byte of the second half is zero, so a derivation that stopped at a zero byte would
// miss the rest and give another digest.
const std::vector<unsigned char> SALT = {0x5a, 0x01, 0xfe, 0x33, 0x00, 0x7c, 0x90, 0x42};

SecureBytes Bytes(size_t n, unsigned char c)
{
    return SecureBytes(n, c);
}

// SHA-512 applied nRounds times to passphrase | salt.
std::vector<unsigned char> IteratedSha512(const std::string& strPass, const std::vector<unsigned char>& vchSalt,
                                          unsigned int nRounds)
{
    std::vector<unsigned char> vchData(strPass.begin(), strPass.end());
    vchData.insert(vchData.end(), vchSalt.begin(), vchSalt.end());
    std::vector<unsigned char> vchDigest(64);
    // With nRounds at 0 the loop would not run and 64 zero bytes would come back; the caller below
    // starts at 1.
    for (unsigned int i = 0; i < nRounds; i++) {
        unsigned int nLen = 0;
        EXPECT_EQ(EVP_Digest(vchData.data(), vchData.size(), vchDigest.data(), &nLen, EVP_sha512(), nullptr), 1);
        // From the second round on the input is the 64-byte digest alone, so passphrase and salt
        // enter only once. Two rounds give SHA-512(SHA-512(passphrase | salt)).
        vchData = vchDigest;
    }
    return vchDigest;
}

// AES-256-CBC with PKCS#7 padding, straight from the library.
std::vector<unsigned char> AesCbc(const unsigned char* key, const unsigned char* iv, const SecureBytes& plain)
{
    // PKCS#7 adds 1 to 16 bytes, so 16 spare bytes are enough for every length.
    std::vector<unsigned char> out(plain.size() + 16);
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher reads 32 bytes at key and 16 at iv. Callers may therefore point iv into a longer
    // buffer, whose remaining bytes play no part.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n1, plain.data(), static_cast<int>(plain.size())), 1);
    // The padded last block goes behind what the update wrote. For 32 bytes of plaintext n1 is 32
    // and n2 is 16, which makes 48.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

TEST(CrypterTest, PassphraseKeyIsTheIteratedSha512OfPassphraseAndSalt)
{
    const SecureBytes plain = Bytes(32, 0xa7);
    for (unsigned int nRounds : {1u, 2u, 1000u}) {
        // The explicit length 3 keeps the zero byte and the b after it; built from the bare
        // literal, the string would end after the a.
        for (const std::string& strPass : {std::string("correct horse"), std::string(""), std::string("a\0b", 3)}) {
            SCOPED_TRACE(std::to_string(nRounds) + " rounds, passphrase of " + std::to_string(strPass.size()));
            const std::vector<unsigned char> vchDigest = IteratedSha512(strPass, SALT, nRounds);

            CCrypter crypter;
            ASSERT_TRUE(crypter.SetKeyFromPassphrase(SecureString(strPass.begin(), strPass.end()), SALT, nRounds, 0));
            std::vector<unsigned char> vchCipher;
            ASSERT_TRUE(crypter.Encrypt(plain, vchCipher));
            // The key and IV are checked through the ciphertext: it matches only if digest bytes 0
            // to 31 serve as the key and bytes 32 to 47 as the IV.
            EXPECT_EQ(vchCipher, AesCbc(vchDigest.data(), vchDigest.data() + 32, plain));

            SecureBytes vchBack;
            ASSERT_TRUE(crypter.Decrypt(vchCipher, vchBack));
            EXPECT_TRUE(vchBack == plain);
        }
    }
}

TEST(CrypterTest, PaddingSizesAndRoundTrips)
{
    CCrypter crypter;
    ASSERT_TRUE(crypter.SetKey(Bytes(32, 1), std::vector<unsigned char>(32, 2)));
    const struct {
        size_t nPlain, nCipher;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}, {33, 48}};
    for (const auto& c : cases) {
        const SecureBytes plain = Bytes(c.nPlain, 0x3c);
        std::vector<unsigned char> vchCipher;
        ASSERT_TRUE(crypter.Encrypt(plain, vchCipher));
        EXPECT_EQ(vchCipher.size(), c.nCipher) << c.nPlain;
        SecureBytes vchBack;
        ASSERT_TRUE(crypter.Decrypt(vchCipher, vchBack));
        EXPECT_TRUE(vchBack == plain) << c.nPlain;
    }

    // Under another key 48 bytes never come back as a 32-byte secret (the
    // padding check catches it, or the length is wrong).
    std::vector<unsigned char> vchCipher;
    ASSERT_TRUE(crypter.Encrypt(Bytes(32, 9), vchCipher));
    // Starts at 3, past the fill byte 1 of the real key, and keeps the same IV, so that only the
    // key differs.
    for (unsigned char c = 3; c < 40; c++) {
        CCrypter other;
        ASSERT_TRUE(other.SetKey(Bytes(32, c), std::vector<unsigned char>(32, 2)));
        SecureBytes vchBack;
        const bool fOk = other.Decrypt(vchCipher, vchBack);
        // Success alone is no failure here: a wrong key can by chance leave a last byte of 1,
        // which is valid padding and gives 47 bytes.
        EXPECT_FALSE(fOk && vchBack.size() == 32) << int(c);
    }

    // Lengths the cipher cannot have been given.
    for (size_t n : {size_t(0), size_t(15), size_t(47)}) {
        // 15 and 47 are not whole blocks, and 0 is impossible because even an empty plaintext
        // encrypts to 16 bytes.
        SecureBytes vchBack;
        EXPECT_FALSE(crypter.Decrypt(std::vector<unsigned char>(n, 0), vchBack)) << n;
    }
}

TEST(CrypterTest, RefusedKeysAndUnloadedCrypter)
{
    const struct {
        unsigned int nRounds;
        size_t nSalt;
        unsigned int nMethod;
        bool fClearsLoadedKey; // false: refused before anything changed
    } refusals[] = {
        {0, 8, 0, false},
        {1, 7, 0, false},
        {1, 9, 0, false},
        {1, 8, 1, true},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE("rounds " + std::to_string(r.nRounds) + " salt " + std::to_string(r.nSalt) + " method " +
                     std::to_string(r.nMethod));
        CCrypter crypter;
        EXPECT_FALSE(crypter.SetKeyFromPassphrase("pass", std::vector<unsigned char>(r.nSalt, 1), r.nRounds, r.nMethod));
        EXPECT_FALSE(crypter.IsKeyLoaded());

        // The same refusal is repeated on a loaded crypter, since only there can a kept key be
        // told from a cleared one.
        ASSERT_TRUE(crypter.SetKey(Bytes(32, 1), std::vector<unsigned char>(32, 2)));
        EXPECT_FALSE(crypter.SetKeyFromPassphrase("pass", std::vector<unsigned char>(r.nSalt, 1), r.nRounds, r.nMethod));
        EXPECT_EQ(crypter.IsKeyLoaded(), !r.fClearsLoadedKey);
    }

    CCrypter crypter;
    EXPECT_FALSE(crypter.SetKey(Bytes(31, 1), std::vector<unsigned char>(32, 2)));
    EXPECT_FALSE(crypter.SetKey(Bytes(33, 1), std::vector<unsigned char>(32, 2)));
    // The IV must come as 32 bytes, although AES-CBC uses just 16 of them.
    EXPECT_FALSE(crypter.SetKey(Bytes(32, 1), std::vector<unsigned char>(16, 2)));
    std::vector<unsigned char> vchCipher;
    SecureBytes vchPlain;
    EXPECT_FALSE(crypter.Encrypt(Bytes(32, 1), vchCipher));
    // 48 is a valid ciphertext length, so the refusal comes from the missing key and not from the
    // size check.
    EXPECT_FALSE(crypter.Decrypt(std::vector<unsigned char>(48, 0), vchPlain));

    ASSERT_TRUE(crypter.SetKey(Bytes(32, 1), std::vector<unsigned char>(32, 2)));
    crypter.CleanKey();
    EXPECT_FALSE(crypter.Encrypt(Bytes(32, 1), vchCipher));
}

TEST(CrypterTest, SecretIsEncryptedUnderTheMasterKeyWithThePublicKeysHashAsIV)
{
    const SecureBytes vMasterKey = Bytes(32, 0x11);
    const std::vector<unsigned char> vchPubKey(33, 0x02);
    const uint256 nIV = IVSeedOfPubKey(vchPubKey);
    EXPECT_EQ(nIV, Hash(vchPubKey.begin(), vchPubKey.end()));

    const SecureBytes vchSecret = Bytes(32, 0x5e);
    std::vector<unsigned char> vchCrypted;
    ASSERT_TRUE(EncryptSecret(vMasterKey, vchSecret, nIV, vchCrypted));
    EXPECT_EQ(vchCrypted.size(), 48u);
    // The hash has 32 bytes, of which the first 16 act as the IV.
    EXPECT_EQ(vchCrypted, AesCbc(vMasterKey.data(), nIV.begin(), vchSecret));

    SecureBytes vchBack;
    ASSERT_TRUE(DecryptSecret(vMasterKey, vchCrypted, nIV, vchBack));
    EXPECT_TRUE(vchBack == vchSecret);

    // A locked store has no master key: nothing is encrypted or decrypted.
    EXPECT_FALSE(EncryptSecret(SecureBytes(), vchSecret, nIV, vchCrypted));
    EXPECT_FALSE(DecryptSecret(SecureBytes(), vchCrypted, nIV, vchBack));
}

TEST(CrypterTest, KeyBuffersAreLockedOnceAndReleasedByCleanKey)
{
    CCrypter crypter;
    // Counts are compared with this starting value rather than with zero, as other locked buffers
    // may share the page.
    const size_t nBefore = secure_memory::PageUseCount(&crypter);
    ASSERT_TRUE(crypter.SetKey(Bytes(32, 1), std::vector<unsigned char>(32, 2)));
    const size_t nLoaded = secure_memory::PageUseCount(&crypter);
    EXPECT_GT(nLoaded, nBefore);
    // Loading over a loaded key must not lock the buffers again, or the single CleanKey below
    // would leave the count above nBefore.
    ASSERT_TRUE(crypter.SetKeyFromPassphrase("again", SALT, 1, 0));
    EXPECT_EQ(secure_memory::PageUseCount(&crypter), nLoaded);
    crypter.CleanKey();
    EXPECT_EQ(secure_memory::PageUseCount(&crypter), nBefore);
    // A second CleanKey has nothing to release; lowering the count again would take away a lock
    // that belongs to another buffer on the page.
    crypter.CleanKey();
    EXPECT_EQ(secure_memory::PageUseCount(&crypter), nBefore);
}

} // namespace
