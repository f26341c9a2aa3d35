// Standard output scripts: recognising their shapes (Solver), naming them,
// the relay standard test, destinations and the scripts written for them,
// ownership by a key store (IsMine) and signature-operation counts.
//
// Standard output bytes:
//   pay to key          <pubkey 33..120 bytes> OP_CHECKSIG
//   pay to key hash     OP_DUP OP_HASH160 <20 bytes> OP_EQUALVERIFY OP_CHECKSIG
//                       (76 a9 14 <id> 88 ac, 25 bytes)
//   pay to script hash  OP_HASH160 <20 bytes> OP_EQUAL
//                       (a9 14 <id> 87, exactly these 23 bytes)
//   multisig            OP_m <pubkey>... OP_n OP_CHECKMULTISIG, 1 <= m <= n
//
// Public keys are only measured (33 to 120 bytes), never parsed. Everything
// here is pure apart from the key-store calls, which lock the store
// themselves; nothing throws except SetMultisig's key access (key_error).
#ifndef LUMORA_SCRIPT_STANDARD_H
#define LUMORA_SCRIPT_STANDARD_H

#include "crypto/key.h"
#include "primitives/script.h"
#include "serialize/uint256.h"

#include <variant>
#include <vector>

class CKeyStore;

// The standard output shapes. The underlying type is fixed so that other
// values can be held and named as unknown (GetTxnOutputType).
enum txnouttype : int {
    TXOUT_NONSTANDARD = 0,
    TXOUT_PUBKEY = 1,
    TXOUT_PUBKEYHASH = 2,
    TXOUT_SCRIPTHASH = 3,
    TXOUT_MULTISIG = 4,
};

// A script id: RIPEMD-160 of the SHA-256 of the redeem script's bytes.
class CScriptID : public uint160
{
public:
    CScriptID() = default;
    explicit CScriptID(const uint160& in) : uint160(in) {}
};

// The 160-bit number stored in 20 bytes (a key id or script id solution);
// vch must be 20 bytes long (asserted).
uint160 Uint160FromBytes(const std::vector<unsigned char>& vch);

// The id of a redeem script (its bytes, not its serialized form).
CScriptID GetScriptID(const CScript& script);

// No destination: a script that pays no single key or script id.
class CNoDestination
{
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

// The target of a payment.
using CDestination = std::variant<CNoDestination, CKeyID, CScriptID>;

// "nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig"; null for
// any other value.
const char* GetTxnOutputType(txnouttype t);

// OP_0 -> 0, OP_1..OP_16 -> 1..16. The opcode must be one of those.
int DecodeOP_N(opcodetype opcode);
// 0 -> OP_0, 1..16 -> OP_1..OP_16. n must lie in 0..16 (asserted).
opcodetype EncodeOP_N(int n);

// Recognises the shape of an output script. vSolutionsRet should be empty on
// entry (the script-hash case appends without clearing). Solutions by type:
//   TXOUT_PUBKEY       the public key
//   TXOUT_PUBKEYHASH   the 20-byte key id
//   TXOUT_SCRIPTHASH   the 20-byte script id
//   TXOUT_MULTISIG     {m}, each public key in order, {n} (one byte each)
// False with TXOUT_NONSTANDARD and no solutions when no shape matches; false
// with TXOUT_MULTISIG and the solutions kept for a multisig-shaped script
// whose counts are inconsistent (m or n below 1, m above n, n not the number
// of keys). Safe to call from several threads.
bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<std::vector<unsigned char>>& vSolutionsRet);

// Stack items a signature script must leave for the shape: pubkey 1,
// pubkeyhash 2, scripthash 1 (before the redeem script's own), multisig m + 1;
// -1 for nonstandard, unknown values and multisig without solutions.
int ScriptSigArgsExpected(txnouttype t, const std::vector<std::vector<unsigned char>>& vSolutions);

// A standard shape; multisig only with 1..3 keys and 1 <= m <= n.
bool IsStandard(const CScript& scriptPubKey);

// The single destination of a pubkey, pubkeyhash or scripthash script.
// False, addressRet unchanged, for every other script.
bool ExtractDestination(const CScript& scriptPubKey, CDestination& addressRet);

// Every destination of a standard script: one per key for multisig
// (nRequiredRet = m), else the single destination (nRequiredRet = 1). Empties
// addressRet and sets typeRet to TXOUT_NONSTANDARD first; false when Solver
// fails or the destination cannot be extracted.
bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CDestination>& addressRet,
                         int& nRequiredRet);

// Replaces the script by the standard output for the destination (empty for
// CNoDestination).
void SetDestination(CScript& script, const CDestination& dest);

// Replaces the script by an m-of-n multisig output over the keys' public keys
// in order. False, script unchanged, when nRequired or the key count lies
// outside 0..16 (what OP_0..OP_16 can express). A key without a public part
// throws key_error, script unchanged.
[[nodiscard]] bool SetMultisig(CScript& script, int nRequired, const std::vector<CKey>& keys);

// How many of the public keys have a key id whose private key the store holds.
unsigned int HaveKeys(const std::vector<std::vector<unsigned char>>& pubkeys, const CKeyStore& keystore);

// By destination: the store holds the private key (key id) or the redeem
// script (script id); false for CNoDestination.
bool IsMine(const CKeyStore& keystore, const CDestination& dest);
// By script: the store can spend it: the key of a pubkey or pubkeyhash
// script, every key of a multisig script, or a held redeem script that is
// itself spendable by the store.
bool IsMine(const CKeyStore& keystore, const CScript& scriptPubKey);

// The exact pay-to-script-hash pattern a9 14 <20 bytes> 87 (23 bytes).
bool IsPayToScriptHash(const CScript& script);

// Every operation can be read and has an opcode not above OP_16.
bool IsPushOnly(const CScript& script);

// Signature operations of the script, up to its first unreadable operation:
// OP_CHECKSIG(VERIFY) 1, OP_CHECKMULTISIG(VERIFY) 20, or with fAccurate the
// number of a directly preceding OP_1..OP_16.
unsigned int GetSigOpCount(const CScript& script, bool fAccurate);
// Signature operations of spending scriptPubKey with scriptSig: the accurate
// count of scriptPubKey, or for pay-to-script-hash the accurate count of the
// redeem script (the last push of scriptSig); 0 when scriptSig has an
// unreadable operation or one above OP_16.
unsigned int GetSigOpCount(const CScript& scriptPubKey, const CScript& scriptSig);

#endif // LUMORA_SCRIPT_STANDARD_H
