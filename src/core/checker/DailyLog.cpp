#include "DailyLog.h"

#include "SystemErrorText.h"
#include "VisitRules.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DailyLog::~DailyLog()
{
    close();
}

bool DailyLog::open(const QString &programFolder, const QDate &startDate)
{
    close();
    const QDir folder(QDir(programFolder).filePath(QStringLiteral("Log")));
    m_path = folder.filePath(CardLogFileName(startDate));
    // The log holds card numbers: a new folder is its owner's only, a new file too. An existing
    // folder or file keeps the mode it was given.
    if (::mkdir(QFile::encodeName(folder.path()).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const int reason = errno;
        m_error = QStringLiteral("로그 폴더를 만들 수 없습니다.\n%1\n%2")
                      .arg(QDir::toNativeSeparators(folder.path()), SystemErrorText(reason));
        return false;
    }
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    m_file = fd >= 0 ? ::fdopen(fd, "ab") : nullptr; // kept for its descriptor; lines bypass its buffer
    if (!m_file) {
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        m_error = QStringLiteral("로그 파일을 열 수 없습니다.\n%1\n%2").arg(QDir::toNativeSeparators(m_path), SystemErrorText(reason));
        return false;
    }
    m_error.clear();
    return true;
}

void DailyLog::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool DailyLog::writeLine(const QString &text)
{
    if (!m_file)
        return false;
    const QByteArray line = text.toUtf8() + "\r\n";
    // Written straight to the file, not through the stream's buffer: a line that does not fit (a
    // full disk) is taken back whole, so it neither stays half in the file nor turns up later
    // glued to the next card's line.
    const int fd = ::fileno(m_file);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (before >= 0 && done > 0)
                (void)!::ftruncate(fd, before);
            return false;
        }
        done += n;
    }
    return ::fsync(fd) == 0;
}
