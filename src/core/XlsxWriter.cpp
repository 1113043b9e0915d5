/*
 * Builds an .xlsx workbook with one sheet from the cells, shared strings, styles and column widths
 * held by the ExcelSheetWriter base, and writes it to a device. write() packs every part into an
 * in-memory zip through Package, which stops writing after the first failed step. The zip bytes go
 * to the device only if the whole package succeeded. styleSheet() and sharedStrings() render the
 * parts that cells point into by index: a cell's style number selects a cellXfs entry and a text
 * cell's value selects a shared string. Both lists must therefore follow the order of styles() and
 * strings().
 */
#include "XlsxWriter.h"

#include <QBuffer>
#include <QIODevice>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <cmath>

namespace {

const char XmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Default namespace of the workbook, styles, shared strings and worksheet parts;
// RelationshipNamespace is bound to the r: prefix that the sheet's r:id uses.
const char MainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char RelationshipNamespace[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";


// Used only to spot an existing _xHHHH_ run in xmlText; either letter case counts.
bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Text for XML content and attributes. Characters XML cannot carry are written as Excel's
// _xHHHH_ escapes (and an underscore that would read as one is escaped itself); a carriage
// return as a character reference, since XML readers turn a plain CR LF into LF.
QByteArray xmlText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid high and low pair is copied as two code units; a surrogate on its own falls
        // through to the escape branch, so a lone U+D800 becomes "_xD800_".
        const bool pairStart = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pairStart) {
            out += c;
            out += text.at(++i);
        } else if (u == u'&') {
            out += QLatin1String("&amp;");
        } else if (u == u'<') {
            out += QLatin1String("&lt;");
        } else if (u == u'>') {
            out += QLatin1String("&gt;");
        } else if (u == u'"') {
            out += QLatin1String("&quot;");
        } else if (u == u'\r') {
            out += QLatin1String("&#13;");
        } else if ((u < 0x20 && u != u'\t' && u != u'\n') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            // Four upper-case hex digits padded with zeros, so U+0001 gives "_x0001_".
            out += QLatin1String("_x") + QString::number(uint(u), 16).rightJustified(4, u'0').toUpper() + u'_';
        } else if (u == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && isHex(text.at(i + 2))
                   && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5))
                   && text.at(i + 6) == u'_') {
            // Input "_x0041_" would otherwise read back as "A", so its underscore becomes
            // "_x005F_", giving "_x005F_x0041_".
            out += QLatin1String("_x005F_");
        } else {
            out += c;
        }
    }
    // Built as QString and converted once to UTF-8, the encoding XmlHead declares.
    return out.toUtf8();
}

// "A", "B", ... "Z", "AA", ... for columns counted from 0.
QByteArray columnName(int column)
{
    QByteArray name;
    // Bijective base 26: n is the column plus one, and each step takes (n - 1) % 26 as the next
    // letter from the right. Column 26 gives n 27 and letter A, then n 1 and letter A, so "AA";
    // column 701 gives "ZZ".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

QByteArray cellName(int row, int column)
{
    // Takes 0-based row and column and gives a 1-based reference, so row 0 with column 1 gives
    // "B1".
    return columnName(column) + QByteArray::number(row + 1);
}

QByteArray hexColour(quint32 rgb)
{
    // Only the low 24 bits are kept, behind an FF alpha byte in the ARGB form fgColor takes, so
    // 0x123456 gives "FF123456".
    return "FF" + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
}

// Writes the zip package part by part; the first failure is kept.
class Package
{
public:
    explicit Package(QIODevice *device)
        : m_zip(device)
    {
        // m_ok starts as whether the zip could be created on the device; once it is false, every
        // later step is skipped.
        m_ok = m_zip.open(QuaZip::mdCreate);
    }

    // Opens the next zip entry, or does nothing after an earlier failure; a failed open becomes
    // the kept failure.
    bool begin(const QString &name)
    {
        if (!m_ok)
            return false;
        m_ok = m_file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        return m_ok;
    }
    void write(const QByteArray &data)
    {
        // A short write counts as failure, after which later writes and begins do nothing.
        if (m_ok && m_file.write(data) != data.size())
            m_ok = false;
    }
    void end()
    {
        // Closed even after a failed write so the entry is not left open; a zip error on close
        // also marks failure.
        m_file.close();
        if (m_file.getZipError() != ZIP_OK)
            m_ok = false;
    }
    // Writes a whole part in one go; if begin fails, no write or end is attempted.
    void part(const QString &name, const QByteArray &data)
    {
        if (begin(name)) {
            write(data);
            end();
        }
    }
    bool finish()
    {
        // Closing the archive writes its directory; the result is false if any earlier step or the
        // close failed.
        m_zip.close();
        return m_ok && m_zip.getZipError() == ZIP_OK;
    }

private:
    QuaZip m_zip;
    // Declared after m_zip so the zip exists when the entry file is bound to it.
    QuaZipFile m_file{&m_zip};
    bool m_ok = false;
};

} // namespace

