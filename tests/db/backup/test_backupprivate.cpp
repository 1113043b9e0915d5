// Cut-off backup files meet the restore check. A file this computer can read is restored by the
// embedded engine in a child process; the one the server restores (its own fresh backup, cut
// after it wrote it) is restored on a private server instance of this test's own: its own
// configuration folder, security database copy, lock folder and loopback port. Restoring a
// damaged file can bring a server down and damage its security database, so it never happens on
// the server the other tests share.
//
// Here too: what checks killed half-way leave is removed by the next check, and nothing else is,
// however much it looks like a leftover (links to a database of this server, its second names,
// folders in the temporary folder); and a backup on a full filesystem says so. The server runs in
// a mount namespace of this test's own, where a small filesystem can be mounted for it.
#include "DatabaseBackup.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbService.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "PrivateFirebird.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "VerificationRecords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString PrivateAlias = QStringLiteral("zbprivate");
// A database of the same server that no check may ever touch: the school's, as it were.
const QString VictimAlias = QStringLiteral("zbvictim");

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
    void killedChecksLeftoversGo_data();
    void killedChecksLeftoversGo();
    void foreignDatabasesKept_data();
    void foreignDatabasesKept();
    void foreignFoldersKept_data();
    void foreignFoldersKept();
    void fullDiskSaysSo_data();
    void fullDiskSaysSo();
    void cleanupTestCase();

private:
    DatabaseBackup::Server server(bool isThisComputer = true) const;
    void verifyServerAlive();
    void verifyVictimIntact();
    QStringList leftovers() const;
    QStringList markers() const;
    QString record(VerificationRecords::Kind kind, const QString &path);

    QTemporaryDir m_temporary; // TMPDIR of this test: where the embedded restore's folders go
    QTemporaryDir m_state;     // XDG_STATE_HOME of this test: where the checks' records go
    QString m_namespaceProblem; // why this test has no mount namespace of its own; empty when it has
    PrivateFirebird m_server{{PrivateAlias, VictimAlias}};
    QString m_backups;
    QString m_goodFile;
};

DatabaseBackup::Server TestBackupPrivate::server(bool isThisComputer) const
{
    DatabaseBackup::Server s;
    s.address = m_server.host();
    s.port = QString::number(m_server.port());
    s.user = QStringLiteral("SYSDBA");
    s.password = m_server.password();
    s.alias = PrivateAlias;
    s.isThisComputer = isThisComputer;
    s.firebirdConfigFolder = m_server.configFolder();
    return s;
}

void TestBackupPrivate::initTestCase()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    QVERIFY(m_temporary.isValid());
    QVERIFY(m_state.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    // A mount namespace of this process's own, before the server starts in it: what is mounted
    // here later is seen by this server alone and goes when the test ends.
    if (::unshare(CLONE_NEWNS) != 0)
        m_namespaceProblem = QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QFAIL("the new mount namespace cannot be made private");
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

    // The victim: idle for an hour, as a school's database is at night.
    FbConnection victim = m_server.createDatabase(VictimAlias);
    for (int i = 1; i <= 3; ++i)
        run(victim, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES "
                                   "(GEN_ID(GEN_TB_CUSTOMER_IDNO, 1), 'V%1', 'V%1', '학생 %1')").arg(i));
    victim.close();
    QFile victimFile(m_server.databaseFile(VictimAlias));
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QVERIFY(victimFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

void TestBackupPrivate::cleanupTestCase()
{
    m_server.stop();
}

QStringList TestBackupPrivate::leftovers() const
{
    return QDir(m_backups).entryList({QStringLiteral("*_verify_*")}, QDir::Files);
}

// The records of checks that have not removed what they made.
QStringList TestBackupPrivate::markers() const
{
    return QDir(VerificationRecords::defaultFolder()).entryList({QStringLiteral("run-*.json")}, QDir::Files);
}

// A record as a check writes it, left behind as by a check that was killed; its token.
QString TestBackupPrivate::record(VerificationRecords::Kind kind, const QString &path)
{
    VerificationRecords records;
    QString error;
    const VerificationRecords::Held held = records.create(kind, m_server.serviceAddress(), path, &error);
    if (!held.isValid())
        qWarning("no record: %s", qPrintable(error));
    return held.record().token;
}

// The victim still attaches and holds its rows.
void TestBackupPrivate::verifyVictimIntact()
{
    FbConnection victim;
    victim.open(m_server.params(VictimAlias));
    FbTransaction transaction = victim.startTransaction();
    FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER"));
    count.open(transaction);
    QVERIFY(count.fetch());
    QCOMPARE(count.asInt(0), 3);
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
    QCOMPARE(markers(), QStringList());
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
    QCOMPARE(markers(), QStringList());
    verifyServerAlive();
}

// A check killed half-way (SIGKILL) leaves what it made and its record; the next check removes it
// through the record and says so. Killed during the embedded restore it leaves its private folder;
// killed after the server's restore, the temporary database beside the backup.
void TestBackupPrivate::killedChecksLeftoversGo_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("embedded restore") << true;
    QTest::newRow("server's restore") << false;
}

