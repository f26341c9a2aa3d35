// CWallet: the spendable outputs, the three selection attempts, one
// selection, and the subset search.
#include "wallet/wallet.h"

#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "validation/tx_check.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

// The result is a pair: nBest must equal the sum of the coins flagged in vfBest, so nTotalLower
// has to be the exact sum of vValue. If no combination beats it, the answer is every coin.
void ApproximateBestSubset(const std::vector<int64_t>& vValue, int64_t nTotalLower, int64_t nTargetValue,
                           std::vector<char>& vfBest, int64_t& nBest)
{
    const size_t nCoins = vValue.size();
    vfBest.assign(nCoins, 1);
    nBest = nTotalLower;

    std::vector<char> vfIncluded(nCoins, 0);
    for (int nRep = 0; nRep < 1000 && nBest != nTargetValue; nRep++) {
        std::fill(vfIncluded.begin(), vfIncluded.end(), 0);
        int64_t nTotal = 0;
        bool fReachedTarget = false;
        // nTotal and vfIncluded carry over from the first pass, so the second only tops up what
        // chance left out. It is skipped once the target has been reached.
        for (int nPass = 0; nPass < 2 && !fReachedTarget; nPass++) {
            for (size_t i = 0; i < nCoins; i++) {
                if (nPass == 0 ? (std::rand() & 1) == 0 : vfIncluded[i] != 0)
                    continue;
                nTotal += vValue[i];
                vfIncluded[i] = 1;
                if (nTotal >= nTargetValue) {
                    fReachedTarget = true;
                    if (nTotal < nBest) {
                        nBest = nTotal;
                        std::copy(vfIncluded.begin(), vfIncluded.end(), vfBest.begin());
                    }
                    // Putting the coin back lets the scan try smaller ones in its place. With
                    // values 5, 4, 3 and target 7, taking all in turn records 5 + 4 = 9, puts the
                    // 4 back, then records 5 + 3 = 8. The exact 4 + 3 needs a repetition that
                    // skips the 5.
                    nTotal -= vValue[i];
                    vfIncluded[i] = 0;
                }
            }
        }
    }
}

void CWallet::AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed) const
{
    vCoins.clear();
    const int64_t nMinimum = nMinimumInputValue.load(std::memory_order_relaxed);
    // The order is cs_main before cs_walletData. Both are released on return, while the listed
    // outputs still point into mapWallet.
    LOCK2(cs_main, cs_walletData);
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        if (!IsFinal(wtx))
            continue;
        if (fOnlyConfirmed && !wtx.IsConfirmed())
            continue;
        if (wtx.IsCoinbase() && wtx.GetBlocksToMaturity() > 0)
            continue;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (!wtx.IsSpent(i) && ::IsMine(*this, txout.scriptPubKey) && txout.nValue >= nMinimum)
                vCoins.emplace_back(&wtx, static_cast<int>(i), wtx.GetDepthInMainChain(), entry.first);
        }
    }
}

