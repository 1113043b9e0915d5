/*
 * Copies a file in a folder into that folder's "backup" subfolder without following symbolic links
 * at either end. The backup folder is created or checked first, and failures there are thrown as
 * BackupFolderError. Problems with the file name or the source return false with a Korean message
 * through fail(). The copy itself is done by WriteWholeFile, through a callback that streams the
 * source in chunks.
 */
#include "FileBackup.h"

#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fileName must name a file inside folder, not a path leading elsewhere.
bool isPlainFileName(const QString &fileName)
{
    // Rejects empty, ".", ".." and any name with a slash or backslash, so base + fileName stays
    // inside the folder.
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'));
}

// Sets *error only when the caller passed one, and returns false so callers can return its result
// directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool BackupFile(const QString &folder, const QString &fileName, QString *error)
{
    if (folder.isEmpty())
        throw BackupFolderError("백업할 폴더가 지정되지 않았습니다.");

    QString base = QDir::fromNativeSeparators(folder);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString backupFolder = base + QLatin1String("backup");
    const QByteArray backupPath = QFile::encodeName(backupFolder);
    const QString shownFolder = QDir::toNativeSeparators(backupFolder);

    // Never through a link: the copy would land wherever it points.
    struct stat info;
    if (::lstat(backupPath.constData(), &info) != 0) {
        // EEXIST is tolerated when the folder appears between lstat and mkdir; the second lstat
        // then checks what is actually there.
        if (::mkdir(backupPath.constData(), 0755) != 0 && errno != EEXIST)
            throw BackupFolderError(QStringLiteral("백업 폴더를 만들 수 없습니다: %1").arg(shownFolder).toStdString());
        if (::lstat(backupPath.constData(), &info) != 0)
            throw BackupFolderError(QStringLiteral("백업 폴더를 만들 수 없습니다: %1").arg(shownFolder).toStdString());
    }
    // lstat describes the link itself, so a link to a folder is refused here rather than followed.
    if (S_ISLNK(info.st_mode))
        throw BackupFolderError(
            QStringLiteral("백업 폴더 '%1'이(가) 심볼릭 링크입니다. 링크를 따라 쓰지 않습니다.").arg(shownFolder).toStdString());
    if (!S_ISDIR(info.st_mode))
        throw BackupFolderError(QStringLiteral("백업 폴더를 만들 수 없습니다: %1").arg(shownFolder).toStdString());

    if (!isPlainFileName(fileName))
        return fail(error, QStringLiteral("'%1'은(는) 백업할 파일 이름이 아닙니다.").arg(fileName));

    // The source is read as the regular file it is, not through a link.
    const QString sourceName = base + fileName;
    const QString shownSource = QDir::toNativeSeparators(sourceName);
    // O_NOFOLLOW makes open fail on a final symbolic link, and fstat on the opened descriptor
    // checks the very file that will be read.
    const int fd = ::open(QFile::encodeName(sourceName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat sourceInfo;
    if (fd < 0 || ::fstat(fd, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return fail(error, QStringLiteral("'%1' 파일을 백업할 수 없습니다. 일반 파일이 아닙니다.").arg(shownSource));
    }
    QFile source;
    // AutoCloseHandle gives the descriptor to source, which closes it with the file.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shownSource, source.errorString()));
    }

    WholeFileOptions options;
    // The copy keeps the program's permissions (an executable stays executable).
    options.newFilePermissions = source.permissions();
    options.keepExistingPermissions = false;
    options.folderMustNotBeLink = true;
    return WriteWholeFile(
        backupFolder + QLatin1Char('/') + fileName, options,
        [&source](QIODevice &target, QString *why) {
            for (;;) {
                // Reads at most 256 KiB at a time; an empty chunk means end of file or a read
                // error, told apart by source.error() after the loop.
                const QByteArray chunk = source.read(256 * 1024);
                if (chunk.isEmpty())
                    break;
                if (target.write(chunk) != chunk.size()) {
                    *why = target.errorString();
                    return false;
                }
            }
            if (source.error() == QFileDevice::NoError)
                return true;
            *why = source.errorString();
            return false;
        },
        error);
}
