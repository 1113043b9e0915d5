#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// Workbooks made record by record or part by part, for cases no office program writes: the
// readers' edge cases and hostile files. Made at test time, never committed.
namespace TestWorkbooks {

// --- Excel 97-2003 (BIFF8 in a compound file) ---------------------------------------------------

struct Record
{
    quint16 type;
    QByteArray data;
};

struct SheetPart
{
    quint8 kind = 0; // BOUNDSHEET's sheet type: 0 worksheet, 1 macro sheet, 2 chart
    QString name = QStringLiteral("Sheet1");
    QList<Record> records; // between the sheet's BOF and EOF
};

struct Biff8Workbook
{
    quint16 version = 0x0600; // the globals' BOF
    QList<Record> globals;    // after the BOF, before the BOUNDSHEET records
    QList<SheetPart> sheets{SheetPart()};

    // The workbook stream: BOF, globals, one BOUNDSHEET per sheet (pointing at it), EOF, sheets.
    QByteArray stream() const;
};

// Record data pieces, little-endian.
QByteArray u16(quint16 value);
QByteArray u32(quint32 value);
QByteArray f64(double value);
// Row, column and XF of a cell record.
QByteArray cellAt(int row, int column, int xf = 15);
// An XLUnicodeString: 16-bit length, flags, characters (one byte each when all are Latin-1).
QByteArray unicodeString(const QString &text);
// An SST record with these strings (continued in CONTINUE records when longer than a record).
QList<Record> sharedStrings(const QStringList &strings);
// The usual cell formats: 15 style XFs, then XF 15 (general) and XF 16 (format `dateFormat`).
QList<Record> cellFormats(int dateFormat);

// A compound file holding these streams (name, bytes).
bool writeCompoundFile(const QString &path, const QList<std::pair<QString, QByteArray>> &streams);
bool writeXls(const QString &path, const Biff8Workbook &workbook);

// --- Office Open XML ----------------------------------------------------------------------------

// A part written piece by piece, so parts of hundreds of megabytes never sit in memory.
using PartWriter = std::function<bool(QIODevice &part)>;

struct XlsxParts
{
    PartWriter sheet;
    PartWriter sharedStrings; // none when empty
    PartWriter styles;        // none when empty
    bool date1904 = false;
};

// A one-sheet .xlsx of these parts, deflated at the fastest level.
bool writeXlsx(const QString &path, const XlsxParts &parts);

// A sheet part whose <sheetData> holds `rows` (written by rowsWriter into the part).
PartWriter sheetXml(const std::function<bool(QIODevice &part)> &rowsWriter);

} // namespace TestWorkbooks
