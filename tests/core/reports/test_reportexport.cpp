/*
 * Exports one sample report to every format through ReportExporter, then reads the bytes back with
 * small readers kept here and compares them with grids of expected text. The CSV, HTML and RTF
 * readers work on the raw output. For .xls, XlsReader gives the sheet and a raw BIFF8 record walk
 * adds the sheet name and the string count. For .xlsx, QuaZip and QXmlStreamReader read the parts
 * straight from the zip. sampleShown holds the displayed form, sampleCells the typed form, and
 * shownByReader turns the typed form into what XlsReader shows. Further slots cover file and sheet
 * names, ExportReportFile's failure paths, string-table record boundaries and the .xls row limit,
 * with files kept in m_dir.
 */
#include "Biff8RecordReader.h"
#include "Biff8Records.h"
#include "Biff8Writer.h"
#include "CompoundFileReader.h"
#include "ExcelValues.h"
#include "ReportExporter.h"
#include "XlsReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <cmath>

using Format = ReportExporter::Format;
using Grid = QList<QStringList>;

namespace {

// A small report with everything the formats must carry: Korean text, a text with comma, quote
// and line break, characters RTF and HTML must escape, one outside the basic plane, a Latin-1
// letter, numbers over 1,000, NULLs, a date, a time, a timestamp and a footer.
ReportTable sampleTable()
{
    ReportTable table;
    table.title = QStringLiteral("기간 식수 현황");
    table.columns = {
        {QStringLiteral("SDATE"), QStringLiteral("연월일"), ReportColumn::Type::Date, ReportColumn::Footer::TotalText},
        {QStringLiteral("CUSTNAME"), QStringLiteral("성명"), ReportColumn::Type::Text, ReportColumn::Footer::None},
        {QStringLiteral("MEMO"), QStringLiteral("비고"), ReportColumn::Type::Text, ReportColumn::Footer::None},
        {QStringLiteral("LUNCH"), QStringLiteral("점심"), ReportColumn::Type::Integer, ReportColumn::Footer::Sum},
        {QStringLiteral("LUNCHTIME"), QStringLiteral("점심시간"), ReportColumn::Type::Time, ReportColumn::Footer::None},
        {QStringLiteral("STAMP"), QStringLiteral("기록시각"), ReportColumn::Type::DateTime, ReportColumn::Footer::None},
    };
    // Row two has NULL integer, time and timestamp cells, and row three has a NULL date, so both
    // blank cells and the footer are exercised.
    table.rows = {
        {QDate(2024, 3, 4), QStringLiteral("김철수"), QStringLiteral("콤마, \"따옴표\"\r\n줄바꿈"), qint64(1234),
         QTime(12, 30, 5), QDateTime(QDate(2024, 3, 4), QTime(12, 30, 5))},
        {QDate(2024, 3, 5), QStringLiteral("이영희 😀"), QStringLiteral("{중괄호} \\ 역슬래시\t탭 <b>&"), QVariant(),
         QVariant(), QVariant()},
        {QVariant(), QStringLiteral("Zoë"), QString(), qint64(2000000), QTime(7, 5, 0),
         QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))},
    };
    // The footer puts the total caption under SDATE and sums LUNCH: 1234 + 2000000 = 2001234, with
    // the NULL skipped.
    table.hasFooter = true;
    return table;
}

// The sample as the grid shows it: captions, rows, footer.
Grid sampleShown()
{
    // Integers are shown with thousands separators, times and timestamps zero-padded, and NULLs as
    // empty strings; texts stay raw, CRLF included.
    return {
        {"연월일", "성명", "비고", "점심", "점심시간", "기록시각"},
        {"2024-03-04", "김철수", "콤마, \"따옴표\"\r\n줄바꿈", "1,234", "12:30:05", "2024-03-04 12:30:05"},
        {"2024-03-05", "이영희 😀", "{중괄호} \\ 역슬래시\t탭 <b>&", "", "", ""},
        {"", "Zoë", "", "2,000,000", "07:05:00", "2024-12-31 23:59:59"},
        {"합계", "", "", "2,001,234", "", ""},
    };
}

// The sample as a spreadsheet holds it, cell by cell as "kind:value".
Grid sampleCells()
{
    // Captions are always text, and a NULL is the bare word null with no kind; the footer sum is
    // stored without separators.
    return {
        {"text:연월일", "text:성명", "text:비고", "text:점심", "text:점심시간", "text:기록시각"},
        {"date:2024-03-04", "text:김철수", "text:콤마, \"따옴표\"\r\n줄바꿈", "number:1234", "time:12:30:05",
         "datetime:2024-03-04 12:30:05"},
        {"date:2024-03-05", "text:이영희 😀", "text:{중괄호} \\ 역슬래시\t탭 <b>&", "null", "null", "null"},
        {"null", "text:Zoë", "null", "number:2000000", "time:07:05:00", "datetime:2024-12-31 23:59:59"},
        {"text:합계", "null", "null", "number:2001234", "null", "null"},
    };
}

// Writes into a memory buffer. On any failure the reason is logged and an empty array is returned,
// so the caller's comparison fails instead of the test crashing.
QByteArray exported(Format format, const ReportTable &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const auto exporter = ReportExporter::create(format);
    if (!exporter || !exporter->exportTo(buffer, table)) {
        qWarning() << (exporter ? exporter->errorString() : QStringLiteral("no exporter"));
        return {};
    }
    return buffer.data();
}

// True only when every byte was written; a failed open skips the write.
bool saveBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A strict RFC 4180 reader: records end with CRLF, fields are separated by commas, a quoted
// field may hold commas, CR, LF and doubled quotes; anything else fails.
bool parseCsv(const QString &text, Grid *records)
{
    records->clear();
    QStringList record;
    QString field;
    // i walks the text, and each pass of the outer loop reads one field and then its terminator.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A field that opens with a quote runs to a lone closing quote, and everything inside is
        // kept, commas and line breaks included.
        if (text.at(i) == u'"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false; // unterminated quote
                if (text.at(i) == u'"') {
                    // A doubled quote stands for one quote in the value, so "a""b" reads as a"b.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    // After the closing quote only a comma or CRLF may follow; "a"b fails at the
                    // CRLF check below.
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            // An unquoted field runs to the next comma, CR or LF.
            while (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                if (text.at(i) == u'"')
                    return false; // a quote inside an unquoted field
                field += text.at(i++);
            }
        }
        record << field;
        field.clear();
        if (i < n && text.at(i) == u',') {
            ++i;
            // A comma at the very end of the text leaves an empty last field with no CRLF after
            // it, so the text is rejected.
            if (i == n)
                return false;
            continue;
        }
        // A lone CR, a lone LF, a missing final CRLF or stray text after a quoted field all fail
        // here.
        if (text.mid(i, 2) != QLatin1String("\r\n"))
            return false; // only CRLF ends a record
        i += 2;
        *records << record;
        record.clear();
    }
    // Empty text gives zero records and succeeds.
    return record.isEmpty();
}

