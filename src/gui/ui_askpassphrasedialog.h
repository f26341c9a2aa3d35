// The form of the passphrase dialog: a warning line, up to three password
// fields with their labels, the Caps Lock line and OK / Cancel. Texts are
// translated in the context "AskPassphraseDialog".
#ifndef LUMORA_GUI_UI_ASKPASSPHRASEDIALOG_H
#define LUMORA_GUI_UI_ASKPASSPHRASEDIALOG_H

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class Ui_AskPassphraseDialog
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* warningLabel;
    QFormLayout* formLayout;
    QLabel* passLabel1;
    QLineEdit* passEdit1;
    QLabel* passLabel2;
    QLineEdit* passEdit2;
    QLabel* passLabel3;
    QLineEdit* passEdit3;
    QLabel* capsLabel;
    QDialogButtonBox* buttonBox;

    // Builds the widgets on dialog (which owns them), connects OK to its
    // accept() and Cancel to its reject(), then its on_ slots by name.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

namespace Ui {
class AskPassphraseDialog : public Ui_AskPassphraseDialog
{
};
} // namespace Ui

#endif // LUMORA_GUI_UI_ASKPASSPHRASEDIALOG_H
