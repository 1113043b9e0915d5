// A server that stops under an open connection is reported as a lost connection, not as an
// ordinary error. Only runs where the test script started the server itself.
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "TestDatabase.h"

#include <QProcess>
#include <QTest>

namespace {
const QString Alias = QStringLiteral("zbtest_stop");

bool control(const QString &command)
{
    return QProcess::execute(qEnvironmentVariable("ZB_FIREBIRD_CONTROL"), {command}) == 0;
}
} // namespace

class TestServerStop : public QObject
{
    Q_OBJECT

private slots:
    void stoppedServerIsALostConnection()
    {
        if (qEnvironmentVariableIsEmpty("ZB_FIREBIRD_CONTROL") || !control(QStringLiteral("owned")))
            QSKIP("the local server was not started by the test script");

        FbConnection connection = TestDatabase::recreate(Alias);
        QVERIFY(control(QStringLiteral("stop")));
        bool lost = false;
        try {
            FbTransaction transaction = connection.startTransaction();
            FbStatement select(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_SALES"));
            select.open(transaction);
            select.fetch();
        } catch (const FbError &error) {
            lost = error.isLostConnection();
            if (!lost)
                qWarning() << error.message();
        }
        connection.close();
        QVERIFY(control(QStringLiteral("start")));
        QVERIFY(lost);

        // The restarted server serves new connections.
        FbConnection again = TestDatabase::connect(Alias);
        QVERIFY(again.isConnected());
        again.close();
        TestDatabase::drop(Alias);
    }
};

QTEST_GUILESS_MAIN(TestServerStop)
#include "test_serverstop.moc"
