// The sign / verify dialog over a wallet of fixture keys: signatures that
// the commands' check accepts and the reverse, the exact message, every
// refusal with its text, colour and mark, the unlock road, a signing that
// fails or throws, and the status cleared by a click.
#include "gui_test_util.h"
#include "unlock_answers.h"

#include "wallet_chain_fixture.h"

#include "crypto/signmessage.h"
#include "crypto/signmessage_testing.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/signverifymessagedialog.h"
#include "gui/walletmodel.h"
#include "script/base58.h"
#include "util/strencodings.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One passphrase serves to encrypt the wallet, to answer unlock requests and to unlock by hand, so
// a test that ends with the wallet locked was never stopped by a wrong passphrase.
const SecureString PASSPHRASE("sign tab passphrase 5309");
// Both colours are compared with the label's whole style sheet, so even a changed space in the
// dialog's string fails the tests.
const char* const RED = "QLabel { color: red; }";
const char* const GREEN = "QLabel { color: green; }";

// The address comes from the key's ID alone, whether or not the wallet holds the key. The tests
// use 142 as a held key and 9001 as one that is not.
QString AddressOf(int nKey)
{
    return QString::fromStdString(CDravelAddress(FixtureKey(nKey).GetPubKey().GetKeyID()).ToString());
}

// The Base58Check text of a version byte and 20 payload bytes.
QString Address(unsigned char nVersion)
{
    // The payload is twenty bytes of 7, and the encoder adds a matching checksum. A refusal of
    // such an address therefore comes from its version byte and not from a typing error: 196 is
    // read as an address without a key, 60 as no address of this network.
    std::vector<unsigned char> vch(21, 7);
    vch[0] = nVersion;
    return QString::fromStdString(EncodeBase58Check(vch));
}

// Signs outside the dialog, with the key taken straight from the fixture, so the verify tab can be
// tested without relying on the sign tab.
std::string SignedBy(int nKey, const std::string& strMessage)
{
    std::string strSig;
    EXPECT_TRUE(SignMessage(FixtureKey(nKey), strMessage, strSig));
    return strSig;
}

class SignVerifyTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        // The base class must be set up first, as the wallet used by the lines below belongs to
        // it.
        WalletChainTest::SetUp();
        // 142 is the only key added here, which makes 9001 the "key not held" case of the sign tab
        // and the "foreign key" case of the verify tab.
        AddKeys(Wallet(), {142});
        // The global points at a wallet that lives no longer than the fixture, so TearDown has to
        // set it back to null before the base class ends.
        pwalletMain = &Wallet();
        model = std::make_unique<WalletModel>(&Wallet(), nullptr);
        dialog = std::make_unique<SignVerifyMessageDialog>();
        dialog->setModel(model.get());
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the dialog was given a raw pointer to the model, and the model
        // one to the wallet, so each user goes before what it uses.
        dialog.reset();
        model.reset();
        pwalletMain = nullptr;
        WalletChainTest::TearDown();
    }

    // Looks a child up by object name, so renaming a widget in the form breaks the tests at run
    // time and not at compile time. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value; the message tells which name was not found.
    template <typename Widget>
    Widget* Find(const char* pszName)
    {
        Widget* widget = dialog->findChild<Widget*>(QLatin1String(pszName));
        EXPECT_NE(widget, nullptr) << pszName;
        return widget;
    }
    static bool Marked(QWidget* widget) { return widget->styleSheet() == QLatin1String(STYLE_INVALID); }

    // Signs message with address on the sign tab: the status label.
    QLabel* Sign(const QString& address, const QString& message)
    {
        // The same path a user takes: choose the tab, fill the fields, press the button. The click
        // is handled before mouseClick returns, including an unlock request answered by a
        // connected object, so the label can be read at once. It is one widget for the dialog's
        // whole life: a pointer kept from an earlier call shows the latest status.
        dialog->showTab_SM(true);
        Find<QValidatedLineEdit>("addressIn_SM")->setText(address);
        Find<QPlainTextEdit>("messageIn_SM")->setPlainText(message);
        QTest::mouseClick(Find<QPushButton>("signMessageButton_SM"), Qt::LeftButton);
        return Find<QLabel>("statusLabel_SM");
    }
    // Counterpart of Sign for the other tab. The signature is passed in and never taken from the
    // sign tab, so a test can offer a foreign, damaged or empty one.
    QLabel* Verify(const QString& address, const QString& message, const QString& signature)
    {
        dialog->showTab_VM(true);
        Find<QValidatedLineEdit>("addressIn_VM")->setText(address);
        Find<QPlainTextEdit>("messageIn_VM")->setPlainText(message);
        Find<QValidatedLineEdit>("signatureIn_VM")->setText(signature);
        QTest::mouseClick(Find<QPushButton>("verifyMessageButton_VM"), Qt::LeftButton);
        return Find<QLabel>("statusLabel_VM");
    }
    // The sign tab's output field; the tests expect it empty after a refusal or a failed signing.
    QString Signature() { return Find<QLineEdit>("signatureOut_SM")->text(); }

    std::unique_ptr<WalletModel> model;
    std::unique_ptr<SignVerifyMessageDialog> dialog;
};

