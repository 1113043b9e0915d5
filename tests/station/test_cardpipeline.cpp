// The card pipeline: deciding online, deciding from the local copy while the server does not
// answer, settling a card whose online check ran out of time, going offline and back, and a station
// killed while offline. The server is the shared test server; outages are made by a loopback relay
// the test owns, never by stopping the server.
#include "CardPipeline.h"
#include "DecisionJournal.h"
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealRules.h"
#include "OfflineReport.h"
#include "OfflineStart.h"
#include "SpreadsheetReader.h"
#include "Statements.h"
#include "StationLink.h"
#include "TcpRelay.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "VisitLog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
const QString Alias = QStringLiteral("zbtest_station");
const QString EveryDay = QStringLiteral("월화수목금토일");
constexpr int DeadlineMs = 1000;

FbConnectionParams paramsOn(int port)
{
    FbConnectionParams params = TestDatabase::params(Alias);
    params.database = QStringLiteral("%1/%2:%3").arg(TestServer::host()).arg(port).arg(Alias);
    return params;
}

// A loopback port nothing listens on: connecting is refused at once.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The verdicts a pipeline reported, in order.
struct Reported
{
    QList<CardVerdict> verdicts;
    int count() const { return int(verdicts.size()); }
    const CardVerdict &last() const { return verdicts.last(); }
};

void fillRoster(FbConnection &db)
{
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES"));
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
    ExecuteStatement(db, QStringLiteral(
        "INSERT INTO TB_SETUPTIME VALUES (1, '06:00:00', '09:00:00', '10:00:00', '14:00:00', '17:00:00', '20:00:00')"));
    const struct
    {
        int id;
        const char *card, *stdNo, *name;
        int lunch;
        QString days;
        int dormancy;
    } students[] = {
        {1, "11111111", "1001", "김철수", 1, EveryDay, 0},
        {2, "22222222", "1002", "이영희", 0, EveryDay, 0},
        {3, "33333333", "1003", "박민수", 1, QString(EveryDay).remove(KoreanWeekdayOf(QDate::currentDate())), 0},
        {4, "44444444", "1004", "최지우", 1, EveryDay, 1},
        {5, "55555555", "1005", "정하늘", 1, EveryDay, 0},
        {6, "66666666", "1006", "한가람", 1, EveryDay, 0},
    };
    for (const auto &s : students)
        ExecuteStatement(db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, MONYOIL,"
            " LUNYN, LUNYOIL, DORMANCY) VALUES (?, ?, ?, ?, '3', '2', 7, 1, ?, ?, ?, ?)"),
                {s.id, QLatin1String(s.stdNo), QLatin1String(s.card), QString::fromUtf8(s.name), EveryDay, s.lunch, s.days,
                 s.dormancy});
    // Student 5 had lunch already; student 6 had breakfast.
    ExecuteStatement(db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH)"
                                        " VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 5, CURRENT_DATE, '월', '11:30:00', 1)"));
    ExecuteStatement(db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST)"
                                        " VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 6, CURRENT_DATE, '월', '07:30:00', 1)"));
}

// A clock time of the tests ("12:00:00") moved to the same distance from ten minutes before now:
// a replayed decision may not lie ahead of the server's clock.
QTime shifted(const QString &hhmmss)
{
    static const int delta = int(QTime(12, 0, 0).secsTo(QTime::currentTime().addSecs(-600)));
    return QTime::fromString(hhmmss).addSecs(delta);
}

QString shiftedText(const char *hhmmss)
{
    return shifted(QLatin1String(hhmmss)).toString(QStringLiteral("hh:mm:ss"));
}

int lunchesOf(FbConnection &db, int customerId)
{
    return SelectRows(db, QStringLiteral("SELECT COALESCE(SUM(LUNCH), 0) FROM TB_SALES WHERE SCUSTIDNO = ?"), {customerId})
        .at(0).at(0).toInt();
}

QStringList logCards(const QString &path)
{
    QList<VisitLogLine> lines;
    QString error;
    VisitLog::readFile(path, lines, &error);
    QStringList cards;
    for (const VisitLogLine &line : lines)
        cards << line.cardNo;
    return cards;
}
} // namespace

