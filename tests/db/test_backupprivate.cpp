// Cut-off backup files meet the restore check on a private server instance of this test's own:
// its own configuration folder, security database copy, lock folder and loopback port. Restoring
// a damaged file can bring a server down and damage its security database, so it never happens
// on the server the other tests share.
//
// A private Firebird 3 instance: FIREBIRD names a folder holding firebird.conf (RemoteServicePort,
// RemoteBindAddress, SecurityDatabase), databases.conf, plugins.conf, firebird.msg and a copy of
// security3.fdb; FIREBIRD_LOCK and FIREBIRD_TMP keep its lock and temporary files apart from the
// shared server's. It runs as the firebird user, as the packaged service does.
#include "CreationScript.h"
#include "DatabaseBackup.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbService.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QString PrivateAlias = QStringLiteral("zbprivate");
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString SecurityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const QString MessageFile = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg");
const QString PluginsConf = QStringLiteral("/etc/firebird/3.0/plugins.conf");

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

void run(FbConnection &connection, const QString &sql)
{
    FbTransaction transaction = connection.startTransaction();
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}
} // namespace

class TestBackupPrivate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutFilesRefused_data();
    void cutFilesRefused();
    void cutAfterBackupRefused();
    void cleanupTestCase();

private:
    DatabaseBackup::Server server() const;
    void verifyServerAlive();
    QStringList leftovers() const;

    QTemporaryDir m_root;
    QString m_config;
    QString m_backups;
    quint16 m_port = 0;
    QProcess m_server;
    QString m_goodFile;
};

DatabaseBackup::Server TestBackupPrivate::server() const
{
    DatabaseBackup::Server s;
    s.address = TestServer::host();
    s.port = QString::number(m_port);
    s.user = QStringLiteral("SYSDBA");
    s.password = TestServer::sysdbaPassword();
    s.alias = PrivateAlias;
    s.isThisComputer = true;
    return s;
}

void TestBackupPrivate::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("starting a server as the firebird user needs root");
    if (!QFile::exists(ServerBinary) || !QFile::exists(SecurityDatabase))
        QSKIP("no Firebird 3 server installed");
    QVERIFY(m_root.isValid());
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_config = m_root.filePath(QStringLiteral("config"));
    m_backups = m_root.filePath(QStringLiteral("backups"));
    const QString data = m_root.filePath(QStringLiteral("data"));
    for (const QString &folder : {m_config, m_backups, data, m_config + QStringLiteral("/lock"), m_config + QStringLiteral("/tmp")})
        QVERIFY(QDir().mkpath(folder));

    m_port = freeLoopbackPort();
    QVERIFY(m_port != 0);
    const QString security = m_config + QStringLiteral("/security3.fdb");
    QVERIFY(QFile::copy(SecurityDatabase, security));
    QVERIFY(QFile::copy(PluginsConf, m_config + QStringLiteral("/plugins.conf")));
    QVERIFY(QFile::link(MessageFile, m_config + QStringLiteral("/firebird.msg")));
    QVERIFY(writeText(m_config + QStringLiteral("/firebird.conf"),
                      QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nUdfAccess = None\n"
                                     "SecurityDatabase = %2\n").arg(m_port).arg(security)));
    QVERIFY(writeText(m_config + QStringLiteral("/databases.conf"),
                      QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n%2 = %3/private.fdb\n")
                          .arg(security, PrivateAlias, data)));
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("firebird:firebird"), m_root.path()});
    QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), m_config);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_config + QStringLiteral("/lock"));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), m_config + QStringLiteral("/tmp"));
    m_server.setProcessEnvironment(environment);
    m_server.setStandardInputFile(QProcess::nullDevice());
    m_server.setStandardOutputFile(m_config + QStringLiteral("/server.log"));
    m_server.setStandardErrorFile(m_config + QStringLiteral("/server.log"), QIODevice::Append);
    m_server.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                                               QStringLiteral("--init-groups"), ServerBinary});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(listening(m_port), 10000);

    // A small database on the private server and a good backup of it.
    FbConnection db;
    CreationScript::run(db, TestServer::sysdbaPassword(), TestServer::host() + QStringLiteral("/%1:%2").arg(m_port).arg(PrivateAlias));
    for (int i = 1; i <= 300; ++i)
        run(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES "
                               "(GEN_ID(GEN_TB_CUSTOMER_IDNO, 1), 'S%1', 'C%1', '학생 %1')").arg(i));
    db.close();
    DatabaseBackup backup(server());
    backup.attach();
    m_goodFile = backup.backup(m_backups, {});
    QVERIFY(backup.verify(m_goodFile, {}).passed);
}

