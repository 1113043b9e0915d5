/*
 * Formats the version numbers from Version.h, or any given numbers, into one display line.
 */
#include "VersionText.h"

#include "Version.h"

QString GetVersionText()
{
    return formatVersionText(ZB_VERSION_MAJOR, ZB_VERSION_MINOR, ZB_VERSION_PATCH, ZB_VERSION_BUILD);
}

QString formatVersionText(int major, int minor, int patch, int build)
{
    return QStringLiteral("버전 : %1.%2.%3  빌드 : %4").arg(major).arg(minor).arg(patch).arg(build);
}
