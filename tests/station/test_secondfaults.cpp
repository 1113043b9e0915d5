// The serving line on its second fault: the server killed during a replay, a link frozen then cut,
// a full disk, the local file deleted while online, a damaged file at start, a clock a day (or five
// minutes) ahead, a journal row that is not one. Each case is its own CTest test (the function name
// is its argument) with outages of a few seconds, and ends with nothing lost and nothing recorded
// twice. The shared server is reached through a loopback relay the test owns; the killed server is
// an instance of the test's own.
#include "CardPipeline.h"
#include "CopySnapshot.h"
#include "DecisionJournal.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealRules.h"
#include "OtherUser.h"
#include "PrivateFirebird.h"
#include "Statements.h"
#include "TcpRelay.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QString Alias = QStringLiteral("zbtest_secondfault");
const QString EveryDay = QStringLiteral("월화수목금토일");
constexpr int DeadlineMs = 1000;
constexpr int ProbeMs = 200;
bool g_ownMountNamespace = false; // set by main when the test could take a mount namespace of its own

QString cardOf(int student)
{
    return QStringLiteral("S%1").arg(student, 5, 10, QLatin1Char('0'));
}

void fillRoster(FbConnection &db, int students)
{
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES"));
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
    ExecuteStatement(db, QStringLiteral(
        "INSERT INTO TB_SETUPTIME VALUES (1, '06:00:00', '09:00:00', '10:00:00', '14:00:00', '17:00:00', '20:00:00')"));
    FbTransaction transaction = db.startTransaction();
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, LUNYN,"
        " LUNYOIL, DINYN, DORMANCY) VALUES (?, ?, ?, ?, '1', '1', 1, 0, 1, ?, 0, 0)"));
    for (int i = 1; i <= students; ++i) {
        insert.setInt(0, i);
        insert.setText(1, QString::number(i));
        insert.setText(2, cardOf(i));
        insert.setText(3, QStringLiteral("학생 %1").arg(i));
        insert.setText(4, EveryDay);
        insert.execute(transaction);
    }
    transaction.commit();
}

// Each student's lunches of today, by student.
QHash<int, int> lunchesToday(FbConnection &db)
{
    QHash<int, int> lunches;
    for (const QVariantList &row : SelectRows(db, QStringLiteral(
             "SELECT SCUSTIDNO, SUM(LUNCH) FROM TB_SALES WHERE SDATE = CURRENT_DATE GROUP BY SCUSTIDNO")))
        lunches.insert(row[0].toInt(), row[1].toInt());
    return lunches;
}

FbConnectionParams sharedParams(int port)
{
    FbConnectionParams params = TestDatabase::params(Alias);
    params.database = QStringLiteral("%1/%2:%3").arg(TestServer::host()).arg(port).arg(Alias);
    return params;
}

// A station in-process: its pipeline and what it reported, each verdict with how long it took.
struct Station
{
    FbConnection connection;
    std::unique_ptr<CardPipeline> pipeline;
    QList<CardVerdict> verdicts;
    QList<qint64> waitedMs;

    CardVerdict present(const QString &card)
    {
        const int before = int(verdicts.size());
        QElapsedTimer clock;
        clock.start();
        pipeline->cardRead(card, mpLunch);
        const QDeadlineTimer deadline(15000);
        while (verdicts.size() <= before && !deadline.hasExpired())
            QTest::qWait(2);
        waitedMs << clock.elapsed();
        return verdicts.size() > before ? verdicts.last() : CardVerdict{};
    }
    bool backOnlineAndSettled(int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        while (!(pipeline->mode() == CardPipeline::Mode::Online && pipeline->waitingCount() == 0 && pipeline->isIdle())
               && !deadline.hasExpired())
            QTest::qWait(20);
        return pipeline->mode() == CardPipeline::Mode::Online && pipeline->waitingCount() == 0;
    }
};

