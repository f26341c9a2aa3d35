// The address table and the address dialog: rows in address order that
// follow the wallet's notifications, the edits and their refusals, writes
// the wallet file refuses (undone in memory too), and the dialog's
// messages.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_fixture.h"

#include "gui/addresstablemodel.h"
#include "gui/editaddressdialog.h"
#include "gui/guiutil.h"
#include "gui/walletmodel.h"

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Checks the address table model and the edit dialog against the wallet's own book: most tests
// make a change, let the queued notifications run with ServePosted() and compare Rows(), read
// through the model, with WalletBook(), read from the wallet. The wallet changes at once while the
// rows wait for the event loop, so a comparison made too early would see old rows. Refusals are
// provoked by bad input, by a locked wallet whose unlock is not granted, and by switching off the
// wallet file; after them the book must equal a copy taken before. This passphrase encrypts the
// wallet in the locked cases and is what the fixture unlocks it with.
const SecureString PASSPHRASE("address book passphrase 4417");

// Holds two keys the wallet owns and two it does not, and leaves the book empty, so each test
// books just the entries it needs. The model is made on demand by Table(), and two counters record
// the wallet's notifications and the model's unlock requests.
class AddressTableTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        // Has to be in place before TopUpKeyPool() below fills the pool.
        mapArgs["-keypool"] = "2";
        for (int i = 0; i < 2; i++) {
            m_own[i].MakeNewKey(true);
            ASSERT_TRUE(Wallet().AddKey(m_own[i]));
            // Not added to the wallet, so an entry for this key is a sending one until a test adds
            // the key itself.
            m_foreign[i].MakeNewKey(true);
        }
        ASSERT_TRUE(Wallet().TopUpKeyPool());
        // Counts in the wallet's own signal, without waiting for the event loop, so a test can
        // tell right after an edit whether the wallet changed an entry.
        m_connBook = Wallet().NotifyAddressBookChanged.connect(
            [this](CWallet*, const CDestination&, const std::string&, bool, ChangeType) { m_nNotifications++; });
    }

    void TearDown() override
    {
        // The slot captures this fixture, so it is cut off before anything is torn down; the model
        // goes next, while the wallet it points to still exists.
        m_connBook.disconnect();
        m_model.reset();
        WalletFileTest::TearDown();
    }

    // Makes the model on the first call. Entries booked before that call are loaded with the
    // model, while later ones reach it as notifications, so where a test first calls Table()
    // decides which path it exercises.
    AddressTableModel* Table()
    {
        if (!m_model) {
            m_model = std::make_unique<WalletModel>(&Wallet(), nullptr);
            QObject::connect(m_model.get(), &WalletModel::requireUnlock, [this] {
                m_nUnlockRequests++;
                // With the flag unset the handler returns with the wallet still locked, which is
                // how a cancelled unlock looks to the model.
                if (m_fUnlockOnRequest)
                    Wallet().Unlock(PASSPHRASE);
            });
            AttachModelTester(m_model->getAddressTableModel());
        }
        return m_model->getAddressTableModel();
    }

    QString Own(int i) const { return QString::fromStdString(AddressText(m_own[i].GetPubKey().GetKeyID())); }
    QString Foreign(int i) const
    {
        return QString::fromStdString(AddressText(m_foreign[i].GetPubKey().GetKeyID()));
    }

    // Takes the address as text, as the table shows it, and decodes it to the destination the
    // wallet's book is keyed by.
    void Book(const QString& address, const std::string& strLabel)
    {
        ASSERT_TRUE(Wallet().SetAddressBookName(CDravelAddress(address.toStdString()).Get(), strLabel));
    }

    // The wallet's book as address text -> label.
    std::map<std::string, std::string> WalletBook()
    {
        // Copies the book under its lock, so tests can compare and keep the result without holding
        // it.
        LOCK(Wallet().cs_walletData);
        std::map<std::string, std::string> mapBook;
        for (const auto& item : Wallet().mapAddressBook)
            mapBook[AddressText(item.first)] = item.second;
        return mapBook;
    }

    // The rows as address text -> label (edit role), checked to be in
    // ascending address order.
    std::map<std::string, std::string> Rows()
    {
        std::map<std::string, std::string> mapRows;
        QString prev;
        for (int row = 0; row < Table()->rowCount(); row++) {
            const QString address = Table()->index(row, AddressTableModel::ColumnAddress).data().toString();
            // A null string sorts before any address, so the first row passes. The comparison is
            // strict, so an address listed twice fails as well as a wrong order.
            EXPECT_LT(prev, address);
            prev = address;
            // The edit role gives the raw label; the display role would give "(no label)" for an
            // empty one and never match the wallet's book.
            mapRows[address.toStdString()] =
                Table()->index(row, AddressTableModel::ColumnLabel).data(Qt::EditRole).toString().toStdString();
        }
        return mapRows;
    }

    // Looks the row up at each call, because rows shift as entries are added, removed or moved to
    // a new address.
    QModelIndex Cell(const QString& address, int column)
    {
        return Table()->index(Table()->lookupAddress(address), column);
    }

    CKey m_own[2];
    CKey m_foreign[2];
    std::unique_ptr<WalletModel> m_model;
    boost::signals2::connection m_connBook;
    int m_nNotifications = 0;
    int m_nUnlockRequests = 0;
    // Decides whether an unlock request is granted; false stands for the user cancelling.
    bool m_fUnlockOnRequest = false;
};

