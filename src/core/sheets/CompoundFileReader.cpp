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
// read each.
class SectorChainDevice : public QIODevice
{
public:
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
            const qsizetype first = qsizetype(at >> m_sectorShift);
            const qint64 within = at & (sectorSize - 1);
            const qint64 wanted = std::min(maxSize - done, m_size - at);
            qsizetype last = first;
            while (last + 1 < m_offsets.size() && ((last - first + 1) << m_sectorShift) - within < wanted
                   && m_offsets.at(last + 1) == m_offsets.at(last) + sectorSize)
                ++last;
            const qint64 take = std::min(wanted, ((last - first + 1) << m_sectorShift) - within);
            if (!m_file.seek(m_offsets.at(first) + within) || m_file.read(data + done, take) != take)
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

bool CompoundFileReader::readAt(qint64 offset, char *into, qint64 size)
{
    return offset >= 0 && offset + size <= m_fileSize && m_file.seek(offset) && m_file.read(into, size) == size;
}

qint64 CompoundFileReader::sectorOffset(quint32 sector) const
{
    return (qint64(sector) + 1) << m_sectorShift;
}

bool CompoundFileReader::open()
{
    m_fileSize = m_file.size();
    QByteArray header(HeaderSize, '\0');
    if (!readAt(0, header.data(), HeaderSize) || !header.startsWith(Signature) || u16At(header, ByteOrderAt) != 0xFFFE)
        return fail(Error::Damaged);
    const quint16 major = u16At(header, MajorVersionAt);
    m_sectorShift = u16At(header, SectorShiftAt);
    if (!((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12))
        || u16At(header, MiniSectorShiftAt) != MiniSectorShift)
        return fail(Error::Damaged);
    m_wideSizes = major == 4;
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    m_sectorCount = std::max<qint64>(0, (m_fileSize - sectorSize + sectorSize - 1) / sectorSize);
    m_miniStreamCutoff = u32At(header, MiniStreamCutoffAt);
    m_miniFatStart = u32At(header, FirstMiniFatSectorAt);
    if (m_miniStreamCutoff != MiniStreamCutoff)
        return fail(Error::Damaged);
    if (!readFat(header))
        return false;
    if (!followChain(m_fat, u32At(header, FirstDirectorySectorAt), -1, &m_directory) || m_directory.isEmpty())
        return fail(Error::Damaged);
    return readRootStorage();
}

bool CompoundFileReader::readFat(const QByteArray &header)
{
    const qint64 perSector = (qint64(1) << m_sectorShift) / 4;
    // Only as much of the table as the file has sectors; a longer table describes nothing.
    const qint64 claimed = u32At(header, FatSectorCountAt);
    const qint64 needed = std::min(claimed, (m_sectorCount + perSector - 1) / perSector);
    if (claimed > m_sectorCount)
        return fail(Error::Damaged);

    QList<quint32> fatSectors;
    for (int i = 0; i < HeaderFatSlots && fatSectors.size() < needed; ++i)
        fatSectors.append(u32At(header, HeaderFatAt + 4 * i));
    quint32 difat = u32At(header, FirstDifatSectorAt);
    QByteArray sector(qsizetype(perSector) * 4, '\0');
    for (qint64 hops = 0; fatSectors.size() < needed; ++hops) {
        if (difat >= m_sectorCount || hops > m_sectorCount || !readAt(sectorOffset(difat), sector.data(), sector.size()))
            return fail(Error::Damaged);
        for (qint64 i = 0; i + 1 < perSector && fatSectors.size() < needed; ++i)
            fatSectors.append(u32At(sector, 4 * i));
        difat = u32At(sector, 4 * (perSector - 1));
    }

    m_fat.reserve(qsizetype(needed * perSector));
    for (quint32 fatSector : std::as_const(fatSectors)) {
        if (fatSector >= m_sectorCount || !readAt(sectorOffset(fatSector), sector.data(), sector.size()))
            return fail(Error::Damaged);
        for (qint64 i = 0; i < perSector; ++i)
            m_fat.append(u32At(sector, 4 * i));
    }
    return true;
}

bool CompoundFileReader::followChain(const QList<quint32> &table, quint32 start, qsizetype needed,
                                     QList<quint32> *sectors) const
{
    sectors->clear();
    quint32 sector = start;
    while (needed < 0 || sectors->size() < needed) {
        if (sector == EndOfChain)
            return needed < 0;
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
    const qint64 perSector = (qint64(1) << m_sectorShift) / DirectoryEntrySize;
    const qint64 index = qint64(id) / perSector;
    if (index >= m_directory.size() || m_directory.at(index) >= m_sectorCount)
        return false;
    bytes->resize(DirectoryEntrySize);
    return readAt(sectorOffset(m_directory.at(index)) + (id % perSector) * DirectoryEntrySize, bytes->data(),
                  DirectoryEntrySize);
}

// The root entry (id 0) and the streams among its children, a tree through the sibling links.
bool CompoundFileReader::readRootStorage()
{
    const qint64 entryCount = qint64(m_directory.size()) * ((qint64(1) << m_sectorShift) / DirectoryEntrySize);
    const auto sizeOf = [this](const QByteArray &entry) {
        return m_wideSizes ? qint64(qFromLittleEndian<quint64>(entry.constData() + StreamSizeAt) & 0x7FFFFFFFFFFFFFFF)
                           : qint64(u32At(entry, StreamSizeAt));
    };
    QByteArray entry;
    if (!readEntry(0, &entry) || quint8(entry.at(TypeAt)) != Root)
        return fail(Error::Damaged);
    m_root = Entry{u32At(entry, StartSectorAt), sizeOf(entry)};

    QList<quint32> pending{u32At(entry, ChildAt)};
    QList<bool> seen(entryCount, false);
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        if (id == NoEntry)
            continue;
        if (id >= entryCount || seen.at(id) || !readEntry(id, &entry))
            return fail(Error::Damaged);
        seen[id] = true;
        const quint16 nameBytes = u16At(entry, NameLengthAt);
        if (nameBytes > NameFieldSize || nameBytes % 2 != 0)
            return fail(Error::Damaged);
        pending << u32At(entry, LeftSiblingAt) << u32At(entry, RightSiblingAt);
        if (quint8(entry.at(TypeAt)) != Stream || nameBytes < 2)
            continue;
        QString name(nameBytes / 2 - 1, Qt::Uninitialized);
        for (int i = 0; i < name.size(); ++i)
            name[i] = QChar(u16At(entry, 2 * i));
        m_streams.insert(name.toUpper(), Entry{u32At(entry, StartSectorAt), sizeOf(entry)});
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
    if (found->size > maxSize) {
        fail(Error::TooLarge);
        return nullptr;
    }
    if (found->size < m_miniStreamCutoff)
        return openMiniStream(*found);

    const qint64 sectorSize = qint64(1) << m_sectorShift;
    QList<quint32> sectors;
    if (!followChain(m_fat, found->start, qsizetype((found->size + sectorSize - 1) / sectorSize), &sectors)) {
        fail(Error::Damaged);
        return nullptr;
    }
    QList<qint64> offsets;
    offsets.reserve(sectors.size());
    for (quint32 sector : std::as_const(sectors)) {
        if (sector >= m_sectorCount) {
            fail(Error::Damaged);
            return nullptr;
        }
        offsets.append(sectorOffset(sector));
    }
    return std::make_unique<SectorChainDevice>(m_file, std::move(offsets), m_sectorShift, found->size);
}

// A small stream: 64-byte sectors of the mini stream, which is the root entry's own stream.
std::unique_ptr<QIODevice> CompoundFileReader::openMiniStream(const Entry &entry)
{
    const auto damaged = [this] {
        fail(Error::Damaged);
        return nullptr;
    };
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    const qint64 miniSectorSize = qint64(1) << MiniSectorShift;
    const qint64 miniSectors = (entry.size + miniSectorSize - 1) / miniSectorSize;

    QList<quint32> miniFatSectors;
    QList<quint32> containerSectors;
    if (!followChain(m_fat, m_miniFatStart, -1, &miniFatSectors)
        || !followChain(m_fat, m_root.start, qsizetype((m_root.size + sectorSize - 1) / sectorSize), &containerSectors))
        return damaged();
    QList<quint32> miniFat;
    QByteArray sector(sectorSize, '\0');
    for (quint32 fatSector : std::as_const(miniFatSectors)) {
        if (!readAt(sectorOffset(fatSector), sector.data(), sectorSize))
            return damaged();
        for (qint64 i = 0; i < sectorSize / 4; ++i)
            miniFat.append(u32At(sector, 4 * i));
    }
    QList<quint32> chain;
    if (!followChain(miniFat, entry.start, qsizetype(miniSectors), &chain))
        return damaged();

    QByteArray data;
    data.reserve(entry.size);
    for (quint32 miniSector : std::as_const(chain)) {
        const qint64 at = qint64(miniSector) * miniSectorSize; // in the mini stream
        const qint64 take = std::min(miniSectorSize, entry.size - data.size());
        if (at + take > m_root.size)
            return damaged();
        const qint64 offset = sectorOffset(containerSectors.at(at >> m_sectorShift)) + (at & (sectorSize - 1));
        const qsizetype end = data.size();
        data.resize(end + take);
        if (!readAt(offset, data.data() + end, take))
            return damaged();
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
