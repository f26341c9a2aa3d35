// The passphrase dialog over a wallet model on a fixture wallet: each mode's
// fields and OK rule, encryption with its question, mismatch and quit,
// unlock and change retries, the refused decryption, the Caps Lock warning,
// fields emptied on every close and blanked on destruction, and passphrases
// that travel as UTF-8 (the commands read the same bytes) and appear in no
// box, log or setting.
#include "gui_test_util.h"

#include "rpc_call.h"
#include "wallet_chain_fixture.h"

#include "gui/askpassphrasedialog.h"
#include "gui/walletmodel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// "Grüße, 🔑 пароль" (umlauts, a character beyond the 16-bit plane, Cyrillic).
const QString NON_ASCII = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                            "e, \xf0\x9f\x94\x91 \xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c");
const QString PASS = QStringLiteral("correct horse 7731");
const QString OTHER = QStringLiteral("wrong horse 7731");

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool fCancelDefault;
};

SecureString Utf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return SecureString(utf8.constData(), static_cast<size_t>(utf8.size()));
}

class AskPassphraseDialogTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        model = std::make_unique<WalletModel>(&Wallet(), nullptr);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        model.reset();
        WalletChainTest::TearDown();
    }

    std::unique_ptr<AskPassphraseDialog> Open(AskPassphraseDialog::Mode mode)
    {
        auto dialog = std::make_unique<AskPassphraseDialog>(mode);
        dialog->setModel(model.get());
        dialog->show();
        return dialog;
    }

    static QLineEdit* Field(QDialog& dialog, int n)
    {
        return dialog.findChild<QLineEdit*>(QStringLiteral("passEdit%1").arg(n));
    }
    static QPushButton* OK(QDialog& dialog)
    {
        return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }
    static QString Caps(QDialog& dialog) { return dialog.findChild<QLabel*>(QStringLiteral("capsLabel"))->text(); }
    static void Fill(QDialog& dialog, const QString& p1, const QString& p2, const QString& p3)
    {
        Field(dialog, 1)->setText(p1);
        Field(dialog, 2)->setText(p2);
        Field(dialog, 3)->setText(p3);
    }
    static bool FieldsEmpty(QDialog& dialog)
    {
        return Field(dialog, 1)->text().isEmpty() && Field(dialog, 2)->text().isEmpty() &&
               Field(dialog, 3)->text().isEmpty();
    }

    // Records the box, then presses the button.
    ModalAnswerer::Answer See(QMessageBox::StandardButton button)
    {
        return [this, button](QWidget* widget) {
            QMessageBox* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr) << "not a message box";
            const bool fCancelDefault =
                box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::Cancel);
            vBoxes.push_back({box->windowTitle(), box->text(), box->icon(), fCancelDefault});
            ModalAnswerer::Press(button)(widget);
        };
    }

    // Runs body inside the application's event loop: true when it asked the
    // application to quit.
    static bool QuitsTheApplication(const std::function<void()>& body)
    {
        // Timers of this scope only: none may fire in a later test's loop.
        QTimer start, end;
        start.setSingleShot(true);
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(5); });
        QObject::connect(&start, &QTimer::timeout, [&] {
            body();
            end.start(0);
        });
        start.start(0);
        return QApplication::exec() == 0;
    }

    WalletModel::CryptState State() const { return model->getEncryptionStatus(); }

    // Whether passphrase opens the wallet (locked first).
    bool Opens(const QString& passphrase)
    {
        Wallet().Lock();
        return Wallet().Unlock(Utf8(passphrase));
    }

    // Whether the text appears in any box seen, the log or the settings.
    bool Leaked(const QString& secret)
    {
        for (const SeenBox& box : vBoxes)
            if (box.text.contains(secret) || box.title.contains(secret))
                return true;
        if (Contains(Log(), secret.toStdString()))
            return true;
        QSettings settings;
        for (const QString& key : settings.allKeys())
            if (settings.value(key).toString().contains(secret))
                return true;
        return false;
    }

    std::unique_ptr<WalletModel> model;
    std::vector<SeenBox> vBoxes;
};

