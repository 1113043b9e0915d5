// The server stops for a minute in the middle of lunch. Three station processes, each with its own
// program folder, read 1,500 students' cards; during the outage every card is decided at once from
// the station's local copy, a few students are shown at two stations, and one station is killed
// with SIGKILL and started again. When the server is back the stations replay their decisions; one
// is killed in the middle of its replay and started again. Afterwards TB_SALES holds exactly one
// lunch per student, replayed meals at the time their card was read, every student served at two
// stations is reported as a double, and the day's logs applied on top record nothing new. Runs on a
// private server instance, which it stops and starts itself.
#include "CardPipeline.h"
#include "DecisionJournal.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "LocalStore.h"
#include "MealRules.h"
#include "OfflineReport.h"
#include "PrivateFirebird.h"
#include "SpreadsheetReader.h"
#include "Statements.h"
#include "VisitLog.h"
#include "VisitLogApply.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <unistd.h>

namespace {
const QString Alias = QStringLiteral("zbdrill_outage");
constexpr int Students = 1500;
constexpr int Stations = 3;
constexpr int Doubles = 15;     // shown at a second station during the outage
constexpr int Repeats = 10;     // shown twice at the same station, online and offline
constexpr int OutageMs = 60000; // how long the server is stopped
constexpr int KilledOffline = 1;
constexpr int KilledReplaying = 2;

QString cardOf(int student)
{
    return QStringLiteral("K%1").arg(student, 5, 10, QLatin1Char('0'));
}

int studentOf(const QString &card)
{
    return card.mid(1).toInt();
}

void fill(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement times(transaction, QStringLiteral(
        "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
        " VALUES (1, '00:00:00', '00:00:00', '00:00:00', '23:59:59', '23:59:59', '23:59:59')"));
    times.execute(transaction);
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, LUNYN,"
        " LUNYOIL, DINYN, DORMANCY) VALUES (?, ?, ?, ?, '1', '1', 1, 0, 1, '월화수목금토일', 0, 0)"));
    for (int i = 1; i <= Students; ++i) {
        insert.setInt(0, i);
        insert.setText(1, QStringLiteral("S%1").arg(i));
        insert.setText(2, cardOf(i));
        insert.setText(3, QStringLiteral("학생 %1").arg(i));
        insert.execute(transaction);
    }
    transaction.commit();
}

// Each station's cards in the three phases of lunch: before, during and after the outage.
struct Schedule
{
    QStringList cards[Stations][3];
    QSet<int> doubles; // students shown at two stations during the outage
};

Schedule makeSchedule()
{
    Schedule schedule;
    std::mt19937 random(20261214);
    std::vector<int> students(Students);
    std::iota(students.begin(), students.end(), 1);
    std::shuffle(students.begin(), students.end(), random);
    for (int i = 0; i < Students; ++i) {
        const int station = i % Stations;
        const int phase = (i / Stations) * 3 / (Students / Stations);
        schedule.cards[station][std::min(phase, 2)] << cardOf(students[size_t(i)]);
    }
    for (int s = 0; s < Stations; ++s) {
        // Students of the outage shown once more at the next station, while it is offline too.
        for (int i = 0; i < Doubles / Stations; ++i) {
            const QString card = schedule.cards[s][1][i * 5];
            schedule.doubles.insert(studentOf(card));
            QStringList &other = schedule.cards[(s + 1) % Stations][1];
            other.insert(std::min<qsizetype>(other.size(), i * 9 + 20), card);
        }
        // Students served before the outage shown again during it, at the same station.
        for (int i = 0; i < Repeats; ++i)
            schedule.cards[s][1].insert(i * 7 + 3, schedule.cards[s][0][i * 11]);
    }
    return schedule;
}

// One station process: its folder, its process, what it reported.
struct Station
{
    QString folder;
    std::unique_ptr<QProcess> process;
    QStringList unanswered;        // cards sent and not decided yet, oldest first
    QList<QStringList> verdicts;   // "V card verdict local"
    QString mode;                  // its latest mode
    int waiting = -1;              // its latest count of waiting decisions
    int copies = 0;                // copies refreshed
    bool replayed = false;
};
} // namespace

class TestDrillOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lunchThroughAServerOutage();

private:
    void startStation(int index);
    void killStation(int index);
    void readStation(Station &station);
    void send(int index, const QString &card);
    void pump(int ms);
    bool waitFor(const std::function<bool()> &done, int ms);

    PrivateFirebird m_server{{Alias}};
    int m_killWhenReplaying = -1; // the station to kill the moment it reports that it replays
    bool m_killedInReplay = false;
    QTemporaryDir m_root;
    Station m_stations[Stations];
};

void TestDrillOutage::initTestCase()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    FbConnection db = m_server.createDatabase(Alias);
    fill(db);
    for (int s = 0; s < Stations; ++s) {
        m_stations[s].folder = m_root.filePath(QStringLiteral("station%1").arg(s));
        QVERIFY(QDir().mkpath(m_stations[s].folder));
    }
}

void TestDrillOutage::startStation(int index)
{
    Station &station = m_stations[index];
    station.process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZB_DRILL_STATION"), station.folder);
    environment.insert(QStringLiteral("ZB_DRILL_SERVER"), m_server.connectionString(Alias));
    environment.insert(QStringLiteral("ZB_DRILL_PASSWORD"), m_server.password());
    station.process->setProcessEnvironment(environment);
    station.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    station.process->start(QCoreApplication::applicationFilePath(), {});
    station.process->waitForStarted();
    station.mode.clear();
    // Cards it had not decided when it went are presented again.
    const QStringList again = std::exchange(station.unanswered, {});
    for (const QString &card : again)
        send(index, card);
}

void TestDrillOutage::killStation(int index)
{
    Station &station = m_stations[index];
    ::kill(pid_t(station.process->processId()), SIGKILL);
    station.process->waitForFinished(10000);
    readStation(station);
}

void TestDrillOutage::send(int index, const QString &card)
{
    Station &station = m_stations[index];
    station.unanswered << card;
    station.process->write((card + QLatin1Char('\n')).toLatin1());
}

void TestDrillOutage::readStation(Station &station)
{
    while (station.process && station.process->canReadLine()) {
        const QStringList fields = QString::fromLatin1(station.process->readLine().trimmed()).split(QLatin1Char(' '));
        if (fields.value(0) == u"V") {
            station.verdicts << fields;
            station.unanswered.removeOne(fields.value(1));
        } else if (fields.value(0) == u"M") {
            station.mode = fields.value(1);
            station.waiting = fields.value(2).toInt();
        } else if (fields.value(0) == u"C") {
            ++station.copies;
        } else if (fields.value(0) == u"R") {
            station.replayed = true;
        }
    }
}

void TestDrillOutage::pump(int ms)
{
    QTest::qWait(ms);
    for (Station &station : m_stations)
        readStation(station);
    if (m_killWhenReplaying >= 0 && m_stations[m_killWhenReplaying].mode == u"replaying") {
        const int index = std::exchange(m_killWhenReplaying, -1);
        killStation(index);
        startStation(index); // online: it replays the rest
        m_killedInReplay = true;
    }
}

bool TestDrillOutage::waitFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        pump(10);
    return done();
}

