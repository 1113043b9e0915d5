// Backups written by the server through the services API, restored with gbak and by the restore
// check, on the shared test server: names that never overwrite, the embedded trial restore in a
// private folder, the server's restore of its own fresh backup, interruptions, names holding
// control characters. Leftovers of killed checks are in test_backupprivate.
// Restores of damaged files run in test_backupprivate, never here.
#include "DatabaseBackup.h"
#include "EmbeddedRestore.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "VerificationRecords.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString Alias = QStringLiteral("zbtest_backup");

const QDateTime Start(QDate(2014, 3, 5), QTime(9, 30, 12, 345));

DatabaseBackup::Server server(bool isThisComputer = true)
{
    DatabaseBackup::Server s;
    s.address = TestServer::host();
    s.port = TestServer::port();
    s.user = QStringLiteral("SYSDBA");
    s.password = TestServer::sysdbaPassword();
    s.alias = Alias;
    s.isThisComputer = isThisComputer;
    return s;
}

// The records of checks that did not remove what they made: none, after any check here.
QStringList records()
{
    return QDir(VerificationRecords::defaultFolder()).entryList(QDir::Files | QDir::Hidden);
}

// The temporary databases a server-side check leaves, or should not leave, in a folder.
QStringList temporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*_verify_*")}, QDir::Files | QDir::Hidden);
}

// Every row of the system's tables, as text, sorted within each table.
QStringList allRows(FbConnection &connection)
{
    QStringList rows;
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());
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
        tableRows.sort();
        rows << tableRows;
    }
    return rows;
}

void run(FbConnection &connection, const QString &sql)
{
    FbTransaction transaction = connection.startTransaction();
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileName_data();
    void fileName();
    void folderProblem_data();
    void folderProblem();
    void backupRestoresWithGbak();
    void verifyPasses();
    void namesNeverOverwrite();
    void serverChecksItsOwnBackupOnly();
    void interruptedChecksLeaveNothing_data();
    void interruptedChecksLeaveNothing();
    void fileNameWithControlCharacter();
    void fileLine();
    void failures_data();
    void failures();
    void completeness_data();
    void completeness();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_temporary; // TMPDIR of this test: where the embedded restore's folders go
    QTemporaryDir m_state;     // XDG_STATE_HOME of this test: where the checks' records go
    QString m_goodFile;
};

void TestBackup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_temporary.isValid());
    QVERIFY(m_state.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    FbConnection db = TestDatabase::recreate(Alias);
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
    QTest::addColumn<int>("sequence");
    QTest::addColumn<bool>("milliseconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)) << 1 << false
                             << QStringLiteral("D/zelvobrivo_140305_093012.fbk");
    QTest::newRow("afternoon, 24-hour") << QDateTime(QDate(2009, 11, 22), QTime(17, 4, 5)) << 1 << false
                                        << QStringLiteral("D/zelvobrivo_091122_170405.fbk");
    QTest::newRow("midnight") << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0)) << 1 << false
                              << QStringLiteral("D/zelvobrivo_200101_000000.fbk");
    QTest::newRow("name taken") << Start << 2 << false << QStringLiteral("D/zelvobrivo_140305_093012_2.fbk");
    QTest::newRow("name taken twice") << Start << 3 << false << QStringLiteral("D/zelvobrivo_140305_093012_3.fbk");
    QTest::newRow("another computer's folder") << Start << 1 << true << QStringLiteral("D/zelvobrivo_140305_093012_345.fbk");
}

void TestBackup::fileName()
{
    QFETCH(QDateTime, start);
    QFETCH(int, sequence);
    QFETCH(bool, milliseconds);
    QFETCH(QString, expected);
    QCOMPARE(DatabaseBackup::backupFileName(QStringLiteral("D"), QStringLiteral("zelvobrivo"), start, sequence, milliseconds),
             expected);
}

