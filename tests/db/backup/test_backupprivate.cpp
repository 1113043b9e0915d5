// Cut-off backup files meet the restore check. A file this computer can read is restored by the
// embedded engine in a child process; the one the server restores (its own fresh backup, cut
// after it wrote it) is restored on a private server instance of this test's own: its own
// configuration folder, security database copy, lock folder and loopback port. Restoring a
// damaged file can bring a server down and damage its security database, so it never happens on
// the server the other tests share.
#include "DatabaseBackup.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbService.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "PrivateFirebird.h"
#include "TestFiles.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString PrivateAlias = QStringLiteral("zbprivate");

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
    void everyCutRefused();
    void cutAfterBackupRefused();
    void cleanupTestCase();

private:
    DatabaseBackup::Server server() const;
    void verifyServerAlive();
    QStringList leftovers() const;

    QTemporaryDir m_temporary; // TMPDIR of this test: where the embedded restore's folders go
    PrivateFirebird m_server{{PrivateAlias}};
    QString m_backups;
    QString m_goodFile;
};

DatabaseBackup::Server TestBackupPrivate::server() const
{
    DatabaseBackup::Server s;
    s.address = m_server.host();
    s.port = QString::number(m_server.port());
    s.user = QStringLiteral("SYSDBA");
    s.password = m_server.password();
    s.alias = PrivateAlias;
    s.isThisComputer = true;
    return s;
}

void TestBackupPrivate::initTestCase()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    QVERIFY(m_temporary.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_backups = m_server.writableFolder(QStringLiteral("backups"));

    // A small database on the private server and a good backup of it.
    FbConnection db = m_server.createDatabase(PrivateAlias);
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
    m_server.stop();
}

QStringList TestBackupPrivate::leftovers() const
{
    return QDir(m_backups).entryList({QStringLiteral("*_verify_*")}, QDir::Files);
}

// The instance still answers, and its security database still lets SYSDBA in.
void TestBackupPrivate::verifyServerAlive()
{
    QVERIFY(m_server.isRunning());
    FbService service;
    service.attach(m_server.serviceAddress(), QStringLiteral("SYSDBA"), m_server.password());
    FbConnection db;
    db.open(m_server.params(PrivateAlias));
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

// Every cut at a boundary of the server's 512-byte write units is refused, most by the first sieve
// and the rest by the embedded trial restore; a file the sieve takes but the restore would not is
// made when no cut gets that far. No server restores any of them.
void TestBackupPrivate::everyCutRefused()
{
    QFile good(m_goodFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray data = good.readAll();
    QCOMPARE(data.size() % 512, 0);
    const QString copy = m_backups + QStringLiteral("/cut.fbk");
    const auto verdictOf = [this, &copy](const QByteArray &bytes) {
        if (!writeTestFile(copy, bytes))
            return QStringLiteral("cannot write the copy");
        return DatabaseBackup(server()).verify(copy, {}).passed ? QStringLiteral("passed") : QStringLiteral("refused");
    };

    int restored = 0; // cuts the sieve let through to the restore
    for (qsizetype cut = 512; cut < data.size(); cut += 512) {
        const QString verdict = verdictOf(data.left(cut));
        QVERIFY2(verdict == QLatin1String("refused"), qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(verdict)));
        restored += DatabaseBackup::completenessProblem(copy).isEmpty();
    }
    qInfo("%lld cut points, %d of them restored", qlonglong(data.size() / 512 - 1), restored);
    if (restored == 0) {
        // The first half, ending like a whole file: only the restore can tell.
        QByteArray bytes = data.left(data.size() / 1024 * 512);
        bytes[bytes.size() - 2] = '\0';
        bytes[bytes.size() - 1] = '\n';
        QVERIFY(writeTestFile(copy, bytes));
        QVERIFY2(DatabaseBackup::completenessProblem(copy).isEmpty(), "the sieve should take it");
        QCOMPARE(verdictOf(bytes), QStringLiteral("refused"));
    }
    QCOMPARE(verdictOf(data), QStringLiteral("passed"));
    QCOMPARE(folderEntries(m_temporary.path()), QStringList());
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
