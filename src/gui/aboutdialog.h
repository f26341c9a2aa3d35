// The About box: our picture, the product name with the client's full
// version, and the copyright, the licence (the checkout's LICENSE, compiled
// in as the resource ":/text/license") and a credit line for the libraries
// the program links. The main window builds it without parent, hands it the
// client model and runs it modally. GUI thread.
#ifndef LUMORA_GUI_ABOUTDIALOG_H
#define LUMORA_GUI_ABOUTDIALOG_H

#include <QDialog>
#include <QString>

class ClientModel;
class Ui_AboutDialog;

// The licence text as LICENSE holds it (untranslated).
QString LicenseText();

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;

    // Shows the model's full version; null leaves the placeholder "0.2".
    void setModel(ClientModel* model);

private Q_SLOTS:
    void on_buttonBox_accepted();

private:
    Ui_AboutDialog* ui;
};

#endif // LUMORA_GUI_ABOUTDIALOG_H
