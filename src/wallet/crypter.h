// The cipher under wallet encryption: AES-256-CBC with PKCS#7 padding, keyed
// either from a passphrase (the master key's wrapping key) or directly (each
// private key under the master key), and the master-key record CMasterKey.
//
// Forms:
//   - passphrase derivation, method 0: EVP_BytesToKey(AES-256-CBC, SHA-512,
//     8-byte salt, passphrase bytes without terminator, rounds) gives the
//     32-byte key and the 16-byte IV. For one block of SHA-512 output this is
//     D1 = SHA512(passphrase | salt), Di = SHA512(D(i-1)), key | IV = the
//     first 48 bytes of D(rounds).
//   - a private key's IV seed: the double SHA-256 of its serialized public key
//     (33 or 65 bytes), in the byte order the digest produced; the IV is its
//     first 16 bytes. Its encrypted secret is the AES-256-CBC encryption of
//     the 32-byte secret under the master key: 48 bytes.
//   - CMasterKey (the "mkey" record value, no version field): byte vector
//     vchKeyCipherText, byte vector vchDerivationSalt, u32 nDeriveMethod,
//     u32 nDeriveIterations, byte vector vchDeriveExtra.
//
// Key material handled here lives in secure memory: the crypter's own fixed
// buffers are page-locked while a key is loaded and wiped by CleanKey (which
// the destructor runs); plaintexts and master keys are SecureBytes.
#ifndef LUMORA_WALLET_CRYPTER_H
#define LUMORA_WALLET_CRYPTER_H

#include "crypto/secure_allocator.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

// Cipher key, master key and IV buffer size.
inline constexpr unsigned int CRYPTER_KEY_SIZE = 32;
// Passphrase salt size.
inline constexpr unsigned int CRYPTER_SALT_SIZE = 8;
// The AES block (and IV) size.
inline constexpr unsigned int CRYPTER_BLOCK_SIZE = 16;
// The fewest derivation rounds a master key is ever given.
inline constexpr unsigned int CRYPTER_MIN_ROUNDS = 25000;

// The master key, encrypted under a passphrase-derived key.
class CMasterKey
{
public:
    std::vector<unsigned char> vchKeyCipherText;  // 48 bytes for a 32-byte master key
    std::vector<unsigned char> vchDerivationSalt; // CRYPTER_SALT_SIZE random bytes
    uint32_t nDeriveMethod = 0;                   // 0: EVP_BytesToKey with SHA-512; no other is usable
    uint32_t nDeriveIterations = CRYPTER_MIN_ROUNDS;
    std::vector<unsigned char> vchDeriveExtra;    // carried, never used

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(vchKeyCipherText);
        READWRITE(vchDerivationSalt);
        READWRITE(nDeriveMethod);
        READWRITE(nDeriveIterations);
        READWRITE(vchDeriveExtra);
    }
    IMPLEMENT_SERIALIZE_METHODS

    friend bool operator==(const CMasterKey&, const CMasterKey&) = default;
};

// One AES-256-CBC key and IV. Not shared between threads.
class CCrypter
{
public:
    CCrypter() = default;
    ~CCrypter() { CleanKey(); }
    CCrypter(const CCrypter&) = delete;
    CCrypter& operator=(const CCrypter&) = delete;

    // Derives key and IV from the passphrase. False, nothing changed, for 0
    // rounds or a salt that is not CRYPTER_SALT_SIZE bytes; false, both
    // buffers zeroed, for a method other than 0 or a library failure.
    bool SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                              unsigned int nRounds, unsigned int nDerivationMethod);
    // Loads a 32-byte key and a 32-byte IV buffer (the first 16 bytes are
    // the IV); false, nothing loaded, for other sizes.
    bool SetKey(const SecureBytes& chNewKey, const std::vector<unsigned char>& chNewIV);
    // False when no key is loaded or the library fails (the output is then
    // unspecified); else vchCiphertext holds the padded encryption.
    bool Encrypt(const SecureBytes& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    // False when no key is loaded, on a length that is no multiple of the
    // block size and on a bad padding (normally a wrong key).
    bool Decrypt(const std::vector<unsigned char>& vchCiphertext, SecureBytes& vchPlaintext) const;
    // Wipes both buffers, releases their page locks, unloads the key.
    void CleanKey();

    bool IsKeyLoaded() const { return fKeyLoaded; }

private:
    // Counts the pages of both buffers as locked, once per loaded key.
    void LockBuffers();

    unsigned char chCipherKey[CRYPTER_KEY_SIZE] = {};
    unsigned char chCipherIV[CRYPTER_KEY_SIZE] = {};
    bool fKeyLoaded = false;
    bool fBuffersLocked = false;
};

// The IV seed of a private key: the double SHA-256 of its public key bytes.
uint256 IVSeedOfPubKey(const std::vector<unsigned char>& vchPubKey);

// Encrypts / decrypts one secret under a master key with the IV seed's first
// 16 bytes as IV. False when the master key is not 32 bytes (an empty one
// while locked) or the cipher fails; the crypter is wiped on every exit.
bool EncryptSecret(const SecureBytes& vMasterKey, const SecureBytes& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext);
bool DecryptSecret(const SecureBytes& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                   const uint256& nIV, SecureBytes& vchPlaintext);

#endif // LUMORA_WALLET_CRYPTER_H
