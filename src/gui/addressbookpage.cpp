/*
 * Shows either the sending or the receiving entries of an AddressTableModel in a sorted table with
 * buttons and a context menu. The view sits on a filter proxy over the model, so the rows it
 * reports are proxy rows and must be mapped before the model itself is asked about them. The
 * constructor fits the widgets to mode and tab, and setModel then supplies the data, without which
 * most slots do nothing. Edits go to the model through EditAddressDialog or removeRow. In select
 * mode, closing runs through done, which keeps the chosen address for the caller.
 */
#include "gui/addressbookpage.h"

#include "gui/addresstablemodel.h"
#include "gui/csvmodelwriter.h"
#include "gui/editaddressdialog.h"
#include "gui/exportfile.h"
#include "gui/guiutil.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

// The object names are part of the wiring: connectSlotsByName at the end ties, for instance, the
// clicked signal of newAddressButton to on_newAddressButton_clicked. Renaming a button or its slot
// alone breaks that link without a compile error.
void Ui_AddressBookPage::setupUi(QDialog* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName("AddressBookPage");
    page->resize(984, 380);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    labelExplanation = new QLabel(page);
    labelExplanation->setObjectName("labelExplanation");
    labelExplanation->setTextFormat(Qt::PlainText);
    labelExplanation->setWordWrap(true);
    verticalLayout->addWidget(labelExplanation);

    tableView = new QTableView(page);
    tableView->setObjectName("tableView");
    // Makes a right click emit customContextMenuRequested, which contextualMenu answers.
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView->setTabKeyNavigation(false);
    tableView->setAlternatingRowColors(true);
    // At most one row is selected, and as a whole; the slots that take indexes.at(0) rely on this.
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSortingEnabled(true);
    tableView->verticalHeader()->setVisible(false);
    verticalLayout->addWidget(tableView);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    // Stores the new button in the member passed by reference and appends it to the row, so the
    // order of the calls below is the order on screen.
    const auto button = [page, this](QPushButton*& target, const char* name) {
        target = new QPushButton(page);
        target->setObjectName(name);
        horizontalLayout->addWidget(target);
    };
    button(newAddressButton, "newAddressButton");
    button(copyToClipboard, "copyToClipboard");
    button(showQRCode, "showQRCode");
    button(signMessage, "signMessage");
    button(verifyMessage, "verifyMessage");
    button(deleteButton, "deleteButton");
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonBox = new QDialogButtonBox(page);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    horizontalLayout->addWidget(buttonBox);
    verticalLayout->addLayout(horizontalLayout);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Ui_AddressBookPage::retranslateUi(QDialog* page)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("AddressBookPage", text); };
    page->setWindowTitle(tr("Address Book"));
    labelExplanation->setText(tr("These are your Lumora addresses for receiving payments. You may want to give a "
                                 "different one to each sender so you can keep track of who is paying you!"));
    tableView->setToolTip(tr("Double-click to edit address or label"));
    newAddressButton->setText(tr("&New Address"));
    newAddressButton->setToolTip(tr("Create a new address"));
    copyToClipboard->setText(tr("&Copy Address"));
    copyToClipboard->setToolTip(tr("Copy the currently selected address to the system clipboard"));
    showQRCode->setText(tr("Show &QR Code"));
    signMessage->setText(tr("&Sign Message"));
    signMessage->setToolTip(tr("Sign a message to prove you own a Lumora address"));
    verifyMessage->setText(tr("&Verify Message"));
    verifyMessage->setToolTip(tr("Verify a message to ensure it was signed with a specified Lumora address"));
    deleteButton->setText(tr("&Delete"));
    deleteButton->setToolTip(
        tr("Delete the currently selected address from the list. Only sending addresses can be deleted."));
}