std::unique_ptr<Station> makeStation(const QString &folder, const FbConnectionParams &params, bool online,
                                     int keepAliveMs = 10000)
{
    auto station = std::make_unique<Station>();
    if (online)
        station->connection.open(params);
    CardPipeline::Options options;
    options.programFolder = folder;
    options.checkTimeoutMs = DeadlineMs;
    options.probeIntervalMs = ProbeMs;
    options.keepAliveMs = keepAliveMs;
    options.params = params;
    station->pipeline = std::make_unique<CardPipeline>(station->connection, options);
    QObject::connect(station->pipeline.get(), &CardPipeline::cardDecided, station->pipeline.get(),
                     [s = station.get()](const CardVerdict &v) { s->verdicts << v; });
    return station;
}

// Started online; returns once its copy is in.
std::unique_ptr<Station> startWithCopy(const QString &folder, const FbConnectionParams &params, int keepAliveMs = 10000)
{
    auto station = makeStation(folder, params, true, keepAliveMs);
    QSignalSpy refreshed(station->pipeline.get(), &CardPipeline::copyRefreshed);
    station->pipeline->start(QDate::currentDate());
    if (!refreshed.wait(15000) || !refreshed.at(0).at(0).toBool())
        return nullptr;
    return station;
}

// A decision an earlier run left in the local file; its id.
qint64 leaveDecision(const QString &folder, int student, const QDateTime &readAt)
{
    LocalStore store;
    if (!store.open(LocalStore::pathIn(folder)))
        return 0;
    LocalDecision d;
    d.cardNo = cardOf(student);
    d.customerId = student;
    d.student.StdNo = QString::number(student);
    d.readAt = QDateTime(readAt.date(), QTime(readAt.time().hour(), readAt.time().minute(), readAt.time().second()));
    d.period = mpLunch;
    d.verdict = ckServed;
    DecisionJournal(store).append(d);
    return d.id;
}

// The copy written straight from the server, as a refresh would have left it.
bool leaveCopy(const QString &folder, FbConnection &db)
{
    LocalStore store;
    return store.open(LocalStore::pathIn(folder)) && LocalCopy(store).replace(CopySnapshot::read(db), QDateTime::currentDateTime());
}

QStringList movedAside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("zelvobrivo-station.db*.bad-*")}, QDir::Files | QDir::System | QDir::Hidden);
}
} // namespace

class TestSecondFaults : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    std::unique_ptr<QTemporaryDir> m_folder;

    QString folder() const { return m_folder->path(); }
    void useSharedServer(int students)
    {
        m_db.close(); // an earlier row's
        m_db = TestDatabase::recreate(Alias);
        fillRoster(m_db, students);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }
    void cleanupTestCase()
    {
        if (m_db.isConnected()) {
            m_db.close();
            TestDatabase::drop(Alias);
        }
    }

    void serverKilledDuringReplay();
    void linkFrozenThenCut();
    void fullDisk();
    void localFileDeletedWhileOnline();
    void damagedFileAtStart_data();
    void damagedFileAtStart();
    void clockAhead_data();
    void clockAhead();
    void journalRowNotOne();
};

