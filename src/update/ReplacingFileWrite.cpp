#include "ReplacingFileWrite.h"

#include "WholeFileWrite.h"

#include <QFileInfo>

bool WriteReplacingFile(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions,
                        QString *error)
{
    const QFileInfo target(path);
    const QFileDevice::Permissions permissions = target.exists() ? target.permissions() : newFilePermissions;
    return WriteWholeFile(
        path,
        [&content, permissions](QIODevice &device, QString *why) {
            auto &file = static_cast<QFileDevice &>(device);
            // Set on the temporary file, so the target has them from the moment it is renamed into place.
            if (file.write(content) == content.size() && file.flush() && file.setPermissions(permissions))
                return true;
            *why = file.errorString();
            return false;
        },
        error);
}
