// The address book page on a test wallet: each tab's buttons and menu in
// both modes, the picker's answer, the new row selected, a delete the wallet
// file refuses, and the export of the page's rows (also one that cannot be
// written).
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_fixture.h"

#include "gui/addressbookpage.h"
#include "gui/addresstablemodel.h"
#include "gui/exportfile.h"
#include "gui/walletmodel.h"
#include "db/db.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the address book page through its child widgets, found by object name, over a wallet
// whose book holds two of the wallet's own keys and one foreign key. SetUp() fills the book before
// the wallet model is made, so a new page starts from two receiving entries and one sending entry.
// Page() joins a page to the model's address table. A click changes the wallet at once, but the
// table follows only when ServePosted() has run the queued notifications, so row counts after a
// change are read after it. A ModalAnswerer must exist before the call that opens its dialog,
// because that call blocks.
class AddressBookPageTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        // Having the key in the wallet is what makes its entry a receiving one; the m_foreign keys
        // are never added, so theirs are sending entries.
        for (CKey& key : m_own) {
            key.MakeNewKey(true);
            ASSERT_TRUE(Wallet().AddKey(key));
        }
        for (CKey& key : m_foreign)
            key.MakeNewKey(true);
        // The two own labels serve the export test: one starts like a spreadsheet formula, the
        // other holds a comma and quotes. As '=' sorts before 'S', m_own[0] is also row 0 of the
        // receiving tab.
        Book(m_own[0], "=cmd|' /C calc'!A0");
        Book(m_own[1], "Savings, \"main\"");
        // m_foreign[1] stays out of the book, so a test can enter it as a new address.
        Book(m_foreign[0], "alice");
        m_model = std::make_unique<WalletModel>(&Wallet(), nullptr);
    }

    void TearDown() override
    {
        // The export test's answer captures that test's locals by reference and would outlive
        // them, so it is cleared after each test.
        GUIUtil::setExportFileNameAnswer({});
        // The model was built on a pointer to the wallet, so it is destroyed before the base
        // fixture tears down.
        m_model.reset();
        WalletFileTest::TearDown();
    }

    // A failed ASSERT_TRUE here returns from this helper only; the calling test is marked failed
    // but runs on.
    void Book(const CKey& key, const std::string& strLabel)
    {
        ASSERT_TRUE(Wallet().SetAddressBookName(key.GetPubKey().GetKeyID(), strLabel));
    }
    static QString Address(const CKey& key)
    {
        return QString::fromStdString(AddressText(key.GetPubKey().GetKeyID()));
    }

    // Asks isHidden() rather than isVisible(), because the children of a page that was never shown
    // are not visible even when nothing hid them. A name that is not found counts as not shown.
    static bool Shown(const AddressBookPage& page, const char* name)
    {
        QWidget* widget = page.findChild<QWidget*>(name);
        return widget != nullptr && !widget->isHidden();
    }
    static bool Enabled(const AddressBookPage& page, const char* name)
    {
        QWidget* widget = page.findChild<QWidget*>(name);
        return widget != nullptr && widget->isEnabled();
    }
    // Writes each separator as "-", so one list comparison checks the entries, their order and the
    // grouping.
    static QStringList MenuTexts(const AddressBookPage& page)
    {
        QStringList texts;
        for (QAction* action : page.findChild<QMenu*>("contextMenu")->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    std::unique_ptr<AddressBookPage> Page(AddressBookPage::Mode mode, AddressBookPage::Tabs tab)
    {
        auto page = std::make_unique<AddressBookPage>(mode, tab);
        page->setModel(m_model->getAddressTableModel());
        // The tester watches the model the view shows, which exists only after setModel() and
        // holds just the rows of the page's tab.
        AttachModelTester(page->findChild<QTableView*>("tableView")->model());
        return page;
    }

    CKey m_own[2];
    CKey m_foreign[2];
    std::unique_ptr<WalletModel> m_model;
};

TEST_F(AddressBookPageTest, EachTabsButtonsAndMenu)
{
    const auto receiving = Page(AddressBookPage::ModeEdit, AddressBookPage::TabReceiving);
    QTableView* table = receiving->findChild<QTableView*>("tableView");
    // The book has three entries; the foreign one is filtered out of this tab.
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_TRUE(Shown(*receiving, "labelExplanation"));
    EXPECT_FALSE(Shown(*receiving, "buttonBox"));
    EXPECT_FALSE(Shown(*receiving, "showQRCode"));
    EXPECT_FALSE(Shown(*receiving, "deleteButton"));
    EXPECT_TRUE(Shown(*receiving, "signMessage"));
    EXPECT_TRUE(Shown(*receiving, "verifyMessage"));
    EXPECT_FALSE(Enabled(*receiving, "verifyMessage"));
    EXPECT_FALSE(Enabled(*receiving, "copyToClipboard"));
    EXPECT_EQ(MenuTexts(*receiving), (QStringList{"&Copy Address", "Copy &Label", "&Edit", "-", "Show &QR Code",
                                                  "&Sign Message"}));
    // With no selection the verify button was shown but disabled; a selected receiving row hides
    // it and enables signing and copying.
    table->selectRow(0);
    EXPECT_TRUE(Enabled(*receiving, "signMessage"));
    EXPECT_FALSE(Shown(*receiving, "verifyMessage"));
    EXPECT_TRUE(Enabled(*receiving, "copyToClipboard"));

    // Sorted by label: the '=' label first.
    QSignalSpy spySign(receiving.get(), &AddressBookPage::signMessage);
    receiving->findChild<QPushButton*>("signMessage")->click();
    ASSERT_EQ(spySign.count(), 1);
    EXPECT_EQ(spySign[0][0].toString(), Address(m_own[0]));

    // An embedded page is not closed by Escape or accept.
    receiving->show();
    receiving->reject();
    EXPECT_TRUE(receiving->isVisible());

    const auto sending = Page(AddressBookPage::ModeEdit, AddressBookPage::TabSending);
    EXPECT_FALSE(Shown(*sending, "labelExplanation"));
    EXPECT_TRUE(Shown(*sending, "deleteButton"));
    EXPECT_FALSE(Shown(*sending, "signMessage"));
    EXPECT_EQ(sending->findChild<QTableView*>("tableView")->model()->rowCount(), 1);
    EXPECT_EQ(MenuTexts(*sending), (QStringList{"&Copy Address", "Copy &Label", "&Edit", "&Delete", "-",
                                                "Show &QR Code", "&Verify Message"}));
    sending->findChild<QTableView*>("tableView")->selectRow(0);
    EXPECT_TRUE(Enabled(*sending, "deleteButton"));
    QSignalSpy spyVerify(sending.get(), &AddressBookPage::verifyMessage);
    sending->findChild<QPushButton*>("verifyMessage")->click();
    ASSERT_EQ(spyVerify.count(), 1);
    EXPECT_EQ(spyVerify[0][0].toString(), Address(m_foreign[0]));

    // Delete: the row leaves once the wallet's notification is served.
    sending->findChild<QPushButton*>("deleteButton")->click();
    ServePosted();
    EXPECT_EQ(sending->findChild<QTableView*>("tableView")->model()->rowCount(), 0);
}

TEST_F(AddressBookPageTest, PickerAnswersTheChosenAddress)
{
    const auto picker = Page(AddressBookPage::ModeSelect, AddressBookPage::TabSending);
    EXPECT_TRUE(Shown(*picker, "buttonBox"));
    {
        // OK without a selected row must end as Rejected and leave the chosen address empty.
        ModalAnswerer answerer({[](QWidget* dialog) {
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        }});
        EXPECT_EQ(picker->exec(), QDialog::Rejected);
    }
    EXPECT_TRUE(picker->chosenAddress().isEmpty());

    QTableView* table = picker->findChild<QTableView*>("tableView");
    {
        // Runs inside exec()'s event loop. The signal is emitted by hand, so the row is selected
        // first, as a real double click would do.
        ModalAnswerer answerer({[table](QWidget*) {
            table->selectRow(0);
            Q_EMIT table->doubleClicked(table->model()->index(0, 0));
        }});
        EXPECT_EQ(picker->exec(), QDialog::Accepted);
    }
    EXPECT_EQ(picker->chosenAddress(), Address(m_foreign[0]));
}

TEST_F(AddressBookPageTest, NewSendingAddressIsSelected)
{
    const auto page = Page(AddressBookPage::ModeEdit, AddressBookPage::TabSending);
    const QString strNew = Address(m_foreign[1]);
    // The click on the new-address button blocks in the dialog, so the steps that fill it in and
    // confirm it are queued beforehand.
    ModalAnswerer answerer({[&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("labelEdit")->setText("bob");
        dialog->findChild<QLineEdit*>("addressEdit")->setText(strNew);
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }});
    page->findChild<QPushButton*>("newAddressButton")->click();
    ServePosted();
    QTableView* table = page->findChild<QTableView*>("tableView");
    ASSERT_EQ(table->model()->rowCount(), 2);
    // selectedRows() gives, for each selected row, its index in the column asked for, so the data
    // is the address itself and the check does not depend on where "bob" sorts.
    const QModelIndexList selected = table->selectionModel()->selectedRows(AddressTableModel::ColumnAddress);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).data().toString(), strNew);
}

