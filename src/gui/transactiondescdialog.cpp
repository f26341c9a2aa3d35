/*
 * Shows the HTML that the table model returns for one row in a read-only text pane above a Close
 * button. The constructor builds the widgets, then asks the model for the page once and keeps no
 * index.
 */
#include "gui/transactiondescdialog.h"

#include "gui/transactiontablemodel.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMetaObject>
#include <QTextEdit>
#include <QVBoxLayout>

void Ui_TransactionDescDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("TransactionDescDialog");
    dialog->resize(620, 250);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    detailText = new QTextEdit(dialog);
    detailText->setObjectName("detailText");
    detailText->setReadOnly(true);
    verticalLayout->addWidget(detailText);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);

    // Comes after the widgets are created, because it sets the tooltip on detailText.
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // Close has the reject role, so this is the connection that its click uses.
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Finds slots by object name, so the names must be set before this call.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_TransactionDescDialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("TransactionDescDialog", "Transaction details"));
    detailText->setToolTip(QCoreApplication::translate("TransactionDescDialog",
                                                       "This pane shows a detailed description of the transaction"));
}

TransactionDescDialog::TransactionDescDialog(const QModelIndex& index, QWidget* parent)
    : QDialog(parent), ui(new Ui_TransactionDescDialog)
{
    ui->setupUi(this);
    // An invalid index yields an empty QVariant and so an empty pane.
    const QString desc = index.data(TransactionTableModel::RoleLongDescription).toString();
    ui->detailText->setHtml(desc);
}

TransactionDescDialog::~TransactionDescDialog()
{
    // This frees just the struct of pointers; the widgets are children of the dialog and go with
    // it.
    delete ui;
}