class TestCardPipeline : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db; // the test's own view of the server
    std::unique_ptr<QTemporaryDir> m_folder;

    struct Station
    {
        FbConnection connection;
        std::unique_ptr<CardPipeline> pipeline;
        Reported reported;
    };

    // A pipeline in the test's program folder, reaching the server through `port`; online when
    // `connect` and the server is reachable there.
    std::unique_ptr<Station> makeStation(int port, bool online, int probeIntervalMs = 200)
    {
        auto station = std::make_unique<Station>();
        if (online)
            station->connection.open(paramsOn(port));
        CardPipeline::Options options;
        options.programFolder = m_folder->path();
        options.checkTimeoutMs = DeadlineMs;
        options.probeIntervalMs = probeIntervalMs;
        options.params = paramsOn(port);
        station->pipeline = std::make_unique<CardPipeline>(station->connection, options);
        Reported *reported = &station->reported;
        QObject::connect(station->pipeline.get(), &CardPipeline::cardDecided, station->pipeline.get(),
                [reported](const CardVerdict &verdict) { reported->verdicts << verdict; });
        return station;
    }

    // An online start that waits for the first refresh of the copy.
    std::unique_ptr<Station> startOnline(int port = TestServer::port().toInt())
    {
        auto station = makeStation(port, true);
        QSignalSpy refreshed(station->pipeline.get(), &CardPipeline::copyRefreshed);
        station->pipeline->start(QDate::currentDate());
        if (!refreshed.wait(10000) || !refreshed.at(0).at(0).toBool())
            return nullptr;
        return station;
    }

    // A card, and its verdict once reported (an empty one when none comes).
    static CardVerdict present(Station &station, const QString &cardNo, int period = mpLunch)
    {
        const int before = station.reported.count();
        station.pipeline->cardRead(cardNo, period);
        const QDeadlineTimer deadline(10000);
        while (station.reported.count() <= before && !deadline.hasExpired())
            QTest::qWait(5);
        return station.reported.count() > before ? station.reported.last() : CardVerdict{};
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void decidesOfflineByTheSameRules_data();
    void decidesOfflineByTheSameRules();
    void nothingOutsideMealTimes();
    void onlineVerdictsKeepTheCopyCurrent();
    void refreshFollowsTheServer();
    void timedOutCheckIsDecidedHereAndSettledLate_data();
    void timedOutCheckIsDecidedHereAndSettledLate();
    void goesOfflineAndBackByProbe_data();
    void goesOfflineAndBackByProbe();
    void startsOfflineOnlyFromARecentCopy();
    void killedWhileOfflineLosesNoDecision();
    void replayIsExact_data();
    void replayIsExact();
    void replayCutOffAtAnyMomentRepeatsExactly();

private:
    // A decision as an earlier run of the station left it in the local file.
    qint64 leaveDecision(const QString &cardNo, int customerId, const QDateTime &readAt,
                         LocalDecision::Live live = LocalDecision::Live::None);
};

qint64 TestCardPipeline::leaveDecision(const QString &cardNo, int customerId, const QDateTime &readAt,
                                       LocalDecision::Live live)
{
    LocalStore store;
    if (!store.open(LocalStore::pathIn(m_folder->path())))
        return 0;
    LocalDecision d;
    d.cardNo = cardNo;
    d.customerId = customerId;
    d.student.StdNo = QStringLiteral("%1").arg(1000 + customerId);
    d.readAt = readAt;
    d.period = mpLunch;
    d.verdict = ckServed;
    d.live = live;
    DecisionJournal(store).append(d);
    return d.id;
}

void TestCardPipeline::initTestCase()
{
    m_db = TestDatabase::recreate(Alias);
}

void TestCardPipeline::init()
{
    fillRoster(m_db);
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestCardPipeline::cleanupTestCase()
{
    m_db.close();
    TestDatabase::drop(Alias);
}

void TestCardPipeline::decidesOfflineByTheSameRules_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QList<int>>("verdicts");
    QTest::addColumn<QString>("stdNo"); // of the last card, as the screen shows it
    QTest::newRow("accepted") << QStringList{"11111111"} << QList<int>{ckServed} << "1001";
    QTest::newRow("trailing blanks as the server compares")
        << QStringList{"11111111  "} << QList<int>{ckServed} << "1001";
    QTest::newRow("already served here") << QStringList{"11111111", "11111111"}
                                         << QList<int>{ckServed, ckAlreadyServed} << "1001";
    QTest::newRow("already served on the server") << QStringList{"55555555"} << QList<int>{ckAlreadyServed} << "1005";
    QTest::newRow("another meal of the day") << QStringList{"66666666"} << QList<int>{ckServed} << "1006";
    QTest::newRow("dormant") << QStringList{"44444444"} << QList<int>{ckUnknownCard} << "";
    QTest::newRow("unknown card") << QStringList{"99999999"} << QList<int>{ckUnknownCard} << "";
    QTest::newRow("card number too long") << QStringList{QString(21, QLatin1Char('1'))} << QList<int>{ckUnknownCard} << "";
    QTest::newRow("not signed up") << QStringList{"22222222"} << QList<int>{ckNotSignedUp} << "1002";
    QTest::newRow("wrong weekday") << QStringList{"33333333"} << QList<int>{ckWrongWeekday} << "1003";
}