// The wallet file refuses the erase: the page says so in a plain-text box
// and the row, like the wallet's entry, stays.
TEST_F(AddressBookPageTest, ARefusedDeleteSaysSoAndKeepsTheRow)
{
    const auto page = Page(AddressBookPage::ModeEdit, AddressBookPage::TabSending);
    QTableView* table = page->findChild<QTableView*>("tableView");
    ASSERT_EQ(table->model()->rowCount(), 1);
    table->selectRow(0);

    QString strTitle;
    QString strText;
    // Both start values differ from the expected ones, so the checks fail if no box was read.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        strTitle = box->windowTitle();
        strText = box->text();
        format = box->textFormat();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    }});
    // The fault is armed around this one click only; back at 0, it lets the second delete below
    // succeed.
    SetDbFaultForTest(DbFaultPoint::Erase, 1);
    page->findChild<QPushButton*>("deleteButton")->click();
    SetDbFaultForTest(DbFaultPoint::Erase, 0);
    ServePosted();

    EXPECT_EQ(answerer.Remaining(), 0u);
    EXPECT_EQ(strTitle, page->windowTitle());
    EXPECT_EQ(strText, QStringLiteral("The address book could not be saved."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Critical);
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, AddressTableModel::ColumnAddress).data().toString(), Address(m_foreign[0]));
    EXPECT_EQ(table->model()->index(0, AddressTableModel::ColumnLabel).data().toString(), QStringLiteral("alice"));
    {
        // mapAddressBook is read under its lock, in a scope that ends before the next delete needs
        // the wallet.
        LOCK(Wallet().cs_walletData);
        const auto mi = Wallet().mapAddressBook.find(m_foreign[0].GetPubKey().GetKeyID());
        ASSERT_NE(mi, Wallet().mapAddressBook.end());
        EXPECT_EQ(mi->second, "alice");
    }

    // Once the file takes it, the same delete removes the row.
    table->selectRow(0);
    page->findChild<QPushButton*>("deleteButton")->click();
    ServePosted();
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(AddressBookPageTest, ExportHoldsThePagesRowsOrFailsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("receiving.csv");
    // The answer has no suffix, yet the file is read back as receiving.csv: the export turns
    // "receiving" into "receiving.csv".
    GUIUtil::setExportFileNameAnswer([&](const QString& caption) {
        EXPECT_EQ(caption, QStringLiteral("Export Address Book Data"));
        return dir.filePath("receiving");
    });
    const auto page = Page(AddressBookPage::ModeEdit, AddressBookPage::TabReceiving);
    page->exportClicked();
    QFile file(strFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The formula label gains a leading apostrophe, and quotes inside a field are doubled:
    // Savings, "main" becomes "Savings, ""main""". Rows come in label order, each ended by a
    // newline.
    const QByteArray expected = "\"Label\",\"Address\"\n"
                                "\"'=cmd|' /C calc'!A0\",\"" +
                                Address(m_own[0]).toUtf8() +
                                "\"\n"
                                "\"Savings, \"\"main\"\"\",\"" +
                                Address(m_own[1]).toUtf8() + "\"\n";
    EXPECT_EQ(file.readAll(), expected);
    file.close();

    // A target in a missing directory: the box names it, as plain text.
    const QString strMissing = dir.filePath("missing/<b>x</b>.csv");
    GUIUtil::setExportFileNameAnswer([&](const QString&) { return strMissing; });
    ModalAnswerer answerer({[&](QWidget* dialog) {
        QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Error exporting"));
        EXPECT_EQ(box->text(), QStringLiteral("Could not write to file %1.").arg(strMissing));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Abort));
        box->button(QMessageBox::Abort)->click();
    }});
    page->exportClicked();
    // The checks inside the answer run only if a box opened, so this one proves that it did.
    EXPECT_EQ(answerer.Remaining(), 0u);
}

} // namespace
