// The version and licence. (Stands in with a dialog that returns at once
// until the dialog itself joins.)
#ifndef LUMORA_GUI_ABOUTDIALOG_H
#define LUMORA_GUI_ABOUTDIALOG_H

#include <QDialog>

class ClientModel;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    void setModel(ClientModel* model);

public Q_SLOTS:
    int exec() override;
};

#endif // LUMORA_GUI_ABOUTDIALOG_H