XlsxWriter::XlsxWriter(const QString &sheetName)
    : ExcelSheetWriter(sheetName, MaxRows, MaxColumns, QStringLiteral("엑셀 통합 문서(.xlsx)"))
{
}

void XlsxWriter::setTitle(const QString &title)
{
    m_title = title;
}

// Renders xl/styles.xml from styles(). Each ExcelCellStyle becomes one cellXfs entry in the same
// order, so a cell's style number indexes it directly.
QByteArray XlsxWriter::styleSheet() const
{
    QByteArray xml = XmlHead;
    xml += QByteArray("<styleSheet xmlns=\"") + MainNamespace + "\">";
    // Custom number formats are declared first so that xf entries can reference their ids.
    xml += "<numFmts count=\"" + QByteArray::number(int(std::size(ExcelOwnNumberFormats))) + "\">";
    for (const ExcelOwnNumberFormat &format : ExcelOwnNumberFormats)
        xml += "<numFmt numFmtId=\"" + QByteArray::number(format.index) + "\" formatCode=\"" + format.code + "\"/>";
    xml += "</numFmts>";
    const QByteArray font = "<sz val=\"11\"/><name val=\"" + xmlText(u"맑은 고딕")
                          + "\"/><family val=\"2\"/><charset val=\"129\"/>";
    // Font 0 is the regular font and font 1 is the same font in bold; style.bold picks between
    // them.
    xml += "<fonts count=\"2\"><font>" + font + "</font><font><b/>" + font + "</font></fonts>";

    // Fills 0 and 1 are the two every workbook has; the colours in use follow.
    QList<quint32> colours;
    for (const ExcelCellStyle &style : styles()) {
        // Colours are compared without the top byte and kept in first-use order. Fills 0xFF0000,
        // 0x00FF00 and 0xFF0000 give two solid fills, used as ids 2, 3 and 2.
        if (style.fill && !colours.contains(*style.fill & 0xFFFFFF))
            colours << (*style.fill & 0xFFFFFF);
    }
    xml += "<fills count=\"" + QByteArray::number(colours.size() + 2) + "\">"
         + "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (quint32 colour : colours)
        xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + hexColour(colour)
             + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    xml += "</fills>";

    xml += "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    // One xf per style, style 0 included, so the count equals styles().size().
    xml += "<cellXfs count=\"" + QByteArray::number(styles().size()) + "\">";
    for (const ExcelCellStyle &style : styles()) {
        const int format = ExcelNumberFormatIndex(style.format);
        // The colour was recorded above, so any style with a fill gets an id of at least 2; a
        // style without one uses fill 0.
        const int fill = style.fill ? int(colours.indexOf(*style.fill & 0xFFFFFF)) + 2 : 0;
        xml += "<xf numFmtId=\"" + QByteArray::number(format) + "\" fontId=\"" + QByteArray::number(style.bold ? 1 : 0)
             + "\" fillId=\"" + QByteArray::number(fill) + "\" borderId=\"0\" xfId=\"0\"";
        // Apply flags are set only for the parts that differ from the defaults.
        if (format != 0)
            xml += " applyNumberFormat=\"1\"";
        if (style.bold)
            xml += " applyFont=\"1\"";
        if (fill != 0)
            xml += " applyFill=\"1\"";
        xml += "/>";
    }
    xml += "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
           "</styleSheet>";
    return xml;
}

// The shared string table lists strings() in order, so a text cell's stored index picks its entry.
QByteArray XlsxWriter::sharedStrings() const
{
    const QList<Cell> all = cells();
    // count is the number of text cells that refer into the table; uniqueCount is the number of
    // entries. Three text cells sharing two strings give 3 and 2.
    const auto references = std::count_if(all.begin(), all.end(), [](const Cell &cell) { return cell.kind == Kind::Text; });
    QByteArray xml = XmlHead;
    xml += QByteArray("<sst xmlns=\"") + MainNamespace + "\" count=\"" + QByteArray::number(references)
         + "\" uniqueCount=\"" + QByteArray::number(strings().size()) + "\">";
    for (const QString &text : strings())
        xml += "<si><t xml:space=\"preserve\">" + xmlText(text) + "</t></si>";
    xml += "</sst>";
    return xml;
}

