// CWallet: loading the wallet from its file.
#include "wallet/wallet.h"

#include "util/log.h"
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <exception>

WalletLoadResult CWallet::LoadWallet(bool& fFirstRunRet)
{
    if (!fHasWalletFile)
        return WALLET_LOAD_OK;
    fFirstRunRet = false;

    WalletLoadResult nLoadWalletRet = WALLET_LOAD_CORRUPT;
    try {
        CWalletDB walletdb(strWalletFileName, "cr+");
        nLoadWalletRet = walletdb.LoadWallet(this);
    } catch (const std::exception& e) {
        OutputDebugStringF("Error loading %s: %s\n", strWalletFileName.c_str(), e.what());
        return WALLET_LOAD_CORRUPT;
    }

    if (nLoadWalletRet == WALLET_LOAD_NEED_REWRITE) {
        // The key pool of an old encrypted file may hold keys written in the
        // clear: a fresh copy without it.
        static const char POOL_PREFIX[] = {0x04, 'p', 'o', 'o', 'l', 0};
        if (CDB::Rewrite(strWalletFileName, POOL_PREFIX)) {
            LOCK(cs_walletData);
            setKeyPool.clear();
        }
        return nLoadWalletRet;
    }
    if (nLoadWalletRet != WALLET_LOAD_OK)
        return nLoadWalletRet;

    {
        LOCK(cs_walletData);
        fFirstRunRet = !vchDefaultPubKey.IsValid();
    }
    StartWalletFlushThread(strWalletFileName);
    return WALLET_LOAD_OK;
}
