/*
 * Shows the wallet's balances, its transaction count and a short list of transactions. setModel
 * puts a sorting, limiting proxy between the transaction table and the list, fills the labels once
 * and then lets the wallet model's signals keep them current. TxViewDelegate paints each list row
 * from the table's roles. The last amounts are kept as plain numbers, so a change of display unit
 * can format them again without asking the wallet. The widgets are built by
 * Ui_OverviewPage::setupUi, which has to run before anything else touches them.
 */
#include "gui/overviewpage.h"

#include "gui/dravelunits.h"
#include "gui/formwidgets.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/transactionfilterproxy.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Serves both as the proxy's row limit and in the list's minimum height, so the two stay in step.
constexpr int NUM_ITEMS = 6;
// Side of the square icon in pixels; also the row height that sizeHint asks for.
constexpr int DECORATION_SIZE = 64;

QFont PointFont(int nPoints, bool fBold = false)
{
    QFont font;
    font.setPointSize(nPoints);
    if (fBold) {
        font.setBold(true);
        font.setWeight(QFont::Bold);
    }
    return font;
}

// Creates a label in 12 point, bold on request, under the given object name.
QLabel* ValueLabel(QWidget* parent, const char* name, bool fBold)
{
    QLabel* label = GUIUtil::NamedWidget<QLabel>(parent, name);
    label->setFont(PointFont(12, fBold));
    return label;
}

} // namespace

// Amounts are painted in coins until updateDisplayUnit passes on the user's unit.
TxViewDelegate::TxViewDelegate(QObject* parent) : QAbstractItemDelegate(parent), currentUnit(DravelUnits::Coin) {}

// Paints one row: the icon at the left, then date and amount on the upper line and the address on
// the lower one. save and restore bracket the work because the view uses the same painter for
// other rows, which must not inherit this row's pen.
void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();

    // Icon, address text and text colour belong to the address column, so they are read from that
    // sibling; date, amount and confirmation come through roles of the index itself.
    const QModelIndex addressIndex = index.sibling(index.row(), TransactionTableModel::ColumnAddress);
    const QIcon icon = qvariant_cast<QIcon>(addressIndex.data(Qt::DecorationRole));
    const QRect mainRect = option.rect;
    const QRect decorationRect(mainRect.topLeft(), QSize(DECORATION_SIZE, DECORATION_SIZE));
    // Text starts 72 pixels in: the 64 pixel icon and a gap of 8.
    const int xspace = DECORATION_SIZE + 8;
    const int ypad = 6;
    // The height left after the padding is shared by two lines. A row 64 high gives (64 - 12) / 2
    // = 26, so the amount covers 6 to 32 and the address 32 to 58.
    const int halfheight = (mainRect.height() - 2 * ypad) / 2;
    const QRect amountRect(mainRect.left() + xspace, mainRect.top() + ypad, mainRect.width() - xspace, halfheight);
    const QRect addressRect(mainRect.left() + xspace, mainRect.top() + ypad + halfheight, mainRect.width() - xspace,
                            halfheight);
    icon.paint(painter, decorationRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    const QDateTime date = index.data(TransactionTableModel::RoleDate).toDateTime();
    const QString address = addressIndex.data(Qt::DisplayRole).toString();
    const qint64 amount = index.data(TransactionTableModel::RoleAmount).toLongLong();
    const bool confirmed = index.data(TransactionTableModel::RoleConfirmed).toBool();
    const QVariant value = addressIndex.data(Qt::ForegroundRole);
    // The palette's text colour stays unless the model supplies a brush or a colour of its own.
    QColor foreground = option.palette.color(QPalette::Text);
    if (value.canConvert<QBrush>())
        foreground = qvariant_cast<QBrush>(value).color();
    else if (value.canConvert<QColor>())
        foreground = qvariant_cast<QColor>(value);

    painter->setPen(foreground);
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address);

    // Takes the plain text colour, not foreground, so a colour the model gives the address does
    // not reach the amount.
    const auto [amountColour, amountText] =
        amountLook(amount, confirmed, option.palette.color(QPalette::Text), currentUnit);
    painter->setPen(amountColour);
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText);

    // Resets the pen, or the date would take the amount's red or grey. Date and amount share one
    // rectangle and are told apart by left and right alignment.
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::dateTimeStr(date));

    painter->restore();
}