// Started offline from a copy the station made itself: every verdict as the engine would give it,
// each decision in the local file and its card in the log before it is reported.
void TestCardPipeline::decidesOfflineByTheSameRules()
{
    QFETCH(QStringList, cards);
    QFETCH(QList<int>, verdicts);
    QFETCH(QString, stdNo);
    QVERIFY(startOnline());

    auto station = makeStation(closedPort(), false);
    station->pipeline->start(QDate::currentDate());
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);
    QVERIFY(station->pipeline->windowsKnown());
    QCOMPARE(station->pipeline->windows().lunchStart, QTime(10, 0));

    QList<int> shown;
    for (const QString &card : cards) {
        station->pipeline->cardRead(card, mpLunch); // decided before cardRead returns: no one waits
        QCOMPARE(station->reported.last().cardNo, card);
        QVERIFY(station->reported.last().local);
        shown << station->reported.last().result.verdict;
    }
    QCOMPARE(shown, verdicts);
    const CheckResult &last = station->reported.last().result;
    QCOMPARE(last.studentFound, !stdNo.isEmpty());
    if (!stdNo.isEmpty())
        QCOMPARE(last.student.StdNo, stdNo);

    QStringList trimmed;
    for (const QString &card : cards)
        trimmed << card.trimmed();
    QCOMPARE(logCards(station->pipeline->logFilePath()), trimmed);
    const QList<LocalDecision> decisions = station->pipeline->journal()->all();
    QCOMPARE(decisions.size(), cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(decisions[i].cardNo, cards[i]);
        QCOMPARE(decisions[i].verdict, verdicts[i]);
        QCOMPARE(decisions[i].period, int(mpLunch));
        QCOMPARE(decisions[i].outcome, verdicts[i] == ckServed ? LocalDecision::Outcome::Pending : LocalDecision::Outcome::Refused);
    }
    QCOMPARE(station->pipeline->waitingCount(), int(verdicts.count(ckServed)));
    // Nothing reached the server.
    QCOMPARE(lunchesOf(m_db, 1), 0);
    QCOMPARE(fileMode(LocalStore::pathIn(m_folder->path())), 0600);
}

// The meal times come with the copy; a card in rest time is neither logged nor decided.
void TestCardPipeline::nothingOutsideMealTimes()
{
    QVERIFY(startOnline());
    auto station = makeStation(closedPort(), false);
    station->pipeline->start(QDate::currentDate());
    const MealWindows windows = station->pipeline->windows();
    QCOMPARE(MealPeriodOf(QTime(9, 30), windows), int(mpRest));
    QCOMPARE(MealPeriodOf(QTime(12, 0), windows), int(mpLunch));
    station->pipeline->cardRead(QStringLiteral("11111111"), MealPeriodOf(QTime(9, 30), windows));
    station->pipeline->cardRead(QString(), mpLunch);
    QCOMPARE(station->reported.count(), 0);
    QCOMPARE(logCards(station->pipeline->logFilePath()), QStringList());
    QCOMPARE(station->pipeline->journal()->all().size(), 0);
}

// A meal served online is in the copy at once: offline right after, the same student is refused.
void TestCardPipeline::onlineVerdictsKeepTheCopyCurrent()
{
    {
        auto online = startOnline();
        QVERIFY(online);
        const CardVerdict &served = present(*online, QStringLiteral("11111111"));
        QVERIFY2(served.result.verdict == ckServed, qPrintable(served.result.errorText));
        QVERIFY(!served.local);
        QTRY_VERIFY(online->pipeline->isIdle());
    }
    auto offline = makeStation(closedPort(), false);
    offline->pipeline->start(QDate::currentDate());
    offline->pipeline->cardRead(QStringLiteral("11111111"), mpLunch);
    QCOMPARE(offline->reported.last().result.verdict, int(ckAlreadyServed));
    QCOMPARE(lunchesOf(m_db, 1), 1);
}