TEST_F(AddressTableTest, RowsInAddressOrderWithTheirRoles)
{
    // One labelled and one unlabelled entry of each kind, so both types and the empty label are
    // covered by four rows.
    Book(Own(0), "");
    Book(Own(1), "mine");
    Book(Foreign(0), "alice");
    Book(Foreign(1), "");
    EXPECT_EQ(Rows(), WalletBook());
    ASSERT_EQ(Table()->rowCount(), 4);
    EXPECT_EQ(Table()->columnCount(), 2);

    const QModelIndex ownLabel = Cell(Own(0), AddressTableModel::ColumnLabel);
    EXPECT_EQ(ownLabel.data(Qt::DisplayRole).toString(), QStringLiteral("(no label)"));
    EXPECT_EQ(ownLabel.data(Qt::EditRole).toString(), QString());
    EXPECT_EQ(ownLabel.data(AddressTableModel::RoleType).toString(), AddressTableModel::Receive);
    EXPECT_EQ(Cell(Foreign(0), AddressTableModel::ColumnAddress).data(AddressTableModel::RoleType).toString(),
              AddressTableModel::Send);
    EXPECT_EQ(Cell(Foreign(0), AddressTableModel::ColumnAddress).data(Qt::FontRole).value<QFont>(),
              GUIUtil::dravelAddressFont());
    EXPECT_TRUE(Table()->flags(Cell(Own(0), AddressTableModel::ColumnLabel)) & Qt::ItemIsEditable);
    // A receiving address belongs to a key of the wallet, so only its label can be edited; a
    // sending entry allows both.
    EXPECT_FALSE(Table()->flags(Cell(Own(0), AddressTableModel::ColumnAddress)) & Qt::ItemIsEditable);
    EXPECT_TRUE(Table()->flags(Cell(Foreign(0), AddressTableModel::ColumnAddress)) & Qt::ItemIsEditable);
    EXPECT_EQ(Table()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Address"));

    EXPECT_EQ(Table()->labelForAddress(Foreign(0)), QStringLiteral("alice"));
    // isNull() is stricter than isEmpty(): an unknown address must answer a null string.
    EXPECT_TRUE(Table()->labelForAddress(QStringLiteral("not an address")).isNull());
    EXPECT_EQ(Table()->lookupAddress(QStringLiteral("not an address")), -1);

    // The table contract: nothing under a valid parent, nothing outside.
    const QModelIndex parent = Table()->index(0, 0);
    EXPECT_EQ(Table()->rowCount(parent), 0);
    EXPECT_EQ(Table()->columnCount(parent), 0);
    EXPECT_FALSE(Table()->index(0, 0, parent).isValid());
    // Rows run from 0 to 3 and columns from 0 to 1, so these two calls ask for the first column
    // and the first row past the end.
    EXPECT_FALSE(Table()->index(0, 2).isValid());
    EXPECT_FALSE(Table()->index(4, 0).isValid());
}

TEST_F(AddressTableTest, RowsFollowTheNotifications)
{
    Book(Foreign(0), "alice");
    // Loads "alice" with the new model; the entries booked from here on arrive as notifications.
    Table();
    NewLog();
    Book(Foreign(1), "bob");
    Book(Own(0), "mine");
    // The wallet already holds three entries here, but the two new notifications are still queued.
    EXPECT_EQ(Table()->rowCount(), 1); // one event-loop turn later
    ServePosted();
    EXPECT_EQ(Rows(), WalletBook());
    Book(Foreign(0), "alice 2");
    ASSERT_TRUE(Wallet().DelAddressBookName(CDravelAddress(Foreign(1).toStdString()).Get()));
    ServePosted();
    EXPECT_EQ(Rows(), WalletBook());
    EXPECT_EQ(Cell(Own(0), 0).data(AddressTableModel::RoleType).toString(), AddressTableModel::Receive);

    // A key import labels the address first and then adds the key: the row
    // turns receiving.
    Book(Foreign(1), "imported");
    ServePosted();
    EXPECT_EQ(Cell(Foreign(1), 0).data(AddressTableModel::RoleType).toString(), AddressTableModel::Send);
    ASSERT_TRUE(Wallet().AddKey(m_foreign[1]));
    // Attached after AddKey(), so it counts only what checkTypes() reports: one change, for the
    // one row whose type differs.
    QSignalSpy spyChanged(Table(), &QAbstractItemModel::dataChanged);
    Table()->checkTypes();
    EXPECT_EQ(spyChanged.count(), 1);
    EXPECT_EQ(Cell(Foreign(1), 0).data(AddressTableModel::RoleType).toString(), AddressTableModel::Receive);
    // Leaves Foreign(1) out of the table and Foreign(0) in it, which the mismatched notifications
    // below rely on.
    ASSERT_TRUE(Wallet().DelAddressBookName(CDravelAddress(Foreign(1).toStdString()).Get()));
    ServePosted();

    // Notifications that do not fit the rows change nothing.
    const struct
    {
        QString address;
        int status;
        const char* pszWarning;
    } cases[] = {
        {Foreign(0), CT_NEW, "Warning: AddressTablePriv::updateEntry: Got CT_NOW, but entry is already in model\n"},
        {Foreign(1), CT_UPDATED, "Warning: AddressTablePriv::updateEntry: Got CT_UPDATED, but entry is not in model\n"},
        {Foreign(1), CT_DELETED, "Warning: AddressTablePriv::updateEntry: Got CT_DELETED, but entry is not in model\n"},
    };
    for (const auto& c : cases) {
        // Discards what was logged so far, so the check below sees this case's warning only.
        NewLog();
        // Called directly, without touching the wallet, so the rows must still equal the wallet's
        // book afterwards.
        Table()->updateEntry(c.address, QStringLiteral("x"), false, c.status);
        EXPECT_TRUE(Contains(NewLog(), c.pszWarning)) << c.pszWarning;
        EXPECT_EQ(Rows(), WalletBook());
    }
}

TEST_F(AddressTableTest, EditsGoToTheWallet)
{
    Book(Own(0), "mine");
    Book(Foreign(0), "alice");
    Book(Foreign(1), "bob");
    AddressTableModel* table = Table();

    // Column 0 is the label. Markup in it is stored as typed, not stripped or escaped.
    EXPECT_TRUE(table->setData(Cell(Foreign(0), 0), QStringLiteral("alice <b>"), Qt::EditRole));
    EXPECT_EQ(WalletBook()[Foreign(0).toStdString()], "alice <b>");

    // An unchanged address writes nothing.
    m_nNotifications = 0;
    // The counter was set to zero just before, so a write of the same address would show up as a
    // notification.
    EXPECT_TRUE(table->setData(Cell(Foreign(0), 1), Foreign(0), Qt::EditRole));
    EXPECT_EQ(m_nNotifications, 0);

    // The last case is accepted yet changes nothing: a valid address given to a receiving entry
    // answers true and EditOk, even though Foreign(1) is already in the book, and the entry keeps
    // its own address.
    const struct
    {
        const char* pszCase;
        QString address;
        int column;
        QString value;
        bool fAccepted;
        AddressTableModel::EditResult result;
    } refusals[] = {
        {"address already in the book", Foreign(0), 1, Foreign(1), false, AddressTableModel::EditDuplicateAddress},
        {"receiving address in the book", Foreign(0), 1, Own(0), false, AddressTableModel::EditDuplicateAddress},
        {"invalid address", Foreign(0), 1, QStringLiteral("1nvalid"), false, AddressTableModel::EditInvalidAddress},
        {"receiving entry, invalid address", Own(0), 1, QStringLiteral("x"), false,
         AddressTableModel::EditInvalidAddress},
        {"receiving entry, valid address", Own(0), 1, Foreign(1), true, AddressTableModel::EditOk},
    };
    // Taken after the label edit above, so it holds "alice <b>"; all the cases below must leave
    // the book equal to it.
    const std::map<std::string, std::string> mapBefore = WalletBook();
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.pszCase);
        EXPECT_EQ(table->setData(Cell(c.address, c.column), c.value, Qt::EditRole), c.fAccepted);
        // submit() has to agree with the edit just made, so a view learns of a refusal from either
        // call.
        EXPECT_EQ(table->submit(), c.fAccepted);
        EXPECT_EQ(table->lastEditResult(), c.result);
        EXPECT_EQ(WalletBook(), mapBefore);
    }
    EXPECT_FALSE(table->setData(Cell(Foreign(0), 0), QStringLiteral("x"), Qt::DisplayRole));

    // A sending entry moves to a new address with its label.
    CKey keyNew;
    keyNew.MakeNewKey(true);
    const QString strNew = QString::fromStdString(AddressText(keyNew.GetPubKey().GetKeyID()));
    EXPECT_TRUE(table->setData(Cell(Foreign(1), 1), strNew, Qt::EditRole));
    ServePosted();
    // The expected book is built by hand from the earlier copy: the old address goes and the new
    // one takes over the label "bob", so the number of entries stays at three.
    std::map<std::string, std::string> mapAfter = mapBefore;
    mapAfter.erase(Foreign(1).toStdString());
    mapAfter[strNew.toStdString()] = "bob";
    EXPECT_EQ(WalletBook(), mapAfter);
    EXPECT_EQ(Rows(), mapAfter);

    // Deletion: one sending row only.
    EXPECT_FALSE(table->removeRows(table->lookupAddress(Own(0)), 1));
    EXPECT_FALSE(table->removeRows(table->lookupAddress(Foreign(0)), 2));
    EXPECT_FALSE(table->removeRows(table->rowCount(), 1));
    EXPECT_TRUE(table->removeRows(table->lookupAddress(Foreign(0)), 1));
    ServePosted();
    mapAfter.erase(Foreign(0).toStdString());
    EXPECT_EQ(Rows(), mapAfter);
}