// Chooses colour and text from its arguments alone, without a painter. A negative amount is red
// even when unconfirmed, because that test comes first; grey is left for unconfirmed amounts of
// zero or more. The brackets depend on confirmation only, so an unconfirmed -500 is both red and
// bracketed.
std::pair<QColor, QString> TxViewDelegate::amountLook(qint64 amount, bool confirmed, const QColor& textColour,
                                                      int unit)
{
    QColor colour = textColour;
    if (amount < 0)
        colour = QColor(255, 0, 0);
    else if (!confirmed)
        colour = QColor(128, 128, 128);
    QString text = DravelUnits::formatWithUnit(unit, amount, true);
    if (!confirmed)
        text = QStringLiteral("[") + text + QStringLiteral("]");
    return {colour, text};
}

// Same for each row, whatever its content; paint takes the real width from option.rect.
QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(DECORATION_SIZE, DECORATION_SIZE);
}

// Builds two columns: balances over the picture at the left, the transaction list at the right.
// Widgets get the page or a frame as parent, so Qt deletes them with the page. The texts come
// last, since retranslateUi writes to labels that must exist by then.
void Ui_OverviewPage::setupUi(QWidget* page)
{
    // A name the caller has already set is kept.
    if (page->objectName().isEmpty())
        page->setObjectName("OverviewPage");
    page->resize(590, 532);
    horizontalLayout = new QHBoxLayout(page);
    horizontalLayout->setObjectName("horizontalLayout");

    QVBoxLayout* verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName("verticalLayout_2");
    frame = new QFrame(page);
    frame->setObjectName("frame");
    frame->setFont(PointFont(12));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    QVBoxLayout* verticalLayout_4 = new QVBoxLayout(frame);
    verticalLayout_4->setObjectName("verticalLayout_4");
    QHBoxLayout* horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName("horizontalLayout_4");
    label_5 = ValueLabel(frame, "label_5", true);
    horizontalLayout_4->addWidget(label_5);
    labelWalletStatus = ValueLabel(frame, "labelWalletStatus", false);
    labelWalletStatus->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    // A placeholder: the OverviewPage constructor replaces it, and the one in
    // labelTransactionsStatus, with translated text.
    labelWalletStatus->setText(QStringLiteral("(out of sync)"));
    labelWalletStatus->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(labelWalletStatus);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_4->addLayout(horizontalLayout_4);

    QFormLayout* formLayout_2 = new QFormLayout();
    formLayout_2->setObjectName("formLayout_2");
    formLayout_2->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout_2->setHorizontalSpacing(12);
    formLayout_2->setVerticalSpacing(12);
    // Lets the user select and copy an amount and starts it at zero coins, so the label is not
    // blank before the first setBalance. fCursor adds the text cursor; the immature amount goes
    // without it.
    const auto selectable = [](QLabel* value, bool fCursor) {
        if (fCursor)
            value->setCursor(QCursor(Qt::IBeamCursor));
        value->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByKeyboard |
                                       Qt::TextSelectableByMouse);
        value->setText(DravelUnits::formatWithUnit(DravelUnits::Coin, 0));
    };
    label = new QLabel(frame);
    label->setObjectName("label");
    labelBalance = ValueLabel(frame, "labelBalance", true);
    selectable(labelBalance, true);
    formLayout_2->addRow(label, labelBalance);
    label_3 = new QLabel(frame);
    label_3->setObjectName("label_3");
    labelUnconfirmed = ValueLabel(frame, "labelUnconfirmed", true);
    selectable(labelUnconfirmed, true);
    formLayout_2->addRow(label_3, labelUnconfirmed);
    labelImmatureText = new QLabel(frame);
    labelImmatureText->setObjectName("labelImmatureText");
    labelImmature = ValueLabel(frame, "labelImmature", true);
    selectable(labelImmature, false);
    formLayout_2->addRow(labelImmatureText, labelImmature);
    label_2 = new QLabel(frame);
    label_2->setObjectName("label_2");
    labelNumTransactions = ValueLabel(frame, "labelNumTransactions", false);
    labelNumTransactions->setText(QStringLiteral("0"));
    formLayout_2->addRow(label_2, labelNumTransactions);
    verticalLayout_4->addLayout(formLayout_2);
    verticalLayout_2->addWidget(frame);
    // Takes up spare height, so the frame keeps to the top of its column.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label_wallet_bgcoin = new QLabel(page);
    label_wallet_bgcoin->setObjectName("label_wallet_bgcoin");
    label_wallet_bgcoin->setPixmap(QPixmap(QStringLiteral(":/images/wallet_bgcoin")));
    label_wallet_bgcoin->setScaledContents(false);
    label_wallet_bgcoin->setAlignment(Qt::AlignCenter);
    label_wallet_bgcoin->setMargin(-2);
    verticalLayout_2->addWidget(label_wallet_bgcoin);
    label_6 = new QLabel(page);
    label_6->setObjectName("label_6");
    verticalLayout_2->addWidget(label_6);
    horizontalLayout->addLayout(verticalLayout_2);

    QVBoxLayout* verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName("verticalLayout_3");
    frame_2 = new QFrame(page);
    frame_2->setObjectName("frame_2");
    frame_2->setFont(PointFont(12));
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    QVBoxLayout* verticalLayout = new QVBoxLayout(frame_2);
    verticalLayout->setObjectName("verticalLayout");
    QHBoxLayout* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    label_4 = ValueLabel(frame_2, "label_4", false);
    horizontalLayout_2->addWidget(label_4);
    labelTransactionsStatus = ValueLabel(frame_2, "labelTransactionsStatus", false);
    labelTransactionsStatus->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    labelTransactionsStatus->setText(QStringLiteral("(out of sync)"));
    labelTransactionsStatus->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(labelTransactionsStatus);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_2);
    listTransactions = new QListView(frame_2);
    listTransactions->setObjectName("listTransactions");
    listTransactions->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listTransactions->setFrameShape(QFrame::NoFrame);
    // With no scroll bars the rows must fit as they are; the row limit and the minimum height set
    // by OverviewPage provide for that.
    listTransactions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listTransactions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listTransactions->setSelectionMode(QAbstractItemView::NoSelection);
    verticalLayout->addWidget(listTransactions);
    verticalLayout_3->addWidget(frame_2);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(verticalLayout_3);
    // Equal stretch factors share the spare width evenly between the columns.
    horizontalLayout->setStretch(0, 1);
    horizontalLayout->setStretch(1, 1);

    retranslateUi(page);
    // Connects slots by the on_<object>_<signal> pattern, which relies on the object names set
    // above. The list's click does not depend on it, as the constructor connects that itself.
    QMetaObject::connectSlotsByName(page);
}

