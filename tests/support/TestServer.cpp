#include "TestServer.h"

#include <QFile>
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

QString fixture(const QString &relativePath)
{
    return qEnvironmentVariable("ZB_FIXTURES") + QLatin1Char('/') + relativePath;
}

} // namespace TestServer
