// The desktop's store of user settings: a list model of one row per option
// that the options dialog binds its widgets to by row (Qt::EditRole only).
// Values live in the settings store (QSettings under the identity the entry
// sets before it builds the model), in members for what only the desktop
// reads, and in the node's globals for what the running node uses: the fee
// (nTransactionFee), the UPnP flag (fUseUPnP), the database environment's
// detach flag and the proxy table.
//
// Settings keys (they persist between runs): "nDisplayUnit",
// "bDisplayAddresses", "fMinimizeToTray", "fMinimizeOnClose",
// "nTransactionFee", "language", "fUseUPnP", "fUseProxy", "addrProxy" (host,
// colon, port; IPv6 hosts in brackets), "nSocksVersion", "detachDB" and
// "bImportFinished" (set once Upgrade has moved the old wallet settings).
//
// GUI thread only; the model holds no lock and no thread. It writes the
// node's flags and fee without a lock, as the node reads them.
#ifndef LUMORA_GUI_OPTIONSMODEL_H
#define LUMORA_GUI_OPTIONSMODEL_H

#include <QAbstractListModel>
#include <QString>
#include <QVariant>

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Builds the model and calls Init.
    explicit OptionsModel(QObject* parent = nullptr);

    enum Row {
        RowStartAtStartup,    // bool, not stored: always false here
        RowMinimizeToTray,    // bool
        RowMapPortUPnP,       // bool; keeps the UPnP mapping (MapPort)
        RowMinimizeOnClose,   // bool
        RowProxyUse,          // bool
        RowProxyIP,           // QString, an IP address
        RowProxyPort,         // int
        RowProxySocksVersion, // int, 4 or 5
        RowFee,               // qint64 base units, 0..MAX_AMOUNT
        RowDisplayUnit,       // int, a DravelUnits::Unit
        RowDisplayAddresses,  // bool
        RowDetachDatabases,   // bool
        RowLanguage,          // QString, a locale name or empty; for the next start
        RowCount,
    };

    // Loads the members from the store, and the fee unless -paytxfee was
    // given; then soft-sets -upnp, -proxy and -socks (with proxy use on),
    // -detachdb and -lang from stored values, so that the command line and
    // the configuration file win over them.
    void Init();
    // Moves the settings old versions kept in the wallet file ("setting"
    // records of "wallet.dat" in the open database environment) into the
    // store, once: false at once when "bImportFinished" is set. A record is
    // erased only after the store holds its value; "bImportFinished" is set
    // only when every step succeeded, so a failed run is retried at the next
    // start (and answers false). Then applies the proxy and runs Init again.
    // Throws as CWalletDB when the wallet file cannot be opened.
    bool Upgrade();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The row's value in Qt::EditRole; invalid for other roles and rows.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // In Qt::EditRole applies value to the row at once where the running node
    // can take it. False for a start-on-login change, a proxy host that is
    // not an IP address or a fee outside 0..MAX_AMOUNT (nothing stored), and
    // when the proxy rows cannot be applied; true otherwise, and for other
    // roles (nothing stored). Emits dataChanged for every valid index.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int getDisplayUnit() const { return nDisplayUnit; }
    bool getDisplayAddresses() const { return bDisplayAddresses; }
    bool getMinimizeToTray() const { return fMinimizeToTray; }
    bool getMinimizeOnClose() const { return fMinimizeOnClose; }
    qint64 getTransactionFee() const;

Q_SIGNALS:
    // After the display unit row stored a new unit.
    void displayUnitChanged(int unit);

private:
    bool setProxyAddress(int nRow, const QVariant& value);

    int nDisplayUnit = 0;
    bool bDisplayAddresses = false;
    bool fMinimizeToTray = false;
    bool fMinimizeOnClose = false;
    QString language; // as loaded; a change acts at the next start
};

// Applies the stored proxy to the network layer: with proxy use on and a
// valid "addrProxy" (or SOCKS version 0), sets the IPv4 proxy (unless IPv4
// is limited) and, for SOCKS 5, the name proxy; true then. False, changing
// nothing, with proxy use off (a proxy already applied stays until the next
// start) or an invalid address.
bool ApplyProxySettings();

#endif // LUMORA_GUI_OPTIONSMODEL_H
