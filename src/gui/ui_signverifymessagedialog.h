// The form of the sign / verify dialog: a sign tab and a verify tab, each
// with address, message, signature, buttons and a status line. Texts are
// translated in the context "SignVerifyMessageDialog"; slots named
// on_<object>_<signal> are connected by name.
#ifndef LUMORA_GUI_UI_SIGNVERIFYMESSAGEDIALOG_H
#define LUMORA_GUI_UI_SIGNVERIFYMESSAGEDIALOG_H

class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QValidatedLineEdit;
class QVBoxLayout;
class QWidget;

class Ui_SignVerifyMessageDialog
{
public:
    QVBoxLayout* verticalLayout;
    QTabWidget* tabWidget;

    QWidget* tabSignMessage;
    QVBoxLayout* verticalLayout_SM;
    QLabel* infoLabel_SM;
    QHBoxLayout* horizontalLayout_1_SM;
    QValidatedLineEdit* addressIn_SM;
    QPushButton* addressBookButton_SM;
    QPushButton* pasteButton_SM;
    QPlainTextEdit* messageIn_SM;
    QHBoxLayout* horizontalLayout_2_SM;
    QLineEdit* signatureOut_SM;
    QPushButton* copySignatureButton_SM;
    QHBoxLayout* horizontalLayout_3_SM;
    QPushButton* signMessageButton_SM;
    QPushButton* clearButton_SM;
    QLabel* statusLabel_SM;

    QWidget* tabVerifyMessage;
    QVBoxLayout* verticalLayout_VM;
    QLabel* infoLabel_VM;
    QHBoxLayout* horizontalLayout_1_VM;
    QValidatedLineEdit* addressIn_VM;
    QPushButton* addressBookButton_VM;
    QPlainTextEdit* messageIn_VM;
    QValidatedLineEdit* signatureIn_VM;
    QHBoxLayout* horizontalLayout_2_VM;
    QPushButton* verifyMessageButton_VM;
    QPushButton* clearButton_VM;
    QLabel* statusLabel_VM;

    // Builds the widgets on dialog (which owns them), then connects its on_
    // slots by name.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

private:
    void setupSignTab();
    void setupVerifyTab();
};

namespace Ui {
class SignVerifyMessageDialog : public Ui_SignVerifyMessageDialog
{
};
} // namespace Ui

#endif // LUMORA_GUI_UI_SIGNVERIFYMESSAGEDIALOG_H
