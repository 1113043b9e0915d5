// The .xlsx reader: workbook, shared strings, styles and the sheet's cells, each part read within
// its bounds; the parts share the reader's limits and errors, so they stay in one unit.
#include "XlsxReader.h"

#include "BoundedXmlReader.h"
#include "SheetBuilder.h"
#include "SheetNumberFormat.h"

#include <QDir>
#include <QHash>
#include <QUrl>

#include <quazip.h>
#include <quazipfile.h>

namespace {

// Excel's limits: column XFD, row 1048576. A reference beyond them is refused before anything is
// allocated for it.
constexpr int MaxColumns = 16384;
constexpr int MaxRows = 1048576;

const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

struct Relationship
{
    QString id;
    QString type;
    QString target; // resolved to a part name
};

// The folder of a part with its slash ("xl/" for "xl/workbook.xml"), empty at the package root.
QString folderOf(const QString &part)
{
    return part.left(part.lastIndexOf(QLatin1Char('/')) + 1);
}

// The relationship part that belongs to a part ("" is the package itself).
QString relationshipsOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// A relationship target to a part name: absolute ("/xl/worksheets/sheet1.xml") from the package
// root, anything else from the source part's folder.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString path = decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1) : folderOf(sourcePart) + decoded;
    return QDir::cleanPath(path);
}

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Excel writes characters XML cannot carry as "_xHHHH_" ("_x000D_" for a carriage return, "_x005F_"
// for an underscore that would otherwise start such an escape).
QString decodeEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x')
            && text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                decoded += QChar(code);
                i += 6;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

bool isTrue(QStringView value)
{
    return value == QLatin1String("1") || value == QLatin1String("true");
}

enum class Reference { Valid, Malformed, BeyondLimits };

// "C7" to column 3, row 7 (both 1-based).
Reference parseReference(QStringView reference, int *row, int *column)
{
    qsizetype i = 0;
    qint64 col = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        const char16_t c = QChar::toUpper(reference[i].unicode());
        if (c < u'A' || c > u'Z')
            return Reference::Malformed;
        if (col <= MaxColumns)
            col = col * 26 + (c - u'A' + 1);
    }
    if (i == 0 || i == reference.size())
        return Reference::Malformed;
    qint64 rowNumber = 0;
    for (; i < reference.size(); ++i) {
        if (!reference[i].isDigit() || reference[i].unicode() > u'9')
            return Reference::Malformed;
        if (rowNumber <= MaxRows)
            rowNumber = rowNumber * 10 + (reference[i].unicode() - u'0');
    }
    if (rowNumber == 0)
        return Reference::Malformed;
    if (col > MaxColumns || rowNumber > MaxRows)
        return Reference::BeyondLimits;
    *row = int(rowNumber);
    *column = int(col);
    return Reference::Valid;
}

// The last row of a <dimension ref="A1:O5">; 0 when it says nothing usable.
int lastRowOf(QStringView ref)
{
    const qsizetype colon = ref.indexOf(QLatin1Char(':'));
    int row = 0;
    int column = 0;
    return parseReference(colon < 0 ? ref : ref.mid(colon + 1), &row, &column) == Reference::Valid ? row : 0;
}

// One reading of one file: the package, the workbook's formats and strings, the first error met.
class XlsxFile
{
public:
    XlsxFile(const QString &path, Sheet &sheet, const SpreadsheetReader::Progress &progress)
        : m_zip(path), m_path(path), m_shown(QDir::toNativeSeparators(path)), m_builder(sheet, path),
          m_progress(progress)
    {
    }

    bool read();
    QString error() const { return m_error; }

private:
    using PartReader = bool (XlsxFile::*)(BoundedXmlReader &);

