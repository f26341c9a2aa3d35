// The node's information and the JSON-RPC console. (Stands in with an empty
// window until the console itself joins.)
#ifndef LUMORA_GUI_RPCCONSOLE_H
#define LUMORA_GUI_RPCCONSOLE_H

#include <QDialog>

class ClientModel;

class RPCConsole : public QDialog
{
    Q_OBJECT

public:
    explicit RPCConsole(QWidget* parent = nullptr);

    void setClientModel(ClientModel* model);
};

#endif // LUMORA_GUI_RPCCONSOLE_H