bool XlsxWriter::write(QIODevice &device)
{
    // Cleared first so that a successful call leaves no earlier error behind.
    setErrorString({});
    const QList<Cell> all = cells();

    // The zip is built in memory, and the device receives nothing unless the whole package
    // finished.
    QBuffer zipped;
    zipped.open(QIODevice::ReadWrite);
    Package package(&zipped);

    package.part(QStringLiteral("[Content_Types].xml"),
                 QByteArray(XmlHead)
                     + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                       "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                       "</Types>");
    package.part(QStringLiteral("_rels/.rels"),
                 QByteArray(XmlHead)
                     + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                       "</Relationships>");
    package.part(QStringLiteral("docProps/core.xml"),
                 QByteArray(XmlHead)
                     + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                     + xmlText(m_title) + "</dc:title></cp:coreProperties>");
    package.part(QStringLiteral("xl/workbook.xml"),
                 QByteArray(XmlHead) + "<workbook xmlns=\"" + MainNamespace + "\" xmlns:r=\"" + RelationshipNamespace
                     + "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" + xmlText(sheetName())
                     + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    package.part(QStringLiteral("xl/_rels/workbook.xml.rels"),
                 QByteArray(XmlHead)
                     + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                       "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                       "</Relationships>");
    package.part(QStringLiteral("xl/styles.xml"), styleSheet());
    package.part(QStringLiteral("xl/sharedStrings.xml"), sharedStrings());

    // The sheet goes into the zip in pieces, so a big one is never held whole as text.
    if (package.begin(QStringLiteral("xl/worksheets/sheet1.xml"))) {
        QByteArray xml = XmlHead;
        xml += QByteArray("<worksheet xmlns=\"") + MainNamespace + "\" xmlns:r=\"" + RelationshipNamespace + "\">";
        QByteArray dimension = "A1";
        // The range runs from the first and last cells' rows and the extreme columns, which relies
        // on cells() being ordered by row, as the row grouping below does too. Cells in rows 0 to
        // 9 and columns 1 to 3 give "B1:D10"; no cells leaves "A1".
        if (!all.isEmpty()) {
            // Starts at the column limit so that any cell's column is lower or equal.
            int firstColumn = MaxColumns;
            int lastColumn = 0;
            for (const Cell &cell : all) {
                firstColumn = std::min(firstColumn, cell.column);
                lastColumn = std::max(lastColumn, cell.column);
            }
            dimension = cellName(all.first().row, firstColumn) + ':' + cellName(all.last().row, lastColumn);
        }
        xml += "<dimension ref=\"" + dimension + "\"/>"
             + "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
             + "<sheetFormatPr defaultRowHeight=\"16.5\"/>";
        if (!columnWidths().isEmpty()) {
            xml += "<cols>";
            for (auto width = columnWidths().begin(); width != columnWidths().end(); ++width) {
                // Width keys are 0-based columns; each one gets its own col element spanning a
                // single 1-based column.
                const QByteArray column = QByteArray::number(width.key() + 1);
                xml += "<col min=\"" + column + "\" max=\"" + column + "\" width=\"" + QByteArray::number(width.value())
                     + "\" customWidth=\"1\"/>";
            }
            xml += "</cols>";
        }
        xml += "<sheetData>";
        int row = -1;
        for (const Cell &cell : all) {
            // A new row element opens whenever the row number changes and closes the previous one;
            // row -1 means no row is open yet.
            if (cell.row != row) {
                if (row >= 0)
                    xml += "</row>";
                row = cell.row;
                xml += "<row r=\"" + QByteArray::number(row + 1) + "\">";
            }
            xml += "<c r=\"" + cellName(cell.row, cell.column) + '"';
            // Style 0 is the default xf, so its s attribute is left out.
            if (cell.style != 0)
                xml += " s=\"" + QByteArray::number(cell.style) + '"';
            // Text cells store their shared-string index with t="s". Finite numbers are written
            // with 17 significant digits so the double reads back unchanged. NaN, infinities and
            // any other kind become an empty cell that still keeps its style.
            if (cell.kind == Kind::Text)
                xml += " t=\"s\"><v>" + QByteArray::number(cell.text) + "</v></c>";
            else if (cell.kind == Kind::Number && std::isfinite(cell.number))
                xml += "><v>" + QByteArray::number(cell.number, 'g', 17) + "</v></c>";
            else
                xml += "/>";
            // Once the buffer passes 1 MiB (1 << 20 bytes), its text goes into the zip entry and
            // the buffer starts over.
            if (xml.size() > (1 << 20)) {
                package.write(xml);
                xml.clear();
            }
        }
        // Closes the last row only if one was opened.
        if (row >= 0)
            xml += "</row>";
        xml += "</sheetData>"
               "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
               "</worksheet>";
        package.write(xml);
        package.end();
    }

    // A failed part, the sheet included, ends here, and nothing reaches the device.
    if (!package.finish()) {
        setErrorString(QStringLiteral("엑셀 통합 문서(.xlsx)를 압축하지 못했습니다."));
        return false;
    }
    // zipped.data() is the whole archive, copied in a single write; a short write is reported with
    // the device's own error text.
    const QByteArray &bytes = zipped.data();
    if (device.write(bytes) != bytes.size()) {
        setErrorString(QStringLiteral("파일에 쓰지 못했습니다. %1").arg(device.errorString()));
        return false;
    }
    return true;
}
