/*
 * Builds the debug window's widget tree in code and fills in its texts. setupUi creates each page
 * with its layout, adds it to the tab widget, and then calls retranslateUi, which needs every
 * widget to exist. Connecting the dialog's slots by object name comes last. The pointers kept in
 * the struct do not own anything: Qt's parent links free the widgets together with the dialog.
 */
#include "gui/rpcconsole_ui.h"

#include "gui/formwidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QLabel* Caption(QWidget* parent, const char* pszName, bool fBold)
{
    auto* label = GUIUtil::NamedWidget<QLabel>(parent, pszName);
    if (fBold) {
        // The label's font can be read but not changed in place, so a copy is made bold and set
        // back, keeping family and size.
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A value of the Information tab: plain, selectable text, "N/A" at first.
QLabel* Value(QWidget* parent, const char* pszName)
{
    auto* label = GUIUtil::NamedWidget<QLabel>(parent, pszName);
    label->setCursor(QCursor(Qt::IBeamCursor));
    // Without this a label guesses the format, and a value that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QPushButton* Button(QWidget* parent, const char* pszName)
{
    auto* button = GUIUtil::NamedWidget<QPushButton>(parent, pszName);
    // Push buttons in a QDialog are auto-default, so Return in the command field could also click
    // one, for instance clearButton, and wipe the output.
    button->setAutoDefault(false);
    return button;
}

} // namespace

void Ui_RPCConsole::setupUi(QDialog* dialog)
{
    // A name the caller has already given is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("RPCConsole"));
    dialog->resize(740, 450);
    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    tab_info = new QWidget();
    tab_info->setObjectName(QStringLiteral("tab_info"));
    gridLayout = new QGridLayout(tab_info);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(12);
    // Captions in column 0, values in column 1, by row.
    const auto caption = [&](QLabel*& label, const char* pszName, int nRow, bool fBold = false) {
        // label is a reference to the member pointer, so one call creates the widget, stores it
        // and places it.
        label = Caption(tab_info, pszName, fBold);
        gridLayout->addWidget(label, nRow, 0);
    };
    // Must be given the same row as its caption, since nothing else ties the two together.
    const auto value = [&](QLabel*& label, const char* pszName, int nRow) {
        label = Value(tab_info, pszName);
        gridLayout->addWidget(label, nRow, 1);
    };
    // The bold captions, in rows 0, 6, 9, 14 and 16, are section headings and have no value beside
    // them.
    caption(label_9, "label_9", 0, true);
    caption(label_5, "label_5", 1);
    value(clientName, "clientName", 1);
    caption(label_6, "label_6", 2);
    value(clientVersion, "clientVersion", 2);
    caption(label_14, "label_14", 3);
    // Indented to read as a detail of the client version in the row above.
    label_14->setIndent(10);
    value(openSSLVersion, "openSSLVersion", 3);
    caption(label_12, "label_12", 4);
    value(buildDate, "buildDate", 4);
    caption(label_13, "label_13", 5);
    value(startupTime, "startupTime", 5);
    caption(label_11, "label_11", 6, true);
    caption(label_7, "label_7", 7);
    value(numberOfConnections, "numberOfConnections", 7);
    caption(label_8, "label_8", 8);
    isTestNet = new QCheckBox(tab_info);
    isTestNet->setObjectName(QStringLiteral("isTestNet"));
    // Display only: the user cannot toggle it, while setChecked from code still works.
    isTestNet->setEnabled(false);
    gridLayout->addWidget(isTestNet, 8, 1);
    caption(label_10, "label_10", 9, true);
    caption(label_3, "label_3", 10);
    value(numberOfBlocks, "numberOfBlocks", 10);
    caption(label_4, "label_4", 11);
    value(totalBlocks, "totalBlocks", 11);
    caption(label_2, "label_2", 12);
    value(lastBlockTime, "lastBlockTime", 12);
    // This spacer and the one in row 18 take up the spare height, so the rows between them stay
    // compact when the window grows.
    gridLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 13, 0);
    caption(labelDebugLogfile, "labelDebugLogfile", 14, true);
    openDebugLogfileButton = Button(tab_info, "openDebugLogfileButton");
    gridLayout->addWidget(openDebugLogfileButton, 15, 0);
    caption(labelCLOptions, "labelCLOptions", 16, true);
    showCLOptionsButton = Button(tab_info, "showCLOptionsButton");
    gridLayout->addWidget(showCLOptionsButton, 17, 0);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 18, 0);
    // Gives the spare width to the values, leaving the captions as narrow as their texts allow.
    gridLayout->setColumnStretch(1, 1);
    tabWidget->addTab(tab_info, QString());

    tab_console = new QWidget();
    tab_console->setObjectName(QStringLiteral("tab_console"));
    verticalLayout_3 = new QVBoxLayout(tab_console);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(3);
    messagesWidget = new QTextEdit(tab_console);
    messagesWidget->setObjectName(QStringLiteral("messagesWidget"));
    messagesWidget->setMinimumSize(0, 100);
    // Stops typing only; the console can still append to it from code.
    messagesWidget->setReadOnly(true);
    verticalLayout_3->addWidget(messagesWidget);
    // Has no parent until addLayout below puts it under verticalLayout_3; its widgets belong to
    // tab_console from the start.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(3);
    label = new QLabel(tab_console);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    lineEdit = new QLineEdit(tab_console);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    horizontalLayout->addWidget(lineEdit);
    clearButton = Button(tab_console, "clearButton");
    // Small enough for an icon alone, so retranslateUi gives this button a tooltip and a shortcut
    // but no text.
    clearButton->setMaximumSize(24, 24);
    clearButton->setIcon(QIcon(QStringLiteral(":/icons/remove")));
    horizontalLayout->addWidget(clearButton);
    verticalLayout_3->addLayout(horizontalLayout);
    tabWidget->addTab(tab_console, QString());

    verticalLayout_2->addWidget(tabWidget);
    // Also supplies the tab titles, which were left empty in both addTab calls.
    retranslateUi(dialog);
    tabWidget->setCurrentIndex(0);
    // Comes after the tabs are added and selected, so those changes of the current tab do not
    // reach on_tabWidget_currentChanged. The match is by object name at run time: renaming
    // lineEdit in its setObjectName call would still compile but cut off
    // on_lineEdit_returnPressed.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_RPCConsole::retranslateUi(QDialog* dialog)
{
    // The class is no QObject and so has no tr of its own; the context must stay equal to the
    // dialog's class name for translations to be found.
    const auto tr = [](const char* psz) { return QCoreApplication::translate("RPCConsole", psz); };
    dialog->setWindowTitle(tr("Lumora - Debug window"));
    label_9->setText(tr("Dravel Core"));
    label_5->setText(tr("Client name"));
    label_6->setText(tr("Client version"));
    label_14->setText(tr("Using OpenSSL version"));
    label_12->setText(tr("Build date"));
    label_13->setText(tr("Startup time"));
    label_11->setText(tr("Network"));
    label_7->setText(tr("Number of connections"));
    label_8->setText(tr("On testnet"));
    label_10->setText(tr("Block chain"));
    label_3->setText(tr("Current number of blocks"));
    label_4->setText(tr("Estimated total blocks"));
    label_2->setText(tr("Last block time"));
    // Placeholders until the console fills in real values. Calling this again later would
    // overwrite values already shown.
    for (QLabel* value : {clientName, clientVersion, openSSLVersion, buildDate, startupTime, numberOfConnections,
                          numberOfBlocks, totalBlocks, lastBlockTime})
        value->setText(tr("N/A"));
    labelDebugLogfile->setText(tr("Debug logfile"));
    openDebugLogfileButton->setToolTip(tr("Open the Lumora debug logfile from the current data directory. This "
                                          "can take a few seconds for large logfiles."));
    openDebugLogfileButton->setText(tr("&Open"));
    labelCLOptions->setText(tr("Command-line options"));
    showCLOptionsButton->setToolTip(
        tr("Show the Lumora-Qt help message to get a list with possible Lumora command-line options."));
    showCLOptionsButton->setText(tr("&Show"));
    // The page is looked up by its widget, so the title stays right if the tabs are reordered.
    tabWidget->setTabText(tabWidget->indexOf(tab_info), tr("&Information"));
    // A prompt sign, the same in every language, hence not translated.
    label->setText(QStringLiteral(">"));
    clearButton->setToolTip(tr("Clear console"));
    // The shortcut clicks the button, and so runs whatever is connected to it. The key is itself
    // translatable, so a translation that changes it should also change the Ctrl-L named in the
    // console's welcome text.
    clearButton->setShortcut(QKeySequence(tr("Ctrl+L")));
    tabWidget->setTabText(tabWidget->indexOf(tab_console), tr("&Console"));
}
