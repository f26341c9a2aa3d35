/*
 * Builds the mining page on a grid and fills in its texts. setupUi() creates the widgets row by
 * row, chains the tab order, then calls retranslateUi(), which also supplies the entries of
 * typeBox. retranslateUi() writes start values as well as captions, so calling it again resets
 * some inputs. No signal is connected here, so the form by itself starts nothing.
 */
#include "gui/ui_miningpage.h"

#include "gui/formwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

using GUIUtil::NamedWidget;

// Columns 1 to 4 are used. Rows 3 and 4 hold the mining settings, rows 6 and 7 the server captions
// above their fields, row 8 a rule, row 13 the list and row 14 two bold labels.
void Ui_MiningPage::setupUi(QWidget* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("MiningPage"));
    gridLayout = new QGridLayout(page);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout->setSizeConstraint(QLayout::SetMaximumSize);

    typeLabel = NamedWidget<QLabel>(page, "typeLabel");
    gridLayout->addWidget(typeLabel, 3, 1);
    threadsLabel = NamedWidget<QLabel>(page, "threadsLabel");
    gridLayout->addWidget(threadsLabel, 3, 2);
    scantimeLabel = NamedWidget<QLabel>(page, "scantimeLabel");
    scantimeLabel->setLayoutDirection(Qt::LeftToRight);
    gridLayout->addWidget(scantimeLabel, 3, 3);
    startButton = NamedWidget<QPushButton>(page, "startButton");
    startButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    gridLayout->addWidget(startButton, 3, 4);

    typeBox = NamedWidget<QComboBox>(page, "typeBox");
    typeBox->setEditable(false);
    gridLayout->addWidget(typeBox, 4, 1);
    threadsBox = NamedWidget<QSpinBox>(page, "threadsBox");
    // Raising the minimum to 1 also lifts the spin box's initial 0, so the page starts with 1
    // thread in a range of 1 to 99.
    threadsBox->setMinimum(1);
    threadsBox->setMaximum(99);
    threadsBox->setSingleStep(1);
    gridLayout->addWidget(threadsBox, 4, 2);
    scantimeBox = NamedWidget<QSpinBox>(page, "scantimeBox");
    // No maximum is set, so QSpinBox's default of 99 applies: the range is 1 to 99, starting at 5.
    scantimeBox->setMinimum(1);
    scantimeBox->setValue(5);
    gridLayout->addWidget(scantimeBox, 4, 3);
    debugCheckBox = NamedWidget<QCheckBox>(page, "debugCheckBox");
    gridLayout->addWidget(debugCheckBox, 4, 4);

    serverLabel = NamedWidget<QLabel>(page, "serverLabel");
    gridLayout->addWidget(serverLabel, 6, 1);
    portLabel = NamedWidget<QLabel>(page, "portLabel");
    gridLayout->addWidget(portLabel, 6, 2);
    usernameLabel = NamedWidget<QLabel>(page, "usernameLabel");
    gridLayout->addWidget(usernameLabel, 6, 3);
    passwordLabel = NamedWidget<QLabel>(page, "passwordLabel");
    gridLayout->addWidget(passwordLabel, 6, 4);

    serverLine = NamedWidget<QLineEdit>(page, "serverLine");
    gridLayout->addWidget(serverLine, 7, 1);
    portLine = NamedWidget<QLineEdit>(page, "portLine");
    gridLayout->addWidget(portLine, 7, 2);
    usernameLine = NamedWidget<QLineEdit>(page, "usernameLine");
    gridLayout->addWidget(usernameLine, 7, 3);
    passwordLine = NamedWidget<QLineEdit>(page, "passwordLine");
    // Masks the display only; text() still returns the characters typed.
    passwordLine->setEchoMode(QLineEdit::Password);
    gridLayout->addWidget(passwordLine, 7, 4);

    line = NamedWidget<QFrame>(page, "line");
    line->setMinimumHeight(20);
    line->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    gridLayout->addWidget(line, 8, 1, 1, 4);

    list = NamedWidget<QListWidget>(page, "list");
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setMovement(QListView::Snap);
    list->setBatchSize(10);
    list->setAutoScrollMargin(100000);
    gridLayout->addWidget(list, 13, 1, 1, 4);

    QFont font;
    font.setPointSize(10);
    font.setBold(true);
    shareCount = NamedWidget<QLabel>(page, "shareCount");
    shareCount->setFont(font);
    gridLayout->addWidget(shareCount, 14, 1, 1, 2);
    mineSpeedLabel = NamedWidget<QLabel>(page, "mineSpeedLabel");
    mineSpeedLabel->setFont(font);
    mineSpeedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mineSpeedLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    gridLayout->addWidget(mineSpeedLabel, 14, 3, 1, 2);

    // Each call places its second widget right after its first, so the chain is built from front
    // to back. It puts debugCheckBox after passwordLine, although the grid shows it in row 4,
    // above the server fields.
    QWidget::setTabOrder(startButton, typeBox);
    QWidget::setTabOrder(typeBox, threadsBox);
    QWidget::setTabOrder(threadsBox, scantimeBox);
    QWidget::setTabOrder(scantimeBox, serverLine);
    QWidget::setTabOrder(serverLine, portLine);
    QWidget::setTabOrder(portLine, usernameLine);
    QWidget::setTabOrder(usernameLine, passwordLine);
    QWidget::setTabOrder(passwordLine, debugCheckBox);
    QWidget::setTabOrder(debugCheckBox, list);

    // Fills typeBox, which is empty until now; index 0 is then "Solo Mining".
    retranslateUi(page);
    typeBox->setCurrentIndex(0);
}

void Ui_MiningPage::retranslateUi(QWidget* page)
{
    auto tr = [](const char* psz) { return QCoreApplication::translate("MiningPage", psz); };
    page->setWindowTitle(tr("Mine"));
    typeLabel->setText(tr("Type"));
    threadsLabel->setText(tr("Threads"));
    scantimeLabel->setText(tr("Scantime"));
    startButton->setText(tr("Start Mining"));
    debugCheckBox->setText(tr("Debug Logging"));
    serverLabel->setText(tr("Server"));
    portLabel->setText(tr("Port"));
    usernameLabel->setText(tr("Username"));
    passwordLabel->setText(tr("Password"));
    // Clearing first keeps a repeat call at two entries instead of four. It also drops the
    // selection: with "Pool Mining" (index 1) chosen, the box ends at index 0, and
    // currentIndexChanged fires for anything connected.
    typeBox->clear();
    typeBox->insertItems(0, {tr("Solo Mining"), tr("Pool Mining")});
    // From here on a repeat call overwrites live contents: the port goes back to its preset, and
    // the user name, share count and speed become empty. The server, password, spin boxes and list
    // are left alone.
    portLine->setText(tr("9332"));
    usernameLine->setText(QString());
    shareCount->setText(QString());
    mineSpeedLabel->setText(QString());
}
