#include "WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool WriteWholeFile(const QString &fileName, const std::function<bool(QIODevice &device, QString *why)> &write,
                    QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(fileName);
    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다. '%2' 폴더가 없습니다.")
                        .arg(shown, QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return fail(QStringLiteral("'%1'은(는) 폴더입니다. 파일 이름을 지정하십시오.").arg(shown));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("'%1' 파일을 만들 수 없습니다. %2").arg(shown, file.errorString()));
    QString why;
    if (!write(file, &why)) {
        file.cancelWriting();
        return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, why));
    }
    if (!file.commit())
        return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, file.errorString()));
    return true;
}