// The cells of an HTML table row by row, unescaped, with each cell's attributes.
Grid htmlCells(const QString &html, Grid *attributes = nullptr)
{
    // Lazy matching ties each <tr> to its nearest </tr>, and the back-reference \1 closes a td or
    // th with the tag of the same name. DotMatchesEverything lets a cell span line breaks.
    static const QRegularExpression rowPattern(QStringLiteral("<tr[^>]*>(.*?)</tr>"),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellPattern(QStringLiteral("<(td|th)([^>]*)>(.*?)</\\1>"),
                                                QRegularExpression::DotMatchesEverythingOption);
    Grid rows;
    if (attributes)
        attributes->clear();
    for (const QRegularExpressionMatch &row : rowPattern.globalMatch(html)) {
        QStringList cells;
        QStringList cellAttributes;
        for (const QRegularExpressionMatch &cell : cellPattern.globalMatch(row.captured(1))) {
            QString text = cell.captured(3);
            // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
            text.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            cells << text;
            // Capture 2 is the raw text between the tag name and '>', empty for a bare <td>;
            // html() looks there for text-align.
            cellAttributes << cell.captured(2);
        }
        rows << cells;
        if (attributes)
            *attributes << cellAttributes;
    }
    return rows;
}

// The cell texts of the tables in an RTF document, decoded: \uN? escapes (N signed, one
// fallback character), \\ \{ \}, \tab, \line; the font, colour and info groups are skipped.
Grid rtfCells(const QByteArray &rtf)
{
    Grid rows;
    QStringList row;
    QString cell;
    // depth counts open braces, and skipFrom is the depth at which the skipped group opened, or -1
    // when nothing is being skipped.
    int depth = 0;
    int skipFrom = -1; // depth of the group being skipped
    qsizetype i = 0;
    while (i < rtf.size()) {
        const char c = rtf.at(i);
        if (c == '{') {
            ++depth;
            // The ten bytes after the brace name the group. Only the outermost skipped group is
            // recorded, so braces nested inside it cannot end the skipping early.
            const QByteArray rest = rtf.mid(i + 1, 10);
            if (skipFrom < 0
                && (rest.startsWith("\\fonttbl") || rest.startsWith("\\colortbl") || rest.startsWith("\\info")
                    || rest.startsWith("\\*")))
                skipFrom = depth;
            ++i;
            continue;
        }
        if (c == '}') {
            // Skipping stops only when the brace that started it closes; inner closes leave it on.
            if (depth == skipFrom)
                skipFrom = -1;
            --depth;
            ++i;
            continue;
        }
        // Raw line breaks in RTF source are layout only, and breaks in the text arrive as \line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipFrom < 0)
                cell += QLatin1Char(c);
            ++i;
            continue;
        }
        const char next = i + 1 < rtf.size() ? rtf.at(i + 1) : '\0';
        if (next == '\\' || next == '{' || next == '}') {
            if (skipFrom < 0)
                cell += QLatin1Char(next);
            i += 2;
            continue;
        }
        // A control word is letters, then an optional minus and digits as its parameter, then one
        // space that belongs to the control word and is dropped.
        qsizetype at = i + 1;
        QByteArray word;
        while (at < rtf.size() && std::isalpha(uchar(rtf.at(at))))
            word += rtf.at(at++);
        QByteArray number;
        if (at < rtf.size() && rtf.at(at) == '-')
            number += rtf.at(at++);
        while (at < rtf.size() && std::isdigit(uchar(rtf.at(at))))
            number += rtf.at(at++);
        if (at < rtf.size() && rtf.at(at) == ' ')
            ++at;
        i = at;
        // Inside a skipped group control words are consumed and ignored.
        if (skipFrom >= 0)
            continue;
        if (word == "u") {
            const int value = number.toInt();
            cell += QChar(char16_t(value < 0 ? value + 65536 : value));
            ++i; // the fallback character
        } else if (word == "tab") {
            cell += u'\t';
        } else if (word == "line") {
            cell += u'\n';
        } else if (word == "cell") {
            // \cell ends a cell and \row ends a row; both reset the text collected so far.
            row << cell;
            cell.clear();
        } else if (word == "row") {
            rows << row;
            row.clear();
            cell.clear();
        } else if (word == "par") {
            // \par clears the collected text, so a paragraph outside a table, such as the title,
            // does not leak into the next cell.
            cell.clear();
        }
    }
    return rows;
}

// The first sheet of an .xls file as our reader shows it; from the workbook's own records also the
// first sheet's name and the number of distinct strings stored.
Grid readXls(const QString &path, QString *sheetName = nullptr, unsigned *stringCount = nullptr)
{
    // The grid comes from XlsReader. The file is then opened a second time at record level for the
    // sheet name and the string count.
    XlsReader reader;
    Sheet sheet;
    if (!reader.readFirstSheet(path, sheet)) {
        qWarning() << reader.errorString();
        return {};
    }
    QFile file(path);
    CompoundFileReader compound(file);
    const std::unique_ptr<QIODevice> stream =
        file.open(QIODevice::ReadOnly) && compound.open() ? compound.openStream(QStringLiteral("Workbook"), 1 << 30) : nullptr;
    // A failed open of the file or of the compound document leaves stream null.
    if (!stream) {
        qWarning("no workbook stream");
        return {};
    }
    Biff8RecordReader records(*stream);
    // The globals substream, which holds BOUNDSHEET and SST, ends at the first EOF record.
    while (records.next() && records.type() != Biff8::RecEof) {
        quint32 offset = 0;
        quint8 state = 0;
        quint8 kind = 0;
        quint8 length = 0;
        quint8 flags = 0;
        quint32 references = 0;
        // BOUNDSHEET holds a 4-byte offset, a state byte, a kind byte, then the name's length and
        // a flags byte whose bit 0 marks two-byte characters.
        if (records.type() == Biff8::RecBoundSheet && sheetName && records.u32(&offset) && records.u8(&state)
            && records.u8(&kind) && records.u8(&length) && records.u8(&flags))
            records.characters(length, flags & 1, sheetName);
        // SST opens with the total number of string references, then the number of distinct
        // strings, which is what stringCount receives.
        if (records.type() == Biff8::RecSst && stringCount && records.u32(&references))
            records.u32(stringCount);
    }
    return sheet.rows;
}

