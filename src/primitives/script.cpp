/*
 * Builds script bytes, reads them back one operation at a time and renders them as text. The
 * append operators and the integer pushes end in a single opcode byte or in PushData, which picks
 * the length prefix; GetOp2 decodes that same layout, and ToString and the GetOp forms rely on it.
 * A reader passes the same iterator to GetOp2 again and again; false means either the end or a
 * malformed push, so a caller that must tell them apart tests pc against end() before the call.
 * Appending may reallocate the vector, so iterators taken earlier must not be used afterwards.
 */
#include "primitives/script.h"

#include "crypto/key.h"
#include "util/strencodings.h"

#include <stdexcept>

// OP_FALSE and OP_TRUE share the values of OP_0 and OP_1, so they print as "0" and "1" and cannot
// have cases of their own.
const char* GetOpName(opcodetype opcode)
{
    switch (opcode) {
    // pushes
    case OP_0: return "0";
    case OP_PUSHDATA1: return "OP_PUSHDATA1";
    case OP_PUSHDATA2: return "OP_PUSHDATA2";
    case OP_PUSHDATA4: return "OP_PUSHDATA4";
    case OP_1NEGATE: return "-1";
    case OP_RESERVED: return "OP_RESERVED";
    case OP_1: return "1";
    case OP_2: return "2";
    case OP_3: return "3";
    case OP_4: return "4";
    case OP_5: return "5";
    case OP_6: return "6";
    case OP_7: return "7";
    case OP_8: return "8";
    case OP_9: return "9";
    case OP_10: return "10";
    case OP_11: return "11";
    case OP_12: return "12";
    case OP_13: return "13";
    case OP_14: return "14";
    case OP_15: return "15";
    case OP_16: return "16";

    // control
    case OP_NOP: return "OP_NOP";
    case OP_VER: return "OP_VER";
    case OP_IF: return "OP_IF";
    case OP_NOTIF: return "OP_NOTIF";
    case OP_VERIF: return "OP_VERIF";
    case OP_VERNOTIF: return "OP_VERNOTIF";
    case OP_ELSE: return "OP_ELSE";
    case OP_ENDIF: return "OP_ENDIF";
    case OP_VERIFY: return "OP_VERIFY";
    case OP_RETURN: return "OP_RETURN";

    // stack
    case OP_TOALTSTACK: return "OP_TOALTSTACK";
    case OP_FROMALTSTACK: return "OP_FROMALTSTACK";
    case OP_2DROP: return "OP_2DROP";
    case OP_2DUP: return "OP_2DUP";
    case OP_3DUP: return "OP_3DUP";
    case OP_2OVER: return "OP_2OVER";
    case OP_2ROT: return "OP_2ROT";
    case OP_2SWAP: return "OP_2SWAP";
    case OP_IFDUP: return "OP_IFDUP";
    case OP_DEPTH: return "OP_DEPTH";
    case OP_DROP: return "OP_DROP";
    case OP_DUP: return "OP_DUP";
    case OP_NIP: return "OP_NIP";
    case OP_OVER: return "OP_OVER";
    case OP_PICK: return "OP_PICK";
    case OP_ROLL: return "OP_ROLL";
    case OP_ROT: return "OP_ROT";
    case OP_SWAP: return "OP_SWAP";
    case OP_TUCK: return "OP_TUCK";

    // splice
    case OP_CAT: return "OP_CAT";
    case OP_SUBSTR: return "OP_SUBSTR";
    case OP_LEFT: return "OP_LEFT";
    case OP_RIGHT: return "OP_RIGHT";
    case OP_SIZE: return "OP_SIZE";

    // bit logic
    case OP_INVERT: return "OP_INVERT";
    case OP_AND: return "OP_AND";
    case OP_OR: return "OP_OR";
    case OP_XOR: return "OP_XOR";
    case OP_EQUAL: return "OP_EQUAL";
    case OP_EQUALVERIFY: return "OP_EQUALVERIFY";
    case OP_RESERVED1: return "OP_RESERVED1";
    case OP_RESERVED2: return "OP_RESERVED2";

    // numeric
    case OP_1ADD: return "OP_1ADD";
    case OP_1SUB: return "OP_1SUB";
    case OP_2MUL: return "OP_2MUL";
    case OP_2DIV: return "OP_2DIV";
    case OP_NEGATE: return "OP_NEGATE";
    case OP_ABS: return "OP_ABS";
    case OP_NOT: return "OP_NOT";
    case OP_0NOTEQUAL: return "OP_0NOTEQUAL";
    case OP_ADD: return "OP_ADD";
    case OP_SUB: return "OP_SUB";
    case OP_MUL: return "OP_MUL";
    case OP_DIV: return "OP_DIV";
    case OP_MOD: return "OP_MOD";
    case OP_LSHIFT: return "OP_LSHIFT";
    case OP_RSHIFT: return "OP_RSHIFT";
    case OP_BOOLAND: return "OP_BOOLAND";
    case OP_BOOLOR: return "OP_BOOLOR";
    case OP_NUMEQUAL: return "OP_NUMEQUAL";
    case OP_NUMEQUALVERIFY: return "OP_NUMEQUALVERIFY";
    case OP_NUMNOTEQUAL: return "OP_NUMNOTEQUAL";
    case OP_LESSTHAN: return "OP_LESSTHAN";
    case OP_GREATERTHAN: return "OP_GREATERTHAN";
    case OP_LESSTHANOREQUAL: return "OP_LESSTHANOREQUAL";
    case OP_GREATERTHANOREQUAL: return "OP_GREATERTHANOREQUAL";
    case OP_MIN: return "OP_MIN";
    case OP_MAX: return "OP_MAX";
    case OP_WITHIN: return "OP_WITHIN";

    // crypto
    case OP_RIPEMD160: return "OP_RIPEMD160";
    case OP_SHA1: return "OP_SHA1";
    case OP_SHA256: return "OP_SHA256";
    case OP_HASH160: return "OP_HASH160";
    case OP_HASH256: return "OP_HASH256";
    case OP_CODESEPARATOR: return "OP_CODESEPARATOR";
    case OP_CHECKSIG: return "OP_CHECKSIG";
    case OP_CHECKSIGVERIFY: return "OP_CHECKSIGVERIFY";
    case OP_CHECKMULTISIG: return "OP_CHECKMULTISIG";
    case OP_CHECKMULTISIGVERIFY: return "OP_CHECKMULTISIGVERIFY";

    // expansion
    case OP_NOP1: return "OP_NOP1";
    case OP_NOP2: return "OP_NOP2";
    case OP_NOP3: return "OP_NOP3";
    case OP_NOP4: return "OP_NOP4";
    case OP_NOP5: return "OP_NOP5";
    case OP_NOP6: return "OP_NOP6";
    case OP_NOP7: return "OP_NOP7";
    case OP_NOP8: return "OP_NOP8";
    case OP_NOP9: return "OP_NOP9";
    case OP_NOP10: return "OP_NOP10";

    // template matching (OP_SMALLNUM and OP_PUBKEYLIST print as unknown)
    case OP_PUBKEYHASH: return "OP_PUBKEYHASH";
    case OP_PUBKEY: return "OP_PUBKEY";

    case OP_INVALIDOPCODE: return "OP_INVALIDOPCODE";
    default: return "OP_UNKNOWN";
    }
}

