// The history page on a test wallet: the filter controls, details by double
// click, "Edit label" in its modes, focus on a hidden row, every column
// sorted both ways and the export of the shown rows.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_tx_fixture.h"

#include "gui/addresstablemodel.h"
#include "gui/dravelunits.h"
#include "gui/editaddressdialog.h"
#include "gui/exportfile.h"
#include "gui/optionsmodel.h"
#include "gui/transactiontablemodel.h"
#include "gui/transactionview.h"
#include "gui/walletmodel.h"
#include "util/amount.h"
#include "util/time.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads three receipts into a wallet and shows them in a view. The view's table does not sit on
// the transaction table itself but on a model that filters and sorts it, so row numbers of the two
// need not agree.
class TransactionViewTest : public WalletTxTest
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        ASSERT_TRUE(options.setData(options.index(OptionsModel::RowDisplayUnit, 0), DravelUnits::Coin));
        // Receipts of 1, 2 and 3 coins at depths 2, 3 and 4, all to key 0. They are stored before
        // the model is made, so its first load has them.
        for (unsigned int i = 1; i <= 3; i++) {
            CWalletTx wtx(&Wallet(), Funding({{UNITS_PER_COIN * i, PayTo(0)}}, i));
            Confirm({&wtx}, static_cast<int>(i) + 1);
            Store(wtx);
        }
        // The label serves two tests: its capitals show that the filter ignores case, and its
        // leading equals sign shows how the export treats text that a spreadsheet would take for a
        // formula.
        ASSERT_TRUE(Wallet().SetAddressBookName(Dest(0), "=SUM(A1)"));
        model = std::make_unique<WalletModel>(&Wallet(), &options);
        view.setModel(model.get());
        table = view.findChild<QTableView*>("transactionTable");
        AttachModelTester(table->model());
    }
    void TearDown() override
    {
        // The export test installs a callback that refers to its own local variables, so it must
        // not outlive that test.
        GUIUtil::setExportFileNameAnswer({});
        model.reset();
        WalletTxTest::TearDown();
    }

    OptionsModel options;
    std::unique_ptr<WalletModel> model;
    TransactionView view;
    // Points to a child of the view, which owns it.
    QTableView* table = nullptr;
};

TEST_F(TransactionViewTest, FiltersDetailsAndFocus)
{
    ASSERT_EQ(table->model()->rowCount(), 3);
    // The amount is a minimum: 2 keeps the receipts of 2 and 3 coins.
    view.findChild<QLineEdit*>("amountWidget")->setText("2");
    EXPECT_EQ(table->model()->rowCount(), 2);
    // This many coins, times 100000000 units, does not fit into 64 bits. The filter must then hide
    // every row, not wrap round to some smaller minimum.
    view.findChild<QLineEdit*>("amountWidget")->setText("1234567890123456789");
    EXPECT_EQ(table->model()->rowCount(), 0);
    view.findChild<QLineEdit*>("amountWidget")->clear();
    // Matches the label "=SUM(A1)" as a part of it, with the bracket taken literally.
    view.findChild<QLineEdit*>("addressWidget")->setText("sum(a");
    EXPECT_EQ(table->model()->rowCount(), 3);
    view.findChild<QLineEdit*>("addressWidget")->setText("nowhere");
    EXPECT_EQ(table->model()->rowCount(), 0);

    // Below the last row there is no row and so no menu (exec would block).
    Q_EMIT table->customContextMenuRequested(QPoint(5, table->viewport()->height() - 1));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A hidden row maps to nothing: the current index is cleared.
    const QModelIndex source = model->getTransactionTableModel()->index(0, 0);
    view.focusTransaction(source);
    EXPECT_FALSE(table->currentIndex().isValid());
    view.findChild<QLineEdit*>("addressWidget")->clear();
    view.focusTransaction(source);
    ASSERT_TRUE(table->currentIndex().isValid());
    // Compared by transaction id because the row numbers belong to two different models.
    EXPECT_EQ(table->currentIndex().data(TransactionTableModel::RoleTxHash), source.data(TransactionTableModel::RoleTxHash));

    // Details by double click (the window connects the signal to the slot).
    QObject::connect(&view, SIGNAL(doubleClicked(QModelIndex)), &view, SLOT(showDetails()));
    table->selectRow(0);
    QString strShown;
    // The answerer has to exist before the dialog opens, since the double click below does not
    // return until the dialog is closed.
    ModalAnswerer answerer({[&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Transaction details"));
        strShown = dialog->findChild<QTextEdit*>("detailText")->toPlainText();
        dialog->close();
    }});
    Q_EMIT table->doubleClicked(table->model()->index(0, 0));
    // Proves that the dialog did appear; otherwise the checks inside the callback would have been
    // skipped silently.
    EXPECT_EQ(answerer.Remaining(), 0u);
    // Sends the details through a text widget of the same class, so both sides turn HTML into
    // plain text alike.
    QTextEdit expected;
    expected.setHtml(table->model()->index(0, 0).data(TransactionTableModel::RoleLongDescription).toString());
    EXPECT_FALSE(strShown.isEmpty());
    EXPECT_EQ(strShown, expected.toPlainText());
}