// The server dies (SIGKILL) in the middle of a replay: the station decides locally at once, with
// its probe running, and replays the rest from where its last commit left it once the server is
// back; the cards read meanwhile follow. One lunch per student, none twice.
void TestSecondFaults::serverKilledDuringReplay()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    const QString alias = QStringLiteral("zbsf_killed");
    PrivateFirebird server({alias});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FbConnection db = server.createDatabase(alias);
    constexpr int Left = 150;
    fillRoster(db, Left + 3);
    QVERIFY(leaveCopy(folder(), db));
    const QDateTime base = QDateTime::currentDateTime().addSecs(-Left - 60);
    for (int i = 1; i <= Left; ++i)
        QVERIFY(leaveDecision(folder(), i, base.addSecs(i)) > 0);

    auto station = makeStation(folder(), server.params(alias), true);
    station->pipeline->start(QDate::currentDate());
    QTRY_VERIFY_WITH_TIMEOUT(station->pipeline->waitingCount() < Left - 10, 20000);
    server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(station->pipeline->mode(), CardPipeline::Mode::Offline, 10000);
    QVERIFY(station->pipeline->waitingCount() > 0);
    for (int i = Left + 1; i <= Left + 3; ++i) {
        const CardVerdict v = station->present(cardOf(i));
        QVERIFY(v.local);
        QCOMPARE(v.result.verdict, int(ckServed));
    }
    QTest::qWait(1000); // probing a server that is not there
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);

    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(station->backOnlineAndSettled());
    int again = 0;
    for (const LocalDecision &d : station->pipeline->journal()->all()) {
        QVERIFY2(d.outcome == LocalDecision::Outcome::Recorded || d.outcome == LocalDecision::Outcome::AlreadyRecorded,
                 qPrintable(d.cardNo + QLatin1Char(' ') + outcomeText(d.outcome) + QLatin1Char(' ') + d.note));
        again += d.outcome == LocalDecision::Outcome::AlreadyRecorded;
    }
    QVERIFY(again <= 50); // at most the outcomes not yet written when the server died
    db = FbConnection();
    db.open(server.params(alias));
    const QHash<int, int> lunches = lunchesToday(db);
    QCOMPARE(lunches.size(), Left + 3);
    for (auto it = lunches.cbegin(); it != lunches.cend(); ++it)
        QCOMPARE(it.value(), 1);
    station.reset();
    db.close();
}

// The link freezes (every packet held) and is then cut. The first card waits the deadline and takes
// the station offline; every later card is decided at once. An idle station finds out by itself.
void TestSecondFaults::linkFrozenThenCut()
{
    useSharedServer(20);
    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();
    auto station = startWithCopy(folder(), sharedParams(port), 1000);
    QVERIFY(station);
    QVERIFY(!station->present(cardOf(1)).local);

    relay->pause();
    for (int i = 2; i <= 8; ++i) {
        const CardVerdict v = station->present(cardOf(i));
        QVERIFY(v.local);
        QCOMPARE(v.result.verdict, int(ckServed));
        // From the first local verdict on, the station says it decides by itself.
        QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);
    }
    const QList<qint64> outage = station->waitedMs.mid(1);
    QCOMPARE(std::count_if(outage.begin(), outage.end(), [](qint64 ms) { return ms >= DeadlineMs * 9 / 10; }), qsizetype(1));
    QVERIFY(outage.first() >= DeadlineMs * 9 / 10);

    relay->cut();
    QCOMPARE(station->present(cardOf(1)).result.verdict, int(ckAlreadyServed)); // the copy knew
    relay.reset(); // its port, free again, is the mended link's
    relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    QVERIFY(station->backOnlineAndSettled());
    QVERIFY(!station->present(cardOf(9)).local);

    // Idle: no card tells it; its own probe does, within a second or two.
    relay->pause();
    QTRY_COMPARE_WITH_TIMEOUT(station->pipeline->mode(), CardPipeline::Mode::Offline, 5000);
    relay->resume();
    QVERIFY(station->backOnlineAndSettled());

    const QHash<int, int> lunches = lunchesToday(m_db);
    QCOMPARE(lunches.size(), 9);
    for (auto it = lunches.cbegin(); it != lunches.cend(); ++it)
        QCOMPARE(it.value(), 1);
}

