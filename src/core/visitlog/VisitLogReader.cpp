/*
 * Reads a log line by line through one growing byte buffer. open() checks the file before reading
 * and sets the bounds; read() takes a device without them. next() looks for a line end from where
 * the last scan stopped. Whenever the line is not yet complete, it calls fillBuffer() to compact
 * the buffer and append up to 64 KiB. Each non-blank line is handed out split into its fields. The
 * first error is kept and ends all further reading.
 */
#include "VisitLogReader.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Piece = 64 * 1024;
const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Fields are split at the first two commas. "a , b" gives date a and time b with no card number,
// and a line with no comma is all date.
VisitLogLine splitLine(int lineNumber, const QString &text)
{
    VisitLogLine line;
    line.lineNumber = lineNumber;
    const qsizetype first = text.indexOf(QLatin1Char(','));
    if (first < 0) {
        line.date = text.trimmed();
        return line;
    }
    line.date = text.left(first).trimmed();
    const qsizetype second = text.indexOf(QLatin1Char(','), first + 1);
    if (second < 0) {
        line.time = text.mid(first + 1).trimmed();
        return line;
    }
    line.time = text.mid(first + 1, second - first - 1).trimmed();
    // A card number is kept whole, even one that holds a comma.
    line.cardNo = text.mid(second + 1).trimmed();
    return line;
}

QString tooLargeError(const QString &shown)
{
    return QStringLiteral("'%1' 파일이 너무 큽니다. 로그 파일은 64MB까지 읽을 수 있습니다.").arg(shown);
}

QString lineTooLongError(const QString &shown, int lineNumber)
{
    return QStringLiteral("'%1' 파일의 %2번째 줄이 너무 깁니다. 한 줄은 4KB까지 읽을 수 있습니다.").arg(shown).arg(lineNumber);
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

VisitLogReader::VisitLogReader() = default;
VisitLogReader::~VisitLogReader() = default;

bool VisitLogReader::fail(const QString &error)
{
    // Only the first error is kept, so a later failure cannot hide its cause.
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool VisitLogReader::open(const QString &path)
{
    m_shown = QDir::toNativeSeparators(path);
    m_bounded = true;
    // Opened without waiting (a FIFO would wait for a writer) and checked before a byte is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString why = errno == ENOENT ? QStringLiteral(" 파일이 없습니다.")
                            : errno == EACCES ? QStringLiteral(" 읽을 권한이 없습니다.")
                                              : QString();
        return fail(QStringLiteral("'%1' 파일을 열 수 없습니다.%2").arg(m_shown, why));
    }
    struct stat status;
    // fstat on the opened descriptor checks the very file that will be read, whatever the path
    // names by then.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("'%1'은(는) 일반 파일이 아닙니다. 로그 파일을 골라 주십시오.").arg(m_shown));
    }
    // The size is checked here first, and fillBuffer() checks the bytes actually read in case the
    // file grows.
    if (status.st_size > MaxFileSize) {
        ::close(fd);
        return fail(tooLargeError(m_shown));
    }
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it; otherwise it is closed here.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(m_shown));
    }
    m_file = std::move(file);
    m_device = m_file.get();
    return true;
}

void VisitLogReader::read(QIODevice *device)
{
    m_device = device;
    m_bounded = false;
}

bool VisitLogReader::fillBuffer()
{
    // Consumed bytes are dropped first and m_scanned moves back with them, so the buffer holds
    // only the current partial line plus the new piece.
    m_buffer.remove(0, m_at);
    m_scanned -= m_at;
    m_at = 0;
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + Piece);
    const qint64 read = m_device ? m_device->read(m_buffer.data() + had, Piece) : 0;
    m_buffer.resize(had + qMax<qint64>(read, 0));
    if (read < 0)
        return fail(QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(m_shown));
    if (read == 0)
        m_ended = true;
    m_bytesRead += read;
    if (m_bounded && m_bytesRead > MaxFileSize)
        return fail(tooLargeError(m_shown));
    return true;
}

bool VisitLogReader::next(VisitLogLine *line)
{
    while (!failed()) {
        qsizetype end = m_scanned;
        while (end < m_buffer.size() && !isLineEnd(m_buffer.at(end)))
            ++end;
        m_scanned = end;
        // A carriage return at the buffer's end may be the first half of CR LF.
        const bool complete = end < m_buffer.size() && !(m_buffer.at(end) == '\r' && end + 1 == m_buffer.size());
        if (!complete && !m_ended) {
            // Checked before each refill, so a line with no end stops the reading after about 4 KB
            // instead of filling memory; the message gives the number that line would get.
            if (m_bounded && end - m_at > MaxLineLength)
                return fail(lineTooLongError(m_shown, m_lineNumber + 1));
            if (!fillBuffer())
                return false;
            continue;
        }
        if (m_at == m_buffer.size())
            return false; // the end of the file
        qsizetype start = m_at;
        // The byte order mark is skipped only at the start of the first line.
        if (m_lineNumber == 0 && QByteArrayView(m_buffer).sliced(start).startsWith(ByteOrderMark))
            start += ByteOrderMark.size();
        ++m_lineNumber;
        if (m_bounded && end - start > MaxLineLength)
            return fail(lineTooLongError(m_shown, m_lineNumber));
        const QString text = QString::fromUtf8(m_buffer.constData() + start, qMax<qsizetype>(0, end - start));
        m_at = end;
        if (m_at < m_buffer.size()) {
            // CR LF counts as one line end, and a lone CR or LF counts as one each, so "a\r\rb"
            // holds a blank line between a and b.
            if (m_buffer.at(m_at) == '\r' && m_at + 1 < m_buffer.size() && m_buffer.at(m_at + 1) == '\n')
                ++m_at;
            ++m_at;
        }
        m_scanned = m_at;
        if (!text.trimmed().isEmpty()) {
            *line = splitLine(m_lineNumber, text);
            return true;
        }
    }
    return false;
}
