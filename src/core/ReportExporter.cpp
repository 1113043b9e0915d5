/*
 * Holds the parts every report format shares and picks the concrete exporter for a format.
 * Subclasses turn the table into rows of texts through rowTexts and forEachShownRow, or into
 * spreadsheet cells through sheetCell and exportSheet. They hand their bytes to writeData, either
 * directly or through the buffering Output class, and a failure is stored in the error string,
 * which exportSheet clears at its start. The free functions name the output file and write it
 * through WriteWholeFile.
 */
#include "ReportExporter.h"

#include "ExcelSheetWriter.h"
#include "ExcelValues.h"
#include "ReportCsvExporter.h"
#include "ReportHtmlExporter.h"
#include "ReportRtfExporter.h"
#include "ReportTextExporter.h"
#include "ReportXlsExporter.h"
#include "ReportXlsxExporter.h"
#include "WholeFileWrite.h"

#include <QIODevice>

#include <algorithm>

QString ReportExporter::errorString() const
{
    return m_errorString;
}

// Pdf breaks out of the switch and yields null, so callers check the result before use.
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
        break;
    }
    return nullptr;
}

void ReportExporter::setErrorString(const QString &error)
{
    m_errorString = error;
}

// A short write counts as failure, and the message carries the device's own error text.
bool ReportExporter::writeData(QIODevice &device, const QByteArray &data)
{
    if (device.write(data) == data.size())
        return true;
    setErrorString(QStringLiteral("파일에 쓰지 못했습니다. %1").arg(device.errorString()));
    return false;
}

QStringList ReportExporter::rowTexts(const ReportTable &table, const QVariantList &values, bool footer)
{
    QStringList texts;
    texts.reserve(table.columns.size());
    for (int column = 0; column < table.columns.size(); ++column) {
        const ReportColumn &c = table.columns.at(column);
        // values.value gives an invalid QVariant when a row has fewer values than columns, so a
        // short row still produces one text per column.
        const QVariant value = values.value(column);
        // "합계" sits under a date or text column; read by the column's type it would vanish.
        if (footer && c.footer == ReportColumn::Footer::TotalText)
            texts << value.toString();
        else
            texts << ReportCellText(value, c.type);
    }
    return texts;
}

void ReportExporter::forEachShownRow(const ReportTable &table,
                                     const std::function<void(RowKind kind, const QStringList &texts)> &visit)
{
    QStringList captions;
    for (const ReportColumn &column : table.columns)
        captions << column.caption;
    visit(RowKind::Captions, captions);
    for (const QVariantList &values : table.rows)
        visit(RowKind::Body, rowTexts(table, values, false));
    if (table.hasFooter)
        visit(RowKind::Footer, rowTexts(table, table.footerValues(), true));
}

namespace {
// That is 1 << 20 = 1048576 bytes; Output writes once its buffer reaches this size.
constexpr qsizetype OutputPiece = 1 << 20;
}

