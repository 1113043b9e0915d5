#include "XlsReader.h"

#include "Biff8RecordReader.h"
#include "Biff8Records.h"
#include "CompoundFileReader.h"
#include "SheetBuilder.h"
#include "SheetNumberFormat.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cstring>

using namespace Biff8;

namespace {

// BIFF8's own sheet size.
constexpr quint32 SheetRowLimit = 65536;
constexpr quint16 SheetColumnLimit = 256;

// BOF records of the versions before BIFF5, which have no compound file of their own.
constexpr quint16 RecBofBiff2 = 0x0009;
constexpr quint16 RecBofBiff3 = 0x0209;
constexpr quint16 RecBofBiff4 = 0x0409;
constexpr quint16 VersionBiff5 = 0x0500;

// Flags of an XLUnicodeString.
constexpr quint8 WideCharacters = 0x01;
constexpr quint8 HasPhoneticData = 0x04;
constexpr quint8 HasRichRuns = 0x08;

QString versionError(const QString &path, const QString &version)
{
    return QStringLiteral("'%1' 파일은 %2 형식이라 읽을 수 없습니다. 엑셀에서 '엑셀 97-2003 통합 문서(.xls)' 또는 "
                          "'엑셀 통합 문서(.xlsx)'로 다시 저장해 주십시오.")
        .arg(QDir::toNativeSeparators(path), version);
}

// An RK number: a double's upper 30 bits or a 30-bit integer, possibly in hundredths.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

// One reading of a workbook stream: the globals (formats, date system, shared strings, where the
// first worksheet starts), then that worksheet's cells.
class WorkbookReading
{
public:
    WorkbookReading(QIODevice &stream, const QString &path, Sheet &sheet, const SpreadsheetReader::Progress &progress)
        : m_records(stream), m_path(path), m_builder(sheet, path), m_sheet(sheet), m_progress(progress)
    {
    }

    bool read();
    QString error() const { return m_error; }

private:
    struct CellAt
    {
        quint16 row = 0;
        quint16 column = 0;
        quint16 xf = 0;
    };

    bool fail(const QString &error);
    bool damaged() { return fail(SpreadsheetReader::damagedError(m_path)); }
    bool readGlobals(qint64 *sheetOffset);
    bool readSharedStrings();
    bool readString(bool shortLength, QString *text);
    bool readSheet(qint64 offset);
    bool readCellAt(CellAt *cell);
    bool readFormula(const CellAt &cell, bool *textFollows);
    bool readMergedCells();
    bool putNumber(const CellAt &cell, double value);
    bool putText(const CellAt &cell, const QString &text);
    void rowReached(int row);

    Biff8RecordReader m_records;
    const QString m_path;
    SheetBuilder m_builder;
    Sheet &m_sheet;
    const SpreadsheetReader::Progress &m_progress;
    QString m_error;

