// The options model on the test's own settings store: defaults, each row's
// value, key and effect, the command line against stored values, the proxy
// rows, the fee, the UPnP row through its seam (no test starts a UPnP
// discovery: it multicasts beyond loopback), and Upgrade on a wallet file
// with old "setting" records.
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/optionsmodel_testing.h"

#include "db/db.h"
#include "gui_test_util.h"
#include "net/discover.h"
#include "net/localaddr.h"
#include "net/protocol.h"
#include "netbase/proxy.h"
#include "util/amount.h"
#include "util/args.h"
#include "util/flags.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Builds the model on first use, so a test can prepare QSettings and mapArgs before the
// constructor reads them. Data() and Set() go through the model's edit role, while Stored() and
// Store() reach the settings directly, which lets a test compare what the model says with what was
// written. AppliedProxy() and NameProxy() read the proxies in effect in the network code. The
// upgrade fixture further down adds a wallet file with records for Upgrade() to move.
class OptionsModelTest : public OptionsNodeTest
{
protected:
    void TearDown() override
    {
        model.reset();
        OptionsNodeTest::TearDown();
    }

    // Values stored before the first call are seen by the constructor. After model.reset() the
    // next call builds a new model, which stands for a new program start; references from before
    // are then dead.
    OptionsModel& Model()
    {
        if (!model) {
            model = std::make_unique<OptionsModel>();
            AttachModelTester(model.get());
        }
        return *model;
    }

    QVariant Data(int nRow) { return Model().data(Model().index(nRow, 0), Qt::EditRole); }
    bool Set(int nRow, const QVariant& value) { return Model().setData(Model().index(nRow, 0), value, Qt::EditRole); }
    static QVariant Stored(const char* pszKey) { return QSettings().value(QLatin1String(pszKey)); }
    static void Store(const char* pszKey, const QVariant& value) { QSettings().setValue(QLatin1String(pszKey), value); }

    // With no IPv4 proxy set this returns a default CService, so a comparison with an expected
    // address fails in the ordinary way.
    static CService AppliedProxy()
    {
        CService addr;
        return GetProxy(NET_IP4, addr) ? addr : CService();
    }
    // The result of the lookup is dropped, and without a name proxy the entry stays as
    // constructed. Tests for its absence ask GetNameProxy() instead.
    static proxyType NameProxy()
    {
        proxyType proxy;
        GetNameProxyEntry(proxy);
        return proxy;
    }

    std::unique_ptr<OptionsModel> model;
};

TEST_F(OptionsModelTest, FreshDefaults)
{
    EXPECT_EQ(Model().rowCount(), 13);
    // An item has no children: the model is a flat list.
    EXPECT_EQ(Model().rowCount(Model().index(0, 0)), 0);
    struct Case {
        int nRow;
        QVariant value;
    };
    const Case cases[] = {
        {OptionsModel::RowStartAtStartup, false},
        {OptionsModel::RowMinimizeToTray, false},
        {OptionsModel::RowMapPortUPnP, true}, // -upnp defaults to true
        {OptionsModel::RowMinimizeOnClose, false},
        {OptionsModel::RowProxyUse, false},
        {OptionsModel::RowProxyIP, QStringLiteral("127.0.0.1")},
        {OptionsModel::RowProxyPort, 9050},
        {OptionsModel::RowProxySocksVersion, 5},
        {OptionsModel::RowFee, qint64{0}},
        {OptionsModel::RowDisplayUnit, 0},
        {OptionsModel::RowDisplayAddresses, false},
        {OptionsModel::RowDetachDatabases, false},
        {OptionsModel::RowLanguage, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRow);
        const QVariant value = Data(c.nRow);
        EXPECT_EQ(value, c.value);
        // QVariant compares numbers across types, so an int 0 would equal the fee's qint64 0. The
        // type therefore needs its own check.
        EXPECT_EQ(value.metaType(), c.value.metaType());
    }
    EXPECT_EQ(Model().getDisplayUnit(), 0);
    EXPECT_FALSE(Model().getDisplayAddresses());
    EXPECT_FALSE(Model().getMinimizeToTray());
    EXPECT_FALSE(Model().getMinimizeOnClose());
    EXPECT_EQ(Model().getTransactionFee(), 0);
    EXPECT_TRUE(QSettings().allKeys().isEmpty()); // reading stores nothing
    // The UPnP row shows true from the default alone; a default is not turned into an option.
    EXPECT_FALSE(IsArgSet("-upnp"));
    EXPECT_FALSE(IsArgSet("-proxy"));
    EXPECT_FALSE(IsArgSet("-lang"));
}

