/*
 * Small test helpers built on Qt and POSIX calls: they read and write whole files, read and set
 * permission bits through stat and chmod, list a folder, and give the id of a child process that
 * has already exited.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeTestFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

int fileMode(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Masking with 07777 drops the file-type bits, so a regular file with mode 0644 yields 420
    // (0644) rather than 0100644.
    return int(status.st_mode & 07777);
}

bool setFileMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 endedProcessId()
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    if (!ended.waitForStarted())
        return -1;
    const qint64 id = ended.processId();
    ended.waitForFinished();
    return id;
}
