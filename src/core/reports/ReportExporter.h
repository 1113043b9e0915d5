#pragma once

#include "ReportSource.h"
#include "ReportTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
struct ExcelCellStyle;

// Writes a report to a file format. The source is exactly what to write: the columns in their
// order and the rows as the grid shows them. Every format writes the captions first, then every
// row, then the footer row (totals summed as the rows go by) when the report has one. Rows are
// taken from the source as they come, so a writer holds at most what its format needs at once.
class ReportExporter
{
public:
    enum class Format { Text, Csv, Html, Rtf, Xls, Xlsx, Pdf };

    virtual ~ReportExporter() = default;

    // Writes the whole report; false with errorString() (for the user) on failure.
    bool exportTo(QIODevice &device, ReportSource &source);
    bool exportTo(QIODevice &device, const ReportTable &table);
    QString errorString() const;

    // Null for Pdf, which goes through the printer instead.
    static std::unique_ptr<ReportExporter> create(Format format);

protected:
    virtual bool write(QIODevice &device, ReportSource &source) = 0;

    // A value as a spreadsheet cell holds it: numbers, dates and times as numbers (dates and
    // times as serial numbers) with the column's number format, everything else as text.
    struct SheetCell
    {
        enum class Kind { Empty, Text, Number };
        Kind kind = Kind::Empty;
        QString text;
        double number = 0;
    };

    // The grid's footer colour: red 171, green 216, blue 109.
    static constexpr quint32 FooterColour = 0xABD86D;

    void setErrorString(const QString &error);
    // Writes data to the device; false with the error set when the device takes less.
    bool writeData(QIODevice &device, const QByteArray &data);

    // The texts of one row as the grid shows them; the footer's fixed text stays as it is.
    static QStringList rowTexts(const QList<ReportColumn> &columns, const QVariantList &values, bool footer);
    // Calls `visit` with the captions, then every row, then the footer row (when there is one), as
    // texts, one row at a time; `visit` returns false to stop. False when the pass stopped or the
    // source failed (then with the error set).
    enum class RowKind { Captions, Body, Footer };
    bool forEachShownRow(ReportSource &source, const std::function<bool(RowKind kind, const QStringList &texts)> &visit);
    // The same with the values: footer values for the footer row, nothing for the captions.
    bool forEachRowValues(ReportSource &source,
                          const std::function<bool(RowKind kind, const QVariantList &values)> &visit);

    // Collects bytes and hands them to the device in large pieces; the first failure is kept.
    class Output
    {
    public:
        Output(ReportExporter &exporter, QIODevice &device);
        Output &operator+=(const QByteArray &bytes);
        Output &operator+=(const char *bytes);
        Output &operator+=(char byte);
        bool ok() const { return m_ok; }
        // Writes what is left; false (with the exporter's error set) when any write failed.
        bool finish();

    private:
        void flush();
        ReportExporter &m_exporter;
        QIODevice &m_device;
        QByteArray m_buffer;
        bool m_ok = true;
    };

    // A measuring pass for the spreadsheet formats: per column the width of its widest shown text
    // (caption and footer included, see ExcelTextWidth) and the number of sheet rows (captions,
    // rows and footer). False with the error set when the source failed.
    bool measureSheet(ReportSource &source, QList<int> *widths, qint64 *sheetRows);
    // The writing pass of a sheet: bold captions, numbers with thousands separators, dates and
    // times as such, the footer shaded; every cell goes to `cell` in reading order.
    using SheetCellWriter = std::function<bool(int row, int column, const SheetCell &cell, const ExcelCellStyle &style)>;
    bool writeSheetCells(ReportSource &source, const SheetCellWriter &cell);
    // The column widths a sheet gets from measured text widths.
    static double sheetColumnWidth(int textWidth);
    static SheetCell sheetCell(const QVariant &value, const ReportColumn &column, bool footer);
    static bool isNumeric(ReportColumn::Type type);

private:
    QString m_errorString;
};

// The file name extension of a format: "txt", "csv", "htm", "rtf", "xls", "xlsx", "pdf".
QString ReportExtension(ReportExporter::Format format);
// The format of an extension (case-insensitive); false when there is none.
bool ReportFormatOf(const QString &extension, ReportExporter::Format *format);

// The name the file gets: when the chosen name's last three characters (four for "xlsx"),
// compared without regard to case, differ from the format's extension, "." and the extension are
// appended. So "a.CSV" stays, "a.txt" saved as CSV becomes "a.txt.csv".
QString ReportFileName(const QString &chosen, ReportExporter::Format format);

// Exports the source into fileName through a temporary file that replaces the named file only
// once everything is written: a failure leaves an existing file as it was and no partial file.
// False with *error (naming the file, for the user) on failure.
bool ExportReportFile(const QString &fileName, ReportExporter &exporter, ReportSource &source, QString *error);
bool ExportReportFile(const QString &fileName, ReportExporter &exporter, const ReportTable &table, QString *error);
