// The signature hash: the digest a script signature signs, built from a
// modified copy of the spending transaction, the script code being run and a
// hash type; and the removal of pushes and separators from script code.
//
// Consensus code: both routines are deterministic functions of their inputs
// and keep no state. SignatureHash logs the two out-of-range cases only.
#ifndef LUMORA_SCRIPT_SIGHASH_H
#define LUMORA_SCRIPT_SIGHASH_H

#include "primitives/script.h"
#include "serialize/uint256.h"

class CTransaction;

// Hash types: a signed 32-bit value; in a signature it is the last byte.
// The low five bits select the mode (2 NONE, 3 SINGLE, any other value ALL);
// bit 0x80 restricts the covered inputs to the one being signed. Other bits
// change nothing but are hashed, so they give a different digest.
enum {
    HASHTYPE_ALL = 1,          // every input and every output
    HASHTYPE_NONE = 2,         // no output; other inputs' sequence numbers not covered
    HASHTYPE_SINGLE = 3,       // the output of the same index only; sequences as NONE
    HASHTYPE_ANYONECANPAY = 0x80, // flag: the signed input alone
};

// The digest that a signature of input nIn of txTo with hash type nHashType
// signs, for the given script code.
//
// The pre-image is the transaction serialized (SERIAL_HASH, version 0) after
// these changes to a copy: every OP_CODESEPARATOR at an operation boundary is
// removed from scriptCode; every input's signature script is emptied and
// input nIn's is set to scriptCode; NONE drops all outputs and zeroes the
// other inputs' sequence numbers; SINGLE keeps the outputs up to index nIn,
// makes those before nIn null outputs (value -1, empty script) and zeroes the
// other inputs' sequence numbers; ANYONECANPAY keeps input nIn alone. The hash
// type follows as 4 bytes little-endian; the digest is double SHA-256.
//
// When nIn is not below the number of inputs, or the mode is SINGLE and nIn is
// not below the number of outputs, logs "ERROR: SignatureHash() : nIn=%d out
// of range" (or "nOut=%d") and returns the value 1. That value is an ordinary
// digest to callers: signatures over it verify like any other.
//
// Never throws except std::bad_alloc when memory is exhausted.
uint256 SignatureHash(CScript scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType);

// Removes from script every occurrence of the bytes of b that starts at an
// operation boundary (again at the same position after each removal); bytes
// of b inside a push's data stay. The walk stops at the end of the script or
// at the first operation that does not parse. Returns the number removed; an
// empty b removes nothing.
int FindAndDelete(CScript& script, const CScript& b);

#endif // LUMORA_SCRIPT_SIGHASH_H