// A grid of "kind:value" cells as the reader shows it: the values, a time of day on Excel's first
// day (1899-12-30), empty cells at a row's end and empty rows at the end left out.
Grid shownByReader(const Grid &cells)
{
    Grid shown;
    for (const QStringList &row : cells) {
        QStringList texts;
        for (const QString &cell : row) {
            // section(':', 1) keeps everything after the first colon, so "time:12:30:05" gives
            // "12:30:05".
            const QString value = cell.section(u':', 1);
            texts << (cell == QLatin1String("null")       ? QString()
                      : cell.startsWith(QLatin1String("time:")) ? QStringLiteral("1899-12-30 ") + value
                                                             : value);
        }
        // Trailing empties are dropped from each row: the footer row keeps four cells, ending at
        // 2001234. Then empty rows at the end are dropped.
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        shown << texts;
    }
    while (!shown.isEmpty() && shown.last().isEmpty())
        shown.removeLast();
    return shown;
}

// What an .xlsx cell looks like besides its value.
struct XlsxStyle
{
    // A cell with no s attribute, or with an index past the known cell formats, gets these
    // defaults from cellStyles.value().
    bool bold = false;
    QString fill;   // ARGB of a solid fill
    QString format; // number format code
};

struct XlsxSheet
{
    QString name;
    Grid cells; // "kind:value" as for .xls
    // Parallel to cells and padded to the same shape.
    QList<QList<XlsxStyle>> styles;
};

// Returns an empty array when the part is missing or unreadable. A reader over empty data ends at
// once, so a missing part simply contributes nothing.
QByteArray zipPart(QuaZip &zip, const QString &name)
{
    if (!zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads the workbook's first sheet, shared strings and styles straight from the zip.
XlsxSheet readXlsx(const QString &path)
{
    XlsxSheet sheet;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning("not a zip file");
        return sheet;
    }

    // Only the first <sheet> element's name is taken.
    QXmlStreamReader workbook(zipPart(zip, QStringLiteral("xl/workbook.xml")));
    while (!workbook.atEnd()) {
        if (workbook.readNext() == QXmlStreamReader::StartElement && workbook.name() == QLatin1String("sheet")) {
            sheet.name = workbook.attributes().value(QLatin1String("name")).toString();
            break;
        }
    }

    QStringList strings;
    QXmlStreamReader shared(zipPart(zip, QStringLiteral("xl/sharedStrings.xml")));
    while (!shared.atEnd()) {
        // Each <si> starts a string, and the text of every <t> inside it is appended, so rich-text
        // runs join into one string.
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("si"))
            strings << QString();
        else if (shared.isStartElement() && shared.name() == QLatin1String("t"))
            strings.last() += shared.readElementText();
    }

    // Styles: number formats, fonts (bold or not), fills, and the cell formats combining them.
    QHash<int, QString> formats = {{0, QStringLiteral("General")}, {3, QStringLiteral("#,##0")}};
    // fonts, fills and cellStyles grow in document order, so their positions match fontId, fillId
    // and a cell's s index.
    QList<bool> fonts;
    QStringList fills;
    QList<XlsxStyle> cellStyles;
    QXmlStreamReader styles(zipPart(zip, QStringLiteral("xl/styles.xml")));
    // section remembers the last container opened, so font, b and fgColor are counted only inside
    // their own lists, and xf elements under cellStyleXfs stay out of cellStyles.
    QString section;
    while (!styles.atEnd()) {
        styles.readNext();
        if (!styles.isStartElement())
            continue;
        const QStringView name = styles.name();
        const QXmlStreamAttributes attributes = styles.attributes();
        if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("cellXfs")
            || name == QLatin1String("cellStyleXfs"))
            section = name.toString();
        else if (name == QLatin1String("numFmt"))
            formats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                           attributes.value(QLatin1String("formatCode")).toString());
        else if (name == QLatin1String("font") && section == QLatin1String("fonts"))
            fonts << false;
        else if (name == QLatin1String("b") && section == QLatin1String("fonts"))
            fonts.last() = true;
        else if (name == QLatin1String("fill"))
            fills << QString();
        else if (name == QLatin1String("fgColor") && section == QLatin1String("fills"))
            fills.last() = attributes.value(QLatin1String("rgb")).toString();
        else if (name == QLatin1String("xf") && section == QLatin1String("cellXfs"))
            cellStyles << XlsxStyle{fonts.value(attributes.value(QLatin1String("fontId")).toInt()),
                                    fills.value(attributes.value(QLatin1String("fillId")).toInt()),
                                    formats.value(attributes.value(QLatin1String("numFmtId")).toInt())};
    }

    // Turns the letters of a reference into a zero-based column: "A1" gives 1 - 1 = 0, and "AB7"
    // gives 1 * 26 + 2 = 28, so 27.
    auto columnOf = [](QStringView reference) {
        int column = 0;
        for (QChar c : reference) {
            if (!c.isLetter())
                break;
            column = column * 26 + (c.unicode() - u'A' + 1);
        }
        return column - 1;
    };

    // Only the first worksheet part, under its usual name, is read.
    QXmlStreamReader xml(zipPart(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
    int width = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            // Each <row> starts a new grid row; the row's own number is not read, so skipped row
            // numbers leave no gap.
            sheet.cells << QStringList();
            sheet.styles << QList<XlsxStyle>();
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const int column = columnOf(attributes.value(QLatin1String("r")));
        const QString type = attributes.value(QLatin1String("t")).toString();
        const XlsxStyle style = cellStyles.value(attributes.value(QLatin1String("s")).toInt());
        QString value;
        // Walks the children of <c> until its end tag, reading <v> and skipping anything else.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v"))
                value = xml.readElementText();
            else
                xml.skipCurrentElement();
        }
        QString cell = QStringLiteral("null");
        // Type s means the value is an index into the shared strings.
        if (type == QLatin1String("s")) {
            cell = QStringLiteral("text:") + strings.value(value.toInt());
        } else if (!value.isEmpty()) {
            const double number = value.toDouble();
            // The kind is judged by the format code: a y marks a date and an h a time, and both
            // together a timestamp. General and #,##0 have neither, so they read as numbers.
            const bool date = style.format.contains(u'y');
            const bool time = style.format.contains(u'h');
            // Whole days count from the spreadsheet's zero day, and the fraction is the time of
            // day: 0.5 gives 43,200,000 ms, 12:00:00.
            const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(number)));
            const QTime clock = QTime(0, 0).addMSecs(int(std::lround((number - std::floor(number)) * 86400000)));
            if (date && time)
                cell = QStringLiteral("datetime:") + day.toString(QStringLiteral("yyyy-MM-dd")) + u' '
                     + clock.toString(QStringLiteral("hh:mm:ss"));
            else if (date)
                cell = QStringLiteral("date:") + day.toString(QStringLiteral("yyyy-MM-dd"));
            else if (time)
                cell = QStringLiteral("time:") + clock.toString(QStringLiteral("hh:mm:ss"));
            else
                cell = QStringLiteral("number:") + QString::number(number, 'g', 17);
        }
        QStringList &row = sheet.cells.last();
        // Columns skipped before this cell are padded with null and default styles, so the value
        // lands in its own column.
        while (row.size() <= column) {
            row << QStringLiteral("null");
            sheet.styles.last() << XlsxStyle();
        }
        row[column] = cell;
        sheet.styles.last()[column] = style;
        // width tracks the widest row so that every row can be padded to it afterwards.
        width = std::max(width, int(row.size()));
    }
    // Shorter rows get trailing nulls, so a column that is empty in some rows still lines up.
    for (int r = 0; r < sheet.cells.size(); ++r) {
        while (sheet.cells[r].size() < width) {
            sheet.cells[r] << QStringLiteral("null");
            sheet.styles[r] << XlsxStyle();
        }
    }
    return sheet;
}

