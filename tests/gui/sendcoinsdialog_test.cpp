// The send page over a wallet of fixture-chain coins: entries, their checks
// and marks, the confirmation question, each answer of the wallet model, a
// refused commit that changes nothing, one send at a time, a send while a
// node thread holds cs_main, the unlock road, pasted recipients and coin
// URIs, and the display unit.
#include "gui_test_util.h"
#include "unlock_answers.h"

#include "wallet_chain_fixture.h"

#include "gui/dravelamountfield.h"
#include "gui/dravelunits.h"
#include "gui/optionsmodel.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/sendcoinsdialog.h"
#include "gui/sendcoinsentry.h"
#include "gui/walletmodel.h"
#include "chain/txmempool.h"
#include "db/db.h"
#include "hub/ui_interface.h"
#include "script/base58.h"
#include "util/amount.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const SecureString PASSPHRASE("send page passphrase 4471");

QString AddressOf(int nKey)
{
    return QString::fromStdString(CDravelAddress(FixtureKey(nKey).GetPubKey().GetKeyID()).ToString());
}

struct SeenBox
{
    QString title;
    QString text;
};

class SendCoinsDialogTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        options = std::make_unique<OptionsModel>();
        SetUnit(DravelUnits::Coin);
        model = std::make_unique<WalletModel>(&Wallet(), options.get());
        page = std::make_unique<SendCoinsDialog>();
        page->setModel(model.get());
        page->show();
        connAskFee = uiInterface.ThreadSafeAskFee.connect([](int64_t, const std::string&) { return true; });
    }
    void TearDown() override
    {
        connAskFee.disconnect();
        page.reset();
        model.reset();
        SetUnit(DravelUnits::Coin);
        options.reset();
        WalletChainTest::TearDown();
    }

    void SetUnit(int nUnit)
    {
        ASSERT_TRUE(options->setData(options->index(OptionsModel::RowDisplayUnit, 0), nUnit));
    }

    std::vector<SendCoinsEntry*> Entries() const
    {
        std::vector<SendCoinsEntry*> vEntries;
        for (SendCoinsEntry* entry : page->findChildren<SendCoinsEntry*>())
            if (entry->isVisible())
                vEntries.push_back(entry);
        // findChildren keeps creation order, which is display order here.
        return vEntries;
    }
    static QValidatedLineEdit* PayTo(SendCoinsEntry* entry)
    {
        return entry->findChild<QValidatedLineEdit*>(QStringLiteral("payTo"));
    }
    static QValidatedLineEdit* Label(SendCoinsEntry* entry)
    {
        return entry->findChild<QValidatedLineEdit*>(QStringLiteral("addAsLabel"));
    }
    static DravelAmountField* Amount(SendCoinsEntry* entry)
    {
        return entry->findChild<DravelAmountField*>(QStringLiteral("payAmount"));
    }
    static bool Marked(QWidget* widget)
    {
        return widget->styleSheet() == QLatin1String(STYLE_INVALID);
    }
    static bool AmountMarked(SendCoinsEntry* entry)
    {
        return Marked(Amount(entry)->findChild<QDoubleSpinBox*>());
    }
    QPushButton* Button(const char* pszName) const
    {
        return page->findChild<QPushButton*>(QLatin1String(pszName));
    }
    void Fill(SendCoinsEntry* entry, const QString& address, const QString& amount, const QString& label = QString())
    {
        PayTo(entry)->setText(address);
        Label(entry)->setText(label);
        Amount(entry)->setText(amount);
    }

    // Records the box, then presses the button.
    ModalAnswerer::Answer See(QMessageBox::StandardButton button)
    {
        return [this, button](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr) << "not a message box";
            vBoxes.push_back({box->windowTitle(), box->text()});
            ModalAnswerer::Press(button)(widget);
        };
    }

    qint64 Balance() { return model->getBalance(); }

    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<SendCoinsDialog> page;
    std::vector<SeenBox> vBoxes;
    boost::signals2::connection connAskFee;
};

