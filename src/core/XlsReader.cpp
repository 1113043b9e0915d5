#include "XlsReader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <freexl.h>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

quint32 readU32(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

quint16 readU16(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint16(b[0] | b[1] << 8);
}

// freexl converts each directory entry's name with the length the entry states, which may be far
// more than the 64 bytes the name field holds: it then reads past its own buffer. So the compound
// file's directory is walked here first, through the file's allocation table as freexl does, and
// a file whose directory cannot be followed or states a longer name is refused as damaged.
bool directoryIsSound(const QString &path)
{
    constexpr int HeaderSize = 512;
    constexpr int EntrySize = 128;
    constexpr int NameFieldSize = 64;
    constexpr int HeaderFatSlots = 109;
    constexpr quint32 EndOfChain = 0xFFFFFFFE;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // freexl reports the open failure itself
    // Rosters are small; the whole file is read once, and a huge one is only walked as far as it goes.
    const QByteArray bytes = file.readAll();
    if (bytes.size() < HeaderSize)
        return true; // freexl refuses a file without a full header
    const quint16 sectorShift = readU16(bytes, 30);
    if (sectorShift != 9 && sectorShift != 12)
        return false;
    const qsizetype sectorSize = qsizetype(1) << sectorShift;
    const qsizetype sectorCount = (bytes.size() - sectorSize + sectorSize - 1) / sectorSize;
    const auto sectorAt = [&](quint32 sector) -> qsizetype {
        return sector < quint64(sectorCount) ? sectorSize * (qsizetype(sector) + 1) : -1;
    };
    const auto entriesIn = [&](qsizetype at) { return std::min(sectorSize, bytes.size() - at) / 4; };

    // The allocation table's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    QList<quint32> fatSectors;
    const quint32 fatSectorCount = readU32(bytes, 44);
    if (fatSectorCount > quint64(sectorCount))
        return false;
    for (int i = 0; i < HeaderFatSlots && fatSectors.size() < qsizetype(fatSectorCount); ++i)
        fatSectors.append(readU32(bytes, 76 + 4 * i));
    quint32 difat = readU32(bytes, 68);
    for (qsizetype hops = 0; fatSectors.size() < qsizetype(fatSectorCount); ++hops) {
        const qsizetype at = sectorAt(difat);
        if (at < 0 || hops > sectorCount)
            return false;
        const qsizetype entries = entriesIn(at);
        for (qsizetype i = 0; i + 1 < entries && fatSectors.size() < qsizetype(fatSectorCount); ++i)
            fatSectors.append(readU32(bytes, at + 4 * i));
        difat = entries > 0 ? readU32(bytes, at + 4 * (entries - 1)) : EndOfChain;
    }
    const auto next = [&](quint32 sector) -> quint32 {
        const qsizetype perSector = sectorSize / 4;
        const qsizetype index = qsizetype(sector) / perSector;
        if (index >= fatSectors.size())
            return EndOfChain + 1; // no such entry: the chain is broken
        const qsizetype at = sectorAt(fatSectors.at(index));
        const qsizetype offset = at + 4 * (qsizetype(sector) % perSector);
        return at < 0 || offset + 4 > bytes.size() ? EndOfChain + 1 : readU32(bytes, offset);
    };

    quint32 sector = readU32(bytes, 48);
    for (qsizetype hops = 0; sector != EndOfChain; ++hops) {
        const qsizetype at = sectorAt(sector);
        if (at < 0 || hops > sectorCount)
            return false;
        for (qsizetype entry = at; entry + EntrySize <= std::min(at + sectorSize, bytes.size()); entry += EntrySize) {
            if (readU16(bytes, entry + NameFieldSize) > NameFieldSize)
                return false;
        }
        sector = next(sector);
    }
    return true;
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

namespace {

// Where freexl's reading goes: cells, progress and the one error that ends it.
struct SheetSink
{
    std::function<void(int row, int column, const QString &text)> cell;
    std::function<void(int row, int total)> progress;
    std::function<void(const QString &error)> error;
};

// Reads the first sheet through freexl; false after sink.error.
bool readThroughFreexl(const QString &path, const SheetSink &sink)
{
    const QString shown = QDir::toNativeSeparators(path);
    const void *handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    // freexl allocates its handle even when the open fails, and wants it closed in every case.
    const auto closeHandle = qScopeGuard([&handle] {
        if (handle)
            freexl_close(handle);
    });
    const auto fail = [&sink](const QString &error) {
        sink.error(error);
        return false;
    };
    if (opened != FREEXL_OK) {
        const QString why = openFailure(path, opened);
        return fail(why.isEmpty() ? SpreadsheetReader::damagedError(path) : why);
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
        return fail(SpreadsheetReader::damagedError(path));

    const int total = int(rowCount);
    for (unsigned int row = 0; row < rowCount; ++row) {
        if (row % SpreadsheetReader::ProgressRowStep == 0)
            sink.progress(int(row), total);
        for (unsigned short column = 0; column < columnCount; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK)
                return fail(SpreadsheetReader::damagedError(path));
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
                sink.cell(int(row), column, text);
        }
    }
    sink.progress(total, total);
    return true;
}

// Messages from the reading process: a kind byte, then 32-bit numbers and UTF-8 text.
enum class Message : char { Cell = 'C', Progress = 'P', Error = 'E', Done = 'D' };

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray message(Message kind, std::initializer_list<qint32> numbers, const QString &text = QString())
{
    QByteArray bytes(1, char(kind));
    const QByteArray utf8 = text.toUtf8();
    const auto append = [&bytes](qint32 value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
    for (qint32 number : numbers)
        append(number);
    if (kind == Message::Cell || kind == Message::Error) {
        append(qint32(utf8.size()));
        bytes.append(utf8);
    }
    return bytes;
}

// Reads the pipe in large blocks: messages are small, one system call each would dominate.
class PipeReader
{
public:
    explicit PipeReader(int fd) : m_fd(fd) {}

    // Exactly `size` bytes; false at the pipe's end.
    bool read(char *into, size_t size)
    {
        while (size > 0) {
            if (m_at == m_buffer.size() && !refill())
                return false;
            const size_t part = std::min(size, size_t(m_buffer.size() - m_at));
            memcpy(into, m_buffer.constData() + m_at, part);
            m_at += qsizetype(part);
            into += part;
            size -= part;
        }
        return true;
    }
    bool number(qint32 *value) { return read(reinterpret_cast<char *>(value), sizeof *value); }

private:
    bool refill()
    {
        m_buffer.resize(64 * 1024);
        m_at = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), size_t(m_buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            m_buffer.resize(n > 0 ? n : 0);
            return n > 0;
        }
    }

    int m_fd;
    QByteArray m_buffer;
    qsizetype m_at = 0;
};

} // namespace

// freexl has read past its buffers on damaged workbooks, so it runs in a child process of its own:
// a crash there makes the file "damaged" instead of ending the program. The child sends the cells
// through a pipe and ends without running any of this program's exit code.
bool XlsReader::readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress)
{
    rows.clear();
    if (!directoryIsSound(path))
        return fail(SpreadsheetReader::damagedError(path));

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return fail(SpreadsheetReader::damagedError(path));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return fail(QStringLiteral("'%1' 파일을 읽을 프로세스를 만들 수 없습니다.").arg(QDir::toNativeSeparators(path)));
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const int out = pipeEnds[1];
        // Messages go out in blocks (one write per cell would cost a system call each); a progress
        // message goes at once so the bar moves.
        QByteArray pending;
        bool sent = true;
        const auto send = [&](const QByteArray &bytes, bool now) {
            pending += bytes;
            if (now || pending.size() >= 64 * 1024) {
                sent = sent && writeAll(out, pending);
                pending.clear();
            }
        };
        SheetSink sink;
        sink.cell = [&](int row, int column, const QString &text) { send(message(Message::Cell, {row, column}, text), false); };
        sink.progress = [&](int row, int total) { send(message(Message::Progress, {row, total}), true); };
        sink.error = [&](const QString &error) { send(message(Message::Error, {}, error), true); };
        if (readThroughFreexl(path, sink))
            send(message(Message::Done, {}), true);
        ::_exit(sent ? 0 : 1);
    }

    ::close(pipeEnds[1]);
    const int in = pipeEnds[0];
    PipeReader pipe(in);
    bool finished = false;
    QString error;
    for (char kind = 0; !finished && error.isEmpty() && pipe.read(&kind, 1);) {
        qint32 first = 0;
        qint32 second = 0;
        qint32 length = 0;
        QByteArray text;
        const auto readText = [&] {
            if (!pipe.number(&length) || length < 0)
                return false;
            text.resize(length);
            return pipe.read(text.data(), size_t(length));
        };
        switch (Message(kind)) {
        case Message::Cell:
            if (!pipe.number(&first) || !pipe.number(&second) || !readText() || first < 0 || second < 0)
                error = SpreadsheetReader::damagedError(path);
            else
                setCell(rows, first, second, QString::fromUtf8(text));
            break;
        case Message::Progress:
            if (!pipe.number(&first) || !pipe.number(&second))
                error = SpreadsheetReader::damagedError(path);
            else if (progress)
                progress(first, second);
            break;
        case Message::Error:
            error = readText() ? QString::fromUtf8(text) : SpreadsheetReader::damagedError(path);
            break;
        case Message::Done:
            finished = true;
            break;
        default:
            error = SpreadsheetReader::damagedError(path);
            break;
        }
    }
    ::close(in);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!error.isEmpty() || !finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        rows.clear();
        return fail(error.isEmpty() ? SpreadsheetReader::damagedError(path) : error);
    }
    return true;
}
