// The forms of the send page and of one recipient entry, built in code.
// Texts are translated in the contexts "SendCoinsDialog" and
// "SendCoinsEntry"; slots named on_<object>_<signal> are connected by name.
#ifndef LUMORA_GUI_UI_SENDCOINSDIALOG_H
#define LUMORA_GUI_UI_SENDCOINSDIALOG_H

class DravelAmountField;
class QDialog;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QValidatedLineEdit;
class QVBoxLayout;
class QWidget;

class Ui_SendCoinsDialog
{
public:
    QVBoxLayout* verticalLayout;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* entries;
    QHBoxLayout* horizontalLayout;
    QPushButton* addButton;
    QPushButton* clearButton;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label;
    QLabel* labelBalance;
    QPushButton* sendButton;

    // Builds the widgets on dialog (which owns them), then connects its on_
    // slots by name.
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class Ui_SendCoinsEntry
{
public:
    QGridLayout* gridLayout;
    QLabel* label_2;
    QHBoxLayout* payToLayout;
    QValidatedLineEdit* payTo;
    QToolButton* addressBookButton;
    QToolButton* pasteButton;
    QToolButton* deleteButton;
    QLabel* label_4;
    QHBoxLayout* horizontalLayout_2;
    QValidatedLineEdit* addAsLabel;
    QLabel* label;
    DravelAmountField* payAmount;

    void setupUi(QFrame* frame);
    void retranslateUi(QFrame* frame);
};

namespace Ui {
class SendCoinsDialog : public Ui_SendCoinsDialog
{
};
class SendCoinsEntry : public Ui_SendCoinsEntry
{
};
} // namespace Ui

#endif // LUMORA_GUI_UI_SENDCOINSDIALOG_H
