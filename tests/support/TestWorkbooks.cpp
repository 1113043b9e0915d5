/*
 * Builds test spreadsheets byte by byte. BIFF8 records (little-endian type, length, data) are
 * gathered by Biff8Workbook::stream, whose BOUNDSHEET records point at the sheets, and stored in a
 * compound file. The .xlsx side writes a minimal package with QuaZip. Each part comes from a
 * PartWriter that streams into the open zip entry, so large sheets are never built in memory.
 */
#include "TestWorkbooks.h"

#include "Biff8Records.h"
#include "CompoundFileWriter.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <quazip.h>
#include <quazipfile.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace TestWorkbooks {

namespace {

using namespace Biff8;

// Lays out the 16-bit type, the 16-bit data length and the data. For example, type 0x0010 with
// three data bytes starts with 10 00 03 00.
QByteArray record(quint16 type, const QByteArray &data)
{
    return u16(type) + u16(quint16(data.size())) + data;
}

// stream() passes substream 0x0005 for the globals and 0x0010 for each sheet.
QByteArray bof(quint16 version, quint16 substream)
{
    return record(RecBof, u16(version) + u16(substream) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6));
}

} // namespace

QByteArray u16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

QByteArray u32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Copies the double's bits into an integer before the byte order is set, so 1.0 becomes 00 00 00
// 00 00 00 F0 3F.
QByteArray f64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    return QByteArray(bytes, 8);
}

QByteArray cellAt(int row, int column, int xf)
{
    return u16(quint16(row)) + u16(quint16(column)) + u16(quint16(xf));
}

QByteArray unicodeString(const QString &text)
{
    // Characters take one byte each only when every one is below 0x100; otherwise all take two.
    // "ab" gives 02 00 00 61 62, and an empty string gives 00 00 00.
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    QByteArray bytes = u16(quint16(text.size())) + char(latin1 ? 0 : 1);
    for (QChar c : text)
        bytes += latin1 ? QByteArray(1, char(c.unicode())) : u16(c.unicode());
    return bytes;
}

QList<Record> sharedStrings(const QStringList &strings)
{
    // A string's length and flags stay with its first character; its characters may go on in a
    // CONTINUE record, which then starts with a flags byte.
    QList<Record> records{{RecSst, u32(quint32(strings.size())) + u32(quint32(strings.size()))}};
    for (const QString &text : strings) {
        const QByteArray whole = unicodeString(text);
        const bool wide = whole.at(2) == 1;
        const qsizetype unit = wide ? 2 : 1;
        // The three-byte head plus the first character must fit in the current record. Otherwise
        // the string starts in a fresh, empty CONTINUE record.
        if (records.last().data.size() + 3 + unit > MaxRecordData)
            records.append(Record{RecContinue, QByteArray()});
        records.last().data += whole.left(3);
        for (qsizetype at = 3; at < whole.size();) {
            // Room is rounded down to whole characters, so a 16-bit character is never split. With
            // 5 bytes left and wide text, room is 4.
            const qsizetype room = (MaxRecordData - records.last().data.size()) / unit * unit;
            if (room == 0) {
                // This CONTINUE record repeats the flags byte, and the loop retries with the new
                // room.
                records.append(Record{RecContinue, QByteArray(1, char(wide ? 1 : 0))});
                continue;
            }
            const qsizetype take = std::min(room, whole.size() - at);
            records.last().data += whole.mid(at, take);
            at += take;
        }
    }
    return records;
}

QList<Record> cellFormats(int dateFormat)
{
    const auto xf = [](int format, bool style) {
        // Each XF holds 20 bytes: font 0, the format index, a word that differs between style and
        // cell XFs, and 14 zero bytes.
        return u16(0) + u16(quint16(format)) + u16(style ? 0xFFF5 : 0x0001) + QByteArray(14, '\0');
    };
    QList<Record> records;
    for (int i = 0; i < 15; ++i)
        records.append({RecXf, xf(0, true)});
    records.append({RecXf, xf(0, false)});
    records.append({RecXf, xf(dateFormat, false)});
    return records;
}

