/*
 * Builds two separate forms: the send page, with a scrolling column of entries above a button bar,
 * and the frame for one recipient. Each setupUi() creates and nests its widgets, then sets the
 * texts, then connects slots by object name; the last two steps need the finished widgets. The
 * entries layout starts empty. Each form has its own translation context, reached through its own
 * helper.
 */
#include "gui/ui_sendcoinsdialog.h"

#include "gui/dravelamountfield.h"
#include "gui/formwidgets.h"
#include "gui/qvalidatedlineedit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using GUIUtil::NamedWidget;

QToolButton* IconButton(QWidget* parent, const char* pszName, const char* pszIcon)
{
    return GUIUtil::NamedIconButton<QToolButton>(parent, pszName, pszIcon);
}

// Serves the page, as EntryTr() serves the recipient frame. A string passed to the wrong one of
// the two is looked up in the other context and, if absent there, shows up untranslated.
QString SendTr(const char* pszText)
{
    return QCoreApplication::translate("SendCoinsDialog", pszText);
}

QString EntryTr(const char* pszText)
{
    return QCoreApplication::translate("SendCoinsEntry", pszText);
}

} // namespace

void Ui_SendCoinsDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SendCoinsDialog"));
    dialog->resize(686, 217);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    scrollArea = NamedWidget<QScrollArea>(dialog, "scrollArea");
    // Makes the contents follow the size of the viewport; the geometry set below is thus only a
    // starting size.
    scrollArea->setWidgetResizable(true);
    // Has no parent yet: setWidget() below makes scrollArea its owner. That call comes after the
    // layout is in place, because contents whose layout is added later do not show up.
    scrollAreaWidgetContents = NamedWidget<QWidget>(nullptr, "scrollAreaWidgetContents");
    scrollAreaWidgetContents->setGeometry(0, 0, 660, 149);
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    entries = new QVBoxLayout();
    entries->setObjectName(QStringLiteral("entries"));
    entries->setSpacing(6);
    verticalLayout_2->addLayout(entries);
    // The spring takes the spare height, so a few entries stay at the top. It follows the nested
    // entries layout, so a row appended to entries still lands above it, while one appended to
    // verticalLayout_2 would land below.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    addButton = NamedWidget<QPushButton>(dialog, "addButton");
    // Push buttons in a dialog are auto-default and would take over Enter when focused. With this
    // off here and on clearButton, Enter stays with sendButton, the default.
    addButton->setAutoDefault(false);
    horizontalLayout->addWidget(addButton);
    clearButton = NamedWidget<QPushButton>(dialog, "clearButton");
    clearButton->setAutoDefault(false);
    clearButton->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed));
    horizontalLayout->addWidget(clearButton);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(3);
    label = NamedWidget<QLabel>(dialog, "label");
    horizontalLayout_2->addWidget(label);
    labelBalance = NamedWidget<QLabel>(dialog, "labelBalance");
    labelBalance->setCursor(Qt::IBeamCursor);
    labelBalance->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse |
                                          Qt::TextSelectableByKeyboard);
    horizontalLayout_2->addWidget(labelBalance);
    horizontalLayout->addLayout(horizontalLayout_2);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sendButton = NamedWidget<QPushButton>(dialog, "sendButton");
    sendButton->setMinimumWidth(150);
    sendButton->setIcon(QIcon(QStringLiteral(":/icons/send")));
    sendButton->setDefault(true);
    horizontalLayout->addWidget(sendButton);
    verticalLayout->addLayout(horizontalLayout);

    retranslateUi(dialog);
    // Searches the children present now, so widgets added to entries later get no connection from
    // this call.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_SendCoinsDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(SendTr("Send Coins"));
    addButton->setText(SendTr("&Add Recipient"));
    addButton->setToolTip(SendTr("Send to multiple recipients at once"));
    clearButton->setText(SendTr("Clear &All"));
    clearButton->setToolTip(SendTr("Remove all transaction fields"));
    label->setText(SendTr("Balance:"));
    // A fixed sample amount. A repeat call puts it back over the balance on display, which then
    // has to be written again.
    labelBalance->setText(SendTr("123.45 LUMR"));
    sendButton->setText(SendTr("&Send"));
    sendButton->setToolTip(SendTr("Confirm the send action"));
}

