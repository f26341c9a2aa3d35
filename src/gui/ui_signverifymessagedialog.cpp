/*
 * Builds a modal dialog with two tabs, one to sign a message and one to verify a signature.
 * setupUi() creates the tab widget, lets setupSignTab() and setupVerifyTab() each build and append
 * a page, then sets the texts and connects slots by object name. The order of the two page calls
 * is fixed, because retranslateUi() titles the tabs by index. Small helpers keep the buttons, rows
 * and status labels of both pages alike.
 */
#include "gui/ui_signverifymessagedialog.h"

#include "gui/formwidgets.h"
#include "gui/qvalidatedlineedit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using GUIUtil::NamedWidget;

// The push buttons of both tabs come from here with auto-default off. Otherwise Enter in a
// one-line field would press one of them, since a dialog picks an auto-default button when no
// default is set.
QPushButton* Button(QWidget* parent, const char* pszName, const char* pszIcon)
{
    QPushButton* button = GUIUtil::NamedIconButton<QPushButton>(parent, pszName, pszIcon);
    button->setAutoDefault(false);
    return button;
}

// Returns a layout without a parent, which the caller must pass to addLayout() to give it an
// owner. The default -1 keeps the style's own spacing; 0 is a real value that joins the items edge
// to edge, hence the test for >= 0.
QHBoxLayout* Row(const char* pszName, int nSpacing = -1)
{
    QHBoxLayout* layout = new QHBoxLayout();
    layout->setObjectName(QLatin1String(pszName));
    if (nSpacing >= 0)
        layout->setSpacing(nSpacing);
    return layout;
}

