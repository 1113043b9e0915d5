#pragma once

#include <QByteArray>
#include <QtGlobal>

// The layout of an OLE2 compound file ([MS-CFB]), the container of Excel 97-2003 workbooks: a
// 512-byte header, then sectors numbered from 0 (sector N starts at (N + 1) * sector size). The
// file allocation table (FAT) chains the sectors of each stream; its own sectors are listed in the
// header (109) and in a chain of DIFAT sectors. Streams smaller than the cutoff live in the mini
// stream, 64-byte mini sectors chained by the mini FAT, inside the root entry's stream.
namespace CompoundFile {

inline const QByteArray Signature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

constexpr int HeaderSize = 512;
constexpr int HeaderFatSlots = 109;
constexpr int DirectoryEntrySize = 128;
constexpr int MiniSectorShift = 6;
constexpr qint64 MiniStreamCutoff = 4096;

// Header fields, by offset.
constexpr int MajorVersionAt = 26;
constexpr int ByteOrderAt = 28;
constexpr int SectorShiftAt = 30;
constexpr int MiniSectorShiftAt = 32;
constexpr int FatSectorCountAt = 44;
constexpr int FirstDirectorySectorAt = 48;
constexpr int MiniStreamCutoffAt = 56;
constexpr int FirstMiniFatSectorAt = 60;
constexpr int MiniFatSectorCountAt = 64;
constexpr int FirstDifatSectorAt = 68;
constexpr int DifatSectorCountAt = 72;
constexpr int HeaderFatAt = 76;

// Directory entry fields, by offset.
constexpr int NameFieldSize = 64;
constexpr int NameLengthAt = 64;
constexpr int TypeAt = 66;
constexpr int ColourAt = 67;
constexpr int LeftSiblingAt = 68;
constexpr int RightSiblingAt = 72;
constexpr int ChildAt = 76;
constexpr int StartSectorAt = 116;
constexpr int StreamSizeAt = 120;

enum EntryType : quint8 { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

// Special sector numbers.
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 NoEntry = 0xFFFFFFFF;

} // namespace CompoundFile
