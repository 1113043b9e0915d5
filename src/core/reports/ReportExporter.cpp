/*
 * Holds what every report format shares. create() picks a concrete exporter by format, and
 * exportTo() clears, then fills in, the error text around the format's write(). The row walkers
 * give captions, body rows and an optional totals footer, always in that order. Output gathers
 * bytes into pieces of about a megabyte and turns a failed device write into the exporter's error.
 * The sheet helpers turn values into numbers with Excel formats or into texts, and the free
 * functions map formats to extensions and write whole files.
 */
#include "ReportExporter.h"

#include "ExcelSheetWriter.h"
#include "ExcelValues.h"
#include "ReportCsvExporter.h"
#include "ReportFooterTotals.h"
#include "ReportTableSource.h"
#include "ReportHtmlExporter.h"
#include "ReportRtfExporter.h"
#include "ReportTextExporter.h"
#include "ReportXlsExporter.h"
#include "ReportXlsxExporter.h"
#include "WholeFileWrite.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr int MaxColumnWidth = 100; // very long texts do not widen a column past a screen

}

QString ReportExporter::errorString() const
{
    return m_errorString;
}

std::unique_ptr<ReportExporter> ReportExporter::create(Format format)
{
    switch (format) {
    case Format::Text:
        return std::make_unique<ReportTextExporter>();
    case Format::Csv:
        return std::make_unique<ReportCsvExporter>();
    case Format::Html:
        return std::make_unique<ReportHtmlExporter>();
    case Format::Rtf:
        return std::make_unique<ReportRtfExporter>();
    case Format::Xls:
        return std::make_unique<ReportXlsExporter>();
    case Format::Xlsx:
        return std::make_unique<ReportXlsxExporter>();
    case Format::Pdf:
        // create() has no exporter for Pdf and returns null for it.
        break;
    }
    return nullptr;
}

bool ReportExporter::exportTo(QIODevice &device, ReportSource &source)
{
    // The error is cleared first, so a message left from an earlier export never shows for this
    // one.
    setErrorString({});
    if (write(device, source))
        return true;
    // A failed write that set no message still gets a general one.
    if (errorString().isEmpty())
        setErrorString(QStringLiteral("보고서를 쓰지 못했습니다."));
    return false;
}

bool ReportExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    ReportTableSource source(table);
    return exportTo(device, source);
}

void ReportExporter::setErrorString(const QString &error)
{
    m_errorString = error;
}

bool ReportExporter::writeData(QIODevice &device, const QByteArray &data)
{
    // A short write counts as a failure, and the device's own error text is added to the message.
    if (device.write(data) == data.size())
        return true;
    setErrorString(QStringLiteral("파일에 쓰지 못했습니다. %1").arg(device.errorString()));
    return false;
}

QStringList ReportExporter::rowTexts(const QList<ReportColumn> &columns, const QVariantList &values, bool footer)
{
    QStringList texts;
    texts.reserve(columns.size());
    for (int column = 0; column < columns.size(); ++column) {
        // "합계" sits under a date or text column, a count under a text one: each reads as itself.
        texts << ReportCellText(values.value(column), footer ? ReportFooterColumn(columns.at(column)) : columns.at(column));
    }
    return texts;
}

bool ReportExporter::forEachRowValues(ReportSource &source,
                                      const std::function<bool(RowKind kind, const QVariantList &values)> &visit)
{
    const ReportHeading &heading = source.heading();
    // Captions come first, with no values. A false from any visit stops the walk and returns
    // false.
    if (!visit(RowKind::Captions, {}))
        return false;
    ReportFooterTotals totals(heading.columns);
    const bool passed = source.forEachRow([&](const QVariantList &row) {
        // Totals are summed only when the heading has a footer. They are summed from the row
        // values, not from the shown texts.
        if (heading.hasFooter)
            totals.add(row);
        return visit(RowKind::Body, row);
    });
    if (!passed) {
        // The source's own message is kept when it has one. Otherwise whatever the visitor set
        // stays.
        if (!source.errorString().isEmpty())
            setErrorString(source.errorString());
        return false;
    }
    // The footer row comes last, carrying totals over every body row.
    return !heading.hasFooter || visit(RowKind::Footer, totals.values());
}