TEST_F(OptionsModelTest, EachRowValueKeyAndEffect)
{
    // One write and what must follow from it: the return value, the stored key and value, and a
    // check of the effect on the running program.
    struct Case {
        int nRow;
        QVariant value;
        const char* pszKey; // null: nothing stored
        QVariant stored;
        bool fResult;
        std::function<bool(OptionsModel&)> effect;
    };
    // The cases share one model, and their order matters. The UPnP rows expect the first and then
    // the second MapPort call, and the SOCKS version case expects the name proxy that the proxy
    // use case set with version 5. The startup row is the odd one: it returns false, stores
    // nothing and leaves startup off.
    const Case cases[] = {
        {OptionsModel::RowStartAtStartup, true, nullptr, {}, false,
         [](OptionsModel& m) { return !GUIUtil::GetStartOnSystemStartup(); }},
        {OptionsModel::RowMinimizeToTray, true, "fMinimizeToTray", true, true,
         [](OptionsModel& m) { return m.getMinimizeToTray(); }},
        {OptionsModel::RowMapPortUPnP, true, "fUseUPnP", true, true,
         [](OptionsModel&) { return fUseUPnP && MapPortCalls() == 1; }},
        {OptionsModel::RowMapPortUPnP, false, "fUseUPnP", false, true,
         [](OptionsModel&) { return !fUseUPnP && MapPortCalls() == 2; }},
        {OptionsModel::RowMinimizeOnClose, true, "fMinimizeOnClose", true, true,
         [](OptionsModel& m) { return m.getMinimizeOnClose(); }},
        {OptionsModel::RowProxyUse, true, "fUseProxy", true, true,
         [](OptionsModel&) { return AppliedProxy().ToStringIPPort() == "127.0.0.1:9050"; }},
        {OptionsModel::RowProxySocksVersion, 4, "nSocksVersion", 4, true,
         [](OptionsModel&) { return NameProxy().nSocksVersion == 5; }}, // set before, kept
        {OptionsModel::RowFee, qint64{100000}, "nTransactionFee", qint64{100000}, true,
         [](OptionsModel& m) { return nTransactionFee == 100000 && m.getTransactionFee() == 100000; }},
        {OptionsModel::RowDisplayUnit, 2, "nDisplayUnit", 2, true,
         [](OptionsModel& m) { return m.getDisplayUnit() == 2; }},
        {OptionsModel::RowDisplayAddresses, true, "bDisplayAddresses", true, true,
         [](OptionsModel& m) { return m.getDisplayAddresses(); }},
        {OptionsModel::RowDetachDatabases, true, "detachDB", true, true,
         [](OptionsModel&) { return drvdb.fDetachFiles.load(); }},
        {OptionsModel::RowLanguage, QStringLiteral("de_DE"), "language", QStringLiteral("de_DE"), true,
         [](OptionsModel&) { return !IsArgSet("-lang"); }}, // for the next start
    };
    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.nRow << " " << c.value.toString().toStdString());
        changed.clear();
        EXPECT_EQ(Set(c.nRow, c.value), c.fResult);
        // The signal comes even when setData() returns false, as for the startup row.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), c.nRow);
        if (c.pszKey != nullptr) {
            // Compared as text because QSettings may hand a value back in another type than it was
            // given, such as a string for a number.
            EXPECT_EQ(Stored(c.pszKey).toString(), c.stored.toString());
            if (c.nRow != OptionsModel::RowProxyUse) {
                EXPECT_EQ(Data(c.nRow).toString(), c.value.toString());
            }
        }
        EXPECT_TRUE(c.effect(Model()));
    }
    EXPECT_FALSE(QSettings().contains(QStringLiteral("bImportFinished")));
    EXPECT_EQ(QSettings().allKeys().size(), 10);
}

