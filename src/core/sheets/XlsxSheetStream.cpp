/*
 * Builds a one-sheet Excel workbook (.xlsx) in memory from cells supplied in row order, then
 * copies the finished zip to a device. The caller may set column widths and the used range, then
 * adds text, number and blank cells at strictly increasing positions. The first cell, or finish,
 * opens the zip and writes the sheet header, so those settings must come before it. Sheet XML is
 * buffered and flushed into the open zip entry in pieces of about 1 MiB. Texts and styles are
 * gathered into de-duplicated lists whose positions become the cells' shared-string and style
 * indexes, and finish adds the remaining parts before writing the bytes out.
 */
#include "XlsxSheetStream.h"

#include "ExcelValues.h"

#include <QIODevice>

#include <quazip.h>
#include <quazipfile.h>

#include <cmath>

namespace {

const char XmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char MainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char RelationshipNamespace[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Size past which buffered sheet XML is written to the zip entry; the flush follows the cell that
// crosses it, so pieces run slightly over 1 MiB.
constexpr qsizetype SheetPiece = 1 << 20;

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
        // A valid high/low pair is copied unchanged, so only unpaired surrogates reach the escape
        // branch below.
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
            out += QLatin1String("_x") + QString::number(uint(u), 16).rightJustified(4, u'0').toUpper() + u'_';
        } else if (u == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && isHex(text.at(i + 2))
                   && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5))
                   && text.at(i + 6) == u'_') {
            // Reached when an underscore starts text shaped like an escape, e.g. _x0041_; writing
            // _x005F_ for it makes a reader return the literal text instead of decoding it. The i
            // + 6 bound keeps all six lookahead reads in range.
            out += QLatin1String("_x005F_");
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

// "A", "B", ... "Z", "AA", ... for columns counted from 0.
QByteArray columnName(int column)
{
    QByteArray name;
    // Bijective base 26: each step takes the letter for (n - 1) % 26, then continues with (n - 1)
    // / 26. Column 27 gives n = 28 and letter B, then n = 1 and letter A, so AB; column 25 gives
    // Z.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

QByteArray cellName(int row, int column)
{
    // Row and column are 0-based, so (0, 0) is A1.
    return columnName(column) + QByteArray::number(row + 1);
}

QByteArray hexColour(quint32 rgb)
{
    // ARGB with alpha fixed at FF; the top byte of rgb is dropped, so 0x123456 becomes FF123456.
    return "FF" + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
}

} // namespace

XlsxSheetStream::XlsxSheetStream(const QString &sheetName, const QString &title)
    : m_sheetName(ExcelSheetName(sheetName))
    , m_title(title)
{
}

XlsxSheetStream::~XlsxSheetStream() = default;

void XlsxSheetStream::setColumnWidths(const QMap<int, double> &widths)
{
    m_widths = widths;
}

void XlsxSheetStream::setUsedRange(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    // Only begin emits this, so a call made after the first cell leaves the file unchanged.
    m_dimension = cellName(firstRow, firstColumn) + ':' + cellName(lastRow, lastColumn);
}

bool XlsxSheetStream::begin()
{
    m_started = true;
    // The whole zip is built in m_zipped and copied to the caller's device only by finish.
    m_zipped.open(QIODevice::ReadWrite);
    m_zip = std::make_unique<QuaZip>(&m_zipped);
    m_ok = m_zip->open(QuaZip::mdCreate);
    m_file = std::make_unique<QuaZipFile>(m_zip.get());
    // The sheet entry stays open while cells arrive, and the other parts are written only after
    // finish closes it.
    m_ok = m_ok && m_file->open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/worksheets/sheet1.xml")));
    m_sheet = XmlHead;
    m_sheet += QByteArray("<worksheet xmlns=\"") + MainNamespace + "\" xmlns:r=\"" + RelationshipNamespace + "\">";
    if (!m_dimension.isEmpty())
        m_sheet += "<dimension ref=\"" + m_dimension + "\"/>";
    m_sheet += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
               "<sheetFormatPr defaultRowHeight=\"16.5\"/>";
    if (!m_widths.isEmpty()) {
        m_sheet += "<cols>";
        for (auto width = m_widths.cbegin(); width != m_widths.cend(); ++width) {
            // Width keys are 0-based columns while col min/max are 1-based, so key 0 is written as
            // column 1.
            const QByteArray column = QByteArray::number(width.key() + 1);
            m_sheet += "<col min=\"" + column + "\" max=\"" + column + "\" width=\"" + QByteArray::number(width.value())
                     + "\" customWidth=\"1\"/>";
        }
        m_sheet += "</cols>";
    }
    m_sheet += "<sheetData>";
    return m_ok;
}

void XlsxSheetStream::writeSheet(const QByteArray &xml)
{
    // Once a write fails, m_ok stays false and later pieces are dropped, so the failure surfaces
    // in finish.
    if (m_ok && m_file->write(xml) != xml.size())
        m_ok = false;
}

int XlsxSheetStream::styleIndex(const ExcelCellStyle &style)
{
    // Linear search keeps one entry per distinct style. Its position is the cellXfs index, because
    // styleSheet emits m_styles in the same order.
    qsizetype at = m_styles.indexOf(style);
    if (at < 0) {
        at = m_styles.size();
        m_styles.append(style);
    }
    return int(at);
}

bool XlsxSheetStream::addCell(int row, int column, const ExcelCellStyle &style, const QByteArray &content)
{
    // Cells must arrive in row-major order with no repeats. A row before the current one, a column
    // not after the last one in the same row, or a position outside the sheet limits is refused,
    // and the message gives the 1-based row and column.
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns || row < m_row
        || (row == m_row && column <= m_column)) {
        m_errorString = QStringLiteral("엑셀 통합 문서(.xlsx)에 넣을 수 없는 칸입니다: %1행 %2열").arg(row + 1).arg(column + 1);
        return false;
    }
    // The zip is opened on the first accepted cell, so settings made before it still reach the
    // sheet header.
    if (!m_started && !begin()) {
        m_errorString = QStringLiteral("엑셀 통합 문서(.xlsx)를 압축하지 못했습니다.");
        return false;
    }
    if (row != m_row) {
        if (m_row >= 0)
            m_sheet += "</row>";
        m_sheet += "<row r=\"" + QByteArray::number(row + 1) + "\">";
        m_row = row;
    }
    m_column = column;
    m_sheet += "<c r=\"" + cellName(row, column) + '"';
    const int s = styleIndex(style);
    // Style index 0 is the default xf, so the attribute is left out for it; index 0 belongs to
    // whichever style was added first.
    if (s != 0)
        m_sheet += " s=\"" + QByteArray::number(s) + '"';
    // content must supply the rest of the c element after the r and s attributes, e.g. "/>" or
    // "><v>1.5</v></c>".
    m_sheet += content;
    // Flushing here bounds memory for large sheets; splitting a row across pieces is harmless
    // because the entry is one stream.
    if (m_sheet.size() > SheetPiece) {
        writeSheet(m_sheet);
        m_sheet.clear();
    }
    return true;
}

