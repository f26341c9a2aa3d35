// Script byte format: opcodes and their names, the push forms, the operation
// reader and the text form of a script.
//
// A script is a sequence of operations. Each is one opcode byte; a push
// opcode is followed by a length field and that many data bytes:
//
//   first byte            length field                    data
//   0x00 .. 0x4b          none (the byte is the length)    that many bytes
//   0x4c OP_PUSHDATA1     1 byte                           that many bytes
//   0x4d OP_PUSHDATA2     2 bytes, little-endian           that many bytes
//   0x4e OP_PUSHDATA4     4 bytes, little-endian           that many bytes
//   0x4f .. 0xff          none                             none
//
// Serialized, a script is a byte vector: compact-size length, then the bytes.
// Nothing here locks or logs; a CScript is a plain value.
#ifndef LUMORA_PRIMITIVES_SCRIPT_H
#define LUMORA_PRIMITIVES_SCRIPT_H

#include "serialize/bignum.h"
#include "serialize/serialize.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

// Script opcodes. The underlying type is int so that a value outside
// 0..255 can be represented and rejected (CScript::operator<<, GetOpName).
enum opcodetype : int {
    // pushes
    OP_0 = 0x00,
    OP_FALSE = OP_0,
    OP_PUSHDATA1 = 0x4c,
    OP_PUSHDATA2 = 0x4d,
    OP_PUSHDATA4 = 0x4e,
    OP_1NEGATE = 0x4f,
    OP_RESERVED = 0x50,
    OP_1 = 0x51,
    OP_TRUE = OP_1,
    OP_2 = 0x52,
    OP_3 = 0x53,
    OP_4 = 0x54,
    OP_5 = 0x55,
    OP_6 = 0x56,
    OP_7 = 0x57,
    OP_8 = 0x58,
    OP_9 = 0x59,
    OP_10 = 0x5a,
    OP_11 = 0x5b,
    OP_12 = 0x5c,
    OP_13 = 0x5d,
    OP_14 = 0x5e,
    OP_15 = 0x5f,
    OP_16 = 0x60,

    // control
    OP_NOP = 0x61,
    OP_VER = 0x62,
    OP_IF = 0x63,
    OP_NOTIF = 0x64,
    OP_VERIF = 0x65,
    OP_VERNOTIF = 0x66,
    OP_ELSE = 0x67,
    OP_ENDIF = 0x68,
    OP_VERIFY = 0x69,
    OP_RETURN = 0x6a,

    // stack
    OP_TOALTSTACK = 0x6b,
    OP_FROMALTSTACK = 0x6c,
    OP_2DROP = 0x6d,
    OP_2DUP = 0x6e,
    OP_3DUP = 0x6f,
    OP_2OVER = 0x70,
    OP_2ROT = 0x71,
    OP_2SWAP = 0x72,
    OP_IFDUP = 0x73,
    OP_DEPTH = 0x74,
    OP_DROP = 0x75,
    OP_DUP = 0x76,
    OP_NIP = 0x77,
    OP_OVER = 0x78,
    OP_PICK = 0x79,
    OP_ROLL = 0x7a,
    OP_ROT = 0x7b,
    OP_SWAP = 0x7c,
    OP_TUCK = 0x7d,

    // splice
    OP_CAT = 0x7e,
    OP_SUBSTR = 0x7f,
    OP_LEFT = 0x80,
    OP_RIGHT = 0x81,
    OP_SIZE = 0x82,

    // bit logic
    OP_INVERT = 0x83,
    OP_AND = 0x84,
    OP_OR = 0x85,
    OP_XOR = 0x86,
    OP_EQUAL = 0x87,
    OP_EQUALVERIFY = 0x88,
    OP_RESERVED1 = 0x89,
    OP_RESERVED2 = 0x8a,

    // numeric
    OP_1ADD = 0x8b,
    OP_1SUB = 0x8c,
    OP_2MUL = 0x8d,
    OP_2DIV = 0x8e,
    OP_NEGATE = 0x8f,
    OP_ABS = 0x90,
    OP_NOT = 0x91,
    OP_0NOTEQUAL = 0x92,
    OP_ADD = 0x93,
    OP_SUB = 0x94,
    OP_MUL = 0x95,
    OP_DIV = 0x96,
    OP_MOD = 0x97,
    OP_LSHIFT = 0x98,
    OP_RSHIFT = 0x99,
    OP_BOOLAND = 0x9a,
    OP_BOOLOR = 0x9b,
    OP_NUMEQUAL = 0x9c,
    OP_NUMEQUALVERIFY = 0x9d,
    OP_NUMNOTEQUAL = 0x9e,
    OP_LESSTHAN = 0x9f,
    OP_GREATERTHAN = 0xa0,
    OP_LESSTHANOREQUAL = 0xa1,
    OP_GREATERTHANOREQUAL = 0xa2,
    OP_MIN = 0xa3,
    OP_MAX = 0xa4,
    OP_WITHIN = 0xa5,

