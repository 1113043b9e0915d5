// The checker station's own work beside the line, on 5,000 students (zbbench_station, half of
// them with a lunch today): a refresh of the local copy, a card decided from the copy, and what a
// refresh running on the second connection costs a card checked online at the same moment.
#include "CardPipeline.h"
#include "CopySnapshot.h"
#include "DailyLog.h"
#include "DecisionJournal.h"
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealRules.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "VisitRules.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Students = 5000;
const QString Alias = QStringLiteral("zbbench_station");

QString cardOf(int student)
{
    return QStringLiteral("B%1").arg(student, 6, 10, QLatin1Char('0'));
}

double millisSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The bench database, filled once: 5,000 students signed up for every meal, a lunch today for every
// second one.
FbConnection openFilled()
{
    try {
        FbConnection db = TestDatabase::connect(Alias);
        if (SelectRows(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER")).at(0).at(0).toInt() == Students)
            return db;
    } catch (const std::exception &) {
    }
    FbConnection db = TestDatabase::recreate(Alias);
    FbTransaction transaction = db.startTransaction();
    FbStatement student(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, MONYOIL,"
        " LUNYN, LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (?, ?, ?, ?, '2', '3', 9, 1, '월화수목금토일', 1,"
        " '월화수목금토일', 1, '월화수목금토일', 0)"));
    for (int i = 1; i <= Students; ++i) {
        student.setInt(0, i);
        student.setText(1, QStringLiteral("S%1").arg(i));
        student.setText(2, cardOf(i));
        student.setText(3, QStringLiteral("학생 %1").arg(i));
        student.execute(transaction);
    }
    transaction.commit();
    ExecuteStatement(db, QStringLiteral(
        "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH)"
        " SELECT CUSTOMERIDNO, CUSTOMERIDNO, CURRENT_DATE, '월', '12:00:00', 1 FROM TB_CUSTOMER WHERE MOD(CUSTOMERIDNO, 2) = 0"));
    ExecuteStatement(db, QStringLiteral("SET GENERATOR GEN_TB_SALES_IDNO TO %1").arg(Students));
    return db;
}

// Lunches written by earlier runs of the online cases go, so each run starts alike.
void resetToday(FbConnection &db)
{
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES WHERE MOD(SCUSTIDNO, 2) = 1"));
}

int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

FbConnectionParams paramsOn(int port)
{
    FbConnectionParams params = TestDatabase::params(Alias);
    params.database = QStringLiteral("%1/%2:%3").arg(TestServer::host()).arg(port).arg(Alias);
    return params;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One refresh as the second connection makes it: the server's rows read, the file rewritten.
void refresh(benchmark::State &state)
{
    FbConnection db = openFilled();
    QTemporaryDir folder;
    LocalStore store;
    if (!store.open(LocalStore::pathIn(folder.path())))
        return state.SkipWithError(qPrintable(store.errorString()));
    std::vector<double> reads, writes;
    for (auto _ : state) {
        const auto started = Clock::now();
        const CopySnapshot snapshot = CopySnapshot::read(db);
        const auto read = Clock::now();
        QString error;
        if (!LocalCopy(store).replace(snapshot, QDateTime::currentDateTime(), &error))
            return state.SkipWithError(qPrintable(error));
        reads.push_back(std::chrono::duration<double, std::milli>(read - started).count());
        writes.push_back(millisSince(read));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
    state.counters["read_ms"] = median(reads);
    state.counters["write_ms"] = median(writes); // the file's write lock is held this long
}

// A station in a folder of its own; `online` checks cards on the server, otherwise it starts from
// a copy made first and decides every card itself.
struct Line
{
    QTemporaryDir folder;
    FbConnection connection;
    std::unique_ptr<CardPipeline> pipeline;
    std::optional<CardVerdict> last;
    int next = 0;

    explicit Line(bool online)
    {
        {
            FbConnection db = openFilled();
            resetToday(db);
            LocalStore store;
            store.open(LocalStore::pathIn(folder.path()));
            LocalCopy(store).replace(CopySnapshot::read(db), QDateTime::currentDateTime());
        }
        const int port = online ? TestServer::port().toInt() : closedPort();
        if (online)
            connection.open(paramsOn(port));
        CardPipeline::Options options;
        options.programFolder = folder.path();
        options.params = paramsOn(port);
        pipeline = std::make_unique<CardPipeline>(connection, options);
        QObject::connect(pipeline.get(), &CardPipeline::cardDecided, pipeline.get(),
                         [this](const CardVerdict &v) { last = v; });
        pipeline->start(QDate::currentDate());
        waitIdle();
    }

    void waitIdle()
    {
        while (!pipeline->isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // The next student's card, read at lunch, until its verdict is reported; milliseconds.
    double card()
    {
        last.reset();
        const auto started = Clock::now();
        pipeline->cardRead(cardOf(next++ % Students + 1), mpLunch);
        while (!last)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double ms = millisSince(started);
        if (last->result.verdict == ckDbError)
            throw std::runtime_error(last->result.errorText.toStdString());
        return ms;
    }
};

void cardOffline(benchmark::State &state)
{
    try {
        Line line(false);
        if (line.pipeline->mode() != CardPipeline::Mode::Offline)
            return state.SkipWithError("the station did not start offline");
        std::vector<double> times;
        for (auto _ : state) {
            const double ms = line.card();
            times.push_back(ms);
            state.SetIterationTime(ms / 1000);
        }
        state.counters["median_ms"] = median(times);
        state.counters["slowest_ms"] = *std::max_element(times.begin(), times.end());
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

// A card checked online while the second connection refreshes the copy, beside a card checked with
// the second connection quiet. Both follow the same idle pause (a line that has rested answers its
// next card a little slower than one that has just worked, whatever the refresh does), and the
// pause cycles through the refresh's length, so that the cards meet every step of it. The refresh
// starts again as soon as it ends while a card is due, so every "during" card meets one.
void cardDuringRefresh(benchmark::State &state)
{
    try {
        Line line(true);
        if (line.pipeline->mode() != CardPipeline::Mode::Online)
            return state.SkipWithError("the station is not online");
        bool refreshing = false;
        int refreshes = 0;
        QObject::connect(line.pipeline.get(), &CardPipeline::copyRefreshed, line.pipeline.get(), [&] {
            ++refreshes;
            if (refreshing)
                line.pipeline->refreshCopyNow();
        });
        const auto rest = [](int ms) {
            const auto started = Clock::now();
            while (millisSince(started) < ms)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        };
        std::vector<double> during, quiet;
        int pause = 0;
        for (auto _ : state) {
            pause = (pause + 37) % 400; // 0 to 399 ms, in steps that do not repeat soon
            line.waitIdle();
            rest(pause);
            quiet.push_back(line.card());
            line.waitIdle();
            refreshing = true;
            line.pipeline->refreshCopyNow();
            rest(pause);
            during.push_back(line.card());
            refreshing = false;
            state.SetIterationTime((during.back() + quiet.back()) / 1000);
        }
        state.counters["during_refresh_ms"] = median(during);
        state.counters["quiet_ms"] = median(quiet);
        state.counters["ratio"] = median(quiet) > 0 ? median(during) / median(quiet) : 0;
        state.counters["refreshes"] = refreshes;
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

// Where an offline card's time goes: the log line synced, the copy's look-up, the decision synced.
void offlineSteps(benchmark::State &state)
{
    FbConnection db = openFilled();
    QTemporaryDir folder;
    LocalStore store;
    DailyLog log;
    if (!store.open(LocalStore::pathIn(folder.path())) || !log.open(folder.path(), QDate::currentDate()))
        return state.SkipWithError("cannot open the local file or the log");
    LocalCopy copy(store);
    copy.replace(CopySnapshot::read(db), QDateTime::currentDateTime());
    DecisionJournal journal(store);
    std::vector<double> logged, looked, decided;
    int next = 0;
    for (auto _ : state) {
        const QString card = cardOf(next++ % Students + 1);
        const QDateTime now = QDateTime::currentDateTime();
        auto started = Clock::now();
        log.writeLine(CardLogLine(now, card));
        logged.push_back(millisSince(started));
        started = Clock::now();
        const LocalLookup found = copy.lookUp(card, mpLunch, now.date());
        const bool here = journal.servedHere(found.meal.customerId, now.date(), mpLunch);
        looked.push_back(millisSince(started));
        started = Clock::now();
        LocalDecision d;
        d.cardNo = card;
        d.customerId = found.meal.customerId;
        d.readAt = now;
        d.period = mpLunch;
        d.verdict = here ? ckAlreadyServed : ckServed;
        journal.append(d);
        decided.push_back(millisSince(started));
        state.SetIterationTime((logged.back() + looked.back() + decided.back()) / 1000);
    }
    state.counters["log_ms"] = median(logged);
    state.counters["lookup_ms"] = median(looked);
    state.counters["decision_ms"] = median(decided);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::RegisterBenchmark("BM_Copy/refresh_5000_students", refresh)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_Station/card_decided_offline", cardOffline)->Unit(benchmark::kMicrosecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_Station/offline_steps", offlineSteps)->Unit(benchmark::kMicrosecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_Ratio/card_online/during_refresh_vs_quiet", cardDuringRefresh)
        ->Unit(benchmark::kMicrosecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