// The station's folder fills up: offline, an accepted card is not served ("기록할 수 없습니다")
// and nothing is counted that is not in the file; online, the server records the card and the
// banner says the station cannot keep its log. Once there is room again the line goes on.
void TestSecondFaults::fullDisk()
{
    useSharedServer(20);
    // A small tmpfs of the test's own over the station's folder, or a file-size limit on this process.
    const bool tmpfs = g_ownMountNamespace
                       && ::mount("zbtest", QFile::encodeName(folder()).constData(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    const auto unmount = qScopeGuard([&] {
        if (tmpfs)
            ::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH);
    });
    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();
    auto station = startWithCopy(folder(), sharedParams(port));
    QVERIFY(station);
    QVERIFY(!station->present(cardOf(1)).local);

    const QString filler = QDir(folder()).filePath(QStringLiteral("filler"));
    const QString log = station->pipeline->logFilePath();
    const auto fill = [&] {
        if (!tmpfs) { // no log line grows past the log's size now, nor the local file's log
            const rlimit limit{rlim_t(QFileInfo(log).size()), RLIM_INFINITY};
            return ::prlimit(0, RLIMIT_FSIZE, &limit, nullptr) == 0;
        }
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray chunk(65536, 'x');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        ::close(fd);
        // The log's last block may still have room: fill it with lines a log apply refuses.
        const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        while (::write(logFd, "2000-01-01 , 00:00:00 , PAD\r\n", 29) > 0) {
        }
        ::close(logFd);
        return true;
    };
    const auto makeRoom = [&] {
        if (!tmpfs) {
            const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
            return ::prlimit(0, RLIMIT_FSIZE, &limit, nullptr) == 0;
        }
        return QFile::remove(filler);
    };
    QVERIFY(fill());

    // Online: the server is the record; the banner says what is wrong.
    const CardVerdict online = station->present(cardOf(2));
    QVERIFY(!online.local);
    QCOMPARE(online.result.verdict, int(ckServed));
    QVERIFY(station->pipeline->recordFailed());
    QVERIFY(station->pipeline->bannerLines().contains(CardPipeline::RecordFailedText));

    // Offline: not served without the record, and nothing waits that is not in the file.
    relay->cut();
    for (int i = 3; i <= 4; ++i) {
        const CardVerdict v = station->present(cardOf(i));
        QVERIFY(v.local);
        QCOMPARE(v.result.verdict, int(ckNotRecorded));
        QCOMPARE(v.result.student.StdNo, QString::number(i));
    }
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);
    QCOMPARE(station->pipeline->waitingCount(), 0);

    QVERIFY(makeRoom());
    const CardVerdict served = station->present(cardOf(5));
    QCOMPARE(served.result.verdict, int(ckServed));
    QVERIFY(!station->pipeline->recordFailed());
    QCOMPARE(station->pipeline->waitingCount(), 1);
    QCOMPARE(station->present(cardOf(3)).result.verdict, int(ckServed)); // refused before, served now

    relay.reset(); // its port, free again, is the mended link's
    relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    QVERIFY(station->backOnlineAndSettled());
    station.reset();
    QCOMPARE(lunchesToday(m_db), (QHash<int, int>{{1, 1}, {2, 1}, {3, 1}, {5, 1}}));
}

// The local file is deleted under the running station: it is noticed while the station is still
// online, the names left (-wal, -shm) are moved aside, and a fresh copy is in place before the
// outage, which is then served and replayed as usual.
void TestSecondFaults::localFileDeletedWhileOnline()
{
    useSharedServer(20);
    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();
    auto station = startWithCopy(folder(), sharedParams(port));
    QVERIFY(station);
    QVERIFY(!station->present(cardOf(1)).local);
    const QString path = LocalStore::pathIn(folder());
    QVERIFY(QFile::remove(path));

    QTRY_VERIFY_WITH_TIMEOUT(!station->pipeline->localFileMessage().isEmpty(), 5000);
    QVERIFY(station->pipeline->bannerLines().join(u'\n').contains(QStringLiteral("자체 판정 준비 안 됨: 로컬 사본을 다시 받는 중")));
    QTRY_VERIFY_WITH_TIMEOUT(station->pipeline->localFileMessage().isEmpty(), 15000); // the fresh copy is in
    QVERIFY(!movedAside(folder()).isEmpty());
    QCOMPARE(fileMode(path), 0600);

    relay->cut();
    QCOMPARE(station->present(cardOf(1)).result.verdict, int(ckAlreadyServed));
    const CardVerdict local = station->present(cardOf(2));
    QVERIFY(local.local);
    QCOMPARE(local.result.verdict, int(ckServed));
    relay.reset(); // its port, free again, is the mended link's
    relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    QVERIFY(station->backOnlineAndSettled());
    QCOMPARE(lunchesToday(m_db), (QHash<int, int>{{1, 1}, {2, 1}}));
}

