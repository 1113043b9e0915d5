// The checker station's screen path: a card written into the serial line of the real kiosk window
// (offscreen) until its verdict is on the screen, measured beside the meal check engine alone on a
// connection of its own to the same database, on the school year of meals behind the alias zbbench.
//
// The station runs as it would at the serving line: shared mode, a serial reader (MS7120) on one
// end of a socat pseudo-terminal pair, the daily log synced per card, the verdict sounds on, the
// meal notice sent (to 127.0.0.1 here). Its clock is held at 08:00 of today, so breakfast runs.
// The offline station is the same window started while its server does not answer, deciding every
// card from its local copy (read from the same database first).
#include "BenchDatabase.h"
#include "CardPipeline.h"
#include "CopySnapshot.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "OfflineStart.h"
#include "DailyLog.h"
#include "DbInfo.h"
#include "FbConnection.h"
#include "FbError.h"
#include "IniFile.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "RunMode.h"
#include "StationLink.h"
#include "ScriptedUser.h"
#include "TCardScanner.h"
#include "TDm.h"
#include "TFrmChecker.h"
#include "TestServer.h"
#include "VisitRules.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BenchDatabase::Case;
using BenchDatabase::cardOf;
using BenchDatabase::expectedVerdict;
using BenchDatabase::periodOf;
using BenchDatabase::Students;
using BenchDatabase::studentOf;
using Clock = std::chrono::steady_clock;

const QString ReadyMessage = QStringLiteral("카드를 읽어 주세요...");
constexpr int CardDeadlineMs = 5000; // a card whose verdict takes longer stops the benchmark

// The station's message for the case's verdict.
QString verdictMessage(Case c)
{
    return c == Case::Refused ? QStringLiteral("중복 이용자 입니다.") : QStringLiteral("맛있게 식사 하세요...");
}

double microsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Notes when the watched label is first painted with a verdict.
class PaintWatch : public QObject
{
public:
    std::optional<Clock::time_point> paintedAt;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !paintedAt
            && static_cast<QLabel *>(watched)->text() != ReadyMessage)
            paintedAt = Clock::now();
        return false;
    }
};

// The kiosk window in a program folder of its own, with its reader on a pseudo-terminal.
class Station
{
public:
    // `copyFrom` set: the station starts offline from a copy of that database.
    explicit Station(FbConnection *copyFrom = nullptr);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    struct Times
    {
        double shownMicros;   // the card's first byte written until the message shows the verdict
        double paintedMicros; // ... until the message's label has been painted with it
    };

    // Writes the card and its carriage return into the reader's end of the line and runs the
    // event loop until the verdict is on the screen.
    Times present(const QString &cardNo, Case c);

    // Today's rows changed under the station: the meal starts again, as after a rest; an offline
    // station forgets its own decisions.
    void restartMeal();
    void waitIdle();

private:
    QString conf() const { return m_folder.filePath(QStringLiteral("zelvobrivo.conf")); }
    void drainNotices();

    QTemporaryDir m_folder; // program folder, beside the two ends of the serial line
    QTemporaryDir m_locks;
    QProcess m_socat;
    int m_readerFd = -1;
    QUdpSocket m_listener;
    QDateTime m_now;
    QStringList m_messages;
    ScriptedUser m_user;
    PaintWatch m_paintWatch;
    std::unique_ptr<TDm> m_dm;
    std::unique_ptr<TFrmChecker> m_window;
};

