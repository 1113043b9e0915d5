/*
 * Locates the loopback Firebird server the tests use. The port, the SYSDBA password and the data
 * folder come from environment variables, with fixed fallbacks. Helpers build connection strings,
 * database and fixture paths, and a list of stray database files.
 */
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace TestServer {

QString host()
{
    return QStringLiteral("127.0.0.1");
}

QString port()
{
    const QString fromEnv = qEnvironmentVariable("ZB_TEST_FB_PORT");
    return fromEnv.isEmpty() ? QStringLiteral("3050") : fromEnv;
}

QString sysdbaPassword()
{
    const QString fromEnv = qEnvironmentVariable("ZB_TEST_FB_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QFile file(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Takes the value from a line such as ISC_PASSWORD="value", quoted or not. The first such line
    // wins, and an unreadable file or a missing line gives an empty string.
    static const QRegularExpression line(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString connectionString(const QString &alias)
{
    return host() + QLatin1Char('/') + port() + QLatin1Char(':') + alias;
}

QString databaseFile(const QString &alias)
{
    const QString fromEnv = qEnvironmentVariable("ZB_TEST_DATA_DIR");
    const QString folder = fromEnv.isEmpty() ? QStringLiteral("/var/lib/firebird/3.0/data/zelvobrivo-tests") : fromEnv;
    return folder + QLatin1Char('/') + alias + QStringLiteral(".fdb");
}

QString reachableFolder(const QString &parent, const QString &name)
{
    // Sets parent to 0755 (owner rwx, group and others read and search), replacing its earlier
    // bits. A failure here is ignored.
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return QDir(parent).filePath(name);
}

QString fixture(const QString &relativePath)
{
    return qEnvironmentVariable("ZB_FIXTURES") + QLatin1Char('/') + relativePath;
}

QStringList strayFiles(const QString &alias)
{
    QStringList folders{QStringLiteral("/tmp")};
    // Adds the working folder of each process whose executable is named firebird. Unreadable links
    // give empty folder names, which the second loop skips, along with duplicate paths.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (QFileInfo(exe).fileName() == QLatin1String("firebird"))
            folders << QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
    }
    QStringList found;
    for (const QString &folder : std::as_const(folders)) {
        const QString path = QDir(folder).filePath(alias);
        if (!folder.isEmpty() && QFileInfo::exists(path) && !found.contains(path))
            found << path;
    }
    return found;
}

} // namespace TestServer