bool ReportExporter::forEachShownRow(ReportSource &source,
                                     const std::function<bool(RowKind kind, const QStringList &texts)> &visit)
{
    const QList<ReportColumn> &columns = source.heading().columns;
    return forEachRowValues(source, [&](RowKind kind, const QVariantList &values) {
        if (kind == RowKind::Captions) {
            QStringList captions;
            for (const ReportColumn &column : columns)
                captions << column.caption;
            return visit(kind, captions);
        }
        // Body and footer values become texts as the grid shows them. The footer reads through its
        // footer column.
        return visit(kind, rowTexts(columns, values, kind == RowKind::Footer));
    });
}

namespace {
// One mebibyte: the buffer is written out once it reaches this size.
constexpr qsizetype OutputPiece = 1 << 20;
}

ReportExporter::Output::Output(ReportExporter &exporter, QIODevice &device)
    : m_exporter(exporter)
    , m_device(device)
{
    // A little over one piece is reserved, since the last append can overshoot before the flush.
    m_buffer.reserve(OutputPiece + 4096);
}

ReportExporter::Output &ReportExporter::Output::operator+=(const QByteArray &bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() >= OutputPiece)
        flush();
    return *this;
}

ReportExporter::Output &ReportExporter::Output::operator+=(const char *bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() >= OutputPiece)
        flush();
    return *this;
}

// Single bytes skip the size check. The next longer append, or finish(), writes them.
ReportExporter::Output &ReportExporter::Output::operator+=(char byte)
{
    m_buffer += byte;
    return *this;
}

void ReportExporter::Output::flush()
{
    // After the first failure, later flushes drop the buffer without writing, so the message from
    // that first failure stays.
    if (m_ok && !m_buffer.isEmpty())
        m_ok = m_exporter.writeData(m_device, m_buffer);
    m_buffer.clear();
}

bool ReportExporter::Output::finish()
{
    flush();
    return m_ok;
}

bool ReportExporter::measureSheet(ReportSource &source, QList<int> *widths, qint64 *sheetRows)
{
    // Sized to the column count, all zero. Captions, body rows and footer all count as rows and
    // widen columns.
    widths->fill(0, source.heading().columns.size());
    *sheetRows = 0;
    return forEachShownRow(source, [&](RowKind, const QStringList &row) {
        ++*sheetRows;
        for (int column = 0; column < widths->size(); ++column)
            (*widths)[column] = std::max(widths->at(column), ExcelTextWidth(row.value(column)));
        return true;
    });
}

bool ReportExporter::isNumeric(ReportColumn::Type type)
{
    return type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
}

ReportExporter::SheetCell ReportExporter::sheetCell(const QVariant &value, const ReportColumn &shownColumn, bool footer)
{
    const ReportColumn column = footer ? ReportFooterColumn(shownColumn) : shownColumn;
    SheetCell cell;
    // A null or invalid value returns the cell with its defaults.
    if (value.isNull() || !value.isValid())
        return cell;
    auto number = [&cell](double n) {
        cell.kind = SheetCell::Kind::Number;
        cell.number = n;
        return cell;
    };
    {
        switch (column.type) {
        case ReportColumn::Type::Integer:
        case ReportColumn::Type::Number: {
            bool ok = false;
            // A value of a number column that does not read as a number falls through and is kept
            // as text.
            const double n = value.toDouble(&ok);
            if (ok)
                return number(n);
            break;
        }
        case ReportColumn::Type::Date:
            if (const QDate date = value.toDate(); date.isValid())
                return number(ExcelDateSerial(date));
            break;
        case ReportColumn::Type::DateTime:
            if (const QDateTime dateTime = value.toDateTime(); dateTime.isValid())
                return number(ExcelDateTimeSerial(dateTime));
            break;
        case ReportColumn::Type::Time:
            if (const QTime time = value.toTime(); time.isValid())
                return number(ExcelTimeSerial(time));
            break;
        case ReportColumn::Type::Text:
            break;
        }
    }
    // Text, or a value its column's type cannot read: kept as the text it is.
    cell.text = value.toString();
    // An empty string stays an empty cell.
    if (!cell.text.isEmpty())
        cell.kind = SheetCell::Kind::Text;
    return cell;
}