    QStringList m_sharedStrings;
    QList<quint16> m_xfFormats;                        // number format index of every XF
    QHash<quint16, SheetNumberFormat::Kind> m_formats; // the workbook's FORMAT records
    int m_rowCount = 0;                                // from DIMENSIONS
    int m_progressStep = 0;
};

bool WorkbookReading::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool WorkbookReading::read()
{
    qint64 sheetOffset = -1;
    return readGlobals(&sheetOffset) && readSheet(sheetOffset);
}

bool WorkbookReading::readGlobals(qint64 *sheetOffset)
{
    quint16 version = 0;
    quint16 substream = 0;
    if (!m_records.next() || !m_records.u16(&version))
        return damaged();
    switch (m_records.type()) {
    case RecBofBiff2: return fail(versionError(m_path, QStringLiteral("엑셀 2.x(BIFF2)")));
    case RecBofBiff3: return fail(versionError(m_path, QStringLiteral("엑셀 3.0(BIFF3)")));
    case RecBofBiff4: return fail(versionError(m_path, QStringLiteral("엑셀 4.0(BIFF4)")));
    case RecBof: break;
    default: return damaged();
    }
    if (version == VersionBiff5)
        return fail(versionError(m_path, QStringLiteral("엑셀 5.0/95 통합 문서(BIFF5)")));
    if (version != Version)
        return fail(versionError(m_path, QStringLiteral("알 수 없는 엑셀 버전(0x%1)").arg(version, 4, 16, QLatin1Char('0'))));
    if (!m_records.u16(&substream) || substream != GlobalsSubstream)
        return damaged();

    while (m_records.next()) {
        switch (m_records.type()) {
        case RecFilePass:
            return fail(SpreadsheetReader::passwordError(m_path));
        case RecDateMode: {
            quint16 date1904 = 0;
            if (!m_records.u16(&date1904))
                return damaged();
            m_builder.setDate1904(date1904 == 1);
            break;
        }
        case RecFormat: {
            quint16 index = 0;
            QString code;
            if (!m_records.u16(&index) || !readString(false, &code))
                return damaged();
            m_formats.insert(index, SheetNumberFormat::ofCode(code));
            break;
        }
        case RecXf: {
            quint16 font = 0;
            quint16 format = 0;
            if (!m_records.u16(&font) || !m_records.u16(&format))
                return damaged();
            m_xfFormats.append(format);
            break;
        }
        case RecBoundSheet: {
            quint32 offset = 0;
            quint8 state = 0;
            quint8 kind = 0;
            if (!m_records.u32(&offset) || !m_records.u8(&state) || !m_records.u8(&kind))
                return damaged();
            if (kind == 0 && *sheetOffset < 0) // the first worksheet (not a chart, macro or module sheet)
                *sheetOffset = offset;
            break;
        }
        case RecSst:
            if (!readSharedStrings())
                return false;
            break;
        case RecEof:
            if (*sheetOffset < 0)
                return fail(QStringLiteral("'%1' 파일에 워크시트가 없습니다.").arg(QDir::toNativeSeparators(m_path)));
            return true;
        default:
            break;
        }
    }
    return damaged(); // the globals never ended
}

// SST: the count of references and of strings, then the strings, going on in CONTINUE records.
bool WorkbookReading::readSharedStrings()
{
    quint32 references = 0;
    quint32 count = 0;
    if (!m_records.u32(&references) || !m_records.u32(&count))
        return damaged();
    if (count > quint32(SpreadsheetReader::MaxSharedStrings))
        return fail(SpreadsheetReader::tooManyStringsError(m_path));
    m_sharedStrings.reserve(qsizetype(std::min<quint32>(count, 65536))); // the count is only claimed
    CheckedSize bytes;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        if (!readString(false, &text))
            return false;
        bytes += CheckedSize(text.size()) * sizeof(QChar);
        if (!bytes.atMost(SpreadsheetReader::MaxSharedStringBytes))
            return fail(SpreadsheetReader::tooManyStringsError(m_path));
        m_sharedStrings.append(text);
    }
    return true;
}

// An XLUnicodeString (16-bit length) or ShortXLUnicodeString (8-bit length): flags, the counts of
// rich-text runs and phonetic data where flagged, the characters, then the runs and phonetic data,
// which are formatting and reading aids, not text.
bool WorkbookReading::readString(bool shortLength, QString *text)
{
    quint16 length = 0;
    quint8 flags = 0;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if (shortLength) {
        quint8 shortValue = 0;
        if (!m_records.u8(&shortValue))
            return damaged();
        length = shortValue;
    } else if (!m_records.u16(&length)) {
        return damaged();
    }
    if (!m_records.u8(&flags) || ((flags & HasRichRuns) && !m_records.u16(&runs))
        || ((flags & HasPhoneticData) && !m_records.u32(&phonetic)))
        return damaged();
    if (length > SpreadsheetReader::MaxTextLength)
        return fail(SpreadsheetReader::textTooLongError(m_path));
    if (!m_records.characters(length, flags & WideCharacters, text) || !m_records.skip(CheckedSize(runs) * 4)
        || !m_records.skip(phonetic))
        return damaged();
    return true;
}

bool WorkbookReading::readCellAt(CellAt *cell)
{
    if (!m_records.u16(&cell->row) || !m_records.u16(&cell->column) || !m_records.u16(&cell->xf)
        || cell->column >= SheetColumnLimit)
        return damaged();
    rowReached(cell->row);
    return true;
}

