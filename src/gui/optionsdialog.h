// The settings dialog over the options model. (Stands in with a dialog that
// returns at once until the dialog itself joins.)
#ifndef LUMORA_GUI_OPTIONSDIALOG_H
#define LUMORA_GUI_OPTIONSDIALOG_H

#include <QDialog>

class OptionsModel;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    void setModel(OptionsModel* model);

public Q_SLOTS:
    int exec() override;
};

#endif // LUMORA_GUI_OPTIONSDIALOG_H
