// Base58 text: the base-58 digit form, the Base58Check form (a 4-byte
// checksum appended), and the two value types shown to users in that form:
// addresses (CDravelAddress) and exported private keys (CDravelSecret).
//
// Text layout of a Base58Check value, before the digits are written:
//
//   version (1 byte) | payload (n bytes) | checksum (4 bytes)
//
// where the checksum is the first 4 bytes of Hash (double SHA-256) of the
// version and payload. Version bytes:
//
//   type                    main network   test network
//   address of a key id          60            113
//   address of a script id       22            196
//   private key secret          188            241
//
// An address payload is the 20-byte id; a secret payload is the 32-byte
// secret, followed by 0x01 when the public key is used compressed.
//
// The version bytes follow fTestNet at the time of the call. Malformed text
// is reported by false results and by the validity tests, never by
// exceptions; only a failing big-number operation throws bignum_error.
// Values carry no locks; each is owned by its user.
#ifndef LUMORA_BASE58_H
#define LUMORA_BASE58_H

#include "crypto/key.h"
#include "script/standard.h"
#include "serialize/allocators.h"

#include <string>
#include <vector>

// Whether c is a digit of the base-58 alphabet: 1-9, A-Z without I and O,
// a-z without l.
bool IsBase58Digit(char c);

// Base-58 digits of the bytes [pbegin, pend) read as one big-endian number,
// with one '1' in front for each leading zero byte. The empty range gives "".
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend);
std::string EncodeBase58(const std::vector<unsigned char>& vch);

// Bytes of base-58 text: white space is allowed before and after the digits,
// never between them. Returns false, vchRet empty, for any other character.
// The char* form reads up to the terminating NUL (psz must not be null); the
// string form also fails for a text holding a NUL.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);

// The bytes followed by their 4-byte checksum, as base-58 text.
std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn);

// Bytes of Base58Check text, checksum removed. False, vchRet empty, when the
// text does not decode, is shorter than a checksum or the checksum differs.
bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet);

// A version byte and a payload with the Base58Check text form. The payload
// storage is wiped when released. Ordered by version, then by payload bytes
// (a prefix first).
class CBase58Data
{
public:
    // Decodes Base58Check text into version (first byte) and payload (the
    // rest). False, with version 0 and an empty payload, when the text is
    // malformed or holds only a checksum. A foreign version or payload length
    // is accepted here; the type's IsValid rejects it.
    bool SetString(const char* psz);
    bool SetString(const std::string& str);

    std::string ToString() const;

    int CompareTo(const CBase58Data& b58) const;
    bool operator==(const CBase58Data& b58) const { return CompareTo(b58) == 0; }
    bool operator!=(const CBase58Data& b58) const { return CompareTo(b58) != 0; }
    bool operator<(const CBase58Data& b58) const { return CompareTo(b58) < 0; }
    bool operator<=(const CBase58Data& b58) const { return CompareTo(b58) <= 0; }
    bool operator>(const CBase58Data& b58) const { return CompareTo(b58) > 0; }
    bool operator>=(const CBase58Data& b58) const { return CompareTo(b58) >= 0; }

protected:
    using PayloadBytes = std::vector<unsigned char, zero_after_free_allocator<unsigned char>>;

    unsigned char nVersion = 0;
    PayloadBytes vchData;

    CBase58Data() = default;
    void SetData(unsigned char nVersionIn, const void* pdata, size_t nSize);
    void SetData(unsigned char nVersionIn, const unsigned char* pbegin, const unsigned char* pend);
};

// An address: the text form of a key id or script id destination.
class CDravelAddress : public CBase58Data
{
public:
    enum : unsigned char {
        PUBKEY_ADDRESS = 60,
        SCRIPT_ADDRESS = 22,
        PUBKEY_ADDRESS_TEST = 113,
        SCRIPT_ADDRESS_TEST = 196,
    };

    CDravelAddress() = default;
    explicit CDravelAddress(const CDestination& dest) { Set(dest); }
    explicit CDravelAddress(const std::string& strAddress) { SetString(strAddress); }
    explicit CDravelAddress(const char* pszAddress) { SetString(pszAddress); }

    // Store the id with the current network's version; true.
    bool Set(const CKeyID& id);
    bool Set(const CScriptID& id);
    // A key id or script id as above; CNoDestination returns false and
    // leaves the address unchanged.
    bool Set(const CDestination& dest);

    // A 20-byte payload with a version of the current network.
    bool IsValid() const;
    // The destination of a valid address; CNoDestination otherwise.
    CDestination Get() const;
    // For a valid key-id address, the key id and true; otherwise false and
    // keyID unchanged.
    bool GetKeyHash(CKeyID& keyID) const;
    // Valid, and of a script-id version.
    bool IsScriptHash() const;
};

// Stores a destination into an address (CDravelAddress::Set).
class CDravelAddressVisitor
{
public:
    explicit CDravelAddressVisitor(CDravelAddress* addrIn) : addr(addrIn) {}
    bool operator()(const CKeyID& id) const { return addr->Set(id); }
    bool operator()(const CScriptID& id) const { return addr->Set(id); }
    bool operator()(const CNoDestination&) const { return false; }

private:
    CDravelAddress* addr; // not owned
};

// A private key secret in text form (a wallet export).
class CDravelSecret : public CBase58Data
{
public:
    enum : unsigned char {
        PRIVKEY_VERSION = 188,
        PRIVKEY_VERSION_TEST = 241,
    };

    CDravelSecret() = default;
    CDravelSecret(const CKeySecret& vchSecret, bool fCompressed) { SetSecret(vchSecret, fCompressed); }

    // vchSecret must be exactly 32 bytes (asserted). Stores the current
    // network's version, the secret and, when compressed, the byte 0x01.
    void SetSecret(const CKeySecret& vchSecret, bool fCompressed);
    // The first 32 payload bytes (in secure memory) and whether the payload
    // is 33 bytes long. Does not check validity: callers test IsValid first.
    CKeySecret GetSecret(bool& fCompressed) const;
    // The current network's version with a payload of 32 bytes, or of 33
    // bytes whose last byte is 0x01.
    bool IsValid() const;
};

#endif // LUMORA_BASE58_H