TEST_F(OptionsModelTest, CommandLineBeatsStoredValues)
{
    Store("fUseProxy", true);
    Store("addrProxy", QStringLiteral("10.1.1.1:9000"));
    Store("nSocksVersion", 4);
    Store("fUseUPnP", false);
    Store("language", QStringLiteral("de_DE"));
    Store("detachDB", true);

    // Without options of its own, the start uses the stored values.
    const ArgsMap savedArgs = mapArgs;
    {
        OptionsModel stored;
        EXPECT_EQ(GetArg("-proxy", ""), "10.1.1.1:9000");
        EXPECT_EQ(GetArg("-socks", ""), "4");
        EXPECT_EQ(GetArg("-upnp", ""), "0");
        EXPECT_EQ(GetArg("-lang", ""), "de_DE");
        EXPECT_EQ(GetArg("-detachdb", ""), "1");
        // The row follows the stored false, although the default without a stored value is true.
        EXPECT_FALSE(stored.data(stored.index(OptionsModel::RowMapPortUPnP, 0), Qt::EditRole).toBool());
    }
    // -proxy, -upnp and -lang given win.
    mapArgs = savedArgs;
    mapArgs["-proxy"] = "10.2.2.2:9050";
    mapArgs["-upnp"] = "1";
    mapArgs["-lang"] = "fr_FR";
    {
        OptionsModel given;
        EXPECT_EQ(GetArg("-proxy", ""), "10.2.2.2:9050");
        EXPECT_EQ(GetArg("-upnp", ""), "1");
        EXPECT_EQ(GetArg("-lang", ""), "fr_FR");
        // Each option is decided by itself: -socks was not given, so the stored version is used
        // even beside a given -proxy.
        EXPECT_EQ(GetArg("-socks", ""), "4");
    }
    // With proxy use off, no stored proxy reaches the options.
    mapArgs = savedArgs;
    // Address and version stay in the store; this switch alone keeps them out of the options.
    Store("fUseProxy", false);
    OptionsModel off;
    EXPECT_FALSE(IsArgSet("-proxy"));
    EXPECT_FALSE(IsArgSet("-socks"));
}