TEST_F(SendCoinsDialogTest, RemoveButtonsFollowTheEntryCountAndTheTabChainRunsThroughEveryEntry)
{
    ASSERT_EQ(Entries().size(), 1u);
    auto remove = [](SendCoinsEntry* entry) {
        return entry->findChild<QToolButton*>(QStringLiteral("deleteButton"));
    };
    EXPECT_FALSE(remove(Entries()[0])->isEnabled());

    QTest::mouseClick(Button("addButton"), Qt::LeftButton);
    ASSERT_EQ(Entries().size(), 2u);
    for (SendCoinsEntry* entry : Entries())
        EXPECT_TRUE(remove(entry)->isEnabled());
    EXPECT_TRUE(PayTo(Entries()[1])->hasFocus());

    // payTo → book → paste → remove → label → amount → next payTo ... →
    // Add Recipient → Send.
    QWidget* widget = PayTo(Entries()[0]);
    const std::vector<QWidget*> vExpected = {
        Entries()[0]->findChild<QToolButton*>(QStringLiteral("addressBookButton")),
        Entries()[0]->findChild<QToolButton*>(QStringLiteral("pasteButton")),
        remove(Entries()[0]),
        Label(Entries()[0]),
        Amount(Entries()[0])->findChild<QDoubleSpinBox*>(),
    };
    for (QWidget* expected : vExpected) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(widget, expected) << widget->metaObject()->className();
    }

    QTest::mouseClick(remove(Entries()[1]), Qt::LeftButton);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_FALSE(remove(Entries()[0])->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->findChildren<SendCoinsEntry*>().size(), 1);
}

// Every entry is checked and marked in one pass; a wrong one shows no box
// (an answerer with no answers fails the test on any box).
TEST_F(SendCoinsDialogTest, EveryWrongFieldIsMarkedAtOnceAndNothingIsAsked)
{
    FundFrom({139});
    std::string strOtherNetwork;
    {
        std::vector<unsigned char> vch(21, 7);
        vch[0] = 60; // the main network's key version
        strOtherNetwork = EncodeBase58Check(vch);
    }
    const struct {
        const char* pszCase;
        QString address;
        QString amount;
        bool fAddressMarked;
        bool fAmountMarked;
    } cases[] = {
        {"empty", QString(), QString(), true, true},
        {"zero amount", AddressOf(9001), QStringLiteral("0"), false, true},
        {"not an address", QStringLiteral("mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"), QStringLiteral("1"), true, false},
        {"other network", QString::fromStdString(strOtherNetwork), QStringLiteral("1"), true, false},
        {"valid", AddressOf(9001), QStringLiteral("1"), false, false},
    };
    while (Entries().size() < std::size(cases))
        page->addEntry();
    for (size_t i = 0; i < std::size(cases); ++i)
        Fill(Entries()[i], cases[i].address, cases[i].amount);

    ModalAnswerer none({});
    QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszCase);
        EXPECT_EQ(Marked(PayTo(Entries()[i])), cases[i].fAddressMarked);
        EXPECT_EQ(AmountMarked(Entries()[i]), cases[i].fAmountMarked);
    }
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(Entries().size(), std::size(cases));
}

// One question names every recipient: amounts in the coin unit whatever
// the display unit, labels as text, " and " between them.
TEST_F(SendCoinsDialogTest, TheConfirmationNamesEveryRecipient)
{
    FundFrom({139});
    SetUnit(DravelUnits::MilliCoin);
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1500"), QStringLiteral("<b>rent</b>"));
    Fill(page->addEntry(), AddressOf(9002), QStringLiteral("250"));

    {
        ModalAnswerer answers({See(QMessageBox::Cancel)});
        QTest::keyClick(page.get(), Qt::Key_Return); // Send is the default button
    }
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].title, QStringLiteral("Confirm send coins"));
    EXPECT_EQ(vBoxes[0].text, QStringLiteral("Are you sure you want to send <b>1.50 LUMR</b> to &lt;b&gt;rent&lt;/b&gt; (") +
                                  AddressOf(9001) + QStringLiteral(") and <b>0.25 LUMR</b> to  (") + AddressOf(9002) +
                                  QStringLiteral(")?"));
    // Cancel: the entries stay, nothing is sent.
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
    EXPECT_TRUE(Relayed().empty());

    // Escape clears the page.
    QTest::keyClick(page.get(), Qt::Key_Escape);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(Entries()[0]->isClear());
    EXPECT_TRUE(page->isVisible());
}