// A signature of the sign tab, copied and pasted into the verify tab, is
// verified there and by the commands' check; one made by the commands'
// signer verifies in the dialog. One more blank or line break does not.
TEST_F(SignVerifyTest, SignaturesAgreeWithTheCommandsOverTheExactMessage)
{
    // The line break and the two letters outside ASCII matter: the dialog must sign the UTF-8
    // bytes, where ü and ß take two bytes each, with the break kept. Another encoding would fail
    // the VerifyMessage check below.
    const QString message = QStringLiteral("I own this.\nGrüße, 42");
    QLabel* status = Sign(AddressOf(142), message);
    EXPECT_EQ(status->text(), QStringLiteral("<nobr>Message signed.</nobr>"));
    EXPECT_EQ(status->styleSheet(), QLatin1String(GREEN));
    // A compact signature has 65 bytes; base64 turns each started group of three into four
    // characters, so 22 groups give 88.
    ASSERT_EQ(Signature().size(), 88);
    EXPECT_TRUE(VerifyMessage(FixtureKey(142).GetPubKey().GetKeyID(), Signature().toStdString(),
                              message.toUtf8().toStdString()));

    QTest::mouseClick(Find<QPushButton>("copySignatureButton_SM"), Qt::LeftButton);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, Signature());
    QLabel* verified = Verify(AddressOf(142), message, copied);
    EXPECT_EQ(verified->text(), QStringLiteral("<nobr>Message verified.</nobr>"));
    EXPECT_EQ(verified->styleSheet(), QLatin1String(GREEN));

    // The reverse direction: signed outside the dialog over the same UTF-8 bytes, verified inside
    // it.
    const QString fromCommands = QString::fromStdString(SignedBy(142, message.toUtf8().toStdString()));
    EXPECT_EQ(Verify(AddressOf(142), message, fromCommands)->text(), QStringLiteral("<nobr>Message verified.</nobr>"));

    // The signature stays valid for the original text, so only the added character can cause the
    // refusal, and a dialog that trimmed the message would fail here. With another digest, key
    // recovery may give a different key or none at all, and these have different texts; hence only
    // the colour and the absence of success are checked.
    for (const QString& changed : {message + QLatin1Char(' '), message + QLatin1Char('\n')}) {
        QLabel* failed = Verify(AddressOf(142), changed, copied);
        EXPECT_EQ(failed->styleSheet(), QLatin1String(RED));
        EXPECT_NE(failed->text(), QStringLiteral("<nobr>Message verified.</nobr>"));
    }
}

