// Transaction records: outpoints, inputs, outputs, transactions and the
// position of a transaction in the block files.
//
// Serialized forms (the same for every type and version; integers
// little-endian, uint256 as its 32 stored bytes):
//   COutPoint     hash (32), n (u32)                                 36 bytes
//   CTxIn         prevout (36), scriptSig (compact size + bytes), nSequence (u32)
//   CTxOut        nValue (i64), scriptPubKey (compact size + bytes)
//   CTransaction  nTxVersion (i32), compact count + inputs,
//                 compact count + outputs, nLockTime (u32)
//   CDiskTxPos    nFile, nBlockPos, nTxPos (u32 each)                12 bytes
// nDoSScore is memory only. The records carry no locks: one object is used
// from one thread at a time (nDoSScore is written by const checks).
#ifndef LUMORA_PRIMITIVES_TRANSACTION_H
#define LUMORA_PRIMITIVES_TRANSACTION_H

#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reference to output n of the transaction with id hash.
class COutPoint
{
public:
    uint256 hash;
    uint32_t n;

    COutPoint() { SetNull(); }
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(hash);
        READWRITE(n);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Null form: hash 0 and n 0xFFFFFFFF (the prevout of a coinbase input).
    void SetNull()
    {
        hash = 0;
        n = 0xFFFFFFFFu;
    }
    bool IsNull() const { return !hash && n == 0xFFFFFFFFu; }

    // Ordered by hash, then by n.
    friend bool operator==(const COutPoint& a, const COutPoint& b) = default;
    friend std::strong_ordering operator<=>(const COutPoint& a, const COutPoint& b) = default;

    // "COutPoint(<first 10 hex digits of hash>, <n as signed int>)".
    std::string ToString() const;
};

// A transaction input: the output it spends and the script that meets it.
class CTxIn
{
public:
    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence = 0xFFFFFFFFu;

    CTxIn() = default;
    explicit CTxIn(const COutPoint& prevoutIn, const CScript& scriptSigIn = CScript(),
                   uint32_t nSequenceIn = 0xFFFFFFFFu)
        : prevout(prevoutIn), scriptSig(scriptSigIn), nSequence(nSequenceIn) {}
    CTxIn(const uint256& hashPrevTx, uint32_t nOut, const CScript& scriptSigIn = CScript(),
          uint32_t nSequenceIn = 0xFFFFFFFFu)
        : prevout(hashPrevTx, nOut), scriptSig(scriptSigIn), nSequence(nSequenceIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(prevout);
        READWRITE(scriptSig);
        READWRITE(nSequence);
    }
    IMPLEMENT_SERIALIZE_METHODS

    bool IsFinal() const { return nSequence == 0xFFFFFFFFu; }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }

    // "CTxIn(<outpoint>, coinbase <hex>)" for a null prevout, else
    // "CTxIn(<outpoint>, scriptSig=<first 24 chars of the script text>)";
    // ", nSequence=<u>" before the ")" when nSequence is not 0xFFFFFFFF.
    std::string ToString() const;
};

// A transaction output: an amount and the script that states how to spend it.
class CTxOut
{
public:
    int64_t nValue;
    CScript scriptPubKey;

    CTxOut() { SetNull(); }
    CTxOut(int64_t nValueIn, const CScript& scriptPubKeyIn) : nValue(nValueIn), scriptPubKey(scriptPubKeyIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nValue);
        READWRITE(scriptPubKey);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Null output: nValue -1 and an empty script.
    void SetNull()
    {
        nValue = -1;
        scriptPubKey.clear();
    }
    bool IsNull() const { return nValue == -1; }

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey;
    }

    // "CTxOut(error)" when the script has 5 bytes or fewer, else
    // "CTxOut(nValue=<coins>.<8 digits>, scriptPubKey=<first 30 chars>)".
    std::string ToString() const;
};

class CDiskTxPos;

class CTransaction
{
public:
    int32_t nTxVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    // Misbehaviour score added by failed checks; memory only, ignored by
    // equality, carried along by copies.
    mutable int nDoSScore;

    CTransaction() { SetNull(); }

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nTxVersion);
        READWRITE(vin);
        READWRITE(vout);
        READWRITE(nLockTime);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Version 1, no inputs or outputs, lock time 0, score 0.
    void SetNull();
    // Exactly one input, and its prevout is null.
    bool IsCoinbase() const { return vin.size() == 1 && vin[0].prevout.IsNull(); }

    // The transaction id: double SHA-256 of the transaction form written
    // with SERIAL_HASH and PROTOCOL_VERSION.
    uint256 GetHash() const;

    // Field by field, nDoSScore excluded.
    friend bool operator==(const CTransaction& a, const CTransaction& b)
    {
        return a.nTxVersion == b.nTxVersion && a.vin == b.vin && a.vout == b.vout &&
               a.nLockTime == b.nLockTime;
    }

    // Summary line, then one indented line per input and per output.
    std::string ToString() const;
    // Writes ToString to the debug log.
    void print() const;
};

// Where a transaction lies in the block files. Null: nFile 0xFFFFFFFF.
// (1, 1, 1) stands for a transaction that lives only in the memory pool.
class CDiskTxPos
{
public:
    uint32_t nFile;
    uint32_t nBlockPos;
    uint32_t nTxPos;

    CDiskTxPos() { SetNull(); }
    CDiskTxPos(uint32_t nFileIn, uint32_t nBlockPosIn, uint32_t nTxPosIn)
        : nFile(nFileIn), nBlockPos(nBlockPosIn), nTxPos(nTxPosIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nFile);
        READWRITE(nBlockPos);
        READWRITE(nTxPos);
    }
    IMPLEMENT_SERIALIZE_METHODS

    void SetNull()
    {
        nFile = 0xFFFFFFFFu;
        nBlockPos = 0;
        nTxPos = 0;
    }
    bool IsNull() const { return nFile == 0xFFFFFFFFu; }

    friend bool operator==(const CDiskTxPos& a, const CDiskTxPos& b) = default;

    // "null", or "(nFile=%d, nBlockPos=%d, nTxPos=%d)".
    std::string ToString() const;
};

#endif // LUMORA_PRIMITIVES_TRANSACTION_H
