#include "DailyLog.h"

#include "VisitRules.h"

#include <QDir>

#include <cerrno>
#include <cstring>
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
    if (!folder.mkpath(QStringLiteral("."))) {
        m_error = QStringLiteral("Cannot create the folder %1").arg(folder.path());
        return false;
    }
    m_file = std::fopen(QFile::encodeName(m_path).constData(), "ab");
    if (!m_file) {
        m_error = QStringLiteral("Cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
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
    return std::fwrite(line.constData(), 1, size_t(line.size()), m_file) == size_t(line.size())
           && std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
}
