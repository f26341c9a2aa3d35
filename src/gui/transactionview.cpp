/*
 * Builds the history page and turns its filter fields into calls on one TransactionFilterProxy,
 * which sits between the wallet's transaction table and the table view. The constructor makes and
 * connects the widgets, while setModel creates the proxy; until then the filter slots return
 * early. Date presets and the range bar both end in setDateRange, and the other fields each set a
 * filter of their own. The row actions start from the view's selection and so work on proxy
 * indexes. focusTransaction goes the other way and maps an index of the source table into the
 * proxy.
 */
#include "gui/transactionview.h"

#include "gui/addresstablemodel.h"
#include "gui/csvmodelwriter.h"
#include "gui/dravelunits.h"
#include "gui/editaddressdialog.h"
#include "gui/exportfile.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/transactiondescdialog.h"
#include "gui/transactionfilterproxy.h"
#include "gui/transactionrecord.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdint>
#include <limits>

// Tries the text as it stands first. When parse refuses it, the rest decides between two answers:
// 0 for text that is no usable number, and the largest qint64 for one that is well formed but
// still refused.
qint64 TransactionView::minimumAmount(int unit, const QString& text)
{
    qint64 nAmount = 0;
    if (DravelUnits::parse(unit, text, &nAmount))
        return nAmount;
    const qsizetype nPoint = text.indexOf(QLatin1Char('.'));
    QString strWhole = nPoint < 0 ? text : text.left(nPoint);
    const QString strFraction = nPoint < 0 ? QString() : text.mid(nPoint + 1);
    // True for an empty string, so a number without a fraction passes; the whole part is tested
    // for emptiness separately.
    const auto allDigits = [](const QString& s) {
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    // Too many decimals have to be turned away here. Otherwise the last line would take parse's
    // refusal as the sign of a number too large.
    if (strWhole.isEmpty() || !allDigits(strWhole) || !allDigits(strFraction) ||
        strFraction.size() > DravelUnits::decimals(unit))
        return 0;
    // "007.5" becomes "7.5" and "000" becomes "0": one digit always stays, so the whole part does
    // not become empty.
    while (strWhole.size() > 1 && strWhole.startsWith(QLatin1Char('0')))
        strWhole.remove(0, 1);
    const QString strTrimmed = nPoint < 0 ? strWhole : strWhole + QLatin1Char('.') + strFraction;
    if (DravelUnits::parse(unit, strTrimmed, &nAmount))
        return nAmount;
    // Reached by plain digits that parse still refuses, such as a whole part of 25 digits without
    // leading zeros, which no qint64 can hold.
    return std::numeric_limits<qint64>::max();
}

TransactionView::TransactionView(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    hlayout->setSpacing(5);
    hlayout->addSpacing(26);

    dateWidget = new QComboBox(this);
    dateWidget->setObjectName("dateWidget");
    dateWidget->setFixedWidth(121);
    dateWidget->addItem(tr("All"), All);
    dateWidget->addItem(tr("Today"), Today);
    dateWidget->addItem(tr("This week"), ThisWeek);
    dateWidget->addItem(tr("This month"), ThisMonth);
    dateWidget->addItem(tr("Last month"), LastMonth);
    dateWidget->addItem(tr("This year"), ThisYear);
    dateWidget->addItem(tr("Range..."), Range);
    hlayout->addWidget(dateWidget);

    typeWidget = new QComboBox(this);
    typeWidget->setObjectName("typeWidget");
    typeWidget->setFixedWidth(121);
    typeWidget->addItem(tr("All"), TransactionFilterProxy::ALL_TYPES);
    typeWidget->addItem(tr("Received with"), TransactionFilterProxy::TYPE(TransactionRecord::KindRecvWithAddress) |
                                                 TransactionFilterProxy::TYPE(TransactionRecord::KindRecvFromOther));
    typeWidget->addItem(tr("Sent to"), TransactionFilterProxy::TYPE(TransactionRecord::KindSendToAddress) |
                                           TransactionFilterProxy::TYPE(TransactionRecord::KindSendToOther));
    typeWidget->addItem(tr("To yourself"), TransactionFilterProxy::TYPE(TransactionRecord::KindSendToSelf));
    typeWidget->addItem(tr("Mined"), TransactionFilterProxy::TYPE(TransactionRecord::KindGenerated));
    typeWidget->addItem(tr("Other"), TransactionFilterProxy::TYPE(TransactionRecord::KindOther));
    hlayout->addWidget(typeWidget);

    addressWidget = new QLineEdit(this);
    addressWidget->setObjectName("addressWidget");
    addressWidget->setPlaceholderText(tr("Enter address or label to search"));
    hlayout->addWidget(addressWidget);

    amountWidget = new QLineEdit(this);
    amountWidget->setObjectName("amountWidget");
    amountWidget->setPlaceholderText(tr("Min amount"));
    amountWidget->setFixedWidth(97);
    QDoubleValidator* amountValidator = new QDoubleValidator(0, 1e20, 8, this);
    amountValidator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal separator to a point, the character minimumAmount splits at.
    // The validator still lets unfinished input, such as an emptied field, through to textChanged.
    amountValidator->setLocale(QLocale::c());
    amountWidget->setValidator(amountValidator);
    hlayout->addWidget(amountWidget);

    QVBoxLayout* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);

    QTableView* view = new QTableView(this);
    view->setObjectName("transactionTable");
    vlayout->addLayout(hlayout);
    vlayout->addWidget(createDateRangeWidget());
    vlayout->addWidget(view);
    vlayout->setSpacing(0);
    // Leaves a gap at the end of the filter row a little wider than the scroll bar, so that the
    // fields line up with the columns. The bar is set to be always shown, so the gap is right with
    // few rows too.
    const int width = view->verticalScrollBar()->sizeHint().width();
    hlayout->addSpacing(width + 2);

    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTabKeyNavigation(false);
    // Without this policy the view does not emit customContextMenuRequested, and contextualMenu
    // would not be called.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    transactionView = view;

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    QAction* editLabelAction = new QAction(tr("Edit label"), this);
    QAction* showDetailsAction = new QAction(tr("Show transaction details"), this);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(editLabelAction);
    contextMenu->addAction(showDetailsAction);

    // activated comes only from a choice by the user, also when the same entry is picked again.
    // Picking Today once more after midnight therefore moves the range to the new day.
    connect(dateWidget, &QComboBox::activated, this, &TransactionView::chooseDate);
    connect(typeWidget, &QComboBox::activated, this, &TransactionView::chooseType);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);
    // Signal to signal: the page passes on the view's index, which belongs to the proxy and not to
    // the source table that focusTransaction expects.
    connect(view, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(view, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);
    connect(copyAddressAction, &QAction::triggered, this, &TransactionView::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &TransactionView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &TransactionView::copyAmount);
    connect(editLabelAction, &QAction::triggered, this, &TransactionView::editLabel);
    connect(showDetailsAction, &QAction::triggered, this, &TransactionView::showDetails);
}