TEST_F(AskPassphraseDialogTest, EachModeShowsItsFieldsAndEnablesOKWhenTheyAreFilled)
{
    const struct {
        AskPassphraseDialog::Mode mode;
        QString title;
        QString warning;
        std::vector<int> vUsed;
    } cases[] = {
        {AskPassphraseDialog::ModeEncrypt, "Encrypt wallet",
         "Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>10 or more random "
         "characters</b>, or <b>eight or more words</b>.",
         {2, 3}},
        {AskPassphraseDialog::ModeUnlock, "Unlock wallet",
         "This operation needs your wallet passphrase to unlock the wallet.", {1}},
        {AskPassphraseDialog::ModeChangePassphrase, "Change passphrase",
         "Enter the old and new passphrase to the wallet.", {1, 2, 3}},
        {AskPassphraseDialog::ModeDecrypt, "Decrypt wallet",
         "This operation needs your wallet passphrase to decrypt the wallet.", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto dialog = Open(c.mode);
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("warningLabel"))->text(), c.warning);
        for (int n = 1; n <= 3; n++) {
            const bool fUsed = std::find(c.vUsed.begin(), c.vUsed.end(), n) != c.vUsed.end();
            EXPECT_EQ(Field(*dialog, n)->isVisible(), fUsed) << n;
            EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("passLabel%1").arg(n))->isVisible(), fUsed) << n;
            EXPECT_EQ(Field(*dialog, n)->echoMode(), QLineEdit::Password);
            EXPECT_EQ(Field(*dialog, n)->maxLength(), 1024);
        }
        // Fields the mode does not use never enable OK; one character in
        // each used field does, and emptying any of them disables it again.
        EXPECT_FALSE(OK(*dialog)->isEnabled());
        for (int n = 1; n <= 3; n++)
            if (std::find(c.vUsed.begin(), c.vUsed.end(), n) == c.vUsed.end())
                Field(*dialog, n)->setText(QStringLiteral("x"));
        EXPECT_FALSE(OK(*dialog)->isEnabled());
        for (size_t i = 0; i < c.vUsed.size(); i++) {
            EXPECT_FALSE(OK(*dialog)->isEnabled()) << i;
            Field(*dialog, c.vUsed[i])->setText(QStringLiteral("a"));
        }
        EXPECT_TRUE(OK(*dialog)->isEnabled());
        Field(*dialog, c.vUsed.back())->clear();
        EXPECT_FALSE(OK(*dialog)->isEnabled());
    }

    // The form's fixed texts; a field takes 1024 characters and no more.
    auto dialog = Open(AskPassphraseDialog::ModeChangePassphrase);
    EXPECT_EQ(dialog->objectName(), "AskPassphraseDialog");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("passLabel1"))->text(), "Enter passphrase");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("passLabel2"))->text(), "New passphrase");
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("passLabel3"))->text(), "Repeat new passphrase");
    Field(*dialog, 1)->setText(QString(1100, QLatin1Char('x')));
    EXPECT_EQ(Field(*dialog, 1)->text().size(), 1024);
}

TEST_F(AskPassphraseDialogTest, DeclinedOrMismatchedEncryptionChangesNothing)
{
    {
        auto dialog = Open(AskPassphraseDialog::ModeEncrypt);
        Fill(*dialog, QString(), PASS, PASS);
        ModalAnswerer answerer({See(QMessageBox::Cancel)});
        OK(*dialog)->click();
        ASSERT_EQ(vBoxes.size(), 1u);
        EXPECT_EQ(vBoxes[0].title, "Confirm wallet encryption");
        EXPECT_EQ(vBoxes[0].text, "WARNING: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL "
                                  "OF YOUR LUMORAS</b>!<br>Are you sure you wish to encrypt your wallet?");
        EXPECT_EQ(vBoxes[0].icon, QMessageBox::Question);
        EXPECT_TRUE(vBoxes[0].fCancelDefault);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(FieldsEmpty(*dialog));
    }
    EXPECT_EQ(State(), WalletModel::StatusUnencrypted);

    auto dialog = Open(AskPassphraseDialog::ModeEncrypt);
    Fill(*dialog, QString(), PASS, PASS + QLatin1Char(' '));
    ModalAnswerer answerer({See(QMessageBox::Yes), See(QMessageBox::Ok)});
    OK(*dialog)->click();
    ASSERT_EQ(vBoxes.size(), 3u);
    EXPECT_EQ(vBoxes[2].title, "Wallet encryption failed");
    EXPECT_EQ(vBoxes[2].text, "The supplied passphrases do not match.");
    EXPECT_EQ(vBoxes[2].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Field(*dialog, 2)->text(), PASS);
    EXPECT_EQ(Field(*dialog, 3)->text(), PASS + QLatin1Char(' '));
    EXPECT_EQ(State(), WalletModel::StatusUnencrypted);
}

