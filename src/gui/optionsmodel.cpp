/*
 * Loads the desktop's options from the settings store and passes edits on to members, node globals
 * or the proxy table. Init runs at construction and hands stored node options on as soft-set
 * arguments, while setData handles later edits and acts on the running node directly. Proxy edits
 * go to the store first, because ApplyProxySettings reads the address, the version and the on/off
 * switch back from there. The IP and port rows, by contrast, are read from the proxy table.
 */
#include "gui/optionsmodel.h"

#include "db/db.h"
#include "gui/dravelunits.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel_testing.h"
#include "gui/settingsvalue.h"
#include "net/discover.h"
#include "net/localaddr.h"
#include "netbase/netbase.h"
#include "netbase/proxy.h"
#include "util/amount.h"
#include "util/args.h"
#include "wallet/wallet.h"

#include <QSettings>

#include <cstdint>

namespace {

// Null makes CallMapPort use the real MapPort.
void (*pfnMapPortForTest)() = nullptr;

void CallMapPort()
{
    if (pfnMapPortForTest != nullptr)
        pfnMapPortForTest();
    else
        MapPort();
}

const char* const DEFAULT_PROXY_HOST = "127.0.0.1";
const uint16_t DEFAULT_PROXY_PORT = 9050;

// The applied IPv4 proxy, or the default one when none is applied.
CService AppliedProxy()
{
    CService addrProxy(CNetAddr(DEFAULT_PROXY_HOST), DEFAULT_PROXY_PORT);
    GetProxy(NET_IP4, addrProxy);
    return addrProxy;
}

// Both ends are allowed: 0 and MAX_AMOUNT pass, -1 and MAX_AMOUNT + 1 do not. Init and setData
// share this test, so a stored fee and an edited one obey the same limits.
bool IsFeeInRange(qint64 nFee)
{
    return nFee >= 0 && nFee <= MAX_AMOUNT;
}

} // namespace

void SetMapPortForTest(void (*pfnMapPort)())
{
    pfnMapPortForTest = pfnMapPort;
}

OptionsModel::OptionsModel(QObject* parent) : QAbstractListModel(parent)
{
    Init();
}

// Overwrites the members from the store on each run, so a second call picks up values written
// since the first. A missing UPnP, proxy, SOCKS or detach key sets no argument, which leaves the
// choice to whatever the node uses without one.
void OptionsModel::Init()
{
    QSettings settings;

    nDisplayUnit = SettingInt(settings, QStringLiteral("nDisplayUnit"), DravelUnits::Coin);
    bDisplayAddresses = SettingBool(settings, QStringLiteral("bDisplayAddresses"), false);
    fMinimizeToTray = SettingBool(settings, QStringLiteral("fMinimizeToTray"), false);
    fMinimizeOnClose = SettingBool(settings, QStringLiteral("fMinimizeOnClose"), false);
    // -paytxfee, read by start-up, wins over the store; Upgrade's second
    // Init must not undo it.
    if (!IsArgSet("-paytxfee")) {
        // A stored fee out of range is dropped, not clamped: MAX_AMOUNT + 1 gives 0, not
        // MAX_AMOUNT.
        const qint64 nFee = SettingInt64(settings, QStringLiteral("nTransactionFee"), 0);
        nTransactionFee = IsFeeInRange(nFee) ? nFee : 0;
    }
    language = SettingString(settings, QStringLiteral("language"));

    if (settings.contains(QStringLiteral("fUseUPnP")))
        SoftSetBoolArg("-upnp", SettingBool(settings, QStringLiteral("fUseUPnP"), true));
    // With proxy use off, a stored address or version stays in the store and becomes no argument.
    const bool fUseProxy = SettingBool(settings, QStringLiteral("fUseProxy"), false);
    if (settings.contains(QStringLiteral("addrProxy")) && fUseProxy)
        SoftSetArg("-proxy", SettingString(settings, QStringLiteral("addrProxy")).toStdString());
    if (settings.contains(QStringLiteral("nSocksVersion")) && fUseProxy)
        SoftSetArg("-socks", std::to_string(SettingInt(settings, QStringLiteral("nSocksVersion"), 5)));
    if (settings.contains(QStringLiteral("detachDB")))
        SoftSetBoolArg("-detachdb", SettingBool(settings, QStringLiteral("detachDB"), false));
    if (!language.isEmpty())
        SoftSetArg("-lang", language.toStdString());
}

int OptionsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows hang under the invalid root index, and a valid parent has no
    // children.
    return parent.isValid() ? 0 : RowCount;
}

