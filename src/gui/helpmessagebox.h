// The box that lists the command-line options: the usage header, the node's
// options and the desktop's own. GUI thread.
#ifndef LUMORA_GUI_HELPMESSAGEBOX_H
#define LUMORA_GUI_HELPMESSAGEBOX_H

#include <QMessageBox>
#include <QString>

namespace GUIUtil {

class HelpMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    explicit HelpMessageBox(QWidget* parent = nullptr);

    // Writes the header, "\n", the node's options, "\n" and the desktop's
    // options to standard error as UTF-8, with nothing after them.
    void printToConsole();
    // On this platform: printToConsole; nothing is shown.
    void showOrPrint();

private:
    QString strHeader;
    QString strCoreOptions;
    QString strUiOptions;
};

} // namespace GUIUtil

#endif // LUMORA_GUI_HELPMESSAGEBOX_H
