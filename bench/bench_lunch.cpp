// A whole lunch as the serving line sees it: three stations, each on its own thread with its own
// connection and meal check engine, check the cards of 1,500 students on a school year of meals
// (zbbench); 30 cards come a second time at another station and 12 at all three stations at the
// same moment, and a console renames a student and runs the day's report meanwhile. Measured
// against the floor: the same cards checked one after the other by one station alone.
//
// Reported per lunch: cards per second over the whole lunch and the slowest card's time.
//
// The outage case: the same cards while the network to the server is frozen, each of the three
// stations deciding from its local copy once its first card has waited the deadline (every card
// shown at two stations is then a double); then the three replay their decisions at once, timed per
// decision beside the log apply of the same cards.
#include "BenchDatabase.h"
#include "FbConnection.h"
#include "FbError.h"
#include "MealCheckEngine.h"
#include "CardPipeline.h"
#include "CopySnapshot.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealRules.h"
#include "Reports.h"
#include "TestDatabase.h"
#include "StationLink.h"
#include "TcpRelay.h"
#include "TestServer.h"
#include "VisitLog.h"
#include "VisitLogApply.h"
#include "VisitRules.h"
#include "Roster.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using BenchDatabase::Students;
using Clock = std::chrono::steady_clock;

constexpr int Stations = 3;
constexpr int RaceStudents = 12; // shown at all three stations at once
constexpr int ShownTwice = 30;   // shown again, later, at another station
constexpr int RaceEvery = 40;    // a race after every this many cards of a station
constexpr int RenamedStudent = 777;

// Each station's cards in order (students 1..Students); 0 marks a race: the station waits for the
// other two and all three show the next race student's card.
struct Schedule
{
    std::vector<std::vector<int>> cards{Stations};
    std::vector<int> raceStudents;
    int shown = 0;
};

const Schedule &schedule()
{
    static const Schedule made = [] {
        Schedule s;
        std::mt19937 random(20261214);
        std::vector<int> students;
        for (int i = 1; i <= Students; ++i)
            students.push_back(i);
        std::shuffle(students.begin(), students.end(), random);
        s.raceStudents.assign(students.begin(), students.begin() + RaceStudents);
        const std::vector<int> ordinary(students.begin() + RaceStudents, students.end());
        for (std::size_t i = 0; i < ordinary.size(); ++i)
            s.cards[i % Stations].push_back(ordinary[i]);
        for (int i = 0; i < ShownTwice; ++i)
            s.cards[(i % Stations + 1) % Stations].push_back(ordinary[i * 7]);
        for (auto &cards : s.cards) {
            for (int race = RaceStudents; race > 0; --race)
                cards.insert(cards.begin() + std::min<std::size_t>(cards.size(), race * RaceEvery), 0);
            s.shown += int(cards.size()) - RaceStudents;
        }
        s.shown += RaceStudents * Stations;
        return s;
    }();
    return made;
}

// The connections and engines, opened once and kept across lunches; the console's connection too.
struct Line
{
    FbConnection console;
    std::vector<FbConnection> connections;
    std::vector<std::unique_ptr<MealCheckEngine>> engines;
};

Line &line()
{
    static std::unique_ptr<Line> opened;
    if (!opened) {
        auto made = std::make_unique<Line>();
        made->console = BenchDatabase::open(true);
        made->connections.resize(Stations);
        for (FbConnection &connection : made->connections) {
            connection = BenchDatabase::open(true);
        }
        for (FbConnection &connection : made->connections)
            made->engines.push_back(std::make_unique<MealCheckEngine>(connection));
        opened = std::move(made);
    }
    return *opened;
}

// What one lunch gave.
struct LunchFigures
{
    double seconds = 0;
    double slowestMs = 0;
    int shown = 0;
    int served = 0;
    int refused = 0;
    QString error; // an unexpected verdict; empty when every card got the verdict it should
};

// Counts the verdicts and keeps the slowest card; whether they are the right ones is checked once the
// lunch is over (every student served once, every other card refused).
class Tally
{
public:
    void add(int student, const CheckResult &result, double ms, LunchFigures &figures)
    {
        const std::lock_guard lock(m_mutex);
        figures.slowestMs = std::max(figures.slowestMs, ms);
        ++figures.shown;
        if (result.verdict == ckServed)
            ++figures.served;
        else if (result.verdict == ckAlreadyServed)
            ++figures.refused;
        else if (figures.error.isEmpty())
            figures.error = QStringLiteral("verdict %1 for student %2 %3").arg(result.verdict).arg(student).arg(result.errorText);
    }

private:
    std::mutex m_mutex;
};