    bool has(const QString &part) { return m_zip.setCurrentFile(part, QuaZip::csInsensitive); }
    bool readPart(const QString &part, PartReader reader);
    bool readRelationships(const QString &part, QList<Relationship> *relationships);
    bool fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }
    bool damaged() { return fail(SpreadsheetReader::damagedError(m_path)); }

    bool readRelationshipsXml(BoundedXmlReader &xml);
    bool readWorkbookXml(BoundedXmlReader &xml);
    bool readStylesXml(BoundedXmlReader &xml);
    bool readSharedStringsXml(BoundedXmlReader &xml);
    bool readSheetXml(BoundedXmlReader &xml);
    bool readSheetData(BoundedXmlReader &xml, int rowCount);
    bool readCell(BoundedXmlReader &xml, int row, int column);
    bool readMerge(QStringView range);
    bool richText(BoundedXmlReader &xml, QString *text);
    bool elementText(BoundedXmlReader &xml, QString *text);
    bool refuseReference(QStringView reference, Reference why);
    SheetNumberFormat::Kind formatOf(QStringView style) const;

    QuaZip m_zip;
    const QString m_path;
    const QString m_shown;
    SheetBuilder m_builder;
    const SpreadsheetReader::Progress &m_progress;
    QString m_error;
    qint64 m_budget = SpreadsheetReader::MaxUncompressedBytes; // unpacked bytes left for all parts

    QList<Relationship> *m_relationships = nullptr;
    QString m_firstSheetId;
    bool m_sawSheet = false;
    QHash<quint16, SheetNumberFormat::Kind> m_numberFormats; // the workbook's own, by id
    QList<SheetNumberFormat::Kind> m_cellFormats;            // by cell style (xf) index
    QStringList m_sharedStrings;
    qint64 m_sharedStringBytes = 0;
};

bool XlsxFile::read()
{
    if (!m_zip.open(QuaZip::mdUnzip))
        return damaged();

    // The package's own relationships name the workbook part; xl/workbook.xml is where every
    // spreadsheet program puts it.
    QString workbook = QStringLiteral("xl/workbook.xml");
    QList<Relationship> packageRelationships;
    if (!readRelationships(QString(), &packageRelationships))
        return false;
    for (const Relationship &relationship : std::as_const(packageRelationships)) {
        if (relationship.type.endsWith(QLatin1String("/officeDocument"))) {
            workbook = relationship.target;
            break;
        }
    }
    if (!has(workbook))
        return fail(QStringLiteral("'%1' 파일에 통합 문서(%2)가 없습니다. 엑셀 통합 문서(.xlsx)인지 확인해 주십시오.")
                        .arg(m_shown, workbook));

    QList<Relationship> workbookRelationships;
    const bool hasRelationships = has(relationshipsOf(workbook));
    if (!readRelationships(workbook, &workbookRelationships) || !readPart(workbook, &XlsxFile::readWorkbookXml))
        return false;
    if (!m_sawSheet)
        return fail(QStringLiteral("'%1' 파일에 워크시트가 없습니다.").arg(m_shown));

    QString sheet;
    QString sharedStrings;
    QString styles;
    if (hasRelationships) {
        for (const Relationship &relationship : std::as_const(workbookRelationships)) {
            if (relationship.id == m_firstSheetId)
                sheet = relationship.target;
            else if (relationship.type.endsWith(QLatin1String("/sharedStrings")) && sharedStrings.isEmpty())
                sharedStrings = relationship.target;
            else if (relationship.type.endsWith(QLatin1String("/styles")) && styles.isEmpty())
                styles = relationship.target;
        }
    } else {
        sheet = folderOf(workbook) + QStringLiteral("worksheets/sheet1.xml");
        sharedStrings = folderOf(workbook) + QStringLiteral("sharedStrings.xml");
        styles = folderOf(workbook) + QStringLiteral("styles.xml");
    }
    if (sheet.isEmpty() || !has(sheet))
        return fail(QStringLiteral("'%1' 파일에서 첫 번째 워크시트(%2)를 찾을 수 없습니다.")
                        .arg(m_shown, sheet.isEmpty() ? m_firstSheetId : sheet));
    if (!styles.isEmpty() && has(styles) && !readPart(styles, &XlsxFile::readStylesXml))
        return false;
    if (!sharedStrings.isEmpty() && has(sharedStrings) && !readPart(sharedStrings, &XlsxFile::readSharedStringsXml))
        return false;
    return readPart(sheet, &XlsxFile::readSheetXml);
}

