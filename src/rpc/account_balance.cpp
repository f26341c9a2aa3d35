/*
 * Reads account names from parameters and computes an account's balance by walking the whole
 * wallet, then adding the stored moves. The shorter balance form just opens a database handle for
 * the other.
 */
#include "rpc/account_balance.h"

#include "jsonrpc/protocol.h"
#include "util/amount.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

std::string AccountFromValue(const json::Value& value)
{
    const std::string strAccount = value.get_str();
    if (strAccount == "*")
        throw JSONRPCError(RPC_ERR_ACCOUNT_NAME, "Invalid account name");
    return strAccount;
}

int64_t GetAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth)
{
    int64_t nBalance = 0;
    {
        // Keeps mapWallet from changing during the walk.
        LOCK(pwalletMain->cs_walletData);
        for (const auto& [hash, wtx] : pwalletMain->mapWallet) {
            if (!IsFinal(wtx))
                continue;
            int64_t nGenerated = 0, nReceived = 0, nSent = 0, nFee = 0;
            wtx.GetAccountAmounts(strAccount, nGenerated, nReceived, nSent, nFee);
            // Depth limits receipts only: with nMinDepth 6, a receipt at depth 2 is left out,
            // while a send at depth 2 is still subtracted below.
            if (nReceived != 0 && wtx.GetDepthInMainChain() >= nMinDepth)
                nBalance = SaturatingAdd(nBalance, nReceived);
            nBalance = SaturatingAdd(nBalance, nGenerated);
            nBalance = SaturatingAdd(nBalance, -nSent);
            nBalance = SaturatingAdd(nBalance, -nFee);
        }
    }
    return SaturatingAdd(nBalance, walletdb.GetAccountCreditDebit(strAccount));
}

int64_t GetAccountBalance(const std::string& strAccount, int nMinDepth)
{
    CWalletDB walletdb(pwalletMain->strWalletFileName, "r+");
    return GetAccountBalance(walletdb, strAccount, nMinDepth);
}