// Fails after writing part of the file, as a full disk would.
class FailingExporter : public ReportExporter
{
protected:
    // Output has already begun when write fails, so ExportReportFile must deal with a partial
    // file; failureKeepsTheOldFile expects this message inside the error it reports.
    bool write(QIODevice &device, ReportSource &) override
    {
        device.write("half a report");
        setErrorString(QStringLiteral("디스크 공간이 부족합니다."));
        return false;
    }
};

} // namespace

// Each slot either exports through ReportExporter or writes with Biff8Writer, then reads the
// result back through the helpers above.
class TestReportExport : public QObject
{
    Q_OBJECT

private slots:
    void text();
    void csv();
    void html();
    void rtf();
    void rtfLongListInShortTables();
    void aCountUnderATextColumnIsANumber();
    void xls();
    void xlsx();
    void headerOnly_data();
    void headerOnly();
    void refusingDevice_data();
    void refusingDevice();

    void fileName_data();
    void fileName();
    void sheetName_data();
    void sheetName();

    void missingFolder();
    void failureKeepsTheOldFile();

    void stringTableBoundaries_data();
    void stringTableBoundaries();
    void bigStringTable();
    void longTextIsCut();
    void fullSheet();
    void tooManyRowsForXls();

private:
    // Holds files written by several slots for as long as the test object lives.
    QTemporaryDir m_dir;
};

void TestReportExport::text()
{
    const QByteArray bytes = exported(Format::Text, sampleTable());
    // Tab-separated with a BOM and CRLF after each row. A CRLF or tab inside a value becomes one
    // space, so each record stays on one line and nothing is quoted.
    const QByteArray expected = QStringLiteral("\uFEFF"
                                               "연월일\t성명\t비고\t점심\t점심시간\t기록시각\r\n"
                                               "2024-03-04\t김철수\t콤마, \"따옴표\" 줄바꿈\t1,234\t12:30:05\t2024-03-04 12:30:05\r\n"
                                               "2024-03-05\t이영희 😀\t{중괄호} \\ 역슬래시 탭 <b>&\t\t\t\r\n"
                                               "\tZoë\t\t2,000,000\t07:05:00\t2024-12-31 23:59:59\r\n"
                                               "합계\t\t\t2,001,234\t\t\r\n")
                                    .toUtf8();
    QCOMPARE(bytes, expected);
}

void TestReportExport::csv()
{
    const QByteArray bytes = exported(Format::Csv, sampleTable());
    // The three bytes are the UTF-8 byte order mark; parseCsv gets the rest.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    Grid records;
    // A strict parse proves the quoting holds the memo's comma, quotes and CRLF. On failure the
    // whole output is printed.
    QVERIFY2(parseCsv(QString::fromUtf8(bytes.mid(3)), &records), bytes.constData());
    QCOMPARE(records, sampleShown());
    // A number with thousands separators is one quoted field, not two.
    QVERIFY(bytes.contains(",\"2,001,234\","));
}