bool XlsxSheetStream::addText(int row, int column, const QString &text, const ExcelCellStyle &style)
{
    QString stored = text;
    if (stored.size() > ExcelSheetWriter::MaxTextLength) // never between the halves of a surrogate pair
        stored.truncate(stored.at(ExcelSheetWriter::MaxTextLength - 1).isHighSurrogate()
                            ? ExcelSheetWriter::MaxTextLength - 1
                            : ExcelSheetWriter::MaxTextLength);
    // Identical texts share one index; a new text takes the next index, which is the current list
    // size.
    auto found = m_stringIndex.constFind(stored);
    const int index = found != m_stringIndex.constEnd() ? found.value() : int(m_strings.size());
    if (!addCell(row, column, style, " t=\"s\"><v>" + QByteArray::number(index) + "</v></c>"))
        return false;
    // A new text is recorded only after addCell accepts the cell, so a refused cell leaves no
    // unused entry.
    if (found == m_stringIndex.constEnd()) {
        m_stringIndex.insert(stored, index);
        m_strings.append(stored);
    }
    // Counts every text cell, repeats included, for the sst count attribute.
    ++m_stringReferences;
    return true;
}

bool XlsxSheetStream::addNumber(int row, int column, double value, const ExcelCellStyle &style)
{
    // NaN and infinities have no cell value, so they become a blank cell that keeps the style.
    if (!std::isfinite(value))
        return addBlank(row, column, style);
    // 17 significant digits reproduce any double exactly; 0.1 is written as 0.10000000000000001.
    return addCell(row, column, style, "><v>" + QByteArray::number(value, 'g', 17) + "</v></c>");
}

bool XlsxSheetStream::addBlank(int row, int column, const ExcelCellStyle &style)
{
    return addCell(row, column, style, "/>");
}

void XlsxSheetStream::part(const QString &name, const QByteArray &data)
{
    if (!m_ok)
        return;
    QuaZipFile file(m_zip.get());
    m_ok = file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) && file.write(data) == data.size();
    file.close();
    // The zip status is checked after close, which completes the entry.
    m_ok = m_ok && file.getZipError() == ZIP_OK;
}

