// Backups written by the server through the services API, restored with gbak and by the restore
// check, on the shared test server. Restores of damaged files run in test_backupprivate.
#include "DatabaseBackup.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {
// Exercises DatabaseBackup on a database recreated in initTestCase with three students and two
// meal rows. backupRestoresWithGbak makes a backup under a fixed clock, restores it with gbak,
// compares every row of the checked tables, and keeps the file in m_goodFile. verifyPasses and
// completeness reuse that file, so they rely on running after it, as QTest's declared slot order
// arranges. failures checks the messages when the target folder cannot be written or made, and
// fileName checks the name built from folder, alias and start time.
const QString Alias = QStringLiteral("zbtest_backup");

// Connection settings for DatabaseBackup, built fresh for each use from TestServer and this test's
// alias, logging in as SYSDBA with isThisComputer set.
DatabaseBackup::Server server()
{
    DatabaseBackup::Server s;
    s.address = TestServer::host();
    s.port = TestServer::port();
    s.user = QStringLiteral("SYSDBA");
    s.password = TestServer::sysdbaPassword();
    s.alias = Alias;
    s.isThisComputer = true;
    return s;
}

// Every row of the system's tables, as text, sorted within each table.
QStringList allRows(FbConnection &connection)
{
    QStringList rows;
    // One snapshot transaction serves all tables, so every table is read from the same moment.
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());
    // TB_IMAGES is added to the tables the restore check reads, so the gbak comparison covers it
    // too.
    for (const QString &table : DatabaseBackup::checkedTables() + QStringList{QStringLiteral("TB_IMAGES")}) {
        FbStatement select(transaction, QStringLiteral("SELECT * FROM %1").arg(table));
        select.open(transaction);
        QStringList tableRows;
        while (select.fetch()) {
            QStringList cells{table};
            for (int column = 0; column < select.columnCount(); ++column)
                cells << (select.isNull(column) ? QStringLiteral("<null>") : select.value(column).toString());
            tableRows << cells.join(QLatin1Char('|'));
        }
        // Sorted within each table because a SELECT without ORDER BY may return rows in another
        // order from the restored copy; tables keep the checkedTables order.
        tableRows.sort();
        rows << tableRows;
    }
    return rows;
}

// Executes one statement in its own transaction and commits it, so each insert in initTestCase is
// committed before the next starts.
void run(FbConnection &connection, const QString &sql)
{
    FbTransaction transaction = connection.startTransaction();
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}

// A folder the server (its own user) may write into.
QString serverFolder(const QTemporaryDir &dir, const QString &name)
{
    // Group and others get read and traverse on the temporary folder but not write; the returned
    // path names a child inside it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    return dir.filePath(name);
}
} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileName_data();
    void fileName();
    void backupRestoresWithGbak();
    void verifyPasses();
    void failures_data();
    void failures();
    void completeness_data();
    void completeness();
    void cleanupTestCase();

private:
    // Holds the made folder, the private folder and copy.fbk for the whole test case.
    QTemporaryDir m_dir;
    // Set by backupRestoresWithGbak; verifyPasses and completeness fail at their first check while
    // it is empty.
    QString m_goodFile;
};

void TestBackup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    FbConnection db = TestDatabase::recreate(Alias);
    // Three students and two meal rows; the verification text later expects exactly these counts.
    run(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN, LUNYOIL, MEMO1) "
                           "VALUES (GEN_ID(GEN_TB_CUSTOMER_IDNO, 1), '10101', 'C1', '김하나', 1, '월화수목금', '메모')"));
    run(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) "
                           "VALUES (GEN_ID(GEN_TB_CUSTOMER_IDNO, 1), '10102', 'C2', '이둘')"));
    run(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) "
                           "VALUES (GEN_ID(GEN_TB_CUSTOMER_IDNO, 1), '10103', 'C3', '박셋')"));
    run(db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH) "
                           "VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 1, '2014-03-05', '수', '12:10:00', 1)"));
    run(db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST) "
                           "VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 2, '2014-03-05', '수', '07:30:00', 1)"));
}

