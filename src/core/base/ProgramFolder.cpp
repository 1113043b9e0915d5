#include "ProgramFolder.h"

#include "SystemErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

bool MakeProgramFolder(const QString &folder, QString *error)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const auto fail = [&path, error](int reason) {
        if (error) {
            *error = QStringLiteral("프로그램 폴더를 만들 수 없습니다.\n%1\n%2")
                         .arg(QDir::toNativeSeparators(path), SystemErrorText(reason));
        }
        return false;
    };

    // The folders that are missing, the outermost first, and the nearest one that exists.
    QStringList missing;
    QString existing = path;
    struct stat above {};
    while (::stat(QFile::encodeName(existing).constData(), &above) != 0) {
        if (errno != ENOENT)
            return fail(errno);
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return fail(ENOENT);
        existing = parent;
    }
    if (!S_ISDIR(above.st_mode))
        return fail(missing.isEmpty() ? EEXIST : ENOTDIR);

    const bool handOver = ::geteuid() == 0 && above.st_uid != 0;
    for (const QString &each : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(each);
        // The folders above it as mkdir -p makes them (the umask applies), the program folder private.
        if (::mkdir(name.constData(), each == path ? S_IRWXU : (S_IRWXU | S_IRWXG | S_IRWXO)) != 0) {
            if (errno != EEXIST)
                return fail(errno);
            continue; // made by someone else meanwhile: theirs, as it is
        }
        if (handOver && ::lchown(name.constData(), above.st_uid, above.st_gid) != 0)
            return fail(errno);
    }
    if (!QFileInfo(path).isDir())
        return fail(EEXIST);
    return true;
}
