// Signing, verification and combining of signature scripts for the standard
// output shapes (script/standard.h).
//
// A signature in a script is the DER signature of CKey::Sign followed by one
// byte, the low byte of the hash type. Nothing here keeps state; key-store
// calls lock the store themselves, and the transactions passed in must not
// change during a call. Failures are false results; the combining functions
// always return a script.
#ifndef LUMORA_SCRIPT_SIGN_H
#define LUMORA_SCRIPT_SIGN_H

#include "primitives/script.h"
#include "script/sighash.h"
#include "script/standard.h"
#include "serialize/uint256.h"

#include <vector>

class CKeyStore;
class CTransaction;
class CTxOut;

// Appends a push of the store's signature of hash (with the hash-type byte)
// by the key with that id. False, scriptSigRet unchanged, when the store
// cannot give the key or signing fails.
bool Sign1(const CKeyID& address, const CKeyStore& keystore, const uint256& hash, int nHashType,
           CScript& scriptSigRet);

// Appends signatures by the multisig solutions' keys, in key order, until m
// are made; keys the store cannot sign with are skipped. True when m were made.
bool SignN(const std::vector<std::vector<unsigned char>>& multisigdata, const CKeyStore& keystore,
           const uint256& hash, int nHashType, CScript& scriptSigRet);

// Replaces scriptSigRet by what the store can produce towards spending
// scriptPubKey: pubkey: the signature; pubkeyhash: the signature and the
// public key; multisig: OP_0 and the signatures made; scripthash: the redeem
// script itself (not a push of it), to be signed in turn by the caller.
// whichTypeRet is the output's shape. False when the shape is nonstandard or
// the store cannot complete it; a partial script stays in scriptSigRet.
bool Solver(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash, int nHashType,
            CScript& scriptSigRet, txnouttype& whichTypeRet);

// Signs input nIn of txTo, which spends an output with script fromPubKey,
// into its scriptSig (pay-to-script-hash: the redeem script's signatures and
// then a push of the redeem script). True only when the result verifies
// (VerifyScript with pay-to-script-hash checks). On failure the scriptSig
// keeps the partial result for CombineSignatures; false without touching
// anything when nIn is not an input of txTo.
bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CTransaction& txTo, unsigned int nIn,
                   int nHashType = HASHTYPE_ALL);

// As above for the output prevout.n of txFrom. False without signing when
// txFrom is not the transaction the input spends (its id differs from
// prevout.hash), prevout.n is not one of its outputs, or nIn is not an input.
bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CTransaction& txTo, unsigned int nIn,
                   int nHashType = HASHTYPE_ALL);

// Runs scriptSig, then scriptPubKey on the resulting stack, for input nIn of
// txTo; true when both succeed and the top item is true. With
// fValidatePayToScriptHash and a pay-to-script-hash scriptPubKey, scriptSig
// must also be push-only and its last push, run as a script on the items
// below it, must succeed with a true top item.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                  bool fValidatePayToScriptHash, int nHashType);

// The output of txFrom that input nIn of txTo spends, or null when nIn is
// not an input of txTo, prevout.n is not an output of txFrom or prevout.hash
// is not txFrom's id.
const CTxOut* SpentOutput(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn);

// VerifyScript of input nIn of txTo against the output it spends in txFrom.
// False, without evaluating, when nIn is not an input of txTo, prevout.n is
// not an output of txFrom or prevout.hash is not txFrom's id.
bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn,
                     bool fValidatePayToScriptHash, int nHashType);

// Merges two partial signature scripts for input nIn of txTo spending
// scriptPubKey. Multisig: every distinct signature that checks against a key
// is placed in key order after OP_0, and missing ones up to m are OP_0.
// Pubkey and pubkeyhash: the first script unless it is empty. Script hash:
// the one that carries a redeem script, or both merged for that redeem
// script. Nonstandard: the script that leaves more stack items.
CScript CombineSignatures(CScript scriptPubKey, const CTransaction& txTo, unsigned int nIn, const CScript& scriptSig1,
                          const CScript& scriptSig2);

#endif // LUMORA_SCRIPT_SIGN_H