void Ui_SendCoinsEntry::setupUi(QFrame* frame)
{
    if (frame->objectName().isEmpty())
        frame->setObjectName(QStringLiteral("SendCoinsEntry"));
    frame->resize(729, 136);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);

    gridLayout = new QGridLayout(frame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(12);
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;

    label_2 = NamedWidget<QLabel>(frame, "label_2");
    label_2->setAlignment(labelAlign);
    gridLayout->addWidget(label_2, 3, 0);
    payToLayout = new QHBoxLayout();
    payToLayout->setObjectName(QStringLiteral("payToLayout"));
    payToLayout->setSpacing(0);
    payTo = NamedWidget<QValidatedLineEdit>(frame, "payTo");
    // Longer input is cut off at 34 characters, the exact length of the sample address in the
    // tooltip.
    payTo->setMaxLength(34);
    payToLayout->addWidget(payTo);
    addressBookButton = IconButton(frame, "addressBookButton", ":/icons/address-book");
    payToLayout->addWidget(addressBookButton);
    pasteButton = IconButton(frame, "pasteButton", ":/icons/editpaste");
    payToLayout->addWidget(pasteButton);
    deleteButton = IconButton(frame, "deleteButton", ":/icons/remove");
    payToLayout->addWidget(deleteButton);
    gridLayout->addLayout(payToLayout, 3, 1);

    label_4 = NamedWidget<QLabel>(frame, "label_4");
    label_4->setAlignment(labelAlign);
    gridLayout->addWidget(label_4, 4, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    addAsLabel = NamedWidget<QValidatedLineEdit>(frame, "addAsLabel");
    horizontalLayout_2->addWidget(addAsLabel);
    gridLayout->addLayout(horizontalLayout_2, 4, 1);

    label = NamedWidget<QLabel>(frame, "label");
    label->setAlignment(labelAlign);
    gridLayout->addWidget(label, 5, 0);
    payAmount = NamedWidget<DravelAmountField>(frame, "payAmount");
    gridLayout->addWidget(payAmount, 5, 1);

    // Set once all three fields exist. The & marks in the captions then give Alt+T for payTo,
    // Alt+L for addAsLabel and Alt+M for payAmount.
    label_2->setBuddy(payTo);
    label_4->setBuddy(addAsLabel);
    label->setBuddy(payAmount);

    retranslateUi(frame);
    // The search starts at this frame, so several entries with equal object names are each wired
    // to their own slots.
    QMetaObject::connectSlotsByName(frame);
}

void Ui_SendCoinsEntry::retranslateUi(QFrame* frame)
{
    frame->setWindowTitle(EntryTr("Form"));
    label_2->setText(EntryTr("Pay &To:"));
    payTo->setToolTip(EntryTr("The address to send the payment to  (e.g. 1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L)"));
    addressBookButton->setToolTip(EntryTr("Choose address from address book"));
    // The button gets an icon but no caption here, so the key is set directly.
    // QAbstractButton::setText() replaces the shortcut, so a caption added later would have to be
    // set before this line.
    addressBookButton->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
    pasteButton->setToolTip(EntryTr("Paste address from clipboard"));
    pasteButton->setShortcut(QKeySequence(QStringLiteral("Alt+P")));
    deleteButton->setToolTip(EntryTr("Remove this recipient"));
    label_4->setText(EntryTr("&Label:"));
    addAsLabel->setToolTip(EntryTr("Enter a label for this address to add it to your address book"));
    label->setText(EntryTr("A&mount:"));
}
