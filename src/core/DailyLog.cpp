/*
 * Keeps one dated card log file open for appending in the program folder's Log subfolder, and
 * writes text lines to it. open closes any earlier file, creates the folder and then opens the
 * file; on failure it leaves a message for the user in m_error. writeLine needs a successful open
 * first and returns false otherwise.
 */
#include "DailyLog.h"

#include "VisitRules.h"

#include <QDir>

#include <cerrno>
#include <unistd.h>

namespace {

// The reason a file could not be opened, in the words the station's users read.
QString openFailureReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("접근 권한이 없습니다.");
    case ENOENT: return QStringLiteral("경로를 찾을 수 없습니다.");
    case ENOTDIR: return QStringLiteral("경로의 일부가 폴더가 아닙니다.");
    case EISDIR: return QStringLiteral("같은 이름의 폴더가 있습니다.");
    case ENOSPC: return QStringLiteral("디스크 공간이 부족합니다.");
    case EDQUOT: return QStringLiteral("디스크 사용 한도를 넘었습니다.");
    case EROFS: return QStringLiteral("읽기 전용 저장 장치입니다.");
    case EMFILE:
    case ENFILE: return QStringLiteral("열린 파일이 너무 많습니다.");
    case ENAMETOOLONG: return QStringLiteral("경로가 너무 깁니다.");
    case EIO: return QStringLiteral("입출력 오류가 발생했습니다.");
    default: return QStringLiteral("시스템 오류 %1").arg(error);
    }
}

} // namespace

DailyLog::~DailyLog()
{
    close();
}

bool DailyLog::open(const QString &programFolder, const QDate &startDate)
{
    // Closing first means that reopening, for example for a new date, never leaves the previous
    // file open.
    close();
    const QDir folder(QDir(programFolder).filePath(QStringLiteral("Log")));
    m_path = folder.filePath(CardLogFileName(startDate));
    if (!folder.mkpath(QStringLiteral("."))) {
        m_error = QStringLiteral("로그 폴더를 만들 수 없습니다.\n%1").arg(QDir::toNativeSeparators(folder.path()));
        return false;
    }
    m_file = std::fopen(QFile::encodeName(m_path).constData(), "ab");
    if (!m_file) {
        // errno is copied at once, before building the message can change it.
        const int reason = errno;
        m_error = QStringLiteral("로그 파일을 열 수 없습니다.\n%1\n%2").arg(QDir::toNativeSeparators(m_path), openFailureReason(reason));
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
    // Each line ends in CR LF and is flushed and synced to disk before writeLine returns true.
    const QByteArray line = text.toUtf8() + "\r\n";
    return std::fwrite(line.constData(), 1, size_t(line.size()), m_file) == size_t(line.size())
           && std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
}