double checkTimed(MealCheckEngine &engine, int student, CheckResult &result)
{
    const auto started = Clock::now();
    result = engine.CheckCard(BenchDatabase::cardOf(student), mpLunch);
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// The three stations at once, and the console's rename and report while they serve.
LunchFigures threeStations()
{
    Line &l = line();
    const Schedule &s = schedule();
    LunchFigures figures;
    Tally tally;
    std::atomic<int> checked{0};
    std::barrier race(Stations);
    const auto started = Clock::now();
    std::vector<std::thread> stations;
    for (int station = 0; station < Stations; ++station) {
        stations.emplace_back([&, station] {
            std::size_t nextRace = 0;
            for (const int scheduled : s.cards[station]) {
                int student = scheduled;
                if (student == 0) {
                    race.arrive_and_wait();
                    student = s.raceStudents[nextRace++];
                }
                CheckResult result;
                const double ms = checkTimed(*l.engines[station], student, result);
                tally.add(student, result, ms, figures);
                checked.fetch_add(1);
            }
        });
    }
    std::optional<QString> consoleError;
    try {
        while (checked.load() < s.shown / 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::optional<Student> student = Roster::refresh(l.console, RenamedStudent);
        if (student) {
            student->CUSTNAME += QStringLiteral(" (바뀜)");
            Roster::update(l.console, *student, RenamedStudent);
        }
        const QDate today = QDate::currentDate();
        Reports::load(l.console, 1, today, today);
    } catch (const FbError &error) {
        consoleError = error.message();
    }
    for (std::thread &station : stations)
        station.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (consoleError && figures.error.isEmpty())
        figures.error = *consoleError;
    return figures;
}

// The floor: the same cards, one after the other, at one station alone.
LunchFigures oneStation()
{
    Line &l = line();
    const Schedule &s = schedule();
    LunchFigures figures;
    Tally tally;
    const auto started = Clock::now();
    for (int station = 0; station < Stations; ++station) {
        std::size_t nextRace = 0;
        for (const int scheduled : s.cards[station]) {
            const int student = scheduled == 0 ? s.raceStudents[nextRace++] : scheduled;
            CheckResult result;
            const double ms = checkTimed(*l.engines[0], student, result);
            tally.add(student, result, ms, figures);
        }
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return figures;
}

// Outside the timing: today's rows gone and the renamed student's name back.
void resetLunch()
{
    Line &l = line();
    BenchDatabase::setUpToday(l.console, BenchDatabase::Case::FirstMeal);
    std::optional<Student> student = Roster::refresh(l.console, RenamedStudent);
    if (student && student->CUSTNAME.endsWith(QStringLiteral(" (바뀜)"))) {
        student->CUSTNAME.chop(QStringLiteral(" (바뀜)").size());
        Roster::update(l.console, *student, RenamedStudent);
    }
}

// False (and the benchmark stopped) unless every student was served once and every other card refused.
bool expected(benchmark::State &state, const LunchFigures &figures)
{
    QString error = figures.error;
    if (error.isEmpty() && (figures.served != Students || figures.shown != schedule().shown
                            || figures.refused != figures.shown - Students))
        error = QStringLiteral("%1 served and %2 refused of %3 cards").arg(figures.served).arg(figures.refused).arg(figures.shown);
    if (error.isEmpty())
        return true;
    state.SkipWithError(qPrintable(error));
    return false;
}

void report(benchmark::State &state, const std::string &prefix, double cards, double seconds, double slowestMs)
{
    state.counters[prefix + "cards_per_s"] = seconds > 0 ? cards / seconds : 0;
    state.counters[prefix + "slowest_ms"] = slowestMs;
}

template <typename Body>
void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const FbError &error) {
        state.SkipWithError(qPrintable(error.message()));
    }
}

// One lunch per iteration.
void runLunch(benchmark::State &state, LunchFigures (*lunch)())
{
    guarded(state, [&] {
        double cards = 0;
        double seconds = 0;
        double slowest = 0;
        for (auto _ : state) {
            state.PauseTiming();
            resetLunch();
            state.ResumeTiming();
            const LunchFigures figures = lunch();
            state.SetIterationTime(figures.seconds);
            if (!expected(state, figures))
                return;
            cards += figures.shown;
            seconds += figures.seconds;
            slowest = std::max(slowest, figures.slowestMs);
        }
        report(state, "", cards, seconds, slowest);
    });
}

// Both lunches per iteration, in alternating order, so both meet the same moments of the machine;
// ratio = cards per second of three stations / of one station.
void runRatio(benchmark::State &state)
{
    guarded(state, [&] {
        double cards[2] = {0, 0};
        double seconds[2] = {0, 0};
        double slowest[2] = {0, 0};
        bool threeFirst = true;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                const int side = (turn == 0) == threeFirst ? 0 : 1; // 0: three stations, 1: one
                resetLunch();
                const LunchFigures figures = side == 0 ? threeStations() : oneStation();
                if (!expected(state, figures))
                    return;
                cards[side] += figures.shown;
                seconds[side] += figures.seconds;
                slowest[side] = std::max(slowest[side], figures.slowestMs);
            }
            state.SetIterationTime(seconds[0] + seconds[1]);
            threeFirst = !threeFirst;
        }
        report(state, "three_", cards[0], seconds[0], slowest[0]);
        report(state, "one_", cards[1], seconds[1], slowest[1]);
        const double three = seconds[0] > 0 ? cards[0] / seconds[0] : 0;
        const double one = seconds[1] > 0 ? cards[1] / seconds[1] : 0;
        state.counters["ratio"] = one > 0 ? three / one : 0;
    });
}

