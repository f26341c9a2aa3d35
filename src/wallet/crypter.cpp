/*
 * Encrypts and decrypts byte vectors with a key and IV that a CCrypter holds in its own buffers. A
 * key gets there by derivation from a passphrase or by direct copy, and must be loaded before
 * Encrypt or Decrypt, which both go through RunCipher. EncryptSecret and DecryptSecret wrap that
 * sequence in a temporary crypter for one secret, with the IV taken from a hash of the public key.
 * The fetched cipher and digest are the state shared by all crypters.
 */
#include "wallet/crypter.h"

#include "crypto/hash.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The cipher and the derivation digest, fetched once per process.
const EVP_CIPHER* Aes256Cbc()
{
    // The static is initialized once, even with several threads arriving together. A failed fetch
    // is remembered as null, so later calls throw too.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    if (cipher == nullptr)
        throw std::runtime_error("CCrypter : EVP_CIPHER_fetch(AES-256-CBC) failed");
    return cipher;
}

const EVP_MD* Sha512()
{
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    if (md == nullptr)
        throw std::runtime_error("CCrypter : EVP_MD_fetch(SHA512) failed");
    return md;
}

// Ties the context to scope, so the early return in RunCipher frees it as well.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

} // namespace

void CCrypter::LockBuffers()
{
    // Loading a second key must not lock the pages again, since CleanKey unlocks them just once.
    if (fBuffersLocked)
        return;
    secure_memory::LockRange(chCipherKey, sizeof(chCipherKey));
    secure_memory::LockRange(chCipherIV, sizeof(chCipherIV));
    fBuffersLocked = true;
}

void CCrypter::CleanKey()
{
    // Wiping comes before unlocking; in the other order the pages could be swapped out with key
    // bytes still in them.
    secure_memory::Cleanse(chCipherKey, sizeof(chCipherKey));
    secure_memory::Cleanse(chCipherIV, sizeof(chCipherIV));
    if (fBuffersLocked) {
        secure_memory::UnlockRange(chCipherKey, sizeof(chCipherKey));
        secure_memory::UnlockRange(chCipherIV, sizeof(chCipherIV));
        fBuffersLocked = false;
    }
    fKeyLoaded = false;
}

bool CCrypter::SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                                    unsigned int nRounds, unsigned int nDerivationMethod)
{
    // EVP_BytesToKey takes the salt without a length and reads 8 bytes, so a shorter vector would
    // be read past its end.
    if (nRounds < 1 || chSalt.size() != CRYPTER_SALT_SIZE)
        return false;

    // The pages are locked before any key byte is written to them.
    LockBuffers();
    int nKeyBytes = 0;
    if (nDerivationMethod == 0)
        nKeyBytes = EVP_BytesToKey(Aes256Cbc(), Sha512(), chSalt.data(),
                                   reinterpret_cast<const unsigned char*>(strKeyData.data()),
                                   static_cast<int>(strKeyData.size()), static_cast<int>(nRounds), chCipherKey,
                                   chCipherIV);
    // An unsupported method leaves nKeyBytes at 0 and a library failure returns 0, so one test
    // catches both. A key loaded earlier is lost here too, and the pages stay locked until
    // CleanKey.
    if (nKeyBytes != static_cast<int>(CRYPTER_KEY_SIZE)) {
        secure_memory::Cleanse(chCipherKey, sizeof(chCipherKey));
        secure_memory::Cleanse(chCipherIV, sizeof(chCipherIV));
        fKeyLoaded = false;
        return false;
    }
    fKeyLoaded = true;
    return true;
}

bool CCrypter::SetKey(const SecureBytes& chNewKey, const std::vector<unsigned char>& chNewIV)
{
    // The IV is compared with the key size, not the block size, because callers pass a whole
    // 32-byte hash; the cipher reads its first 16 bytes.
    if (chNewKey.size() != CRYPTER_KEY_SIZE || chNewIV.size() != CRYPTER_KEY_SIZE)
        return false;
    LockBuffers();
    memcpy(chCipherKey, chNewKey.data(), CRYPTER_KEY_SIZE);
    memcpy(chCipherIV, chNewIV.data(), CRYPTER_KEY_SIZE);
    fKeyLoaded = true;
    return true;
}