void WorkbookReading::rowReached(int row)
{
    if (m_progress && row / SpreadsheetReader::ProgressRowStep > m_progressStep) {
        m_progressStep = row / SpreadsheetReader::ProgressRowStep;
        m_progress(row, qMax(m_rowCount, row));
    }
}

bool WorkbookReading::putNumber(const CellAt &cell, double value)
{
    SheetNumberFormat::Kind kind = SheetNumberFormat::Kind::Number;
    if (cell.xf < m_xfFormats.size()) {
        const quint16 format = m_xfFormats.at(cell.xf);
        kind = m_formats.value(format, SheetNumberFormat::ofBuiltIn(format));
    }
    return m_builder.setNumber(cell.row, cell.column, value, kind) || fail(m_builder.error());
}

bool WorkbookReading::putText(const CellAt &cell, const QString &text)
{
    return m_builder.setText(cell.row, cell.column, text) || fail(m_builder.error());
}

// FORMULA: the cell, the value last calculated (a number, or a marker 0xFFFF in its top bytes with
// the kind in its first byte: a text in the STRING record that follows, a boolean, an error, an
// empty text), then the formula itself, which is not needed.
bool WorkbookReading::readFormula(const CellAt &cell, bool *textFollows)
{
    *textFollows = false;
    char value[8];
    if (!m_records.bytes(value, sizeof value))
        return damaged();
    if (quint8(value[6]) != 0xFF || quint8(value[7]) != 0xFF) {
        const quint64 bits = qFromLittleEndian<quint64>(value);
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return putNumber(cell, number);
    }
    switch (quint8(value[0])) {
    case 0: *textFollows = true; return true;
    case 1: return putText(cell, value[2] ? QStringLiteral("1") : QStringLiteral("0"));
    case 2: return putText(cell, errorText(quint8(value[2])));
    default: return true; // an empty text
    }
}

bool WorkbookReading::readMergedCells()
{
    quint16 count = 0;
    if (!m_records.u16(&count))
        return damaged();
    for (quint16 i = 0; i < count; ++i) {
        quint16 firstRow = 0;
        quint16 lastRow = 0;
        quint16 firstColumn = 0;
        quint16 lastColumn = 0;
        if (!m_records.u16(&firstRow) || !m_records.u16(&lastRow) || !m_records.u16(&firstColumn)
            || !m_records.u16(&lastColumn) || lastColumn >= SheetColumnLimit)
            return damaged();
        if (!m_builder.addMerge(firstRow, lastRow, firstColumn, lastColumn))
            return fail(m_builder.error());
    }
    return true;
}

