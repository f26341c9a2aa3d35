/*
 * Builds the usage header, the node's options and the desktop's options once, in the constructor,
 * and keeps them as three strings. The box takes the header as its text and the two option lists
 * as its detailed text. Printing joins the same strings, so the console and the box list the same
 * options.
 */
#include "gui/helpmessagebox.h"

#include "node/help.h"
#include "util/version.h"

#include <cstdio>

namespace GUIUtil {

HelpMessageBox::HelpMessageBox(QWidget* parent) : QMessageBox(parent)
{
    strHeader = tr("Lumora") + QLatin1Char(' ') + tr("version") + QLatin1Char(' ') +
                QString::fromStdString(FormatFullVersion()) + QLatin1String("\n\n") + tr("Usage:") +
                QLatin1String("\n  lumora [") + tr("command-line options") + QLatin1Char(']') + QString(21, QLatin1Char(' ')) +
                QLatin1Char('\n');

    strCoreOptions = QString::fromStdString(HelpMessage());

    strUiOptions = tr("UI options") + QLatin1String(":\n") + QLatin1String("  -lang=<lang>           ") +
                   tr("Set language, for example \"de_DE\" (default: system locale)") + QLatin1Char('\n') +
                   QLatin1String("  -min                   ") + tr("Start minimized") + QLatin1Char('\n') +
                   QLatin1String("  -splash                ") + tr("Show splash screen on startup (default: 1)") +
                   QLatin1Char('\n') + QLatin1String("  -minerd=<path>         ") +
                   tr("Pool miner program, an absolute path (default: minerd in an absolute PATH folder)") +
                   QLatin1Char('\n');

    setWindowTitle(tr("Lumora"));
    // Without this Qt guesses the format, and a translation that looked like rich text would lose
    // its line breaks and runs of blanks.
    setTextFormat(Qt::PlainText);
    // The em spaces widen the box.
    setText(strHeader + QString(50, QChar(0x2003)));
    setDetailedText(strCoreOptions + QLatin1Char('\n') + strUiOptions);
}

void HelpMessageBox::printToConsole()
{
    const QByteArray text = (strHeader + QLatin1Char('\n') + strCoreOptions + QLatin1Char('\n') + strUiOptions).toUtf8();
    // The text goes out by length and not as a format string, so a percent sign in an option's
    // description is printed as it stands.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

void HelpMessageBox::showOrPrint()
{
    printToConsole();
}

} // namespace GUIUtil