void TestReportExport::html()
{
    const QString html = QString::fromUtf8(exported(Format::Html, sampleTable()));
    QVERIFY(html.startsWith(QLatin1String("<!DOCTYPE html>")));
    QVERIFY(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<title>기간 식수 현황</title>")));

    Grid attributes;
    // Same captions, rows and footer, with the same text after unescaping, so <, > and & were
    // escaped on the way out.
    QCOMPARE(htmlCells(html, &attributes), sampleShown());
    QVERIFY(html.contains(QStringLiteral("<th>연월일</th>")));
    // Numbers go right, texts and dates stay left.
    QVERIFY(attributes.at(1).at(3).contains(QLatin1String("text-align:right")));
    QVERIFY(attributes.at(4).at(3).contains(QLatin1String("text-align:right")));
    QVERIFY(attributes.at(1).at(1).isEmpty());

    // The footer is the body's last row: a spreadsheet that opens the file drops a table foot.
    QVERIFY(!html.contains(QLatin1String("<tfoot")));
    // The last <tr> in the document is the footer row, and it must open before </tbody>.
    const qsizetype foot = html.lastIndexOf(QLatin1String("<tr"));
    QVERIFY(foot < html.indexOf(QLatin1String("</tbody>")));
    const QString footer = html.mid(foot, html.indexOf(QLatin1String("</tr>"), foot) - foot);
    QVERIFY(footer.contains(QLatin1String("background-color:#ABD86D")));
    QVERIFY(footer.contains(QStringLiteral("합계")));
}

void TestReportExport::rtf()
{
    const QByteArray rtf = exported(Format::Rtf, sampleTable());
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QVERIFY(std::all_of(rtf.begin(), rtf.end(), [](char c) { return uchar(c) < 0x80; }));

    // rtfCells turns \line into LF, so the memo's CRLF is expected as LF.
    Grid expected = sampleShown();
    for (QStringList &row : expected) {
        for (QString &cell : row)
            cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // The caption row stands in the first page's header (under the title) and in every other
    // page's, then the rows follow.
    Grid cells = rtfCells(rtf);
    // One row more than the grid, because the caption row stands in both headers.
    QCOMPARE(cells.size(), expected.size() + 1);
    // Drops the first-page header's captions; what remains starts with the other pages' header
    // captions and must match the grid.
    QCOMPARE(cells.takeFirst(), expected.first());
    QCOMPARE(cells, expected);
    // Hangul syllables above U+7FFF go negative; the emoji as its two surrogates.
    QVERIFY(rtf.contains("\\u-20928?"));             // 김 U+AE40
    QVERIFY(rtf.contains("\\u-10179?\\u-8704?")); // 😀 U+1F600

    // Captions bold in both page headers, only the footer row shaded light green.
    QVERIFY(rtf.contains("{\\colortbl;\\red171\\green216\\blue109;}"));
    // \titlepg gives the first page its own header group, \headerf, which must come before the
    // ordinary \header.
    QVERIFY(rtf.contains("\\titlepg"));
    const qsizetype firstHeader = rtf.indexOf("{\\headerf");
    const qsizetype otherHeader = rtf.indexOf("{\\header ");
    QVERIFY(firstHeader > 0 && otherHeader > firstHeader);
    // The title's first syllable 기 in the first page's header (after the document's information).
    const qsizetype title = rtf.indexOf("\\u-20944?", firstHeader);
    QVERIFY(title > firstHeader && title < otherHeader);
    QList<QByteArray> segments;
    QList<qsizetype> starts;
    // Cuts the document at each \trowd, the start of a table row; each piece runs to the next one.
    for (qsizetype at = rtf.indexOf("\\trowd"); at >= 0;) {
        const qsizetype next = rtf.indexOf("\\trowd", at + 1);
        segments << rtf.mid(at, next < 0 ? -1 : next - at);
        starts << at;
        at = next;
    }
    QCOMPARE(segments.size(), expected.size() + 1);
    // The first row lies inside the first-page header, and the second lies after the other pages'
    // header begins.
    QVERIFY(starts.at(0) > firstHeader && starts.at(0) < otherHeader && starts.at(1) > otherHeader);
    for (qsizetype row = 0; row < segments.size(); ++row) {
        // Rows 0 and 1 are the two caption rows, the only bold ones. Only the last row, the
        // footer, is shaded with colour 1 of the colour table: red 171, green 216, blue 109.
        const bool caption = row < 2;
        const bool footer = row == segments.size() - 1;
        QCOMPARE(segments.at(row).contains("\\b "), caption);
        QCOMPARE(segments.at(row).contains("\\clcbpat1"), footer);
    }
}

// A long list is written as tables of 50 rows under each other: Writer lays one long table out in
// a time that grows far faster than its rows. The cells stay in order, nothing lost or doubled.
void TestReportExport::rtfLongListInShortTables()
{
    ReportTable table;
    table.title = QStringLiteral("기간 식수 현황");
    table.columns = {{QStringLiteral("N"), QStringLiteral("번호"), ReportColumn::Type::Integer}};
    for (int row = 1; row <= 120; ++row)
        table.rows.append(QVariantList{qint64(row)});
    const QByteArray rtf = exported(Format::Rtf, table);
    Grid cells = rtfCells(rtf);
    // 120 rows plus the caption row in each of the two headers.
    QCOMPARE(cells.size(), 122); // the caption row twice
    for (int row = 1; row <= 120; ++row)
        QCOMPARE(cells.at(row + 1), QStringList{QString::number(row)});
    // A one-twip paragraph ends each table: two in the headers, three in the body.
    QCOMPARE(rtf.count("\\pard\\plain\\fs2\\sl-1\\slmult0\\par"), 5);
    // Finds the first \row after the other pages' header begins, the end of its caption row;
    // everything after it is the body.
    const qsizetype body = rtf.indexOf("\\row", rtf.indexOf("{\\header ") + 10);
    const QByteArray bodyText = rtf.mid(body);
    // One \trowd per data row: the body repeats no caption row.
    QCOMPARE(bodyText.count("\\trowd"), 120);
}

// The count under a text column (the students who did not eat, under 학번) reads as a number:
// with thousands separators in text, a number in a workbook.
void TestReportExport::aCountUnderATextColumnIsANumber()
{
    ReportTable table;
    table.title = QStringLiteral("급식 미이용 학생");
    table.hasFooter = true;
    table.columns = {{QStringLiteral("SDATE"), QStringLiteral("연월일"), ReportColumn::Type::Date, ReportColumn::Footer::TotalText},
                     {QStringLiteral("STDNO"), QStringLiteral("학번"), ReportColumn::Type::Text, ReportColumn::Footer::Count}};
    for (int row = 0; row < 1234; ++row)
        table.rows.append(QVariantList{QDate(2026, 11, 2), QStringLiteral("S%1").arg(row)});
    // The footer's count under the text column 학번 is formatted as a number, 1,234, not as plain
    // text.
    QCOMPARE(ReportCellText(table.footerValues().at(1), ReportFooterColumn(table.columns.at(1))), QStringLiteral("1,234"));
    const QByteArray csv = exported(Format::Csv, table);
    // In CSV the separators force quoting, like any other field with a comma.
    QVERIFY2(csv.endsWith(QStringLiteral("합계,\"1,234\"\r\n").toUtf8()), csv.right(40).constData());
    const QString path = m_dir.filePath(QStringLiteral("count.xlsx"));
    QVERIFY(saveBytes(path, exported(Format::Xlsx, table)));
    // In .xlsx the same count is a number cell.
    QCOMPARE(readXlsx(path).cells.last(), (QStringList{"text:합계", "number:1234"}));
}

void TestReportExport::xls()
{
    const QString path = m_dir.filePath(QStringLiteral("sample.xls"));
    QVERIFY(saveBytes(path, exported(Format::Xls, sampleTable())));
    QString sheetName;
    // Comparing through shownByReader keeps one expected grid for both workbook formats.
    QCOMPARE(readXls(path, &sheetName), shownByReader(sampleCells()));
    QCOMPARE(sheetName, QStringLiteral("기간 식수 현황"));
}

void TestReportExport::xlsx()
{
    const QString path = m_dir.filePath(QStringLiteral("sample.xlsx"));
    QVERIFY(saveBytes(path, exported(Format::Xlsx, sampleTable())));
    const XlsxSheet sheet = readXlsx(path);
    QCOMPARE(sheet.name, QStringLiteral("기간 식수 현황"));
    QCOMPARE(sheet.cells, sampleCells());

    // footer is the index of the last row.
    const int footer = int(sheet.styles.size()) - 1;
    for (int column = 0; column < 6; ++column) {
        QVERIFY(sheet.styles.at(0).at(column).bold);
        QVERIFY(!sheet.styles.at(1).at(column).bold);
        // The fill is given as opaque ARGB; body rows have no fill.
        QCOMPARE(sheet.styles.at(footer).at(column).fill, QStringLiteral("FFABD86D"));
        QVERIFY(sheet.styles.at(1).at(column).fill.isEmpty());
    }
    // Integer cells and the footer sum carry the thousands format. Dates, times and timestamps
    // carry their own codes, which readXlsx uses to tell their kinds apart.
    QCOMPARE(sheet.styles.at(1).at(3).format, QStringLiteral("#,##0"));
    QCOMPARE(sheet.styles.at(footer).at(3).format, QStringLiteral("#,##0"));
    QCOMPARE(sheet.styles.at(1).at(0).format, QStringLiteral("yyyy-mm-dd"));
    QCOMPARE(sheet.styles.at(1).at(4).format, QStringLiteral("hh:mm:ss"));
    QCOMPARE(sheet.styles.at(1).at(5).format, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
}

void TestReportExport::headerOnly_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("txt") << Format::Text;
    QTest::newRow("csv") << Format::Csv;
    QTest::newRow("htm") << Format::Html;
    QTest::newRow("rtf") << Format::Rtf;
    QTest::newRow("xls") << Format::Xls;
    QTest::newRow("xlsx") << Format::Xlsx;
}

// A result without rows still gives a file with the captions.
void TestReportExport::headerOnly()
{
    QFETCH(Format, format);
    ReportTable table = sampleTable();
    table.rows.clear();
    // Without rows or footer, only the caption row remains.
    table.hasFooter = false;
    const QByteArray bytes = exported(format, table);
    // The .xls and .xlsx readers need a file on disk, named with the format's extension.
    const QString path = m_dir.filePath(QStringLiteral("header.") + ReportExtension(format));
    QVERIFY(saveBytes(path, bytes));
    const QStringList captions = sampleShown().first();
    switch (format) {
    case Format::Text:
        QCOMPARE(bytes, "\xEF\xBB\xBF" + (captions.join(u'\t') + QLatin1String("\r\n")).toUtf8());
        break;
    case Format::Csv:
        QCOMPARE(bytes, "\xEF\xBB\xBF" + (captions.join(u',') + QLatin1String("\r\n")).toUtf8());
        break;
    case Format::Html:
        QCOMPARE(htmlCells(QString::fromUtf8(bytes)), Grid{captions});
        break;
    case Format::Rtf:
        // One caption row in the first page's header and one in the other pages' header.
        QCOMPARE(rtfCells(bytes), (Grid{captions, captions})); // the first page's header and the others'
        break;
    case Format::Xls:
        QCOMPARE(readXls(path), shownByReader(Grid{sampleCells().first()}));
        break;
    case Format::Xlsx:
        QCOMPARE(readXlsx(path).cells, Grid{sampleCells().first()});
        break;
    // No data row uses Pdf, which has no exporter.
    case Format::Pdf:
        break;
    }
}

void TestReportExport::refusingDevice_data()
{
    // The same six formats as headerOnly.
    headerOnly_data();
}

// A device that takes nothing (a full disk) makes every format fail with a message.
void TestReportExport::refusingDevice()
{
    QFETCH(Format, format);
    // The device opens, but every write fails for lack of space. Unbuffered makes each write reach
    // it at once, and where the device does not exist the row is skipped.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    const auto exporter = ReportExporter::create(format);
    QVERIFY(exporter);
    QVERIFY(!exporter->exportTo(full, sampleTable()));
    // A failure must always come with a message.
    QVERIFY(!exporter->errorString().isEmpty());
}

void TestReportExport::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("expected");

    // An extension is kept only when it already names the format, in any case; any other is kept,
    // and the format's extension is appended. Only a dot in the last path part counts, as the
    // folder row shows.
    QTest::newRow("no extension") << "보고서" << Format::Csv << "보고서.csv";
    QTest::newRow("upper case stays") << "보고서.CSV" << Format::Csv << "보고서.CSV";
    QTest::newRow("other extension kept") << "a.txt" << Format::Csv << "a.txt.csv";
    QTest::newRow("text") << "a" << Format::Text << "a.txt";
    QTest::newRow("htm stays") << "a.Htm" << Format::Html << "a.Htm";
    QTest::newRow("html is not htm") << "a.html" << Format::Html << "a.html.htm";
    QTest::newRow("rtf stays") << "/tmp/x/a.rtf" << Format::Rtf << "/tmp/x/a.rtf";
    QTest::newRow("xls") << "a" << Format::Xls << "a.xls";
    QTest::newRow("xlsx saved as xls") << "a.xlsx" << Format::Xls << "a.xlsx.xls";
    QTest::newRow("xlsx by its last four") << "a.XLSX" << Format::Xlsx << "a.XLSX";
    QTest::newRow("xls saved as xlsx") << "a.xls" << Format::Xlsx << "a.xls.xlsx";
    QTest::newRow("folder with a dot") << "/tmp/a.txt/b" << Format::Text << "/tmp/a.txt/b.txt";
    QTest::newRow("pdf") << "a" << Format::Pdf << "a.pdf";
}

void TestReportExport::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(Format, format);
    QFETCH(QString, expected);

    QCOMPARE(ReportFileName(chosen, format), expected);
    // Every format but Pdf has an exporter.
    QCOMPARE(bool(ReportExporter::create(format)), format != Format::Pdf);
}