// A later refresh takes what changed on the server since the last one: a student signed up
// meanwhile, a meal the office removed, a meal served at another station, and nothing else.
void TestCardPipeline::refreshFollowsTheServer()
{
    {
        auto online = startOnline();
        QVERIFY(online);
        ExecuteStatement(m_db, QStringLiteral("UPDATE TB_CUSTOMER SET LUNYN = 1 WHERE CUSTOMERIDNO = 2"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES WHERE SCUSTIDNO = 5"));
        ExecuteStatement(m_db, QStringLiteral("UPDATE TB_SALES SET LUNCH = 1, LUNCHTIME = '12:00:00' WHERE SCUSTIDNO = 6"));
        QSignalSpy refreshed(online->pipeline.get(), &CardPipeline::copyRefreshed);
        online->pipeline->refreshCopyNow();
        QVERIFY(refreshed.wait(10000));
        QVERIFY(refreshed.at(0).at(0).toBool());
        // An unchanged server: the copy stays as it is.
        online->pipeline->refreshCopyNow();
        QVERIFY(refreshed.wait(10000));
        QVERIFY(refreshed.at(1).at(0).toBool());
    }
    auto offline = makeStation(closedPort(), false);
    offline->pipeline->start(QDate::currentDate());
    const struct
    {
        const char *card;
        int verdict;
    } expected[] = {
        {"22222222", ckServed},        // signed up meanwhile
        {"55555555", ckServed},        // the office removed the lunch
        {"66666666", ckAlreadyServed}, // had lunch at another station
        {"11111111", ckServed},        // unchanged
        {"44444444", ckUnknownCard},   // dormant, unchanged
    };
    for (const auto &e : expected) {
        offline->pipeline->cardRead(QLatin1String(e.card), mpLunch);
        QCOMPARE(offline->reported.last().result.verdict, e.verdict);
    }
}

void TestCardPipeline::timedOutCheckIsDecidedHereAndSettledLate_data()
{
    QTest::addColumn<bool>("otherStationServes");
    QTest::newRow("the late check records the meal") << false;
    QTest::newRow("the late check records nothing") << true;
}

// Another transaction holds the student's meal row past the deadline: the card is decided here
// (accepted: lunch is still free in the copy) while its check waits. When the row is let go, the
// check either records the meal (the decision is settled as recorded online) or finds lunch served
// by another station and records nothing: the decision is then replayed and reported as a double,
// the student having eaten at both stations. The card that waited takes the station offline at
// once (the next card would only wait too); the probes, which the server answers, bring it back.
void TestCardPipeline::timedOutCheckIsDecidedHereAndSettledLate()
{
    QFETCH(bool, otherStationServes);
    auto station = startOnline();
    QVERIFY(station);

    FbConnection holder = TestDatabase::connect(Alias);
    FbTransaction hold = holder.startTransaction(FbTransactionOptions::readCommitted(10));
    FbStatement touch(hold, QStringLiteral("UPDATE TB_SALES SET DINNER = DINNER WHERE SCUSTIDNO = 6"));
    touch.execute(hold);

    QElapsedTimer waited;
    waited.start();
    const CardVerdict &verdict = present(*station, QStringLiteral("66666666"));
    QVERIFY(verdict.local);
    QCOMPARE(verdict.result.verdict, int(ckServed));
    QCOMPARE(verdict.result.student.StdNo, QStringLiteral("1006"));
    const QList<LocalDecision> made = station->pipeline->journal()->all();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0].live, LocalDecision::Live::Unknown);
    QCOMPARE(made[0].outcome, LocalDecision::Outcome::Pending);
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);

    if (otherStationServes) {
        FbStatement serve(hold, QStringLiteral("UPDATE TB_SALES SET LUNCH = 1, LUNCHTIME = '12:00:00' WHERE SCUSTIDNO = 6"));
        serve.execute(hold);
        hold.commit();
    } else {
        hold.rollback();
    }
    QTRY_VERIFY_WITH_TIMEOUT(station->pipeline->isIdle() && station->pipeline->mode() == CardPipeline::Mode::Online
                                 && station->pipeline->waitingCount() == 0, 15000);
    const LocalDecision settled = *station->pipeline->journal()->find(made[0].id);
    QCOMPARE(settled.live, otherStationServes ? LocalDecision::Live::NotRecorded : LocalDecision::Live::Unknown);
    QCOMPARE(settled.outcome, otherStationServes ? LocalDecision::Outcome::Double : LocalDecision::Outcome::Recorded);
    QCOMPARE(station->pipeline->waitingCount(), 0);
    QCOMPARE(lunchesOf(m_db, 6), 1); // one lunch either way
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Online);

    // The next card is checked online again.
    const CardVerdict &next = present(*station, QStringLiteral("11111111"));
    QVERIFY(!next.local);
    QCOMPARE(next.result.verdict, int(ckServed));
}