ReportExporter::Output::Output(ReportExporter &exporter, QIODevice &device)
    : m_exporter(exporter)
    , m_device(device)
{
    // The extra 4096 bytes leave room for the append that crosses the limit before it is flushed.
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

ReportExporter::Output &ReportExporter::Output::operator+=(char byte)
{
    // A single char never flushes; the next string append or finish writes it.
    m_buffer += byte;
    return *this;
}

void ReportExporter::Output::flush()
{
    // After the first failed write m_ok stays false and later buffers are dropped unwritten, so
    // the error string keeps the first failure.
    if (m_ok && !m_buffer.isEmpty())
        m_ok = m_exporter.writeData(m_device, m_buffer);
    m_buffer.clear();
}

bool ReportExporter::Output::finish()
{
    flush();
    return m_ok;
}

QList<int> ReportExporter::textWidths(const ReportTable &table)
{
    QList<int> widths(table.columns.size(), 0);
    // Captions and the footer row count too, so a column is at least as wide as its caption.
    forEachShownRow(table, [&widths](RowKind, const QStringList &row) {
        for (int column = 0; column < widths.size(); ++column)
            widths[column] = std::max(widths.at(column), ExcelTextWidth(row.value(column)));
    });
    return widths;
}

// Integer and Number are the numeric types; dates and times are not, though sheetCell stores them
// as numbers.
bool ReportExporter::isNumeric(ReportColumn::Type type)
{
    return type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
}

ReportExporter::SheetCell ReportExporter::sheetCell(const QVariant &value, const ReportColumn &column, bool footer)
{
    SheetCell cell;
    if (value.isNull() || !value.isValid())
        return cell;
    auto number = [&cell](double n) {
        cell.kind = SheetCell::Kind::Number;
        cell.number = n;
        return cell;
    };
    // A footer's fixed total text is never converted. In other cells a value that does not
    // convert, such as "abc" in a Number column, drops through to text.
    if (!(footer && column.footer == ReportColumn::Footer::TotalText)) {
        switch (column.type) {
        case ReportColumn::Type::Integer:
        case ReportColumn::Type::Number: {
            bool ok = false;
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
    // A value whose text is empty stays an Empty cell rather than becoming an empty text cell.
    if (!cell.text.isEmpty())
        cell.kind = SheetCell::Kind::Text;
    return cell;
}

namespace {

constexpr int MaxColumnWidth = 100; // very long texts do not widen a column past a screen

// Integer and Number share the Count format, and Text falls back to General.
ExcelNumberFormat numberFormat(ReportColumn::Type type)
{
    switch (type) {
    case ReportColumn::Type::Integer:
    case ReportColumn::Type::Number:
        return ExcelNumberFormat::Count;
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

bool ReportExporter::exportSheet(ExcelSheetWriter &writer, QIODevice &device, const ReportTable &table)
{
    setErrorString({});
    auto fail = [this, &writer] {
        setErrorString(writer.errorString());
        return false;
    };

    const QList<int> widths = textWidths(table);
    // Each width is the widest text capped at 100, plus 2: a width of 7 gives 9, and 250 gives
    // 102.
    for (int column = 0; column < widths.size(); ++column)
        writer.setColumnWidth(column, std::min(widths.at(column), MaxColumnWidth) + 2);

    ExcelCellStyle captionStyle;
    captionStyle.bold = true;
    // Captions fill row 0 in bold. Body rows start at row 1, and the footer takes the row after
    // the last body row.
    for (int column = 0; column < table.columns.size(); ++column) {
        if (!writer.setText(0, column, table.columns.at(column).caption, captionStyle))
            return fail();
    }

    auto writeRow = [&](int row, const QVariantList &values, bool footer) {
        for (int column = 0; column < table.columns.size(); ++column) {
            const ReportColumn &c = table.columns.at(column);
            const SheetCell cell = sheetCell(values.value(column), c, footer);
            ExcelCellStyle style;
            if (footer)
                style.fill = FooterColour;
            bool written = true;
            // Empty body cells are not written at all. Numbers get their column's format from
            // numberFormat, so a Date column's serial shows as a date.
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                if (footer) // the whole footer row is shaded
                    written = writer.setBlank(row, column, style);
                break;
            case SheetCell::Kind::Text:
                written = writer.setText(row, column, cell.text, style);
                break;
            case SheetCell::Kind::Number:
                style.format = numberFormat(c.type);
                written = writer.setNumber(row, column, cell.number, style);
                break;
            }
            // The first refused cell stops the export, and fail then copies the writer's error.
            if (!written)
                return false;
        }
        return true;
    };

    int row = 1;
    for (const QVariantList &values : table.rows) {
        if (!writeRow(row++, values, false))
            return fail();
    }
    if (table.hasFooter && !writeRow(row, table.footerValues(), true))
        return fail();
    // The sheet reaches the device only here, after every cell has been set.
    if (!writer.write(device))
        return fail();
    return true;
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
    // Pdf leaves the switch and gets "pdf".
    return QStringLiteral("pdf");
}

QString ReportFileName(const QString &chosen, ReportExporter::Format format)
{
    const QString extension = ReportExtension(format);
    // Only the trailing characters are compared, so "report" saved as Csv becomes "report.csv",
    // and "REPORT.XLSX" saved as Xlsx stays as chosen.
    if (chosen.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + extension;
}

bool ExportReportFile(const QString &fileName, ReportExporter &exporter, const ReportTable &table, QString *error)
{
    // The callback copies the exporter's message into the reason that WriteWholeFile reports,
    // while exportTo writes straight into the device it is given.
    return WriteWholeFile(
        fileName,
        [&](QIODevice &device, QString *why) {
            if (exporter.exportTo(device, table))
                return true;
            *why = exporter.errorString();
            return false;
        },
        error);
}
