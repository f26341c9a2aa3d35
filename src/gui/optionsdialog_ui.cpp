/*
 * Builds the settings dialog's widget tree in code and sets its visible texts. setupUi() creates
 * the pages and the button row, ties labels to their fields, and only then calls retranslateUi()
 * and connects slots by object name, since both steps need the finished widgets. retranslateUi()
 * creates nothing, so it can run again when the language changes. The widgets are children of the
 * dialog or its pages and are deleted with them; values, list entries and enabled states are left
 * to OptionsDialog.
 */
#include "gui/optionsdialog_ui.h"

#include "gui/dravelamountfield.h"
#include "gui/formwidgets.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/qvaluecombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using GUIUtil::NamedWidget;

QLabel* PlainLabel(QWidget* parent, const char* pszName)
{
    auto* label = NamedWidget<QLabel>(parent, pszName);
    // By default QLabel guesses whether its text is rich text; the plain format shows tags as
    // typed characters.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QSpacerItem* HorizontalSpacer()
{
    // 40 by 20 is only the preferred size: the expanding policy lets the spacer take up spare
    // width. The layout that receives it becomes its owner.
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* VerticalSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QWidget* Tab(const char* pszName, QVBoxLayout** pLayout)
{
    // The page has no parent until addTab() takes it; the page layout goes back through pLayout,
    // which must not be null.
    auto* tab = new QWidget();
    tab->setObjectName(QString::fromLatin1(pszName));
    *pLayout = new QVBoxLayout(tab);
    return tab;
}

} // namespace

void Ui_OptionsDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("OptionsDialog"));
    dialog->resize(540, 380);
    dialog->setModal(true);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = NamedWidget<QTabWidget>(dialog, "tabWidget");
    tabWidget->setTabPosition(QTabWidget::North);

    // Reused for each page: the next Tab() call overwrites it, so a page must be filled before the
    // following one is made.
    QVBoxLayout* layout = nullptr;
    tabMain = Tab("tabMain", &layout);
    transactionFeeInfoLabel = PlainLabel(tabMain, "transactionFeeInfoLabel");
    transactionFeeInfoLabel->setWordWrap(true);
    layout->addWidget(transactionFeeInfoLabel);
    auto* feeRow = new QHBoxLayout();
    transactionFeeLabel = PlainLabel(tabMain, "transactionFeeLabel");
    feeRow->addWidget(transactionFeeLabel);
    transactionFee = NamedWidget<DravelAmountField>(tabMain, "transactionFee");
    feeRow->addWidget(transactionFee);
    feeRow->addItem(HorizontalSpacer());
    layout->addLayout(feeRow);
    dravelAtStartup = NamedWidget<QCheckBox>(tabMain, "dravelAtStartup");
    layout->addWidget(dravelAtStartup);
    detachDatabases = NamedWidget<QCheckBox>(tabMain, "detachDatabases");
    layout->addWidget(detachDatabases);
    layout->addItem(VerticalSpacer());
    // The title is empty for now; retranslateUi() sets it by looking the page up with indexOf(),
    // so it follows the page if the tab order changes.
    tabWidget->addTab(tabMain, QString());

    tabNetwork = Tab("tabNetwork", &layout);
    mapPortUpnp = NamedWidget<QCheckBox>(tabNetwork, "mapPortUpnp");
    layout->addWidget(mapPortUpnp);
    connectSocks = NamedWidget<QCheckBox>(tabNetwork, "connectSocks");
    layout->addWidget(connectSocks);
    auto* proxyRow = new QHBoxLayout();
    proxyIpLabel = NamedWidget<QLabel>(tabNetwork, "proxyIpLabel");
    proxyRow->addWidget(proxyIpLabel);
    proxyIp = NamedWidget<QValidatedLineEdit>(tabNetwork, "proxyIp");
    proxyIp->setMaximumWidth(140);
    proxyRow->addWidget(proxyIp);
    proxyPortLabel = NamedWidget<QLabel>(tabNetwork, "proxyPortLabel");
    proxyRow->addWidget(proxyPortLabel);
    proxyPort = NamedWidget<QLineEdit>(tabNetwork, "proxyPort");
    proxyPort->setMaximumWidth(55);
    proxyRow->addWidget(proxyPort);
    socksVersionLabel = NamedWidget<QLabel>(tabNetwork, "socksVersionLabel");
    proxyRow->addWidget(socksVersionLabel);
    // Empty here; OptionsDialog's constructor adds 5 and 4, and also fills lang and unit.
    socksVersion = NamedWidget<QValueComboBox>(tabNetwork, "socksVersion");
    proxyRow->addWidget(socksVersion);
    proxyRow->addItem(HorizontalSpacer());
    layout->addLayout(proxyRow);
    layout->addItem(VerticalSpacer());
    tabWidget->addTab(tabNetwork, QString());

    // OptionsDialog hides this page, but it is still created because retranslateUi() uses its
    // widgets, and it holds index 2, leaving Display at 3.
    tabWindow = Tab("tabWindow", &layout);
    minimizeToTray = NamedWidget<QCheckBox>(tabWindow, "minimizeToTray");
    layout->addWidget(minimizeToTray);
    minimizeOnClose = NamedWidget<QCheckBox>(tabWindow, "minimizeOnClose");
    layout->addWidget(minimizeOnClose);
    layout->addItem(VerticalSpacer());
    tabWidget->addTab(tabWindow, QString());

    tabDisplay = Tab("tabDisplay", &layout);
    auto* langRow = new QHBoxLayout();
    langLabel = NamedWidget<QLabel>(tabDisplay, "langLabel");
    langRow->addWidget(langLabel);
    lang = NamedWidget<QValueComboBox>(tabDisplay, "lang");
    langRow->addWidget(lang);
    layout->addLayout(langRow);
    auto* unitRow = new QHBoxLayout();
    unitLabel = NamedWidget<QLabel>(tabDisplay, "unitLabel");
    unitRow->addWidget(unitLabel);
    unit = NamedWidget<QValueComboBox>(tabDisplay, "unit");
    unitRow->addWidget(unit);
    layout->addLayout(unitRow);
    displayAddresses = NamedWidget<QCheckBox>(tabDisplay, "displayAddresses");
    layout->addWidget(displayAddresses);
    layout->addItem(VerticalSpacer());
    tabWidget->addTab(tabDisplay, QString());
    verticalLayout->addWidget(tabWidget);

    horizontalLayout_Buttons = new QHBoxLayout();
    horizontalLayout_Buttons->setObjectName(QStringLiteral("horizontalLayout_Buttons"));
    horizontalLayout_Buttons->addItem(HorizontalSpacer());
    // Starts empty and shows the invalid-proxy message; the expanding spacers on both sides keep
    // it between the dialog's edge and the buttons.
    statusLabel = PlainLabel(dialog, "statusLabel");
    QFont bold = statusLabel->font();
    bold.setBold(true);
    statusLabel->setFont(bold);
    // Lets a long translated message grow in height instead of forcing the dialog wider.
    statusLabel->setWordWrap(true);
    horizontalLayout_Buttons->addWidget(statusLabel);
    horizontalLayout_Buttons->addItem(HorizontalSpacer());
    okButton = NamedWidget<QPushButton>(dialog, "okButton");
    horizontalLayout_Buttons->addWidget(okButton);
    cancelButton = NamedWidget<QPushButton>(dialog, "cancelButton");
    // Push buttons in a dialog are auto-default unless told otherwise. Turning that off for Cancel
    // and Apply leaves OK as the button Enter presses.
    cancelButton->setAutoDefault(false);
    horizontalLayout_Buttons->addWidget(cancelButton);
    applyButton = NamedWidget<QPushButton>(dialog, "applyButton");
    applyButton->setAutoDefault(false);
    applyButton->setDefault(false);
    applyButton->setFlat(false);
    horizontalLayout_Buttons->addWidget(applyButton);
    verticalLayout->addLayout(horizontalLayout_Buttons);

    // An ampersand in a QLabel works as a mnemonic only with a buddy: Alt+F on Pay transaction
    // &fee moves the focus to transactionFee.
    transactionFeeLabel->setBuddy(transactionFee);
    proxyIpLabel->setBuddy(proxyIp);
    proxyPortLabel->setBuddy(proxyPort);
    socksVersionLabel->setBuddy(socksVersion);
    langLabel->setBuddy(lang);
    unitLabel->setBuddy(unit);

    retranslateUi(dialog);
    // Pages count from 0 in the order of addTab(), so 1 selects the Network page.
    tabWidget->setCurrentIndex(1);
    // Connects by name: the clicked signal of the child okButton goes to on_okButton_clicked().
    // Renaming either side breaks the link without a compile error. It runs last because it finds
    // only children that exist.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_OptionsDialog::retranslateUi(QDialog* dialog)
{
    // The context OptionsDialog must match the one in the translation catalogues, which tr() in
    // the dialog class uses too; a text without a translation comes back unchanged.
    const auto tr = [](const char* psz) { return QCoreApplication::translate("OptionsDialog", psz); };
    dialog->setWindowTitle(tr("Options"));
    // The adjacent literals join into one string, and that whole string is the lookup key, so
    // changing a single word here loses its existing translations.
    transactionFeeInfoLabel->setText(tr("Optional transaction fee per kB that helps make sure your transactions "
                                        "are processed quickly. Most transactions are 1 kB. Fee 0.01 "
                                        "recommended."));
    transactionFeeLabel->setText(tr("Pay transaction &fee"));
    dravelAtStartup->setToolTip(tr("Automatically start Lumora after logging in to the system."));
    dravelAtStartup->setText(tr("&Start Lumora on system login"));
    detachDatabases->setToolTip(tr("Detach block and address databases at shutdown. This means they can be moved "
                                   "to another data directory, but it slows down shutdown. The wallet is always "
                                   "detached."));
    detachDatabases->setText(tr("&Detach databases at shutdown"));
    tabWidget->setTabText(tabWidget->indexOf(tabMain), tr("&Main"));
    mapPortUpnp->setToolTip(tr("Automatically open the Lumora client port on the router. This only works when "
                               "your router supports UPnP and it is enabled."));
    mapPortUpnp->setText(tr("Map port using &UPnP"));
    connectSocks->setToolTip(
        tr("Connect to the Lumora network through a SOCKS proxy (e.g. when connecting through Tor)."));
    connectSocks->setText(tr("&Connect through SOCKS proxy:"));
    proxyIpLabel->setText(tr("Proxy &IP:"));
    proxyIp->setToolTip(tr("IP address of the proxy (e.g. 127.0.0.1)"));
    proxyPortLabel->setText(tr("&Port:"));
    proxyPort->setToolTip(tr("Port of the proxy (e.g. 9050)"));
    socksVersionLabel->setText(tr("SOCKS &Version:"));
    socksVersion->setToolTip(tr("SOCKS version of the proxy (e.g. 5)"));
    tabWidget->setTabText(tabWidget->indexOf(tabNetwork), tr("&Network"));
    minimizeToTray->setToolTip(tr("Show only a tray icon after minimizing the window."));
    minimizeToTray->setText(tr("&Minimize to the tray instead of the taskbar"));
    minimizeOnClose->setToolTip(tr("Minimize instead of exit the application when the window is closed. When "
                                   "this option is enabled, the application will be closed only after selecting "
                                   "Quit in the menu."));
    minimizeOnClose->setText(tr("M&inimize on close"));
    tabWidget->setTabText(tabWidget->indexOf(tabWindow), tr("&Window"));
    langLabel->setText(tr("User Interface &language:"));
    lang->setToolTip(tr("The user interface language can be set here. This setting will take effect after "
                        "restarting Lumora."));
    unitLabel->setText(tr("&Unit to show amounts in:"));
    unit->setToolTip(tr("Choose the default subdivision unit to show in the interface and when sending coins."));
    displayAddresses->setToolTip(tr("Whether to show Lumora addresses in the transaction list or not."));
    displayAddresses->setText(tr("&Display addresses in transaction list"));
    tabWidget->setTabText(tabWidget->indexOf(tabDisplay), tr("&Display"));
    // In button texts the ampersand needs no buddy: Alt+O presses OK itself.
    okButton->setText(tr("&OK"));
    cancelButton->setText(tr("&Cancel"));
    applyButton->setText(tr("&Apply"));
}