void TestDrillOutage::lunchThroughAServerOutage()
{
    const Schedule schedule = makeSchedule();
    for (int s = 0; s < Stations; ++s)
        startStation(s);
    QVERIFY(waitFor([this] {
        return std::all_of(std::begin(m_stations), std::end(m_stations), [](const Station &s) { return s.copies > 0; });
    }, 60000));

    // Before the outage: every card checked online.
    const auto phase = [&](int p, int spreadMs, const std::function<void(int round)> &during) {
        int rounds = 0;
        for (int s = 0; s < Stations; ++s)
            rounds = std::max(rounds, int(schedule.cards[s][p].size()));
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; round < rounds; ++round) {
            for (int s = 0; s < Stations; ++s)
                if (round < schedule.cards[s][p].size())
                    send(s, schedule.cards[s][p][round]);
            during(round);
            pump(std::max<int>(1, int(qint64(spreadMs) * (round + 1) / rounds - clock.elapsed())));
        }
    };
    phase(0, 10000, [](int) {});
    QVERIFY(waitFor([this] {
        return std::all_of(std::begin(m_stations), std::end(m_stations), [](const Station &s) { return s.unanswered.isEmpty(); });
    }, 60000));

    // The outage: cards keep coming for a minute; one station is killed and started again.
    m_server.stop();
    const int rounds1 = int(schedule.cards[0][1].size());
    phase(1, OutageMs, [&](int round) {
        if (round == rounds1 / 2) {
            killStation(KilledOffline);
            startStation(KilledOffline); // from its copy: the server is down
        }
    });
    QVERIFY(waitFor([this] {
        return std::all_of(std::begin(m_stations), std::end(m_stations), [](const Station &s) { return s.unanswered.isEmpty(); });
    }, 30000));
    for (const Station &station : m_stations)
        QCOMPARE(station.mode, QStringLiteral("offline"));

    // The server is back: the stations replay while the last cards come; one is killed mid-replay.
    m_killWhenReplaying = KilledReplaying;
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    phase(2, 10000, [](int) {});
    QVERIFY(waitFor([this] {
        return std::all_of(std::begin(m_stations), std::end(m_stations), [](const Station &s) {
            return s.unanswered.isEmpty() && s.mode == u"online" && s.waiting == 0 && s.replayed;
        });
    }, 120000));
    QVERIFY2(m_killedInReplay, "the station to be killed during its replay was never seen replaying");
    for (Station &station : m_stations) {
        station.process->closeWriteChannel();
        station.process->terminate();
        station.process->waitForFinished(10000);
    }

    // Every card had a verdict of the rules, none a database error.
    QSet<int> served;
    int local = 0;
    for (const Station &station : m_stations) {
        for (const QStringList &v : station.verdicts) {
            const int verdict = v.value(2).toInt();
            QVERIFY2(verdict == ckServed || verdict == ckAlreadyServed, qPrintable(v.join(QLatin1Char(' '))));
            if (verdict == ckServed)
                served.insert(studentOf(v.value(1)));
            local += v.value(3) == u"1";
        }
    }
    QCOMPARE(served.size(), Students);
    QVERIFY(local > Students / 3);

    // The stations' own files: every decision settled; the replayed meals' read times; the doubles.
    QHash<int, QList<QTime>> replayedAt;
    QSet<int> reportedDoubles;
    int decisions = 0;
    for (const Station &station : m_stations) {
        LocalStore store;
        QVERIFY(store.open(LocalStore::pathIn(station.folder)));
        for (const LocalDecision &d : DecisionJournal(store).all()) {
            ++decisions;
            QVERIFY(d.outcome != LocalDecision::Outcome::Pending);
            QVERIFY(d.outcome != LocalDecision::Outcome::Mismatch);
            if (d.outcome == LocalDecision::Outcome::Recorded || d.outcome == LocalDecision::Outcome::AlreadyRecorded)
                replayedAt[d.customerId] << d.readAt.time();
        }
        Sheet report;
        QString error;
        QVERIFY2(SpreadsheetReader::readFile(QDir(station.folder).filePath(QStringLiteral("Log/") + OfflineReport::fileName(QDate::currentDate())),
                                             report, &error), qPrintable(error));
        for (const QStringList &row : report.rows)
            if (row.value(7) == u"중복")
                reportedDoubles.insert(studentOf(row.value(3)));
    }
    QVERIFY(decisions >= local);
    QCOMPARE(reportedDoubles, schedule.doubles);

    // TB_SALES: one lunch per student; a replayed one at the read time of its card.
    FbConnection console;
    console.open(m_server.params(Alias));
    const QList<QVariantList> rows = SelectRows(console, QStringLiteral(
        "SELECT SCUSTIDNO, COUNT(*), SUM(LUNCH), SUM(BREAKFAST + DINNER), MAX(LUNCHTIME) FROM TB_SALES GROUP BY SCUSTIDNO"));
    QCOMPARE(rows.size(), Students);
    for (const QVariantList &row : rows) {
        const int student = row[0].toInt();
        QVERIFY2(row[1].toInt() == 1 && row[2].toInt() == 1 && row[3].toInt() == 0,
                 qPrintable(QStringLiteral("student %1: %2 rows, %3 lunches").arg(student).arg(row[1].toInt()).arg(row[2].toInt())));
        if (replayedAt.contains(student) && !schedule.doubles.contains(student))
            QVERIFY2(replayedAt[student].contains(row[4].toTime()), qPrintable(QStringLiteral("student %1").arg(student)));
    }

    // The day's logs applied afterwards record nothing new: every student is signed up.
    VisitLogApply apply(console);
    for (const Station &station : m_stations) {
        QList<VisitLogLine> lines;
        QString error;
        QVERIFY(VisitLog::readFile(QDir(station.folder).filePath(QStringLiteral("Log/Cardcheck_%1.log")
                                                                  .arg(QDate::currentDate().toString(QStringLiteral("yyMMdd")))),
                                   lines, &error));
        const VisitLogApply::RunResult run = apply.run(lines, {});
        QCOMPARE(int(run.outcome), int(VisitLogApply::Outcome::Finished));
        QCOMPARE(run.counts[ckServed], 0);
        QCOMPARE(run.counts[ckDbError], 0);
    }
    QCOMPARE(SelectRows(console, QStringLiteral("SELECT COUNT(*), SUM(LUNCH) FROM TB_SALES")).at(0),
             (QVariantList{Students, Students}));
}

