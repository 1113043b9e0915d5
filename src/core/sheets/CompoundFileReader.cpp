/*
 * Reads an OLE2 compound file in layers. open checks the header and builds the FAT from the
 * header's slots and the DIFAT chain. It then follows the directory chain and indexes the root
 * storage's streams by upper-case name. openStream follows a stream's chain through the FAT and
 * hands back a device that reads sectors from the file on demand; for streams below the cutoff it
 * goes through the mini FAT into the root entry's stream and copies the small stream into a memory
 * buffer. Every read of the file passes through readAt, which refuses reads ending past the file's
 * size.
 */
#include "CompoundFileReader.h"

#include "CompoundFile.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>

using namespace CompoundFile;

namespace {

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// A stream in whole sectors, read from the file as asked for: runs of consecutive sectors in one
// read each. Made only for a size its sectors hold (offsets.size() * sector size >= size).
class SectorChainDevice : public QIODevice
{
public:
    // Opened at construction, so the device is readable as soon as openStream returns it;
    // Unbuffered sends each read straight to readData.
    SectorChainDevice(QIODevice &file, QList<qint64> fileOffsets, int sectorShift, qint64 size)
        : m_file(file), m_offsets(std::move(fileOffsets)), m_sectorShift(sectorShift), m_size(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 sectorSize = qint64(1) << m_sectorShift;
        qint64 at = pos();
        qint64 done = 0;
        while (done < maxSize && at < m_size) {
            // With 512-byte sectors and at = 1000, first is sector 1 and within is 488, so
            // runBytes(1) is 24; if sector 2 lies right after sector 1 in the file, the run grows
            // to 536 bytes.
            const qsizetype first = qsizetype(at >> m_sectorShift);
            const qint64 within = at & (sectorSize - 1);
            const qint64 wanted = std::min(maxSize - done, m_size - at);
            // Whole sectors from `first` to `last`, less what lies before `at` in the first.
            const auto runBytes = [&](qsizetype last) {
                return (CheckedSize(last - first + 1) * sectorSize - within).value();
            };
            qsizetype last = first;
            // The run grows only while the next sector sits right after the last in the file and
            // the run is still short of what is wanted, so one seek and one read cover it.
            while (last + 1 < m_offsets.size() && runBytes(last) < wanted
                   && m_offsets.at(last + 1) == m_offsets.at(last) + sectorSize)
                ++last;
            const qint64 take = std::min(wanted, runBytes(last));
            // A failure after some bytes were copied reports those bytes; only a call that copied
            // nothing returns -1.
            if (first >= m_offsets.size() || take <= 0 || !m_file.seek(m_offsets.at(first) + within)
                || m_file.read(data + done, take) != take)
                return done > 0 ? done : -1; // the file ends inside the stream
            done += take;
            at += take;
        }
        return done;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_file;
    const QList<qint64> m_offsets;
    const int m_sectorShift;
    const qint64 m_size;
};

} // namespace

CompoundFileReader::CompoundFileReader(QIODevice &file)
    : m_file(file)
{
}

CompoundFileReader::~CompoundFileReader() = default;

bool CompoundFileReader::fail(Error error)
{
    m_error = error;
    return false;
}

bool CompoundFileReader::readAt(CheckedSize offset, char *into, qint64 size)
{
    // The end of the read, not only its start, must lie within the size recorded by open.
    return (offset + size).atMost(m_fileSize) && m_file.seek(offset.value()) && m_file.read(into, size) == size;
}

CheckedSize CompoundFileReader::sectorOffset(quint32 sector) const
{
    // The header takes the room of one sector, so with 512-byte sectors sector 0 starts at 512 and
    // sector 3 at 2048.
    return (CheckedSize(sector) + 1) * sectorSize();
}

bool CompoundFileReader::open()
{
    m_fileSize = m_file.size();
    QByteArray header(HeaderSize, '\0');
    if (!readAt(0, header.data(), HeaderSize) || !header.startsWith(Signature) || u16At(header, ByteOrderAt) != 0xFFFE)
        return fail(Error::Damaged);
    const quint16 major = u16At(header, MajorVersionAt);
    m_sectorShift = u16At(header, SectorShiftAt);
    // Version 3 pairs with 512-byte sectors (shift 9) and version 4 with 4096-byte ones (shift
    // 12); any other pairing, or mini sectors other than 64 bytes, is refused.
    if (!((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12))
        || u16At(header, MiniSectorShiftAt) != MiniSectorShift)
        return fail(Error::Damaged);
    m_wideSizes = major == 4;
    // The sectors after the header's; a file shorter than one sector has none.
    const CheckedSize sectors = (CheckedSize(m_fileSize) - sectorSize()).dividedRoundingUp(sectorSize());
    // A 5,120-byte file with 512-byte sectors has (5120 - 512) / 512 = 9 sectors; a trailing
    // partial sector still counts as one.
    m_sectorCount = sectors.isValid() ? sectors.value() : 0;
    m_miniStreamCutoff = u32At(header, MiniStreamCutoffAt);
    m_miniFatStart = u32At(header, FirstMiniFatSectorAt);
    if (m_miniStreamCutoff != MiniStreamCutoff)
        return fail(Error::Damaged);
    // The FAT must be read before the directory, whose sectors are found through it.
    if (!readFat(header))
        return false;
    // The directory's chain must reach an end-of-chain marker; an empty directory has no root
    // entry.
    if (!followWholeChain(m_fat, u32At(header, FirstDirectorySectorAt), &m_directory) || m_directory.isEmpty())
        return fail(Error::Damaged);
    return readRootStorage();
}

bool CompoundFileReader::readFat(const QByteArray &header)
{
    const qint64 perSector = sectorSize() / 4;
    // Only as much of the table as the file has sectors; a longer table describes nothing.
    const CheckedSize claimed = u32At(header, FatSectorCountAt);
    if (!claimed.atMost(m_sectorCount))
        return fail(Error::Damaged);
    // With 512-byte sectors each FAT sector holds 128 entries; a file of 300 sectors needs
    // ceil(300 / 128) = 3 of them, so a header claiming 10 gets only 3 read.
    const qint64 needed = std::min(claimed.value(), CheckedSize(m_sectorCount).dividedRoundingUp(perSector).value());

    QList<quint32> fatSectors;
    // Up to 109 FAT sector numbers come from the header itself; only the rest are looked up
    // through DIFAT sectors.
    for (int i = 0; i < HeaderFatSlots && fatSectors.size() < needed; ++i)
        fatSectors.append(u32At(header, HeaderFatAt + 4 * i));
    quint32 difat = u32At(header, FirstDifatSectorAt);
    QByteArray sector(sectorSize(), '\0');
    // Each DIFAT sector gives perSector - 1 FAT sector numbers and, in its last slot, the next
    // DIFAT sector; the hop count, bounded by the sector count, stops a looping chain.
    for (qint64 hops = 0; fatSectors.size() < needed; ++hops) {
        if (difat >= m_sectorCount || hops > m_sectorCount || !readAt(sectorOffset(difat), sector.data(), sector.size()))
            return fail(Error::Damaged);
        for (qint64 i = 0; i + 1 < perSector && fatSectors.size() < needed; ++i)
            fatSectors.append(u32At(sector, 4 * i));
        difat = u32At(sector, 4 * (perSector - 1));
    }

    const CheckedSize entries = CheckedSize(fatSectors.size()) * perSector;
    if (!entries.atMost(m_sectorCount + perSector))
        return fail(Error::Damaged);
    m_fat.reserve(qsizetype(entries.value()));
    // Entries are appended in the order the FAT sectors were listed, so entry N of m_fat describes
    // sector N.
    for (quint32 fatSector : std::as_const(fatSectors)) {
        if (fatSector >= m_sectorCount || !readAt(sectorOffset(fatSector), sector.data(), sector.size()))
            return fail(Error::Damaged);
        for (qint64 i = 0; i < perSector; ++i)
            m_fat.append(u32At(sector, 4 * i));
    }
    return true;
}

bool CompoundFileReader::followChain(const QList<quint32> &table, quint32 start, CheckedSize needed,
                                     QList<quint32> *sectors) const
{
    sectors->clear();
    // A chain cannot be longer than its table: a claim beyond it is false before any hop.
    if (!needed.atMost(table.size()))
        return false;
    quint32 sector = start;
    // Stops after `needed` sectors whatever the last entry points to, so the chain need not carry
    // an end-of-chain marker at exactly that length.
    while (sectors->size() < needed.value()) {
        if (sector >= quint64(table.size()))
            return false; // ends early, or leaves the table
        sectors->append(sector);
        sector = table.at(sector);
    }
    return true;
}

bool CompoundFileReader::followWholeChain(const QList<quint32> &table, quint32 start, QList<quint32> *sectors) const
{
    sectors->clear();
    quint32 sector = start;
    while (sector != EndOfChain) {
        // A sector outside the table, or more hops than the table has entries: a broken or looping chain.
        if (sector >= quint64(table.size()) || sectors->size() >= table.size())
            return false;
        sectors->append(sector);
        sector = table.at(sector);
    }
    return true;
}

bool CompoundFileReader::readEntry(quint32 id, QByteArray *bytes)
{
    const qint64 perSector = sectorSize() / DirectoryEntrySize;
    // With 512-byte sectors four entries fit in each; id 9 lies in the third directory sector,
    // slot 1, 128 bytes in.
    const qint64 index = qint64(id) / perSector;
    if (index >= m_directory.size() || m_directory.at(index) >= m_sectorCount)
        return false;
    bytes->resize(DirectoryEntrySize);
    return readAt(sectorOffset(m_directory.at(index)) + CheckedSize(id % perSector) * DirectoryEntrySize, bytes->data(),
                  DirectoryEntrySize);
}

// The root entry (id 0) and the streams among its children, a tree through the sibling links.
bool CompoundFileReader::readRootStorage()
{
    // The number of entry slots the directory chain holds; any id at or beyond it is refused.
    const CheckedSize entryCount = CheckedSize(m_directory.size()) * (sectorSize() / DirectoryEntrySize);
    if (!entryCount.atMost(m_sectorCount * (sectorSize() / DirectoryEntrySize)))
        return fail(Error::Damaged);
    // Version 4 keeps 64-bit sizes; one that does not fit in 63 bits claims more than any file holds.
    const auto sizeOf = [this](const QByteArray &entry) {
        return m_wideSizes ? CheckedSize(qFromLittleEndian<quint64>(entry.constData() + StreamSizeAt))
                           : CheckedSize(u32At(entry, StreamSizeAt));
    };
    QByteArray entry;
    if (!readEntry(0, &entry) || quint8(entry.at(TypeAt)) != Root)
        return fail(Error::Damaged);
    const CheckedSize rootSize = sizeOf(entry);
    if (!rootSize.isValid())
        return fail(Error::Damaged);
    m_root = Entry{u32At(entry, StartSectorAt), rootSize.value()};

    // Walks the root's child tree depth first through a stack of ids; only sibling links are
    // pushed, so the children of nested storages are not visited.
    QList<quint32> pending{u32At(entry, ChildAt)};
    // Marking each id as visited turns a link back into the tree into a Damaged file instead of an
    // endless walk.
    QList<bool> seen(entryCount.value(), false);
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        if (id == NoEntry)
            continue;
        if (id >= entryCount.value() || seen.at(id) || !readEntry(id, &entry))
            return fail(Error::Damaged);
        seen[id] = true;
        const quint16 nameBytes = u16At(entry, NameLengthAt);
        if (nameBytes > NameFieldSize || nameBytes % 2 != 0)
            return fail(Error::Damaged);
        pending << u32At(entry, LeftSiblingAt) << u32At(entry, RightSiblingAt);
        // Storages and other entries are skipped, but their siblings were queued first, so the
        // rest of the tree is still read.
        if (quint8(entry.at(TypeAt)) != Stream || nameBytes < 2)
            continue;
        const CheckedSize size = sizeOf(entry);
        if (!size.isValid())
            return fail(Error::Damaged);
        // The length counts UTF-16 bytes including the terminating null, so a length of 18 gives a
        // name of 8 characters.
        QString name(nameBytes / 2 - 1, Qt::Uninitialized);
        for (int i = 0; i < name.size(); ++i)
            name[i] = QChar(u16At(entry, 2 * i));
        // Upper-case keys make lookups ignore letter case; a later entry with the same name
        // replaces an earlier one.
        m_streams.insert(name.toUpper(), Entry{u32At(entry, StartSectorAt), size.value()});
    }
    return true;
}

