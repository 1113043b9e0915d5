#include "Biff8Writer.h"

#include "Biff8Records.h"
#include "CompoundFile.h"
#include "CompoundFileWriter.h"
#include "LittleEndianBytes.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace Biff8;

// The first 15 XFs are the style XFs Excel expects; the cell XFs follow, one per style in use,
// the default style first.
constexpr quint16 DefaultCellXf = 15;
constexpr quint16 RegularFont = 0;
constexpr quint16 BoldFont = 5; // font index 4 does not exist in BIFF: the fifth FONT record is 5


constexpr int FirstPaletteIndex = 8;
// Excel 97's standard colours at palette indices 8 to 63.
constexpr std::array<quint32, 56> StandardPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

void putRecord(QByteArray &stream, quint16 type, const QByteArray &data)
{
    Q_ASSERT(data.size() <= MaxRecordData);
    putU16(stream, type);
    putU16(stream, quint16(data.size()));
    stream.append(data);
}

// Texts of Latin-1 characters are stored one byte a character, all others in UTF-16LE.
bool fitsCompressed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

void putCharacters(QByteArray &out, QStringView text, bool compressed)
{
    for (QChar c : text) {
        if (compressed)
            putU8(out, quint8(c.unicode()));
        else
            putU16(out, c.unicode());
    }
}

// ShortXLUnicodeString (8-bit length) and XLUnicodeString (16-bit length).
void putShortString(QByteArray &out, const QString &text)
{
    const bool compressed = fitsCompressed(text);
    putU8(out, quint8(text.size()));
    putU8(out, compressed ? 0 : 1);
    putCharacters(out, text, compressed);
}

void putString(QByteArray &out, const QString &text)
{
    const bool compressed = fitsCompressed(text);
    putU16(out, quint16(text.size()));
    putU8(out, compressed ? 0 : 1);
    putCharacters(out, text, compressed);
}

QByteArray fontRecord(bool bold)
{
    QByteArray data;
    putU16(data, 220);            // height in twentieths of a point: 11 pt
    putU16(data, 0);              // not italic, not struck out
    putU16(data, 0x7FFF);         // automatic colour
    putU16(data, bold ? 700 : 400);
    putU16(data, 0);              // neither superscript nor subscript
    putU8(data, 0);               // not underlined
    putU8(data, 2);               // family: swiss
    putU8(data, 129);             // character set: Hangul
    putU8(data, 0);
    putShortString(data, QStringLiteral("맑은 고딕"));
    return data;
}

QByteArray formatRecord(quint16 index, const QString &code)
{
    QByteArray data;
    putU16(data, index);
    putString(data, code);
    return data;
}

// An XF record; paletteIndex is the fill colour or -1 for none.
QByteArray xfRecord(bool style, quint16 font, quint16 format, int paletteIndex)
{
    constexpr quint8 BottomAligned = 0x20;
    constexpr quint8 AllOwnAttributes = 0xFC;
    constexpr quint16 AutomaticPatternColours = 0x40 | (0x41 << 7);
    constexpr quint32 SolidPattern = 1u << 26;

    QByteArray data;
    putU16(data, font);
    putU16(data, format);
    // Locked; a style XF has no parent (0xFFF), a cell XF inherits from style XF 0.
    putU16(data, style ? 0xFFF5 : 0x0001);
    putU8(data, BottomAligned);
    putU8(data, 0); // no rotation
    putU8(data, 0); // no indent, no shrinking
    putU8(data, style ? 0 : AllOwnAttributes);
    putU32(data, 0); // no borders
    if (paletteIndex < 0) {
        putU32(data, 0);
        putU16(data, AutomaticPatternColours);
    } else {
        putU32(data, SolidPattern);
        putU16(data, quint16(paletteIndex | (0x41 << 7)));
    }
    return data;
}

