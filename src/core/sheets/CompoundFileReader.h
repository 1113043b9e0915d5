#pragma once

#include "CheckedSize.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

// Reads the streams of an OLE2 compound file's root storage. Every sector number, chain and length
// is checked against the file, and every size, offset and count is worked out with CheckedSize: a
// chain that leaves the file, loops or ends early, a stream claiming more than the file holds, or
// a directory that contradicts itself, makes the file damaged. Large streams are read from the
// file as they are consumed, never held whole.
class CompoundFileReader
{
public:
    enum class Error { None, Damaged, TooLarge };

    // The file must be open for reading and stay open while streams are read.
    explicit CompoundFileReader(QIODevice &file);
    ~CompoundFileReader();

    // Reads the header, the allocation table and the root storage's directory; false on a file
    // that is no sound compound file.
    bool open();

    // Whether the root storage holds a stream of that name (letter case ignored).
    bool hasStream(const QString &name) const;

    // The stream as a read-only random-access device; null with error() set when the stream is
    // missing or damaged (Damaged) or larger than maxSize (TooLarge).
    std::unique_ptr<QIODevice> openStream(const QString &name, qint64 maxSize);

    Error error() const { return m_error; }

private:
    struct Entry
    {
        quint32 start = 0;
        qint64 size = 0;
    };

    bool fail(Error error);
    bool readAt(CheckedSize offset, char *into, qint64 size);
    qint64 sectorSize() const { return qint64(1) << m_sectorShift; }
    CheckedSize sectorOffset(quint32 sector) const;
    bool readFat(const QByteArray &header);
    bool readEntry(quint32 id, QByteArray *bytes);
    bool readRootStorage();
    // The first `needed` sectors of the chain from `start` in `table` (none given: the whole chain).
    bool followChain(const QList<quint32> &table, quint32 start, CheckedSize needed, QList<quint32> *sectors) const;
    bool followWholeChain(const QList<quint32> &table, quint32 start, QList<quint32> *sectors) const;
    std::unique_ptr<QIODevice> openMiniStream(const Entry &entry);

    QIODevice &m_file;
    qint64 m_fileSize = 0;
    int m_sectorShift = 9;
    bool m_wideSizes = false; // version 4 keeps 64-bit stream sizes
    qint64 m_sectorCount = 0;
    quint32 m_miniFatStart = 0;
    qint64 m_miniStreamCutoff = 0;
    QList<quint32> m_fat;
    QList<quint32> m_directory;
    Entry m_root;
    QHash<QString, Entry> m_streams; // by upper-case name
    Error m_error = Error::None;
};