TEST_F(AddressTableTest, NewRows)
{
    Book(Foreign(0), "alice");
    AddressTableModel* table = Table();
    EXPECT_TRUE(table->addRow(AddressTableModel::Send, QStringLiteral("x"), Foreign(0)).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditDuplicateAddress);
    EXPECT_TRUE(table->addRow(AddressTableModel::Send, QStringLiteral("x"), QStringLiteral("bad")).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditInvalidAddress);
    // An unknown type is refused through the empty answer alone, as the result stays EditOk.
    // Nothing is booked, so Foreign(1) is still free for the next call.
    EXPECT_TRUE(table->addRow(QStringLiteral("Q"), QStringLiteral("x"), Foreign(1)).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditOk);
    EXPECT_EQ(table->addRow(AddressTableModel::Send, QStringLiteral("bob"), Foreign(1)), Foreign(1));
    // A receiving row takes no address from the caller: the wallet supplies one, and the returned
    // text is the only way to learn it.
    const QString strReceive = table->addRow(AddressTableModel::Receive, QStringLiteral("pay me"), QString());
    ASSERT_FALSE(strReceive.isEmpty());
    ServePosted();
    EXPECT_EQ(Cell(strReceive, 0).data(AddressTableModel::RoleType).toString(), AddressTableModel::Receive);
    EXPECT_EQ(Rows(), WalletBook());

    // A locked wallet: the unlock is asked for; cancelled, nothing is made.
    ASSERT_TRUE(m_model->setWalletEncrypted(true, PASSPHRASE));
    const std::map<std::string, std::string> mapBefore = WalletBook();
    EXPECT_TRUE(table->addRow(AddressTableModel::Receive, QStringLiteral("r"), QString()).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditUnlockFailed);
    EXPECT_EQ(m_nUnlockRequests, 1);
    EXPECT_TRUE(Wallet().IsLocked());
    EXPECT_EQ(WalletBook(), mapBefore);
    // The handler in Table() now unlocks with PASSPHRASE during the request, so the same call goes
    // through.
    m_fUnlockOnRequest = true;
    EXPECT_FALSE(table->addRow(AddressTableModel::Receive, QStringLiteral("r"), QString()).isEmpty());
    EXPECT_TRUE(Wallet().IsLocked()); // locked again before the entry is written
}

