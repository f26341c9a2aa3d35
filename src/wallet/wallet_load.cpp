// CWallet: loading the wallet from its file.
#include "wallet/wallet.h"

#include "util/args.h"
#include "util/log.h"
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>

WalletLoadResult CWallet::LoadWallet(bool& fFirstRunRet)
{
    if (!fHasWalletFile)
        return WALLET_LOAD_OK;
    fFirstRunRet = false;

    // A file that exists and is not empty proves itself before anything is
    // written to it: it passes the library's verification and is opened
    // without creation (the walk then wants its "version" record). Only a
    // missing or empty file is created.
    const std::filesystem::path pathWallet = GetDataDir() / strWalletFileName;
    std::error_code ec;
    const uintmax_t nFileSize = std::filesystem::file_size(pathWallet, ec);
    const bool fExisting = !ec && nFileSize > 0;
    if (!ec && nFileSize == 0) {
        // The library cannot create a database over an empty file, and it
        // holds nothing to keep.
        OutputDebugStringF("%s is empty: a new wallet file replaces it\n", strWalletFileName.c_str());
        std::filesystem::remove(pathWallet, ec);
    }

    WalletLoadResult nLoadWalletRet = WALLET_LOAD_CORRUPT;
    try {
        if (fExisting && !CDB::Verify(strWalletFileName)) {
            OutputDebugStringF("Error loading %s: the file is damaged\n", strWalletFileName.c_str());
            return WALLET_LOAD_CORRUPT;
        }
        CWalletDB walletdb(strWalletFileName, fExisting ? "r+" : "cr+");
        nLoadWalletRet = walletdb.LoadWallet(this);
    } catch (const std::exception& e) {
        OutputDebugStringF("Error loading %s: %s\n", strWalletFileName.c_str(), e.what());
        return WALLET_LOAD_CORRUPT;
    } catch (...) {
        OutputDebugStringF("Error loading %s: unknown exception\n", strWalletFileName.c_str());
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