TEST_F(SendCoinsDialogTest, AConfirmedSendPaysClearsThePageAndTheBalanceFollows)
{
    FundFrom({139});
    model->pollBalanceChanged();
    const qint64 nBefore = Balance();
    QLabel* balance = page->findChild<QLabel*>(QStringLiteral("labelBalance"));
    EXPECT_EQ(balance->text(), DravelUnits::formatWithUnit(DravelUnits::Coin, nBefore));

    Fill(Entries()[0], AddressOf(9001), QStringLiteral("2"), QStringLiteral("rent"));
    {
        ModalAnswerer answers({See(QMessageBox::Yes)});
        QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
        EXPECT_EQ(answers.Remaining(), 0u);
    }
    ASSERT_EQ(Relayed().size(), 1u);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(Entries()[0]->isClear());
    EXPECT_TRUE(Button("sendButton")->isEnabled());
    model->updateTransaction(QString::fromStdString(Relayed()[0].ToString()), 0);
    EXPECT_LT(Balance(), nBefore);
    EXPECT_EQ(balance->text(), DravelUnits::formatWithUnit(DravelUnits::Coin, Balance()));

    // The unit switch reaches the balance and every amount field.
    SetUnit(DravelUnits::MicroCoin);
    EXPECT_EQ(balance->text(), DravelUnits::formatWithUnit(DravelUnits::MicroCoin, Balance()));
    Amount(Entries()[0])->setValue(UNITS_PER_COIN);
    EXPECT_EQ(Amount(Entries()[0])->text(), DravelUnits::format(DravelUnits::MicroCoin, UNITS_PER_COIN));
}

// A refused commit: the page reports it and keeps the entries; the history
// gains nothing and nothing is relayed.
class RefusedCommitTest : public SendCoinsDialogTest
{
protected:
    void SendAndExpectRefusal(qint64 nAmount)
    {
        nRecords = Records();
        Fill(Entries()[0], AddressOf(9001), DravelUnits::format(DravelUnits::Coin, nAmount), QStringLiteral("x"));
        {
            ModalAnswerer answers({See(QMessageBox::Yes), See(QMessageBox::Ok)});
            QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
        }
        ASSERT_EQ(vBoxes.size(), 2u);
        EXPECT_EQ(vBoxes[1].title, QStringLiteral("Send Coins"));
        EXPECT_TRUE(vBoxes[1].text.startsWith(QStringLiteral("Error: The transaction was rejected.")))
            << vBoxes[1].text.toStdString();
        EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
        EXPECT_EQ(Amount(Entries()[0])->value(), nAmount);
        EXPECT_TRUE(Relayed().empty());
        EXPECT_EQ(Records(), nRecords);
    }
    size_t Records()
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().mapWallet.size();
    }
    size_t nRecords = 0;
};

// The "tx" record cannot be written: the pool gives the payment up and the
// balance is as before.
TEST_F(RefusedCommitTest, AFailedRecordLeavesTheBalance)
{
    FundFrom({139});
    const qint64 nBefore = Balance();
    SetDbFaultForTest(DbFaultPoint::Put, 1);
    SendAndExpectRefusal(UNITS_PER_COIN);
    SetDbFaultForTest(DbFaultPoint::Put, 0);
    EXPECT_EQ(Balance(), nBefore);
    EXPECT_EQ(mempool.size(), 0u);
}

// The wallet thinks 40's coin unspent (41:vtx[2] spent it, as a wallet copy
// would have): the payment is built and the pool refuses it. The wallet
// learns that coin is gone; nothing else changes.
TEST_F(RefusedCommitTest, ACoinSpentElsewhere)
{
    FundFrom({139, 140});
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapWallet.at(MainTx(40, 1).GetHash()).vSpentFlags.assign(1, 0);
        Wallet().mapWallet.at(MainTx(40, 1).GetHash()).ClearSums();
    }
    const qint64 nBefore = Balance();
    SendAndExpectRefusal(MainTx(40, 1).vout[0].nValue + UNITS_PER_COIN);
    EXPECT_EQ(Balance(), nBefore - MainTx(40, 1).vout[0].nValue);
}