Station::Station(FbConnection *copyFrom)
{
    if (!m_folder.isValid() || !m_locks.isValid())
        fail(QStringLiteral("no scratch folder"));
    const QString station = m_folder.filePath(QStringLiteral("ttyStation"));
    const QString reader = m_folder.filePath(QStringLiteral("ttyReader"));
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + station,
                                            QStringLiteral("pty,raw,echo=0,link=") + reader});
    if (!m_socat.waitForStarted())
        fail(QStringLiteral("socat did not start: %1").arg(m_socat.errorString()));
    for (int i = 0; i < 250 && !(QFile::exists(station) && QFile::exists(reader)); ++i)
        QThread::msleep(20);
    if (!QFile::exists(station) || !QFile::exists(reader))
        fail(QStringLiteral("socat made no pseudo-terminal pair"));
    // Kept open: a reader is plugged in once, not per card.
    m_readerFd = ::open(QFile::encodeName(reader).constData(), O_WRONLY | O_NOCTTY);
    if (m_readerFd < 0)
        fail(QStringLiteral("cannot open %1").arg(reader));
    if (!m_listener.bind(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no UDP port on 127.0.0.1 for the meal notice"));
    QString port = TestServer::port();
    if (copyFrom) {
        LocalStore store;
        QString error;
        if (!store.open(LocalStore::pathIn(m_folder.path()))
            || !LocalCopy(store).replace(CopySnapshot::read(*copyFrom), QDateTime::currentDateTime(), &error))
            fail(QStringLiteral("cannot make the local copy: %1 %2").arg(store.errorString(), error));
        QTcpServer closed; // nothing listens there once it is closed
        closed.listen(QHostAddress::LocalHost, 0);
        port = QString::number(closed.serverPort());
    }
    if (!WriteRunMode(conf(), false)
        || !TDbInfo::SaveDatabaseInfo(conf(), {}, TestServer::host(), QStringLiteral("SYSDBA"),
                                      TestServer::sysdbaPassword(), port))
        fail(QStringLiteral("cannot write the connection settings"));
    if (!IniFile::writeValue(conf(), QStringLiteral("READER"), QStringLiteral("MODEL"), QStringLiteral("MS7120"))
        || !IniFile::writeValue(conf(), QStringLiteral("READER"), QStringLiteral("COMPORT"), station)
        || !IniFile::writeValue(conf(), QStringLiteral("SOUND"), QStringLiteral("PLAY"), QStringLiteral("1")))
        fail(QStringLiteral("cannot write the reader settings"));

    TDm::Options options;
    options.applicationTitle = QStringLiteral("bench_checker");
    options.alias = BenchDatabase::aliasOf(true);
    options.databaseFile = TestServer::databaseFile(options.alias);
    options.localAddress = [] { return QStringLiteral("0.0.0.0"); };
    options.lockFolder = m_locks.path();
    options.mayStartUnconnected = [](const TDm &dm) {
        return canStartOffline(dm.ConfFileName(), dm.ProgramFolder(), QDateTime::currentDateTime());
    };
    m_dm = std::make_unique<TDm>(m_folder.path(), m_user, options);
    if (!m_dm->load() || m_dm->isConnected() == bool(copyFrom))
        fail(QStringLiteral("the data module did not start as asked: %1").arg(m_user.calls.join(QStringLiteral("; "))));

    m_now = QDateTime(QDate::currentDate(), QTime(8, 0, 0));
    TFrmChecker::Options window;
    window.now = [this] { return m_now; };
    window.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
        m_messages << caption + QStringLiteral(": ") + text;
    };
    window.noticeAddress = QHostAddress::LocalHost;
    window.noticePort = m_listener.localPort();
    window.fullScreen = false;
    m_window = std::make_unique<TFrmChecker>(*m_dm, window);
    m_window->dspMsg->installEventFilter(&m_paintWatch);
    m_window->show();
    waitIdle(); // the meal times
    m_window->TimerCheckTimer();
    waitIdle(); // today's visits
    if (!m_window->cardScanner()->PortReady() || !m_messages.isEmpty())
        fail(QStringLiteral("the station is not ready: %1").arg(m_messages.join(QStringLiteral("; "))));
    if (m_window->fchecktime() != mpBreakfast)
        fail(QStringLiteral("the station's clock is not in breakfast"));
}

Station::~Station()
{
    m_window.reset();
    m_dm.reset();
    if (m_readerFd >= 0)
        ::close(m_readerFd);
    m_socat.kill();
    m_socat.waitForFinished();
}