namespace {

ExcelNumberFormat numberFormat(const ReportColumn &column)
{
    switch (column.type) {
    case ReportColumn::Type::Integer:
        return ExcelNumberFormat::Count;
    case ReportColumn::Type::Number:
        // A Number column with no decimals shares the whole-number format.
        return column.decimals > 0 ? ExcelNumberFormat::OneDecimal : ExcelNumberFormat::Count;
    case ReportColumn::Type::Date:
        return ExcelNumberFormat::Date;
    case ReportColumn::Type::DateTime:
        return ExcelNumberFormat::DateTime;
    case ReportColumn::Type::Time:
        return ExcelNumberFormat::Time;
    case ReportColumn::Type::Text:
        break;
    }
    return ExcelNumberFormat::General;
}

} // namespace

double ReportExporter::sheetColumnWidth(int textWidth)
{
    // Capped at 100, plus 2 for padding: a text 30 wide gives 32, and one 250 wide gives 102.
    return std::min(textWidth, MaxColumnWidth) + 2;
}

bool ReportExporter::writeSheetCells(ReportSource &source, const SheetCellWriter &cell)
{
    const QList<ReportColumn> &columns = source.heading().columns;
    int row = 0;
    return forEachRowValues(source, [&](RowKind kind, const QVariantList &values) {
        // Rows are numbered from 0 with the captions row, so body rows start at 1 and the footer
        // follows the last one.
        const int at = row++;
        if (kind == RowKind::Captions) {
            ExcelCellStyle captionStyle;
            captionStyle.bold = true;
            for (int column = 0; column < columns.size(); ++column) {
                SheetCell caption;
                caption.kind = SheetCell::Kind::Text;
                caption.text = columns.at(column).caption;
                if (!cell(at, column, caption, captionStyle))
                    return false;
            }
            return true;
        }
        const bool footer = kind == RowKind::Footer;
        for (int column = 0; column < columns.size(); ++column) {
            const ReportColumn &c = columns.at(column);
            const SheetCell value = sheetCell(values.value(column), c, footer);
            ExcelCellStyle style;
            if (footer)
                style.fill = FooterColour;
            if (value.kind == SheetCell::Kind::Number)
                style.format = numberFormat(footer ? ReportFooterColumn(c) : c);
            // Empty cells are left out, except in the footer, which is shaded whole.
            if ((value.kind != SheetCell::Kind::Empty || footer) && !cell(at, column, value, style))
                return false;
        }
        return true;
    });
}

QString ReportExtension(ReportExporter::Format format)
{
    switch (format) {
    case ReportExporter::Format::Text:
        return QStringLiteral("txt");
    case ReportExporter::Format::Csv:
        return QStringLiteral("csv");
    case ReportExporter::Format::Html:
        return QStringLiteral("htm");
    case ReportExporter::Format::Rtf:
        return QStringLiteral("rtf");
    case ReportExporter::Format::Xls:
        return QStringLiteral("xls");
    case ReportExporter::Format::Xlsx:
        return QStringLiteral("xlsx");
    case ReportExporter::Format::Pdf:
        break;
    }
    // Pdf falls through to "pdf" here.
    return QStringLiteral("pdf");
}

QString ReportFileName(const QString &chosen, ReportExporter::Format format)
{
    const QString extension = ReportExtension(format);
    // The extension is added only when the name does not already end in it, ignoring case:
    // "report.CSV" stays as it is, and "report" becomes "report.csv".
    if (chosen.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + extension;
}

bool ReportFormatOf(const QString &extension, ReportExporter::Format *format)
{
    for (ReportExporter::Format f : {ReportExporter::Format::Text, ReportExporter::Format::Csv, ReportExporter::Format::Html,
                                     ReportExporter::Format::Rtf, ReportExporter::Format::Xls, ReportExporter::Format::Xlsx,
                                     ReportExporter::Format::Pdf}) {
        // Matching ignores case. "htm" is the only HTML extension, so "html" gives false.
        if (ReportExtension(f).compare(extension, Qt::CaseInsensitive) == 0) {
            *format = f;
            return true;
        }
    }
    return false;
}

bool ExportReportFile(const QString &fileName, ReportExporter &exporter, ReportSource &source, QString *error)
{
    return WriteWholeFile(
        fileName,
        [&](QIODevice &device, QString *why) {
            // On failure, the exporter's message is handed back through `why`.
            if (exporter.exportTo(device, source))
                return true;
            *why = exporter.errorString();
            return false;
        },
        error);
}

bool ExportReportFile(const QString &fileName, ReportExporter &exporter, const ReportTable &table, QString *error)
{
    // The table is read through a ReportTableSource, so files from tables and from live sources
    // take the same path.
    ReportTableSource source(table);
    return ExportReportFile(fileName, exporter, source, error);
}