// ---- the outage ----

// A station's program folder with a copy read from the bench database, reaching the server through
// a loopback relay that the outage freezes.
struct OfflineStation
{
    QTemporaryDir folder;
    std::unique_ptr<TcpRelay> relay;
    FbConnection connection;
    std::unique_ptr<CardPipeline> pipeline;
    int reported = 0;
};

FbConnectionParams benchParams(int port)
{
    FbConnectionParams params = TestDatabase::params(BenchDatabase::aliasOf(true));
    params.database = QStringLiteral("%1/%2:%3").arg(TestServer::host()).arg(port).arg(BenchDatabase::aliasOf(true));
    return params;
}

struct OutageFigures
{
    double offlineSeconds = 0;
    double offlineSlowestMs = 0;
    int cards = 0;
    int waitedDeadline = 0;   // cards that waited the check's deadline before being decided locally
    int decisions = 0;        // accepted decisions replayed
    double replaySeconds = 0; // the three replays at once
    double applySeconds = 0;  // the log apply of every card
    int lines = 0;
    QString error;
};

void processEventsUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

OutageFigures outage()
{
    OutageFigures figures;
    Line &l = line();
    const Schedule &s = schedule();

    // Online through their relays, each with its copy; then every relay freezes (a hung network).
    std::vector<std::unique_ptr<OfflineStation>> stations;
    const CopySnapshot snapshot = CopySnapshot::read(l.console);
    for (int i = 0; i < Stations; ++i) {
        auto station = std::make_unique<OfflineStation>();
        {
            LocalStore store;
            store.open(LocalStore::pathIn(station->folder.path()));
            LocalCopy(store).replace(snapshot, QDateTime::currentDateTime());
        }
        station->relay = std::make_unique<TcpRelay>(TestServer::port().toInt());
        station->connection.open(benchParams(station->relay->port()));
        CardPipeline::Options options;
        options.programFolder = station->folder.path();
        options.params = benchParams(station->relay->port());
        station->pipeline = std::make_unique<CardPipeline>(station->connection, options);
        QObject::connect(station->pipeline.get(), &CardPipeline::cardDecided, station->pipeline.get(),
                         [s = station.get()] { ++s->reported; });
        station->pipeline->start(QDate::currentDate());
        stations.push_back(std::move(station));
    }
    for (auto &station : stations)
        processEventsUntil([&] { return station->pipeline->isIdle(); });
    for (auto &station : stations)
        station->relay->pause();

    // The stations' cards in rounds, one card each at a time, as three lines at once: a card is
    // timed from its reading to its verdict; a station offline decides it before cardRead returns.
    const int deadlineMs = stations.front()->pipeline->link()->timeoutMs();
    QList<VisitLogLine> log;
    std::vector<std::size_t> next(Stations, 0), nextRace(Stations, 0);
    const auto started = Clock::now();
    for (bool more = true; more;) {
        more = false;
        std::vector<Clock::time_point> read(Stations);
        std::vector<int> before(Stations, -1);
        for (int i = 0; i < Stations; ++i) {
            if (next[size_t(i)] >= s.cards[size_t(i)].size())
                continue;
            more = true;
            const int scheduled = s.cards[size_t(i)][next[size_t(i)]++];
            const int student = scheduled == 0 ? s.raceStudents[nextRace[size_t(i)]++] : scheduled;
            const QString card = BenchDatabase::cardOf(student);
            before[size_t(i)] = stations[size_t(i)]->reported;
            read[size_t(i)] = Clock::now();
            stations[size_t(i)]->pipeline->cardRead(card, mpLunch);
            ++figures.cards;
            const QDateTime now = QDateTime::currentDateTime();
            log << VisitLogLine{figures.cards, now.date().toString(Qt::ISODate), now.time().toString(QStringLiteral("hh:mm:ss")), card};
        }
        for (int i = 0; i < Stations; ++i) {
            if (before[size_t(i)] < 0)
                continue;
            processEventsUntil([&] { return stations[size_t(i)]->reported > before[size_t(i)]; });
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - read[size_t(i)]).count();
            figures.offlineSlowestMs = std::max(figures.offlineSlowestMs, ms);
            figures.waitedDeadline += ms >= deadlineMs * 0.9;
        }
    }
    figures.offlineSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto &station : stations) {
        if (station->pipeline->mode() != CardPipeline::Mode::Offline)
            figures.error = QStringLiteral("a station did not go offline");
        figures.decisions += station->pipeline->waitingCount();
    }

    // The network is back: the three stations reconnect and replay at once.
    int replayed = 0;
    for (auto &station : stations)
        QObject::connect(station->pipeline.get(), &CardPipeline::replayed, station->pipeline.get(), [&replayed] { ++replayed; });
    const auto replayStarted = Clock::now();
    for (auto &station : stations)
        station->relay->resume();
    processEventsUntil([&] { return replayed >= Stations; });
    figures.replaySeconds = std::chrono::duration<double>(Clock::now() - replayStarted).count();
    stations.clear();

    // The same cards applied as a day's log on an empty day.
    BenchDatabase::setUpToday(l.console, BenchDatabase::Case::FirstMeal);
    VisitLogApply apply(l.console);
    const auto applyStarted = Clock::now();
    const VisitLogApply::RunResult run = apply.run(log, {});
    figures.applySeconds = std::chrono::duration<double>(Clock::now() - applyStarted).count();
    figures.lines = int(log.size());
    if (run.outcome != VisitLogApply::Outcome::Finished || run.counts[ckDbError] > 0)
        figures.error = QStringLiteral("the log apply stopped: %1").arg(run.message);
    return figures;
}