qint64 OptionsModel::getTransactionFee() const
{
    return nTransactionFee;
}

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::EditRole || !index.isValid())
        return QVariant();
    QSettings settings;
    switch (index.row()) {
    case RowStartAtStartup: return GUIUtil::GetStartOnSystemStartup();
    case RowMinimizeToTray: return fMinimizeToTray;
    // The stored choice comes first, then -upnp, then true.
    case RowMapPortUPnP: return SettingBool(settings, QStringLiteral("fUseUPnP"), GetBoolArg("-upnp", true));
    case RowMinimizeOnClose: return fMinimizeOnClose;
    case RowProxyUse: return SettingBool(settings, QStringLiteral("fUseProxy"), false);
    case RowProxyIP: return QString::fromStdString(AppliedProxy().ToStringIP());
    case RowProxyPort: return static_cast<int>(AppliedProxy().GetPort());
    case RowProxySocksVersion: return SettingInt(settings, QStringLiteral("nSocksVersion"), 5);
    case RowFee: return static_cast<qint64>(nTransactionFee);
    case RowDisplayUnit: return nDisplayUnit;
    case RowDisplayAddresses: return bDisplayAddresses;
    case RowDetachDatabases: return static_cast<bool>(drvdb.fDetachFiles);
    // Read from the store, since setData leaves the member at the value Init loaded.
    case RowLanguage: return SettingString(settings, QStringLiteral("language"));
    default: return QVariant();
    }
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= RowCount)
        return false;
    bool fSuccessful = true;
    if (role == Qt::EditRole) {
        QSettings settings;
        switch (index.row()) {
        case RowStartAtStartup:
            fSuccessful = GUIUtil::SetStartOnSystemStartup(value.toBool());
            break;
        case RowMinimizeToTray:
            fMinimizeToTray = value.toBool();
            settings.setValue(QStringLiteral("fMinimizeToTray"), fMinimizeToTray);
            break;
        case RowMapPortUPnP:
            // The flag and the store are both updated before CallMapPort, so whatever it runs
            // finds the new choice.
            fUseUPnP = value.toBool();
            settings.setValue(QStringLiteral("fUseUPnP"), value.toBool());
            CallMapPort();
            break;
        case RowMinimizeOnClose:
            fMinimizeOnClose = value.toBool();
            settings.setValue(QStringLiteral("fMinimizeOnClose"), fMinimizeOnClose);
            break;
        case RowProxyUse:
            // Must be stored before ApplyProxySettings reads it back. The result is not passed on:
            // switching the proxy off makes ApplyProxySettings answer false, yet the edit has
            // succeeded.
            settings.setValue(QStringLiteral("fUseProxy"), value.toBool());
            ApplyProxySettings();
            break;
        case RowProxyIP:
        case RowProxyPort:
            fSuccessful = setProxyAddress(index.row(), value);
            break;
        case RowProxySocksVersion:
            settings.setValue(QStringLiteral("nSocksVersion"), value.toInt());
            ApplyProxySettings();
            break;
        case RowFee: {
            // Text that is no number, such as "abc", clears fOk and is refused like a fee out of
            // range.
            bool fOk = false;
            const qint64 nFee = value.toLongLong(&fOk);
            if (!fOk || !IsFeeInRange(nFee)) {
                fSuccessful = false;
                // Leaves only the switch, so dataChanged still goes out and a view reads the
                // unchanged fee again.
                break;
            }
            nTransactionFee = nFee;
            settings.setValue(QStringLiteral("nTransactionFee"), nFee);
            break;
        }
        case RowDisplayUnit:
            nDisplayUnit = value.toInt();
            settings.setValue(QStringLiteral("nDisplayUnit"), nDisplayUnit);
            // Sent last, so a receiver that calls getDisplayUnit already gets the new unit.
            Q_EMIT displayUnitChanged(nDisplayUnit);
            break;
        case RowDisplayAddresses:
            bDisplayAddresses = value.toBool();
            settings.setValue(QStringLiteral("bDisplayAddresses"), bDisplayAddresses);
            break;
        case RowDetachDatabases:
            drvdb.SetDetachFiles(value.toBool());
            settings.setValue(QStringLiteral("detachDB"), value.toBool());
            break;
        case RowLanguage:
            settings.setValue(QStringLiteral("language"), value.toString());
            break;
        default:
            break;
        }
    }
    Q_EMIT dataChanged(index, index);
    return fSuccessful;
}

bool OptionsModel::setProxyAddress(int nRow, const QVariant& value)
{
    CService addrProxy = AppliedProxy();
    if (nRow == RowProxyIP) {
        // A host that is no IP address is refused before anything is stored:
        // stored, it would also fail the next start on -proxy.
        const CNetAddr addrHost(value.toString().toStdString());
        if (!addrHost.IsValid())
            return false;
        addrProxy.SetIP(addrHost);
    } else {
        addrProxy.SetPort(static_cast<uint16_t>(value.toInt()));
    }
    QSettings().setValue(QStringLiteral("addrProxy"), QString::fromStdString(addrProxy.ToStringIPPort()));
    return ApplyProxySettings();
}

bool ApplyProxySettings()
{
    QSettings settings;
    // The fallback text repeats DEFAULT_PROXY_HOST and DEFAULT_PROXY_PORT, so a change to either
    // constant must be made here too.
    const CService addrProxy(SettingString(settings, QStringLiteral("addrProxy"), QStringLiteral("127.0.0.1:9050")).toStdString());
    const int nSocksVersion = SettingInt(settings, QStringLiteral("nSocksVersion"), 5);
    if (!SettingBool(settings, QStringLiteral("fUseProxy"), false))
        return false;
    if (nSocksVersion != 0 && !addrProxy.IsValid())
        return false;
    if (!IsLimited(NET_IP4))
        SetProxy(NET_IP4, addrProxy, nSocksVersion);
    // Version 4 stops at the IPv4 proxy; version 5 also sets the name proxy, even when IPv4 is
    // limited.
    if (nSocksVersion > 4)
        SetNameProxy(addrProxy, nSocksVersion);
    return true;
}