// Streams one part through reader, turning zip faults, XML faults and bounds into the file's error.
bool XlsxFile::readPart(const QString &part, PartReader reader)
{
    if (!has(part))
        return damaged();
    // The size the zip states is all the unzipping gives; a part that states more than is left of
    // the budget is refused before a byte is unpacked.
    QuaZipFileInfo64 info;
    if (!m_zip.getCurrentFileInfo(&info))
        return damaged();
    if (qint64(info.uncompressedSize) > m_budget || info.uncompressedSize > quint64(SpreadsheetReader::MaxUncompressedBytes))
        return fail(SpreadsheetReader::tooLargeError(m_path));
    QuaZipFile file(&m_zip);
    if (!file.open(QIODevice::ReadOnly))
        return damaged();
    BoundedXmlReader xml(file, m_budget);
    const bool done = (this->*reader)(xml);
    if (file.getZipError() != UNZ_OK)
        return damaged();
    switch (xml.error()) {
    case BoundedXmlReader::Error::None:
        break;
    case BoundedXmlReader::Error::Xml:
        return fail(QStringLiteral("'%1' 파일의 %2 내용이 올바른 XML이 아닙니다(%3번째 줄).")
                        .arg(m_shown, part)
                        .arg(xml.lineNumber()));
    case BoundedXmlReader::Error::Device:
        return damaged();
    case BoundedXmlReader::Error::TooLarge:
        return fail(SpreadsheetReader::tooLargeError(m_path));
    case BoundedXmlReader::Error::TooDeep:
        return fail(SpreadsheetReader::tooDeepError(m_path));
    case BoundedXmlReader::Error::TooLong:
        return fail(SpreadsheetReader::textTooLongError(m_path));
    }
    if (!done)
        return false;
    // Only a part read to its end is checked against its checksum.
    file.close();
    if (file.getZipError() != UNZ_OK)
        return damaged();
    return true;
}

bool XlsxFile::readRelationships(const QString &part, QList<Relationship> *relationships)
{
    const QString name = relationshipsOf(part);
    if (!has(name))
        return true;
    m_relationships = relationships;
    const bool read = readPart(name, &XlsxFile::readRelationshipsXml);
    // Targets are relative to the part the relationships belong to.
    for (Relationship &relationship : *relationships)
        relationship.target = resolveTarget(part, relationship.target);
    m_relationships = nullptr;
    return read;
}

bool XlsxFile::readRelationshipsXml(BoundedXmlReader &xml)
{
    while (xml.nextStartElement()) {
        if (xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        m_relationships->append(Relationship{attributes.value(QLatin1String("Id")).toString(),
                                             attributes.value(QLatin1String("Type")).toString(),
                                             attributes.value(QLatin1String("Target")).toString()});
    }
    return true;
}

// The date system (<workbookPr date1904>) and the first <sheet>; the rest is not needed.
bool XlsxFile::readWorkbookXml(BoundedXmlReader &xml)
{
    while (xml.nextStartElement()) {
        if (xml.name() == QLatin1String("workbookPr")) {
            m_builder.setDate1904(isTrue(xml.attributes().value(QLatin1String("date1904"))));
        } else if (xml.name() == QLatin1String("sheet")) {
            m_sawSheet = true;
            // r:id, in the transitional or the strict relationships namespace.
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
                    m_firstSheetId = attribute.value().toString();
            }
            return true;
        }
    }
    return true;
}

// The workbook's own number formats (<numFmts>) and the format of each cell style (<cellXfs>).
bool XlsxFile::readStylesXml(BoundedXmlReader &xml)
{
    if (!xml.nextStartElement())
        return true;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("numFmts")) {
            while (xml.readNextStartElement()) {
                bool ok = false;
                const QXmlStreamAttributes attributes = xml.attributes();
                const ushort id = attributes.value(QLatin1String("numFmtId")).toUShort(&ok);
                if (xml.name() == QLatin1String("numFmt") && ok)
                    m_numberFormats.insert(id, SheetNumberFormat::ofCode(attributes.value(QLatin1String("formatCode"))));
                xml.skipCurrentElement();
            }
        } else if (xml.name() == QLatin1String("cellXfs")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("xf")) {
                    bool ok = false;
                    const ushort id = xml.attributes().value(QLatin1String("numFmtId")).toUShort(&ok);
                    m_cellFormats.append(!ok ? SheetNumberFormat::Kind::Number
                                             : m_numberFormats.value(id, SheetNumberFormat::ofBuiltIn(id)));
                }
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return true;
}

SheetNumberFormat::Kind XlsxFile::formatOf(QStringView style) const
{
    bool ok = false;
    const qsizetype index = style.toLongLong(&ok);
    return ok && index >= 0 && index < m_cellFormats.size() ? m_cellFormats.at(index) : SheetNumberFormat::Kind::Number;
}

