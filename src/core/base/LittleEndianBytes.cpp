/*
 * Each put function appends a fixed-width value to the end of out, least significant byte first;
 * setU32 overwrites bytes already in place.
 */
#include "LittleEndianBytes.h"

#include <QtEndian>

#include <cstring>

void putU8(QByteArray &out, quint8 value)
{
    out.append(char(value));
}

void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putDouble(QByteArray &out, double value)
{
    // The double's bit pattern is copied into a 64-bit integer, so its bytes are ordered like any
    // integer's.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

void setU32(QByteArray &out, qsizetype at, quint32 value)
{
    qToLittleEndian(value, out.data() + at);
}