// A click on any header sorts on that column's edit role: numbers by value
// (an amount of -MAX_AMOUNT first, MAX_AMOUNT last, never by their text),
// texts ignoring case; a second click reverses the order.
TEST_F(TransactionViewTest, EveryColumnSortsBothWays)
{
    // Resets the clock in its destructor, so that it also happens when a failed ASSERT leaves the
    // test early.
    struct MockClock {
        ~MockClock() { SetMockTime(0); }
    } clock;
    const int64_t nNow = GetTime();
    // Beside the fixture's receipts of 1, 2 and 3 coins: MAX_AMOUNT received
    // and all of it sent on, and a payment to yourself of 0 (one coin from
    // key 0 to the unlabelled key 2).
    const CTransaction received = Funding({{MAX_AMOUNT, PayTo(1)}}, 10);
    const CTransaction sent = Spending({COutPoint(received.GetHash(), 0)}, {{MAX_AMOUNT, PayToForeign()}});
    // Building Funding again with the values of the fixture's first receipt gives the same hash,
    // so this spends that receipt. One coin goes out and one comes back, which makes 0.
    const CTransaction self = Spending({COutPoint(Funding({{UNITS_PER_COIN, PayTo(0)}}, 1).GetHash(), 0)},
                                       {{UNITS_PER_COIN, PayTo(2)}});
    int nDepth = 5;
    int64_t nAge = 3 * 3600;
    // The receipt is stored before the payment that spends it. The three are stored as 3, 2 and 1
    // hours old, at depths 5, 6 and 7.
    for (const CTransaction& tx : {received, sent, self}) {
        CWalletTx wtx(&Wallet(), tx);
        Confirm({&wtx}, nDepth++);
        SetMockTime(nNow - nAge);
        nAge -= 3600;
        Store(wtx);
    }
    SetMockTime(nNow);
    ServePosted();
    QAbstractItemModel* rows = table->model();
    ASSERT_EQ(rows->rowCount(), 6);

    const std::vector<qint64> vAmountsUp = {-MAX_AMOUNT, 0, UNITS_PER_COIN, 2 * UNITS_PER_COIN, 3 * UNITS_PER_COIN,
                                            MAX_AMOUNT};
    const std::vector<qint64> vAmountsDown(vAmountsUp.rbegin(), vAmountsUp.rend());
    const struct {
        int nColumn;
        bool fNumber;
    } columns[] = {
        {TransactionTableModel::ColumnStatus, false}, {TransactionTableModel::ColumnDate, true},
        {TransactionTableModel::ColumnType, false},   {TransactionTableModel::ColumnAddress, false},
        {TransactionTableModel::ColumnAmount, true},
    };
    for (const auto& c : columns) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE("column " + std::to_string(c.nColumn) + (order == Qt::AscendingOrder ? " up" : " down"));
            table->sortByColumn(c.nColumn, order);
            ASSERT_EQ(rows->rowCount(), 6);
            std::vector<qint64> vAmounts;
            for (int row = 0; row < rows->rowCount(); row++) {
                vAmounts.push_back(rows->index(row, 0).data(TransactionTableModel::RoleAmount).toLongLong());
                if (row == 0)
                    continue;
                const QVariant before = rows->index(row - 1, c.nColumn).data(Qt::EditRole);
                const QVariant after = rows->index(row, c.nColumn).data(Qt::EditRole);
                int nCompare = 0;
                if (c.fNumber) {
                    // Gives -1, 0 or 1, the last two from the comparison taken as a number.
                    nCompare = before.toLongLong() < after.toLongLong() ? -1 : before.toLongLong() > after.toLongLong();
                } else {
                    nCompare = QString::compare(before.toString(), after.toString(), Qt::CaseInsensitive);
                }
                // Neighbours may be equal, because several rows can share a status, type or
                // address text. Only a pair in the wrong order fails.
                EXPECT_TRUE(order == Qt::AscendingOrder ? nCompare <= 0 : nCompare >= 0)
                    << "rows " << row - 1 << " and " << row << ": " << before.toString().toStdString() << ", "
                    << after.toString().toStdString();
            }
            if (c.nColumn == TransactionTableModel::ColumnAmount) {
                EXPECT_EQ(vAmounts, order == Qt::AscendingOrder ? vAmountsUp : vAmountsDown);
            }
            if (c.nColumn == TransactionTableModel::ColumnDate) {
                // The three stored an hour apart are the oldest, in the order stored.
                const std::vector<qint64> vOldestFirst = {MAX_AMOUNT, -MAX_AMOUNT, 0};
                // The fixture's own receipts were stored at nearly the same time, so their order
                // by date is left unchecked. In descending order the oldest rows come last and are
                // read from the end.
                const std::vector<qint64> vOldest = order == Qt::AscendingOrder
                                                        ? std::vector<qint64>(vAmounts.begin(), vAmounts.begin() + 3)
                                                        : std::vector<qint64>(vAmounts.rbegin(), vAmounts.rbegin() + 3);
                EXPECT_EQ(vOldest, vOldestFirst);
            }
        }
    }
}

