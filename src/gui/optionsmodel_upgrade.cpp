// OptionsModel::Upgrade: the one-time move of the settings that old versions
// kept as "setting" records in the wallet file.
#include "gui/optionsmodel.h"

#include "gui/settingsvalue.h"
#include "net/protocol.h"
#include "netbase/netbase.h"
#include "util/log.h"
#include "wallet/walletdb.h"

#include <QSettings>

#include <cstdint>

namespace {

// Stores value under strKey and, once the store holds it, erases the wallet
// record of the same name. False when either fails (the record then stays).
bool MoveSetting(QSettings& settings, CWalletDB& walletdb, const char* pszKey, const QVariant& value)
{
    settings.setValue(QLatin1String(pszKey), value);
    if (!SyncSettings(settings)) {
        OutputDebugStringF("OptionsModel::Upgrade : cannot store %s in the settings\n", pszKey);
        return false;
    }
    if (!walletdb.EraseSetting(pszKey)) {
        OutputDebugStringF("OptionsModel::Upgrade : cannot erase the wallet setting %s\n", pszKey);
        return false;
    }
    return true;
}

} // namespace

bool OptionsModel::Upgrade()
{
    QSettings settings;
    if (settings.contains(QStringLiteral("bImportFinished")))
        return false;

    CWalletDB walletdb("wallet.dat");
    bool fAllMoved = true;

    for (const char* pszKey : {"nDisplayUnit", "nTransactionFee"}) {
        int32_t nValue = 0;
        if (walletdb.ReadSetting(pszKey, nValue))
            fAllMoved &= MoveSetting(settings, walletdb, pszKey, static_cast<int>(nValue));
    }
    for (const char* pszKey : {"bDisplayAddresses", "fMinimizeToTray", "fMinimizeOnClose", "fUseProxy", "fUseUPnP"}) {
        bool fValue = false;
        if (walletdb.ReadSetting(pszKey, fValue))
            fAllMoved &= MoveSetting(settings, walletdb, pszKey, fValue);
    }
    // Old wallets kept the proxy as a CAddress, older ones as a CService.
    CAddress addrProxyAddress;
    CService addrProxyService;
    if (walletdb.ReadSetting("addrProxy", addrProxyAddress))
        fAllMoved &= MoveSetting(settings, walletdb, "addrProxy",
                                 QString::fromStdString(addrProxyAddress.ToStringIPPort()));
    else if (walletdb.ReadSetting("addrProxy", addrProxyService))
        fAllMoved &= MoveSetting(settings, walletdb, "addrProxy",
                                 QString::fromStdString(addrProxyService.ToStringIPPort()));

    ApplyProxySettings();
    Init();
    walletdb.Close();

    if (!fAllMoved)
        return false;
    settings.setValue(QStringLiteral("bImportFinished"), true);
    if (!SyncSettings(settings)) {
        OutputDebugStringF("OptionsModel::Upgrade : cannot store bImportFinished in the settings\n");
        return false;
    }
    return true;
}