void Station::drainNotices()
{
    while (m_listener.hasPendingDatagrams())
        m_listener.readDatagram(nullptr, 0);
}

void Station::restartMeal()
{
    if (m_window->pipeline()->decidesLocally())
        QSqlQuery(m_window->pipeline()->localStore()->db()).exec(QStringLiteral("DELETE FROM decisions"));
    const QDateTime meal = m_now;
    m_now = QDateTime(meal.date(), QTime(6, 0, 0)); // before breakfast: rest empties the list
    m_window->TimerCheckTimer();
    m_now = meal;
    m_window->TimerCheckTimer(); // breakfast again: today's list read anew
    waitIdle();
}

// Database calls run on the station's own thread; this waits for their answers.
void Station::waitIdle()
{
    while (!m_window->isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

Station::Times Station::present(const QString &cardNo, Case c)
{
    // Back to waiting, as the display timer does; the previous card is done with entirely.
    m_window->ShowTimerTimer();
    QCoreApplication::processEvents();
    drainNotices();
    m_paintWatch.paintedAt.reset();

    const QByteArray bytes = cardNo.toLatin1() + '\r';
    QTimer deadline; // wakes the event loop if nothing else does
    deadline.setSingleShot(true);
    deadline.start(CardDeadlineMs);
    const Clock::time_point started = Clock::now();
    if (::write(m_readerFd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        fail(QStringLiteral("cannot write into the serial line"));
    while (m_window->dspMsg->text() == ReadyMessage && m_messages.isEmpty() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const Clock::time_point shown = Clock::now();
    while (!m_paintWatch.paintedAt && m_messages.isEmpty() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    if (!m_messages.isEmpty()) {
        const QString text = m_messages.join(QStringLiteral("; "));
        m_messages.clear();
        throw FbError(text);
    }
    if (m_window->dspMsg->text() != verdictMessage(c))
        fail(QStringLiteral("the station showed \"%1\" for card %2").arg(m_window->dspMsg->text(), cardNo));
    if (!m_paintWatch.paintedAt)
        fail(QStringLiteral("the verdict was not painted within %1 ms").arg(CardDeadlineMs));
    return {microsBetween(started, shown), microsBetween(started, *m_paintWatch.paintedAt)};
}

// The benchmark's own connection (set-up and the engine alone), the station and what today
// looks like; one for the whole run.
struct Bench
{
    FbConnection connection;
    std::unique_ptr<MealCheckEngine> engine;
    std::unique_ptr<Station> station;
    std::unique_ptr<Station> offlineStation;
    QTemporaryDir logFolder; // a daily log of the benchmark's own, on the station's file system
    DailyLog log;
    std::optional<Case> today; // the case today's rows are set up for; none when unknown
    int visit = 0;             // students checked since today's rows were last set up or reset
    std::set<std::string> warmedUp;
};

std::unique_ptr<Bench> g_bench;
// A failed set-up is not tried again.
std::optional<std::string> g_benchFailure;
std::optional<std::string> g_stationFailure;

Bench &bench()
{
    if (g_benchFailure)
        throw std::runtime_error(*g_benchFailure);
    if (!g_bench) {
        try {
            auto made = std::make_unique<Bench>();
            made->connection = BenchDatabase::open(true);
            made->engine = std::make_unique<MealCheckEngine>(made->connection);
            if (!made->logFolder.isValid() || !made->log.open(made->logFolder.path(), QDate::currentDate()))
                fail(QStringLiteral("cannot open a daily log: %1").arg(made->log.errorString()));
            g_bench = std::move(made);
        } catch (const std::exception &error) {
            g_benchFailure = error.what();
            throw;
        }
    }
    return *g_bench;
}

Station &offlineStation()
{
    Bench &b = bench();
    if (!b.offlineStation)
        b.offlineStation = std::make_unique<Station>(&b.connection);
    return *b.offlineStation;
}

Station &station()
{
    Bench &b = bench();
    if (g_stationFailure)
        throw std::runtime_error(*g_stationFailure);
    if (!b.station) {
        try {
            b.station = std::make_unique<Station>();
        } catch (const std::exception &error) {
            g_stationFailure = error.what();
            throw;
        }
    }
    return *b.station;
}

// One way of checking a card: through the station's screen or the engine alone.
struct Way
{
    std::string kind;
    std::function<Station::Times(const QString &cardNo)> check; // throws on a verdict other than expected
};

Way screenWay(Case c)
{
    Station *s = &station();
    return {"screen", [s, c](const QString &cardNo) { return s->present(cardNo, c); }};
}

void afterTodayChanged(Bench &b);

// The copy is read when the station is made, with nobody served today.
Way offlineScreenWay(Case c)
{
    Bench &b = bench();
    if (!b.offlineStation && b.today != Case::FirstMeal) {
        BenchDatabase::setUpToday(b.connection, Case::FirstMeal);
        b.today = Case::FirstMeal;
        afterTodayChanged(b);
    }
    Station *s = &offlineStation();
    return {"offline", [s, c](const QString &cardNo) { return s->present(cardNo, c); }};
}

Way engineWay(Case c)
{
    MealCheckEngine *engine = bench().engine.get();
    return {"engine", [engine, c](const QString &cardNo) {
                const Clock::time_point started = Clock::now();
                const CheckResult result = engine->CheckCard(cardNo, periodOf(c));
                const double micros = microsBetween(started, Clock::now());
                if (result.verdict == ckDbError)
                    throw FbError(result.errorText);
                if (result.verdict != expectedVerdict(c))
                    fail(QStringLiteral("the engine gave verdict %1 for card %2").arg(result.verdict).arg(cardNo));
                return Station::Times{micros, micros};
            }};
}

void afterTodayChanged(Bench &b)
{
    b.visit = 0;
    if (b.station)
        b.station->restartMeal();
    if (b.offlineStation)
        b.offlineStation->restartMeal();
}

// Sets today's rows up for the case and, the first time, makes one untimed check so statements
// are prepared before the timing starts.
void prepare(Way &way, Case c)
{
    Bench &b = bench();
    if (b.today != c) {
        b.today.reset();
        BenchDatabase::setUpToday(b.connection, c);
        b.today = c;
        afterTodayChanged(b);
    }
    const std::string warmUp = way.kind + '/' + std::to_string(int(c));
    if (b.warmedUp.count(warmUp))
        return;
    if (b.visit >= Students) {
        BenchDatabase::resetToday(b.connection, c);
        afterTodayChanged(b);
    }
    way.check(cardOf(studentOf(b.visit++)));
    b.warmedUp.insert(warmUp);
}

// Checks the next student: every student once, then today is reset (outside the measured time).
Station::Times checkNext(Way &way, Case c)
{
    Bench &b = bench();
    if (b.visit >= Students) {
        BenchDatabase::resetToday(b.connection, c);
        afterTodayChanged(b);
    }
    return way.check(cardOf(studentOf(b.visit++)));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `body`; a failure skips the benchmark and leaves today's rows to be set up again.
template <typename Body>
void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        if (g_bench)
            g_bench->today.reset();
        state.SkipWithError(error.what());
    }
}

// One way per iteration; the iteration's time is the card's alone.
void runSingle(benchmark::State &state, const std::function<Way()> &make, Case c)
{
    guarded(state, [&] {
        Way way = make();
        prepare(way, c);
        std::vector<double> shown;
        std::vector<double> painted;
        for (auto _ : state) {
            const Station::Times times = checkNext(way, c);
            state.SetIterationTime(times.shownMicros / 1e6);
            shown.push_back(times.shownMicros);
            painted.push_back(times.paintedMicros);
        }
        // The mean (the time column) follows the machine's worst moments; the median is the usual card.
        state.counters["median_us"] = median(shown);
        if (way.kind != "engine")
            state.counters["painted_us"] = median(painted);
    });
}

// The line the station writes into its daily log (and syncs) before every check, written into a
// log of the benchmark's own; how long it took, in microseconds.
double logLine(const QString &cardNo)
{
    DailyLog &log = bench().log;
    const QString line = CardLogLine(QDateTime(QDate::currentDate(), QTime(8, 0, 0)), cardNo);
    const Clock::time_point started = Clock::now();
    if (!log.writeLine(line))
        fail(QStringLiteral("cannot write the daily log"));
    return microsBetween(started, Clock::now());
}

// The screen and the engine side by side, one card of each per iteration in alternating order, so
// both meet the same disk and the same neighbours; reports their median times and the ratio. The
// daily log line, the screen path's one synchronous disk write before the check, is timed beside
// them on its own.
void runPaired(benchmark::State &state, Case c)
{
    guarded(state, [&] {
        Way screen = screenWay(c);
        Way engine = engineWay(c);
        prepare(screen, c);
        prepare(engine, c);
        std::vector<double> shown;
        std::vector<double> painted;
        std::vector<double> alone;
        std::vector<double> logged;
        bool screenFirst = true;
        for (auto _ : state) {
            Station::Times s;
            Station::Times e;
            double l = 0;
            if (screenFirst) {
                s = checkNext(screen, c);
                e = checkNext(engine, c);
                l = logLine(cardOf(1));
            } else {
                l = logLine(cardOf(1));
                e = checkNext(engine, c);
                s = checkNext(screen, c);
            }
            screenFirst = !screenFirst;
            shown.push_back(s.shownMicros);
            painted.push_back(s.paintedMicros);
            alone.push_back(e.shownMicros);
            logged.push_back(l);
            state.SetIterationTime((s.shownMicros + e.shownMicros) / 1e6);
        }
        const double screenUs = median(shown);
        const double engineUs = median(alone);
        state.counters["screen_us"] = screenUs;
        state.counters["painted_us"] = median(painted);
        state.counters["engine_us"] = engineUs;
        state.counters["log_us"] = median(logged);
        state.counters["ratio"] = engineUs > 0 ? screenUs / engineUs : 0;
    });
}

// What the station's database thread adds by itself: a job that does nothing, from submit until its
// answer is handled on this thread, as the screen waits for a card's verdict.
void linkRoundTrip(benchmark::State &state)
{
    FbConnection unused; // the job never touches it
    StationLink link(unused, std::make_unique<MealCheckEngine>(unused), 5000);
    for (auto _ : state) {
        bool answered = false;
        const auto start = std::chrono::steady_clock::now();
        link.submit([](StationJobContext &) { return std::any(0); }, [&answered](const StationReply &) { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_Link/round_trip", linkRoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime();
    // served: breakfast for a student with no row today (an insert); refused: breakfast again.
    const std::pair<const char *, Case> cases[] = {
        {"refused", Case::Refused},
        {"served", Case::FirstMeal},
    };
    for (const auto &[name, c] : cases) {
        const Case which = c;
        const std::string suffix(name);
        benchmark::RegisterBenchmark(("BM_Station/card_to_screen/" + suffix).c_str(),
                                     [which](benchmark::State &state) {
                                         runSingle(state, [which] { return screenWay(which); }, which);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_Station/engine_only/" + suffix).c_str(),
                                     [which](benchmark::State &state) {
                                         runSingle(state, [which] { return engineWay(which); }, which);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_Ratio/" + suffix + "/screen_vs_engine").c_str(),
                                     [which](benchmark::State &state) { runPaired(state, which); })
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    }
    // Offline, every student's first breakfast: accepted from the copy, the decision synced first.
    benchmark::RegisterBenchmark("BM_Station/card_to_screen_offline/served", [](benchmark::State &state) {
        runSingle(state, [] { return offlineScreenWay(Case::FirstMeal); }, Case::FirstMeal);
    })->Unit(benchmark::kMicrosecond)->UseManualTime();
}

} // namespace

int main(int argc, char **argv)
{
    // The kiosk window is real but must not need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset(); // the window and its connection go before the application
    return 0;
}
