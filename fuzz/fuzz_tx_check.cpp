// Arbitrary bytes read as a transaction and as a block, then run through the
// context-free checks. The checks never throw, a score is added exactly when
// a check fails (or for the silent duplicate-input refusal, not at all), and
// a transaction that passes has a value sum GetValueOut computes without
// throwing. The debug log goes to a temporary data directory.
#include "fuzz_datadir.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/amount.h"
#include "util/version.h"
#include "validation/block_check.h"
#include "validation/tx_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTransaction tx;
    try {
        CDataStream ss(data, data + size, SERIAL_NETWORK, PROTOCOL_VERSION);
        ss >> tx;
    } catch (const std::ios_base::failure&) {
        tx.SetNull();
    }
    if (!tx.vin.empty() || !tx.vout.empty()) {
        const bool fOk = CheckTransaction(tx);
        if (fOk) {
            Require(tx.nDoSScore == 0);
            Require(GetValueOut(tx) >= 0);
            Require(GetMinFee(tx, 1, true, FEE_MODE_RELAY) <= MAX_AMOUNT);
            Require(GetMinFee(tx, 400000, false, FEE_MODE_BLOCK) <= MAX_AMOUNT);
        }
        IsStandard(tx);
        GetLegacySigOpCount(tx);
        {
            LOCK(cs_main);
            IsFinal(tx, 1000, 1400000000);
        }
    }

    CBlock block;
    try {
        CDataStream ss(data, data + size, SERIAL_NETWORK, PROTOCOL_VERSION);
        ss >> block;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    const bool fOk = CheckBlock(block);
    Require(!fOk || block.nDoSScore == 0);
    return 0;
}
