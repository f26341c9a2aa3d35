// The modal dialog that shows one transaction row's details page, as it was
// when the dialog opened.
#ifndef LUMORA_GUI_TRANSACTIONDESCDIALOG_H
#define LUMORA_GUI_TRANSACTIONDESCDIALOG_H

#include <QDialog>
#include <QModelIndex>

class QDialogButtonBox;
class QTextEdit;
class QVBoxLayout;

class Ui_TransactionDescDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTextEdit* detailText = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransactionDescDialog(const QModelIndex& index, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;

private:
    Ui_TransactionDescDialog* ui;
};

#endif // LUMORA_GUI_TRANSACTIONDESCDIALOG_H