TEST_F(SignVerifyTest, VerifyRefusalsCarryTheirTextAndMark)
{
    const std::string strMessage = "pay the rent";
    const QString good = QString::fromStdString(SignedBy(142, strMessage));
    const QString invalidAddress =
        QStringLiteral("The entered address is invalid. Please check the address and try again.");
    const QString noKey =
        QStringLiteral("The entered address does not refer to a key. Please check the address and try again.");
    const QString undecodable =
        QStringLiteral("The signature could not be decoded. Please check the signature and try again.");
    const QString noMatch =
        QStringLiteral("The signature did not match the message digest. Please check the signature and try again.");
    // The first three rows carry a good signature, so the address alone is at fault. An empty
    // signature decodes without error to zero bytes and thus fails later, at the match, while five
    // characters are no whole number of base64 groups and fail at decoding. 88 times 'A' decodes
    // to 66 bytes, one more than a signature has. In the last two rows both fields are well formed
    // and merely disagree, so neither is marked.
    const struct {
        const char* pszCase;
        QString address;
        QString message;
        QString signature;
        QString text;
        bool fAddressMarked;
        bool fSignatureMarked;
    } cases[] = {
        {"script address", Address(196), QString::fromStdString(strMessage), good, noKey, true, false},
        {"other network", Address(60), QString::fromStdString(strMessage), good, invalidAddress, true, false},
        {"35 base58 characters", QStringLiteral("mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"), QString(), good, invalidAddress,
         true, false},
        {"empty signature", AddressOf(142), QString::fromStdString(strMessage), QString(), noMatch, false, true},
        {"five base64 characters", AddressOf(142), QString::fromStdString(strMessage), QStringLiteral("AAAAA"),
         undecodable, false, true},
        {"88 of garbage", AddressOf(142), QString::fromStdString(strMessage), QString(88, QLatin1Char('A')), noMatch,
         false, true},
        {"another message", AddressOf(142), QStringLiteral("pay the rent twice"), good,
         QStringLiteral("<nobr>Message verification failed.</nobr>"), false, false},
        {"foreign key", AddressOf(9001), QString::fromStdString(strMessage), good,
         QStringLiteral("<nobr>Message verification failed.</nobr>"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Empties the tab first, so that a mark or text found after the click belongs to this row
        // and not to the one before.
        QTest::mouseClick(Find<QPushButton>("clearButton_VM"), Qt::LeftButton);
        QLabel* status = Verify(c.address, c.message, c.signature);
        EXPECT_EQ(status->text(), c.text);
        EXPECT_EQ(status->styleSheet(), QLatin1String(RED));
        EXPECT_EQ(Marked(Find<QValidatedLineEdit>("addressIn_VM")), c.fAddressMarked);
        EXPECT_EQ(Marked(Find<QValidatedLineEdit>("signatureIn_VM")), c.fSignatureMarked);
    }
}

TEST_F(SignVerifyTest, SignRefusals)
{
    // A mark means that the address itself is unusable. The last row's address is valid and only
    // its private key is absent from the wallet, so it gets the red text without a mark.
    const struct {
        const char* pszCase;
        QString address;
        QString text;
        bool fMarked;
    } cases[] = {
        {"script address", Address(196),
         QStringLiteral("The entered address does not refer to a key. Please check the address and try again."), true},
        {"other network", Address(60),
         QStringLiteral("The entered address is invalid. Please check the address and try again."), true},
        {"key not held", AddressOf(9001), QStringLiteral("Private key for the entered address is not available."),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        QTest::mouseClick(Find<QPushButton>("clearButton_SM"), Qt::LeftButton);
        QLabel* status = Sign(c.address, QStringLiteral("hello"));
        EXPECT_EQ(status->text(), c.text);
        EXPECT_EQ(status->styleSheet(), QLatin1String(RED));
        EXPECT_EQ(Marked(Find<QValidatedLineEdit>("addressIn_SM")), c.fMarked);
        EXPECT_TRUE(Signature().isEmpty());
    }
}

// Cancel keeps the lock; the right passphrase signs and relocks; a wallet
// unlocked beforehand stays so.
TEST_F(SignVerifyTest, SigningALockedWalletUnlocksItForTheSignatureOnly)
{
    // Encrypting also leaves the wallet locked, so the first signing below has to ask for the
    // passphrase.
    ASSERT_TRUE(model->setWalletEncrypted(true, PASSPHRASE));
    // Answers the model's unlock requests and counts them. It begins by declining, which plays the
    // part of Cancel until fUnlock is set.
    CUnlockAnswers unlock(*model, PASSPHRASE);
    EXPECT_EQ(Sign(AddressOf(142), QStringLiteral("hello"))->text(), QStringLiteral("Wallet unlock was canceled."));
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);
    // The address was fine; a cancelled unlock must not blame it.
    EXPECT_FALSE(Marked(Find<QValidatedLineEdit>("addressIn_SM")));

    unlock.fUnlock = true;
    EXPECT_EQ(Sign(AddressOf(142), QStringLiteral("hello"))->text(), QStringLiteral("<nobr>Message signed.</nobr>"));
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);
    // Checks the signature independently, as the green text alone would not prove that the
    // unlocked key was really used.
    EXPECT_TRUE(VerifyMessage(FixtureKey(142).GetPubKey().GetKeyID(), Signature().toStdString(), "hello"));

    ASSERT_TRUE(model->setWalletLocked(false, PASSPHRASE));
    EXPECT_EQ(Sign(AddressOf(142), QStringLiteral("hi"))->text(), QStringLiteral("<nobr>Message signed.</nobr>"));
    // Still two: the cancelled and the granted request. The third signing found the wallet open,
    // asked nothing and, as the next check shows, did not lock it afterwards.
    EXPECT_EQ(unlock.nRequests, 2);
    EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusUnlocked);
}

