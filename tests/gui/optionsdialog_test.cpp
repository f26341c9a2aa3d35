// The options dialog over a model on a clean settings store: the save
// buttons after loading and after edits, the bindings in their order, the
// restart warnings (once each), the proxy check on focus-out and before
// every save, Apply then Cancel, the fee following the unit, the language
// list from the resource folder, and the Window tab left unbound.
#include "gui_test_util.h"

#include "gui/dravelamountfield.h"
#include "gui/dravelunits.h"
#include "gui/optionsdialog.h"
#include "gui/optionsmodel.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/qvaluecombobox.h"
#include "util/args.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test a fresh OptionsModel and an OptionsDialog bound to it by setModel(). The tests
// drive the dialog's widgets, found by object name, much as a user would. They read the outcome
// from the widgets, from the model's rows and getters, and from QSettings, which the model writes
// to. Warning boxes are modal, so a ModalAnswerer holding the expected answers has to exist before
// the click or signal that opens one.
class OptionsDialogTest : public OptionsNodeTest
{
protected:
    // The base fixture goes first: the model reads the settings store while it is constructed.
    void SetUp() override
    {
        OptionsNodeTest::SetUp();
        model = std::make_unique<OptionsModel>();
        dialog = std::make_unique<OptionsDialog>();
        dialog->setModel(model.get());
    }
    // The reverse of SetUp: the dialog was handed a bare pointer to the model, so it goes first.
    void TearDown() override
    {
        dialog.reset();
        model.reset();
        OptionsNodeTest::TearDown();
    }

    // Both the object name and the widget type must match. A miss records a failure but still
    // returns null to the caller.
    template <typename Widget = QWidget>
    Widget* Find(const char* pszName)
    {
        auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(pszName));
        EXPECT_NE(widget, nullptr) << pszName;
        return widget;
    }
    bool OkEnabled() { return Find<QPushButton>("okButton")->isEnabled(); }
    bool ApplyEnabled() { return Find<QPushButton>("applyButton")->isEnabled(); }
    QString Status() { return Find<QLabel>("statusLabel")->text(); }

    // Sends the focus-out event straight to the field, so the check runs without the window being
    // shown or active. sendEvent() delivers at once, and the status can be read on return.
    void LeaveHostField(const QString& text)
    {
        Find<QLineEdit>("proxyIp")->setText(text);
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Find("proxyIp"), &event);
    }

    // Checks the SOCKS box as the user does, answering its warning.
    void CheckSocks()
    {
        // Created before the click because the warning opens inside it. Zero answers left
        // afterwards proves that the warning did appear.
        ModalAnswerer answerer({ModalAnswerer::Press(QMessageBox::Ok)});
        Find<QCheckBox>("connectSocks")->click();
        EXPECT_EQ(answerer.Remaining(), 0u);
    }

    QVariant Row(int nRow) { return model->data(model->index(nRow), Qt::EditRole); }

    // Declared before the dialog, so that even plain member destruction would remove the dialog
    // first.
    std::unique_ptr<OptionsModel> model;
    std::unique_ptr<OptionsDialog> dialog;
};

const QString INVALID = QStringLiteral("The supplied proxy address is invalid.");

TEST_F(OptionsDialogTest, OpensOnTheNetworkTabWithNothingToSave)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(Find<QTabWidget>("tabWidget")->currentWidget(), Find("tabNetwork"));
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(ApplyEnabled());
    for (const char* psz : {"proxyIp", "proxyPort", "socksVersion"})
        EXPECT_FALSE(Find(psz)->isEnabled()) << psz;

    // With proxy use stored, the fields start enabled; another unit than the
    // coin's converts the fee afterwards, which counts as a change.
    QSettings().setValue(QStringLiteral("fUseProxy"), true);
    QSettings().setValue(QStringLiteral("nDisplayUnit"), static_cast<int>(DravelUnits::MilliCoin));
    QSettings().setValue(QStringLiteral("nTransactionFee"), static_cast<qint64>(1000000));
    // A second model, built after the values are stored; the fixture's model was constructed
    // before them and does not serve here.
    OptionsModel stored;
    OptionsDialog again;
    again.setModel(&stored);
    EXPECT_TRUE(again.findChild<QWidget*>(QStringLiteral("proxyIp"))->isEnabled());
    EXPECT_TRUE(again.findChild<QPushButton*>(QStringLiteral("okButton"))->isEnabled());
}

