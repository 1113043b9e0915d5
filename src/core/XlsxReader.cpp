#include "XlsxReader.h"

#include <QDir>
#include <QUrl>
#include <QXmlStreamReader>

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

// The text of a <t> element. Without xml:space="preserve" spaces at either end are layout, not text.
QString elementText(QXmlStreamReader &xml)
{
    const bool preserve = xml.attributes().value(XmlNamespace, QLatin1String("space")) == QLatin1String("preserve");
    QString text = xml.readElementText();
    if (!preserve) {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && isXmlSpace(text[begin]))
            ++begin;
        while (end > begin && isXmlSpace(text[end - 1]))
            --end;
        text = text.mid(begin, end - begin);
    }
    return decodeEscapes(text);
}

// The text of a shared string <si> or an inline string <is>: plain <t>, or rich-text runs <r><t>
// joined; phonetic runs <rPh> are reading aids, not text.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("t")) {
            text += elementText(xml);
        } else if (xml.name() == QLatin1String("r")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("t"))
                    text += elementText(xml);
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return text;
}

// Reads on to the next start element at any depth; false at the end of the part and when reading
// stops, also when the zip entry breaks off mid-part: the reader then only ever answers Invalid
// without reaching its end, so a loop on atEnd() would never finish.
bool nextStartElement(QXmlStreamReader &xml)
{
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument || xml.atEnd())
            return false;
    }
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

// One reading of one file: the package, the shared strings and the first error met.
class XlsxFile
{
public:
    XlsxFile(const QString &path, SheetRows &rows, const SpreadsheetReader::Progress &progress,
             const QString &damaged)
        : m_zip(path), m_shown(QDir::toNativeSeparators(path)), m_rows(rows), m_progress(progress),
          m_damaged(damaged)
    {
    }

    bool read();
    QString error() const { return m_error; }

private:
    using PartReader = bool (XlsxFile::*)(QXmlStreamReader &);

    bool has(const QString &part) { return m_zip.setCurrentFile(part, QuaZip::csInsensitive); }
    bool readPart(const QString &part, PartReader reader);
    bool readRelationships(const QString &part, QList<Relationship> *relationships);
    bool fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

    bool readRelationshipsXml(QXmlStreamReader &xml);
    bool readWorkbookXml(QXmlStreamReader &xml);
    bool readSharedStringsXml(QXmlStreamReader &xml);
    bool readSheetXml(QXmlStreamReader &xml);
    bool readSheetData(QXmlStreamReader &xml, int rowCount);
    bool readCell(QXmlStreamReader &xml, int row, int column);
    bool refuseReference(QStringView reference, Reference why);

    QuaZip m_zip;
    const QString m_shown;
    SheetRows &m_rows;
    const SpreadsheetReader::Progress &m_progress;
    const QString m_damaged;
    QString m_error;

    QList<Relationship> *m_relationships = nullptr;
    QString m_firstSheetId;
    bool m_sawSheet = false;
    QStringList m_sharedStrings;
};

bool XlsxFile::read()
{
    if (!m_zip.open(QuaZip::mdUnzip))
        return fail(m_damaged);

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
    if (hasRelationships) {
        for (const Relationship &relationship : std::as_const(workbookRelationships)) {
            if (relationship.id == m_firstSheetId)
                sheet = relationship.target;
            else if (relationship.type.endsWith(QLatin1String("/sharedStrings")) && sharedStrings.isEmpty())
                sharedStrings = relationship.target;
        }
    } else {
        sheet = folderOf(workbook) + QStringLiteral("worksheets/sheet1.xml");
        sharedStrings = folderOf(workbook) + QStringLiteral("sharedStrings.xml");
    }
    if (sheet.isEmpty() || !has(sheet))
        return fail(QStringLiteral("'%1' 파일에서 첫 번째 워크시트(%2)를 찾을 수 없습니다.")
                        .arg(m_shown, sheet.isEmpty() ? m_firstSheetId : sheet));
    if (!sharedStrings.isEmpty() && has(sharedStrings)
        && !readPart(sharedStrings, &XlsxFile::readSharedStringsXml))
        return false;
    return readPart(sheet, &XlsxFile::readSheetXml);
}