bool XlsxFile::readSharedStringsXml(BoundedXmlReader &xml)
{
    if (!xml.nextStartElement())
        return true;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("si")) {
            if (!xml.skipCurrentElement())
                return false;
            continue;
        }
        if (m_sharedStrings.size() >= SpreadsheetReader::MaxSharedStrings)
            return fail(SpreadsheetReader::tooManyStringsError(m_path));
        QString text;
        if (!richText(xml, &text))
            return false;
        m_sharedStringBytes += text.size() * qint64(sizeof(QChar));
        if (m_sharedStringBytes > SpreadsheetReader::MaxSharedStringBytes)
            return fail(SpreadsheetReader::tooManyStringsError(m_path));
        m_sharedStrings.append(text);
    }
    return true;
}

// The text of a <t> element. Without xml:space="preserve" spaces at either end are layout, not text.
bool XlsxFile::elementText(BoundedXmlReader &xml, QString *text)
{
    const bool preserve = xml.attributes().value(XmlNamespace, QLatin1String("space")) == QLatin1String("preserve");
    QString read = xml.readElementText();
    if (xml.error() != BoundedXmlReader::Error::None)
        return false;
    if (!preserve) {
        qsizetype begin = 0;
        qsizetype end = read.size();
        while (begin < end && isXmlSpace(read[begin]))
            ++begin;
        while (end > begin && isXmlSpace(read[end - 1]))
            --end;
        read = read.mid(begin, end - begin);
    }
    *text += decodeEscapes(read);
    if (text->size() > SpreadsheetReader::MaxTextLength)
        return fail(SpreadsheetReader::textTooLongError(m_path));
    return true;
}

// The text of a shared string <si> or an inline string <is>: plain <t>, or rich-text runs <r><t>
// joined; phonetic runs <rPh> are reading aids, not text.
bool XlsxFile::richText(BoundedXmlReader &xml, QString *text)
{
    while (xml.readNextStartElement()) {
        bool read = true;
        if (xml.name() == QLatin1String("t")) {
            read = elementText(xml, text);
        } else if (xml.name() == QLatin1String("r")) {
            while (read && xml.readNextStartElement())
                read = xml.name() == QLatin1String("t") ? elementText(xml, text) : xml.skipCurrentElement();
        } else {
            read = xml.skipCurrentElement();
        }
        if (!read)
            return false;
    }
    return xml.error() == BoundedXmlReader::Error::None;
}

bool XlsxFile::readSheetXml(BoundedXmlReader &xml)
{
    int rowCount = 0;
    while (xml.nextStartElement()) {
        if (xml.name() == QLatin1String("dimension")) {
            rowCount = lastRowOf(xml.attributes().value(QLatin1String("ref")));
        } else if (xml.name() == QLatin1String("sheetData")) {
            if (!readSheetData(xml, rowCount))
                return false;
        } else if (xml.name() == QLatin1String("mergeCell")) {
            if (!readMerge(xml.attributes().value(QLatin1String("ref"))))
                return false;
        }
    }
    if (xml.error() != BoundedXmlReader::Error::None)
        return false;
    return m_builder.finish() || fail(m_builder.error());
}

bool XlsxFile::readMerge(QStringView range)
{
    const qsizetype colon = range.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true; // one cell merges with nothing
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    Reference why = parseReference(range.left(colon), &firstRow, &firstColumn);
    if (why == Reference::Valid)
        why = parseReference(range.mid(colon + 1), &lastRow, &lastColumn);
    if (why != Reference::Valid)
        return refuseReference(range, why);
    return m_builder.addMerge(firstRow - 1, lastRow - 1, firstColumn - 1, lastColumn - 1) || fail(m_builder.error());
}

