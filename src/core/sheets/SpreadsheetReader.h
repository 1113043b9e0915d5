#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The cells of one worksheet as text, row by row from the sheet's first row. A row holds its cells
// from column A up to its last cell that has a value; cells missing in between are empty texts, so a
// cell keeps its column. Rows missing in between are empty rows; the list ends with the last row that
// has a value, so rows that are only formatted never show up as empty records at the end.
using SheetRows = QList<QStringList>;

// Cells by (row, column), both from 0.
using SheetCells = QSet<QPair<int, int>>;

// A worksheet as read: its texts, and the number cells whose digits a spreadsheet cannot keep.
struct Sheet
{
    Sheet() = default;
    Sheet(SheetRows rows, SheetCells lostDigits = {}); // NOLINT: a sheet of texts alone

    SheetRows rows;
    // Number cells of more than 15 significant digits: a spreadsheet stores only 15, so the digits
    // shown need not be the ones typed (a 20-digit card number stored as a number).
    SheetCells lostDigits;

    // The rows after the first (the headings), with lostDigits moved along.
    Sheet belowHeadings() const;
};

// Reads the first worksheet of a spreadsheet file into text cells, as the sheet shows them, the
// same from every format. One subclass per file format; forFile() picks the one that fits the
// file's content, whatever its name says.
//
// Cell texts: a text cell as stored; a whole number as plain digits ("10101", never "10101.0" or an
// exponent); any other number as its shortest exact decimal text ("0.1", "2.5"); a number with a
// date format as "yyyy-MM-dd", or "yyyy-MM-dd hh:mm:ss" when the format shows a time; a boolean as
// "1" or "0"; an error cell as Excel shows it ("#DIV/0!"). A formula cell gives the value last
// calculated. Every cell of a merged range shows the range's top-left value.
//
// Bounds: only the first MaxColumns columns are kept (the grid shows them; the import uses 14); a
// value beyond row MaxRows, a text longer than MaxTextLength characters, more than MaxSharedStrings
// shared strings or MaxSharedStringBytes of their text (as held in memory), XML nested deeper than
// MaxXmlDepth, more than MaxUncompressedBytes of unpacked data and kept cells taking more than
// MaxSheetBytes of memory refuse the file.
class SpreadsheetReader
{
public:
    static constexpr int MaxColumns = 64;
    static constexpr int MaxRows = 100000;
    static constexpr int MaxTextLength = 32767;
    static constexpr int MaxSharedStrings = 1000000;
    static constexpr qint64 MaxSharedStringBytes = qint64(64) << 20;
    static constexpr int MaxXmlDepth = 64;
    static constexpr qint64 MaxUncompressedBytes = qint64(256) << 20;
    static constexpr qint64 MaxSheetBytes = qint64(256) << 20;

    // Called now and then while rows are read (not for every cell): the row reached and the sheet's
    // row count, 0 when the file does not say it beforehand.
    using Progress = std::function<void(int row, int rowCount)>;

    virtual ~SpreadsheetReader() = default;

    // False on a file that cannot be read, with errorString() saying why in Korean. sheet is
    // replaced; what it holds after a failure is unspecified.
    virtual bool readFirstSheet(const QString &path, Sheet &sheet, const Progress &progress = {}) = 0;
    QString errorString() const { return m_error; }

    // The reader for the file's content; null with *error set when the file is no spreadsheet this
    // program reads (or cannot be opened).
    static std::unique_ptr<SpreadsheetReader> forFile(const QString &path, QString *error);

    // forFile() and readFirstSheet() in one call.
    static bool readFile(const QString &path, Sheet &sheet, QString *error, const Progress &progress = {});

    // For the readers: the messages for a file that breaks off or contradicts itself, and for one
    // past a bound; how many rows pass between two progress calls.
    static QString damagedError(const QString &path);
    static QString tooManyRowsError(const QString &path);
    static QString textTooLongError(const QString &path);
    static QString tooLargeError(const QString &path);
    static QString tooManyStringsError(const QString &path);
    static QString tooManyCellsError(const QString &path);
    static QString tooDeepError(const QString &path);
    static QString passwordError(const QString &path);
    static constexpr int ProgressRowStep = 100;

protected:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

private:
    QString m_error;
};

// A number cell's text without a date format, as described above.
QString SpreadsheetNumberText(double value);