// Without a file every write fails: each edit answers so, and the wallet's
// memory and the rows stay as they were.
TEST_F(AddressTableTest, RefusedWritesChangeNothing)
{
    Book(Own(0), "mine");
    Book(Foreign(0), "alice");
    AddressTableModel* table = Table();
    const std::map<std::string, std::string> mapBefore = WalletBook();
    // Switched off only after the entries are booked and the model is loaded, since Book() itself
    // needs a write that succeeds.
    Wallet().fHasWalletFile = false;

    EXPECT_FALSE(table->setData(Cell(Foreign(0), 0), QStringLiteral("eve"), Qt::EditRole));
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditWriteFailed);
    // Moving an entry touches two addresses, so a refusal must both keep the old one and leave the
    // new one out; the comparison with mapBefore covers both.
    EXPECT_FALSE(table->setData(Cell(Foreign(0), 1), Foreign(1), Qt::EditRole));
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditWriteFailed);
    EXPECT_FALSE(table->removeRows(table->lookupAddress(Foreign(0)), 1));
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditWriteFailed);
    EXPECT_TRUE(table->addRow(AddressTableModel::Send, QStringLiteral("bob"), Foreign(1)).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditWriteFailed);
    EXPECT_TRUE(table->addRow(AddressTableModel::Receive, QStringLiteral("r"), QString()).isEmpty());
    EXPECT_EQ(table->lastEditResult(), AddressTableModel::EditWriteFailed);

    // The wallet is compared before the event loop runs and the rows after it, so a notification
    // left over from a refused edit would show in the rows.
    EXPECT_EQ(WalletBook(), mapBefore);
    ServePosted();
    EXPECT_EQ(Rows(), mapBefore);
    Wallet().fHasWalletFile = true;
}