void runOutage(benchmark::State &state)
{
    guarded(state, [&] {
        OutageFigures total;
        for (auto _ : state) {
            state.PauseTiming();
            resetLunch();
            state.ResumeTiming();
            const OutageFigures figures = outage();
            if (!figures.error.isEmpty())
                return state.SkipWithError(qPrintable(figures.error));
            state.SetIterationTime(figures.offlineSeconds);
            total.offlineSeconds += figures.offlineSeconds;
            total.offlineSlowestMs = std::max(total.offlineSlowestMs, figures.offlineSlowestMs);
            total.cards += figures.cards;
            total.waitedDeadline += figures.waitedDeadline;
            total.decisions += figures.decisions;
            total.replaySeconds += figures.replaySeconds;
            total.applySeconds += figures.applySeconds;
            total.lines += figures.lines;
        }
        report(state, "offline_", total.cards, total.offlineSeconds, total.offlineSlowestMs);
        state.counters["cards_waited_deadline"] = total.waitedDeadline;
        const double replayMs = total.decisions > 0 ? total.replaySeconds * 1000 / total.decisions : 0;
        const double applyMs = total.lines > 0 ? total.applySeconds * 1000 / total.lines : 0;
        state.counters["replay_ms_per_decision"] = replayMs;
        state.counters["logapply_ms_per_line"] = applyMs;
        state.counters["ratio"] = applyMs > 0 ? replayMs / applyMs : 0;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::RegisterBenchmark("BM_Lunch/three_stations", [](benchmark::State &state) { runLunch(state, threeStations); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_Lunch/one_station", [](benchmark::State &state) { runLunch(state, oneStation); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_Ratio/lunch/three_vs_one", runRatio)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_Lunch/outage", runOutage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
