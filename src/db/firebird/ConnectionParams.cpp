/*
 * Builds the host/port:alias string from a TDbInfo and pairs it with that info's user and
 * password, an empty role and UTF8.
 */
#include "ConnectionParams.h"

#include "DbInfo.h"

QString ConnectionString(const TDbInfo &info, const QString &alias)
{
    return info.Ip() + QLatin1Char('/') + info.Port() + QLatin1Char(':') + alias;
}

FbConnectionParams ConnectionParams(const TDbInfo &info, const QString &alias)
{
    FbConnectionParams params;
    params.database = ConnectionString(info, alias);
    params.user = info.UserId();
    params.password = info.UserPassword();
    params.role = QString();
    params.charset = QStringLiteral("UTF8");
    return params;
}