int colourDistance(quint32 a, quint32 b)
{
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The shared string table: SST, cut into CONTINUE records as BIFF8 requires (a string's
// length and flags never split; its characters may, the next record then starts with a flags
// byte), and EXTSST, which points at every perBucket-th string by its offset in the stream.
void putStringTable(QByteArray &stream, const QStringList &strings, quint32 references)
{
    const int perBucket = std::max(8, int(strings.size() / 128) + 1);
    QList<std::pair<quint32, quint16>> buckets; // stream offset, offset inside the record

    QByteArray data;
    quint16 type = RecSst;
    putU32(data, references);
    putU32(data, quint32(strings.size()));
    auto flush = [&] {
        putRecord(stream, type, data);
        data.clear();
        type = RecContinue;
    };

    for (int i = 0; i < strings.size(); ++i) {
        const QString &text = strings.at(i);
        const bool compressed = fitsCompressed(text);
        const int unit = compressed ? 1 : 2;
        constexpr int HeaderSize = 3;
        if (data.size() + HeaderSize + (text.isEmpty() ? 0 : unit) > MaxRecordData)
            flush();
        if (i % perBucket == 0) {
            constexpr int RecordHeaderSize = 4;
            const qsizetype inRecord = RecordHeaderSize + data.size();
            buckets.append({quint32(stream.size() + inRecord), quint16(inRecord)});
        }
        putU16(data, quint16(text.size()));
        putU8(data, compressed ? 0 : 1);
        qsizetype done = 0;
        while (done < text.size()) {
            qsizetype room = (MaxRecordData - data.size()) / unit;
            if (room == 0) {
                flush();
                putU8(data, compressed ? 0 : 1);
                room = (MaxRecordData - 1) / unit;
            }
            const qsizetype take = std::min(room, text.size() - done);
            putCharacters(data, QStringView(text).mid(done, take), compressed);
            done += take;
        }
    }
    flush();

    QByteArray ext;
    putU16(ext, quint16(perBucket));
    for (const auto &[offset, inRecord] : buckets) {
        putU32(ext, offset);
        putU16(ext, inRecord);
        putU16(ext, 0);
    }
    putRecord(stream, RecExtSst, ext);
}

QByteArray bofRecord(quint16 substreamType)
{
    QByteArray data;
    putU16(data, 0x0600); // BIFF8
    putU16(data, substreamType);
    putU16(data, 0x0DBB); // build and year of Excel 97
    putU16(data, 0x07CC);
    putU32(data, 0);
    putU32(data, 0x06); // lowest version that reads every record: Excel 97
    return data;
}

} // namespace

Biff8Writer::Biff8Writer(const QString &sheetName)
    : ExcelSheetWriter(sheetName, MaxRows, MaxColumns, QStringLiteral("엑셀 97-2003 통합 문서(.xls)"),
                       QStringLiteral("엑셀 통합 문서(.xlsx)로 저장하십시오."))
{
}

QByteArray Biff8Writer::globals(const QList<Cell> &cells, qsizetype *sheetOffsetAt) const
{
    QByteArray stream;
    putRecord(stream, RecBof, bofRecord(0x0005));

    QByteArray codepage;
    putU16(codepage, 1200); // texts are UTF-16
    putRecord(stream, RecCodepage, codepage);

    QByteArray window;
    for (quint16 value : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258})
        putU16(window, value);
    putRecord(stream, RecWindow1, window);

    QByteArray dateMode;
    putU16(dateMode, 0); // 1900 date system
    putRecord(stream, RecDateMode, dateMode);

    for (int i = 0; i < 4; ++i)
        putRecord(stream, RecFont, fontRecord(false));
    putRecord(stream, RecFont, fontRecord(true));

    for (const ExcelOwnNumberFormat &format : ExcelOwnNumberFormats)
        putRecord(stream, RecFormat, formatRecord(quint16(format.index), QString::fromLatin1(format.code)));

    // Fill colours: a standard colour where one matches, otherwise a palette entry taken over
    // from the end of the palette.
    std::array<quint32, 56> palette = StandardPalette;
    bool paletteChanged = false;
    QHash<quint32, int> paletteIndexOf;
    int nextFree = int(palette.size()) - 1;
    for (const ExcelCellStyle &style : styles()) {
        if (!style.fill || paletteIndexOf.contains(*style.fill & 0xFFFFFF))
            continue;
        const quint32 rgb = *style.fill & 0xFFFFFF;
        const auto standard = std::find(StandardPalette.begin(), StandardPalette.end(), rgb);
        int slot;
        if (standard != StandardPalette.end()) {
            slot = int(standard - StandardPalette.begin());
        } else if (nextFree >= 0) {
            slot = nextFree--;
            palette[size_t(slot)] = rgb;
            paletteChanged = true;
        } else {
            slot = 0;
            for (int i = 1; i < int(palette.size()); ++i) {
                if (colourDistance(palette[size_t(i)], rgb) < colourDistance(palette[size_t(slot)], rgb))
                    slot = i;
            }
        }
        paletteIndexOf.insert(rgb, FirstPaletteIndex + slot);
    }

    for (int i = 0; i < DefaultCellXf; ++i)
        putRecord(stream, RecXf, xfRecord(true, RegularFont, 0, -1));
    for (const ExcelCellStyle &style : styles()) {
        putRecord(stream, RecXf,
                  xfRecord(false, style.bold ? BoldFont : RegularFont, quint16(ExcelNumberFormatIndex(style.format)),
                           style.fill ? paletteIndexOf.value(*style.fill & 0xFFFFFF) : -1));
    }

    QByteArray normal;
    putU16(normal, 0x8000); // built-in style on XF 0
    putU8(normal, 0);       // "Normal"
    putU8(normal, 0xFF);
    putRecord(stream, RecStyle, normal);

    if (paletteChanged) {
        QByteArray colours;
        putU16(colours, quint16(palette.size()));
        for (quint32 rgb : palette)
            putU32(colours, ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
        putRecord(stream, RecPalette, colours);
    }

    QByteArray boundSheet;
    putU32(boundSheet, 0); // the sheet's offset, filled in once the globals' size is known
    putU16(boundSheet, 0); // visible worksheet
    putShortString(boundSheet, sheetName());
    *sheetOffsetAt = stream.size() + 4;
    putRecord(stream, RecBoundSheet, boundSheet);

    const auto references = quint32(std::count_if(cells.begin(), cells.end(),
                                                   [](const Cell &cell) { return cell.kind == Kind::Text; }));
    putStringTable(stream, strings(), references);

    putRecord(stream, RecEof, {});
    return stream;
}

QByteArray Biff8Writer::sheet(const QList<Cell> &cells) const
{
    QByteArray stream;
    putRecord(stream, RecBof, bofRecord(0x0010));

    for (auto width = columnWidths().begin(); width != columnWidths().end(); ++width) {
        QByteArray info;
        putU16(info, quint16(width.key()));
        putU16(info, quint16(width.key()));
        putU16(info, quint16(width.value() * 256)); // 1/256 of a character
        putU16(info, DefaultCellXf);
        putU16(info, 0);
        putU16(info, 0);
        putRecord(stream, RecColInfo, info);
    }

    QByteArray dimensions;
    int lastRow = -1;
    int firstColumn = MaxColumns;
    int lastColumn = -1;
    for (const Cell &cell : cells) {
        lastRow = std::max(lastRow, cell.row);
        firstColumn = std::min(firstColumn, cell.column);
        lastColumn = std::max(lastColumn, cell.column);
    }
    const bool empty = cells.isEmpty();
    putU32(dimensions, empty ? 0 : quint32(cells.first().row));
    putU32(dimensions, quint32(lastRow + 1));
    putU16(dimensions, empty ? 0 : quint16(firstColumn));
    putU16(dimensions, quint16(lastColumn + 1));
    putU16(dimensions, 0);
    putRecord(stream, RecDimensions, dimensions);

    for (const Cell &cell : cells) {
        QByteArray data;
        putU16(data, quint16(cell.row));
        putU16(data, quint16(cell.column));
        putU16(data, quint16(DefaultCellXf + cell.style));
        switch (cell.kind) {
        case Kind::Text:
            putU32(data, cell.text);
            putRecord(stream, RecLabelSst, data);
            break;
        case Kind::Number:
            putDouble(data, cell.number);
            putRecord(stream, RecNumber, data);
            break;
        case Kind::Blank:
            putRecord(stream, RecBlank, data);
            break;
        }
    }

    QByteArray window;
    putU16(window, 0x06B6); // grid lines, headings, zeros, outline, selected, shown in page view
    putU16(window, 0);      // top row
    putU16(window, 0);      // left column
    putU16(window, 0x40);   // automatic grid line colour
    putU16(window, 0);
    putU16(window, 0);      // default zoom
    putU16(window, 0);
    putU32(window, 0);
    putRecord(stream, RecWindow2, window);

    putRecord(stream, RecEof, {});
    return stream;
}

QByteArray Biff8Writer::workbookStream() const
{
    const QList<Cell> all = cells();
    qsizetype sheetOffsetAt = 0;
    QByteArray stream = globals(all, &sheetOffsetAt);
    setU32(stream, sheetOffsetAt, quint32(stream.size()));
    stream.append(sheet(all));
    return stream;
}

bool Biff8Writer::write(QIODevice &device)
{
    setErrorString({});
    QByteArray stream = workbookStream();
    // A stream below the cutoff would live in the mini stream; padding it keeps the workbook in
    // plain sectors, as Excel writes it. Readers stop at the sheet's EOF record.
    if (stream.size() < CompoundFile::MiniStreamCutoff)
        stream.append(CompoundFile::MiniStreamCutoff - stream.size(), '\0');
    CompoundFileWriter file;
    file.addStream(QStringLiteral("Workbook"), stream);
    QString why;
    if (!file.write(device, &why)) {
        setErrorString(QStringLiteral("파일에 쓰지 못했습니다. %1").arg(why));
        return false;
    }
    return true;
}