void TestBackup::cleanupTestCase()
{
    TestDatabase::drop(Alias);
}

void TestBackup::fileName_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12))
                             << QStringLiteral("D/zelvobrivo_140305_093012.fbk");
    QTest::newRow("afternoon, 24-hour") << QDateTime(QDate(2009, 11, 22), QTime(17, 4, 5))
                                        << QStringLiteral("D/zelvobrivo_091122_170405.fbk");
    QTest::newRow("midnight") << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0))
                              << QStringLiteral("D/zelvobrivo_200101_000000.fbk");
}

void TestBackup::fileName()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, expected);
    // Folder D, name zelvobrivo and 2014-03-05 09:30:12 give 'D/zelvobrivo_140305_093012.fbk':
    // two-digit year, month and day, then the 24-hour time.
    QCOMPARE(DatabaseBackup::backupFileName(QStringLiteral("D"), QStringLiteral("zelvobrivo"), start), expected);
}

// The server writes the file into a folder the backup creates; gbak restores the same rows.
void TestBackup::backupRestoresWithGbak()
{
    const QString folder = serverFolder(m_dir, QStringLiteral("made"));
    // The clock is injected so the file name is known in advance: with the alias it gives
    // zbtest_backup_140305_093012.fbk.
    DatabaseBackup backup(server(), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)); });
    backup.attach();
    QStringList lines;
    const QString file = backup.backup(folder, [&lines](const QString &line) { lines << line; });
    QCOMPARE(file, folder + QStringLiteral("/zbtest_backup_140305_093012.fbk"));
    QVERIFY(QFileInfo(file).size() > 0);
    // lines collects the backup's output; reportedCounts reads per-table row counts from it, 3 for
    // the three students.
    QVERIFY(lines.size() > 10);
    QCOMPARE(DatabaseBackup::reportedCounts(lines).value(QStringLiteral("TB_CUSTOMER")), 3);
    m_goodFile = file;

    // gbak is looked up in /usr/bin only.
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"), {QStringLiteral("/usr/bin")});
    QVERIFY2(!gbak.isEmpty(), "gbak (firebird3.0-utils) is needed");
    const QString restored = folder + QStringLiteral("/restored.fdb");
    // The password goes through a file, never the command line.
    QTemporaryDir secrets;
    QFile passwordFile(secrets.filePath(QStringLiteral("pw")));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(TestServer::sysdbaPassword().toUtf8());
    passwordFile.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // -c asks gbak to create a database from the backup file; the target is given as
    // host/port:path on the test server.
    process.start(gbak, {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-fetch_password"),
                         passwordFile.fileName(), file,
                         TestServer::host() + QLatin1Char('/') + TestServer::port() + QLatin1Char(':') + restored});
    // Waits up to two minutes for the restore.
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());

    FbConnectionParams params = TestDatabase::params(Alias);
    FbConnection original = TestDatabase::connect(Alias);
    // Same login parameters as the test database, with only the database string pointed at the
    // restored file.
    params.database = TestServer::host() + QLatin1Char('/') + TestServer::port() + QLatin1Char(':') + restored;
    FbConnection copy;
    copy.open(params);
    const QStringList rows = allRows(original);
    QCOMPARE(allRows(copy), rows);
    QVERIFY(rows.filter(QStringLiteral("김하나")).size() == 1);
    copy.dropDatabase();
}

