#include "FileBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// fileName must name a file inside folder, not a path leading elsewhere.
bool isPlainFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'));
}

} // namespace

bool BackupFile(const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        throw BackupFolderError("백업할 폴더가 지정되지 않았습니다.");

    QString base = QDir::fromNativeSeparators(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString backupFolder = base + QLatin1String("backup/");

    if (!QFileInfo(backupFolder).isDir()) {
        if (!QDir().mkpath(backupFolder) || !QFileInfo(backupFolder).isDir()) {
            throw BackupFolderError(
                QStringLiteral("백업 폴더를 만들 수 없습니다: %1")
                    .arg(QDir::toNativeSeparators(backupFolder))
                    .toStdString());
        }
    }

    if (!isPlainFileName(fileName))
        return false;

    QFile source(base + fileName);
    if (!QFileInfo(source.fileName()).isFile() || !source.open(QIODevice::ReadOnly))
        return false;

    // Written beside the target and renamed over it only when complete, so a failed
    // copy leaves the previous backup untouched.
    const QString targetName = backupFolder + fileName;
    QSaveFile target(targetName);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 chunkSize = 64 * 1024;
    for (;;) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty())
            break;
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    if (!target.commit())
        return false;

    // Keep the program's permissions (an executable stays executable).
    QFile::setPermissions(targetName, source.permissions());
    return true;
}
