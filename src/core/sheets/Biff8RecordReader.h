#pragma once

#include "CheckedSize.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Reads a BIFF8 workbook stream record by record. The values of the current record are read in
// order; data that goes on past the record's end is read from the CONTINUE records that follow it
// (a text's characters then resume after a flags byte, as BIFF8 splits them). Nothing is read
// past a record or the stream: a value that is not there, or a length that overflows, makes the
// stream damaged.
class Biff8RecordReader
{
public:
    explicit Biff8RecordReader(QIODevice &stream);

    // Moves to the record that starts at this offset in the stream.
    bool seek(qint64 offset);
    // The next record; false at the stream's end or, with damaged(), on a record that breaks off.
    bool next();

    quint16 type() const { return m_type; }
    qsizetype size() const { return m_data.size(); } // of the current record's own data
    qint64 offset() const { return m_offset; }       // where its header starts in the stream
    bool damaged() const { return m_damaged; }

    // The values of the current record, from its start on. False (and damaged()) when the data
    // ends before the value.
    bool u8(quint8 *value);
    bool u16(quint16 *value);
    bool u32(quint32 *value);
    bool f64(double *value);
    bool bytes(char *into, qsizetype count);
    bool skip(CheckedSize count);
    // `count` characters, one byte each (Latin-1) or two (UTF-16LE) as `wide` says.
    bool characters(int count, bool wide, QString *text);

private:
    bool fill(CheckedSize bytes);
    bool readRecordHeader(quint16 *type, quint16 *length);
    bool continueRecord();
    bool fail();

    QIODevice &m_stream;
    QByteArray m_buffer;       // read ahead from the stream
    qsizetype m_bufferAt = 0;  // next unread byte in m_buffer
    qint64 m_bufferOffset = 0; // stream offset of m_buffer's first byte
    bool m_streamEnded = false;

    quint16 m_type = 0;
    qint64 m_offset = 0;
    QByteArray m_data; // the part of the record (or CONTINUE) being read
    qsizetype m_at = 0;
    bool m_damaged = false;
};