namespace {

// One AES-256-CBC pass (fEncrypt: encryption, else decryption with the
// padding check) of nLen bytes at pIn into pOut, which has room for nLen plus
// a block; the number of bytes produced, or -1 on any failure.
int RunCipher(bool fEncrypt, const unsigned char* chKey, const unsigned char* chIV, const unsigned char* pIn,
              size_t nLen, unsigned char* pOut)
{
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int nUpdated = 0, nFinal = 0;
    // The steps run in order and stop at the first failure. Encrypting 32 bytes gives 32 from the
    // update and a full padding block of 16 from the final call, 48 in all. Decrypting those 48
    // gives 32 from the update, which holds the last block back, and 0 from the final call, which
    // checks the padding.
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), Aes256Cbc(), chKey, chIV, fEncrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CipherUpdate(ctx.get(), pOut, &nUpdated, pIn, static_cast<int>(nLen)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), pOut + nUpdated, &nFinal) != 1)
        return -1;
    return nUpdated + nFinal;
}

} // namespace

bool CCrypter::Encrypt(const SecureBytes& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const
{
    if (!fKeyLoaded)
        return false;
    vchCiphertext = std::vector<unsigned char>(vchPlaintext.size() + CRYPTER_BLOCK_SIZE);
    const int nOut = RunCipher(true, chCipherKey, chCipherIV, vchPlaintext.data(), vchPlaintext.size(),
                               vchCiphertext.data());
    if (nOut < 0)
        return false;
    // Trims the spare room to the real length: a 33-byte plaintext gets a 49-byte buffer and ends
    // as 48 bytes.
    vchCiphertext.resize(static_cast<size_t>(nOut));
    return true;
}

bool CCrypter::Decrypt(const std::vector<unsigned char>& vchCiphertext, SecureBytes& vchPlaintext) const
{
    if (!fKeyLoaded)
        return false;
    vchPlaintext = SecureBytes(vchCiphertext.size() + CRYPTER_BLOCK_SIZE);
    const int nOut = RunCipher(false, chCipherKey, chCipherIV, vchCiphertext.data(), vchCiphertext.size(),
                               vchPlaintext.data());
    // On failure vchPlaintext keeps its oversized buffer and may hold partly decrypted bytes, so
    // callers must go by the return value.
    if (nOut < 0)
        return false;
    vchPlaintext.resize(static_cast<size_t>(nOut));
    return true;
}

// The seed can be recomputed from the public key, so it need not be stored beside the secret.
// Compressed and uncompressed forms hash differently; decryption needs the same form that
// encryption used.
uint256 IVSeedOfPubKey(const std::vector<unsigned char>& vchPubKey)
{
    return Hash(vchPubKey.begin(), vchPubKey.end());
}

namespace {

bool LoadSecretKey(CCrypter& crypter, const SecureBytes& vMasterKey, const uint256& nIV)
{
    return crypter.SetKey(vMasterKey, std::vector<unsigned char>(nIV.begin(), nIV.end()));
}

} // namespace

bool EncryptSecret(const SecureBytes& vMasterKey, const SecureBytes& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext)
{
    // Its destructor wipes the key copy on success and failure alike.
    CCrypter crypter;
    return LoadSecretKey(crypter, vMasterKey, nIV) && crypter.Encrypt(vchPlaintext, vchCiphertext);
}

bool DecryptSecret(const SecureBytes& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                   const uint256& nIV, SecureBytes& vchPlaintext)
{
    CCrypter crypter;
    return LoadSecretKey(crypter, vMasterKey, nIV) && crypter.Decrypt(vchCiphertext, vchPlaintext);
}