void TestSecondFaults::damagedFileAtStart_data()
{
    QTest::addColumn<QString>("damage");
    // Whether the undone decision can still be read: 1 yes, 0 whatever the damage left of it.
    QTest::addColumn<int>("decisionKept");
    QTest::newRow("a page overwritten") << "page" << 0;
    QTest::newRow("a link in place of its -wal") << "wal-link" << 1;
    QTest::newRow("readable by others") << "mode" << 1;
    QTest::newRow("another account's file, run by root") << "owner" << 1;
}

// A local file found unfit at start is moved aside whole (never deleted), the undone decisions it
// still holds are kept, and a fresh copy is taken at once: the next outage is served as usual.
void TestSecondFaults::damagedFileAtStart()
{
    QFETCH(QString, damage);
    QFETCH(int, decisionKept);
    useSharedServer(20);
    const QString path = LocalStore::pathIn(folder());
    QVERIFY(leaveCopy(folder(), m_db));
    QVERIFY(leaveDecision(folder(), 1, QDateTime::currentDateTime().addSecs(-60)) > 0);
    if (damage == u"page") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 3 * 4096);
        file.seek(2 * 4096);
        file.write(QByteArray(4096, '\xA5'));
        file.close();
    } else if (damage == u"wal-link") {
        QVERIFY(writeTestFile(m_folder->filePath(QStringLiteral("elsewhere")), "not this station's"));
        QVERIFY(QFile::link(m_folder->filePath(QStringLiteral("elsewhere")), path + QStringLiteral("-wal")));
    } else if (damage == u"mode") {
        QVERIFY(setFileMode(path, 0644));
    } else {
        if (::geteuid() != 0)
            QSKIP("refusing another account's file is the rule for a station run by root");
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    }
    const QByteArray before = fileContents(path);

    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();
    auto station = makeStation(folder(), sharedParams(port), true);
    station->pipeline->start(QDate::currentDate());
    if (damage == u"owner") {
        // Root would take the file from its owner: the station does not start, and says whose it is.
        QVERIFY(station->pipeline->startRefusal().contains(QStringLiteral("nobody")));
        QCOMPARE(fileContents(path), before);
        QVERIFY(movedAside(folder()).isEmpty());
        return;
    }
    QVERIFY(station->pipeline->startRefusal().isEmpty());
    const QStringList moved = movedAside(folder());
    QVERIFY(!moved.isEmpty());
    const QString movedFile = QDir(folder()).filePath(moved.filter(QRegularExpression(QStringLiteral("\\.db\\.bad-"))).value(0));
    QCOMPARE(fileContents(movedFile), before);
    if (damage == u"wal-link")
        QCOMPARE(fileContents(m_folder->filePath(QStringLiteral("elsewhere"))), QByteArray("not this station's"));
    QVERIFY(station->pipeline->localFileMessage().contains(QStringLiteral("자체 판정 준비 안 됨")));
    const bool kept = station->pipeline->waitingCount() == 1;
    QVERIFY(kept || decisionKept == 0);
    QTRY_VERIFY_WITH_TIMEOUT(station->pipeline->localFileMessage().isEmpty(), 15000);
    QVERIFY(station->backOnlineAndSettled());

    relay->cut();
    const CardVerdict local = station->present(cardOf(2));
    QVERIFY(local.local);
    QCOMPARE(local.result.verdict, int(ckServed));
    relay.reset(); // its port, free again, is the mended link's
    relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    QVERIFY(station->backOnlineAndSettled());
    QHash<int, int> expected{{2, 1}};
    if (kept)
        expected.insert(1, 1);
    QCOMPARE(lunchesToday(m_db), expected);
}

void TestSecondFaults::clockAhead_data()
{
    QTest::addColumn<QString>("ahead"); // faketime's offset
    QTest::newRow("a day ahead") << "+1d";
    QTest::newRow("five minutes ahead") << "+5m";
}