// Answers the dialog's message box: records its text and presses OK.
ModalAnswerer::Answer ReadBox(QString* pText, QMessageBox::Icon* pIcon)
{
    return [pText, pIcon](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        *pText = box->text();
        *pIcon = box->icon();
        box->button(QMessageBox::Ok)->click();
    };
}

TEST_F(AddressTableTest, DialogNamesWhyASaveFailed)
{
    Book(Foreign(0), "alice");
    Book(Own(0), "mine");
    AddressTableModel* table = Table();
    // Each case is one save that must fail. A new entry uses only the typed text, while an edit
    // first loads the row of the address and then types over it.
    struct Case
    {
        const char* pszCase;
        EditAddressDialog::Mode mode;
        QString address; // row to edit, or the typed address
        QString typed;
        bool fNoFile;
        const char* pszText;
        QMessageBox::Icon icon;
    } const cases[] = {
        {"duplicate", EditAddressDialog::ModeNewSending, Foreign(0), Foreign(0), false,
         "The entered address \"%1\" is already in the address book.", QMessageBox::Warning},
        {"invalid", EditAddressDialog::ModeNewSending, QStringLiteral("1nvalid"), QStringLiteral("1nvalid"), false,
         "The entered address \"%1\" is not a valid Lumora address.", QMessageBox::Warning},
        {"edit to a duplicate", EditAddressDialog::ModeEditSending, Foreign(0), Own(0), false,
         "The entered address \"%1\" is already in the address book.", QMessageBox::Warning},
        {"write refused", EditAddressDialog::ModeNewSending, Foreign(1), Foreign(1), true,
         "The address book could not be saved.", QMessageBox::Critical},
        {"edit refused", EditAddressDialog::ModeEditReceiving, Own(0), Own(0), true,
         "The address book could not be saved.", QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Set for each case, so a case that removes the file does not affect the ones after it.
        Wallet().fHasWalletFile = !c.fNoFile;
        EditAddressDialog dialog(c.mode);
        dialog.setModel(table);
        // Only the edit modes start from an existing row; the other modes begin with empty fields.
        if (c.mode == EditAddressDialog::ModeEditSending || c.mode == EditAddressDialog::ModeEditReceiving)
            dialog.loadRow(table->lookupAddress(c.address));
        dialog.findChild<QLineEdit*>(QStringLiteral("labelEdit"))->setText(QStringLiteral("new label"));
        dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(c.typed);
        QString strText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswerer answerer({ReadBox(&strText, &icon)});
        dialog.accept();
        EXPECT_EQ(answerer.Remaining(), 0u);
        // Filled in with replace() because the write failure text has no %1, and QString::arg()
        // would log a warning about that. For the invalid case the box must quote "1nvalid" just
        // as typed.
        EXPECT_EQ(strText, QString::fromUtf8(c.pszText).replace(QStringLiteral("%1"), c.typed));
        EXPECT_EQ(icon, c.icon);
        // A refused save leaves the dialog unaccepted and without an address, so a caller cannot
        // take the typed text for a saved entry.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.getAddress().isEmpty());
    }
    Wallet().fHasWalletFile = true;

    // A new receiving address while the wallet is locked and the unlock is
    // cancelled.
    ASSERT_TRUE(m_model->setWalletEncrypted(true, PASSPHRASE));
    {
        EditAddressDialog dialog(EditAddressDialog::ModeNewReceiving);
        dialog.setModel(table);
        // The wallet supplies a new receiving address, so there is nothing to type here.
        EXPECT_FALSE(dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"))->isEnabled());
        QString strText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswerer answerer({ReadBox(&strText, &icon)});
        dialog.accept();
        // Exactly one request in the whole test so far: the cases above, run on an unlocked
        // wallet, asked for none.
        EXPECT_EQ(m_nUnlockRequests, 1);
        EXPECT_EQ(strText, QStringLiteral("Could not unlock wallet."));
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }

    // A save that works closes the dialog with the address.
    EditAddressDialog dialog(EditAddressDialog::ModeNewSending);
    dialog.setModel(table);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New sending address"));
    dialog.findChild<QLineEdit*>(QStringLiteral("labelEdit"))->setText(QStringLiteral("bob"));
    dialog.setAddress(Foreign(1));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getAddress(), Foreign(1));
    // Read without ServePosted(), because the wallet's book changes during accept(); only the rows
    // wait for the event loop.
    EXPECT_EQ(WalletBook()[Foreign(1).toStdString()], "bob");
}

} // namespace
