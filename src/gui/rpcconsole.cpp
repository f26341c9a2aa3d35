#include "gui/rpcconsole.h"

RPCConsole::RPCConsole(QWidget* parent) : QDialog(parent) {}

void RPCConsole::setClientModel(ClientModel*) {}