void TestReportExport::sheetName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Korean") << "기간 학생별 식수 합계" << "기간 학생별 식수 합계";
    QTest::newRow("forbidden characters") << "a[b]c:d*e?f/g\\h" << "a_b_c_d_e_f_g_h";
    // The name is cut to 31 UTF-16 units. When the 31st unit would be the first half of a pair,
    // the pair is dropped whole, leaving 30.
    QTest::newRow("cut at 31") << QString(40, u'가') << QString(31, u'가');
    QTest::newRow("pair not split") << QString(30, u'x') + "😀" << QString(30, u'x');
    // Apostrophes at either end are removed.
    QTest::newRow("apostrophes at the ends") << "'보고서'" << "보고서";
    QTest::newRow("empty") << "" << "Sheet1";
}

void TestReportExport::sheetName()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);

    QCOMPARE(ExcelSheetName(title), expected);
}

void TestReportExport::missingFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("없는 폴더"));
    const QString path = folder + QStringLiteral("/보고서.csv");
    const auto exporter = ReportExporter::create(Format::Csv);
    QString error;
    // The error names the path in native separators and says the folder is missing; neither the
    // file nor the folder is created.
    QVERIFY(!ExportReportFile(path, *exporter, sampleTable(), &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("폴더가 없습니다")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(folder));
}