// Sets the fixed texts and tooltips in the context "OverviewPage". Amounts, the count and the two
// out-of-sync labels are left alone, so a call does not overwrite live values.
void Ui_OverviewPage::retranslateUi(QWidget* page)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("OverviewPage", text); };
    page->setWindowTitle(tr("Form"));
    label_5->setText(tr("Wallet"));
    // Both warning labels share this one tooltip.
    const QString strOutOfSyncTip =
        tr("The displayed information may be out of date. Your wallet automatically synchronizes with the Lumora "
           "network after a connection is established, but this process has not completed yet.");
    labelWalletStatus->setToolTip(strOutOfSyncTip);
    labelTransactionsStatus->setToolTip(strOutOfSyncTip);
    label->setText(tr("Balance:"));
    labelBalance->setToolTip(tr("Your current balance"));
    label_3->setText(tr("Unconfirmed:"));
    labelUnconfirmed->setToolTip(
        tr("Total of transactions that have yet to be confirmed, and do not yet count toward the current balance"));
    labelImmatureText->setText(tr("Immature:"));
    labelImmature->setToolTip(tr("Mined balance that has not yet matured"));
    label_2->setText(tr("Number of transactions:"));
    labelNumTransactions->setToolTip(tr("Total number of transactions in wallet"));
    label_4->setText(tr("<b>Recent transactions</b>"));
}

// The delegate has the page as its QObject parent and is deleted with it, whereas ui is a plain
// pointer that the destructor frees.
OverviewPage::OverviewPage(QWidget* parent)
    : QWidget(parent), ui(new Ui_OverviewPage), txdelegate(new TxViewDelegate(this))
{
    ui->setupUi(this);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(DECORATION_SIZE, DECORATION_SIZE));
    // Room for six rows with 2 pixels to spare for each: 6 * (64 + 2) = 396.
    ui->listTransactions->setMinimumHeight(NUM_ITEMS * (DECORATION_SIZE + 2));
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    // The brackets stay outside tr, so translators see only the words.
    const QString strOutOfSync = QStringLiteral("(") + tr("Out of sync") + QStringLiteral(")");
    ui->labelWalletStatus->setText(strOutOfSync);
    ui->labelTransactionsStatus->setText(strOutOfSync);
    // The warning shows from the start and stays until a caller passes false.
    showOutOfSyncWarning(true);
}

