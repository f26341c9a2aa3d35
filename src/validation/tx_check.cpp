// The checks of one transaction by itself: form, finality, relay policy,
// signature-operation counts, value sums and the minimum fee.
#include "validation/tx_check.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "netbase/timedata.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/version.h"

#include <set>
#include <stdexcept>
#include <vector>

// Judges a transaction by its own contents and by the outputs it spends, which callers hand over
// as a map of previous transactions. CheckTransaction needs no such map and no chain state. The
// functions that look at spent outputs reach them through GetOutputFor, which throws when the map
// lacks one, so the map must be filled beforehand. GetValueIn and GetValueOut test each value
// before adding it and the total afterwards, which keeps the running sum in range. GetMinFee works
// from sizes and output values, not from what the inputs are worth.
bool CheckTransaction(const CTransaction& tx)
{
    if (tx.vin.empty()) {
        tx.nDoSScore += 10;
        return error("CTransaction::CheckTransaction() : vin empty");
    }
    if (tx.vout.empty()) {
        tx.nDoSScore += 10;
        return error("CTransaction::CheckTransaction() : vout empty");
    }
    if (GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION) > BLOCK_SIZE_LIMIT) {
        tx.nDoSScore += 100;
        return error("CTransaction::CheckTransaction() : size limits failed");
    }

    int64_t nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        if (txout.nValue < 0) {
            tx.nDoSScore += 100;
            return error("CTransaction::CheckTransaction() : txout.nValue negative");
        }
        if (txout.nValue > MAX_AMOUNT) {
            tx.nDoSScore += 100;
            return error("CTransaction::CheckTransaction() : txout.nValue too high");
        }
        // Both terms lie in 0..MAX_AMOUNT here, so the sum cannot overflow.
        nValueOut += txout.nValue;
        // Values that pass one by one can still fail together: two outputs of MAX_AMOUNT each are
        // refused here on the second.
        if (!MoneyRange(nValueOut)) {
            tx.nDoSScore += 100;
            return error("CTransaction::CheckTransaction() : txout total out of range");
        }
    }

    std::set<COutPoint> setOutPoints;
    for (const CTxIn& txin : tx.vin) {
        // The second member is false when the outpoint is already in the set. Without this test
        // GetValueIn would add the same output twice.
        if (!setOutPoints.insert(txin.prevout).second)
            return false;
    }

    if (tx.IsCoinbase()) {
        // vin[0] exists because an empty vin returned above. Sizes 2 and 100 pass, 1 and 101 fail.
        const size_t nSize = tx.vin[0].scriptSig.size();
        if (nSize < 2 || nSize > 100) {
            tx.nDoSScore += 100;
            return error("CTransaction::CheckTransaction() : coinbase script size");
        }
    } else {
        for (const CTxIn& txin : tx.vin) {
            if (txin.prevout.IsNull()) {
                tx.nDoSScore += 10;
                return error("CTransaction::CheckTransaction() : prevout is null");
            }
        }
    }
    return true;
}

bool IsFinal(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0)
        return true;
    // Zero stands for "not given", so a caller cannot ask about height 0 or time 0 itself.
    if (nBlockHeight == 0)
        nBlockHeight = nBestHeight;
    if (nBlockTime == 0)
        nBlockTime = GetAdjustedTime();
    const int64_t nLockTime = tx.nLockTime;
    // The comparison is strict: a height lock of 100 still holds at height 100 and has passed at
    // 101.
    if (nLockTime < (tx.nLockTime < LOCKTIME_HEIGHT_LIMIT ? static_cast<int64_t>(nBlockHeight) : nBlockTime))
        return true;
    // A lock that has not passed is waived only if every input is final by itself; one that is not
    // keeps tx locked.
    for (const CTxIn& txin : tx.vin) {
        if (!txin.IsFinal())
            return false;
    }
    return true;
}

bool IsStandard(const CTransaction& tx)
{
    if (tx.nTxVersion > 1)
        return false;
    for (const CTxIn& txin : tx.vin) {
        if (txin.scriptSig.size() > MAX_STANDARD_SCRIPTSIG_SIZE)
            return false;
        if (!IsPushOnly(txin.scriptSig))
            return false;
    }
    for (const CTxOut& txout : tx.vout) {
        if (!IsStandard(txout.scriptPubKey))
            return false;
    }
    return true;
}

bool AreInputsStandard(const CTransaction& tx, const PrevTxMap& mapInputs)
{
    if (tx.IsCoinbase())
        return true;

    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const CTxOut& prev = GetOutputFor(tx.vin[i], mapInputs);

        std::vector<valtype> vSolutions;
        txnouttype whichType;
        if (!Solver(prev.scriptPubKey, whichType, vSolutions))
            return false;
        int nArgsExpected = ScriptSigArgsExpected(whichType, vSolutions);
        // Refusing a negative count here also keeps the size_t cast in the last comparison from
        // turning it into a huge number.
        if (nArgsExpected < 0)
            return false;

        std::vector<valtype> stack;
        // Runs the signature script alone on an empty stack, so what remains is just what it
        // supplies.
        if (!EvalScript(stack, tx.vin[i].scriptSig, tx, i, 0))
            return false;

        if (whichType == TXOUT_SCRIPTHASH) {
            if (stack.empty())
                return false;
            // The top stack item holds the bytes of the redeem script; the empty test above must
            // come first, as back() needs an element.
            const CScript subscript(stack.back().begin(), stack.back().end());
            std::vector<valtype> vSolutions2;
            txnouttype whichType2;
            if (!Solver(subscript, whichType2, vSolutions2))
                return false;
            // Only one level is unwrapped, so a redeem script that is itself pay-to-script-hash is
            // refused.
            if (whichType2 == TXOUT_SCRIPTHASH)
                return false;
            const int nTmp = ScriptSigArgsExpected(whichType2, vSolutions2);
            if (nTmp < 0)
                return false;
            // The counts add up: if the output's shape expects 1 item and the redeem script 2, the
            // stack must hold 3.
            nArgsExpected += nTmp;
        }

        if (stack.size() != static_cast<size_t>(nArgsExpected))
            return false;
    }
    return true;
}