QByteArray Biff8Workbook::stream() const
{
    QByteArray globalsPart = bof(version, 0x0005);
    for (const Record &r : globals)
        globalsPart += record(r.type, r.data);
    QList<qsizetype> offsetAt;
    for (const SheetPart &sheet : sheets) {
        // Marks where this sheet's BOUNDSHEET data begins, just past its 4-byte header. Its first
        // four bytes are a zero placeholder for the sheet's offset.
        offsetAt.append(globalsPart.size() + 4);
        QByteArray name = QByteArray(1, char(sheet.name.size())) + char(1);
        for (QChar c : sheet.name)
            name += u16(c.unicode());
        globalsPart += record(RecBoundSheet, u32(0) + char(0) + char(sheet.kind) + name);
    }
    globalsPart += record(RecEof, {});
    QByteArray stream = globalsPart;
    for (int i = 0; i < sheets.size(); ++i) {
        // Each sheet's offset is the position of its BOF. For the first sheet, that is the size of
        // the whole globals part.
        qToLittleEndian(quint32(stream.size()), stream.data() + offsetAt.at(i));
        stream += bof(version, 0x0010);
        for (const Record &r : sheets.at(i).records)
            stream += record(r.type, r.data);
        stream += record(RecEof, {});
    }
    return stream;
}

bool writeCompoundFile(const QString &path, const QList<std::pair<QString, QByteArray>> &streams)
{
    CompoundFileWriter writer;
    for (const auto &[name, data] : streams)
        writer.addStream(name, data);
    QFile file(path);
    QString error;
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && writer.write(file, &error);
}

bool writeXls(const QString &path, const Biff8Workbook &workbook)
{
    return writeCompoundFile(path, {{QStringLiteral("Workbook"), workbook.stream()}});
}

namespace {

const QByteArray Xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QByteArray Main = QByteArrayLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QByteArray Rel = QByteArrayLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QByteArray PackageRel = QByteArrayLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

bool writePart(QuaZip &zip, const QString &name, const PartWriter &writer)
{
    QuaZipFile part(&zip);
    // The entry is deflated at the fastest level. A failed open returns before the writer runs.
    if (!part.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_SPEED))
        return false;
    const bool written = writer(part);
    part.close();
    // Success needs both the writer's result and a clean close of the entry, which flushes it.
    return written && part.getZipError() == ZIP_OK;
}

PartWriter bytes(const QByteArray &content)
{
    return [content](QIODevice &part) { return part.write(content) == content.size(); };
}

} // namespace

bool writeXlsx(const QString &path, const XlsxParts &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // The relationship ids are fixed: rId1 is the sheet, rId2 the shared strings and rId3 the
    // styles. Each optional part is listed only when its writer is set.
    QByteArray relationships = "<Relationship Id=\"rId1\" Type=\"" + Rel
                               + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (parts.sharedStrings)
        relationships += "<Relationship Id=\"rId2\" Type=\"" + Rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (parts.styles)
        relationships += "<Relationship Id=\"rId3\" Type=\"" + Rel + "/styles\" Target=\"styles.xml\"/>";
    const QByteArray workbookProperties = parts.date1904 ? "<workbookPr date1904=\"1\"/>" : "";
    // The parts are written in order, and && stops at the first failure. The optional parts below
    // follow only if everything before them succeeded.
    bool written =
        writePart(zip, QStringLiteral("_rels/.rels"),
                  bytes(Xml + "<Relationships xmlns=\"" + PackageRel + "\"><Relationship Id=\"rId1\" Type=\"" + Rel
                        + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"))
        && writePart(zip, QStringLiteral("xl/workbook.xml"),
                     bytes(Xml + "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rel + "\">" + workbookProperties
                           + "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"))
        && writePart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
                     bytes(Xml + "<Relationships xmlns=\"" + PackageRel + "\">" + relationships + "</Relationships>"))
        && writePart(zip, QStringLiteral("xl/worksheets/sheet1.xml"), parts.sheet);
    if (written && parts.sharedStrings)
        written = writePart(zip, QStringLiteral("xl/sharedStrings.xml"), parts.sharedStrings);
    if (written && parts.styles)
        written = writePart(zip, QStringLiteral("xl/styles.xml"), parts.styles);
    // The zip is closed even after a failure, and its error state after closing also decides the
    // result.
    zip.close();
    return written && zip.getZipError() == ZIP_OK;
}

PartWriter sheetXml(const std::function<bool(QIODevice &part)> &rowsWriter)
{
    // rowsWriter is copied into the returned writer, which wraps its output in the worksheet and
    // sheetData tags. It fails if any of the three writes fails.
    return [rowsWriter](QIODevice &part) {
        const QByteArray head = Xml + "<worksheet xmlns=\"" + Main + "\"><sheetData>";
        const QByteArray tail = "</sheetData></worksheet>";
        return part.write(head) == head.size() && rowsWriter(part) && part.write(tail) == tail.size();
    };
}

} // namespace TestWorkbooks
