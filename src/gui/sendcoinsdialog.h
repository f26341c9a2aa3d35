// The send page: recipients, the confirmation and the send. (Stands in with
// an empty page that only parses coin URIs until the page itself joins.)
#ifndef LUMORA_GUI_SENDCOINSDIALOG_H
#define LUMORA_GUI_SENDCOINSDIALOG_H

#include <QDialog>
#include <QString>

class WalletModel;

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(QWidget* parent = nullptr);

    void setModel(WalletModel* model);
    // Whether uri is a coin URI the page takes.
    bool handleURI(const QString& uri);
};

#endif // LUMORA_GUI_SENDCOINSDIALOG_H
