/*
 * Collects named streams in memory and, on write(), lays out a whole compound file in one pass.
 * Streams of at least the mini-stream cutoff get chains of full sectors. Smaller non-empty ones
 * are packed into the mini stream, which is stored in full sectors together with its mini FAT. The
 * FAT, any DIFAT sectors and the directory come after them, and every sector number is fixed
 * before any byte is written, so the order in which the parts are written must match that
 * numbering. The directory holds the root entry, then one entry per stream in adding order, linked
 * as a balanced search tree under the root.
 */
#include "CompoundFileWriter.h"

#include "CompoundFile.h"
#include "LittleEndianBytes.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <functional>

using namespace CompoundFile;

namespace {

constexpr int SectorShift = 9;
constexpr int SectorSize = 1 << SectorShift;
constexpr int MiniSectorSize = 1 << MiniSectorShift;
constexpr int EntriesPerSector = SectorSize / 4;

int sectorsFor(qsizetype bytes, int sectorSize)
{
    // Rounds up: 1000 bytes in 512-byte sectors give (1000 + 511) / 512 = 2, and zero bytes give
    // 0.
    return int((bytes + sectorSize - 1) / sectorSize);
}

void padTo(QByteArray &bytes, int size, char fill = '\0')
{
    // Appends only enough fill to reach the next multiple: 1000 bytes padded to 512 get 24 more
    // and end at 1024, while 1024 bytes get (512 - 0) % 512 = 0.
    bytes.append((size - bytes.size() % size) % size, fill);
}

// Appends a chain of `count` sectors numbered from the table's current end.
void appendChain(QList<quint32> &table, int count)
{
    // Each entry names the next sector and the last one is EndOfChain: with 3 entries already
    // there and count 2, indices 3 and 4 get 4 and EndOfChain. A count of 0 adds nothing.
    const auto first = quint32(table.size());
    for (int i = 0; i < count; ++i)
        table.append(i + 1 < count ? first + quint32(i) + 1 : EndOfChain);
}

// Siblings in a storage form a search tree ordered by name length, then by the upper-case names.
bool nameLess(const QString &a, const QString &b)
{
    return a.size() != b.size() ? a.size() < b.size() : a.toUpper() < b.toUpper();
}

QByteArray unusedEntry()
{
    QByteArray entry(DirectoryEntrySize, '\0');
    setU32(entry, LeftSiblingAt, NoEntry);
    setU32(entry, RightSiblingAt, NoEntry);
    setU32(entry, ChildAt, NoEntry);
    return entry;
}

QByteArray entry(const QString &name, EntryType type, quint32 child, quint32 start, quint32 size)
{
    QByteArray bytes = unusedEntry();
    // The name is cut so that a terminating zero character still fits in the name field; the rest
    // of the field stays zero from unusedEntry.
    const QString shown = name.left(NameFieldSize / 2 - 1);
    for (int i = 0; i < shown.size(); ++i)
        qToLittleEndian(shown.at(i).unicode(), bytes.data() + 2 * i);
    // The length is in bytes: a four-character name gives (4 + 1) * 2 = 10.
    qToLittleEndian(quint16((shown.size() + 1) * 2), bytes.data() + NameLengthAt); // terminator included
    bytes[TypeAt] = char(type);
    bytes[ColourAt] = 1; // black
    setU32(bytes, ChildAt, child);
    setU32(bytes, StartSectorAt, start);
    setU32(bytes, StreamSizeAt, size);
    return bytes;
}

} // namespace

void CompoundFileWriter::addStream(const QString &name, const QByteArray &data)
{
    m_streams.append({name, data});
}