// The server resolves a relative folder against its own working folder: only absolute ones go.
void TestBackup::folderProblem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");
    const QString relative = QStringLiteral("서버 컴퓨터의 절대 경로를 입력하세요.");
    QTest::newRow("empty") << "" << QStringLiteral("서버 컴퓨터의 저장할 위치를 입력하세요.");
    QTest::newRow("blanks") << "  " << QStringLiteral("서버 컴퓨터의 저장할 위치를 입력하세요.");
    QTest::newRow("relative") << "relbk" << relative;
    QTest::newRow("dot") << "./backup" << relative;
    QTest::newRow("home") << "~/backup" << relative;
    QTest::newRow("Windows drive") << "D:\\Backup" << relative;
    QTest::newRow("absolute") << "/var/backups/zelvobrivo" << "";
    // Shown over two lines, the first would name another folder.
    QTest::newRow("line break") << "/var/backups\n/srv/other"
                                << QStringLiteral("폴더 이름에 제어 문자(줄 바꿈 등)가 있어 쓸 수 없습니다: /var/backups\\n/srv/other");
    QTest::newRow("escape sequence") << "/var/backups/\x1b[2Jzelvo"
                                     << QStringLiteral("폴더 이름에 제어 문자(줄 바꿈 등)가 있어 쓸 수 없습니다: /var/backups/\\x1b[2Jzelvo");
    QTest::newRow("line separator") << QStringLiteral("/var/backups\u2028zelvo")
                                    << QStringLiteral("폴더 이름에 제어 문자(줄 바꿈 등)가 있어 쓸 수 없습니다: /var/backups\\u2028zelvo");
}

void TestBackup::folderProblem()
{
    QFETCH(QString, folder);
    QFETCH(QString, problem);
    QCOMPARE(DatabaseBackup::folderProblem(folder), problem);
    if (problem.isEmpty())
        return;
    DatabaseBackup backup(server());
    backup.attach();
    try {
        backup.backup(folder, {});
        QFAIL("the backup did not refuse the folder");
    } catch (const std::exception &error) {
        QCOMPARE(QString::fromUtf8(error.what()), problem);
    }
}

// The server writes the file into a folder the backup creates; gbak restores the same rows.
void TestBackup::backupRestoresWithGbak()
{
    const QString folder = TestServer::reachableFolder(m_dir.path(), QStringLiteral("made"));
    DatabaseBackup backup(server(), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)); });
    backup.attach();
    QStringList lines;
    const QString file = backup.backup(folder, [&lines](const QString &line) { lines << line; });
    QCOMPARE(file, folder + QStringLiteral("/zbtest_backup_140305_093012.fbk"));
    QVERIFY(QFileInfo(file).size() > 0);
    QVERIFY(lines.size() > 10);
    QCOMPARE(DatabaseBackup::reportedCounts(lines).value(QStringLiteral("TB_CUSTOMER")), 3);
    m_goodFile = file;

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
    process.start(gbak, {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-fetch_password"),
                         passwordFile.fileName(), file,
                         TestServer::host() + QLatin1Char('/') + TestServer::port() + QLatin1Char(':') + restored});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());

    FbConnectionParams params = TestDatabase::params(Alias);
    FbConnection original = TestDatabase::connect(Alias);
    params.database = TestServer::host() + QLatin1Char('/') + TestServer::port() + QLatin1Char(':') + restored;
    FbConnection copy;
    copy.open(params);
    const QStringList rows = allRows(original);
    QCOMPARE(allRows(copy), rows);
    QVERIFY(rows.filter(QStringLiteral("김하나")).size() == 1);
    copy.dropDatabase();
}

// The check of a file this computer can read runs in a private temporary folder, counts everything
// and leaves nothing behind, in the backup's folder or the temporary one; a file read back from
// disk (no backup output to compare with) passes as well.
void TestBackup::verifyPasses()
{
    QVERIFY(!m_goodFile.isEmpty());
    const QString folder = QFileInfo(m_goodFile).path();
    const QStringList before = QDir(folder).entryList(QDir::Files);

    DatabaseBackup backup(server(), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 31, 0)); });
    backup.attach();
    const QString file = backup.backup(folder, {});
    QStringList restoreLines;
    const DatabaseBackup::Verification fresh = backup.verify(file, [&](const QString &line) { restoreLines << line; });
    QCOMPARE(fresh.text, QStringLiteral("검증 완료: 학생 3명, 급식 2건"));
    QVERIFY(fresh.passed);
    QCOMPARE(fresh.rowsRead.value(QStringLiteral("TB_CUSTOMER")), 3);
    QCOMPARE(fresh.restored.value(QStringLiteral("TB_SALES")), 2);
    QVERIFY(restoreLines.contains(QStringLiteral("gbak:finishing, closing, and going home")));
    QVERIFY(fresh.notices.isEmpty());

    DatabaseBackup reader(server());
    const DatabaseBackup::Verification fromDisk = reader.verify(m_goodFile, {});
    QCOMPARE(fromDisk.text, QStringLiteral("검증 완료: 학생 3명, 급식 2건"));

    QStringList after = QDir(folder).entryList(QDir::Files);
    after.removeAll(QFileInfo(file).fileName());
    QCOMPARE(after, before);
    QCOMPARE(folderEntries(m_temporary.path()), QStringList());
    QCOMPARE(records(), QStringList());
}

