#include "wallet/wallettx.h"

void CWalletTx::TakeRecordValues(uint8_t fAnySpent)
{
    const auto miAccount = mapTxValues.find(VALUE_FROM_ACCOUNT);
    strSendingAccount = miAccount != mapTxValues.end() ? miAccount->second : std::string();

    vSpentFlags.clear();
    const auto miSpent = mapTxValues.find(VALUE_SPENT);
    if (miSpent != mapTxValues.end()) {
        for (char c : miSpent->second)
            vSpentFlags.push_back(c != '0' ? 1 : 0);
    } else {
        vSpentFlags.assign(vout.size(), static_cast<char>(fAnySpent));
    }
    DropRecordValues();
}

void CWalletTx::DropRecordValues()
{
    mapTxValues.erase(VALUE_FROM_ACCOUNT);
    mapTxValues.erase(VALUE_VERSION);
    mapTxValues.erase(VALUE_SPENT);
}
