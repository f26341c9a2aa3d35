// The history page on a test wallet: the filter controls, details by double
// click, "Edit label" in its modes, focus on a hidden row and the export of
// the shown rows.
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

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

class TransactionViewTest : public WalletTxTest
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        ASSERT_TRUE(options.setData(options.index(OptionsModel::RowDisplayUnit, 0), DravelUnits::Coin));
        for (unsigned int i = 1; i <= 3; i++) {
            CWalletTx wtx(&Wallet(), Funding({{UNITS_PER_COIN * i, PayTo(0)}}, i));
            Confirm({&wtx}, static_cast<int>(i) + 1);
            Store(wtx);
        }
        ASSERT_TRUE(Wallet().SetAddressBookName(Dest(0), "=SUM(A1)"));
        model = std::make_unique<WalletModel>(&Wallet(), &options);
        view.setModel(model.get());
        table = view.findChild<QTableView*>("transactionTable");
        AttachModelTester(table->model());
    }
    void TearDown() override
    {
        GUIUtil::setExportFileNameAnswer({});
        model.reset();
        WalletTxTest::TearDown();
    }

    OptionsModel options;
    std::unique_ptr<WalletModel> model;
    TransactionView view;
    QTableView* table = nullptr;
};

TEST_F(TransactionViewTest, FiltersDetailsAndFocus)
{
    ASSERT_EQ(table->model()->rowCount(), 3);
    view.findChild<QLineEdit*>("amountWidget")->setText("2");
    EXPECT_EQ(table->model()->rowCount(), 2);
    view.findChild<QLineEdit*>("amountWidget")->setText("1234567890123456789");
    EXPECT_EQ(table->model()->rowCount(), 0);
    view.findChild<QLineEdit*>("amountWidget")->clear();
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
    EXPECT_EQ(table->currentIndex().data(TransactionTableModel::RoleTxHash), source.data(TransactionTableModel::RoleTxHash));

    // Details by double click (the window connects the signal to the slot).
    QObject::connect(&view, SIGNAL(doubleClicked(QModelIndex)), &view, SLOT(showDetails()));
    table->selectRow(0);
    QString strShown;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Transaction details"));
        strShown = dialog->findChild<QTextEdit*>("detailText")->toPlainText();
        dialog->close();
    }});
    Q_EMIT table->doubleClicked(table->model()->index(0, 0));
    EXPECT_EQ(answerer.Remaining(), 0u);
    QTextEdit expected;
    expected.setHtml(table->model()->index(0, 0).data(TransactionTableModel::RoleLongDescription).toString());
    EXPECT_FALSE(strShown.isEmpty());
    EXPECT_EQ(strShown, expected.toPlainText());
}

TEST_F(TransactionViewTest, ExportWritesTheShownRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("history.csv");
    GUIUtil::setExportFileNameAnswer([&](const QString& caption) {
        EXPECT_EQ(caption, QStringLiteral("Export Transaction Data"));
        return strFile;
    });
    view.findChild<QLineEdit*>("amountWidget")->setText("3");
    ASSERT_EQ(table->model()->rowCount(), 1);
    view.exportClicked();
    QFile file(strFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QModelIndex row = table->model()->index(0, 0);
    const QByteArray expected =
        "\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount\",\"ID\"\n\"true\",\"" +
        row.data(TransactionTableModel::RoleDate).toDateTime().toString("yyyy-MM-ddTHH:mm:ss").toUtf8() +
        "\",\"Received with\",\"'=SUM(A1)\",\"" + row.data(TransactionTableModel::RoleAddress).toString().toUtf8() +
        "\",\"3.00\",\"" + row.data(TransactionTableModel::RoleTxHash).toString().toUtf8() + "\"\n";
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(TransactionViewTest, EditLabelModes)
{
    table->selectRow(0);
    int nMode = -1;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        nMode = dialog->findChild<QLineEdit*>("addressEdit")->isEnabled() ? 0 : 1;
        dialog->close();
    }});
    const auto actions = view.findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->text() == QStringLiteral("Edit label"))
            action->trigger();
    EXPECT_EQ(answerer.Remaining(), 0u);
    // A receiving address of the wallet: its address cannot be edited.
    EXPECT_EQ(nMode, 1);
}

TEST_F(TransactionViewTest, EditLabelOutsideTheBookOffersANewEntry)
{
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
        strFilled = edit->isEnabled() ? edit->text() : QStringLiteral("(disabled)");
        dialog->close();
    }});
    for (QAction* action : view.findChildren<QAction*>())
        if (action->text() == QStringLiteral("Edit label"))
            action->trigger();
    EXPECT_EQ(strFilled, strAddress);
}

} // namespace