TEST_F(OptionsModelTest, ProxyRows)
{
    // The host and port rows reach the network code only while proxy use is on, so it is switched
    // on first.
    ASSERT_TRUE(Set(OptionsModel::RowProxyUse, true));

    // Version 5: IPv4 and connections by name.
    EXPECT_TRUE(Set(OptionsModel::RowProxyIP, QStringLiteral("10.0.0.1")));
    // Only the host was set, and it is stored together with the default port.
    EXPECT_EQ(Stored("addrProxy").toString(), QStringLiteral("10.0.0.1:9050"));
    EXPECT_EQ(AppliedProxy().ToStringIPPort(), "10.0.0.1:9050");
    EXPECT_EQ(NameProxy().nSocksVersion, 5);
    EXPECT_EQ(NameProxy().addrProxy.ToStringIPPort(), "10.0.0.1:9050");
    EXPECT_EQ(Data(OptionsModel::RowProxyIP), QVariant(QStringLiteral("10.0.0.1")));
    EXPECT_EQ(Data(OptionsModel::RowProxyPort), QVariant(9050));

    // The port row keeps the applied host; its value is cut to 16 bits.
    EXPECT_TRUE(Set(OptionsModel::RowProxyPort, 9999));
    EXPECT_EQ(Stored("addrProxy").toString(), QStringLiteral("10.0.0.1:9999"));
    // 65536 + 9001 is 74537, and its low 16 bits are 9001.
    EXPECT_TRUE(Set(OptionsModel::RowProxyPort, 65536 + 9001));
    EXPECT_EQ(AppliedProxy().ToStringIPPort(), "10.0.0.1:9001");

    // A host that is no IP address is refused before anything is stored.
    for (const char* pszHost : {"proxy.example", "", "0.0.0.0", "10.0.0.1:80", "1.2.3.4.5"}) {
        SCOPED_TRACE(pszHost);
        EXPECT_FALSE(Set(OptionsModel::RowProxyIP, QString::fromLatin1(pszHost)));
        EXPECT_EQ(Stored("addrProxy").toString(), QStringLiteral("10.0.0.1:9001"));
        EXPECT_EQ(AppliedProxy().ToStringIPPort(), "10.0.0.1:9001");
    }

    // Version 4: IPv4 only; the name proxy is not touched.
    ClearProxies();
    // Setting the version applies the stored address again, so port 9001 is back in effect before
    // the host row below changes the host.
    EXPECT_TRUE(Set(OptionsModel::RowProxySocksVersion, 4));
    EXPECT_TRUE(Set(OptionsModel::RowProxyIP, QStringLiteral("10.0.0.2")));
    EXPECT_EQ(AppliedProxy().ToStringIPPort(), "10.0.0.2:9001");
    proxyType entry;
    ASSERT_TRUE(GetProxyEntry(NET_IP4, entry));
    EXPECT_EQ(entry.nSocksVersion, 4);
    // ClearProxies() removed the name proxy set under version 5, so finding none here shows that
    // version 4 did not set one.
    EXPECT_FALSE(GetNameProxy());

    // IPv4 excluded from use: only the name proxy (version 5).
    ClearProxies();
    // The limit belongs to the network code, not to the model, so it is lifted again at the end of
    // this part.
    SetLimited(NET_IP4, true);
    EXPECT_TRUE(Set(OptionsModel::RowProxySocksVersion, 5));
    EXPECT_FALSE(GetProxy(NET_IP4, entry.addrProxy));
    EXPECT_EQ(NameProxy().addrProxy.ToStringIPPort(), "10.0.0.2:9001");
    SetLimited(NET_IP4, false);

    // Proxy use off: the text is stored, nothing is applied, the result is
    // false.
    ClearProxies();
    EXPECT_TRUE(Set(OptionsModel::RowProxyUse, false));
    // False here does not mean that nothing was written. A malformed host is refused before
    // storing, but with proxy use off the text is stored and merely not applied.
    EXPECT_FALSE(Set(OptionsModel::RowProxyIP, QStringLiteral("10.0.0.3")));
    // The port is 9050 and not the 9001 stored before: no proxy is in effect to take a port from,
    // so the default is used.
    EXPECT_EQ(Stored("addrProxy").toString(), QStringLiteral("10.0.0.3:9050"));
    EXPECT_FALSE(GetProxy(NET_IP4, entry.addrProxy));
    EXPECT_FALSE(ApplyProxySettings());
}

TEST_F(OptionsModelTest, ApplyProxySettingsRefusesAnInvalidStoredAddress)
{
    CService addr;
    Store("fUseProxy", true);
    // A host name is not looked up, so neither the IPv4 nor the name proxy gets set.
    Store("addrProxy", QStringLiteral("proxy.example:9050"));
    EXPECT_FALSE(ApplyProxySettings());
    EXPECT_FALSE(GetProxy(NET_IP4, addr));
    EXPECT_FALSE(GetNameProxy());

    // SOCKS version 0 needs no address, and clears the IPv4 proxy.
    Store("addrProxy", QStringLiteral("10.0.0.9:1"));
    // A working proxy is put in effect first, so that version 0 has something to clear.
    ASSERT_TRUE(ApplyProxySettings());
    ASSERT_TRUE(GetProxy(NET_IP4, addr));
    Store("nSocksVersion", 0);
    Store("addrProxy", QStringLiteral("garbage"));
    // The address text is not a valid one, and the call still succeeds because version 0 does not
    // use it.
    EXPECT_TRUE(ApplyProxySettings());
    EXPECT_FALSE(GetProxy(NET_IP4, addr));
}

