#pragma once

#include "ReportTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ExcelSheetWriter;
class QIODevice;

// Writes a report's table to a file format. The table is exactly what to write: the visible
// columns in their order and the rows as the grid shows them. Every format writes the captions
// first, then every row, then the footer row when the table has one.
class ReportExporter
{
public:
    enum class Format { Text, Csv, Html, Rtf, Xls, Xlsx, Pdf };

    virtual ~ReportExporter() = default;

    // Writes the whole table; false with errorString() (for the user) on failure.
    virtual bool exportTo(QIODevice &device, const ReportTable &table) = 0;
    QString errorString() const;

    // Null for Pdf, which goes through the printer instead.
    static std::unique_ptr<ReportExporter> create(Format format);

protected:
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
    static QStringList rowTexts(const ReportTable &table, const QVariantList &values, bool footer);
    // Calls `visit` with the captions, then every row, then the footer row (when there is one), as
    // texts, one row at a time, so a big table is never held twice.
    enum class RowKind { Captions, Body, Footer };
    static void forEachShownRow(const ReportTable &table,
                                const std::function<void(RowKind kind, const QStringList &texts)> &visit);

    // Collects bytes and hands them to the device in large pieces; the first failure is kept.
    class Output
    {
    public:
        Output(ReportExporter &exporter, QIODevice &device);
        Output &operator+=(const QByteArray &bytes);
        Output &operator+=(const char *bytes);
        Output &operator+=(char byte);
        // Writes what is left; false (with the exporter's error set) when any write failed.
        bool finish();

    private:
        void flush();
        ReportExporter &m_exporter;
        QIODevice &m_device;
        QByteArray m_buffer;
        bool m_ok = true;
    };
    // Per column the width of its widest shown text, caption included (see ExcelTextWidth).
    static QList<int> textWidths(const ReportTable &table);
    static SheetCell sheetCell(const QVariant &value, const ReportColumn &column, bool footer);
    static bool isNumeric(ReportColumn::Type type);
    // The table as a spreadsheet through writer: bold captions, numbers with thousands
    // separators, dates and times as such, columns as wide as their texts, the footer shaded.
    bool exportSheet(ExcelSheetWriter &writer, QIODevice &device, const ReportTable &table);

private:
    QString m_errorString;
};

// The file name extension of a format: "txt", "csv", "htm", "rtf", "xls", "xlsx", "pdf".
QString ReportExtension(ReportExporter::Format format);

// The name the file gets: when the chosen name's last three characters (four for "xlsx"),
// compared without regard to case, differ from the format's extension, "." and the extension are
// appended. So "a.CSV" stays, "a.txt" saved as CSV becomes "a.txt.csv".
QString ReportFileName(const QString &chosen, ReportExporter::Format format);

// Exports the table into fileName through a temporary file that replaces the named file only
// once everything is written: a failure leaves an existing file as it was and no partial file.
// False with *error (naming the file, for the user) on failure.
bool ExportReportFile(const QString &fileName, ReportExporter &exporter, const ReportTable &table,
                      QString *error);