void TestBackupPrivate::cleanupTestCase()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QStringList TestBackupPrivate::leftovers() const
{
    return QDir(m_backups).entryList({QStringLiteral("*_verify_*")}, QDir::Files);
}

// The instance still answers, and its security database still lets SYSDBA in.
void TestBackupPrivate::verifyServerAlive()
{
    QCOMPARE(m_server.state(), QProcess::Running);
    FbService service;
    service.attach(TestServer::host() + QStringLiteral("/%1").arg(m_port), QStringLiteral("SYSDBA"), TestServer::sysdbaPassword());
    FbConnection db;
    FbConnectionParams params;
    params.database = TestServer::host() + QStringLiteral("/%1:%2").arg(m_port).arg(PrivateAlias);
    params.user = QStringLiteral("SYSDBA");
    params.password = TestServer::sysdbaPassword();
    db.open(params);
}

// What verify-backup does with a file read from disk: a cut-off copy is refused.
void TestBackupPrivate::cutFilesRefused_data()
{
    QTest::addColumn<qint64>("kept"); // bytes kept from the start; negative: cut off the end; 0: half
    QTest::newRow("first half") << qint64(0);
    QTest::newRow("one unit short") << qint64(-512);
    QTest::newRow("one byte short") << qint64(-1);
    QTest::newRow("header only") << qint64(512);
}

void TestBackupPrivate::cutFilesRefused()
{
    QFETCH(qint64, kept);
    QFile good(m_goodFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray data = good.readAll();
    if (kept == 0)
        data.truncate(data.size() / 2);
    else if (kept < 0)
        data.chop(-kept); // from the end
    else
        data.truncate(kept);
    const QString copy = m_backups + QStringLiteral("/cut.fbk");
    QFile::remove(copy);
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();

    DatabaseBackup reader(server());
    const DatabaseBackup::Verification verification = reader.verify(copy, {});
    QVERIFY(!verification.passed);
    QVERIFY2(verification.text.startsWith(QStringLiteral("검증 실패: ")), qPrintable(verification.text));
    QVERIFY(leftovers().isEmpty());
    verifyServerAlive();
}

// A file cut after the server wrote it, when it cannot be looked at here first: the restore runs
// and ends without its closing line, and the check says so and removes what it restored.
void TestBackupPrivate::cutAfterBackupRefused()
{
    DatabaseBackup::Server remote = server();
    remote.isThisComputer = false;
    DatabaseBackup backup(remote, [] { return QDateTime(QDate(2014, 3, 5), QTime(10, 0, 0)); });
    backup.attach();
    const QString file = backup.backup(m_backups, {});
    QFile written(file);
    QVERIFY(written.resize(written.size() / 2));

    QStringList lines;
    const DatabaseBackup::Verification verification = backup.verify(file, [&lines](const QString &line) { lines << line; });
    QVERIFY(!verification.passed);
    QVERIFY2(verification.text.startsWith(QStringLiteral("검증 실패: ")), qPrintable(verification.text));
    QVERIFY(!lines.isEmpty()); // the restore did run
    QVERIFY(leftovers().isEmpty());
    verifyServerAlive();
}

QTEST_GUILESS_MAIN(TestBackupPrivate)
#include "test_backupprivate.moc"
