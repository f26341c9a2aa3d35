// The form of the options dialog (OptionsDialog): four tabs of settings
// widgets and the button row, by object name. Texts are translated in the
// context "OptionsDialog". GUI thread.
#ifndef LUMORA_GUI_OPTIONSDIALOG_UI_H
#define LUMORA_GUI_OPTIONSDIALOG_UI_H

class DravelAmountField;
class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QValidatedLineEdit;
class QValueComboBox;
class QVBoxLayout;
class QWidget;

class Ui_OptionsDialog
{
public:
    QVBoxLayout* verticalLayout;
    QTabWidget* tabWidget;
    QWidget* tabMain;
    QLabel* transactionFeeInfoLabel;
    QLabel* transactionFeeLabel;
    DravelAmountField* transactionFee;
    QCheckBox* dravelAtStartup;
    QCheckBox* detachDatabases;
    QWidget* tabNetwork;
    QCheckBox* mapPortUpnp;
    QCheckBox* connectSocks;
    QLabel* proxyIpLabel;
    QValidatedLineEdit* proxyIp;
    QLabel* proxyPortLabel;
    QLineEdit* proxyPort;
    QLabel* socksVersionLabel;
    QValueComboBox* socksVersion;
    QWidget* tabWindow;
    QCheckBox* minimizeToTray;
    QCheckBox* minimizeOnClose;
    QWidget* tabDisplay;
    QLabel* langLabel;
    QValueComboBox* lang;
    QLabel* unitLabel;
    QValueComboBox* unit;
    QCheckBox* displayAddresses;
    QHBoxLayout* horizontalLayout_Buttons;
    QLabel* statusLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPushButton* applyButton;

    // Builds the widgets on dialog (the Network tab current), sets the texts
    // and connects the slots named on_<object>_<signal> of dialog.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

#endif // LUMORA_GUI_OPTIONSDIALOG_UI_H