// Puts a signer in place of the key's for its scope.
class ScopedMessageSigner
{
public:
    // The signer is a process-wide hook, not a member of the key, so it affects every signing
    // while this object lives.
    explicit ScopedMessageSigner(std::function<bool(const CKey&, const uint256&, std::vector<unsigned char>&)> fnSign)
    {
        SetMessageSignerForTest(std::move(fnSign));
    }
    // Null brings back the key's own signing. It does not restore an earlier replacement, so two
    // of these objects must not be nested.
    ~ScopedMessageSigner() { SetMessageSignerForTest(nullptr); }
    // Not copyable, as the end of a copy would remove the hook while the first object still counts
    // on it.
    ScopedMessageSigner(const ScopedMessageSigner&) = delete;
    ScopedMessageSigner& operator=(const ScopedMessageSigner&) = delete;
};

// A signing that fails, or throws key_error, ends in the tab's red status
// with no signature, never in the event loop; the wallet unlocked for it is
// locked again.
TEST_F(SignVerifyTest, AFailedSigningShowsItsStatusAndRelocks)
{
    ASSERT_TRUE(model->setWalletEncrypted(true, PASSPHRASE));
    CUnlockAnswers unlock(*model, PASSPHRASE);
    unlock.fUnlock = true;
    using Signer = std::function<bool(const CKey&, const uint256&, std::vector<unsigned char>&)>;
    // The two ways a signing can go wrong, by return value and by exception, must look the same to
    // the user. The second lambda needs its written return type: its body only throws, so the
    // deduced type would be void.
    const struct {
        const char* pszCase;
        Signer fnSign;
    } cases[] = {
        {"refused", [](const CKey&, const uint256&, std::vector<unsigned char>&) { return false; }},
        {"key_error",
         [](const CKey&, const uint256&, std::vector<unsigned char>&) -> bool {
             throw key_error("CKey::SignCompact() : unable to construct recoverable key");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // A signature and a green status from before.
        ASSERT_EQ(Sign(AddressOf(142), QStringLiteral("hello"))->text(), QStringLiteral("<nobr>Message signed.</nobr>"));
        // Without an old signature in the field, the later check that it is empty would prove
        // nothing about the failed signing clearing it.
        ASSERT_FALSE(Signature().isEmpty());

        // Declared outside the block so it can be checked once the normal signer is back; it stays
        // null if Sign throws.
        QLabel* status = nullptr;
        {
            // Limited to this block, because the next row starts with a signing that has to
            // succeed.
            ScopedMessageSigner failing(c.fnSign);
            EXPECT_NO_THROW(status = Sign(AddressOf(142), QStringLiteral("hello")));
        }
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), QStringLiteral("<nobr>Message signing failed.</nobr>"));
        EXPECT_EQ(status->styleSheet(), QLatin1String(RED));
        EXPECT_FALSE(Marked(Find<QValidatedLineEdit>("addressIn_SM")));
        EXPECT_TRUE(Signature().isEmpty());
        EXPECT_EQ(model->getEncryptionStatus(), WalletModel::StatusLocked);
    }
    // Two rows with two signings each. Every one had to ask, which also shows that the wallet was
    // locked again after each, failed or not.
    EXPECT_EQ(unlock.nRequests, 4);
}