// The old file stays as it was until a new one is complete, and no scraps are left behind.
void TestReportExport::failureKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("보고서.csv"));
    // A file already sits at the path, to see whether a failed export disturbs it.
    QVERIFY(saveBytes(path, "old report"));

    FailingExporter failing;
    QString error;
    QVERIFY(!ExportReportFile(path, failing, sampleTable(), &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("디스크 공간이 부족합니다.")), qPrintable(error));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old report"));
    old.close();
    // Only the original file is left; Hidden is included so a leftover dot-file would also show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("보고서.csv")});

    const auto csv = ReportExporter::create(Format::Csv);
    // A successful export replaces the old content with exactly what the exporter writes to a
    // buffer.
    QVERIFY2(ExportReportFile(path, *csv, sampleTable(), &error), qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), exported(Format::Csv, sampleTable()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("보고서.csv")});
}

void TestReportExport::stringTableBoundaries_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("wideNext");

    // room: bytes left in the first record after the first string. Less than a string's
    // three-byte head and first character moves the next string to a new record; more splits
    // its characters, and the next record starts with a flags byte.
    for (int room = 0; room <= 6; ++room) {
        QTest::addRow("room %d, next Korean", room) << room << true;
        QTest::addRow("room %d, next Latin", room) << room << false;
    }
}

void TestReportExport::stringTableBoundaries()
{
    QFETCH(int, room);
    QFETCH(bool, wideNext);

    // The SST record holds 8 bytes of counts, then each string: length (2), flags (1), characters
    // of one byte (all Latin-1) or two. Records hold 8224 bytes.
    const int firstSize = 8224 - 8 - 3 - room;
    // For odd room firstSize is even, so firstSize / 2 two-byte syllables fill exactly firstSize
    // bytes: room 1 gives 8212 bytes, 4106 syllables.
    const QString first = room % 2 ? QString(firstSize / 2, u'밥') : QString(firstSize, u'a');
    QString next;
    // 3000 characters, at least 3000 bytes, far more than the at most 6 bytes of room left, so
    // this string always continues in the next record.
    for (int i = 0; i < 3000; ++i)
        next += wideNext ? QChar(u'가' + i % 100) : QChar(u'a' + i % 26);
    // A short string that mixes a syllable and a Latin-1 letter follows the split.
    const QString last = QStringLiteral("끝 é");

    Biff8Writer writer(QStringLiteral("경계"));
    QVERIFY(writer.setText(0, 0, first, {}));
    QVERIFY(writer.setText(1, 0, next, {}));
    QVERIFY(writer.setText(2, 0, last, {}));
    // The repeat reuses its existing entry, so three distinct strings are stored.
    QVERIFY(writer.setText(3, 0, first, {})); // shared, not stored twice
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY2(writer.write(buffer), qPrintable(writer.errorString()));
    const QString path = m_dir.filePath(QStringLiteral("boundary.xls"));
    QVERIFY(saveBytes(path, buffer.data()));

    unsigned strings = 0;
    const Grid expected = {{"text:" + first}, {"text:" + next}, {"text:" + last}, {"text:" + first}};
    QCOMPARE(readXls(path, nullptr, &strings), shownByReader(expected));
    QCOMPARE(strings, 3u);
}

