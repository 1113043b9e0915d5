#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The cells of one worksheet as text, row by row from the sheet's first row. A row holds its cells
// from column A up to its last cell that has a value; cells missing in between are empty texts, so a
// cell keeps its column. Rows missing in between are empty rows; the list ends with the last row that
// has a value, so rows that are only formatted never show up as empty records at the end.
using SheetRows = QList<QStringList>;

// Reads the first worksheet of a spreadsheet file into text cells. One subclass per file format;
// forFile() picks the one that fits the file's content, whatever its name says.
//
// Cell texts: a text cell as stored; a whole number as plain digits ("10101", never "10101.0" or an
// exponent); any other number as its shortest exact decimal text ("0.1", "2.5"); a boolean as "1" or
// "0"; an error cell as Excel shows it ("#DIV/0!"). A formula cell gives the value last calculated.
class SpreadsheetReader
{
public:
    // Called now and then while rows are read (not for every cell): the row reached and the sheet's
    // row count, 0 when the file does not say it beforehand.
    using Progress = std::function<void(int row, int rowCount)>;

    virtual ~SpreadsheetReader() = default;

    // False on a file that cannot be read, with errorString() saying why in Korean. rows is replaced;
    // what it holds after a failure is unspecified.
    virtual bool readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress = {}) = 0;
    QString errorString() const { return m_error; }

    // The reader for the file's content; null with *error set when the file is no spreadsheet this
    // program reads (or cannot be opened).
    static std::unique_ptr<SpreadsheetReader> forFile(const QString &path, QString *error);

    // forFile() and readFirstSheet() in one call.
    static bool readFile(const QString &path, SheetRows &rows, QString *error, const Progress &progress = {});

    // For the readers: the error for a file that breaks off or contradicts itself, and how many rows
    // pass between two progress calls.
    static QString damagedError(const QString &path);
    static constexpr int ProgressRowStep = 100;

    // For the readers: puts a cell with a value at its place (0-based), growing the rows as needed.
    // Only cells that have a value are put, which keeps the shape described at SheetRows.
    static void setCell(SheetRows &rows, int row, int column, const QString &text);

protected:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

private:
    QString m_error;
};

// A number cell's text, as described above.
QString SpreadsheetNumberText(double value);
