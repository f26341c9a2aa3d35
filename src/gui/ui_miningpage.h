// The mining page's form: its widgets by object name, laid out on a grid,
// with their captions (context "MiningPage").
#ifndef LUMORA_GUI_UI_MININGPAGE_H
#define LUMORA_GUI_UI_MININGPAGE_H

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;

class Ui_MiningPage
{
public:
    QGridLayout* gridLayout;
    QLabel* typeLabel;
    QLabel* threadsLabel;
    QLabel* scantimeLabel;
    QPushButton* startButton;
    QComboBox* typeBox;
    QSpinBox* threadsBox;
    QSpinBox* scantimeBox;
    QCheckBox* debugCheckBox;
    QLabel* serverLabel;
    QLabel* portLabel;
    QLabel* usernameLabel;
    QLabel* passwordLabel;
    QLineEdit* serverLine;
    QLineEdit* portLine;
    QLineEdit* usernameLine;
    QLineEdit* passwordLine;
    QFrame* line;
    QListWidget* list;
    QLabel* shareCount;
    QLabel* mineSpeedLabel;

    // Builds the widgets on page (named "MiningPage" when it has no name).
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

namespace Ui {
class MiningPage : public Ui_MiningPage
{
};
} // namespace Ui

#endif // LUMORA_GUI_UI_MININGPAGE_H