QWidget* TransactionView::createDateRangeWidget()
{
    dateRangeWidget = new QFrame();
    dateRangeWidget->setObjectName("dateRangeWidget");
    dateRangeWidget->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dateRangeWidget->setContentsMargins(1, 1, 1, 1);
    QHBoxLayout* layout = new QHBoxLayout(dateRangeWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:")));

    const QDate today = QDate::currentDate();
    dateFrom = new QDateTimeEdit(this);
    dateFrom->setObjectName("dateFrom");
    dateFrom->setDisplayFormat(QStringLiteral("dd/MM/yy"));
    dateFrom->setCalendarPopup(true);
    dateFrom->setMinimumWidth(100);
    // The bar starts with the past week: on the 15th it runs from the 8th to the 15th. Both dates
    // are set before the signals are connected, so building the bar does not call
    // dateRangeChanged.
    dateFrom->setDate(today.addDays(-7));
    layout->addWidget(dateFrom);
    layout->addWidget(new QLabel(tr("to")));

    dateTo = new QDateTimeEdit(this);
    dateTo->setObjectName("dateTo");
    dateTo->setDisplayFormat(QStringLiteral("dd/MM/yy"));
    dateTo->setCalendarPopup(true);
    dateTo->setMinimumWidth(100);
    dateTo->setDate(today);
    layout->addWidget(dateTo);
    layout->addStretch();

    dateRangeWidget->setVisible(false);
    connect(dateFrom, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(dateTo, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    return dateRangeWidget;
}

void TransactionView::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model == nullptr || model->getTransactionTableModel() == nullptr)
        return;

    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->getTransactionTableModel());
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorts by the EditRole data instead of the displayed text, which would be compared as
    // characters and put "10" before "9".
    transactionProxyModel->setSortRole(Qt::EditRole);

    // The header has no sections and the view no selection model until this call, so the column
    // widths below have to come after it.
    transactionView->setModel(transactionProxyModel);
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactionView->setSortingEnabled(true);
    transactionView->sortByColumn(TransactionTableModel::ColumnStatus, Qt::DescendingOrder);
    transactionView->verticalHeader()->hide();

    QHeaderView* header = transactionView->horizontalHeader();
    header->resizeSection(TransactionTableModel::ColumnStatus, 23);
    header->resizeSection(TransactionTableModel::ColumnDate, 120);
    header->resizeSection(TransactionTableModel::ColumnType, 120);
    header->setSectionResizeMode(TransactionTableModel::ColumnAddress, QHeaderView::Stretch);
    header->resizeSection(TransactionTableModel::ColumnAmount, 100);
}