// Reads only the scripts tx itself carries, not those of the outputs it spends, so no previous
// transactions are needed.
unsigned int GetLegacySigOpCount(const CTransaction& tx)
{
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin)
        nSigOps += GetSigOpCount(txin.scriptSig, false);
    for (const CTxOut& txout : tx.vout)
        nSigOps += GetSigOpCount(txout.scriptPubKey, false);
    return nSigOps;
}

unsigned int GetP2SHSigOpCount(const CTransaction& tx, const PrevTxMap& mapInputs)
{
    if (tx.IsCoinbase())
        return 0;
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prevout = GetOutputFor(txin, mapInputs);
        if (IsPayToScriptHash(prevout.scriptPubKey))
            nSigOps += GetSigOpCount(prevout.scriptPubKey, txin.scriptSig);
    }
    return nSigOps;
}

// The result refers into mapInputs and is good only while that map entry lives.
const CTxOut& GetOutputFor(const CTxIn& input, const PrevTxMap& mapInputs)
{
    auto mi = mapInputs.find(input.prevout.hash);
    if (mi == mapInputs.end())
        throw std::runtime_error("CTransaction::GetOutputFor() : prevout.hash not found");
    const CTransaction& txPrev = mi->second.second;
    if (input.prevout.n >= txPrev.vout.size())
        throw std::runtime_error("CTransaction::GetOutputFor() : prevout.n out of range");
    return txPrev.vout[input.prevout.n];
}

int64_t GetValueIn(const CTransaction& tx, const PrevTxMap& mapInputs)
{
    if (tx.IsCoinbase())
        return 0;
    int64_t nResult = 0;
    for (const CTxIn& txin : tx.vin) {
        const int64_t nValue = GetOutputFor(txin, mapInputs).nValue;
        // Both terms in 0..MAX_AMOUNT: the sum cannot overflow.
        if (!MoneyRange(nValue))
            throw std::runtime_error("CTransaction::GetValueIn() : value out of range");
        nResult += nValue;
        if (!MoneyRange(nResult))
            throw std::runtime_error("CTransaction::GetValueIn() : value out of range");
    }
    return nResult;
}

int64_t GetValueInUnchecked(const CTransaction& tx, const PrevTxMap& mapInputs)
{
    if (tx.IsCoinbase())
        return 0;
    int64_t nResult = 0;
    for (const CTxIn& txin : tx.vin)
        nResult = SaturatingAdd(nResult, GetOutputFor(txin, mapInputs).nValue);
    return nResult;
}

int64_t GetValueOut(const CTransaction& tx)
{
    int64_t nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        if (!MoneyRange(txout.nValue))
            throw std::runtime_error("CTransaction::GetValueOut() : value out of range");
        nValueOut += txout.nValue;
        if (!MoneyRange(nValueOut))
            throw std::runtime_error("CTransaction::GetValueOut() : value out of range");
    }
    return nValueOut;
}

int64_t GetMinFee(const CTransaction& tx, unsigned int nBlockSize, bool fAllowFree, GetMinFee_mode mode)
{
    (void)mode;
    const unsigned int nBytes = static_cast<unsigned int>(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));
    const unsigned int nNewBlockSize = nBlockSize + nBytes;
    // Whole division plus one: 999 bytes cost 1 unit, 1000 cost 2 and 2500 cost 3, each of
    // UNITS_PER_COIN.
    int64_t nMinFee = (1 + static_cast<int64_t>(nBytes) / 1000) * UNITS_PER_COIN;

    if (fAllowFree) {
        if (nBlockSize == 1) {
            if (nBytes < FREE_TX_SIZE_ALONE)
                nMinFee = 0;
        } else if (nNewBlockSize < FREE_TX_BLOCK_SIZE) {
            nMinFee = 0;
        }
    }

    // This follows the free rule on purpose of order: a transaction free by size still pays 2 *
    // UNITS_PER_COIN for two such small outputs.
    for (const CTxOut& txout : tx.vout) {
        if (txout.nValue < UNITS_PER_COIN)
            nMinFee += UNITS_PER_COIN;
    }

    if (nBlockSize != 1 && nNewBlockSize >= FEE_SCALE_BLOCK_SIZE) {
        // Returning here keeps the divisor below from reaching zero at exactly FEE_MAX_BLOCK_SIZE,
        // or wrapping around above it.
        if (nNewBlockSize >= FEE_MAX_BLOCK_SIZE)
            return MAX_AMOUNT;
        // The factor is a whole number: a new size of 250000 gives 500000 / 250000 = 2, 400000
        // gives 5, and 499999 gives 500000.
        nMinFee *= FEE_MAX_BLOCK_SIZE / (FEE_MAX_BLOCK_SIZE - nNewBlockSize);
    }

    if (!MoneyRange(nMinFee))
        nMinFee = MAX_AMOUNT;
    return nMinFee;
}