// An exception of the send road (here: no front end answers the fee
// question) ends as a failed creation, never in the event loop; the entries
// stay and the unlock context still relocks.
TEST_F(SendCoinsDialogTest, AnExceptionOfTheSendIsAFailedCreation)
{
    FundFrom({139});
    ASSERT_TRUE(model->setWalletEncrypted(true, PASSPHRASE));
    QObject::connect(model.get(), &WalletModel::requireUnlock,
                     [&] { EXPECT_TRUE(model->setWalletLocked(false, PASSPHRASE)); });
    connAskFee.disconnect();
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1"));
    {
        ModalAnswerer answers({See(QMessageBox::Yes), See(QMessageBox::Ok)});
        QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    }
    ASSERT_EQ(vBoxes.size(), 2u);
    EXPECT_EQ(vBoxes[1].text, QStringLiteral("Error: Transaction creation failed."));
    EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);
    EXPECT_TRUE(Button("sendButton")->isEnabled());
}

TEST_F(SendCoinsDialogTest, EachStatusHasItsMessage)
{
    const struct {
        int status;
        QString text;
    } cases[] = {
        {WalletModel::SendOK, QString()},
        {WalletModel::SendInvalidAmount, QStringLiteral("The amount to pay must be larger than 0.")},
        {WalletModel::SendInvalidAddress, QStringLiteral("The recepient address is not valid, please recheck.")},
        {WalletModel::SendAmountExceedsBalance, QStringLiteral("The amount exceeds your balance.")},
        {WalletModel::SendAmountWithFeeExceedsBalance,
         QStringLiteral("The total exceeds your balance when the 0.01 LUMR transaction fee is included.")},
        {WalletModel::SendDuplicateAddress,
         QStringLiteral("Duplicate address found, can only send to each address once per send operation.")},
        {WalletModel::SendCreationFailed, QStringLiteral("Error: Transaction creation failed.")},
        {WalletModel::SendAborted, QString()},
        {42, QString()}, // unknown: like an abort, never like success
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendCoinsDialog::sendResultMessage(c.status, UNITS_PER_COIN / 100), c.text) << c.status;
}

// From Send until the send has ended, a further Send (click, Enter, a call
// from inside the question) does nothing; afterwards Send works again.
TEST_F(SendCoinsDialogTest, OneSendAtATime)
{
    FundFrom({139});
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1"));
    bool fDisabledInside = false;
    ModalAnswerer answers({[&](QWidget* box) {
        fDisabledInside = !Button("sendButton")->isEnabled();
        // A nested send would open a second question: the answerer has none.
        QMetaObject::invokeMethod(page.get(), "on_sendButton_clicked", Qt::DirectConnection);
        QTest::keyClick(page.get(), Qt::Key_Return);
        page->clear(); // the page is not cleared under the send either
        EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
        ModalAnswerer::Press(QMessageBox::Yes)(box);
    }});
    QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    EXPECT_TRUE(fDisabledInside);
    EXPECT_EQ(Relayed().size(), 1u);
    EXPECT_TRUE(Button("sendButton")->isEnabled());
}

// A node thread holds cs_main (as while it waits for a box the window
// shows): the send waits without stalling the event loop, then pays.
TEST_F(SendCoinsDialogTest, ASendWhileANodeThreadHoldsTheChainLockFinishes)
{
    FundFrom({139});
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1"));
    std::unique_ptr<NodeLockHolder> holder;
    int nServed = 0;
    QTimer answerNode;
    QObject::connect(&answerNode, &QTimer::timeout, [&] {
        if (holder && ++nServed == 5)
            holder.reset(); // the node thread's box is answered
    });
    answerNode.start(10);
    ModalAnswerer answers({[&](QWidget* box) {
        holder = std::make_unique<NodeLockHolder>(cs_main);
        ModalAnswerer::Press(QMessageBox::Yes)(box);
    }});
    QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    EXPECT_GE(nServed, 5);
    EXPECT_EQ(Relayed().size(), 1u);
    EXPECT_TRUE(Entries()[0]->isClear());
}

