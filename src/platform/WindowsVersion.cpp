/*
 * Turns the WINVER setting text into a TWinVerInfo with the fixed id WIN32_NT and a name built
 * from major and minor. Any text that misses the pattern or overflows quint32 gives 6.1 build 0,
 * and ServicePack stays empty.
 */
#include "WindowsVersion.h"

#include <QRegularExpression>

namespace {

TWinVerInfo versionInfo(quint32 major, quint32 minor, quint32 build)
{
    TWinVerInfo info;
    info.WinID = QStringLiteral("WIN32_NT");
    info.WinName = QStringLiteral("Windows NT %1.%2").arg(major).arg(minor);
    info.Version.Major = major;
    info.Version.Minor = minor;
    info.Version.Build = build;
    return info;
}

TWinVerInfo defaultVersion()
{
    return versionInfo(6, 1, 0);
}

} // namespace

TWinVerInfo ParseWinVerInfo(const QString &text)
{
    // ASCII digits only: QRegularExpression's \d would also take other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)(?:\\.([0-9]+))?$"));
    // Blanks around the text are trimmed, and the anchors reject anything else.
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return defaultVersion();
    bool majorOk = false;
    bool minorOk = false;
    // Starts true so that a missing build part counts as valid and leaves build 0; for example
    // "10.0" gives 10.0.0 named "Windows NT 10.0".
    bool buildOk = true;
    const quint32 major = match.captured(1).toUInt(&majorOk);
    const quint32 minor = match.captured(2).toUInt(&minorOk);
    quint32 build = 0;
    if (match.hasCaptured(3))
        build = match.captured(3).toUInt(&buildOk);
    // A number beyond 32 bits is as wrong as any other text.
    if (!majorOk || !minorOk || !buildOk)
        return defaultVersion();
    return versionInfo(major, minor, build);
}

TWinVerInfo GetWinVerInfo(const QString &winverSetting)
{
    return ParseWinVerInfo(winverSetting);
}