bool CompoundFileReader::hasStream(const QString &name) const
{
    return m_streams.contains(name.toUpper());
}

std::unique_ptr<QIODevice> CompoundFileReader::openStream(const QString &name, qint64 maxSize)
{
    const auto found = m_streams.constFind(name.toUpper());
    if (found == m_streams.constEnd()) {
        fail(Error::Damaged);
        return nullptr;
    }
    // A stream claiming more sectors than the file has is damaged, however large it says it is.
    const CheckedSize sectorCount = CheckedSize(found->size).dividedRoundingUp(sectorSize());
    // Only streams at or above the cutoff are counted in regular sectors here; smaller ones are
    // checked against the mini stream in openMiniStream.
    if (found->size >= m_miniStreamCutoff && !sectorCount.atMost(m_sectorCount)) {
        fail(Error::Damaged);
        return nullptr;
    }
    if (found->size > maxSize) {
        fail(Error::TooLarge);
        return nullptr;
    }
    // Below the cutoff, which open requires to be 4096, the stream's bytes live in the mini
    // stream.
    if (found->size < m_miniStreamCutoff)
        return openMiniStream(*found);

    QList<quint32> sectors;
    // Only as many sectors as the size needs are taken from the chain.
    if (!followChain(m_fat, found->start, sectorCount, &sectors)) {
        fail(Error::Damaged);
        return nullptr;
    }
    QList<qint64> offsets;
    offsets.reserve(sectors.size());
    for (quint32 sector : std::as_const(sectors)) {
        const CheckedSize offset = sectorOffset(sector);
        if (sector >= m_sectorCount || !offset.atMost(m_fileSize)) {
            fail(Error::Damaged);
            return nullptr;
        }
        offsets.append(offset.value());
    }
    // The device reads m_file through a reference, so the file must outlive every stream opened
    // from it.
    return std::make_unique<SectorChainDevice>(m_file, std::move(offsets), m_sectorShift, found->size);
}