bool WorkbookReading::readSheet(qint64 offset)
{
    quint16 version = 0;
    quint16 substream = 0;
    if (!m_records.seek(offset) || !m_records.next() || m_records.type() != RecBof || !m_records.u16(&version)
        || !m_records.u16(&substream) || version != Version || substream != WorksheetSubstream)
        return damaged();

    CellAt pendingCell;         // a formula whose text follows in a STRING record
    bool textPending = false;
    int nested = 0;                      // inside an embedded chart's own BOF ... EOF
    while (m_records.next()) {
        const quint16 type = m_records.type();
        if (nested > 0) {
            nested += type == RecBof ? 1 : type == RecEof ? -1 : 0;
            continue;
        }
        CellAt cell;
        bool ok = true;
        switch (type) {
        case RecBof:
            nested = 1;
            break;
        case RecEof: {
            if (!m_builder.finish())
                return fail(m_builder.error());
            const int last = qMax(m_rowCount, int(m_sheet.rows.size()));
            if (m_progress)
                m_progress(last, last);
            return true;
        }
        case RecDimensions: {
            quint32 firstRow = 0;
            quint32 endRow = 0;
            quint16 firstColumn = 0;
            quint16 endColumn = 0;
            if (!m_records.u32(&firstRow) || !m_records.u32(&endRow) || !m_records.u16(&firstColumn)
                || !m_records.u16(&endColumn) || endRow > SheetRowLimit || endColumn > SheetColumnLimit
                || firstRow > endRow || firstColumn > endColumn)
                return damaged();
            m_rowCount = int(endRow);
            if (m_progress)
                m_progress(0, m_rowCount);
            break;
        }
        case RecLabelSst: {
            quint32 index = 0;
            ok = readCellAt(&cell) && (m_records.u32(&index) || damaged());
            if (ok && index >= quint32(m_sharedStrings.size()))
                return damaged();
            ok = ok && (m_builder.setText(cell.row, cell.column, m_sharedStrings.at(index), true) || fail(m_builder.error()));
            break;
        }
        case RecLabel:
        case RecRString: {
            QString text;
            ok = readCellAt(&cell) && readString(false, &text) && putText(cell, text);
            break;
        }
        case RecNumber: {
            double value = 0;
            ok = readCellAt(&cell) && (m_records.f64(&value) || damaged()) && putNumber(cell, value);
            break;
        }
        case RecRk: {
            quint32 rk = 0;
            ok = readCellAt(&cell) && (m_records.u32(&rk) || damaged()) && putNumber(cell, rkValue(rk));
            break;
        }
        case RecMulRk: {
            // Row, first column, (XF, RK) for each cell, last column.
            constexpr qsizetype Fixed = 6;
            constexpr qsizetype PerCell = 6;
            const CheckedSize cellBytes = CheckedSize(m_records.size()) - Fixed;
            const CheckedSize cells = cellBytes / PerCell;
            if (!cells.isValid() || cells.value() == 0 || (cellBytes % PerCell).value() != 0
                || !m_records.u16(&cell.row) || !m_records.u16(&cell.column)
                || !(CheckedSize(cell.column) + cells).atMost(SheetColumnLimit))
                return damaged();
            rowReached(cell.row);
            const quint16 first = cell.column;
            for (qint64 i = 0; ok && i < cells.value(); ++i) {
                quint32 rk = 0;
                cell.column = quint16(first + i);
                ok = (m_records.u16(&cell.xf) && m_records.u32(&rk)) || damaged();
                ok = ok && putNumber(cell, rkValue(rk));
            }
            quint16 last = 0;
            if (ok && (!m_records.u16(&last) || CheckedSize(last) + 1 != CheckedSize(first) + cells))
                return damaged();
            break;
        }
        case RecBoolErr: {
            quint8 value = 0;
            quint8 isError = 0;
            ok = readCellAt(&cell) && ((m_records.u8(&value) && m_records.u8(&isError)) || damaged())
                && putText(cell, isError ? errorText(value) : value ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        }
        case RecFormula:
            ok = readCellAt(&cell) && readFormula(cell, &textPending);
            if (textPending)
                pendingCell = cell;
            continue; // keeps a pending text for the STRING record
        case RecString:
            if (textPending) {
                QString text;
                ok = readString(false, &text) && putText(pendingCell, text);
                textPending = false;
            }
            continue;
        case RecBlank:
            ok = readCellAt(&cell);
            break;
        case RecMergedCells:
            ok = readMergedCells();
            break;
        default:
            continue; // formatting, shared formulas and the like may stand between FORMULA and STRING
        }
        if (!ok)
            return false;
        textPending = false;
    }
    return damaged(); // the sheet never ended
}

} // namespace

bool XlsReader::readFirstSheet(const QString &path, Sheet &sheet, const Progress &progress)
{
    sheet = Sheet();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(QDir::toNativeSeparators(path)));
    CompoundFileReader compound(file);
    if (!compound.open())
        return fail(damagedError(path));
    // An encrypted .xlsx is a compound file too, with its package in this stream.
    if (compound.hasStream(QStringLiteral("EncryptedPackage")))
        return fail(passwordError(path));
    const QString streamName = compound.hasStream(QStringLiteral("Workbook")) ? QStringLiteral("Workbook")
                               : compound.hasStream(QStringLiteral("Book"))   ? QStringLiteral("Book")
                                                                              : QString();
    if (streamName.isEmpty())
        return fail(QStringLiteral("'%1' 파일은 엑셀 97-2003 통합 문서(.xls)가 아닙니다.").arg(QDir::toNativeSeparators(path)));
    const std::unique_ptr<QIODevice> stream = compound.openStream(streamName, MaxUncompressedBytes);
    if (!stream)
        return fail(compound.error() == CompoundFileReader::Error::TooLarge ? tooLargeError(path) : damagedError(path));

    WorkbookReading reading(*stream, path, sheet, progress);
    if (reading.read())
        return true;
    sheet = Sheet();
    return fail(reading.error());
}