// Runs at the same clock second never share a name: an existing file keeps its bytes and the new
// backup takes the next free number.
void TestBackup::namesNeverOverwrite()
{
    const QString folder = TestServer::reachableFolder(m_dir.path(), QStringLiteral("names"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chown(QFile::encodeName(folder).constData(), ::getpwnam("firebird")->pw_uid, gid_t(-1)) == 0);
    const QString taken = folder + QStringLiteral("/zbtest_backup_140305_093012.fbk");
    QVERIFY(writeTestFile(taken, "a file of the school's"));

    const QStringList expected{folder + QStringLiteral("/zbtest_backup_140305_093012_2.fbk"),
                               folder + QStringLiteral("/zbtest_backup_140305_093012_3.fbk")};
    for (const QString &name : expected) {
        DatabaseBackup backup(server(), [] { return Start; });
        backup.attach();
        const QString file = backup.backup(folder, {});
        QCOMPARE(file, name);
        QVERIFY(backup.verify(file, {}).passed);
    }
    QCOMPARE(fileContents(taken), QByteArray("a file of the school's"));

    // A folder whose files cannot be seen from here (another computer's) gets the milliseconds.
    DatabaseBackup remote(server(false), [] { return Start; });
    remote.attach();
    QCOMPARE(remote.backup(folder, {}), folder + QStringLiteral("/zbtest_backup_140305_093012_345.fbk"));
}

// The server restores a backup only when it has just written it whole; its temporary database is
// dropped. A file it did not just write is never handed to it.
void TestBackup::serverChecksItsOwnBackupOnly()
{
    const QString folder = QFileInfo(m_goodFile).path();
    DatabaseBackup remote(server(false), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 40, 0)); });
    remote.attach();
    const QString file = remote.backup(folder, {});
    QStringList lines;
    const DatabaseBackup::Verification own = remote.verify(file, [&lines](const QString &line) { lines << line; });
    QCOMPARE(own.text, QStringLiteral("검증 완료: 학생 3명, 급식 2건"));
    QVERIFY(lines.contains(QStringLiteral("gbak:finishing, closing, and going home")));
    QCOMPARE(temporaries(folder), QStringList());
    QCOMPARE(records(), QStringList());

    DatabaseBackup other(server(false));
    const DatabaseBackup::Verification refused = other.verify(m_goodFile, {});
    QVERIFY(!refused.passed);
    QCOMPARE(refused.text, QStringLiteral("검증 실패: 다른 컴퓨터에 있는 백업 파일은 완전한지 이 컴퓨터에서 확인할 수 없어 "
                                          "복원하지 않습니다: %1").arg(m_goodFile));
}

// SIGTERM or SIGINT during a check: the embedded child is killed and its folder removed; the
// server's restore is waited for and dropped.
void TestBackup::interruptedChecksLeaveNothing_data()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

void TestBackup::interruptedChecksLeaveNothing()
{
    QFETCH(bool, onServer);
    const QString folder = QFileInfo(m_goodFile).path();
    DatabaseBackup backup(server(!onServer), [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 50, 0)); });
    backup.attach();
    const QString file = backup.backup(folder, {});
    int asked = 0;
    backup.setInterruption([&asked] { return ++asked > 0; });
    const DatabaseBackup::Verification verification = backup.verify(file, {});
    QVERIFY(asked > 0);
    QVERIFY(verification.interrupted);
    QVERIFY(!verification.passed);
    QCOMPARE(verification.text, QStringLiteral("검증 실패: 중단되었습니다."));
    QCOMPARE(temporaries(folder), QStringList());
    QCOMPARE(folderEntries(m_temporary.path()), QStringList());
    QCOMPARE(records(), QStringList());
}