// A click into the signature selects all of it; a click or focus on a field
// clears the tab's status, which keeps its colour until the next result.
TEST_F(SignVerifyTest, AClickSelectsTheSignatureAndClearsTheStatus)
{
    QLabel* status = Sign(AddressOf(142), QStringLiteral("hello"));
    ASSERT_FALSE(status->text().isEmpty());
    QLineEdit* signature = Find<QLineEdit>("signatureOut_SM");
    // The point lies inside the field near its left edge, so the click alone would just place the
    // cursor there; the full selection is the dialog's doing.
    QTest::mouseClick(signature, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_EQ(status->styleSheet(), QLatin1String(GREEN));
    EXPECT_EQ(signature->selectedText(), signature->text());

    QLabel* verified = Verify(AddressOf(142), QStringLiteral("hello"), signature->text());
    ASSERT_FALSE(verified->text().isEmpty());
    // A text edit gets its mouse events through its viewport, so a click sent to the widget itself
    // would not arrive as a user's click does.
    QTest::mouseClick(Find<QPlainTextEdit>("messageIn_VM")->viewport(), Qt::LeftButton);
    Find<QValidatedLineEdit>("addressIn_VM")->setFocus();
    // Lets pending focus events be delivered before the label is read.
    QApplication::processEvents();
    EXPECT_TRUE(verified->text().isEmpty());

    // The window's hand-over: the tab, the address and the message focus.
    dialog->showTab_SM(true);
    dialog->setAddress_SM(AddressOf(142));
    EXPECT_EQ(Find<QTabWidget>("tabWidget")->currentIndex(), 0);
    EXPECT_EQ(Find<QValidatedLineEdit>("addressIn_SM")->text(), AddressOf(142));
    // The false argument does not keep the tab from being changed, as the index check below shows.
    dialog->showTab_VM(false);
    dialog->setAddress_VM(AddressOf(9001));
    EXPECT_EQ(Find<QTabWidget>("tabWidget")->currentIndex(), 1);
    EXPECT_EQ(Find<QValidatedLineEdit>("addressIn_VM")->text(), AddressOf(9001));
}

TEST_F(SignVerifyTest, WithoutAModelSigningDoesNothing)
{
    // Built apart from the fixture's dialog and never given a model. Find searches only the
    // fixture's dialog, so the children are looked up directly here.
    SignVerifyMessageDialog bare;
    bare.findChild<QValidatedLineEdit*>(QStringLiteral("addressIn_SM"))->setText(AddressOf(142));
    QTest::mouseClick(bare.findChild<QPushButton*>(QStringLiteral("signMessageButton_SM")), Qt::LeftButton);
    // An empty status shows that the click ended before any result, good or bad, was written.
    EXPECT_TRUE(bare.findChild<QLabel*>(QStringLiteral("statusLabel_SM"))->text().isEmpty());
}

} // namespace