TEST_F(OptionsModelTest, DisplayUnitChangedAfterItIsStored)
{
    QVariant storedAtSignal;
    // The lambda runs during the emission and reads the store at that moment. Reading it after
    // Set() returns could not tell which came first.
    QObject::connect(&Model(), &OptionsModel::displayUnitChanged, [&](int) { storedAtSignal = Stored("nDisplayUnit"); });
    QSignalSpy spy(&Model(), &OptionsModel::displayUnitChanged);
    ASSERT_TRUE(Set(OptionsModel::RowDisplayUnit, 2));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(storedAtSignal.toInt(), 2);
    EXPECT_EQ(Model().getDisplayUnit(), 2);
    // A second model knows the unit only through the store, so this shows that it lasts beyond the
    // first model.
    OptionsModel next;
    EXPECT_EQ(next.getDisplayUnit(), 2);
}

TEST_F(OptionsModelTest, FeeAtOnceAndWithinTheMoneyRange)
{
    ASSERT_TRUE(Set(OptionsModel::RowFee, qint64{100000}));
    EXPECT_EQ(nTransactionFee.load(), 100000);
    EXPECT_EQ(Stored("nTransactionFee").toLongLong(), 100000);
    // The upper limit itself is allowed; MAX_AMOUNT + 1 is refused below.
    ASSERT_TRUE(Set(OptionsModel::RowFee, qint64{MAX_AMOUNT}));
    // Back to a known fee, so that the refused values below can be seen to change neither the
    // running fee nor the stored one.
    ASSERT_TRUE(Set(OptionsModel::RowFee, qint64{100000}));

    for (const QVariant& value : {QVariant(qint64{-1}), QVariant(qint64{MAX_AMOUNT + 1}), QVariant(QStringLiteral("abc"))}) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_FALSE(Set(OptionsModel::RowFee, value));
        EXPECT_EQ(nTransactionFee.load(), 100000);
        EXPECT_EQ(Stored("nTransactionFee").toLongLong(), 100000);
    }

    // A stored fee outside the range, or no number, reads as 0.
    for (const QVariant& stored : {QVariant(qint64{-5}), QVariant(qint64{MAX_AMOUNT + 1}), QVariant(QStringLiteral("12x"))}) {
        SCOPED_TRACE(stored.toString().toStdString());
        Store("nTransactionFee", stored);
        // Neither the stored value nor the expected one, so a 0 afterwards must come from the
        // constructor.
        nTransactionFee = 7;
        OptionsModel reloaded;
        EXPECT_EQ(nTransactionFee.load(), 0);
    }

    // -paytxfee wins: Init leaves the fee alone.
    Store("nTransactionFee", qint64{2500});
    mapArgs["-paytxfee"] = "0.01";
    // Writing to mapArgs does not set the fee, so the test sets the amount that 0.01 stands for.
    // Init() must then not replace it with the stored 2500.
    nTransactionFee = 1000000;
    Model().Init();
    EXPECT_EQ(nTransactionFee.load(), 1000000);
}