// A station process: reads card numbers from its standard input and tells what it decided, its
// mode changes, its copies and its replays on its standard output.
static int runStation(const QString &folder)
{
    FbConnectionParams params;
    params.database = qEnvironmentVariable("ZB_DRILL_SERVER");
    params.user = QStringLiteral("SYSDBA");
    params.password = qEnvironmentVariable("ZB_DRILL_PASSWORD");
    FbConnection connection;
    try {
        connection.open(params);
    } catch (const FbError &) {
        // The server is down: the station starts from its copy.
    }
    CardPipeline::Options options;
    options.programFolder = folder;
    options.checkTimeoutMs = 2000;
    options.probeIntervalMs = 200;
    options.params = params;
    CardPipeline pipeline(connection, options);
    const auto say = [](const QString &line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    static const char *const modes[] = {"standalone", "unconnected", "online", "offline", "replaying"};
    QObject::connect(&pipeline, &CardPipeline::cardDecided, [&](const CardVerdict &v) {
        say(QStringLiteral("V %1 %2 %3").arg(v.cardNo).arg(v.result.verdict).arg(v.local ? 1 : 0));
    });
    QObject::connect(&pipeline, &CardPipeline::stateChanged, [&] {
        say(QStringLiteral("M %1 %2").arg(QLatin1String(modes[int(pipeline.mode())])).arg(pipeline.waitingCount()));
    });
    QObject::connect(&pipeline, &CardPipeline::copyRefreshed, [&](bool ok) {
        if (ok)
            say(QStringLiteral("C"));
    });
    QObject::connect(&pipeline, &CardPipeline::replayed, [&] { say(QStringLiteral("R")); });
    pipeline.start(QDate::currentDate());
    say(QStringLiteral("M %1 %2").arg(QLatin1String(modes[int(pipeline.mode())])).arg(pipeline.waitingCount()));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString card = QString::fromLatin1(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            pipeline.cardRead(card, mpLunch);
        }
    });
    return QCoreApplication::exec();
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString stationFolder = qEnvironmentVariable("ZB_DRILL_STATION");
    if (!stationFolder.isEmpty())
        return runStation(stationFolder);
    TestDrillOutage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_drill_outage.moc"
