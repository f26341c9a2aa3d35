// Export of chosen columns and roles of an item model to a comma-separated
// file, for the history and the address book pages.
//
// The file: UTF-8 without a byte-order mark, one record per line, each
// ending in a line feed; first the header record of the column titles, then
// one record per row of the model's root, in the model's order. Every field
// is quoted with '"', a '"' inside it doubled; commas and line breaks stay
// inside the field as they are. Date-times are written in local time as
// yyyy-MM-ddTHH:mm:ss, booleans as "true" / "false", an invalid value as the
// empty field.
//
// A field that a spreadsheet would run as a formula (starting with '=', '+',
// '-', '@', a tab or a carriage return) gets an apostrophe first, inside its
// quotes, unless it is a plain decimal number (an optional '-', digits, at
// most one '.'), so that amounts stay numbers.
//
// GUI thread; a writer is built, given its model and columns, written once.
#ifndef LUMORA_GUI_CSVMODELWRITER_H
#define LUMORA_GUI_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;

class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    // The model to read (not owned; it must outlive write). Without one only
    // the header record is written.
    void setModel(const QAbstractItemModel* model);
    // Appends a column: its title, and the model column and item role its
    // fields are read from. Columns are written in the order added.
    void addColumn(const QString& title, int column, int role = Qt::EditRole);

    // Writes the whole file, or nothing: the text goes to a new file that
    // replaces the target only once all of it was written, so on failure a
    // file already there stays as it was. True exactly when the new file
    // is in place. A target that is the wallet file or a database or block
    // file of the data directory (under any name: a link counts) is refused
    // (false, nothing written).
    bool write();

private:
    struct Column
    {
        QString title;
        int column;
        int role;
    };

    QString filename;
    const QAbstractItemModel* model = nullptr;
    QList<Column> columns;
};

#endif // LUMORA_GUI_CSVMODELWRITER_H
