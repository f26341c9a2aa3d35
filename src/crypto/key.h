// Elliptic-curve keys on secp256k1: the key pair CKey, its DER and 65-byte
// compact (recoverable) signatures, public keys and key identifiers.
//
// Byte forms:
//  - public key: SEC 1 point, 33 bytes (02/03 | X) compressed, 65 bytes
//    (04 | X | Y) uncompressed;
//  - private key (CPrivKey): the DER form of ecdsa/privkey_der.h, 279 or 214
//    bytes, as wallet files hold it;
//  - secret (CKeySecret): the 32-byte private scalar, big-endian;
//  - DER signature: SEQUENCE { INTEGER r, INTEGER s }, strict DER when made
//    here, read tolerantly (ecdsa/der_signature.h);
//  - compact signature: 65 bytes, header 27 + recovery id (0..3) + 4 when the
//    key is compressed, then r and s, 32 bytes each, big-endian.
// The hash argument of every signing and verification operation is handed to
// the library as its 32 bytes in storage order (a Hash result's bytes are in
// the order SHA-256 produced them).
//
// A CKey is not shared between threads; copies are independent.
#ifndef LUMORA_CRYPTO_KEY_H
#define LUMORA_CRYPTO_KEY_H

#include "crypto/secure_allocator.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <stdexcept>
#include <string>
#include <vector>

typedef struct ec_key_st EC_KEY;

// Thrown where a key operation promised a result and the library failed, or a
// key lacks what the operation needs; the text names the operation.
class key_error : public std::runtime_error
{
public:
    explicit key_error(const std::string& str) : std::runtime_error(str) {}
};

// RIPEMD-160 of the SHA-256 of a public key's bytes.
class CKeyID : public uint160
{
public:
    CKeyID() = default;
    explicit CKeyID(const uint160& in) : uint160(in) {}
};

// A public key's bytes, unchecked: IsValid tells only the size. Equality and
// order are those of the bytes. Serialized as a byte vector.
class CPubKey
{
public:
    CPubKey() = default;
    explicit CPubKey(const std::vector<unsigned char>& vchPubKeyIn) : vchPubKey(vchPubKeyIn) {}

    CKeyID GetKeyID() const;
    // 33 or 65 bytes.
    bool IsValid() const { return vchPubKey.size() == 33 || vchPubKey.size() == 65; }
    bool IsCompressed() const { return vchPubKey.size() == 33; }
    const std::vector<unsigned char>& Raw() const { return vchPubKey; }

    friend bool operator==(const CPubKey& a, const CPubKey& b) { return a.vchPubKey == b.vchPubKey; }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return a.vchPubKey != b.vchPubKey; }
    friend bool operator<(const CPubKey& a, const CPubKey& b) { return a.vchPubKey < b.vchPubKey; }

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(vchPubKey);
    }
    IMPLEMENT_SERIALIZE_METHODS

private:
    std::vector<unsigned char> vchPubKey;
};

// The DER private-key form, in locked and wiped memory.
using CPrivKey = SecureBytes;
// The 32-byte private scalar, in locked and wiped memory.
using CKeySecret = SecureBytes;

// A key pair, or a public key alone, on secp256k1. Always owns one OpenSSL
// key object (never null). The compressed flag decides the form of
// GetPubKey, GetPrivKey and the compact signature header.
class CKey
{
public:
    // An empty key. Throws key_error "CKey::CKey() : EC_KEY_new_by_curve_name
    // failed" when the library cannot make the key object.
    CKey();
    CKey(const CKey& b);
    CKey& operator=(const CKey& b);
    ~CKey();

    // Drops all key material and the compressed flag.
    void Reset();
    bool IsNull() const { return !fKeySet; }
    bool IsCompressed() const { return fKeyCompressed; }
    // Uses the 33-byte public key form from now on.
    void SetCompressedPubKey();

    // A fresh random key pair; compressed when asked, otherwise the form is
    // left as it was. Throws key_error when generation fails.
    void MakeNewKey(bool fCompressed);

    // Loads a DER private key (ecdsa/privkey_der.h; failing that, any form
    // OpenSSL's d2i_ECPrivateKey reads for this curve). False, key unchanged,
    // for bad input: an unreadable form, another curve, a secret outside
    // [1, n-1], or a stored public key that does not belong to the secret.
    // The compressed flag is not touched; the public-key form becomes
    // compressed when the stored public key is compressed.
    bool SetPrivKey(const CPrivKey& vchPrivKey);
    // The DER private key (279 or 214 bytes by the public-key form, which is
    // compressed whenever the flag is set). Throws
    // key_error when the key has no private part.
    CPrivKey GetPrivKey() const;

    // Replaces the key by the one of a 32-byte big-endian secret; compressed
    // when fCompressed or when the flag was already set. The previous key is
    // gone even when this throws key_error (wrong size, or a secret outside
    // [1, n-1]); the flags then keep their old values and the caller discards
    // the key. Returns true.
    bool SetSecret(const CKeySecret& vchSecret, bool fCompressed = false);
    // The 32-byte secret and, through fCompressed, the compressed flag.
    // Throws key_error when the key has no private part.
    CKeySecret GetSecret(bool& fCompressed) const;

    // Loads a public key (any SEC 1 point form OpenSSL reads, as the
    // network's script checks have always accepted). False, key unchanged,
    // when it does not parse; 33 bytes also make the key compressed.
    bool SetPubKey(const CPubKey& vchPubKey);
    bool SetPubKey(const std::vector<unsigned char>& vchPubKey);
    // The public key in the key's form. Throws key_error when there is none.
    CPubKey GetPubKey() const;

    // Strict-DER ECDSA signature of the hash; false (vchSig empty) when
    // the key cannot sign.
    bool Sign(uint256 hash, std::vector<unsigned char>& vchSig) const;
    // Checks a DER signature of the hash, read tolerantly. Never throws;
    // false for anything that is not a valid signature by this key.
    bool Verify(uint256 hash, const std::vector<unsigned char>& vchSig) const;

    // 65-byte compact signature. False when the key cannot sign; throws
    // key_error "CKey::SignCompact() : unable to construct recoverable key"
    // when no recovery id gives back this key.
    bool SignCompact(uint256 hash, std::vector<unsigned char>& vchSig) const;
    // Replaces the key by the public key recovered from a compact signature
    // of the hash (compressed for headers 31..34). False, key untouched, for
    // a size other than 65 or a header outside 27..34; false, key emptied,
    // when nothing can be recovered.
    bool SetCompactSignature(uint256 hash, const std::vector<unsigned char>& vchSig);
    // True when the compact signature recovers exactly this key's public key.
    bool VerifyCompact(uint256 hash, const std::vector<unsigned char>& vchSig) const;

    // True when the key holds a private part whose public point is the one
    // held (whatever the forms). Throws key_error for a key with a public
    // part only.
    bool IsValid() const;

private:
    // Frees the key object and puts a fresh, empty one on secp256k1 in its
    // place (throws key_error(pszError) when none can be made; the old one is
    // then kept). Clears fKeySet; the point form follows fKeyCompressed.
    void ReplaceKeyObject(const char* pszError);

    EC_KEY* ecKey;         // owned; never null
    bool fKeySet = false;       // holds key material
    bool fKeyCompressed = false;
};

#endif // LUMORA_CRYPTO_KEY_H
