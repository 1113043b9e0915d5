#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
const QString DirOption = QStringLiteral("--dir");
const QString DirPrefix = QStringLiteral("--dir=");
} // namespace

QString ProgramFolder(const QStringList &arguments, const QString &executableFolder, QStringList *remaining)
{
    QString folder;
    QStringList rest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == DirOption) {
            // The folder is the next argument; a trailing --dir names none and falls back.
            if (i + 1 < arguments.size())
                folder = arguments.at(++i);
        } else if (argument.startsWith(DirPrefix)) {
            folder = argument.mid(DirPrefix.size());
        } else {
            rest << argument;
        }
    }
    if (folder.isEmpty())
        folder = qEnvironmentVariable("ZELVOBRIVO_HOME");
    if (folder.isEmpty())
        folder = executableFolder;
    if (remaining)
        *remaining = rest;
    // Qt takes a leading ':' for its compiled-in resources; on disk it is an ordinary relative name.
    if (folder.startsWith(u':'))
        folder.prepend(QStringLiteral("./"));
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString ProgramFolder(const QStringList &arguments)
{
    return ProgramFolder(arguments, QCoreApplication::applicationDirPath());
}