void TestCardPipeline::goesOfflineAndBackByProbe_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("stalled network: the probe has no answer") << false;
    QTest::newRow("cut link: the connection is lost") << true;
}

void TestCardPipeline::goesOfflineAndBackByProbe()
{
    QFETCH(bool, cut);
    auto relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
    const int port = relay->port();
    auto station = startOnline(port);
    QVERIFY(station);
    QSignalSpy changes(station->pipeline.get(), &CardPipeline::stateChanged);

    QVERIFY(!present(*station, QStringLiteral("11111111")).local);
    if (cut)
        relay->cut();
    else
        relay->pause();

    // The first card finds out; every card after it is decided at once.
    const CardVerdict &first = present(*station, QStringLiteral("22222222"));
    QVERIFY(first.local);
    QCOMPARE(first.result.verdict, int(ckNotSignedUp));
    QTRY_COMPARE_WITH_TIMEOUT(station->pipeline->mode(), CardPipeline::Mode::Offline, 5000);
    const int before = station->reported.count();
    station->pipeline->cardRead(QStringLiteral("66666666"), mpLunch);
    QCOMPARE(station->reported.count(), before + 1);
    QVERIFY(station->reported.last().local);
    QCOMPARE(station->reported.last().result.verdict, int(ckServed));
    QCOMPARE(station->pipeline->waitingCount(), 1);
    QVERIFY(!changes.isEmpty());

    // A probe that answers brings the station back: the next card is checked online.
    if (cut) {
        relay.reset();
        relay = std::make_unique<TcpRelay>(TestServer::port().toInt(), port);
    } else {
        relay->resume();
    }
    QSignalSpy replayed(station->pipeline.get(), &CardPipeline::replayed);
    QTRY_COMPARE_WITH_TIMEOUT(station->pipeline->mode(), CardPipeline::Mode::Online, 10000);
    // The decision made offline is replayed at the time its card was read, and reported.
    QCOMPARE(replayed.size(), 1);
    QCOMPARE(replayed.at(0).at(0).toString(), QString());
    QCOMPARE(station->pipeline->waitingCount(), 0);
    const LocalDecision offline = station->pipeline->journal()->all().last();
    QCOMPARE(offline.outcome, LocalDecision::Outcome::Recorded);
    QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT LUNCH, LUNCHTIME FROM TB_SALES WHERE SCUSTIDNO = 6")).at(0),
             (QVariantList{1, offline.readAt.time()}));
    const std::array<int, 6> counts = station->pipeline->outcomeCounts(QDate::currentDate());
    QCOMPARE(counts[size_t(LocalDecision::Outcome::Recorded)], 1);
    QCOMPARE(counts[size_t(LocalDecision::Outcome::Refused)], 1);
    QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("Log/") + OfflineReport::fileName(QDate::currentDate()))));

    const CardVerdict &back = present(*station, QStringLiteral("55555555"));
    QVERIFY(!back.local);
    QCOMPARE(back.result.verdict, int(ckAlreadyServed));
    QCOMPARE(logCards(station->pipeline->logFilePath()),
             (QStringList{"11111111", "22222222", "66666666", "55555555"}));
}

