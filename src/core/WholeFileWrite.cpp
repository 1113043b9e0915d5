/*
 * Checks the target's folder and name before opening the QSaveFile, so those cases get their own
 * reason, and wraps every reason in one message.
 */
#include "WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool WriteWholeFile(const QString &fileName, const std::function<bool(QIODevice &device, QString *why)> &write,
                    QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const auto fail = [error, &shown](const QString &why) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, why);
        return false;
    };
    const QFileInfo info(fileName);
    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("'%1' 폴더가 없습니다.").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return fail(QStringLiteral("같은 이름의 폴더가 있습니다."));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString why;
    // When the writer refuses, the temporary file is dropped and the writer's own reason is
    // reported.
    if (!write(file, &why)) {
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
