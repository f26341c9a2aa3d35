// The form of the About box (AboutDialog), by object name. Texts are
// translated in the context "AboutDialog". GUI thread.
#ifndef LUMORA_GUI_ABOUTDIALOG_UI_H
#define LUMORA_GUI_ABOUTDIALOG_UI_H

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Ui_AboutDialog
{
public:
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_4;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLabel* versionLabel;
    QLabel* label_2;
    QDialogButtonBox* buttonBox;

    // Builds the widgets on dialog, sets the texts, connects the button box
    // to the dialog's accept and reject and the slots named
    // on_<object>_<signal> of dialog.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

#endif // LUMORA_GUI_ABOUTDIALOG_UI_H