// With the server down at start, a copy refreshed within [READER] OFFLINEMAXAGE days is enough to
// start from; an older one, or none, is not.
void TestCardPipeline::startsOfflineOnlyFromARecentCopy()
{
    const QString conf = m_folder->filePath(QStringLiteral("zelvobrivo.conf"));
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(!canStartOffline(conf, m_folder->path(), now));
    QVERIFY(!QFile::exists(LocalStore::pathIn(m_folder->path()))); // asking creates nothing
    QVERIFY(startOnline());
    QVERIFY(canStartOffline(conf, m_folder->path(), now));
    QVERIFY(canStartOffline(conf, m_folder->path(), now.addDays(3)));
    QVERIFY(!canStartOffline(conf, m_folder->path(), now.addDays(4)));
    QVERIFY(writeTestFile(conf, "[READER]\nOFFLINEMAXAGE=0\n"));
    QVERIFY(canStartOffline(conf, m_folder->path(), now));
    QVERIFY(!canStartOffline(conf, m_folder->path(), now.addDays(1)));
    QVERIFY(writeTestFile(conf, "[READER]\nOFFLINE=0\n"));
    QVERIFY(!canStartOffline(conf, m_folder->path(), now));

    // The pipeline itself keeps to the same rule.
    QVERIFY(writeTestFile(conf, QByteArray()));
    auto station = makeStation(closedPort(), false);
    station->pipeline->start(QDate::currentDate());
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Offline);
    QVERIFY(copyIsRecentEnough(now, now.addDays(3), 3));
    QVERIFY(!copyIsRecentEnough(now, now.addDays(-1), 3)); // a copy from the future: the clock is wrong
    QVERIFY(!copyIsRecentEnough(QDateTime(), now, 3));
}