// The check restores beside the file, reads everything and leaves nothing behind; a file read
// back from disk (no backup output to compare with) passes as well.
void TestBackup::verifyPasses()
{
    QVERIFY(!m_goodFile.isEmpty());
    const QString folder = QFileInfo(m_goodFile).path();
    const QStringList before = QDir(folder).entryList(QDir::Files);

    // A minute after the first backup's time, so this file gets its own name beside m_goodFile.
    DatabaseBackup backup(server(), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 31, 0)); });
    backup.attach();
    const QString file = backup.backup(folder, {});
    QStringList restoreLines;
    // verify restores the file and reads it back; for each table the rows read must match the
    // restored count, shown here for TB_SETUPTIME.
    const DatabaseBackup::Verification fresh = backup.verify(file, [&](const QString &line) { restoreLines << line; });
    QCOMPARE(fresh.text, QStringLiteral("검증 완료: 학생 3명, 급식 2건"));
    QVERIFY(fresh.passed);
    QCOMPARE(fresh.rowsRead.value(QStringLiteral("TB_SETUPTIME")), fresh.restored.value(QStringLiteral("TB_SETUPTIME")));
    QVERIFY(restoreLines.size() > 10);

    // A DatabaseBackup built without a clock and never attached still verifies a file from disk.
    DatabaseBackup reader(server());
    const DatabaseBackup::Verification fromDisk = reader.verify(m_goodFile, {});
    QCOMPARE(fromDisk.text, QStringLiteral("검증 완료: 학생 3명, 급식 2건"));

    QStringList after = QDir(folder).entryList(QDir::Files);
    // The second backup file is the only expected addition, so it is dropped from the list before
    // comparing.
    after.removeAll(QFileInfo(file).fileName());
    QCOMPARE(after, before); // the temporary databases are dropped
}

void TestBackup::failures_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("folder the server cannot write") << QStringLiteral("private") << QStringLiteral("cannot open backup file");
    QTest::newRow("parent folder missing") << QStringLiteral("missing/child") << QStringLiteral("폴더를 만들 수 없습니다");
}

void TestBackup::failures()
{
    QFETCH(QString, folder);
    QFETCH(QString, messagePart);
    // Owner-only rights on a folder made by the test's user, so a server running as another user
    // cannot write there.
    QDir(m_dir.path()).mkdir(QStringLiteral("private")); // root's, 0700 below: not the server's
    QFile::setPermissions(m_dir.filePath(QStringLiteral("private")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Skipped unless the test runs as root.
    if (::geteuid() != 0)
        QSKIP("the server's user must not be the test's");

    DatabaseBackup backup(server());
    backup.attach();
    try {
        // Either failure must come out as an exception whose text holds the row's messagePart.
        backup.backup(m_dir.filePath(folder), {});
        QFAIL("the backup did not fail");
    } catch (const std::exception &error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
    }
    // The failed backup leaves no file in the private folder.
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("private"))).isEmpty());
}

// Files that must never reach a restore; the good one passes.
void TestBackup::completeness_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("complete");
    QTest::newRow("whole") << "none" << true;
    QTest::newRow("cut in the middle") << "half" << false;
    QTest::newRow("last unit missing") << "block" << false;
    QTest::newRow("one byte short") << "byte" << false;
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("not a backup") << "text" << false;
    QTest::newRow("missing") << "missing" << false;
}

void TestBackup::completeness()
{
    QFETCH(QString, damage);
    QFETCH(bool, complete);
    QVERIFY(!m_goodFile.isEmpty());
    QFile good(m_goodFile);
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray data = good.readAll();
    QVERIFY(data.size() >= 2048);
    // A 4096-byte file becomes 2055 bytes after 'half' and 4095 after 'byte', while 'block' drops
    // its last 512 bytes.
    if (damage == QLatin1String("half"))
        data.truncate(data.size() / 2 + 7);
    else if (damage == QLatin1String("block"))
        data.chop(512);
    else if (damage == QLatin1String("byte"))
        data.chop(1);
    else if (damage == QLatin1String("empty"))
        data.clear();
    else if (damage == QLatin1String("text"))
        data = QByteArray("gbak:closing file, committing, and finishing.\n").repeated(64);

    const QString copy = m_dir.filePath(QStringLiteral("copy.fbk"));
    // The previous row's copy is removed first, so the 'missing' row finds no file.
    QFile::remove(copy);
    if (damage != QLatin1String("missing")) {
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    const QString problem = DatabaseBackup::completenessProblem(copy);
    // An empty problem text means complete; otherwise the text is shown as the failure message.
    QVERIFY2(problem.isEmpty() == complete, qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
