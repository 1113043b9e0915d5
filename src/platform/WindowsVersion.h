#pragma once

#include <QString>

// What the Windows version query reports. On this platform the version comes from the setting
// [SITE] WINVER ("major.minor" or "major.minor.build", default "6.1").
struct TWinVerSub
{
    quint32 Major = 0;
    quint32 Minor = 0;
    quint32 Build = 0;
};

struct TWinVerInfo
{
    QString WinID;
    QString WinName;
    TWinVerSub Version;
    QString ServicePack;
};

// Parses "6.1", "10.0", "6.2.9200". Text that is not two or three whole numbers separated by
// dots (blanks around it allowed) gives 6.1, the default.
TWinVerInfo ParseWinVerInfo(const QString &text);

// The version of this computer as the settings report it (winverSetting = SiteSettings::winVer).
TWinVerInfo GetWinVerInfo(const QString &winverSetting);
