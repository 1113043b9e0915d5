#pragma once

#include <QtGlobal>

// BIFF8 record types ([MS-XLS] 2.3), shared by the .xls writer and reader. A record is a 16-bit
// type, a 16-bit length and at most 8,224 bytes of data; longer data goes on in CONTINUE records.
namespace Biff8 {

constexpr qsizetype MaxRecordData = 8224;
constexpr quint16 Version = 0x0600;   // BOF's version field in BIFF8
constexpr quint16 GlobalsSubstream = 0x0005;
constexpr quint16 WorksheetSubstream = 0x0010;

constexpr quint16 RecBof = 0x0809;
constexpr quint16 RecEof = 0x000A;
constexpr quint16 RecFilePass = 0x002F;
constexpr quint16 RecCodepage = 0x0042;
constexpr quint16 RecWindow1 = 0x003D;
constexpr quint16 RecDateMode = 0x0022;
constexpr quint16 RecFont = 0x0031;
constexpr quint16 RecFormat = 0x041E;
constexpr quint16 RecXf = 0x00E0;
constexpr quint16 RecStyle = 0x0293;
constexpr quint16 RecPalette = 0x0092;
constexpr quint16 RecBoundSheet = 0x0085;
constexpr quint16 RecSst = 0x00FC;
constexpr quint16 RecContinue = 0x003C;
constexpr quint16 RecExtSst = 0x00FF;
constexpr quint16 RecColInfo = 0x007D;
constexpr quint16 RecDimensions = 0x0200;
constexpr quint16 RecBlank = 0x0201;
constexpr quint16 RecNumber = 0x0203;
constexpr quint16 RecLabel = 0x0204;
constexpr quint16 RecBoolErr = 0x0205;
constexpr quint16 RecFormula = 0x0006;
constexpr quint16 RecString = 0x0207;
constexpr quint16 RecRk = 0x027E;
constexpr quint16 RecMulRk = 0x00BD;
constexpr quint16 RecMulBlank = 0x00BE;
constexpr quint16 RecRString = 0x00D6;
constexpr quint16 RecLabelSst = 0x00FD;
constexpr quint16 RecMergedCells = 0x00E5;
constexpr quint16 RecWindow2 = 0x023E;

} // namespace Biff8
