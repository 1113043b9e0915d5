#include "HostileCompoundFiles.h"

#include <QtEndian>

#include <limits>

namespace HostileCompoundFiles {
namespace {

constexpr qint64 SectorSize = 4096;
constexpr quint32 PerSector = SectorSize / 4;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 Free = 0xFFFFFFFF;
constexpr quint64 Max63 = quint64(std::numeric_limits<qint64>::max());

// What the file claims; everything else is laid out soundly.
struct Claims
{
    quint64 rootSize = 64;         // the mini stream's size, in the root entry
    quint64 workbookSize = 100;    // below 4096: the workbook lives in the mini stream
    quint32 workbookStart = 0;     // its first mini sector (or, when large, its first sector)
    int miniFatSectors = 1;
    quint32 fatSectorCount = 0;    // 0: the true count
};

void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void directoryEntry(QByteArray &sector, int id, const QString &name, quint8 type, quint32 child, quint32 start,
                    quint64 size)
{
    const qsizetype at = qsizetype(id) * 128;
    for (int i = 0; i < name.size(); ++i)
        put16(sector, at + 2 * i, name.at(i).unicode());
    put16(sector, at + 64, quint16((name.size() + 1) * 2));
    sector[at + 66] = char(type);
    sector[at + 67] = 1; // black
    put32(sector, at + 68, Free);
    put32(sector, at + 72, Free);
    put32(sector, at + 76, child);
    put32(sector, at + 116, start);
    qToLittleEndian(size, sector.data() + at + 120);
}

// Sectors in order: the FAT, the directory, the mini FAT, the mini stream's container, one sector
// for a large workbook stream.
QByteArray compoundFile(const Claims &claims)
{
    const quint32 others = quint32(3 + claims.miniFatSectors);
    quint32 fatSectors = 1;
    while (fatSectors * PerSector < fatSectors + others)
        ++fatSectors;
    const quint32 directory = fatSectors;
    const quint32 miniFat = directory + 1;
    const quint32 container = miniFat + quint32(claims.miniFatSectors);
    const quint32 large = container + 1;
    const quint32 sectors = large + 1;

    QByteArray file((qint64(sectors) + 1) * SectorSize, '\0');
    // Header: signature, version 4, byte order, sector shifts, counts and starts.
    file.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(file, 24, 0x003E);
    put16(file, 26, 4);
    put16(file, 28, 0xFFFE);
    put16(file, 30, 12);
    put16(file, 32, 6);
    put32(file, 40, 1);
    put32(file, 44, claims.fatSectorCount ? claims.fatSectorCount : fatSectors);
    put32(file, 48, directory);
    put32(file, 56, 4096);
    put32(file, 60, miniFat);
    put32(file, 64, quint32(claims.miniFatSectors));
    put32(file, 68, EndOfChain);
    for (int i = 0; i < 109; ++i)
        put32(file, 76 + 4 * i, quint32(i) < fatSectors ? quint32(i) : Free);

    const auto sectorAt = [](quint32 sector) { return (qint64(sector) + 1) * SectorSize; };
    // The FAT: its own sectors, then a chain for the mini FAT and single sectors for the rest.
    QByteArray fat(qint64(fatSectors) * SectorSize, char(0xFF));
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, 4 * i, FatSector);
    put32(fat, 4 * directory, EndOfChain);
    for (quint32 i = miniFat; i < container; ++i)
        put32(fat, 4 * i, i + 1 < container ? i + 1 : EndOfChain);
    put32(fat, 4 * container, EndOfChain);
    put32(fat, 4 * large, EndOfChain);
    file.replace(sectorAt(0), fat.size(), fat);

    QByteArray entries(SectorSize, '\0');
    const bool mini = claims.workbookSize < 4096;
    directoryEntry(entries, 0, QStringLiteral("Root Entry"), 5, 1, container, claims.rootSize);
    directoryEntry(entries, 1, QStringLiteral("Workbook"), 2, Free, mini ? claims.workbookStart : large,
                   claims.workbookSize);
    for (int id = 2; id < SectorSize / 128; ++id) {
        put32(entries, id * 128 + 68, Free);
        put32(entries, id * 128 + 72, Free);
        put32(entries, id * 128 + 76, Free);
    }
    file.replace(sectorAt(directory), SectorSize, entries);

    // The mini FAT: free but for the workbook's chain of mini sectors.
    QByteArray miniFatBytes(qint64(claims.miniFatSectors) * SectorSize, char(0xFF));
    const quint32 chainLength = quint32((claims.workbookSize + 63) / 64);
    if (mini) {
        for (quint32 i = 0; i < chainLength; ++i)
            put32(miniFatBytes, 4 * qsizetype(claims.workbookStart + i),
                  i + 1 < chainLength ? claims.workbookStart + i + 1 : EndOfChain);
    }
    file.replace(sectorAt(miniFat), miniFatBytes.size(), miniFatBytes);
    file.replace(sectorAt(container), SectorSize, QByteArray(SectorSize, 'm'));
    file.replace(sectorAt(large), SectorSize, QByteArray(SectorSize, 'w'));
    return file;
}

} // namespace

QList<File> all()
{
    QList<File> files;
    // The workbook's mini sectors lie past the container's one sector: reading them looked up
    // sectors the chain does not have.
    Claims few;
    few.rootSize = Max63;
    few.workbookStart = 64;
    files.append({QStringLiteral("root-2^63-1-few-mini-sectors.xls"), compoundFile(few)});

    // 4,096 mini FAT sectors: a workbook chain starting four million mini sectors in.
    Claims many = few;
    many.miniFatSectors = 4096;
    many.workbookStart = 4096 * PerSector - 2;
    files.append({QStringLiteral("root-2^63-1-4096-mini-fat-sectors.xls"), compoundFile(many)});

    // 2^51 sectors of 4096 bytes: the count times the sector size is 2^63.
    Claims product = few;
    product.rootSize = Max63 - 4094;
    files.append({QStringLiteral("root-sector-count-times-size-overflows.xls"), compoundFile(product)});

    Claims allOnes = few;
    allOnes.rootSize = ~quint64(0);
    files.append({QStringLiteral("root-size-all-64-bits.xls"), compoundFile(allOnes)});

    Claims largeWorkbook;
    largeWorkbook.workbookSize = Max63;
    files.append({QStringLiteral("workbook-2^63-1.xls"), compoundFile(largeWorkbook)});

    Claims fatCount;
    fatCount.fatSectorCount = 0xFFFFFFFF;
    files.append({QStringLiteral("fat-sector-count-2^32-1.xls"), compoundFile(fatCount)});
    return files;
}

} // namespace HostileCompoundFiles