// Works only from its arguments, so the caller decides which day counts as today. Presets that
// reach up to now are left open to MAX_DATE. All and values without a case, Range among them, give
// the whole span.
std::pair<QDateTime, QDateTime> TransactionView::presetRange(int preset, const QDate& today)
{
    const auto start = [](const QDate& date) { return date.startOfDay(); };
    switch (preset) {
    case Today: return {start(today), TransactionFilterProxy::MAX_DATE};
    // dayOfWeek counts Monday as 1, so a Wednesday goes back 3 - 1 = 2 days, a Sunday 6 and a
    // Monday none.
    case ThisWeek: return {start(today.addDays(-(today.dayOfWeek() - 1))), TransactionFilterProxy::MAX_DATE};
    case ThisMonth: return {start(QDate(today.year(), today.month(), 1)), TransactionFilterProxy::MAX_DATE};
    case LastMonth: {
        const QDate firstOfMonth(today.year(), today.month(), 1);
        // On 15 January this gives 1 December of the previous year to 1 January. The end is the
        // start of the current month, so the last day of the month before is covered in full.
        return {start(firstOfMonth.addMonths(-1)), start(firstOfMonth)};
    }
    case ThisYear: return {start(QDate(today.year(), 1, 1)), TransactionFilterProxy::MAX_DATE};
    case All:
    default: return {TransactionFilterProxy::MIN_DATE, TransactionFilterProxy::MAX_DATE};
    }
}

void TransactionView::chooseDate(int idx)
{
    if (transactionProxyModel == nullptr)
        return;
    const QDate today = QDate::currentDate();
    dateRangeWidget->setVisible(false);
    const int preset = dateWidget->itemData(idx).toInt();
    if (preset == Range) {
        dateRangeWidget->setVisible(true);
        // Applies the bar's dates at once; otherwise the previous preset would stay in force until
        // a date is edited.
        dateRangeChanged();
        return;
    }
    const auto [from, to] = presetRange(preset, today);
    transactionProxyModel->setDateRange(from, to);
}

void TransactionView::chooseType(int idx)
{
    if (transactionProxyModel == nullptr)
        return;
    transactionProxyModel->setTypeFilter(typeWidget->itemData(idx).toUInt());
}

void TransactionView::changedPrefix(const QString& prefix)
{
    if (transactionProxyModel == nullptr)
        return;
    transactionProxyModel->setAddressPrefix(prefix);
}

void TransactionView::changedAmount(const QString& amount)
{
    if (transactionProxyModel == nullptr)
        return;
    // Coin is also the fallback of TransactionTableModel::displayUnit, so the text is read in the
    // same unit that the table uses for its amounts.
    const int unit = model->getOptionsModel() != nullptr ? model->getOptionsModel()->getDisplayUnit()
                                                         : static_cast<int>(DravelUnits::Coin);
    transactionProxyModel->setMinAmount(minimumAmount(unit, amount));
}