// A non-ASCII passphrase typed twice encrypts the wallet, the closing
// message shows and the application quits; the command that changes the
// passphrase reads the same bytes. A second encryption fails inside the
// wallet: its message, no quit.
TEST_F(AskPassphraseDialogTest, EncryptionQuitsTheApplicationAndSharesItsBytesWithTheCommands)
{
    auto dialog = Open(AskPassphraseDialog::ModeEncrypt);
    Fill(*dialog, QString(), NON_ASCII, NON_ASCII);
    ModalAnswerer answerer({See(QMessageBox::Yes), See(QMessageBox::Ok), See(QMessageBox::Yes), See(QMessageBox::Ok)});
    EXPECT_TRUE(QuitsTheApplication([&] { OK(*dialog)->click(); }));
    ASSERT_EQ(vBoxes.size(), 2u);
    EXPECT_EQ(vBoxes[1].title, "Wallet encrypted");
    EXPECT_EQ(vBoxes[1].text, "Lumora will close now to finish the encryption process. Remember that encrypting your "
                              "wallet cannot fully protect your Lumoras from being stolen by malware infecting your "
                              "computer.");
    EXPECT_EQ(vBoxes[1].icon, QMessageBox::Warning);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(FieldsEmpty(*dialog));
    EXPECT_EQ(State(), WalletModel::StatusLocked);

    pwalletMain = &Wallet();
    RPCCalls::Call("walletpassphrasechange", json::Array{NON_ASCII.toStdString(), PASS.toStdString()});
    pwalletMain = nullptr;
    EXPECT_TRUE(Opens(PASS));
    EXPECT_FALSE(Opens(NON_ASCII));

    auto again = Open(AskPassphraseDialog::ModeEncrypt);
    Fill(*again, QString(), OTHER, OTHER);
    EXPECT_FALSE(QuitsTheApplication([&] { OK(*again)->click(); }));
    ASSERT_EQ(vBoxes.size(), 4u);
    EXPECT_EQ(vBoxes[3].title, "Wallet encryption failed");
    EXPECT_EQ(vBoxes[3].text, "Wallet encryption failed due to an internal error. Your wallet was not encrypted.");
    EXPECT_EQ(vBoxes[3].icon, QMessageBox::Critical);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_TRUE(Opens(PASS));

    EXPECT_FALSE(Leaked(NON_ASCII));
    EXPECT_FALSE(Leaked(PASS));
    EXPECT_FALSE(Leaked(OTHER));
}

// 1024 characters of two UTF-8 bytes each: all of them are the passphrase.
TEST_F(AskPassphraseDialogTest, AFullFieldIsTheWholePassphrase)
{
    const QString longest(1024, QChar(0xe9));
    auto dialog = Open(AskPassphraseDialog::ModeEncrypt);
    Fill(*dialog, QString(), longest + QStringLiteral("beyond"), longest);
    ModalAnswerer answerer({See(QMessageBox::Yes), See(QMessageBox::Ok)});
    EXPECT_TRUE(QuitsTheApplication([&] { OK(*dialog)->click(); }));
    ASSERT_EQ(State(), WalletModel::StatusLocked);
    EXPECT_FALSE(Opens(longest.left(1023)));
    EXPECT_TRUE(Opens(longest));
}

