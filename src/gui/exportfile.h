// The export of a page's list to a comma-separated file: asking for the
// target and reporting a failed write, shared by the history and the
// address book pages; and the file question of the wallet's backup.
#ifndef LUMORA_GUI_EXPORTFILE_H
#define LUMORA_GUI_EXPORTFILE_H

#include <QString>

#include <functional>

class CSVModelWriter;
class QWidget;

namespace GUIUtil {

// The file the user chose for an export (empty when cancelled), asked with
// caption and filter from the documents folder, with the filter's suffix
// added when the name has none.
QString getExportFileName(QWidget* parent, const QString& caption, const QString& filter);

// The file the user chose to save to (empty when cancelled), as
// QFileDialog::getSaveFileName asks it, the name taken as typed (the
// wallet's backup).
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

// Writes writer's file; on failure shows a critical box with parent, title
// and text (plain text: it quotes a file name) and one default Abort
// button. True when the file was written.
bool writeExport(QWidget* parent, CSVModelWriter& writer, const QString& title, const QString& text);

// Tests answer the file questions of both functions above through this
// instead of a dialog (the caption is passed); an empty function restores
// the dialog.
void setExportFileNameAnswer(std::function<QString(const QString& caption)> answer);

} // namespace GUIUtil

#endif // LUMORA_GUI_EXPORTFILE_H
