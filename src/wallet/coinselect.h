// Coin selection: the wallet outputs offered to fund a payment (COutput),
// the selected set (ordered by transaction hash, then output index, so the
// inputs of a payment come out in a reproducible order) and the randomised
// search for the subset of small coins that comes closest above a target.
//
// The search's coin flips come from the C library's rand(), which the program
// never seeds; the shuffle before a selection uses the cryptographic
// generator (GetRandInt). CWallet::AvailableCoins, SelectCoins and
// SelectCoinsMinConf are members of CWallet (wallet.h, coinselect.cpp).
#ifndef LUMORA_WALLET_COINSELECT_H
#define LUMORA_WALLET_COINSELECT_H

#include "serialize/uint256.h"
#include "util/amount.h"
#include "wallet/wallettx.h"

#include <cstdint>
#include <set>
#include <vector>

// One spendable output: output nOutIndex of *pWalletTx (a record of the
// wallet's mapWallet, whose hash is hashTx), at depth nDepth when listed.
// Valid while the wallet's records are neither added nor erased.
class COutput
{
public:
    const CWalletTx* pWalletTx;
    int nOutIndex;
    int nDepth;
    uint256 hashTx;

    COutput(const CWalletTx* pWalletTxIn, int nOutIndexIn, int nDepthIn, const uint256& hashTxIn)
        : pWalletTx(pWalletTxIn), nOutIndex(nOutIndexIn), nDepth(nDepthIn), hashTx(hashTxIn) {}

    int64_t Value() const { return pWalletTx->vout[nOutIndex].nValue; }
};

// One selected coin: output nOut of *pWalletTx, whose hash is hashTx.
class CSelectedCoin
{
public:
    const CWalletTx* pWalletTx;
    unsigned int nOut;
    uint256 hashTx;

    CSelectedCoin(const CWalletTx* pWalletTxIn, unsigned int nOutIn, const uint256& hashTxIn)
        : pWalletTx(pWalletTxIn), nOut(nOutIn), hashTx(hashTxIn) {}

    int64_t Value() const { return pWalletTx->vout[nOut].nValue; }

    // By (hashTx, nOut).
    friend bool operator<(const CSelectedCoin& a, const CSelectedCoin& b)
    {
        if (a.hashTx != b.hashTx)
            return a.hashTx < b.hashTx;
        return a.nOut < b.nOut;
    }
};

typedef std::set<CSelectedCoin> CoinSet;

// Up to 1000 repetitions of at most two passes over vValue (the small coins'
// values, largest first, totalling nTotalLower): the first pass takes each
// coin on an odd rand(), the second every coin not yet taken; whenever the
// running total reaches nTargetValue, a total below the best so far becomes
// the best (its coins flagged in vfBest) and the coin is put back. Stops
// early once the best equals the target. vfBest starts all set with
// nBest = nTotalLower. Allocates only vfBest and one working vector.
void ApproximateBestSubset(const std::vector<int64_t>& vValue, int64_t nTotalLower, int64_t nTargetValue,
                           std::vector<char>& vfBest, int64_t& nBest);

#endif // LUMORA_WALLET_COINSELECT_H