// A name holding a control character is refused, shown on one line, before anything reads it.
void TestBackup::fileNameWithControlCharacter()
{
    const QString copy = m_dir.filePath(QStringLiteral("copy\n.fbk"));
    QVERIFY(QFile::copy(m_goodFile, copy));
    QCOMPARE(DatabaseBackup(server()).verify(copy, {}).text,
             QStringLiteral("검증 실패: 파일 이름에 제어 문자(줄 바꿈 등)가 있어 검증하지 않습니다: %1/copy\\n.fbk").arg(m_dir.path()));
    QFile::remove(copy);
    QCOMPARE(folderEntries(m_temporary.path()), QStringList());
}

// The line the window shows before "백업 완료": the file, and its size when it is on this computer.
void TestBackup::fileLine()
{
    const qint64 size = QFileInfo(m_goodFile).size();
    QVERIFY(size > 1000);
    QCOMPARE(DatabaseBackup(server()).fileLine(m_goodFile),
             QStringLiteral("백업 파일: %1 (%2 바이트)").arg(m_goodFile, QLocale(QLocale::Korean).toString(size)));
    QVERIFY(QLocale(QLocale::Korean).toString(size).contains(QLatin1Char(',')));
    QCOMPARE(DatabaseBackup(server(false)).fileLine(m_goodFile), QStringLiteral("백업 파일: %1").arg(m_goodFile));
}

void TestBackup::failures_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message"); // %1: the folder, %2: the file
    QTest::newRow("folder the server cannot write")
        << QStringLiteral("private")
        << QStringLiteral("데이터베이스 서버가 백업 파일을 만들 수 없습니다: %2\n"
                          "서버 컴퓨터에서 데이터베이스 서버의 계정(firebird)이 폴더 %1에 쓸 수 있어야 합니다. "
                          "서버 컴퓨터에서 다음 명령으로 폴더를 준비하십시오:\n"
                          "sudo install -d -o firebird -g firebird -m 750 %1\n"
                          "*"); // the server's own line
    QTest::newRow("parent folder missing") << QStringLiteral("missing/child") << QStringLiteral("폴더를 만들 수 없습니다: %1");
}

void TestBackup::failures()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QDir(m_dir.path()).mkdir(QStringLiteral("private")); // root's, 0700 below: not the server's
    QFile::setPermissions(m_dir.filePath(QStringLiteral("private")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0)
        QSKIP("the server's user must not be the test's");

    DatabaseBackup backup(server(), [] { return Start; });
    backup.attach();
    const QString path = m_dir.filePath(folder);
    try {
        backup.backup(path, {});
        QFAIL("the backup did not fail");
    } catch (const std::exception &error) {
        const QString file = path + QStringLiteral("/zbtest_backup_140305_093012.fbk");
        const QString text = QString::fromUtf8(error.what());
        message.replace(QLatin1String("%2"), file).replace(QLatin1String("%1"), path);
        if (message.endsWith(u'*')) { // then the server's line, which names the file
            message.chop(1);
            QVERIFY2(text.startsWith(message) && text.mid(message.size()).contains(file), qPrintable(text));
        } else {
            QCOMPARE(text, message);
        }
    }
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
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("folder") << "folder" << false;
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
    QFile::remove(copy);
    QDir(copy).removeRecursively();
    if (damage == QLatin1String("fifo")) {
        // Refused at once, never opened to wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
        QCOMPARE(DatabaseBackup::completenessProblem(copy), QStringLiteral("백업 파일이 일반 파일이 아닙니다: %1").arg(copy));
        QCOMPARE(DatabaseBackup(server()).verify(copy, {}).text,
                 QStringLiteral("검증 실패: 백업 파일이 일반 파일이 아닙니다: %1").arg(copy));
        QFile::remove(copy);
        return;
    }
    if (damage == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(copy));
    else if (damage != QLatin1String("missing")) {
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    const QString problem = DatabaseBackup::completenessProblem(copy);
    QVERIFY2(problem.isEmpty() == complete, qPrintable(problem));
    QDir(copy).removeRecursively();
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