// A station process whose clock runs ahead (faketime; nothing in the program sets a clock) serves
// an outage, is killed and started again offline: its decisions carry the server's time, kept from
// its last connection, and are replayed as today's meals at the moment the cards were read.
void TestSecondFaults::clockAhead()
{
    QFETCH(QString, ahead);
    if (QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty())
        QSKIP("faketime is not installed (scripts/setup installs it)");
    useSharedServer(20);
    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();

    QProcess child;
    const auto killChild = qScopeGuard([&child] {
        child.kill();
        child.waitForFinished(5000);
    });
    QStringList lines;
    const auto startChild = [&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZB_SF_FOLDER"), folder());
        environment.insert(QStringLiteral("ZB_SF_PORT"), QString::number(port));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral("faketime"), {QStringLiteral("-f"), ahead, QCoreApplication::applicationFilePath()});
        return child.waitForStarted();
    };
    const auto waitLine = [&](const QString &prefix) {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            while (child.canReadLine())
                lines << QString::fromUtf8(child.readLine().trimmed());
            for (const QString &line : std::as_const(lines))
                if (line.startsWith(prefix))
                    return line;
            child.waitForReadyRead(100);
        }
        return QString();
    };
    const auto card = [&](int student) {
        lines.clear();
        child.write((cardOf(student) + QLatin1Char('\n')).toLatin1());
        return waitLine(QStringLiteral("V ")).split(QLatin1Char(' '));
    };

    QVERIFY(startChild());
    QVERIFY(!waitLine(QStringLiteral("C")).isEmpty()); // online, its copy in
    relay.reset(); // the link cut, its port closed
    const QDateTime firstRead = QDateTime::currentDateTime();
    const QStringList first = card(1);
    QCOMPARE(first.value(2), QStringLiteral("5"));
    QCOMPARE(first.value(3), QStringLiteral("1"));
    QVERIFY(std::abs(QDateTime::fromString(first.value(4), Qt::ISODate).secsTo(firstRead)) < 30);

    ::kill(pid_t(child.processId()), SIGKILL); // started again while the server is still away
    child.waitForFinished(10000);
    lines.clear();
    QVERIFY(startChild());
    QCOMPARE(waitLine(QStringLiteral("M ")), QStringLiteral("M offline"));
    const QDateTime secondRead = QDateTime::currentDateTime();
    const QStringList second = card(2);
    QCOMPARE(second.value(2), QStringLiteral("5"));
    QVERIFY(std::abs(QDateTime::fromString(second.value(4), Qt::ISODate).secsTo(secondRead)) < 30);

    relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    QVERIFY(!waitLine(QStringLiteral("R")).isEmpty());
    child.closeWriteChannel();
    child.terminate();
    child.waitForFinished(10000);

    const QList<QVariantList> rows = SelectRows(m_db, QStringLiteral(
        "SELECT SCUSTIDNO, SDATE, LUNCH, LUNCHTIME FROM TB_SALES ORDER BY SCUSTIDNO"));
    QCOMPARE(rows.size(), 2);
    const QDate today = SelectRows(m_db, QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).at(0).at(0).toDate();
    const QDateTime reads[] = {firstRead, secondRead};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i].value(1).toDate(), today);
        QCOMPARE(rows[i].value(2).toInt(), 1);
        QVERIFY(std::abs(rows[i].value(3).toTime().secsTo(reads[i].time())) < 30);
    }
}