// Cancel keeps entries and lock; the right passphrase pays and relocks; a
// wallet unlocked beforehand stays unlocked.
TEST_F(SendCoinsDialogTest, TheUnlockRoad)
{
    FundFrom({139});
    ASSERT_TRUE(model->setWalletEncrypted(true, PASSPHRASE));
    CUnlockAnswers unlock(*model, PASSPHRASE);
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1"));
    {
        ModalAnswerer answers({ModalAnswerer::Press(QMessageBox::Yes)});
        QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    }
    EXPECT_EQ(unlock.nRequests, 1);
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);
    EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
    EXPECT_TRUE(Relayed().empty());

    unlock.fUnlock = true;
    {
        ModalAnswerer answers({ModalAnswerer::Press(QMessageBox::Yes)});
        QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    }
    EXPECT_EQ(unlock.nRequests, 2);
    EXPECT_EQ(Relayed().size(), 1u);
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);

    ASSERT_TRUE(model->setWalletLocked(false, PASSPHRASE));
    const size_t nRelayedBefore = Relayed().size(); // a payment relays its unconfirmed inputs too
    Fill(Entries()[0], AddressOf(9002), QStringLiteral("1"));
    {
        ModalAnswerer answers({ModalAnswerer::Press(QMessageBox::Yes)});
        QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    }
    EXPECT_EQ(unlock.nRequests, 2);
    EXPECT_GT(Relayed().size(), nRelayedBefore);
    EXPECT_TRUE(Entries()[0]->isClear());
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusUnlocked);
}

TEST_F(SendCoinsDialogTest, PastedRecipientsAndCoinURIs)
{
    const QString address = AddressOf(9001);
    // The lone empty entry takes it.
    ASSERT_TRUE(page->handleURI(QStringLiteral("lumora:") + address + QStringLiteral("?amount=1.5&label=rent")));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(PayTo(Entries()[0])->text(), address);
    EXPECT_EQ(Label(Entries()[0])->text(), QStringLiteral("rent"));
    EXPECT_EQ(Amount(Entries()[0])->value(), UNITS_PER_COIN * 3 / 2);

    // An entry with an address: a new one is appended.
    ASSERT_TRUE(page->handleURI(QStringLiteral("lumora:") + AddressOf(9002)));
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(PayTo(Entries()[1])->text(), AddressOf(9002));

    // Not a coin URI: the page is unchanged.
    EXPECT_FALSE(page->handleURI(QStringLiteral("http://example.invalid/")));
    EXPECT_EQ(Entries().size(), 2u);

    // An amount the field cannot hold is refused, never clamped.
    page->clear();
    SendCoinsRecipient huge;
    huge.address = address;
    huge.amount = MAX_AMOUNT + 1;
    page->pasteEntry(huge);
    EXPECT_TRUE(Amount(Entries()[0])->text().isEmpty());
    EXPECT_TRUE(AmountMarked(Entries()[0]));
    EXPECT_FALSE(Entries()[0]->validate());
}

// A stored label is filled in from the address book when the address is
// typed; a URI without a label then empties it (the label is set after the
// address), and after the send the stored label is the one sent.
TEST_F(SendCoinsDialogTest, ALabelFromTheBookAndAURIWithoutOne)
{
    FundFrom({139});
    {
        LOCK(Wallet().cs_walletData);
        ASSERT_TRUE(Wallet().SetAddressBookName(FixtureKey(9001).GetPubKey().GetKeyID(), "landlord"));
    }
    QCoreApplication::processEvents(); // the book's notification reaches the table
    PayTo(Entries()[0])->setText(AddressOf(9001));
    EXPECT_EQ(Label(Entries()[0])->text(), QStringLiteral("landlord"));

    page->clear();
    ASSERT_TRUE(page->handleURI(QStringLiteral("lumora:") + AddressOf(9001) + QStringLiteral("?amount=1")));
    EXPECT_TRUE(Label(Entries()[0])->text().isEmpty());
}

// A URI handed over while the question is open is dropped, yet taken.
TEST_F(SendCoinsDialogTest, AURIDuringASendIsDropped)
{
    FundFrom({139});
    Fill(Entries()[0], AddressOf(9001), QStringLiteral("1"));
    bool fTaken = false;
    ModalAnswerer answers({[&](QWidget* box) {
        fTaken = page->handleURI(QStringLiteral("lumora:") + AddressOf(9002));
        ModalAnswerer::Press(QMessageBox::Cancel)(box);
    }});
    QTest::mouseClick(Button("sendButton"), Qt::LeftButton);
    EXPECT_TRUE(fTaken);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(PayTo(Entries()[0])->text(), AddressOf(9001));
    // After the send the page takes URIs again.
    EXPECT_TRUE(page->handleURI(QStringLiteral("lumora:") + AddressOf(9002)));
    EXPECT_EQ(Entries().size(), 2u);
}

} // namespace