TEST_F(OptionsDialogTest, WritesTheRowsInTheirOrder)
{
    std::vector<int> vRows;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& index) { vRows.push_back(index.row()); });
    // One edit is enough to enable Apply, yet the save below writes every bound row, not just the
    // edited one.
    Find<QCheckBox>("displayAddresses")->setChecked(true);
    ASSERT_TRUE(ApplyEnabled());
    Find<QPushButton>("applyButton")->click();
    // Proxy use comes before version, host and port because the model applies a host only while
    // proxy use is on. The two minimize rows are missing, as their tab is not bound.
    const std::vector<int> vExpected = {
        OptionsModel::RowFee,          OptionsModel::RowStartAtStartup,    OptionsModel::RowDetachDatabases,
        OptionsModel::RowMapPortUPnP,  OptionsModel::RowProxyUse,          OptionsModel::RowProxySocksVersion,
        OptionsModel::RowProxyIP,      OptionsModel::RowProxyPort,         OptionsModel::RowLanguage,
        OptionsModel::RowDisplayUnit,  OptionsModel::RowDisplayAddresses,
    };
    EXPECT_EQ(vRows, vExpected);
    EXPECT_TRUE(model->getDisplayAddresses());
    EXPECT_FALSE(ApplyEnabled());
    // Unlike the state after loading, where both buttons are off, OK stays usable after Apply so
    // the dialog can be closed with it.
    EXPECT_TRUE(OkEnabled());
}

TEST_F(OptionsDialogTest, SocksBoxEnablesTheFieldsAndWarnsOnce)
{
    CheckSocks();
    for (const char* psz : {"proxyIp", "proxyPort", "socksVersion"})
        EXPECT_TRUE(Find(psz)->isEnabled()) << psz;
    EXPECT_TRUE(OkEnabled());
    // No answer is left: a second warning would fail the test.
    ModalAnswerer none({});
    Find<QCheckBox>("connectSocks")->click();
    for (const char* psz : {"proxyIp", "proxyPort", "socksVersion"})
        EXPECT_FALSE(Find(psz)->isEnabled()) << psz;
}