// Thousands of distinct strings of every length and script, some nearly as long as a record, so
// that many are split between records.
void TestReportExport::bigStringTable()
{
    // A fixed seed makes every run produce the same strings.
    QRandomGenerator random(20240304);
    const QList<QStringView> alphabets = {u"가나다라마바사아자차카타파하밥국김", u"abcdefghijklmnopqrstuvwxyz ,\"",
                                          u"éüßñøÆ", u"😀🍚"};
    ReportTable table;
    table.title = QStringLiteral("문자열");
    table.columns = {{QStringLiteral("TEXT"), QStringLiteral("내용"), ReportColumn::Type::Text, ReportColumn::Footer::None},
                     {QStringLiteral("N"), QStringLiteral("번호"), ReportColumn::Type::Integer, ReportColumn::Footer::None}};
    Grid expected = {{"text:내용", "text:번호"}};
    for (int i = 0; i < 4000; ++i) {
        // Every third string is Hangul; the others draw an alphabet at random.
        const QStringView alphabet = alphabets.at(i % 3 == 0 ? 0 : int(random.bounded(alphabets.size())));
        // Every 97th string is 2000 to 3999 units long, the rest 1 to 399.
        const int length = i % 97 == 0 ? int(random.bounded(2000, 4000)) : int(random.bounded(1, 400));
        // The index prefix makes every text distinct, so each takes its own entry in the string
        // table.
        QString text = QString::number(i) + u':';
        // The length is counted in UTF-16 units. A pair adds two, so a text may end one unit past
        // length.
        while (text.size() < length) {
            const int at = int(random.bounded(alphabet.size()));
            // Surrogate pairs stay whole.
            if (alphabet.at(at).isHighSurrogate())
                text += alphabet.mid(at, 2);
            else if (!alphabet.at(at).isLowSurrogate())
                text += alphabet.at(at);
        }
        table.rows << QVariantList{text, i};
        expected << QStringList{"text:" + text, QStringLiteral("number:%1").arg(i)};
    }
    const QString path = m_dir.filePath(QStringLiteral("strings.xls"));
    QVERIFY(saveBytes(path, exported(Format::Xls, table)));
    unsigned strings = 0;
    const Grid cells = readXls(path, nullptr, &strings);
    const Grid shown = shownByReader(expected);
    // Comparing row by row makes a failure name one row instead of printing the whole grid.
    QCOMPARE(cells.size(), shown.size());
    for (int row = 0; row < cells.size(); ++row)
        QCOMPARE(cells.at(row), shown.at(row));
    // 4000 texts plus 2 captions: 4002.
    QCOMPARE(strings, unsigned(expected.size() - 1 + 2)); // every text and the two captions
}

// A text longer than a cell holds is cut at 32,767 characters, never inside a surrogate pair.
void TestReportExport::longTextIsCut()
{
    ReportTable table;
    table.title = QStringLiteral("긴 글");
    table.columns = {{QStringLiteral("TEXT"), QStringLiteral("내용"), ReportColumn::Type::Text, ReportColumn::Footer::None}};
    const QString tooLong = QString(40000, u'긴');
    // 32766 letters, then a pair at units 32767 and 32768. A cut at 32767 would split the pair, so
    // the pair and the b after it are both dropped.
    const QString pairAtTheCut = QString(32766, u'a') + QStringLiteral("😀b");
    table.rows = {{tooLong}, {pairAtTheCut}};

    const QString path = m_dir.filePath(QStringLiteral("long.xlsx"));
    QVERIFY(saveBytes(path, exported(Format::Xlsx, table)));
    // The 40000-syllable text keeps its first 32767 units.
    const Grid expected = {{"text:내용"}, {"text:" + tooLong.left(32767)}, {"text:" + QString(32766, u'a')}};
    QCOMPARE(readXlsx(path).cells, expected);
}

// A sheet of all 65,536 rows is larger than the 109 FAT sectors the file header can point to.
void TestReportExport::fullSheet()
{
    constexpr int Columns = 10;
    Biff8Writer writer(QStringLiteral("가득"));
    // Each row holds 10 numbers, row * 100 + column.
    for (int row = 0; row < Biff8Writer::MaxRows; ++row) {
        for (int column = 0; column < Columns; ++column)
            QVERIFY(writer.setNumber(row, column, row * 100.0 + column, {}));
    }
    // One row past the limit fails with a message naming 65,536; one column past the limit fails
    // too.
    QVERIFY(!writer.setNumber(Biff8Writer::MaxRows, 0, 1, {}));
    QVERIFY(writer.errorString().contains(QStringLiteral("65,536")));
    QVERIFY(!writer.setNumber(0, Biff8Writer::MaxColumns, 1, {}));

    const QString path = m_dir.filePath(QStringLiteral("full.xls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY2(writer.write(file), qPrintable(writer.errorString()));
    file.close();
    // The header can point at 109 FAT sectors of 512 bytes, each listing 128 sectors, so 109 * 128
    // * 512 = 7,143,424 bytes; the file must be larger than that.
    QVERIFY(file.size() > 109 * 128 * 512);

    const Grid cells = readXls(path);
    QCOMPARE(cells.size(), Biff8Writer::MaxRows);
    // Rows at both ends and across the middle; the reader shows each number as a plain integer.
    for (int row : {0, 1, 4095, 40000, Biff8Writer::MaxRows - 1}) {
        QStringList expected;
        for (int column = 0; column < Columns; ++column)
            expected << QString::number(row * 100 + column);
        QCOMPARE(cells.at(row), expected);
    }
}

// Captions, 65,535 rows and a footer do not fit the 65,536 rows of an .xls sheet.
void TestReportExport::tooManyRowsForXls()
{
    ReportTable table = sampleTable();
    table.rows.clear();
    // MaxRows - 1 rows plus the caption row fill all MaxRows rows exactly.
    for (int i = 0; i < Biff8Writer::MaxRows - 1; ++i)
        table.rows << QVariantList{QDate(2024, 3, 4), QStringLiteral("김철수"), QString(), 1, QVariant(), QVariant()};

    // Without a footer, the table fits.
    table.hasFooter = false;
    QBuffer fits;
    fits.open(QIODevice::WriteOnly);
    const auto exporter = ReportExporter::create(Format::Xls);
    QVERIFY2(exporter->exportTo(fits, table), qPrintable(exporter->errorString()));

    table.hasFooter = true;
    QBuffer overflows;
    overflows.open(QIODevice::WriteOnly);
    // The footer would need one row more than the sheet has, so the export fails with a message
    // naming 65,536 and mentioning .xlsx.
    QVERIFY(!exporter->exportTo(overflows, table));
    QVERIFY2(exporter->errorString().contains(QStringLiteral("65,536")), qPrintable(exporter->errorString()));
    QVERIFY(exporter->errorString().contains(QStringLiteral(".xlsx")));
}

QTEST_MAIN(TestReportExport)
#include "test_reportexport.moc"