void TransactionView::exportClicked()
{
    const QString filename =
        GUIUtil::getExportFileName(this, tr("Export Transaction Data"), tr("Comma separated file (*.csv)"));
    if (filename.isEmpty())
        return;

    CSVModelWriter writer(filename);
    // The writer gets the proxy, not the wallet's table, so its source is the filtered and sorted
    // rows. Type is read from its own column; the other fields ask column 0 for a role.
    writer.setModel(transactionProxyModel);
    writer.addColumn(tr("Confirmed"), 0, TransactionTableModel::RoleConfirmed);
    writer.addColumn(tr("Date"), 0, TransactionTableModel::RoleDate);
    writer.addColumn(tr("Type"), TransactionTableModel::ColumnType, Qt::EditRole);
    writer.addColumn(tr("Label"), 0, TransactionTableModel::RoleLabel);
    writer.addColumn(tr("Address"), 0, TransactionTableModel::RoleAddress);
    writer.addColumn(tr("Amount"), 0, TransactionTableModel::RoleFormattedAmount);
    writer.addColumn(tr("ID"), 0, TransactionTableModel::RoleTxHash);
    GUIUtil::writeExport(this, writer, tr("Error exporting"), tr("Could not write to file %1.").arg(filename));
}

void TransactionView::contextualMenu(const QPoint& point)
{
    // point is in the viewport's coordinates, as indexAt expects, while the menu needs a screen
    // position and so takes the cursor's. A click on empty space below the rows opens no menu.
    const QModelIndex index = transactionView->indexAt(point);
    if (index.isValid())
        contextMenu->exec(QCursor::pos());
}

void TransactionView::dateRangeChanged()
{
    if (transactionProxyModel == nullptr)
        return;
    // The end is the start of the day after dateTo, so that whole day lies before it: 3 to 5 March
    // runs from the start of 3 March to the start of 6 March.
    transactionProxyModel->setDateRange(dateFrom->date().startOfDay(), dateTo->date().addDays(1).startOfDay());
}

// The three copy slots differ only in the role they read. A role of its own is used here because
// the displayed cell can mix label and address, as lookupAddress does.
void TransactionView::copyAddress()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::RoleAddress);
}

void TransactionView::copyLabel()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::RoleLabel);
}

void TransactionView::copyAmount()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::RoleFormattedAmount);
}

// Acts on the first selected row only. An address already in the book opens its entry for editing;
// an unknown one opens a new sending entry with the address filled in.
void TransactionView::editLabel()
{
    if (transactionView->selectionModel() == nullptr || model == nullptr)
        return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    AddressTableModel* addressBook = model->getAddressTableModel();
    if (addressBook == nullptr)
        return;
    const QString address = selection.at(0).data(TransactionTableModel::RoleAddress).toString();
    if (address.isEmpty())
        return;
    const int idx = addressBook->lookupAddress(address);
    if (idx != -1) {
        const QModelIndex modelIdx = addressBook->index(idx, 0);
        const QString type = modelIdx.data(AddressTableModel::RoleType).toString();
        EditAddressDialog dlg(type == AddressTableModel::Receive ? EditAddressDialog::ModeEditReceiving
                                                                 : EditAddressDialog::ModeEditSending,
                              this);
        dlg.setModel(addressBook);
        dlg.loadRow(idx);
        dlg.exec();
    } else {
        EditAddressDialog dlg(EditAddressDialog::ModeNewSending, this);
        dlg.setModel(addressBook);
        dlg.setAddress(address);
        dlg.exec();
    }
}

void TransactionView::showDetails()
{
    if (transactionView->selectionModel() == nullptr)
        return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    TransactionDescDialog dlg(selection.at(0));
    dlg.exec();
}

void TransactionView::focusTransaction(const QModelIndex& idx)
{
    if (transactionProxyModel == nullptr)
        return;
    // The view knows only proxy indexes. A row hidden by the filters maps to an invalid index, and
    // then there is nothing to scroll to.
    const QModelIndex targetIdx = transactionProxyModel->mapFromSource(idx);
    transactionView->scrollTo(targetIdx);
    transactionView->setCurrentIndex(targetIdx);
    transactionView->setFocus();
}
