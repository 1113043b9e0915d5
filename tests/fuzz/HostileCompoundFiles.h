#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Compound files (version 4: 4096-byte sectors, 64-bit stream sizes) that claim more than they
// hold: sizes near 2^63 whose sector counts overflow when rounded up or multiplied back, and
// mini streams whose chains reach far past their container. Each holds a "Workbook" stream, so
// an .xls reader gets as far as the container lets it. Made byte by byte at test time; the
// largest is 16 MB and never committed.
namespace HostileCompoundFiles {

struct File
{
    QString name; // a file name: what the file claims
    QByteArray bytes;
};

QList<File> all();

} // namespace HostileCompoundFiles
