#include "XlsReader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <freexl.h>

namespace {

// An encrypted .xlsx is an OLE2 compound file with an "EncryptedPackage" stream instead of a
// workbook. Directory entries are 128 bytes long and start at multiples of 128 in the file (sectors
// are 512 or 4096 bytes, after a header of one sector), with the name in UTF-16LE at the start and
// its length in bytes, terminator included, at offset 64.
bool holdsEncryptedPackage(const QString &path)
{
    static const QByteArray name = [] {
        QByteArray utf16;
        for (char c : QByteArrayLiteral("EncryptedPackage"))
            utf16.append(c).append('\0');
        return utf16.append(2, '\0'); // the terminator counts in the stored length
    }();
    constexpr int EntrySize = 128;
    constexpr int NameLengthOffset = 64;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray block = file.read(EntrySize * 8192);
        for (qsizetype at = 0; at + EntrySize <= block.size(); at += EntrySize) {
            const char *entry = block.constData() + at;
            const auto length = quint16(uchar(entry[NameLengthOffset]) | uchar(entry[NameLengthOffset + 1]) << 8);
            if (length == name.size() && memcmp(entry, name.constData(), size_t(name.size())) == 0)
                return true;
        }
        if (block.size() < EntrySize)
            break;
    }
    return false;
}

QString passwordProtected(const QString &shown)
{
    return QStringLiteral("'%1' 파일은 암호로 보호되어 있어 읽을 수 없습니다. 엑셀에서 암호를 해제하고 저장한 뒤 "
                          "다시 읽어 주십시오.")
        .arg(shown);
}

// Why freexl_open() failed, in words for the user; empty for a damaged file.
QString openFailure(const QString &path, int code)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (holdsEncryptedPackage(path))
        return passwordProtected(shown);
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(shown);
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("'%1' 파일을 읽을 메모리가 부족합니다.").arg(shown);
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("'%1' 파일은 엑셀 97-2003 통합 문서(.xls)가 아닙니다.").arg(shown);
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("'%1' 파일의 글자 코드를 읽을 수 없습니다.").arg(shown);
    default:
        return QString();
    }
}

} // namespace

bool XlsReader::readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress)
{
    rows.clear();
    const QString shown = QDir::toNativeSeparators(path);

    const void *handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    // freexl allocates its handle even when the open fails, and wants it closed in every case.
    const auto closeHandle = qScopeGuard([&handle] {
        if (handle)
            freexl_close(handle);
    });
    if (opened != FREEXL_OK) {
        const QString why = openFailure(path, opened);
        return fail(why.isEmpty() ? damagedError(path) : why);
    }
    // An encrypted workbook (FILEPASS record) opens "successfully" with no handle.
    if (!handle)
        return fail(passwordProtected(shown));

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(passwordProtected(shown));
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0
        || freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        return fail(QStringLiteral("'%1' 파일에 워크시트가 없습니다.").arg(shown));

    // Despite freexl's documentation these are counts, not last indexes.
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        return fail(damagedError(path));

    const int total = int(rowCount);
    for (unsigned int row = 0; row < rowCount; ++row) {
        if (progress && row % ProgressRowStep == 0)
            progress(int(row), total);
        for (unsigned short column = 0; column < columnCount; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK)
                return fail(damagedError(path));
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = SpreadsheetNumberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty())
                setCell(rows, int(row), column, text);
        }
    }
    if (progress)
        progress(total, total);
    return true;
}