// Tries the cheapest answers first: one exact coin, all small coins together, one larger coin,
// then the subset search. vCoins is a private copy, so shuffling it leaves the caller's list
// alone. On failure the set is empty and the value 0.
bool CWallet::SelectCoinsMinConf(int64_t nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                                 CoinSet& setCoinsRet, int64_t& nValueRet) const
{
    setCoinsRet.clear();
    nValueRet = 0;

    // A forward Fisher-Yates shuffle from the cryptographic generator.
    for (size_t i = 0; i + 1 < vCoins.size(); i++) {
        // The draw covers the slots from i to the end: with 3 coins, first 3 choices, then 2.
        // Equal values later keep this random order, because the sort is stable.
        const size_t j = i + static_cast<size_t>(GetRandInt(static_cast<int>(vCoins.size() - i)));
        std::swap(vCoins[i], vCoins[j]);
    }

    // This pointer and those in vSmall refer to elements of vCoins, which must not be reordered or
    // resized from here on.
    const COutput* pLowestLarger = nullptr;
    int64_t nLowestLarger = std::numeric_limits<int64_t>::max();
    std::vector<const COutput*> vSmall;
    int64_t nTotalLower = 0;

    for (const COutput& output : vCoins) {
        const int nRequired = output.pWalletTx->SpendsOwnCoins() ? nConfMine : nConfTheirs;
        if (output.nDepth < nRequired)
            continue;
        const int64_t nValue = output.Value();
        if (nValue == nTargetValue) {
            setCoinsRet.emplace(output.pWalletTx, output.nOutIndex, output.hashTx);
            nValueRet = nValue;
            return true;
        }
        // Coins slightly above the target still count as small. Measured in UNITS_PER_CENT, with a
        // target of 10 a coin of 10.5 is small, while one of 11 competes for lowest larger.
        if (nValue < nTargetValue + UNITS_PER_CENT) {
            vSmall.push_back(&output);
            nTotalLower += nValue;
        } else if (nValue < nLowestLarger) {
            pLowestLarger = &output;
            nLowestLarger = nValue;
        }
    }

    if (nTotalLower == nTargetValue) {
        for (const COutput* pOutput : vSmall) {
            setCoinsRet.emplace(pOutput->pWalletTx, pOutput->nOutIndex, pOutput->hashTx);
            nValueRet += pOutput->Value();
        }
        return true;
    }

    // The small coins cannot pay even together, so a single larger coin is the one way left at
    // these depths.
    if (nTotalLower < nTargetValue) {
        if (pLowestLarger == nullptr)
            return false;
        setCoinsRet.emplace(pLowestLarger->pWalletTx, pLowestLarger->nOutIndex, pLowestLarger->hashTx);
        nValueRet = nLowestLarger;
        return true;
    }

    // The subset search, over the small coins largest first.
    std::stable_sort(vSmall.begin(), vSmall.end(),
                     [](const COutput* a, const COutput* b) { return a->Value() > b->Value(); });
    // vValue runs parallel to vSmall, so vfBest[i] speaks of vSmall[i]. Sorting either one alone
    // after this would select the wrong coins.
    std::vector<int64_t> vValue;
    vValue.reserve(vSmall.size());
    for (const COutput* pOutput : vSmall)
        vValue.push_back(pOutput->Value());
    std::vector<char> vfBest;
    int64_t nBest = 0;
    ApproximateBestSubset(vValue, nTotalLower, nTargetValue, vfBest, nBest);
    // Without an exact hit, the search runs again for a total that leaves change of at least
    // UNITS_PER_CENT. It overwrites the first result, hence the check that the small coins can
    // reach the raised target.
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + UNITS_PER_CENT)
        ApproximateBestSubset(vValue, nTotalLower, nTargetValue + UNITS_PER_CENT, vfBest, nBest);

    // The larger coin wins when it costs no more than the subset, or when the subset would leave
    // tiny change. In UNITS_PER_CENT, for target 10 and larger coin 15, small coins of 6 and 4.4
    // leave 0.4, so the 15 is spent; a subset of 12 would be kept.
    if (pLowestLarger != nullptr &&
        (nLowestLarger <= nBest || (nBest != nTargetValue && nBest < nTargetValue + UNITS_PER_CENT))) {
        setCoinsRet.emplace(pLowestLarger->pWalletTx, pLowestLarger->nOutIndex, pLowestLarger->hashTx);
        nValueRet = nLowestLarger;
        return true;
    }

    std::string strChosen;
    for (size_t i = 0; i < vSmall.size(); i++) {
        if (!vfBest[i])
            continue;
        setCoinsRet.emplace(vSmall[i]->pWalletTx, vSmall[i]->nOutIndex, vSmall[i]->hashTx);
        nValueRet += vValue[i];
        strChosen += FormatMoney(vValue[i]) + " ";
    }
    OutputDebugStringF("SelectCoins() best subset: %stotal %s\n", strChosen.c_str(), FormatMoney(nBest).c_str());
    return true;
}

bool CWallet::SelectCoins(int64_t nTargetValue, CoinSet& setCoinsRet, int64_t& nValueRet) const
{
    std::vector<COutput> vCoins;
    AvailableCoins(vCoins, true);
    // Attempts go from strict to lenient and stop at the first success: other people's coins need
    // depth 6, then 1, and last the wallet's own may have depth 0. Each attempt clears the results
    // of the one before.
    return SelectCoinsMinConf(nTargetValue, 1, 6, vCoins, setCoinsRet, nValueRet) ||
           SelectCoinsMinConf(nTargetValue, 1, 1, vCoins, setCoinsRet, nValueRet) ||
           SelectCoinsMinConf(nTargetValue, 0, 1, vCoins, setCoinsRet, nValueRet);
}