OverviewPage::~OverviewPage()
{
    delete ui;
}

// The list shows the limited model, so a clicked index is two steps from the table: mapToFiltered
// leads to the filter's own index, and mapToSource from there to the transaction table. The signal
// thus carries an index of the source model. Before setModel has created a filter, a click does
// nothing.
void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    if (filter != nullptr)
        Q_EMIT transactionClicked(filter->mapToSource(filter->mapToFiltered(index)));
}

// Shows the three amounts in the user's unit, or in coins while no options model is at hand. Also
// runs from updateDisplayUnit with the remembered amounts.
void OverviewPage::setBalance(qint64 balance, qint64 unconfirmedBalance, qint64 immatureBalance)
{
    const int unit = model != nullptr && model->getOptionsModel() != nullptr ? model->getOptionsModel()->getDisplayUnit()
                                                                             : static_cast<int>(DravelUnits::Coin);
    // Kept unformatted, in base units, for updateDisplayUnit to format again in another unit.
    lastShownBalance = balance;
    lastShownUnconfirmed = unconfirmedBalance;
    lastShownImmature = immatureBalance;
    ui->labelBalance->setText(DravelUnits::formatWithUnit(unit, balance));
    ui->labelUnconfirmed->setText(DravelUnits::formatWithUnit(unit, unconfirmedBalance));
    ui->labelImmature->setText(DravelUnits::formatWithUnit(unit, immatureBalance));
    // The immature row appears only for a non-zero amount; caption and value are switched together
    // so neither is left standing alone.
    const bool fShowImmature = immatureBalance != 0;
    ui->labelImmature->setVisible(fShowImmature);
    ui->labelImmatureText->setVisible(fShowImmature);
}

void OverviewPage::setNumTransactions(int count)
{
    // The system locale decides how digits are grouped.
    ui->labelNumTransactions->setText(QLocale::system().toString(count));
}

// Attaches the page to a wallet. The list and the signals are set up only if the wallet model, its
// options model and its transaction table are all there; with a null model the page keeps what it
// shows.
void OverviewPage::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model != nullptr && model->getOptionsModel() != nullptr && model->getTransactionTableModel() != nullptr) {
        filter = new TransactionFilterProxy(this);
        filter->setSourceModel(model->getTransactionTableModel());
        filter->setLimit(NUM_ITEMS);
        filter->setDynamicSortFilter(true);
        filter->setSortRole(Qt::EditRole);
        // Orders rows by the status column's Qt::EditRole value, highest first; with the dynamic
        // filter on, the order follows later changes in the table.
        filter->sort(TransactionTableModel::ColumnStatus, Qt::DescendingOrder);

        ui->listTransactions->setModel(filter->limitedModel());
        // The delegate's index is therefore in the address column; its sibling lookup would work
        // from another column too.
        ui->listTransactions->setModelColumn(TransactionTableModel::ColumnAddress);

        // Filled in directly first, because the signal connected next reports only later changes.
        setBalance(model->getBalance(), model->getUnconfirmedBalance(), model->getImmatureBalance());
        connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
        setNumTransactions(model->getNumTransactions());
        connect(model, &WalletModel::numTransactionsChanged, this, &OverviewPage::setNumTransactions);
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
    }
    // Gives the delegate the user's unit at once rather than at the first change of it.
    updateDisplayUnit();
}

// Formats the amounts again and repaints the list. Without an options model there is no unit to
// read, so it returns early.
void OverviewPage::updateDisplayUnit()
{
    if (model == nullptr || model->getOptionsModel() == nullptr)
        return;
    // A remembered balance of -1 counts as nothing to format again.
    if (lastShownBalance != -1)
        setBalance(lastShownBalance, lastShownUnconfirmed, lastShownImmature);
    txdelegate->currentUnit = model->getOptionsModel()->getDisplayUnit();
    ui->listTransactions->update();
    // The rows are painted on the viewport, a widget of its own, so updating the view alone would
    // not redraw them in the new unit.
    ui->listTransactions->viewport()->update();
}

// Switches both labels together, as balances and transactions go out of date at the same time.
void OverviewPage::showOutOfSyncWarning(bool fShow)
{
    ui->labelWalletStatus->setVisible(fShow);
    ui->labelTransactionsStatus->setVisible(fShow);
}