TEST_F(TransactionViewTest, ExportWritesTheShownRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("history.csv");
    // Stands in for the file dialog: it checks the caption and returns the path to write to.
    GUIUtil::setExportFileNameAnswer([&](const QString& caption) {
        EXPECT_EQ(caption, QStringLiteral("Export Transaction Data"));
        return strFile;
    });
    // Leaves one of the three rows, so the file must hold the header and a single line; hidden
    // rows are not exported.
    view.findChild<QLineEdit*>("amountWidget")->setText("3");
    ASSERT_EQ(table->model()->rowCount(), 1);
    view.exportClicked();
    QFile file(strFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QModelIndex row = table->model()->index(0, 0);
    // Date, address and id are taken from the row, the rest is spelled out. The label gets an
    // apostrophe in front, which keeps a spreadsheet from running it as a formula.
    const QByteArray expected =
        "\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount\",\"ID\"\n\"true\",\"" +
        row.data(TransactionTableModel::RoleDate).toDateTime().toString("yyyy-MM-ddTHH:mm:ss").toUtf8() +
        "\",\"Received with\",\"'=SUM(A1)\",\"" + row.data(TransactionTableModel::RoleAddress).toString().toUtf8() +
        "\",\"3.00\",\"" + row.data(TransactionTableModel::RoleTxHash).toString().toUtf8() + "\"\n";
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(TransactionViewTest, EditLabelModes)
{
    // All three rows pay key 0, so it does not matter which one the sorting puts first.
    table->selectRow(0);
    // Stays at -1 if no dialog opens; the callback sets 0 for an editable address and 1 for a
    // locked one.
    int nMode = -1;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        nMode = dialog->findChild<QLineEdit*>("addressEdit")->isEnabled() ? 0 : 1;
        dialog->close();
    }});
    const auto actions = view.findChildren<QAction*>();
    // The action is found by its text and triggered directly, because opening the context menu
    // would block the test.
    for (QAction* action : actions)
        if (action->text() == QStringLiteral("Edit label"))
            action->trigger();
    EXPECT_EQ(answerer.Remaining(), 0u);
    // A receiving address of the wallet: its address cannot be edited.
    EXPECT_EQ(nMode, 1);
}

TEST_F(TransactionViewTest, EditLabelOutsideTheBookOffersANewEntry)
{
    // Key 1 has no entry in the address book. The model already exists, so this row arrives
    // through ServePosted, and the minimum of 4 coins then hides the fixture's rows.
    CWalletTx wtx(&Wallet(), Funding({{4 * UNITS_PER_COIN, PayTo(1)}}, 9));
    Confirm({&wtx}, 1);
    Store(wtx);
    ServePosted();
    view.findChild<QLineEdit*>("amountWidget")->setText("4");
    ASSERT_EQ(table->model()->rowCount(), 1);
    table->selectRow(0);
    const QString strAddress = QString::fromStdString(AddressText(Dest(1)));
    QString strFilled;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        QLineEdit* edit = dialog->findChild<QLineEdit*>("addressEdit");
        // The marker keeps a locked field apart from a dialog that never opened, which would leave
        // the text empty.
        strFilled = edit->isEnabled() ? edit->text() : QStringLiteral("(disabled)");
        dialog->close();
    }});
    for (QAction* action : view.findChildren<QAction*>())
        if (action->text() == QStringLiteral("Edit label"))
            action->trigger();
    EXPECT_EQ(strFilled, strAddress);
}

} // namespace