QByteArray XlsxSheetStream::styleSheet() const
{
    QByteArray xml = XmlHead;
    xml += QByteArray("<styleSheet xmlns=\"") + MainNamespace + "\">";
    xml += "<numFmts count=\"" + QByteArray::number(int(std::size(ExcelOwnNumberFormats))) + "\">";
    for (const ExcelOwnNumberFormat &format : ExcelOwnNumberFormats)
        xml += "<numFmt numFmtId=\"" + QByteArray::number(format.index) + "\" formatCode=\"" + format.code + "\"/>";
    xml += "</numFmts>";
    const QByteArray font = "<sz val=\"11\"/><name val=\"" + xmlText(u"맑은 고딕")
                          + "\"/><family val=\"2\"/><charset val=\"129\"/>";
    xml += "<fonts count=\"2\"><font>" + font + "</font><font><b/>" + font + "</font></fonts>";

    // Fills 0 and 1 are the two every workbook has; the colours in use follow.
    QList<quint32> colours;
    for (const ExcelCellStyle &style : m_styles) {
        // Colours are compared on their low 24 bits only, so values that differ only in the top
        // byte share one fill.
        if (style.fill && !colours.contains(*style.fill & 0xFFFFFF))
            colours << (*style.fill & 0xFFFFFF);
    }
    // Fill ids 0 and 1 are fixed, so colour k gets fill id k + 2. Fills FF0000, 00FF00 and FF0000
    // get ids 2, 3 and 2.
    xml += "<fills count=\"" + QByteArray::number(colours.size() + 2) + "\">"
         + "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (quint32 colour : colours)
        xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + hexColour(colour)
             + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    xml += "</fills>";

    xml += "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    // One xf per entry of m_styles, in order, so the s index from styleIndex selects the matching
    // xf.
    xml += "<cellXfs count=\"" + QByteArray::number(m_styles.size()) + "\">";
    for (const ExcelCellStyle &style : m_styles) {
        const int format = ExcelNumberFormatIndex(style.format);
        const int fill = style.fill ? int(colours.indexOf(*style.fill & 0xFFFFFF)) + 2 : 0;
        xml += "<xf numFmtId=\"" + QByteArray::number(format) + "\" fontId=\"" + QByteArray::number(style.bold ? 1 : 0)
             + "\" fillId=\"" + QByteArray::number(fill) + "\" borderId=\"0\" xfId=\"0\"";
        // Apply flags are set only for properties that differ from the defaults; font 1 is the
        // bold copy of font 0.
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

QByteArray XlsxSheetStream::sharedStrings() const
{
    QByteArray xml = XmlHead;
    // count is the number of text cells and uniqueCount the number of distinct texts.
    xml += QByteArray("<sst xmlns=\"") + MainNamespace + "\" count=\"" + QByteArray::number(m_stringReferences)
         + "\" uniqueCount=\"" + QByteArray::number(m_strings.size()) + "\">";
    // xml:space preserve keeps leading and trailing spaces in each text.
    for (const QString &text : m_strings)
        xml += "<si><t xml:space=\"preserve\">" + xmlText(text) + "</t></si>";
    xml += "</sst>";
    return xml;
}

bool XlsxSheetStream::finish(QIODevice &device)
{
    // With no cells added, begin still runs, so the workbook gets an empty sheet.
    if (!m_started)
        begin();
    if (m_row >= 0)
        m_sheet += "</row>";
    m_sheet += "</sheetData>"
               "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
               "</worksheet>";
    writeSheet(m_sheet);
    m_sheet.clear();
    // The sheet entry must be closed before part opens the next entry in the same zip.
    m_file->close();
    m_ok = m_ok && m_file->getZipError() == ZIP_OK;

    // The content types must list each part written below under the same names, or the package
    // will not open.
    part(QStringLiteral("[Content_Types].xml"),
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
    part(QStringLiteral("_rels/.rels"),
         QByteArray(XmlHead)
             + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
               "</Relationships>");
    part(QStringLiteral("docProps/core.xml"),
         QByteArray(XmlHead)
             + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
             + xmlText(m_title) + "</dc:title></cp:coreProperties>");
    // r:id rId1 resolves through workbook.xml.rels, written next, to the sheet entry.
    part(QStringLiteral("xl/workbook.xml"),
         QByteArray(XmlHead) + "<workbook xmlns=\"" + MainNamespace + "\" xmlns:r=\"" + RelationshipNamespace
             + "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" + xmlText(m_sheetName)
             + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    part(QStringLiteral("xl/_rels/workbook.xml.rels"),
         QByteArray(XmlHead)
             + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
               "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
               "</Relationships>");
    part(QStringLiteral("xl/styles.xml"), styleSheet());
    part(QStringLiteral("xl/sharedStrings.xml"), sharedStrings());
    m_zip->close();
    // Nothing reaches the device unless every entry and the zip itself closed without error.
    if (!m_ok || m_zip->getZipError() != ZIP_OK) {
        m_errorString = QStringLiteral("엑셀 통합 문서(.xlsx)를 압축하지 못했습니다.");
        return false;
    }
    const QByteArray &bytes = m_zipped.data();
    if (device.write(bytes) != bytes.size()) {
        m_errorString = QStringLiteral("파일에 쓰지 못했습니다. %1").arg(device.errorString());
        return false;
    }
    return true;
}