// A station killed with SIGKILL at an arbitrary moment while offline: every decision it reported is
// in its local file, every decision has its log line, and the log holds no card without a decision
// but the one being read at the kill. Started again, it goes on from there.
void TestCardPipeline::killedWhileOfflineLosesNoDecision()
{
    QVERIFY(startOnline());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZB_OFFLINE_FOLDER"), m_folder->path());
    environment.insert(QStringLiteral("ZB_OFFLINE_PORT"), QString::number(closedPort()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QStringList reported;
    while (reported.size() < 40 && child.waitForReadyRead(20000)) {
        while (child.canReadLine())
            reported << QString::fromLatin1(child.readLine().trimmed());
    }
    QVERIFY(reported.size() >= 40);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    LocalStore store;
    QVERIFY2(store.open(LocalStore::pathIn(m_folder->path())), qPrintable(store.errorString()));
    const QList<LocalDecision> decisions = DecisionJournal(store).all();
    QStringList decided;
    for (const LocalDecision &d : decisions)
        decided << d.cardNo;
    const QStringList logged =
        logCards(m_folder->filePath(QStringLiteral("Log/Cardcheck_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))));
    QCOMPARE(decided.mid(0, reported.size()), reported);
    QVERIFY(logged.size() == decided.size() || logged.size() == decided.size() + 1);
    QCOMPARE(logged.mid(0, decided.size()), decided);
    store.close();

    // Started again, the station knows what it decided: the students accepted are served already.
    auto again = makeStation(closedPort(), false);
    again->pipeline->start(QDate::currentDate());
    QCOMPARE(again->pipeline->mode(), CardPipeline::Mode::Offline);
    again->pipeline->cardRead(QStringLiteral("11111111"), mpLunch);
    QCOMPARE(again->reported.last().result.verdict, int(ckAlreadyServed));
}

void TestCardPipeline::replayIsExact_data()
{
    QTest::addColumn<QString>("before");        // what the server holds or how the roster changed
    QTest::addColumn<int>("live");              // LocalDecision::Live of the decision
    QTest::addColumn<int>("daysBack");          // the decision's read date before today
    QTest::addColumn<int>("outcome");           // LocalDecision::Outcome
    QTest::addColumn<QString>("lunchTime");     // student 1's lunch afterwards; empty: none

    using O = LocalDecision::Outcome;
    using L = LocalDecision::Live;
    const QString held = QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH)"
                                        " VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 1, CURRENT_DATE, '월', '%1', 1)");
    QTest::newRow("recorded at the read time") << QString() << int(L::None) << 0 << int(O::Recorded) << "12:00:00";
    QTest::newRow("an earlier replay cut off before its mark")
        << held.arg(shiftedText("12:00:00")) << int(L::None) << 0 << int(O::AlreadyRecorded) << "12:00:00";
    QTest::newRow("the card's own online check may have recorded it")
        << held.arg(shiftedText("12:00:03")) << int(L::Unknown) << 0 << int(O::AlreadyRecorded) << "12:00:03";
    QTest::newRow("served at another station: a double")
        << held.arg(shiftedText("11:58:00")) << int(L::None) << 0 << int(O::Double) << "11:58:00";
    QTest::newRow("its online check recorded nothing: a double")
        << held.arg(shiftedText("12:00:03")) << int(L::NotRecorded) << 0 << int(O::Double) << "12:00:03";
    QTest::newRow("no longer signed up")
        << QStringLiteral("UPDATE TB_CUSTOMER SET LUNYN = 0 WHERE CUSTOMERIDNO = 1") << int(L::None) << 0
        << int(O::Mismatch) << QString();
    QTest::newRow("the card now belongs to another student")
        << QStringLiteral("UPDATE TB_CUSTOMER SET CARDNO = CASE CUSTOMERIDNO WHEN 1 THEN '10000001' ELSE '11111111' END,"
                          " LUNYN = 1 WHERE CUSTOMERIDNO IN (1, 2)")
        << int(L::None) << 0 << int(O::Mismatch) << QString();
    QTest::newRow("a dormant student") << QStringLiteral("UPDATE TB_CUSTOMER SET DORMANCY = 1 WHERE CUSTOMERIDNO = 1")
                                       << int(L::None) << 0 << int(O::Mismatch) << QString();
    QTest::newRow("read within OFFLINEMAXAGE days") << QString() << int(L::None) << 3 << int(O::Recorded) << "12:00:00";
    QTest::newRow("read longer ago than OFFLINEMAXAGE days") << QString() << int(L::None) << 4 << int(O::Mismatch) << QString();
    QTest::newRow("read after the server's clock") << QString() << int(L::None) << -1 << int(O::Mismatch) << QString();
}

// Decisions an earlier run left are replayed once the station is online, each settled by what the
// server holds: exactly one meal in the end, and a double only where two were served.
void TestCardPipeline::replayIsExact()
{
    QFETCH(QString, before);
    QFETCH(int, live);
    QFETCH(int, daysBack);
    QFETCH(int, outcome);
    QFETCH(QString, lunchTime);
    const QDate readDate = QDate::currentDate().addDays(-daysBack);
    const qint64 id = leaveDecision(QStringLiteral("11111111"), 1, QDateTime(readDate, shifted("12:00:00")), LocalDecision::Live(live));
    QVERIFY(id > 0);
    if (!before.isEmpty())
        ExecuteStatement(m_db, before);

    auto station = makeStation(TestServer::port().toInt(), true);
    QSignalSpy replayed(station->pipeline.get(), &CardPipeline::replayed);
    station->pipeline->start(QDate::currentDate());
    QVERIFY(replayed.wait(10000));
    QCOMPARE(station->pipeline->mode(), CardPipeline::Mode::Online);
    const LocalDecision settled = *station->pipeline->journal()->find(id);
    QCOMPARE(int(settled.outcome), outcome);

    const QList<QVariantList> rows =
        SelectRows(m_db, QStringLiteral("SELECT SCUSTIDNO, SDATE, LUNCH, LUNCHTIME FROM TB_SALES WHERE SCUSTIDNO IN (1, 2)"));
    if (lunchTime.isEmpty()) {
        QCOMPARE(rows.size(), 0);
    } else {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], (QVariantList{1, readDate, 1, shifted(lunchTime)}));
    }

    // The day's report holds the decision with its outcome.
    Sheet workbook;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(m_folder->filePath(QStringLiteral("Log/") + OfflineReport::fileName(readDate)), workbook, &error),
             qPrintable(error));
    const SheetRows &sheet = workbook.rows;
    QCOMPARE(sheet.size(), 2);
    QCOMPARE(sheet[0].mid(0, 8), (QStringList{"날짜", "읽은 시각", "식사", "카드번호", "학번", "이름", "자체 판정", "반영 결과"}));
    QCOMPARE(sheet[1].mid(0, 4), (QStringList{readDate.toString(Qt::ISODate), shiftedText("12:00:00"), "점심", "11111111"}));
    QCOMPARE(sheet[1].value(6), QStringLiteral("배식"));
    QCOMPARE(sheet[1].value(7), outcomeText(LocalDecision::Outcome(outcome)));
    QCOMPARE(fileMode(m_folder->filePath(QStringLiteral("Log/") + OfflineReport::fileName(readDate))), 0600);
}

