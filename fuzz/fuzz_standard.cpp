// Standard-shape recognition, destinations, signature-operation counts,
// ownership and combining on arbitrary scripts: no crash, no read out of
// bounds, and the shapes agree with each other.
#include "fuzz_datadir.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

// Evaluating arbitrary scripts against an empty transaction logs signature
// hash errors: keep the debug log in a temporary data directory.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4000)
        return 0;
    // First byte: where the input splits into an output script and a
    // signature script.
    const size_t nSplit = size == 0 ? 0 : data[0] * (size - 1) / 255 + 1;
    const CScript scriptPubKey(data + (size == 0 ? 0 : 1), data + nSplit);
    const CScript scriptSig(data + nSplit, data + size);

    txnouttype type = TXOUT_NONSTANDARD;
    std::vector<std::vector<unsigned char>> solutions;
    const bool fSolved = Solver(scriptPubKey, type, solutions);
    if (fSolved && (type == TXOUT_NONSTANDARD || ScriptSigArgsExpected(type, solutions) < 1))
        std::abort();
    if (!fSolved && type != TXOUT_NONSTANDARD && type != TXOUT_MULTISIG)
        std::abort();
    if (IsStandard(scriptPubKey) && !fSolved)
        std::abort();

    CDestination dest;
    if (ExtractDestination(scriptPubKey, dest)) {
        CScript rebuilt;
        SetDestination(rebuilt, dest);
        if (type != TXOUT_PUBKEY && rebuilt != scriptPubKey)
            std::abort();
    }
    std::vector<CDestination> dests;
    int nRequired = 0;
    ExtractDestinations(scriptPubKey, type, dests, nRequired);

    (void)GetSigOpCount(scriptPubKey, true);
    (void)GetSigOpCount(scriptPubKey, false);
    (void)GetSigOpCount(scriptPubKey, scriptSig);
    (void)IsPushOnly(scriptSig);

    CBasicKeyStore store;
    store.AddCScript(scriptSig);
    (void)IsMine(store, scriptPubKey);

    CTransaction txTo;
    txTo.vin.resize(1);
    txTo.vout.resize(1);
    (void)CombineSignatures(scriptPubKey, txTo, 0, scriptSig, scriptPubKey);
    return 0;
}