// Rows of the local file that are not decisions (a period 7, a read time "25:99:99", no student)
// are reported as 불일치 with their reason and skipped; the rows after them are replayed.
void TestSecondFaults::journalRowNotOne()
{
    useSharedServer(20);
    const QDateTime base = QDateTime::currentDateTime().addSecs(-120);
    qint64 ids[5];
    for (int i = 0; i < 5; ++i)
        QVERIFY((ids[i] = leaveDecision(folder(), i + 1, base.addSecs(i))) > 0);
    {
        LocalStore store;
        QVERIFY(store.open(LocalStore::pathIn(folder())));
        QSqlQuery query(store.db());
        QVERIFY(query.exec(QStringLiteral("UPDATE decisions SET period = 7 WHERE id = %1").arg(ids[1])));
        QVERIFY(query.exec(QStringLiteral("UPDATE decisions SET readTime = '25:99:99' WHERE id = %1").arg(ids[2])));
        QVERIFY(query.exec(QStringLiteral("UPDATE decisions SET customerId = 0 WHERE id = %1").arg(ids[3])));
    }
    auto station = makeStation(folder(), TestDatabase::params(Alias), true);
    QSignalSpy replayed(station->pipeline.get(), &CardPipeline::replayed);
    station->pipeline->start(QDate::currentDate());
    QVERIFY(replayed.wait(15000));
    const QString reasons[] = {QString(), QStringLiteral("식사 코드"), QStringLiteral("25:99:99"), QStringLiteral("학생 번호"), QString()};
    for (int i = 0; i < 5; ++i) {
        const LocalDecision d = *station->pipeline->journal()->find(ids[i]);
        QVERIFY2(d.outcome == (reasons[i].isEmpty() ? LocalDecision::Outcome::Recorded : LocalDecision::Outcome::Mismatch)
                     && d.note.contains(reasons[i]),
                 qPrintable(QStringLiteral("row %1: %2 %3").arg(i).arg(outcomeText(d.outcome), d.note)));
    }
    QCOMPARE(station->pipeline->waitingCount(), 0);
    QCOMPARE(lunchesToday(m_db), (QHash<int, int>{{1, 1}, {5, 1}}));
}

// The child of clockAhead: a station reading cards from its standard input, telling its verdicts
// ("V card verdict local readAt"), its mode ("M mode"), its copies ("C") and replays ("R").
static int runStation(const QString &folder, int port)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test, whatever ends it
    const FbConnectionParams params = sharedParams(port);
    FbConnection connection;
    try {
        connection.open(params);
    } catch (const FbError &) {
        // The server is away: the station starts from its copy.
    }
    CardPipeline::Options options;
    options.programFolder = folder;
    options.checkTimeoutMs = DeadlineMs;
    options.probeIntervalMs = ProbeMs;
    options.keepAliveMs = 1000;
    options.params = params;
    CardPipeline pipeline(connection, options);
    const auto say = [](const QString &line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    static const char *const modes[] = {"standalone", "unconnected", "online", "offline", "replaying"};
    QObject::connect(&pipeline, &CardPipeline::cardDecided, [&](const CardVerdict &v) {
        say(QStringLiteral("V %1 %2 %3 %4").arg(v.cardNo).arg(v.result.verdict).arg(v.local ? 1 : 0).arg(v.readAt.toString(Qt::ISODate)));
    });
    QObject::connect(&pipeline, &CardPipeline::copyRefreshed, [&](bool ok) {
        if (ok)
            say(QStringLiteral("C"));
    });
    QObject::connect(&pipeline, &CardPipeline::replayed, [&] { say(QStringLiteral("R")); });
    pipeline.start(QDate::currentDate());
    say(QStringLiteral("M %1").arg(QLatin1String(modes[int(pipeline.mode())])));
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) { // the test is gone or done with it
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            pipeline.cardRead(QString::fromLatin1(pending.left(end)).trimmed(), mpLunch);
            pending.remove(0, end + 1);
        }
    });
    return QCoreApplication::exec();
}

int main(int argc, char **argv)
{
    // The full disk is a tmpfs mounted in a mount namespace of this process's own (as root, before
    // any thread starts); nothing mounted here is seen outside it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("ZB_SF_FOLDER") && ::unshare(CLONE_NEWNS) == 0)
        g_ownMountNamespace = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // Without it, a file-size limit stands in; its signal must not end the test.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    const QString childFolder = qEnvironmentVariable("ZB_SF_FOLDER");
    if (!childFolder.isEmpty())
        return runStation(childFolder, qEnvironmentVariableIntValue("ZB_SF_PORT"));
    TestSecondFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_secondfaults.moc"