// A replay killed with SIGKILL at an arbitrary moment and started again: no decision lost, none
// recorded twice. Decisions committed but not yet marked are found at their read time and counted once.
void TestCardPipeline::replayCutOffAtAnyMomentRepeatsExactly()
{
    constexpr int Decisions = 120;
    for (int i = 0; i < Decisions; ++i) {
        const int id = 100 + i;
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN, LUNYOIL, DORMANCY)"
            " VALUES (?, ?, ?, '학생', 1, ?, 0)"), {id, QString::number(id), QStringLiteral("C%1").arg(id), EveryDay});
        QVERIFY(leaveDecision(QStringLiteral("C%1").arg(id), id, QDateTime(QDate::currentDate(), shifted("12:00:00").addSecs(i))) > 0);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZB_REPLAY_FOLDER"), m_folder->path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    int waiting = Decisions;
    while (waiting > Decisions / 2 && child.waitForReadyRead(20000)) {
        while (child.canReadLine())
            waiting = child.readLine().trimmed().toInt();
    }
    QVERIFY(waiting <= Decisions / 2);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));

    auto station = makeStation(TestServer::port().toInt(), true);
    QSignalSpy replayed(station->pipeline.get(), &CardPipeline::replayed);
    station->pipeline->start(QDate::currentDate());
    QVERIFY(replayed.wait(20000));
    const QList<LocalDecision> decisions = station->pipeline->journal()->all();
    QCOMPARE(decisions.size(), Decisions);
    int again = 0;
    for (const LocalDecision &d : decisions) {
        QVERIFY(d.outcome == LocalDecision::Outcome::Recorded || d.outcome == LocalDecision::Outcome::AlreadyRecorded);
        again += d.outcome == LocalDecision::Outcome::AlreadyRecorded;
    }
    QVERIFY(again <= 50); // at most the outcomes of one batch not yet written when it was killed
    QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT COUNT(*), SUM(LUNCH), COUNT(DISTINCT SCUSTIDNO) FROM TB_SALES"
                                             " WHERE SCUSTIDNO >= 100")).at(0),
             (QVariantList{Decisions, Decisions, Decisions}));
    QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO >= 100"
                                             " AND LUNCHTIME <> DATEADD(SCUSTIDNO - 100 SECOND TO CAST(? AS TIME))"),
                        {shifted("12:00:00")}).at(0).at(0).toInt(), 0);
}

// The child of replayCutOffAtAnyMomentRepeatsExactly: a station replaying the decisions it finds,
// telling the number still waiting after each.
static int replayUntilKilled(const QString &folder)
{
    FbConnection connection;
    connection.open(TestDatabase::params(Alias));
    CardPipeline::Options options;
    options.programFolder = folder;
    options.checkTimeoutMs = 5000;
    options.params = TestDatabase::params(Alias);
    CardPipeline pipeline(connection, options);
    QObject::connect(&pipeline, &CardPipeline::stateChanged, [&pipeline] {
        std::printf("%d\n", pipeline.waitingCount());
        std::fflush(stdout);
    });
    pipeline.start(QDate::currentDate());
    return QCoreApplication::exec();
}

// The child of killedWhileOfflineLosesNoDecision: an offline station reading cards until killed,
// telling each card once its verdict is reported.
static int readCardsUntilKilled(const QString &folder, int port)
{
    FbConnection unconnected;
    CardPipeline::Options options;
    options.programFolder = folder;
    options.checkTimeoutMs = DeadlineMs;
    options.params = paramsOn(port);
    CardPipeline pipeline(unconnected, options);
    QObject::connect(&pipeline, &CardPipeline::cardDecided, [](const CardVerdict &verdict) {
        std::printf("%s\n", qPrintable(verdict.cardNo));
        std::fflush(stdout);
    });
    pipeline.start(QDate::currentDate());
    if (pipeline.mode() != CardPipeline::Mode::Offline)
        return 2;
    const QStringList cards{"11111111", "22222222", "33333333", "55555555", "66666666", "99999999"};
    for (int i = 0;; ++i)
        pipeline.cardRead(cards[i % cards.size()], mpLunch);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString replayFolder = qEnvironmentVariable("ZB_REPLAY_FOLDER");
    if (!replayFolder.isEmpty())
        return replayUntilKilled(replayFolder);
    const QString offlineFolder = qEnvironmentVariable("ZB_OFFLINE_FOLDER");
    if (!offlineFolder.isEmpty())
        return readCardsUntilKilled(offlineFolder, qEnvironmentVariableIntValue("ZB_OFFLINE_PORT"));
    TestCardPipeline test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_cardpipeline.moc"
