#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Takes a fuzzer's bytes apart into the values a target needs: fixed-size numbers and flags from
// the front, texts cut at a separator byte, the rest as it is. Reads past the end give zeros, so
// every input, however short, is a valid call.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data))
        , m_size(size)
    {
    }

    template<typename T>
    T take()
    {
        T value{};
        const size_t count = std::min(sizeof(T), remaining());
        if (count > 0)
            std::memcpy(&value, m_data + m_at, count);
        m_at += count;
        return value;
    }

    bool takeBool() { return take<uint8_t>() & 1; }

    // The bytes up to the next `separator` (dropped) or the end.
    QByteArray takeUntil(char separator)
    {
        const char *begin = m_data + m_at;
        const void *found = std::memchr(begin, separator, remaining());
        const size_t count = found ? size_t(static_cast<const char *>(found) - begin) : remaining();
        m_at += count + (found ? 1 : 0);
        return QByteArray(begin, qsizetype(count));
    }

    QString takeTextUntil(char separator) { return QString::fromUtf8(takeUntil(separator)); }

    QByteArray rest()
    {
        const QByteArray bytes(m_data + m_at, qsizetype(remaining()));
        m_at = m_size;
        return bytes;
    }

    size_t remaining() const { return m_size - m_at; }

private:
    const char *m_data;
    size_t m_size;
    size_t m_at = 0;
};
