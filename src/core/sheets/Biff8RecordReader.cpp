/*
 * Reads a BIFF8 stream through a sliding read-ahead buffer. fill() keeps enough unread bytes for a
 * whole record, and next() cuts the record's data out of the buffer. The typed readers consume
 * that data and pull in each following CONTINUE record when it runs out. m_bufferOffset plus
 * m_bufferAt is the stream position of the next header. A short or oversized record sets m_damaged
 * through fail(); fewer than four bytes left for a header ends reading without damage.
 */
#include "Biff8RecordReader.h"

#include "Biff8Records.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Each refill reads 64 KiB, so most records are cut from bytes already buffered.
constexpr qsizetype ReadAhead = 64 * 1024;
constexpr qsizetype RecordHeaderSize = 4;

} // namespace

Biff8RecordReader::Biff8RecordReader(QIODevice &stream)
    : m_stream(stream)
{
}

bool Biff8RecordReader::seek(qint64 offset)
{
    // Drops everything buffered and the current record so reading restarts at offset; m_damaged is
    // kept.
    m_buffer.clear();
    m_bufferAt = 0;
    m_bufferOffset = offset;
    m_streamEnded = false;
    m_data.clear();
    m_at = 0;
    // An offset at the very end is refused too, since no record could start there.
    return offset >= 0 && offset < m_stream.size() && m_stream.seek(offset);
}

// Makes `bytes` unread bytes available in the buffer; false when the stream ends first.
bool Biff8RecordReader::fill(CheckedSize bytes)
{
    // Requests above one full record with its header, 8,228 bytes, are refused without reading.
    if (!bytes.atMost(Biff8::MaxRecordData + RecordHeaderSize))
        return false;
    while (m_buffer.size() - m_bufferAt < bytes.value()) {
        if (m_streamEnded)
            return false;
        // Consumed bytes are dropped before growing, so the buffer stays near one read-ahead plus
        // one record.
        m_buffer.remove(0, m_bufferAt);
        m_bufferOffset += m_bufferAt;
        m_bufferAt = 0;
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + ReadAhead);
        const qint64 read = m_stream.read(m_buffer.data() + had, ReadAhead);
        // A read error (-1) counts as zero bytes and ends the stream, so the loop stops instead of
        // retrying.
        m_buffer.resize(had + std::max<qint64>(read, 0));
        if (read <= 0)
            m_streamEnded = true;
    }
    return true;
}

bool Biff8RecordReader::readRecordHeader(quint16 *type, quint16 *length)
{
    if (!fill(RecordHeaderSize))
        return false;
    const char *header = m_buffer.constData() + m_bufferAt;
    *type = qFromLittleEndian<quint16>(header);
    *length = qFromLittleEndian<quint16>(header + 2);
    return true;
}

bool Biff8RecordReader::next()
{
    quint16 type = 0;
    quint16 length = 0;
    if (!readRecordHeader(&type, &length))
        return false; // the stream's end
    // A header is there but its data is too long or cut short: unlike a clean end, this marks the
    // stream damaged.
    if (length > Biff8::MaxRecordData || !fill(CheckedSize(RecordHeaderSize) + length))
        return fail();
    m_type = type;
    // Taken before m_bufferAt moves past the record, so it is where the header starts.
    m_offset = m_bufferOffset + m_bufferAt;
    m_data = m_buffer.mid(m_bufferAt + RecordHeaderSize, length);
    m_at = 0;
    m_bufferAt += RecordHeaderSize + length;
    return true;
}

// Goes on into the CONTINUE record that follows, keeping the current record's type.
bool Biff8RecordReader::continueRecord()
{
    quint16 type = 0;
    quint16 length = 0;
    // A missing or non-CONTINUE header is left unread, so the next next() still reads that record.
    if (!readRecordHeader(&type, &length) || type != Biff8::RecContinue)
        return false;
    if (length > Biff8::MaxRecordData || !fill(CheckedSize(RecordHeaderSize) + length))
        return false;
    m_data = m_buffer.mid(m_bufferAt + RecordHeaderSize, length);
    m_at = 0;
    m_bufferAt += RecordHeaderSize + length;
    return true;
}

bool Biff8RecordReader::fail()
{
    m_damaged = true;
    return false;
}

bool Biff8RecordReader::bytes(char *into, qsizetype count)
{
    while (count > 0) {
        // A value split across records is joined: for a u32 with 1 byte left, 1 byte comes from
        // here and 3 from the CONTINUE.
        if (m_at == m_data.size() && !continueRecord())
            return fail();
        const qsizetype part = std::min(count, m_data.size() - m_at);
        std::memcpy(into, m_data.constData() + m_at, size_t(part));
        into += part;
        m_at += part;
        count -= part;
    }
    return true;
}

bool Biff8RecordReader::u8(quint8 *value)
{
    return bytes(reinterpret_cast<char *>(value), 1);
}

bool Biff8RecordReader::u16(quint16 *value)
{
    char raw[2];
    if (!bytes(raw, 2))
        return false;
    *value = qFromLittleEndian<quint16>(raw);
    return true;
}

bool Biff8RecordReader::u32(quint32 *value)
{
    char raw[4];
    if (!bytes(raw, 4))
        return false;
    *value = qFromLittleEndian<quint32>(raw);
    return true;
}

bool Biff8RecordReader::f64(double *value)
{
    char raw[8];
    if (!bytes(raw, 8))
        return false;
    // Decoded as a little-endian integer and copied bitwise into the double, fixing byte order
    // without a numeric conversion.
    const quint64 bits = qFromLittleEndian<quint64>(raw);
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool Biff8RecordReader::skip(CheckedSize count)
{
    // An invalid count marks damage before any byte is skipped.
    if (!count.isValid())
        return fail();
    qint64 left = count.value();
    while (left > 0) {
        if (m_at == m_data.size() && !continueRecord())
            return fail();
        const qsizetype part = qsizetype(std::min<qint64>(left, m_data.size() - m_at));
        m_at += part;
        left -= part;
    }
    return true;
}

bool Biff8RecordReader::characters(int count, bool wide, QString *text)
{
    text->clear();
    text->reserve(count);
    while (count > 0) {
        if (m_at == m_data.size()) {
            // Characters go on in a CONTINUE record, which starts with their flags again.
            if (!continueRecord() || m_data.isEmpty())
                return fail();
            // Only bit 0 of the new flags byte is used: text may switch between one and two bytes
            // a character mid-string.
            wide = (quint8(m_data.at(0)) & 0x01) != 0;
            m_at = 1;
            continue;
        }
        const qsizetype unit = wide ? 2 : 1;
        const qsizetype part = std::min<qsizetype>(count, (m_data.size() - m_at) / unit);
        // A wide character would straddle records: with one byte left, part is 0.
        if (part == 0)
            return fail(); // half a character
        const char *at = m_data.constData() + m_at;
        if (wide) {
            for (qsizetype i = 0; i < part; ++i)
                text->append(QChar(qFromLittleEndian<quint16>(at + 2 * i)));
        } else {
            text->append(QLatin1String(at, part));
        }
        m_at += part * unit;
        count -= int(part);
    }
    return true;
}
