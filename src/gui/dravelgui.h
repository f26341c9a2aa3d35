// The program's main window. The entry builds it before the node starts and
// shows it once the client and wallet models are attached; the node's
// messages, fee questions and URIs reach its slots through the hub handlers
// (gui/corehooks.h), which call them by name on the GUI thread. Texts are
// translated in the context "DravelGUI". GUI thread only.
#ifndef LUMORA_GUI_DRAVELGUI_H
#define LUMORA_GUI_DRAVELGUI_H

#include <QMainWindow>
#include <QString>

class ClientModel;
class WalletModel;

class DravelGUI : public QMainWindow
{
    Q_OBJECT

public:
    explicit DravelGUI(QWidget* parent = nullptr);

    // Attach a model (not owned), or detach it with null. The client model
    // comes first; both are detached before they are destroyed.
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

public Q_SLOTS:
    // modal: a critical box owned by the window with the title, the message
    // and one OK button, returning once it is closed; otherwise the message
    // goes to the debug log (secrets masked) and standard error.
    void error(const QString& title, const QString& message, bool modal);
    // Asks whether to pay nFeeRequired base units (a question box owned by
    // the window, Yes and Cancel, Yes the default); *payFee becomes true
    // exactly when Yes was chosen.
    void askFee(qint64 nFeeRequired, bool* payFee);
    // A coin URI handed to the window; taken by the send page once it exists.
    void handleURI(QString strURI);

protected:
    // There is no tray to hide in yet: closing the window quits the program
    // (the node shuts down in order).
    void closeEvent(QCloseEvent* event) override;

private:
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
};

#endif // LUMORA_GUI_DRAVELGUI_H
