#include "ReplacingFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool WriteReplacingFile(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
                        QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto fail = [error, &shown](const QString &why) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, why);
        return false;
    };
    const QFileInfo target(path);
    if (target.isDir())
        return fail(QStringLiteral("같은 이름의 폴더가 있습니다."));
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("'%1' 폴더가 없습니다.").arg(QDir::toNativeSeparators(target.absolutePath())));
    const QFileDevice::Permissions permissions = target.exists() ? target.permissions() : newFilePermissions;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Set on the temporary file, so the target has them from the moment it is renamed into place.
    if (file.write(content) != content.size() || !file.flush() || !file.setPermissions(permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
