// The modal settings dialog over the options model (gui/optionsmodel.h).
// Its widgets are bound to the model's rows through a MonitoredDataMapper
// with manual submit: nothing reaches the model until OK or Apply. OK and
// Apply stay disabled while nothing changed or the proxy address is marked
// invalid; while the SOCKS box is checked both check the proxy address and
// port first, so an invalid one is never written, whichever way the button
// was pressed (a click, Enter, a mnemonic). The proxy and language settings
// act after a restart, which the dialog says once each.
//
// The main window builds it without parent, hands it the model, runs it
// modally and destroys it. GUI thread.
#ifndef LUMORA_GUI_OPTIONSDIALOG_H
#define LUMORA_GUI_OPTIONSDIALOG_H

#include <QDialog>

class MonitoredDataMapper;
class OptionsModel;
class QEvent;
class Ui_OptionsDialog;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);
    ~OptionsDialog() override;
    OptionsDialog(const OptionsDialog&) = delete;
    OptionsDialog& operator=(const OptionsDialog&) = delete;

    // The model (not owned); loads its values into the widgets. Null only
    // stores the pointer.
    void setModel(OptionsModel* model);

protected:
    // Checks the proxy address each time its field loses focus; never
    // consumes an event.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    // Enables OK and Apply, but only while the proxy address is not marked
    // invalid.
    void enableSaveButtons();
    void disableSaveButtons();
    void setSaveButtonState(bool fState);
    // Writes every bound row (after the proxy check) and closes as accepted.
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    // Writes every bound row (after the proxy check) and disables Apply.
    void on_applyButton_clicked();
    void showRestartWarning_Proxy();
    void showRestartWarning_Lang();
    void updateDisplayUnit();

Q_SIGNALS:
    void proxyIpValid(bool fValid);

private:
    void setMapper();
    // Whether the proxy host field holds an IP address; marks the dialog
    // accordingly (status text, the field, the save buttons) as the focus-out
    // check does.
    bool checkProxyAddress();
    // True when the SOCKS box is unchecked, or the host is an IP address and
    // the port a number from 1 to 65535; else the invalid-proxy message, and
    // false.
    bool proxyReadyToSave();
    void markProxy(bool fValid);

    Ui_OptionsDialog* ui;
    OptionsModel* model = nullptr;
    MonitoredDataMapper* mapper;
    bool fRestartWarningDisplayed_Proxy = false;
    bool fRestartWarningDisplayed_Lang = false;
    bool fProxyIpValid = true;
};

#endif // LUMORA_GUI_OPTIONSDIALOG_H