bool CompoundFileWriter::write(QIODevice &device, QString *error) const
{
    // Sectors: the large streams, the mini stream, the mini FAT, the FAT, DIFAT sectors (only when
    // the header's 109 FAT slots do not suffice), the directory.
    QList<quint32> fat;
    QList<quint32> miniFat;
    // A start is a FAT sector number for a large stream and a mini FAT index for a small one. It
    // stays EndOfChain for an empty stream, which both loops below skip.
    QList<quint32> starts(m_streams.size(), EndOfChain);
    QByteArray sectors;
    QByteArray miniStream;
    for (int i = 0; i < m_streams.size(); ++i) {
        const QByteArray &data = m_streams.at(i).data;
        if (data.size() < MiniStreamCutoff)
            continue;
        // The FAT's current end is also the next sector's number, because `sectors` grows by one
        // sector for each FAT entry.
        starts[i] = quint32(fat.size());
        appendChain(fat, sectorsFor(data.size(), SectorSize));
        sectors.append(data);
        padTo(sectors, SectorSize);
    }
    for (int i = 0; i < m_streams.size(); ++i) {
        const QByteArray &data = m_streams.at(i).data;
        if (data.isEmpty() || data.size() >= MiniStreamCutoff)
            continue;
        // Mini sector numbers count within the mini stream, not within the file.
        starts[i] = quint32(miniFat.size());
        appendChain(miniFat, sectorsFor(data.size(), MiniSectorSize));
        miniStream.append(data);
        padTo(miniStream, MiniSectorSize);
    }
    quint32 miniStreamStart = EndOfChain;
    quint32 firstMiniFat = EndOfChain;
    int miniFatSectors = 0;
    if (!miniFat.isEmpty()) {
        miniStreamStart = quint32(fat.size());
        appendChain(fat, sectorsFor(miniStream.size(), SectorSize));
        sectors.append(miniStream);
        padTo(sectors, SectorSize);

        firstMiniFat = quint32(fat.size());
        // Four bytes per mini FAT entry: 200 mini sectors give 800 bytes, which take 2 sectors.
        miniFatSectors = sectorsFor(miniFat.size() * 4, SectorSize);
        appendChain(fat, miniFatSectors);
        QByteArray table;
        for (quint32 next : std::as_const(miniFat))
            putU32(table, next);
        while (table.size() % SectorSize != 0)
            putU32(table, FreeSector);
        sectors.append(table);
    }

    const int entryCount = 1 + int(m_streams.size());
    const int directorySectors = sectorsFor(qsizetype(entryCount) * DirectoryEntrySize, SectorSize);
    const int dataSectors = int(fat.size());
    int fatSectors = 1;
    int difatSectors = 0;
    // The FAT must also number its own sectors, the DIFAT sectors and the directory, so these
    // counts feed back into the total. The loop repeats until a pass changes nothing. With 200
    // data sectors and 1 directory sector, 1 FAT sector gives a total of 202 sectors, which needs
    // 2 FAT sectors; 203 sectors still need 2, so the loop stops.
    for (;;) {
        const int total = dataSectors + fatSectors + difatSectors + directorySectors;
        const int needFat = sectorsFor(total, EntriesPerSector);
        const int over = std::max(0, needFat - HeaderFatSlots);
        // Each DIFAT sector lists EntriesPerSector - 1 FAT sectors and links to the next one, so
        // this rounds over / 127 up: 1 to 127 extra FAT sectors need 1 DIFAT sector, and 128 need
        // 2.
        const int needDifat = (over + EntriesPerSector - 2) / (EntriesPerSector - 1);
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // These numbers follow the order of writing below (data, FAT, DIFAT, directory), with sector 0
    // being the first sector after the header.
    const int firstFat = dataSectors;
    const int firstDifat = firstFat + fatSectors;
    const int firstDirectory = firstDifat + difatSectors;
    fat.append(QList<quint32>(fatSectors, FatSector));
    fat.append(QList<quint32>(difatSectors, DifatSector));
    appendChain(fat, directorySectors);
    // The last FAT sector is filled out with FreeSector, so the FAT covers whole sectors.
    fat.resize(qsizetype(fatSectors) * EntriesPerSector, FreeSector);

    QByteArray header = Signature;
    header.append(16, '\0'); // class id
    putU16(header, 0x003E);  // minor version
    putU16(header, 0x0003);  // major version 3: 512-byte sectors
    putU16(header, 0xFFFE);  // little endian
    putU16(header, SectorShift);
    putU16(header, MiniSectorShift);
    header.append(6, '\0');
    putU32(header, 0); // directory sectors (always 0 in version 3)
    putU32(header, quint32(fatSectors));
    putU32(header, quint32(firstDirectory));
    putU32(header, 0); // transactions unused
    putU32(header, quint32(MiniStreamCutoff));
    putU32(header, firstMiniFat);
    putU32(header, quint32(miniFatSectors));
    putU32(header, difatSectors > 0 ? quint32(firstDifat) : EndOfChain);
    putU32(header, quint32(difatSectors));
    // The header itself lists the first FAT sectors; its unused slots hold FreeSector.
    for (int i = 0; i < HeaderFatSlots; ++i)
        putU32(header, i < fatSectors ? quint32(firstFat + i) : FreeSector);

    QByteArray fatBytes;
    for (quint32 next : std::as_const(fat))
        putU32(fatBytes, next);

    QByteArray difat;
    for (int d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < EntriesPerSector - 1; ++i) {
            // Lists the FAT sectors that come after those the header lists, EntriesPerSector - 1
            // per DIFAT sector; unused slots in the last DIFAT sector hold FreeSector.
            const int fatIndex = HeaderFatSlots + d * (EntriesPerSector - 1) + i;
            putU32(difat, fatIndex < fatSectors ? quint32(firstFat + fatIndex) : FreeSector);
        }
        putU32(difat, d + 1 < difatSectors ? quint32(firstDifat + d + 1) : EndOfChain);
    }

    // The root's children as a balanced search tree: entry i + 1 is stream i.
    QList<int> order(m_streams.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices rather than entries keeps each stream's directory ID at its adding position
    // plus one.
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return nameLess(m_streams.at(a).name, m_streams.at(b).name); });
    QList<QByteArray> entries;
    for (int i = 0; i < m_streams.size(); ++i)
        entries.append(entry(m_streams.at(i).name, CompoundFile::Stream, NoEntry, starts.at(i), quint32(m_streams.at(i).data.size())));
    // Makes the middle of a sorted range the subtree root: for sorted positions 0 to 2, position 1
    // becomes the root, with positions 0 and 2 as its left and right siblings. An empty range
    // gives NoEntry, which is the root's child when there are no streams.
    const std::function<quint32(int, int)> subtree = [&](int first, int last) -> quint32 {
        if (first > last)
            return NoEntry;
        const int middle = (first + last) / 2;
        const auto id = quint32(order.at(middle) + 1);
        setU32(entries[id - 1], LeftSiblingAt, subtree(first, middle - 1));
        setU32(entries[id - 1], RightSiblingAt, subtree(middle + 1, last));
        return id;
    };
    const quint32 rootChild = subtree(0, int(order.size()) - 1);
    // The root entry records the mini stream's first sector and its padded size.
    QByteArray directory = entry(QStringLiteral("Root Entry"), Root, rootChild, miniStreamStart,
                                 quint32(miniStream.size()));
    for (const QByteArray &bytes : std::as_const(entries))
        directory.append(bytes);
    while (directory.size() % SectorSize != 0)
        directory.append(unusedEntry());

    // The parts are written in the order the sector numbers above assume; the first short write
    // stops writing and reports the device's message.
    for (const QByteArray *part : {&header, &sectors, &fatBytes, &difat, &directory}) {
        if (device.write(*part) != part->size()) {
            if (error)
                *error = device.errorString();
            return false;
        }
    }
    return true;
}