void TestBackupPrivate::killedChecksLeftoversGo()
{
    QFETCH(bool, embedded);
    QProcess killed;
    killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    killed.start(QStringLiteral(KILLED_VERIFY_PATH),
                 {m_server.host(), QString::number(m_server.port()), PrivateAlias, m_backups,
                  embedded ? QStringLiteral("here") : QStringLiteral("remote"), m_server.configFolder()});
    QVERIFY(killed.waitForStarted());
    killed.write(m_server.password().toUtf8() + '\n');
    killed.closeWriteChannel();
    QVERIFY(killed.waitForFinished(300000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

    QCOMPARE(markers().size(), 1);
    const QStringList folders = QDir(m_temporary.path()).entryList({QStringLiteral("zelvobrivo-verify-*")}, QDir::Dirs);
    QCOMPARE(folders.size(), embedded ? 1 : 0);
    QCOMPARE(leftovers().size(), embedded ? 0 : 1);
    const QString left = embedded ? m_temporary.filePath(folders.first()) : QDir(m_backups).filePath(leftovers().first());

    DatabaseBackup next(server());
    const DatabaseBackup::Verification verification = next.verify(m_goodFile, {});
    QVERIFY2(verification.passed, qPrintable(verification.text));
    QCOMPARE(verification.notices,
             QStringList{(embedded ? QStringLiteral("이전 검증에서 남은 임시 폴더를 지웠습니다: %1")
                                   : QStringLiteral("이전 검증에서 남은 임시 데이터베이스를 지웠습니다: %1"))
                             .arg(left)});
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(leftovers().isEmpty());
    QCOMPARE(folderEntries(m_temporary.path()), QStringList());
    QCOMPARE(markers(), QStringList());
    // Said once: the next check finds nothing more.
    QCOMPARE(DatabaseBackup(server()).verify(m_goodFile, {}).notices, QStringList());
    verifyServerAlive();
}

// Whatever stands in a backup folder, named like a leftover or even recorded as one (a record
// whose path was changed after its check), is neither dropped nor deleted when it is not what the
// record made: a link to a database of this server, a file in a linked folder, a database's second
// name, the path an alias names, a database without the record's token. A backup and its check
// run beside each, the check by the embedded engine (this computer looks at the path first) or by
// the server (only the database's own answers count).
void TestBackupPrivate::foreignDatabasesKept_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("thisComputer");
    const QStringList plants{QStringLiteral("link"), QStringLiteral("linked folder"), QStringLiteral("second name"),
                             QStringLiteral("aliased path"), QStringLiteral("database without the token")};
    for (bool thisComputer : {true, false}) {
        const QString where = thisComputer ? QStringLiteral("checked here") : QStringLiteral("checked by the server");
        QTest::newRow(qPrintable(QStringLiteral("link named like a leftover, %1").arg(where)))
            << QStringLiteral("link") << false << thisComputer;
        for (const QString &plant : plants)
            QTest::newRow(qPrintable(QStringLiteral("recorded %1, %2").arg(plant, where))) << plant << true << thisComputer;
    }
}

void TestBackupPrivate::foreignDatabasesKept()
{
    QFETCH(QString, plant);
    QFETCH(bool, recorded);
    QFETCH(bool, thisComputer);
    const QString victim = m_server.databaseFile(VictimAlias);
    const QByteArray victimPath = QFile::encodeName(victim);
    const QString named = QDir(m_backups).filePath(QStringLiteral("zbprivate_140305_093012_verify_00c0ffee.fdb"));
    QString path = named; // what the record names
    QString survivor = victim;
    if (plant == QLatin1String("link")) {
        QCOMPARE(::symlink(victimPath.constData(), QFile::encodeName(named).constData()), 0);
    } else if (plant == QLatin1String("linked folder")) {
        QVERIFY(QFile::link(QFileInfo(victim).path(), QDir(m_backups).filePath(QStringLiteral("linked"))));
        path = QDir(m_backups).filePath(QStringLiteral("linked/") + QFileInfo(victim).fileName());
    } else if (plant == QLatin1String("second name")) {
        QCOMPARE(::link(victimPath.constData(), QFile::encodeName(named).constData()), 0);
    } else if (plant == QLatin1String("aliased path")) {
        path = victim;
    } else {
        FbConnection creator;
        creator.executeCreateDatabase(QStringLiteral("CREATE DATABASE '%1/%2:%3' USER 'SYSDBA' PASSWORD '%4'")
                                          .arg(m_server.host()).arg(m_server.port()).arg(named, m_server.password()));
        creator.close();
        survivor = named;
    }
    if (recorded)
        QVERIFY(!record(VerificationRecords::Kind::ServerDatabase, path).isEmpty());

    DatabaseBackup backup(server(thisComputer), [] { return QDateTime(QDate(2014, 3, 5), QTime(11, 0, 0)); });
    backup.attach();
    const QString file = backup.backup(m_backups, {});
    const DatabaseBackup::Verification verification = backup.verify(file, {});
    QFile::remove(file);
    QVERIFY2(verification.passed, qPrintable(verification.text));
    QCOMPARE(verification.notices,
             recorded ? QStringList{QStringLiteral("이전 검증이 만든 것으로 확인되지 않아 지우지 않았습니다: %1").arg(path)}
                      : QStringList());
    QCOMPARE(markers(), QStringList());

    verifyVictimIntact();
    FbConnectionParams params = m_server.params(PrivateAlias);
    params.database = m_server.serviceAddress() + QLatin1Char(':') + survivor;
    FbConnection kept;
    kept.open(params);
    if (survivor == named)
        kept.dropDatabase();
    struct stat status {};
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0 || survivor == named);
    QFile::remove(named);
    QFile::remove(QDir(m_backups).filePath(QStringLiteral("linked")));
    QVERIFY(leftovers().isEmpty());
}