CScript& CScript::operator<<(opcodetype opcode)
{
    // Without this test the cast below would keep just the low byte: 0x100 would be appended as
    // 0x00, which is OP_0.
    if (opcode < 0 || opcode > 0xff)
        throw std::runtime_error("CScript::operator<<() : invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

CScript& CScript::operator<<(const std::vector<unsigned char>& b)
{
    PushData(b.data(), b.size());
    return *this;
}

CScript& CScript::operator<<(const CBigNum& b)
{
    const std::vector<unsigned char> vch = b.getvch();
    PushData(vch.data(), vch.size());
    return *this;
}

CScript& CScript::operator<<(const CPubKey& key)
{
    const std::vector<unsigned char>& vch = key.Raw();
    PushData(vch.data(), vch.size());
    return *this;
}

// p must not point into this script: the prefix is appended first and may reallocate the storage p
// refers to.
void CScript::PushData(const unsigned char* p, size_t n)
{
    // Lengths 0 to 75 fit in the opcode byte itself. 75 bytes get the prefix 4b, while 76 bytes
    // need 4c 4c, because 4c alone already means OP_PUSHDATA1.
    if (n < OP_PUSHDATA1) {
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xff) {
        push_back(OP_PUSHDATA1);
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
        // The low byte goes first, as GetOp2 expects: 300 bytes (0x012c) give the prefix 4d 2c 01.
        push_back(OP_PUSHDATA2);
        push_back(static_cast<unsigned char>(n));
        push_back(static_cast<unsigned char>(n >> 8));
    } else {
        push_back(OP_PUSHDATA4);
        const uint32_t n32 = static_cast<uint32_t>(n);
        for (int i = 0; i < 4; i++)
            push_back(static_cast<unsigned char>(n32 >> (8 * i)));
    }
    // For n == 0 the 0x00 written above is already the whole push, and p may be null, since data()
    // of an empty vector may return null.
    if (n != 0)
        insert(end(), p, p + n);
}

CScript& CScript::push_int64(int64_t n)
{
    // The offset OP_1 - 1 is 0x50, so -1 becomes 0x4f (OP_1NEGATE), 1 becomes 0x51 and 16 becomes
    // 0x60. Zero is kept out because it would land on 0x50, OP_RESERVED. Other values are wrapped
    // in CBigNum explicitly, since the integer form of operator<< is deleted.
    if (n == -1 || (n >= 1 && n <= 16))
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
    else
        *this << CBigNum(static_cast<long long>(n));
    return *this;
}

CScript& CScript::push_uint64(uint64_t n)
{
    if (n >= 1 && n <= 16)
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
    else
        *this << CBigNum(static_cast<unsigned long long>(n));
    return *this;
}

bool CScript::GetOp2(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>* pvchRet) const
{
    // Resetting the outputs before any return keeps a failed read from leaving the previous
    // operation's opcode or data in variables the caller reuses.
    opcodeRet = OP_INVALIDOPCODE;
    if (pvchRet)
        pvchRet->clear();
    if (pc >= end())
        return false;

    const opcodetype opcode = static_cast<opcodetype>(*pc++);
    if (opcode <= OP_PUSHDATA4) {
        uint32_t nSize = 0;
        if (opcode < OP_PUSHDATA1) {
            // The opcode is the length here; OP_0 gives 0 and so yields empty data.
            nSize = static_cast<uint32_t>(opcode);
        } else {
            const size_t nField = opcode == OP_PUSHDATA1 ? 1 : opcode == OP_PUSHDATA2 ? 2 : 4;
            // The bytes left are compared as a count, because forming pc + nField beyond end()
            // would be undefined.
            if (static_cast<size_t>(end() - pc) < nField)
                return false;
            // Bytes 2c 01 give 0x2c | 0x01 << 8 = 300. The cast comes before the shift so that a
            // high fourth byte is shifted as unsigned rather than as a promoted int.
            for (size_t i = 0; i < nField; i++)
                nSize |= static_cast<uint32_t>(pc[i]) << (8 * i);
            pc += nField;
        }
        // A 4-byte field can claim up to 0xffffffff bytes, so the claim is checked before anything
        // is copied. For the script 05 aa bb, nSize is 5 with 2 bytes left: the result is false
        // and pc stays at aa.
        if (static_cast<size_t>(end() - pc) < nSize)
            return false;
        if (pvchRet)
            pvchRet->assign(pc, pc + nSize);
        pc += nSize;
    }
    // Set last, so failures keep OP_INVALIDOPCODE. A real 0xff byte also reports that opcode but
    // returns true, so the return value decides, not the opcode.
    opcodeRet = opcode;
    return true;
}

bool CScript::GetOp(iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet)
{
    const_iterator pc2 = pc;
    const bool fRet = GetOp2(pc2, opcodeRet, &vchRet);
    // A const_iterator does not convert back to an iterator, so pc is rebuilt from its offset.
    // This happens on failure too, so pc moves exactly as in GetOp2.
    pc = begin() + (pc2 - cbegin());
    return fRet;
}

bool CScript::GetOp(iterator& pc, opcodetype& opcodeRet)
{
    const_iterator pc2 = pc;
    // The null pointer makes GetOp2 check and skip pushed data without copying it.
    const bool fRet = GetOp2(pc2, opcodeRet, nullptr);
    pc = begin() + (pc2 - cbegin());
    return fRet;
}

std::string CScript::ToString() const
{
    std::string str;
    opcodetype opcode;
    std::vector<unsigned char> vch;
    const_iterator pc = begin();
    bool fFirst = true;
    // Since pc is before the end here, a false from GetOp2 can mean only a malformed push. The
    // bytes 76 a9 05 01 give "OP_DUP OP_HASH160 [error]".
    while (pc < end()) {
        if (!fFirst)
            str += " ";
        fFirst = false;
        if (!GetOp2(pc, opcode, &vch)) {
            str += "[error]";
            return str;
        }
        // OP_0 falls in this range, so it is printed from its empty data and not through
        // GetOpName.
        if (opcode <= OP_PUSHDATA4)
            str += ValueString(vch);
        else
            str += GetOpName(opcode);
    }
    return str;
}
