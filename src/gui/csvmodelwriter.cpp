/*
 * Exports an item model as quoted comma-separated text. The caller sets the model and adds the
 * columns first; write then refuses a protected target, sends the titles and one record per row
 * through writeValue, and commits. Of the free helpers, one group decides how a value becomes a
 * field, and the other gathers the node's own files so that the target can be compared with them.
 */
#include "gui/csvmodelwriter.h"

#include "util/args.h"
#include "wallet/wallet.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>
#include <QVariant>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An optional '-', then digits with at most one '.' among them.
bool IsPlainDecimal(const QString& text)
{
    // At least one digit is required: "-" and "." alone fail, "-1.50" passes, and "-1+2" fails at
    // the plus.
    bool fDigit = false, fPoint = false;
    for (qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0; i < text.size(); i++) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            fDigit = true;
        else if (c == QLatin1Char('.') && !fPoint)
            fPoint = true;
        else
            return false;
    }
    return fDigit;
}

// Whether a spreadsheet would take the field for a formula.
bool RunsAsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    // A leading sign is not enough to decide: "-0.5" stays a number, while "+5" is marked, since
    // IsPlainDecimal accepts no leading plus.
    switch (text.at(0).unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return !IsPlainDecimal(text);
    default:
        return false;
    }
}

void writeValue(QTextStream& out, const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out << '"';
    // The test looks at the raw value, and the mark goes inside the quotes: =A"1 is written as
    // "'=A""1".
    if (RunsAsFormula(value))
        out << '\'';
    out << escaped << '"';
}

// The text of a model value; date-times in one fixed form whatever the Qt
// version's own conversion would give.
QString FieldText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
                                  : QString();
    }
    return value.toString();
}

// The shortest name, blk0001.dat, has 3 + 4 + 4 = 11 characters. The length is tested first
// because size() - 4 would wrap on a name of under four characters. Numbers above 9999 only
// lengthen the name, so blk10000.dat passes too.
bool IsBlockFileName(const std::string& name)
{
    // blk%04u.dat
    if (name.size() < 11 || name.compare(0, 3, "blk") != 0 || name.compare(name.size() - 4, 4, ".dat") != 0)
        return false;
    for (size_t i = 3; i < name.size() - 4; i++)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// The files of the data directories (the base one and the network's) that
// an export must never replace: the wallet files, the block index, the
// block files, the database environment's logs and region files.
std::vector<fs::path> ProtectedDataFiles()
{
    std::vector<fs::path> vFiles;
    for (const bool fNetSpecific : {false, true}) {
        fs::path dir;
        try {
            dir = GetDataDir(fNetSpecific);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        if (dir.empty())
            continue;
        vFiles.push_back(dir / "wallet.dat");
        if (pwalletMain != nullptr)
            vFiles.push_back(dir / pwalletMain->strWalletFileName);
        std::error_code ec;
        // With an error_code a missing or unreadable directory ends the loop instead of throwing;
        // the second iterator sets ec anew when it opens.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == "blkindex.dat" || IsBlockFileName(name) || name.starts_with("__db."))
                vFiles.push_back(it->path());
        }
        for (fs::directory_iterator it(dir / "database", ec), end; !ec && it != end; it.increment(ec))
            vFiles.push_back(it->path());
    }
    return vFiles;
}

// Whether target names one of ProtectedDataFiles, by any path or link.
bool IsProtectedDataFile(const fs::path& target)
{
    std::error_code ec;
    if (!fs::exists(target, ec))
        return false;
    for (const fs::path& file : ProtectedDataFiles()) {
        // Compares the files themselves, not their names, so a link to the wallet matches. A
        // listed path that does not exist only sets ec, and the search goes on.
        if (fs::equivalent(target, file, ec) && !ec)
            return true;
    }
    return false;
}

} // namespace

CSVModelWriter::CSVModelWriter(const QString& filenameIn, QObject* parent) : QObject(parent), filename(filenameIn)
{
}

void CSVModelWriter::setModel(const QAbstractItemModel* modelIn)
{
    model = modelIn;
}

void CSVModelWriter::addColumn(const QString& title, int column, int role)
{
    columns.append(Column{title, column, role});
}

bool CSVModelWriter::write()
{
    if (filename.isEmpty() || IsProtectedDataFile(fs::path(QFile::encodeName(filename).toStdString())))
        return false;

    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(false);

    for (qsizetype i = 0; i < columns.size(); i++) {
        if (i != 0)
            out << ',';
        writeValue(out, columns.at(i).title);
    }
    out << '\n';

    const int nRows = model != nullptr ? model->rowCount() : 0;
    for (int nRow = 0; nRow < nRows; nRow++) {
        for (qsizetype i = 0; i < columns.size(); i++) {
            if (i != 0)
                out << ',';
            const Column& column = columns.at(i);
            // An invalid index gives an invalid variant and so an empty field, which keeps the
            // number of fields equal in each record.
            writeValue(out, FieldText(model->index(nRow, column.column).data(column.role)));
        }
        out << '\n';
    }

    // The stream buffers its text, so it is flushed before the status is read and before commit;
    // otherwise a failed write could go unnoticed here or the end of the text be missing.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