bool XlsxFile::readSheetData(BoundedXmlReader &xml, int rowCount)
{
    if (m_progress)
        m_progress(0, rowCount);
    int row = 0; // 1-based, as in the file
    int rowsRead = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("row")) {
            if (!xml.skipCurrentElement())
                return false;
            continue;
        }
        const QXmlStreamAttributes rowAttributes = xml.attributes();
        const QStringView rowNumber = rowAttributes.value(QLatin1String("r"));
        if (rowNumber.isEmpty()) {
            if (row >= MaxRows)
                return refuseReference(QStringLiteral("%1행").arg(qint64(row) + 1), Reference::BeyondLimits);
            ++row;
        } else {
            bool ok = false;
            const qlonglong number = rowNumber.toLongLong(&ok);
            if (!ok || number < 1)
                return refuseReference(QStringLiteral("%1행").arg(rowNumber), Reference::Malformed);
            if (number > MaxRows)
                return refuseReference(QStringLiteral("%1행").arg(rowNumber), Reference::BeyondLimits);
            row = int(number);
        }
        if (m_progress && ++rowsRead % SpreadsheetReader::ProgressRowStep == 0)
            m_progress(row, qMax(rowCount, row));

        // A cell without r follows the one before it.
        int cellRow = row;
        int column = 0;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("c")) {
                if (!xml.skipCurrentElement())
                    return false;
                continue;
            }
            const QXmlStreamAttributes cellAttributes = xml.attributes();
            const QStringView reference = cellAttributes.value(QLatin1String("r"));
            if (reference.isEmpty()) {
                if (column >= MaxColumns)
                    return refuseReference(QStringLiteral("%1열").arg(column + 1), Reference::BeyondLimits);
                ++column;
            } else {
                const Reference parsed = parseReference(reference, &cellRow, &column);
                if (parsed != Reference::Valid)
                    return refuseReference(reference, parsed);
            }
            // A cell past the kept columns is not looked at, only passed.
            if (column > SpreadsheetReader::MaxColumns ? !xml.skipCurrentElement() : !readCell(xml, cellRow, column))
                return false;
        }
        if (xml.error() != BoundedXmlReader::Error::None)
            return false;
    }
    if (xml.error() != BoundedXmlReader::Error::None)
        return false;
    const int last = qMax(rowCount, row);
    if (m_progress)
        m_progress(last, last);
    return true;
}

// Reads the <c> element the reader stands on and puts its value at row, column (1-based).
bool XlsxFile::readCell(BoundedXmlReader &xml, int row, int column)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView type = attributes.value(QLatin1String("t"));
    QString value; // <v>: the value, or for a formula the value last calculated
    QString inlineText;
    bool hasInline = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("v")) {
            value = xml.readElementText();
        } else if (xml.name() == QLatin1String("is")) {
            if (!richText(xml, &inlineText))
                return false;
            hasInline = true;
        } else if (!xml.skipCurrentElement()) { // <f>, <extLst>
            return false;
        }
    }
    if (xml.error() != BoundedXmlReader::Error::None)
        return false;

    const int r = row - 1;
    const int c = column - 1;
    bool put = true;
    if (type == QLatin1String("inlineStr")) {
        put = m_builder.setText(r, c, hasInline ? inlineText : value);
    } else if (value.isEmpty()) {
        return true;
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= m_sharedStrings.size())
            return damaged();
        put = m_builder.setText(r, c, m_sharedStrings.at(index), true);
    } else if (type == QLatin1String("b")) {
        put = m_builder.setText(r, c, isTrue(value.trimmed()) ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (type == QLatin1String("str")) {
        put = m_builder.setText(r, c, decodeEscapes(value));
    } else if (type.isEmpty() || type == QLatin1String("n")) {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        put = ok ? m_builder.setNumber(r, c, number, formatOf(attributes.value(QLatin1String("s"))))
                 : m_builder.setText(r, c, value);
    } else {
        put = m_builder.setText(r, c, value); // "e" errors as Excel shows them, "d" ISO dates
    }
    return put || fail(m_builder.error());
}

bool XlsxFile::refuseReference(QStringView reference, Reference why)
{
    if (why == Reference::BeyondLimits)
        return fail(QStringLiteral("'%1' 파일의 셀 위치 %2이(가) 엑셀의 한계(열 XFD, 행 1048576)를 넘습니다.")
                        .arg(m_shown, reference.toString()));
    return fail(QStringLiteral("'%1' 파일의 셀 위치 '%2'을(를) 읽을 수 없습니다.").arg(m_shown, reference.toString()));
}

} // namespace

bool XlsxReader::readFirstSheet(const QString &path, Sheet &sheet, const Progress &progress)
{
    XlsxFile file(path, sheet, progress);
    if (file.read())
        return true;
    sheet = Sheet();
    return fail(file.error());
}
