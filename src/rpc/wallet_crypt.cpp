// Wallet encryption, unlocking and locking, the key-pool refill and the
// backup command.
//
// Passphrases are copied from their parameter into secure memory (room for
// 100 characters reserved first, so a common passphrase is never moved) and
// end at their first NUL character; no passphrase reaches the log.
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"
#include "rpc/util.h"

#include "hub/shutdown.h"
#include "util/args.h"
#include "util/log.h"
#include "wallet/relock.h"
#include "wallet/wallet.h"
#include "wallet/walletflush.h"

#include <stdexcept>
#include <string>

namespace {

SecureString PassphraseFromValue(const json::Value& value)
{
    SecureString strPassphrase;
    strPassphrase.reserve(100);
    strPassphrase = value.get_str().c_str();
    return strPassphrase;
}

// Read without a lock: the flag is set once and never cleared.
bool MainWalletIsCrypted()
{
    return pwalletMain != nullptr && pwalletMain->IsCrypted();
}

// The first checks of the commands of an encrypted wallet: there, a help
// request or a count other than nParams throws the usage text; on a plain
// wallet a help request is answered with true (the result is true: the
// handler returns it) and a call gets -15.
bool PlainWalletAnswersHelp(const json::Array& params, bool fHelp, size_t nParams, const char* pszUsage,
                            const char* pszCommand)
{
    if (MainWalletIsCrypted() && (fHelp || params.size() != nParams))
        throw std::runtime_error(pszUsage);
    if (fHelp)
        return true;
    if (!MainWalletIsCrypted())
        throw JSONRPCError(RPC_ERR_ENCRYPTION_STATE,
                           strprintf("Error: running with an unencrypted wallet, but %s was called.", pszCommand));
    return false;
}

} // namespace

json::Value encryptwallet(const json::Array& params, bool fHelp)
{
    static const char* const USAGE = "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.";
    if (MainWalletIsCrypted()) {
        if (fHelp)
            return true;
        throw JSONRPCError(RPC_ERR_ENCRYPTION_STATE,
                           "Error: running with an encrypted wallet, but encryptwallet was called.");
    }
    if (fHelp || params.size() != 1)
        throw std::runtime_error(USAGE);

    const SecureString strPassphrase = PassphraseFromValue(params[0]);
    if (strPassphrase.empty())
        throw std::runtime_error(USAGE);
    if (!pwalletMain->EncryptWallet(strPassphrase))
        throw JSONRPCError(RPC_ERR_ENCRYPT_FAILED, "Error: Failed to encrypt the wallet.");

    // The keys in memory are no longer what a plain run would use: the node
    // stops and the user starts it again on the encrypted file.
    StartShutdown();
    return "wallet encrypted; Lumora server stopping, restart to run with encrypted wallet";
}

json::Value walletpassphrase(const json::Array& params, bool fHelp)
{
    static const char* const USAGE =
        "walletpassphrase <passphrase> <timeout>\n"
        "Stores the wallet decryption key in memory for <timeout> seconds.";
    if (PlainWalletAnswersHelp(params, fHelp, 2, USAGE, "walletpassphrase"))
        return true;

    CWallet& wallet = *pwalletMain;
    if (!wallet.IsLocked())
        throw JSONRPCError(RPC_ERR_ALREADY_UNLOCKED, "Error: Wallet is already unlocked.");
    const SecureString strPassphrase = PassphraseFromValue(params[0]);
    if (strPassphrase.empty())
        throw std::runtime_error(USAGE);
    const int64_t nTimeout = params[1].get_int64();
    if (!wallet.Unlock(strPassphrase))
        throw JSONRPCError(RPC_ERR_PASSPHRASE, "Error: The wallet passphrase entered was incorrect.");

    StartWalletUnlockThreads(&wallet, nTimeout);
    return json::Value();
}

json::Value walletpassphrasechange(const json::Array& params, bool fHelp)
{
    static const char* const USAGE =
        "walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
        "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.";
    if (PlainWalletAnswersHelp(params, fHelp, 2, USAGE, "walletpassphrasechange"))
        return true;

    const SecureString strOldPassphrase = PassphraseFromValue(params[0]);
    const SecureString strNewPassphrase = PassphraseFromValue(params[1]);
    if (strOldPassphrase.empty() || strNewPassphrase.empty())
        throw std::runtime_error(USAGE);
    // A failure leaves the wallet locked, its pending relock cancelled.
    if (!pwalletMain->ChangeWalletPassphrase(strOldPassphrase, strNewPassphrase))
        throw JSONRPCError(RPC_ERR_PASSPHRASE, "Error: The wallet passphrase entered was incorrect.");
    return json::Value();
}

json::Value walletlock(const json::Array& params, bool fHelp)
{
    static const char* const USAGE =
        "walletlock\n"
        "Removes the wallet encryption key from memory, locking the wallet.\n"
        "After calling this method, you will need to call walletpassphrase again\n"
        "before being able to call any methods which require the wallet to be unlocked.";
    if (PlainWalletAnswersHelp(params, fHelp, 0, USAGE, "walletlock"))
        return true;
    LockWalletAndCancelRelock(*pwalletMain);
    return json::Value();
}

json::Value keypoolrefill(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("keypoolrefill\nFills the keypool." + HelpRequiringPassphrase());
    EnsureWalletIsUnlocked();

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    wallet.TopUpKeyPool();
    if (static_cast<int>(wallet.setKeyPool.size()) < GetArg("-keypool", DEFAULT_KEYPOOL_SIZE))
        throw JSONRPCError(RPC_ERR_WALLET, "Error refreshing keypool.");
    return json::Value();
}

json::Value backupwallet(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "backupwallet <destination>\n"
            "Safely copies wallet.dat to destination, which can be a directory or a path with filename.");
    const std::string strDest = params[0].get_str();
    // A copy that was not made (a destination that is the wallet file
    // itself included, which is never touched) is reported, not passed off
    // as done.
    if (!BackupWallet(*pwalletMain, strDest))
        throw JSONRPCError(RPC_ERR_WALLET, "Error: Wallet backup failed!");
    return json::Value();
}