QLabel* StatusLabel(QWidget* parent, const char* pszName)
{
    QLabel* label = NamedWidget<QLabel>(parent, pszName);
    // Changing a copy of the label's font keeps its family and size and adds only the bold.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The button row: action, clear, then the status between two springs.
void ButtonRow(QHBoxLayout* row, QPushButton* action, QPushButton* clear, QLabel* status)
{
    row->addWidget(action);
    row->addWidget(clear);
    // This spring and the one after the status have the same policy and share the spare width,
    // which keeps the status in the middle of the space beside the buttons.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(status);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Looks the text up under a literal context, so it works whatever object name the dialog has;
// without a translation the English text comes back.
QString Tr(const char* pszText)
{
    return QCoreApplication::translate("SignVerifyMessageDialog", pszText);
}

} // namespace

void Ui_SignVerifyMessageDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SignVerifyMessageDialog"));
    dialog->resize(700, 380);
    dialog->setModal(true);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = NamedWidget<QTabWidget>(dialog, "tabWidget");
    // The order sets the indexes: sign becomes tab 0 and verify tab 1, as retranslateUi() expects.
    // Both calls need tabWidget to exist.
    setupSignTab();
    setupVerifyTab();
    verticalLayout->addWidget(tabWidget);

    retranslateUi(dialog);
    tabWidget->setCurrentIndex(0);
    // Finds children at any depth, so both pages must be attached by now. The _SM and _VM endings
    // keep the names apart: on_clearButton_SM_clicked and on_clearButton_VM_clicked are two slots.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_SignVerifyMessageDialog::setupSignTab()
{
    // Starts without a parent; addTab() at the end gives the page to tabWidget, which then owns it
    // and its children.
    tabSignMessage = NamedWidget<QWidget>(nullptr, "tabSignMessage");
    verticalLayout_SM = new QVBoxLayout(tabSignMessage);
    verticalLayout_SM->setObjectName(QStringLiteral("verticalLayout_SM"));

    infoLabel_SM = NamedWidget<QLabel>(tabSignMessage, "infoLabel_SM");
    // Stops a translated text from being read as rich text if it contains markup.
    infoLabel_SM->setTextFormat(Qt::PlainText);
    infoLabel_SM->setWordWrap(true);
    verticalLayout_SM->addWidget(infoLabel_SM);

    horizontalLayout_1_SM = Row("horizontalLayout_1_SM", 0);
    addressIn_SM = NamedWidget<QValidatedLineEdit>(tabSignMessage, "addressIn_SM");
    addressIn_SM->setMaxLength(34);
    horizontalLayout_1_SM->addWidget(addressIn_SM);
    addressBookButton_SM = Button(tabSignMessage, "addressBookButton_SM", ":/icons/address-book");
    horizontalLayout_1_SM->addWidget(addressBookButton_SM);
    pasteButton_SM = Button(tabSignMessage, "pasteButton_SM", ":/icons/editpaste");
    horizontalLayout_1_SM->addWidget(pasteButton_SM);
    verticalLayout_SM->addLayout(horizontalLayout_1_SM);

    messageIn_SM = NamedWidget<QPlainTextEdit>(tabSignMessage, "messageIn_SM");
    verticalLayout_SM->addWidget(messageIn_SM);

    horizontalLayout_2_SM = Row("horizontalLayout_2_SM", 0);
    signatureOut_SM = NamedWidget<QLineEdit>(tabSignMessage, "signatureOut_SM");
    QFont italic = signatureOut_SM->font();
    italic.setItalic(true);
    signatureOut_SM->setFont(italic);
    // The field shows a result, so it takes no typing, but its text can still be selected and
    // copied.
    signatureOut_SM->setReadOnly(true);
    horizontalLayout_2_SM->addWidget(signatureOut_SM);
    copySignatureButton_SM = Button(tabSignMessage, "copySignatureButton_SM", ":/icons/editcopy");
    horizontalLayout_2_SM->addWidget(copySignatureButton_SM);
    verticalLayout_SM->addLayout(horizontalLayout_2_SM);

    horizontalLayout_3_SM = Row("horizontalLayout_3_SM");
    signMessageButton_SM = Button(tabSignMessage, "signMessageButton_SM", ":/icons/edit");
    clearButton_SM = Button(tabSignMessage, "clearButton_SM", ":/icons/remove");
    statusLabel_SM = StatusLabel(tabSignMessage, "statusLabel_SM");
    ButtonRow(horizontalLayout_3_SM, signMessageButton_SM, clearButton_SM, statusLabel_SM);
    verticalLayout_SM->addLayout(horizontalLayout_3_SM);

    // The title stays empty until retranslateUi() sets it by index.
    tabWidget->addTab(tabSignMessage, QString());
}

// Mirrors the sign page, but has no paste button, and its signature is an input field without a
// copy button.
void Ui_SignVerifyMessageDialog::setupVerifyTab()
{
    tabVerifyMessage = NamedWidget<QWidget>(nullptr, "tabVerifyMessage");
    verticalLayout_VM = new QVBoxLayout(tabVerifyMessage);
    verticalLayout_VM->setObjectName(QStringLiteral("verticalLayout_VM"));

    infoLabel_VM = NamedWidget<QLabel>(tabVerifyMessage, "infoLabel_VM");
    infoLabel_VM->setTextFormat(Qt::PlainText);
    infoLabel_VM->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoLabel_VM->setWordWrap(true);
    verticalLayout_VM->addWidget(infoLabel_VM);

    horizontalLayout_1_VM = Row("horizontalLayout_1_VM", 0);
    addressIn_VM = NamedWidget<QValidatedLineEdit>(tabVerifyMessage, "addressIn_VM");
    // The same 34-character limit as on the sign page; the signature field below is given none.
    addressIn_VM->setMaxLength(34);
    horizontalLayout_1_VM->addWidget(addressIn_VM);
    addressBookButton_VM = Button(tabVerifyMessage, "addressBookButton_VM", ":/icons/address-book");
    horizontalLayout_1_VM->addWidget(addressBookButton_VM);
    verticalLayout_VM->addLayout(horizontalLayout_1_VM);

    messageIn_VM = NamedWidget<QPlainTextEdit>(tabVerifyMessage, "messageIn_VM");
    verticalLayout_VM->addWidget(messageIn_VM);
    signatureIn_VM = NamedWidget<QValidatedLineEdit>(tabVerifyMessage, "signatureIn_VM");
    verticalLayout_VM->addWidget(signatureIn_VM);

    horizontalLayout_2_VM = Row("horizontalLayout_2_VM");
    verifyMessageButton_VM = Button(tabVerifyMessage, "verifyMessageButton_VM", ":/icons/transaction_0");
    clearButton_VM = Button(tabVerifyMessage, "clearButton_VM", ":/icons/remove");
    statusLabel_VM = StatusLabel(tabVerifyMessage, "statusLabel_VM");
    ButtonRow(horizontalLayout_2_VM, verifyMessageButton_VM, clearButton_VM, statusLabel_VM);
    verticalLayout_VM->addLayout(horizontalLayout_2_VM);

    tabWidget->addTab(tabVerifyMessage, QString());
}

// Writes captions, tooltips and shortcuts but not the address, message, signature or status, so a
// repeat call keeps the user's input. It needs both tabs in place.
void Ui_SignVerifyMessageDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(Tr("Signatures - Sign / Verify a Message"));
    tabWidget->setTabText(0, Tr("&Sign Message"));
    tabWidget->setTabText(1, Tr("&Verify Message"));

    infoLabel_SM->setText(Tr("You can sign messages with your addresses to prove you own them. Be careful not to "
                             "sign anything vague, as phishing attacks may try to trick you into signing your "
                             "identity over to them. Only sign fully-detailed statements you agree to."));
    addressIn_SM->setToolTip(Tr("The address to sign the message with (e.g. 1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L)"));
    addressBookButton_SM->setToolTip(Tr("Choose an address from the address book"));
    addressBookButton_SM->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
    pasteButton_SM->setToolTip(Tr("Paste address from clipboard"));
    // Set directly because the button is given an icon and no caption here. setText() would
    // replace it, as it does for signMessageButton_SM, whose & sets Alt+S.
    pasteButton_SM->setShortcut(QKeySequence(QStringLiteral("Alt+P")));
    messageIn_SM->setToolTip(Tr("Enter the message you want to sign here"));
    copySignatureButton_SM->setToolTip(Tr("Copy the current signature to the system clipboard"));
    signMessageButton_SM->setText(Tr("&Sign Message"));
    signMessageButton_SM->setToolTip(Tr("Sign the message to prove you own this Lumora address"));
    clearButton_SM->setText(Tr("Clear &All"));
    clearButton_SM->setToolTip(Tr("Reset all sign message fields"));

    infoLabel_VM->setText(Tr("Enter the signing address, message (ensure you copy line breaks, spaces, tabs, etc. "
                             "exactly) and signature below to verify the message. Be careful not to read more into "
                             "the signature than what is in the signed message itself, to avoid being tricked by a "
                             "man-in-the-middle attack."));
    addressIn_VM->setToolTip(Tr("The address the message was signed with (e.g. 1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L)"));
    addressBookButton_VM->setToolTip(Tr("Choose an address from the address book"));
    addressBookButton_VM->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
    verifyMessageButton_VM->setText(Tr("&Verify Message"));
    verifyMessageButton_VM->setToolTip(
        Tr("Verify the message to ensure it was signed with the specified Lumora address"));
    clearButton_VM->setText(Tr("Clear &All"));
    clearButton_VM->setToolTip(Tr("Reset all verify message fields"));
}