TEST_F(OptionsDialogTest, HostFieldIsCheckedWhenLeft)
{
    CheckSocks();
    // A host name, nothing, and five number groups: none is an IP address, and the name is not
    // looked up. The toggle() further down flips the box on each pass, so each pass makes a real
    // edit.
    for (const char* pszHost : {"localhost", "", "1.2.3.4.5"}) {
        SCOPED_TRACE(pszHost);
        LeaveHostField(QString::fromLatin1(pszHost));
        EXPECT_EQ(Status(), INVALID);
        EXPECT_EQ(Find<QLabel>("statusLabel")->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        EXPECT_EQ(Find("proxyIp")->styleSheet(), QString::fromLatin1(STYLE_INVALID));
        EXPECT_FALSE(OkEnabled());
        EXPECT_FALSE(ApplyEnabled());
        // Other edits do not enable saving while the address is invalid.
        Find<QCheckBox>("displayAddresses")->toggle();
        EXPECT_FALSE(OkEnabled());
    }
    // A valid address takes the message away and enables both buttons again, without any further
    // edit.
    LeaveHostField(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Status(), QString());
    EXPECT_TRUE(OkEnabled());
    EXPECT_TRUE(ApplyEnabled());
}

// OK and Apply pressed without leaving the host field (Enter, a mnemonic)
// check the proxy first and write nothing when it is invalid.
TEST_F(OptionsDialogTest, SaveChecksTheProxyFirst)
{
    struct ProxyCase
    {
        const char* pszHost;
        const char* pszPort;
    };
    // The first three pair a bad host with a good port, the last three a good host with a bad
    // port: empty, 0, and 65536, one past the largest port.
    const ProxyCase cases[] = {{"localhost", "9050"}, {"", "9050"}, {"1.2.3.4.5", "9050"},
                               {"127.0.0.1", ""},     {"127.0.0.1", "0"},
                               {"127.0.0.1", "65536"}};
    // Read before the first attempt, to show after each case that the stored address did not
    // change.
    const QVariant storedProxy = QSettings().value(QStringLiteral("addrProxy"));
    for (const char* pszButton : {"okButton", "applyButton"}) {
        for (const ProxyCase& c : cases) {
            SCOPED_TRACE(std::string(pszButton) + " " + c.pszHost + ":" + c.pszPort);
            // A new dialog for each case, since the previous one still shows its error. The
            // warning is counted per dialog, not per model, so CheckSocks() can expect it again
            // each time.
            dialog = std::make_unique<OptionsDialog>();
            dialog->setModel(model.get());
            CheckSocks();
            dialog->show();
            Find<QLineEdit>("proxyIp")->setText(QString::fromLatin1(c.pszHost));
            Find<QLineEdit>("proxyPort")->setText(QString::fromLatin1(c.pszPort));
            // Still enabled with bad input: setText() moves no focus, so nothing has checked the
            // address yet and the save itself must.
            ASSERT_TRUE(OkEnabled());
            // Return in the host field reaches OK while the focus stays there. click() moves no
            // focus either, so in both branches the focus-out check cannot do the work.
            if (std::string(pszButton) == "okButton") {
                Find("proxyIp")->setFocus();
                QTest::keyClick(Find("proxyIp"), Qt::Key_Return);
            } else {
                Find<QPushButton>(pszButton)->click();
            }
            EXPECT_EQ(Status(), INVALID);
            EXPECT_TRUE(dialog->isVisible());
            // 0 is also the result of a rejected dialog, so this counts only together with the
            // dialog still being visible.
            EXPECT_EQ(dialog->result(), 0);
            EXPECT_FALSE(OkEnabled());
            // The SOCKS box is checked in the dialog, but the refused save has not passed it on to
            // the model.
            EXPECT_FALSE(Row(OptionsModel::RowProxyUse).toBool());
            EXPECT_EQ(QSettings().value(QStringLiteral("addrProxy")), storedProxy);
        }
    }

    // A valid proxy is written, and OK closes.
    Find<QLineEdit>("proxyIp")->setText(QStringLiteral("127.0.0.1"));
    Find<QLineEdit>("proxyPort")->setText(QStringLiteral("9050"));
    // This is the dialog of the last case, whose refused save disabled OK. The two edits enable it
    // again; click() does nothing on a disabled button.
    Find<QPushButton>("okButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(Row(OptionsModel::RowProxyUse).toBool());
    // Host and port share one key, joined with a colon.
    EXPECT_EQ(QSettings().value(QStringLiteral("addrProxy")).toString(), QStringLiteral("127.0.0.1:9050"));
}

TEST_F(OptionsDialogTest, PortFieldTakesOnlyPortNumbers)
{
    // The port field is disabled until the box is checked, and a disabled field takes no typing.
    CheckSocks();
    auto* port = Find<QLineEdit>("proxyPort");
    port->clear();
    // Typed key by key so that the field can refuse single characters. setText() skips that
    // filter, which is how other tests get bad ports into the field.
    QTest::keyClicks(port, QStringLiteral("12ab"));
    EXPECT_EQ(port->text(), QStringLiteral("12"));
    // Beyond 65535 only while typing: a sixth digit is refused, and saving
    // refuses the number (see SaveChecksTheProxyFirst).
    port->clear();
    QTest::keyClicks(port, QStringLiteral("655361"));
    EXPECT_EQ(port->text(), QStringLiteral("65536"));
    EXPECT_FALSE(port->hasAcceptableInput());
}

TEST_F(OptionsDialogTest, ApplyStoresTheUnitAndTheFeeFollows)
{
    QSignalSpy unitChanged(model.get(), &OptionsModel::displayUnitChanged);
    auto* fee = Find<DravelAmountField>("transactionFee");
    fee->setValue(1000000); // 0.01 LUMR
    auto* unit = Find<QValueComboBox>("unit");
    unit->setValue(static_cast<int>(DravelUnits::MilliCoin));
    Find<QPushButton>("applyButton")->click();
    EXPECT_EQ(model->getDisplayUnit(), DravelUnits::MilliCoin);
    ASSERT_EQ(unitChanged.count(), 1);
    EXPECT_EQ(model->getTransactionFee(), 1000000);
    // One milli-unit is 100000 base units, so 1000000 reads as 10.00000. Only the text changes
    // with the unit; value() keeps the same amount.
    EXPECT_EQ(fee->text(), QStringLiteral("10.00000"));
    EXPECT_EQ(fee->value(), 1000000);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(OkEnabled());

    // Cancel keeps what Apply stored, and writes nothing more.
    Find<QCheckBox>("displayAddresses")->setChecked(true);
    Find<QPushButton>("cancelButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(model->getDisplayUnit(), DravelUnits::MilliCoin);
    EXPECT_FALSE(model->getDisplayAddresses());
    EXPECT_EQ(QSettings().value(QStringLiteral("nDisplayUnit")).toInt(), DravelUnits::MilliCoin);
}

TEST_F(OptionsDialogTest, LanguagesComeFromTheResourceFolder)
{
    auto* lang = Find<QValueComboBox>("lang");
    ASSERT_EQ(lang->count(), 3);
    EXPECT_EQ(lang->itemText(0), QStringLiteral("(default)"));
    // The item data holds the code that gets stored; for the default entry it is empty.
    EXPECT_EQ(lang->itemData(0).toString(), QString());
    EXPECT_EQ(lang->itemText(1), QStringLiteral("Deutsch (de)"));
    EXPECT_EQ(lang->itemData(1).toString(), QStringLiteral("de"));
    EXPECT_EQ(lang->itemText(2), QStringLiteral("Deutsch - Deutschland (de_DE)"));
    EXPECT_EQ(lang->itemData(2).toString(), QStringLiteral("de_DE"));
    EXPECT_EQ(lang->currentIndex(), 0);

    {
        ModalAnswerer answerer({ModalAnswerer::Press(QMessageBox::Ok)});
        lang->setCurrentIndex(2);
        // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test
        // emits it by hand.
        Q_EMIT lang->activated(2);
        EXPECT_EQ(answerer.Remaining(), 0u);
    }
    // With no answers queued, a second language warning would fail the test.
    ModalAnswerer none({});
    lang->setCurrentIndex(1);
    Q_EMIT lang->activated(1);
    Find<QPushButton>("okButton")->click();
    EXPECT_EQ(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("de"));
}

TEST_F(OptionsDialogTest, WindowTabIsHiddenAndUnbound)
{
    auto* tabs = Find<QTabWidget>("tabWidget");
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(Find("tabWindow"))));
    Find<QCheckBox>("minimizeToTray")->setChecked(true);
    Find<QCheckBox>("minimizeOnClose")->setChecked(true);
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(ApplyEnabled());
    // An edit on a bound row, needed to enable OK. Without it the click would do nothing, and the
    // two checks below would pass without a save.
    Find<QCheckBox>("displayAddresses")->setChecked(true);
    Find<QPushButton>("okButton")->click();
    EXPECT_FALSE(model->getMinimizeToTray());
    EXPECT_FALSE(model->getMinimizeOnClose());
}

} // namespace