// Run modally as the main window does: a wrong passphrase, its message,
// the right one; then a decryption, which the model always refuses.
TEST_F(AskPassphraseDialogTest, UnlockRetriesUntilTheRightPassphrase)
{
    ASSERT_TRUE(model->setWalletEncrypted(true, Utf8(PASS)));
    AskPassphraseDialog dialog(AskPassphraseDialog::ModeUnlock);
    dialog.setModel(model.get());
    bool fStayedOpen = false;
    auto answerer = std::make_unique<ModalAnswerer>(std::deque<ModalAnswerer::Answer>{[&](QWidget* widget) {
        ASSERT_EQ(widget, &dialog);
        // A timer does not fire inside its own slot: the box that this
        // answer opens needs an answerer of its own.
        ModalAnswerer inner({See(QMessageBox::Ok)});
        Field(dialog, 1)->setText(OTHER);
        OK(dialog)->click();
        fStayedOpen = dialog.isVisible() && Field(dialog, 1)->text() == OTHER;
        Field(dialog, 1)->setText(PASS);
        OK(dialog)->click();
    }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    answerer.reset();
    EXPECT_TRUE(fStayedOpen);
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].title, "Wallet unlock failed");
    EXPECT_EQ(vBoxes[0].text, "The passphrase entered for the wallet decryption was incorrect.");
    EXPECT_EQ(vBoxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(State(), WalletModel::StatusUnlocked);
    EXPECT_TRUE(FieldsEmpty(dialog));

    ASSERT_TRUE(model->setWalletLocked(true));
    auto decrypt = Open(AskPassphraseDialog::ModeDecrypt);
    Field(*decrypt, 1)->setText(PASS);
    ModalAnswerer refusal({See(QMessageBox::Ok)});
    OK(*decrypt)->click();
    ASSERT_EQ(vBoxes.size(), 2u);
    EXPECT_EQ(vBoxes[1].title, "Wallet decryption failed");
    EXPECT_EQ(vBoxes[1].text, "The passphrase entered for the wallet decryption was incorrect.");
    EXPECT_TRUE(decrypt->isVisible());
    EXPECT_EQ(State(), WalletModel::StatusLocked);
    EXPECT_FALSE(Leaked(PASS));
}

TEST_F(AskPassphraseDialogTest, ChangePassphraseChecksTheNewPairThenTheOldOne)
{
    ASSERT_TRUE(model->setWalletEncrypted(true, Utf8(PASS)));
    auto dialog = Open(AskPassphraseDialog::ModeChangePassphrase);
    ModalAnswerer answerer({See(QMessageBox::Ok), See(QMessageBox::Ok), See(QMessageBox::Ok)});

    Fill(*dialog, PASS, NON_ASCII, NON_ASCII + QLatin1Char('.'));
    OK(*dialog)->click();
    Fill(*dialog, OTHER, NON_ASCII, NON_ASCII);
    OK(*dialog)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Field(*dialog, 1)->text(), OTHER);
    Fill(*dialog, PASS, NON_ASCII, NON_ASCII);
    OK(*dialog)->click();

    ASSERT_EQ(vBoxes.size(), 3u);
    EXPECT_EQ(vBoxes[0].title, "Wallet encryption failed");
    EXPECT_EQ(vBoxes[0].text, "The supplied passphrases do not match.");
    EXPECT_EQ(vBoxes[1].title, "Wallet encryption failed");
    EXPECT_EQ(vBoxes[1].text, "The passphrase entered for the wallet decryption was incorrect.");
    EXPECT_EQ(vBoxes[2].title, "Wallet encrypted");
    EXPECT_EQ(vBoxes[2].text, "Wallet passphrase was successfully changed.");
    EXPECT_EQ(vBoxes[2].icon, QMessageBox::Information);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(FieldsEmpty(*dialog));

    EXPECT_EQ(State(), WalletModel::StatusLocked);
    EXPECT_FALSE(Opens(PASS));
    EXPECT_TRUE(Opens(NON_ASCII));
    EXPECT_FALSE(Leaked(PASS));
    EXPECT_FALSE(Leaked(NON_ASCII));
    EXPECT_FALSE(Leaked(OTHER));
}

TEST_F(AskPassphraseDialogTest, WithoutAModelOKDoesNothing)
{
    AskPassphraseDialog dialog(AskPassphraseDialog::ModeUnlock);
    dialog.show();
    Field(dialog, 1)->setText(PASS);
    OK(dialog)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Field(dialog, 1)->text(), PASS);
}