// The same for the embedded restore's private folders in the temporary folder: one named like a
// leftover of a run whose program is gone, or recorded but a link or another user's (though it
// holds the record's token), or without that token, is left as it is.
void TestBackupPrivate::foreignFoldersKept_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("named like a leftover of an ended program") << "folder" << false;
    QTest::newRow("recorded, a link to a folder") << "link" << true;
    QTest::newRow("recorded, without the token") << "folder" << true;
    QTest::newRow("recorded, another user's") << "other user's" << true;
}

void TestBackupPrivate::foreignFoldersKept()
{
    QFETCH(QString, plant);
    QFETCH(bool, recorded);
    const QString folder = m_temporary.filePath(QStringLiteral("zelvobrivo-verify-%1-a1b2c3").arg(endedProcessId()));
    QTemporaryDir elsewhere; // what a link points at: some user's files
    const QString content = (plant == QLatin1String("link") ? elsewhere.path() : folder) + QStringLiteral("/restored.fdb");
    if (plant == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere.path(), folder));
    else
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeTestFile(content, "someone's file"));
    const QString token = recorded ? record(VerificationRecords::Kind::EmbeddedFolder, folder) : QString();
    const bool withToken = plant != QLatin1String("folder");
    QVERIFY(writeTestFile(QFileInfo(content).path() + QStringLiteral("/token"),
                          withToken ? token.toLatin1() : QByteArray("0123456789abcdef0123456789abcdef")));
    if (plant == QLatin1String("other user's")) {
        const passwd *firebird = ::getpwnam("firebird");
        QVERIFY(firebird);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), firebird->pw_uid, firebird->pw_gid), 0);
        QVERIFY(setFileMode(folder, 0700));
    }

    const DatabaseBackup::Verification verification = DatabaseBackup(server()).verify(m_goodFile, {});
    QVERIFY2(verification.passed, qPrintable(verification.text));
    QCOMPARE(verification.notices,
             recorded ? QStringList{QStringLiteral("이전 검증이 만든 것으로 확인되지 않아 지우지 않았습니다: %1").arg(folder)}
                      : QStringList());
    QCOMPARE(fileContents(content), QByteArray("someone's file"));
    QCOMPARE(markers(), QStringList());
    QFile::remove(folder);
    QDir(folder).removeRecursively();
}

// A backup into a folder with too little room: the message says so, with the space left there,
// instead of blaming the folder's rights. The folder is an 8 KiB filesystem of the server's user,
// mounted in this test's own mount namespace: too small for the backup, or full already.
void TestBackupPrivate::fullDiskSaysSo_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("too small for the backup") << false;
    QTest::newRow("full before the backup") << true;
}

void TestBackupPrivate::fullDiskSaysSo()
{
    QFETCH(bool, full);
    if (!m_namespaceProblem.isEmpty())
        QSKIP(qPrintable(m_namespaceProblem));
    const QString small = m_server.writableFolder(QStringLiteral("small"));
    const passwd *firebird = ::getpwnam("firebird");
    QVERIFY(firebird);
    const QByteArray options = QStringLiteral("size=8k,mode=0750,uid=%1,gid=%2").arg(firebird->pw_uid).arg(firebird->pw_gid).toLatin1();
    const QByteArray mountPoint = QFile::encodeName(small);
    QVERIFY2(::mount("zb-small", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0,
             std::strerror(errno));
    const std::unique_ptr<const char, void (*)(const char *)> mounted(mountPoint.constData(),
                                                                      [](const char *path) { ::umount(path); });

    if (full) {
        QFile filler(small + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(1024, 'f')) == 1024 && filler.flush()) {
        }
    }

    DatabaseBackup backup(server(), [] { return QDateTime(QDate(2014, 3, 5), QTime(12, 0, 0)); });
    backup.attach();
    QString message;
    try {
        backup.backup(small, {});
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.startsWith(QStringLiteral("저장 공간이 부족합니다: 폴더 %1 (남은 공간 ").arg(small)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" 바이트)")), qPrintable(message));
    QCOMPARE(DatabaseBackup::noSpaceText(small, false), QStringLiteral("저장 공간이 부족합니다: 폴더 %1").arg(small));
    // No part of a backup stays to be taken for one.
    QCOMPARE(QDir(small).entryList(QDir::Files), full ? QStringList{QStringLiteral("filler")} : QStringList());
    verifyServerAlive();
}

QTEST_GUILESS_MAIN(TestBackupPrivate)
#include "test_backupprivate.moc"
