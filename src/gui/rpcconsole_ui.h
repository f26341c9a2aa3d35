// The form of the debug window (RPCConsole): its widgets by object name, an
// Information tab of captions and values and a Console tab with the output
// view and the command field. Texts are translated in the context
// "RPCConsole". GUI thread.
#ifndef LUMORA_GUI_RPCCONSOLE_UI_H
#define LUMORA_GUI_RPCCONSOLE_UI_H

class QCheckBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class Ui_RPCConsole
{
public:
    QVBoxLayout* verticalLayout_2;
    QTabWidget* tabWidget;
    QWidget* tab_info;
    QGridLayout* gridLayout;
    QLabel* label_9;
    QLabel* label_5;
    QLabel* clientName;
    QLabel* label_6;
    QLabel* clientVersion;
    QLabel* label_14;
    QLabel* openSSLVersion;
    QLabel* label_12;
    QLabel* buildDate;
    QLabel* label_13;
    QLabel* startupTime;
    QLabel* label_11;
    QLabel* label_7;
    QLabel* numberOfConnections;
    QLabel* label_8;
    QCheckBox* isTestNet;
    QLabel* label_10;
    QLabel* label_3;
    QLabel* numberOfBlocks;
    QLabel* label_4;
    QLabel* totalBlocks;
    QLabel* label_2;
    QLabel* lastBlockTime;
    QLabel* labelDebugLogfile;
    QPushButton* openDebugLogfileButton;
    QLabel* labelCLOptions;
    QPushButton* showCLOptionsButton;
    QWidget* tab_console;
    QVBoxLayout* verticalLayout_3;
    QTextEdit* messagesWidget;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLineEdit* lineEdit;
    QPushButton* clearButton;

    // Builds the widgets on dialog, sets the texts and connects the slots
    // named on_<object>_<signal> of dialog.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

#endif // LUMORA_GUI_RPCCONSOLE_UI_H