// Streams one part through reader, turning zip and XML faults into the file's error.
bool XlsxFile::readPart(const QString &part, PartReader reader)
{
    if (!has(part))
        return fail(m_damaged);
    QuaZipFile file(&m_zip);
    if (!file.open(QIODevice::ReadOnly))
        return fail(m_damaged);
    QXmlStreamReader xml(&file);
    const bool done = (this->*reader)(xml);
    if (file.getZipError() != UNZ_OK)
        return fail(m_damaged);
    if (xml.hasError()) {
        return fail(QStringLiteral("'%1' 파일의 %2 내용이 올바른 XML이 아닙니다(%3번째 줄).")
                        .arg(m_shown, part)
                        .arg(xml.lineNumber()));
    }
    if (!done)
        return false;
    // Only a part read to its end is checked against its checksum.
    file.close();
    if (file.getZipError() != UNZ_OK)
        return fail(m_damaged);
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

bool XlsxFile::readRelationshipsXml(QXmlStreamReader &xml)
{
    while (nextStartElement(xml)) {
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

// Only the first <sheet> counts; the rest of the workbook is not needed.
bool XlsxFile::readWorkbookXml(QXmlStreamReader &xml)
{
    while (nextStartElement(xml)) {
        if (xml.name() != QLatin1String("sheet"))
            continue;
        m_sawSheet = true;
        // r:id, in the transitional or the strict relationships namespace.
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
                m_firstSheetId = attribute.value().toString();
        }
        return true;
    }
    return true;
}

bool XlsxFile::readSharedStringsXml(QXmlStreamReader &xml)
{
    if (!xml.readNextStartElement())
        return true;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("si"))
            m_sharedStrings.append(richText(xml));
        else
            xml.skipCurrentElement();
    }
    return true;
}

bool XlsxFile::readSheetXml(QXmlStreamReader &xml)
{
    int rowCount = 0;
    while (nextStartElement(xml)) {
        if (xml.name() == QLatin1String("dimension"))
            rowCount = lastRowOf(xml.attributes().value(QLatin1String("ref")));
        else if (xml.name() == QLatin1String("sheetData"))
            return readSheetData(xml, rowCount); // what follows is page layout
    }
    return true;
}

bool XlsxFile::readSheetData(QXmlStreamReader &xml, int rowCount)
{
    if (m_progress)
        m_progress(0, rowCount);
    int row = 0; // 1-based, as in the file
    int rowsRead = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("row")) {
            xml.skipCurrentElement();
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
                xml.skipCurrentElement();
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
            if (!readCell(xml, cellRow, column))
                return false;
        }
    }
    const int last = qMax(rowCount, row);
    if (m_progress)
        m_progress(last, last);
    return true;
}

// Reads the <c> element the reader stands on and puts its value at row, column (1-based).
bool XlsxFile::readCell(QXmlStreamReader &xml, int row, int column)
{
    const QString type = xml.attributes().value(QLatin1String("t")).toString();
    QString value; // <v>: the value, or for a formula the value last calculated
    QString inlineText;
    bool hasInline = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("v")) {
            value = xml.readElementText();
        } else if (xml.name() == QLatin1String("is")) {
            inlineText = richText(xml);
            hasInline = true;
        } else {
            xml.skipCurrentElement(); // <f>, <extLst>
        }
    }
    if (xml.hasError())
        return true; // reported by readPart()

    QString text;
    if (type == QLatin1String("inlineStr")) {
        text = hasInline ? inlineText : value;
    } else if (value.isEmpty()) {
        return true;
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= m_sharedStrings.size())
            return fail(m_damaged);
        text = m_sharedStrings.at(index);
    } else if (type == QLatin1String("b")) {
        const QString flag = value.trimmed();
        text = flag == QLatin1String("1") || flag == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
    } else if (type == QLatin1String("str")) {
        text = decodeEscapes(value);
    } else if (type.isEmpty() || type == QLatin1String("n")) {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        text = ok ? SpreadsheetNumberText(number) : value;
    } else {
        text = value; // "e" errors as Excel shows them, "d" ISO dates
    }
    if (!text.isEmpty())
        SpreadsheetReader::setCell(m_rows, row - 1, column - 1, text);
    return true;
}

bool XlsxFile::refuseReference(QStringView reference, Reference why)
{
    if (why == Reference::BeyondLimits)
        return fail(QStringLiteral("'%1' 파일의 셀 위치 %2이(가) 엑셀의 한계(열 XFD, 행 1048576)를 넘습니다.")
                        .arg(m_shown, reference.toString()));
    return fail(QStringLiteral("'%1' 파일의 셀 위치 '%2'을(를) 읽을 수 없습니다.").arg(m_shown, reference.toString()));
}

} // namespace

bool XlsxReader::readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress)
{
    rows.clear();
    XlsxFile file(path, rows, progress, damagedError(path));
    return file.read() || fail(file.error());
}