    // crypto
    OP_RIPEMD160 = 0xa6,
    OP_SHA1 = 0xa7,
    OP_SHA256 = 0xa8,
    OP_HASH160 = 0xa9,
    OP_HASH256 = 0xaa,
    OP_CODESEPARATOR = 0xab,
    OP_CHECKSIG = 0xac,
    OP_CHECKSIGVERIFY = 0xad,
    OP_CHECKMULTISIG = 0xae,
    OP_CHECKMULTISIGVERIFY = 0xaf,

    // expansion
    OP_NOP1 = 0xb0,
    OP_NOP2 = 0xb1,
    OP_NOP3 = 0xb2,
    OP_NOP4 = 0xb3,
    OP_NOP5 = 0xb4,
    OP_NOP6 = 0xb5,
    OP_NOP7 = 0xb6,
    OP_NOP8 = 0xb7,
    OP_NOP9 = 0xb8,
    OP_NOP10 = 0xb9,

    // Template matching only (standard-script templates); never valid in a
    // script that is run.
    OP_SMALLNUM = 0xfa,
    OP_PUBKEYLIST = 0xfb,
    OP_PUBKEYHASH = 0xfd,
    OP_PUBKEY = 0xfe,

    // Also what GetOp2 reports for an operation it cannot parse.
    OP_INVALIDOPCODE = 0xff,
};

// Name of an opcode ("OP_DUP", "0", "-1", "1".."16"); "OP_UNKNOWN" for the
// unnamed values (0x01..0x4b among them) and for values outside 0..255.
// The result is a static string.
const char* GetOpName(opcodetype opcode);

class CPubKey;

// A script: a byte vector with the push and parse operations. Adds no data
// members; compares, copies and serializes as its bytes.
class CScript : public std::vector<unsigned char>
{
public:
    CScript() = default;
    CScript(const_iterator pbegin, const_iterator pend) : std::vector<unsigned char>(pbegin, pend) {}
    CScript(const unsigned char* pbegin, const unsigned char* pend)
        : std::vector<unsigned char>(pbegin, pend) {}

    // Appends the opcode byte. Throws std::runtime_error
    // "CScript::operator<<() : invalid opcode" for a value outside 0..255.
    CScript& operator<<(opcodetype opcode);
    // Appends a push of the bytes in the shortest form (the empty vector is
    // the single byte OP_0).
    CScript& operator<<(const std::vector<unsigned char>& b);
    // Appends a push of the number's byte form (zero: the single byte OP_0).
    CScript& operator<<(const CBigNum& b);
    // Appends a push of the public key's bytes (crypto/key.h).
    CScript& operator<<(const CPubKey& key);
    // Integers would silently take the CBigNum push; say which form is meant.
    template <std::integral T>
    CScript& operator<<(T) = delete;

    // -1 and 1..16 as the opcodes OP_1NEGATE, OP_1..OP_16; any other value
    // (0 included) as a push of CBigNum(n)'s byte form.
    CScript& push_int64(int64_t n);
    // 1..16 as the opcodes OP_1..OP_16; any other value as a push of its
    // byte form.
    CScript& push_uint64(uint64_t n);

    // Reads one operation at pc, which must lie in [begin(), end()].
    // Sets opcodeRet to OP_INVALIDOPCODE and empties *pvchRet (when given)
    // first. Returns false at the end of the script or for a push whose
    // length field or data runs past the end; pc has then moved past the
    // opcode byte (and past a length field that could be read). On success
    // pc is past the operation, opcodeRet is its opcode and *pvchRet holds
    // the pushed data (empty for non-push opcodes).
    bool GetOp2(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>* pvchRet) const;

    // Convenience forms of GetOp2.
    bool GetOp(iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet);
    bool GetOp(iterator& pc, opcodetype& opcodeRet);
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet) const
    {
        return GetOp2(pc, opcodeRet, &vchRet);
    }
    bool GetOp(const_iterator& pc, opcodetype& opcodeRet) const { return GetOp2(pc, opcodeRet, nullptr); }

    // Text form: the operations separated by single blanks; pushes of at
    // most 4 bytes as signed decimal numbers, longer ones as lower-case hex,
    // other opcodes by name; a malformed operation ends the text with
    // "[error]". The empty script gives "".
    std::string ToString() const;

    // Serialized form: the bytes as a byte vector.
    unsigned int GetSerializeSize(int nType, int nVersion) const
    {
        return static_cast<unsigned int>(::GetSerializeSize(AsBytes(), nType, nVersion));
    }
    template <typename Stream>
    void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, AsBytes(), nType, nVersion);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, static_cast<std::vector<unsigned char>&>(*this), nType, nVersion);
    }

private:
    const std::vector<unsigned char>& AsBytes() const { return *this; }
    // Appends a push of the bytes [p, p + n) in the shortest form.
    void PushData(const unsigned char* p, size_t n);
};

#endif // LUMORA_PRIMITIVES_SCRIPT_H