AddressBookPage::AddressBookPage(Mode modeIn, Tabs tabIn, QWidget* parent)
    : QDialog(parent), ui(new Ui_AddressBookPage), mode(modeIn), tab(tabIn)
{
    // Must come first, since everything below uses these widgets. The slots of AddressBookPage are
    // found by name here because its meta-object is already in force in the constructor's body.
    ui->setupUi(this);
    ui->showQRCode->setVisible(false);

    switch (mode) {
    case ModeSelect:
        // accept ends in done, so a double-click picks the row. Editing in place is switched off
        // because a double-click would otherwise open an editor in the cell.
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        break;
    // A page of the window has nothing to accept, so it shows no OK button.
    case ModeEdit: ui->buttonBox->setVisible(false); break;
    }
    switch (tab) {
    case TabSending:
        // The explanation speaks of the user's own receiving addresses and does not fit this tab.
        ui->labelExplanation->setVisible(false);
        ui->deleteButton->setVisible(true);
        ui->signMessage->setVisible(false);
        break;
    case TabReceiving:
        ui->deleteButton->setVisible(false);
        ui->signMessage->setVisible(true);
        break;
    }

    QAction* copyLabelAction = new QAction(tr("Copy &Label"), this);
    // The button texts can be reused here because setupUi has already run retranslateUi.
    QAction* copyAddressAction = new QAction(ui->copyToClipboard->text(), this);
    QAction* editAction = new QAction(tr("&Edit"), this);
    QAction* showQRCodeAction = new QAction(ui->showQRCode->text(), this);
    QAction* signMessageAction = new QAction(ui->signMessage->text(), this);
    QAction* verifyMessageAction = new QAction(ui->verifyMessage->text(), this);
    // Made on both tabs although just the sending tab puts it in the menu: selectionChanged
    // enables or disables it on either one.
    deleteAction = new QAction(ui->deleteButton->text(), this);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(editAction);
    if (tab == TabSending)
        contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();
    contextMenu->addAction(showQRCodeAction);
    if (tab == TabReceiving)
        contextMenu->addAction(signMessageAction);
    else
        contextMenu->addAction(verifyMessageAction);

    // The buttons were connected by name in setupUi; the menu actions need explicit connections.
    // Where an action has a matching button, both lead to the same slot and so behave alike.
    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyToClipboard_clicked);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteButton_clicked);
    connect(showQRCodeAction, &QAction::triggered, this, &AddressBookPage::on_showQRCode_clicked);
    connect(signMessageAction, &QAction::triggered, this, &AddressBookPage::on_signMessage_clicked);
    connect(verifyMessageAction, &QAction::triggered, this, &AddressBookPage::on_verifyMessage_clicked);
    connect(ui->tableView, &QTableView::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage()
{
    // Frees just the struct of pointers; the widgets are children of the page and go with it.
    delete ui;
}

void AddressBookPage::setModel(AddressTableModel* modelIn)
{
    // With a null model no proxy is made and the view gets no selection model, which is why the
    // slots test for null.
    model = modelIn;
    if (model == nullptr)
        return;

    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    // Filters and sorts again when the model reports a change, so an entry whose type turns from
    // sending to receiving leaves one tab and appears on the other without a reload.
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The filter looks at the entry's type instead of its text: the model answers Send or Receive
    // for this role, and just the rows equal to this tab's type remain.
    proxyModel->setFilterRole(AddressTableModel::RoleType);
    proxyModel->setFilterFixedString(tab == TabReceiving ? AddressTableModel::Receive : AddressTableModel::Send);

    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(AddressTableModel::ColumnLabel, Qt::AscendingOrder);
    ui->tableView->horizontalHeader()->resizeSection(AddressTableModel::ColumnAddress, 320);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::ColumnLabel, QHeaderView::Stretch);

    // The selection model exists only once the view has its model, so this connection cannot be
    // made in the constructor.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // Connected to the source model, so the row numbers that arrive are source rows. The proxy
    // connected itself earlier, in setSourceModel, and has therefore taken in the new row by the
    // time selectNewAddress maps it.
    connect(model, &AddressTableModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    // Nothing is selected yet; this call puts the buttons in their disabled state.
    selectionChanged();
}

void AddressBookPage::setOptionsModel(OptionsModel* optionsModelIn)
{
    optionsModel = optionsModelIn;
}

int AddressBookPage::exec()
{
    return QDialog::exec();
}

void AddressBookPage::on_copyToClipboard_clicked()
{
    GUIUtil::copyEntryData(ui->tableView, AddressTableModel::ColumnAddress);
}

void AddressBookPage::onCopyLabelAction()
{
    GUIUtil::copyEntryData(ui->tableView, AddressTableModel::ColumnLabel);
}

void AddressBookPage::onEditAction()
{
    if (ui->tableView->selectionModel() == nullptr || model == nullptr)
        return;
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows();
    if (indexes.isEmpty())
        return;
    EditAddressDialog dlg(tab == TabSending ? EditAddressDialog::ModeEditSending
                                            : EditAddressDialog::ModeEditReceiving);
    dlg.setModel(model);
    // The selected index belongs to the proxy. If the filter hides source rows 0 and 1, proxy row
    // 0 may be source row 2, and loading row 0 would edit the wrong entry.
    const QModelIndex origIndex = proxyModel->mapToSource(indexes.at(0));
    dlg.loadRow(origIndex.row());
    dlg.exec();
}

void AddressBookPage::on_newAddressButton_clicked()
{
    if (model == nullptr)
        return;
    EditAddressDialog dlg(tab == TabSending ? EditAddressDialog::ModeNewSending
                                            : EditAddressDialog::ModeNewReceiving,
                          this);
    dlg.setModel(model);
    // Remembers the address so that selectNewAddress can recognise its row; a cancelled dialog
    // leaves the earlier value as it is.
    if (dlg.exec() == QDialog::Accepted)
        newAddressToSelect = dlg.getAddress();
}

void AddressBookPage::on_deleteButton_clicked()
{
    QTableView* table = ui->tableView;
    if (table->selectionModel() == nullptr || proxyModel == nullptr)
        return;
    const QModelIndexList indexes = table->selectionModel()->selectedRows();
    if (indexes.isEmpty())
        return;
    // The proxy maps the row and passes the removal on to the model. A box appears just for a
    // failed write; other refusals, such as a receiving entry, stay silent.
    if (!proxyModel->removeRow(indexes.at(0).row()) && model->lastEditResult() == AddressTableModel::EditWriteFailed) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), tr("The address book could not be saved."),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

QString AddressBookPage::selectedAddress() const
{
    QString address;
    if (ui->tableView->selectionModel() == nullptr)
        return address;
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows(AddressTableModel::ColumnAddress);
    // With single selection this loop runs at most once; with no selection the address stays
    // empty.
    for (const QModelIndex& index : indexes)
        address = index.data().toString();
    return address;
}

void AddressBookPage::on_signMessage_clicked()
{
    // The address is empty when no row is selected, so receivers of the signal have to cope with
    // that.
    Q_EMIT signMessage(selectedAddress());
}

void AddressBookPage::on_verifyMessage_clicked()
{
    Q_EMIT verifyMessage(selectedAddress());
}

void AddressBookPage::on_showQRCode_clicked() {}

void AddressBookPage::selectionChanged()
{
    QTableView* table = ui->tableView;
    if (table->selectionModel() == nullptr)
        return;
    // The tab decides which of delete, sign and verify apply to a selected entry, and those that
    // do not are hidden as well as disabled. Without a selection the buttons are just disabled and
    // keep their visibility, so the row does not jump.
    if (table->selectionModel()->hasSelection()) {
        switch (tab) {
        case TabSending:
            ui->deleteButton->setEnabled(true);
            ui->deleteButton->setVisible(true);
            deleteAction->setEnabled(true);
            ui->signMessage->setEnabled(false);
            ui->signMessage->setVisible(false);
            ui->verifyMessage->setEnabled(true);
            ui->verifyMessage->setVisible(true);
            break;
        case TabReceiving:
            ui->deleteButton->setEnabled(false);
            ui->deleteButton->setVisible(false);
            deleteAction->setEnabled(false);
            ui->signMessage->setEnabled(true);
            ui->signMessage->setVisible(true);
            ui->verifyMessage->setEnabled(false);
            ui->verifyMessage->setVisible(false);
            break;
        }
        ui->copyToClipboard->setEnabled(true);
        ui->showQRCode->setEnabled(true);
    } else {
        ui->deleteButton->setEnabled(false);
        ui->showQRCode->setEnabled(false);
        ui->copyToClipboard->setEnabled(false);
        ui->signMessage->setEnabled(false);
        ui->verifyMessage->setEnabled(false);
    }
}

void AddressBookPage::done(int retval)
{
    QTableView* table = ui->tableView;
    if (table->selectionModel() == nullptr || table->model() == nullptr)
        return;
    // accept and reject both end up here. Returning before QDialog::done keeps a page of the
    // window open, for example when Escape is pressed.
    if (mode == ModeEdit)
        return;
    // Read while the selection still stands. An accept without a selected row is turned into
    // Rejected, so Accepted means that there is an address. A cancelled picker may leave an
    // address here too, so callers must check the result of exec first.
    returnValue = selectedAddress();
    if (returnValue.isEmpty())
        retval = Rejected;
    QDialog::done(retval);
}

void AddressBookPage::exportClicked()
{
    const QString filename =
        GUIUtil::getExportFileName(this, tr("Export Address Book Data"), tr("Comma separated file (*.csv)"));
    // An empty name means that no file was chosen.
    if (filename.isEmpty())
        return;

    CSVModelWriter writer(filename);
    // Exporting the proxy instead of the model writes just this tab's entries, in the order shown.
    writer.setModel(proxyModel);
    // EditRole gives the stored label; the display role would write the "(no label)" placeholder
    // into the file.
    writer.addColumn(QStringLiteral("Label"), AddressTableModel::ColumnLabel, Qt::EditRole);
    writer.addColumn(QStringLiteral("Address"), AddressTableModel::ColumnAddress, Qt::EditRole);
    GUIUtil::writeExport(this, writer, tr("Error exporting"), tr("Could not write to file %1.").arg(filename));
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    // A click below the last row gives an invalid index and opens no menu. The point is relative
    // to the view, while exec wants a global position, hence the cursor's.
    const QModelIndex index = ui->tableView->indexAt(point);
    if (index.isValid())
        contextMenu->exec(QCursor::pos());
}

void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int)
{
    if (proxyModel == nullptr)
        return;
    // The index is invalid when the filter hides the new row, as for a receiving entry on the
    // sending tab.
    const QModelIndex idx = proxyModel->mapFromSource(model->index(begin, AddressTableModel::ColumnAddress, parent));
    if (idx.isValid() && idx.data(Qt::EditRole).toString() == newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(idx.row());
        // Cleared so that a later insertion of the same address does not take the selection again.
        newAddressToSelect.clear();
    }
}