// Letters typed into a field show or hide the warning by their case against
// Shift; other characters leave it; a Caps Lock press, which the fields do
// not take, toggles it; every key still reaches the field.
TEST_F(AskPassphraseDialogTest, CapsLockWarning)
{
    const QString WARNING = QStringLiteral("Warning: The Caps Lock key is on.");
    auto dialog = Open(AskPassphraseDialog::ModeChangePassphrase);
    const struct {
        int nField;
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool fShown;
    } keys[] = {
        {1, Qt::Key_A, "a", Qt::ShiftModifier, true},   // lower case with Shift
        {1, Qt::Key_A, "a", Qt::NoModifier, false},     // lower case without
        {2, Qt::Key_B, "B", Qt::NoModifier, true},      // upper case without Shift
        {2, Qt::Key_5, "5", Qt::NoModifier, true},      // a digit changes nothing
        {3, Qt::Key_Period, ".", Qt::ShiftModifier, true},
        {3, Qt::Key_B, "B", Qt::ShiftModifier, false},  // upper case with Shift
        {3, Qt::Key_Eacute, QString(QChar(0xc9)), Qt::NoModifier, true},
        {3, Qt::Key_CapsLock, "", Qt::NoModifier, false}, // toggled off
        {1, Qt::Key_CapsLock, "", Qt::NoModifier, true},  // toggled on
        {1, Qt::Key_Shift, "", Qt::ShiftModifier, true},  // no text: no inference
    };
    QString typed[4];
    for (const auto& k : keys) {
        SCOPED_TRACE(QStringLiteral("%1 in field %2").arg(k.text).arg(k.nField).toStdString());
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(Field(*dialog, k.nField), &press);
        typed[k.nField] += k.text;
        EXPECT_EQ(Caps(*dialog), k.fShown ? WARNING : QString());
        EXPECT_EQ(Field(*dialog, k.nField)->text(), typed[k.nField]);
    }

    // Caps Lock pressed on the dialog itself.
    QKeyEvent capsLock(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &capsLock);
    EXPECT_EQ(Caps(*dialog), QString());
    QCoreApplication::sendEvent(dialog.get(), &capsLock);
    EXPECT_EQ(Caps(*dialog), WARNING);
}

// Cancel, Escape, the close button and a programmatic reject all empty the
// fields; destruction first overwrites each with blanks of its length.
TEST_F(AskPassphraseDialogTest, EveryCloseEmptiesTheFieldsAndDestructionBlanksThem)
{
    const std::vector<std::pair<const char*, std::function<void(AskPassphraseDialog&)>>> closes = {
        {"Cancel", [](AskPassphraseDialog& d) {
             d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
        {"Escape", [](AskPassphraseDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(Field(d, 1), &escape);
         }},
        {"close", [](AskPassphraseDialog& d) { d.close(); }},
        {"reject", [](AskPassphraseDialog& d) { d.reject(); }},
    };
    for (const auto& [pszName, close] : closes) {
        SCOPED_TRACE(pszName);
        auto dialog = Open(AskPassphraseDialog::ModeChangePassphrase);
        Fill(*dialog, PASS, OTHER, NON_ASCII);
        close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(FieldsEmpty(*dialog));
    }

    auto dialog = Open(AskPassphraseDialog::ModeChangePassphrase);
    Fill(*dialog, QStringLiteral("abc"), QString(), NON_ASCII);
    std::vector<QString> vSeen[4];
    for (int n = 1; n <= 3; n++)
        QObject::connect(Field(*dialog, n), &QLineEdit::textChanged,
                         [&vSeen, n](const QString& text) { vSeen[n].push_back(text); });
    dialog.reset();
    EXPECT_EQ(vSeen[1], std::vector<QString>{"   "});
    EXPECT_TRUE(vSeen[2].empty()); // nothing to overwrite
    EXPECT_EQ(vSeen[3], std::vector<QString>{QString(NON_ASCII.size(), QLatin1Char(' '))});
}

} // namespace
