/*
 * Asks where to save and reports a failed write. Both file questions first look at one shared
 * answer function and open a dialog only when it is empty, so setting it affects every later call
 * in the process.
 */
#include "gui/exportfile.h"

#include "gui/csvmodelwriter.h"
#include "gui/guiutil.h"

#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace GUIUtil {

namespace {
// Returns a reference, so the setter replaces the same function object that the questions read.
// Nothing locks it.
std::function<QString(const QString&)>& ExportFileNameAnswer()
{
    static std::function<QString(const QString&)> answer;
    return answer;
}
} // namespace

QString getExportFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    // The answer gets the same suffix step as a dialog's result: "list" with the filter "Text
    // (*.csv)" becomes "list.csv".
    if (ExportFileNameAnswer())
        return addSaveFileSuffix(ExportFileNameAnswer()(caption), filter, nullptr);
    return getSaveFileName(parent, caption, QString(), filter, nullptr);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (ExportFileNameAnswer())
        return ExportFileNameAnswer()(caption);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

bool writeExport(QWidget* parent, CSVModelWriter& writer, const QString& title, const QString& text)
{
    if (writer.write())
        return true;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Abort);
    box.exec();
    return false;
}

void setExportFileNameAnswer(std::function<QString(const QString&)> answer)
{
    ExportFileNameAnswer() = std::move(answer);
}

} // namespace GUIUtil
