/*
 * Builds the installation's [SITE] settings: defaults() fills every field, then read() overlays
 * each key found in the file, so an absent key keeps its default. Two overlay rules differ on an
 * empty value, and the download limit is clamped into range.
 */
#include "SiteSettings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString section = QStringLiteral("SITE");

} // namespace

SiteSettings SiteSettings::defaults()
{
    SiteSettings settings;
    settings.keyText = QStringLiteral("A0C4E61F2D8B3907C5E1F9A2D46B8C30");
    settings.creationPassword = QStringLiteral("quillfern");
    settings.masterPassword = QStringLiteral("5790");
    // updateServer, upgradeServer and remoteServer stay empty: no server until a school sets one.
    settings.homepage = QStringLiteral("http://www.horvik.example");
    settings.blog = QStringLiteral("http://blog.horvik.example");
    // Probes the file system on every defaults() call, so the result depends on the machine it
    // runs on.
    settings.firebirdConfigDir = findFirebirdConfigDir();
    settings.winVer = QStringLiteral("6.1");
    settings.rebootCommand = QStringLiteral("systemctl reboot");
    settings.taskManagerCommand = QStringLiteral("gnome-system-monitor");
    return settings;
}

SiteSettings SiteSettings::read(const QString &confFileName, QString *error)
{
    SiteSettings settings = defaults();
    const IniFile ini(confFileName);
    if (error)
        *error = ini.readFailed() ? ini.errorString() : QString();
    // nonEmpty keeps the default when the key is missing or its value is empty, for the fields
    // that are never left blank.
    const auto nonEmpty = [&ini](const QString &key, QString *field) {
        const QString value = ini.readString(section, key);
        if (!value.isEmpty())
            *field = value;
    };
    // any passes the current value as the default, so a missing key keeps it but a present empty
    // key clears it, meaning none.
    const auto any = [&ini](const QString &key, QString *field) {
        *field = ini.readString(section, key, *field);
    };
    nonEmpty(QStringLiteral("KEYTEXT"), &settings.keyText);
    nonEmpty(QStringLiteral("CREATEPW"), &settings.creationPassword);
    nonEmpty(QStringLiteral("MASTERPW"), &settings.masterPassword);
    any(QStringLiteral("UPDATESERVER"), &settings.updateServer);
    any(QStringLiteral("UPGRADESERVER"), &settings.upgradeServer);
    any(QStringLiteral("REMOTESERVER"), &settings.remoteServer);
    any(QStringLiteral("HOMEPAGE"), &settings.homepage);
    any(QStringLiteral("BLOG"), &settings.blog);
    any(QStringLiteral("UPDATEPUBKEY"), &settings.updatePublicKey);
    any(QStringLiteral("FBCONFDIR"), &settings.firebirdConfigDir);
    // Out-of-range values go to the nearest bound: 0 gives 1, 10000 gives 4096; a non-integer
    // gives 256.
    settings.maxDownloadMb = std::clamp(ini.readInteger(section, QStringLiteral("MAXDOWNLOADMB"), DefaultMaxDownloadMb),
                                        MinMaxDownloadMb, MaxMaxDownloadMb);
    nonEmpty(QStringLiteral("WINVER"), &settings.winVer);
    any(QStringLiteral("REGISTRYFILE"), &settings.registryFile);
    any(QStringLiteral("REBOOTCMD"), &settings.rebootCommand);
    any(QStringLiteral("TASKMGRCMD"), &settings.taskManagerCommand);
    return settings;
}

qint64 SiteSettings::maxDownloadBytes() const
{
    // Widened to 64 bits before multiplying: 4096 MiB is 4,294,967,296 bytes, past an int.
    return qint64(maxDownloadMb) * 1024 * 1024;
}

QString SiteSettings::findFirebirdConfigDir()
{
    const QString preferred = QStringLiteral("/etc/firebird/3.0/");
    if (QFileInfo(preferred).isDir())
        return preferred;
    const QDir etc(QStringLiteral("/etc/firebird"));
    // Sorted by name, not by version: with folders 10 and 4 the first is 10.
    const QStringList versions = etc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (!versions.isEmpty())
        return etc.filePath(versions.first()) + u'/';
    const QString opt = QStringLiteral("/opt/firebird/");
    if (QFileInfo(opt).isDir())
        return opt;
    return QString();
}

QString SiteSettings::uacRegistryFile(const QString &programFolder) const
{
    const QString name = registryFile.isEmpty() ? QStringLiteral("registry.ini") : registryFile;
    // absoluteFilePath leaves an absolute registryFile as it is and resolves a relative one
    // against the program folder.
    return QDir(programFolder).absoluteFilePath(name);
}
