// The CSV writer on a small table of arbitrary texts (quotes, commas, line
// breaks, formula characters, any UTF-8): the file read back by an RFC 4180
// reader gives the header and every field as it was, a field that starts
// like a formula behind one apostrophe (unless it is a plain decimal
// number). QtCore only; the file lives in the temporary data directory.
#include "fuzz_datadir.h"

#include "gui/csvmodelwriter.h"
#include "util/args.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int COLUMNS = 3;

class TextTable : public QAbstractTableModel
{
public:
    QList<QStringList> rows;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : COLUMNS; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return QVariant();
        return rows.at(index.row()).at(index.column());
    }
};

// The writer's guard, stated independently: the field as the file holds it.
QString Guarded(const QString& text)
{
    if (text.isEmpty() || !QStringLiteral("=+-@\t\r").contains(text.at(0)))
        return text;
    qsizetype i = text.at(0) == QLatin1Char('-') ? 1 : 0;
    int nDigits = 0, nPoints = 0;
    for (; i < text.size(); i++) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            nDigits++;
        else if (c == u'.')
            nPoints++;
        else
            return QLatin1Char('\'') + text;
    }
    return nDigits > 0 && nPoints <= 1 ? text : QLatin1Char('\'') + text;
}

// RFC 4180 with every field quoted and each record ending in a line feed;
// aborts on anything else.
QList<QStringList> ReadCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('"'))
            std::abort();
        QString field;
        for (i++;; i++) {
            if (i >= text.size())
                std::abort(); // unterminated field
            if (text.at(i) == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i++;
                    continue;
                }
                i++;
                break;
            }
            field += text.at(i);
        }
        record << field;
        if (i >= text.size())
            std::abort(); // a record ends in a line feed
        if (text.at(i) == QLatin1Char(',')) {
            i++;
        } else if (text.at(i) == QLatin1Char('\n')) {
            records << record;
            record.clear();
            i++;
        } else {
            std::abort();
        }
    }
    if (!record.isEmpty())
        std::abort();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const QString fileName = QString::fromStdString((GetDataDir() / "out.csv").string());

    // Fields are the input's pieces between NUL bytes, three to a row; the
    // first three are the titles.
    QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split(QChar(0));
    while (fields.size() % COLUMNS != 0 || fields.size() < COLUMNS)
        fields << QString();
    TextTable model;
    for (qsizetype i = COLUMNS; i < fields.size(); i += COLUMNS)
        model.rows << fields.mid(i, COLUMNS);

    CSVModelWriter writer(fileName);
    writer.setModel(&model);
    for (int c = 0; c < COLUMNS; c++)
        writer.addColumn(fields.at(c), c, Qt::EditRole);
    if (!writer.write())
        std::abort();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(file.readAll()));
    if (records.size() != model.rows.size() + 1)
        std::abort();
    for (qsizetype r = 0; r < records.size(); r++) {
        const QStringList expected = r == 0 ? fields.mid(0, COLUMNS) : model.rows.at(r - 1);
        if (records.at(r).size() != COLUMNS)
            std::abort();
        for (int c = 0; c < COLUMNS; c++)
            if (records.at(r).at(c) != Guarded(expected.at(c)))
                std::abort();
    }
    return 0;
}
