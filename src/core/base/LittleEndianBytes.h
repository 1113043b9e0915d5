#pragma once

#include <QByteArray>

// Numbers written into binary file formats (BIFF8 records, compound files), least significant
// byte first.
void putU8(QByteArray &out, quint8 value);
void putU16(QByteArray &out, quint16 value);
void putU32(QByteArray &out, quint32 value);
void putDouble(QByteArray &out, double value);
// Overwrites four bytes at `at`, which must lie inside `out`.
void setU32(QByteArray &out, qsizetype at, quint32 value);
