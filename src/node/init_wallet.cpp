// Start-up steps of the main wallet: loading, the version, and the default
// key of a first run.
#include "node/init_steps.h"

#include "hub/ui_interface.h"
#include "node/init.h"
#include "util/args.h"
#include "util/log.h"
#include "util/random.h"
#include "util/version.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

namespace {

// The version the wallet may reach: -upgradewallet (its default: whether
// this is a first run) read as a number, where 0 (also the bare option)
// upgrades at once to the latest version and allows up to this client's.
void UpgradeWallet(bool fFirstRun, std::string& strErrors)
{
    if (!GetBoolArg("-upgradewallet", fFirstRun))
        return;
    int nMaxVersion = static_cast<int>(GetArg("-upgradewallet", int64_t{0}));
    if (nMaxVersion == 0) {
        OutputDebugStringF("Performing wallet upgrade to %i\n", static_cast<int>(WALLET_FEATURE_LATEST));
        pwalletMain->SetMinVersion(WALLET_FEATURE_LATEST);
        nMaxVersion = CLIENT_VERSION_NUMBER;
    } else {
        OutputDebugStringF("Allowing wallet upgrade up to %i\n", nMaxVersion);
    }
    bool fDowngrade;
    {
        LOCK(pwalletMain->cs_walletData);
        fDowngrade = nMaxVersion < pwalletMain->nFeatureVersion;
    }
    if (fDowngrade)
        strErrors += _("Cannot downgrade wallet") + "\n";
    pwalletMain->SetMaxVersion(nMaxVersion);
}

// A first run's default key: a fresh key (the default key itself is not
// reused), labelled "" in the address book.
void CreateDefaultKey(std::string& strErrors)
{
    RandAddSeedPerfmon();
    CPubKey newDefaultKey;
    if (!pwalletMain->GetKeyFromPool(newDefaultKey, false))
        strErrors += _("Cannot initialize keypool") + "\n";
    pwalletMain->SetDefaultKey(newDefaultKey);
    if (!pwalletMain->SetAddressBookName(CDestination(newDefaultKey.GetKeyID()), ""))
        strErrors += _("Cannot write default address") + "\n";
}

} // namespace

bool LoadWalletStep(std::string& strErrors)
{
    uiInterface.InitMessage(_("Loading wallet..."));
    OutputDebugStringF("Loading wallet...\n");
    const int64_t nStart = GetTimeMillis();
    bool fFirstRun = true;
    pwalletMain = new CWallet("wallet.dat");
    switch (pwalletMain->LoadWallet(fFirstRun)) {
    case WALLET_LOAD_OK:
        break;
    case WALLET_LOAD_CORRUPT:
        // Nothing more touches the file: start-up ends here.
        strErrors += _("Error loading wallet.dat: Wallet corrupted") + "\n" +
                     _("The file was left as it is; the keys in it may still be recoverable with db5.3_dump -r.") +
                     "\n";
        OutputDebugStringF("%s", strErrors.c_str());
        return ShowInitError(strErrors);
    case WALLET_LOAD_TOO_NEW:
        strErrors += _("Error loading wallet.dat: Wallet requires newer version of Lumora") + "\n";
        break;
    case WALLET_LOAD_NEED_REWRITE:
        strErrors += _("Wallet needed to be rewritten: restart Lumora to complete") + "\n";
        OutputDebugStringF("%s", strErrors.c_str());
        return ShowInitError(strErrors);
    default:
        strErrors += _("Error loading wallet.dat") + "\n";
        break;
    }

    UpgradeWallet(fFirstRun, strErrors);
    if (fFirstRun)
        CreateDefaultKey(strErrors);

    OutputDebugStringF("%s", strErrors.c_str());
    OutputDebugStringF(" wallet      %15lldms\n", static_cast<long long>(GetTimeMillis() - nStart));
    return true;
}