TEST_F(OptionsModelTest, OtherRolesAndRowsAreInvalid)
{
    for (const int nRole : {int{Qt::DisplayRole}, int{Qt::ToolTipRole}, int{Qt::UserRole}})
        for (int nRow = 0; nRow < 13; ++nRow)
            EXPECT_FALSE(Model().data(Model().index(nRow, 0), nRole).isValid()) << nRow << " " << nRole;
    // Rows run from 0 to 12, so 13 is the first one past the end.
    EXPECT_FALSE(Model().index(13, 0).isValid());
    EXPECT_FALSE(Model().data(Model().index(13, 0), Qt::EditRole).isValid());
    EXPECT_FALSE(Model().data(QModelIndex(), Qt::EditRole).isValid());

    // Another role stores nothing and answers true.
    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(Model().setData(Model().index(OptionsModel::RowDisplayUnit, 0), 2, Qt::DisplayRole));
    // dataChanged is emitted although nothing was stored, so the signal alone does not prove a
    // change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Model().getDisplayUnit(), 0);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("nDisplayUnit")));
    // An invalid index is the opposite case: it returns false and emits no signal, so the count
    // stays at 1.
    EXPECT_FALSE(Model().setData(Model().index(13, 0), 2, Qt::EditRole));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(OptionsModelTest, SettingsOfTheWrongTypeReadAsZeroFalseOrEmpty)
{
    Store("nDisplayUnit", QStringLiteral("two"));
    // Plain QVariant::toBool() would take "yes" for true, as it does any text but empty, "0" and
    // "false". The model is stricter: "yes" and "maybe" read as false, while "true" and the number
    // 1 read as true.
    Store("bDisplayAddresses", QStringLiteral("yes"));
    Store("fMinimizeToTray", QStringLiteral("true"));
    Store("fMinimizeOnClose", 1);
    Store("nSocksVersion", QStringLiteral("4x"));
    // A list of two strings does not convert to one string, so the language reads as empty.
    Store("language", QStringList{QStringLiteral("de"), QStringLiteral("fr")});
    Store("fUseUPnP", QStringLiteral("maybe"));
    EXPECT_EQ(Model().getDisplayUnit(), 0);
    EXPECT_FALSE(Model().getDisplayAddresses());
    EXPECT_TRUE(Model().getMinimizeToTray());
    EXPECT_TRUE(Model().getMinimizeOnClose());
    // A value that does not parse gives 0 and not the default 5; the defaults are for missing
    // keys. In the same way the UPnP row below is false, although its default is true.
    EXPECT_EQ(Data(OptionsModel::RowProxySocksVersion), QVariant(0));
    EXPECT_EQ(Data(OptionsModel::RowLanguage), QVariant(QString()));
    EXPECT_EQ(Data(OptionsModel::RowMapPortUPnP), QVariant(false));
    EXPECT_EQ(GetArg("-upnp", ""), "0");
    EXPECT_FALSE(IsArgSet("-lang"));
}

// Upgrade on a wallet file whose old "setting" records the test writes.
class OptionsUpgradeTest : public OptionsModelTest
{
protected:
    void SetUp() override
    {
        OptionsModelTest::SetUp();
        // "cr+" creates the wallet file. The handle closes at the end of SetUp, before a test
        // opens the file again. addrProxy is left out here because the tests write it in two
        // different forms, or not at all.
        CWalletDB walletdb("wallet.dat", "cr+");
        ASSERT_TRUE(walletdb.WriteSetting("nDisplayUnit", int32_t{1}));
        // The record holds a 32-bit number, while the fee row and its stored value use 64 bits, so
        // Upgrade() has to read it in its own width.
        ASSERT_TRUE(walletdb.WriteSetting("nTransactionFee", int32_t{2500}));
        ASSERT_TRUE(walletdb.WriteSetting("bDisplayAddresses", true));
        ASSERT_TRUE(walletdb.WriteSetting("fMinimizeToTray", true));
        ASSERT_TRUE(walletdb.WriteSetting("fMinimizeOnClose", false));
        ASSERT_TRUE(walletdb.WriteSetting("fUseProxy", true));
        ASSERT_TRUE(walletdb.WriteSetting("fUseUPnP", false));
    }

    // The seven keys written by SetUp, and addrProxy, which some tests add.
    static const std::vector<std::string>& OldKeys()
    {
        static const std::vector<std::string> keys = {"nDisplayUnit", "nTransactionFee", "bDisplayAddresses",
                                                      "fMinimizeToTray", "fMinimizeOnClose", "fUseProxy",
                                                      "fUseUPnP", "addrProxy"};
        return keys;
    }

    // How many of the old records the wallet file still holds.
    static int OldRecords()
    {
        CWalletDB walletdb("wallet.dat", "r");
        int nFound = 0;
        for (const std::string& strKey : OldKeys()) {
            bool f = false;
            // Only the presence of a record counts, and the value read is dropped. One byte is
            // enough for a bool, so the read succeeds on the longer records too, such as numbers
            // and addresses.
            nFound += walletdb.ReadSetting(strKey, f) ? 1 : 0;
        }
        return nFound;
    }

    // Checks the three sides of a finished move: the values and the done mark in the settings,
    // their effect on the running model, fee and proxy, and the wallet file without the old
    // records.
    void ExpectMoved(const char* pszProxy)
    {
        EXPECT_EQ(Stored("nDisplayUnit").toInt(), 1);
        EXPECT_EQ(Stored("nTransactionFee").toLongLong(), 2500);
        EXPECT_EQ(Stored("bDisplayAddresses").toBool(), true);
        EXPECT_EQ(Stored("fMinimizeToTray").toBool(), true);
        EXPECT_EQ(Stored("fMinimizeOnClose").toBool(), false);
        EXPECT_EQ(Stored("fUseProxy").toBool(), true);
        EXPECT_EQ(Stored("fUseUPnP").toBool(), false);
        EXPECT_EQ(Stored("addrProxy").toString(), QString::fromLatin1(pszProxy));
        EXPECT_TRUE(Stored("bImportFinished").toBool());
        // In effect at once.
        EXPECT_EQ(Model().getDisplayUnit(), 1);
        EXPECT_TRUE(Model().getDisplayAddresses());
        EXPECT_EQ(nTransactionFee.load(), 2500);
        EXPECT_EQ(AppliedProxy().ToStringIPPort(), pszProxy);
        EXPECT_EQ(OldRecords(), 0);
    }
};

TEST_F(OptionsUpgradeTest, MovesTheAddressForm)
{
    {
        // In a block of its own, so that this handle is closed before OldRecords() and Upgrade()
        // open the file.
        CWalletDB walletdb("wallet.dat");
        ASSERT_TRUE(walletdb.WriteSetting("addrProxy", CAddress(CService("10.3.3.3", 9150))));
    }
    // Seven records from SetUp and the address. Without this check, the zero that ExpectMoved()
    // looks for could also mean that the records were never there.
    ASSERT_EQ(OldRecords(), 8);
    EXPECT_TRUE(Model().Upgrade());
    ExpectMoved("10.3.3.3:9150");
    EXPECT_FALSE(Model().Upgrade()); // once
}

TEST_F(OptionsUpgradeTest, MovesTheServiceForm)
{
    {
        CWalletDB walletdb("wallet.dat");
        // The same key holding a bare CService instead of a CAddress; Upgrade() has to tell the
        // two forms apart.
        ASSERT_TRUE(walletdb.WriteSetting("addrProxy", CService("10.4.4.4", 9050)));
    }
    EXPECT_TRUE(Model().Upgrade());
    ExpectMoved("10.4.4.4:9050");
}

TEST_F(OptionsUpgradeTest, RunsOnceAndKeepsAPayTxFeeGiven)
{
    mapArgs["-paytxfee"] = "0.01";
    nTransactionFee = 1000000;
    // With the mark already set, Upgrade() must return false and touch nothing. All seven records
    // are still there; this test writes no address.
    Store("bImportFinished", true);
    EXPECT_FALSE(Model().Upgrade());
    EXPECT_EQ(OldRecords(), 7);
    QSettings().remove(QStringLiteral("bImportFinished"));

    // Succeeds without an addrProxy record, so a missing record does not stop the move.
    EXPECT_TRUE(Model().Upgrade());
    EXPECT_EQ(Stored("nTransactionFee").toLongLong(), 2500);
    // The old fee is moved into the store for later starts, but the one given with -paytxfee stays
    // in effect.
    EXPECT_EQ(nTransactionFee.load(), 1000000);
}

TEST_F(OptionsUpgradeTest, AnUnwritableStoreKeepsTheRecordsForTheNextStart)
{
    {
        CWalletDB walletdb("wallet.dat");
        ASSERT_TRUE(walletdb.WriteSetting("addrProxy", CAddress(CService("10.3.3.3", 9150))));
    }
    MakeSettingsUnwritable();
    EXPECT_FALSE(Model().Upgrade());
    // The records may be erased only once the settings have been written. Erasing them earlier
    // would lose the values when, as here, the store cannot be written.
    EXPECT_EQ(OldRecords(), 8);

    MakeSettingsWritable();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("bImportFinished")));
    // Dropping the model makes the next Model() call construct a new one, as the next start would,
    // and the second attempt moves all eight records.
    model.reset();
    EXPECT_TRUE(Model().Upgrade());
    ExpectMoved("10.3.3.3:9150");
}

} // namespace
