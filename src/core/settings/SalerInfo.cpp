/*
 * Loads the seller's contact data from SaleInfo.ini in the program folder into the global
 * SalerInfo, falling back to one of two built-in sets. It also formats the status-bar support line
 * from that data.
 */
#include "SalerInfo.h"

#include "IniFile.h"

#include <QDir>

TSalerInfo SalerInfo;

namespace {

// Built-in contact data: placeholders until the real addresses are known.
TSalerInfo makerDefaults()
{
    return TSalerInfo{QStringLiteral("http://www.zelvobrivo.example"),
                      QStringLiteral("support@zelvobrivo.example"), QStringLiteral("젤보브리보"),
                      QStringLiteral("02-000-0000"), QString()};
}

TSalerInfo resellerDefaults()
{
    return TSalerInfo{QStringLiteral("http://www.horvik.example"),
                      QStringLiteral("help@horvik.example"), QStringLiteral("호르빅"),
                      QStringLiteral("1588-0000"), QStringLiteral("(상담시간:연중무휴 24시간)")};
}

} // namespace

TSalerInfo GetSalerInfo(const QString &programFolder, QString *error)
{
    const IniFile ini(QDir(programFolder).filePath(QStringLiteral("SaleInfo.ini")));
    // The error is cleared when the file was read, so a caller reusing the pointer never sees an
    // earlier load's message.
    if (error)
        *error = ini.readFailed() ? ini.errorString() : QString();
    // A missing or unread file takes the reseller set as a whole; an existing file falls back to
    // the maker set key by key, so an empty file gives the maker's values with an empty notice.
    if (!ini.exists() || ini.readFailed()) {
        SalerInfo = resellerDefaults();
        return SalerInfo;
    }

    const QString section = QStringLiteral("SalesInfo");
    const TSalerInfo maker = makerDefaults();
    SalerInfo.FHomepage = ini.readString(section, QStringLiteral("Home"), maker.FHomepage);
    SalerInfo.FEmail = ini.readString(section, QStringLiteral("Email"), maker.FEmail);
    SalerInfo.FSangho = ini.readString(section, QStringLiteral("Name"), maker.FSangho);
    SalerInfo.FTel = ini.readString(section, QStringLiteral("Tel"), maker.FTel);
    SalerInfo.FNotice = ini.readString(section, QStringLiteral("Notice"));
    return SalerInfo;
}

QString SupportLine(const TSalerInfo &info)
{
    return QStringLiteral("고객지원(유료) : ") + info.FSangho + QStringLiteral(" ☎ ") + info.FTel + QLatin1Char(' ')
           + info.FNotice;
}