// A small stream: 64-byte sectors of the mini stream, which is the root entry's own stream.
std::unique_ptr<QIODevice> CompoundFileReader::openMiniStream(const Entry &entry)
{
    const auto damaged = [this] {
        fail(Error::Damaged);
        return nullptr;
    };
    const qint64 miniSectorSize = qint64(1) << MiniSectorShift;

    // The mini stream may claim no more sectors than the file has, nor the stream more of it than it holds.
    const CheckedSize containerCount = CheckedSize(m_root.size).dividedRoundingUp(sectorSize());
    const CheckedSize miniSectors = CheckedSize(entry.size).dividedRoundingUp(miniSectorSize);
    const CheckedSize rootMiniSectors = CheckedSize(m_root.size).dividedRoundingUp(miniSectorSize);
    if (!containerCount.atMost(m_sectorCount) || !miniSectors.atMost(rootMiniSectors.value()))
        return damaged();
    QList<quint32> miniFatSectors;
    QList<quint32> containerSectors;
    // The mini FAT's chain must reach its end; of the container, only the sectors the root entry's
    // size needs are followed.
    if (!followWholeChain(m_fat, m_miniFatStart, &miniFatSectors)
        || !followChain(m_fat, m_root.start, containerCount, &containerSectors))
        return damaged();
    QList<quint32> miniFat;
    QByteArray sector(sectorSize(), '\0');
    // The mini FAT is rebuilt on each call, in chain order, so entry N names the mini sector that
    // follows mini sector N.
    for (quint32 fatSector : std::as_const(miniFatSectors)) {
        if (!readAt(sectorOffset(fatSector), sector.data(), sectorSize()))
            return damaged();
        for (qint64 i = 0; i < sectorSize() / 4; ++i)
            miniFat.append(u32At(sector, 4 * i));
    }
    QList<quint32> chain;
    if (!followChain(miniFat, entry.start, miniSectors, &chain))
        return damaged();

    QByteArray data;
    data.reserve(entry.size);
    for (quint32 miniSector : std::as_const(chain)) {
        // With 512-byte sectors mini sector 10 starts at 640 in the mini stream: container sector
        // index 1, 128 bytes in.
        const CheckedSize at = CheckedSize(miniSector) * miniSectorSize; // in the mini stream
        // The last mini sector may be partial: a 100-byte stream takes 64 bytes, then 36.
        const qint64 take = std::min(miniSectorSize, entry.size - data.size());
        const CheckedSize container = at / sectorSize();
        if (!(at + take).atMost(m_root.size) || !container.atMost(containerSectors.size() - 1))
            return damaged();
        const CheckedSize offset = sectorOffset(containerSectors.at(container.value())) + at % sectorSize();
        const qsizetype end = data.size();
        data.resize(end + take);
        if (!readAt(offset, data.data() + end, take))
            return damaged();
    }
    // The small stream is copied whole into a buffer, so the returned device never reads the file
    // again.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
