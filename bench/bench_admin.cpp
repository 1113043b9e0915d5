// The admin console's two big reads on the real main window (offscreen): today's meal records with
// the head counts (openStatus) and the roster (openRoster), each measured beside the least the same
// read costs on the same server: the same SELECT prepared once and fetched to the end, every column
// read, in a read-only transaction, committed.
//
// The database sits behind the alias zbbench_admin (scripts/bench registers it): 5,000 active
// students and 250 dormant ones, 2,000 meal rows dated today and 20 school days of 2,000 rows each
// before today. It is filled on the first run and reused while it still holds the same data; a new
// day makes the next run fill it anew, as today's rows are then no longer today's.
#include "AdminRules.h"
#include "BenchDataModule.h"
#include "CreationScript.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "RecordTableModel.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString Alias = QStringLiteral("zbbench_admin");
constexpr int ActiveStudents = 5000;
constexpr int DormantStudents = 250;
constexpr int TodayRows = 2000;
constexpr int PastDays = 20; // school days before today, TodayRows meal rows each
constexpr int PastRows = PastDays * TodayRows;
constexpr int TodayMeals = 1500 + 1600 + 667; // breakfasts, lunches and dinners in today's rows

// The window's statements as they send them (copies of the texts in TodayStatus.cpp and Roster.cpp:
// keep them in step).
const char *const StatusSelect =
    "SELECT SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER,"
    " STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO FROM TB_SALES LEFT JOIN TB_CUSTOMER ON SCUSTIDNO=CUSTOMERIDNO"
    " WHERE SDATE = CAST('today' AS DATE) ORDER BY SALESIDNO DESC";
const char *const RosterSelect =
    "SELECT CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO, MAJOR, MONYN, MONYOIL, LUNYN,"
    " LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1 FROM TB_CUSTOMER WHERE DORMANCY = 0";

double microsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// CPU time of the calling thread: what the client itself spends, whatever the server does meanwhile.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// --- The database ---

void execute(FbConnection &db, const QString &sql)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}

qint64 scalar(FbConnection &db, const QString &sql)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, sql);
    select.open(transaction);
    const qint64 value = select.fetch() ? select.asInt64(0) : -1;
    select.close();
    transaction.commit();
    return value;
}

// Names the creation script and the fill, kept in a sequence of the database: a changed schema or
// fill makes the next run fill it anew.
qint64 fillStamp()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(CreationScript::text().toUtf8());
    hash.addData(QStringLiteral("active=%1 dormant=%2 today=%3 days=%4 fill=1")
                     .arg(ActiveStudents)
                     .arg(DormantStudents)
                     .arg(TodayRows)
                     .arg(PastDays)
                     .toUtf8());
    const QByteArray digest = hash.result();
    qint64 stamp = 0;
    for (int i = 0; i < 7; ++i)
        stamp = (stamp << 8) | quint8(digest[i]);
    return stamp;
}

// Students 1..ActiveStudents are active, the rest dormant; every column filled as a school fills
// it, a memo on every tenth student.
void addStudents(FbConnection &db)
{
    execute(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE s INTEGER = 1;"
        " BEGIN"
        "  WHILE (s <= %1) DO BEGIN"
        "   INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO,"
        "    MAJOR, MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1)"
        "   VALUES (:s, 20260000 + :s, 3000000000 + :s, '학생' || :s, '031-555-' || LPAD(MOD(:s, 10000), 4, '0'),"
        "    '010-5555-' || LPAD(MOD(:s * 7, 10000), 4, '0'), IIF(MOD(:s, 2) = 0, '남', '여'),"
        "    MOD((:s - 1) / 30 / 12, 3) + 1, (MOD((:s - 1) / 30, 12) + 1) || '반', MOD(:s - 1, 30) + 1,"
        "    DECODE(MOD(:s, 4), 0, '인문', 1, '자연', 2, '예체능', '공학'), 1, '월화수목금', 1, '월화수목금',"
        "    IIF(MOD(:s, 3) = 0, 1, 0), IIF(MOD(:s, 3) = 0, '월화수목', ''), -1, IIF(:s > %2, 1, 0),"
        "    IIF(MOD(:s, 10) = 0, '알레르기: 우유, 땅콩. 담임 확인 후 대체식 제공.', NULL));"
        "   s = s + 1;"
        "  END"
        " END")
                    .arg(ActiveStudents + DormantStudents)
                    .arg(ActiveStudents));
    execute(db, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO %1").arg(ActiveStudents + DormantStudents));
}

// TodayRows meal rows on each of the PastDays weekdays before today, then TodayRows dated today,
// each day for a scattered set of active students; ids grow with the date.
void addMeals(FbConnection &db)
{
    execute(db, QStringLiteral(
        "EXECUTE BLOCK AS"
        " DECLARE d DATE; DECLARE days INTEGER = %1; DECLARE id INTEGER = 0; DECLARE k INTEGER;"
        " BEGIN"
        "  d = CURRENT_DATE - 1;"
        "  WHILE (days > 0) DO BEGIN"
        "   IF (EXTRACT(WEEKDAY FROM d) BETWEEN 1 AND 5) THEN days = days - 1;"
        "   IF (days > 0) THEN d = d - 1;"
        "  END"
        "  WHILE (d <= CURRENT_DATE) DO BEGIN"
        "   IF (EXTRACT(WEEKDAY FROM d) BETWEEN 1 AND 5 OR d = CURRENT_DATE) THEN BEGIN"
        "    k = 0;"
        "    WHILE (k < %2) DO BEGIN"
        "     id = id + 1;"
        "     INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
        "      DINNERTIME, DINNER) VALUES (:id, MOD((:k + (:d - DATE '2000-01-01') * 613) * 7919, %3) + 1, :d,"
        "      DECODE(EXTRACT(WEEKDAY FROM :d), 0, '일', 1, '월', 2, '화', 3, '수', 4, '목', 5, '금', '토'),"
        "      IIF(MOD(:k, 4) <> 3, TIME '07:30' + MOD(:k, 1800), NULL), IIF(MOD(:k, 4) <> 3, 1, 0),"
        "      IIF(MOD(:k, 5) <> 0, TIME '12:10' + MOD(:k, 2400), NULL), IIF(MOD(:k, 5) <> 0, 1, 0),"
        "      IIF(MOD(:k, 3) = 0, TIME '18:00' + MOD(:k, 1800), NULL), IIF(MOD(:k, 3) = 0, 1, 0));"
        "     k = k + 1;"
        "    END"
        "   END"
        "   d = d + 1;"
        "  END"
        " END")
                    .arg(PastDays)
                    .arg(TodayRows)
                    .arg(ActiveStudents));
    execute(db, QStringLiteral("SET GENERATOR GEN_TB_SALES_IDNO TO %1").arg(PastRows + TodayRows));
}

bool holdsTheFill(FbConnection &db)
{
    try {
        db = TestDatabase::connect(Alias);
    } catch (const FbError &) {
        return false; // no database yet
    }
    try {
        if (scalar(db, QStringLiteral("SELECT GEN_ID(ZB_BENCH_FILL, 0) FROM RDB$DATABASE")) != fillStamp())
            return false;
    } catch (const FbError &) {
        return false; // not filled by this program
    }
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 0")) == ActiveStudents
        && scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER")) == ActiveStudents + DormantStudents
        && scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")) == PastRows + TodayRows
        && scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SDATE = CURRENT_DATE")) == TodayRows;
}

FbConnection openDatabase()
{
    FbConnection db;
    if (holdsTheFill(db))
        return db;
    db.close(); // a database still attached cannot be dropped
    std::fprintf(stderr, "Filling %s: %d students, %d meal rows (first run of the day only)...\n",
                 qPrintable(Alias), ActiveStudents + DormantStudents, PastRows + TodayRows);
    db = TestDatabase::recreate(Alias);
    addStudents(db);
    addMeals(db);
    execute(db, QStringLiteral("CREATE SEQUENCE ZB_BENCH_FILL"));
    execute(db, QStringLiteral("ALTER SEQUENCE ZB_BENCH_FILL RESTART WITH %1").arg(fillStamp()));
    if (!holdsTheFill(db))
        fail(QStringLiteral("%1 does not hold the fill after filling it").arg(Alias));
    return db;
}

// --- The console ---

// The main window in a program folder of its own, logged in at grade 1 through the login hook.
class Console
{
public:
    Console();
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    TFrmBrivoAdmin &window() { return *m_window; }
    // Throws when the window reported anything since the last call.
    void checkQuiet();

private:
    BenchDataModule m_module;
    QStringList m_messages;
    std::unique_ptr<TFrmBrivoAdmin> m_window;
};

Console::Console()
    : m_module(Alias, QStringLiteral("bench_admin"))
{
    TFrmBrivoAdmin::Options window;
    window.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
        m_messages << caption + QStringLiteral(": ") + text;
    };
    window.question = [](const QString &, const QString &) { return false; };
    window.login = [this] {
        m_module.dm().LogInInfo().FLogined = true;
        m_module.dm().LogInInfo().FUserName = QStringLiteral("bench");
        m_module.dm().LogInInfo().FLevel = 1;
    };
    window.noticePort = 0; // any free port: no station sends here
    m_window = std::make_unique<TFrmBrivoAdmin>(m_module.dm(), window);
    m_window->show();
    QCoreApplication::processEvents();
    checkQuiet();
}

Console::~Console()
{
    m_window.reset(); // before the data module it uses
}

void Console::checkQuiet()
{
    if (!m_messages.isEmpty()) {
        const QString text = m_messages.join(QStringLiteral("; "));
        m_messages.clear();
        fail(text);
    }
}

// --- The floor ---

// Fetches the open statement to the end, reading every column of every row; the number of rows.
int fetchAll(FbStatement &select)
{
    const int columns = select.columnCount();
    int rows = 0;
    while (select.fetch()) {
        for (int column = 0; column < columns; ++column) {
            const QVariant value = select.value(column);
            benchmark::DoNotOptimize(value);
        }
        ++rows;
    }
    return rows;
}

// --- One run for the whole program ---

struct Bench
{
    FbConnection connection; // the floor's
    std::unique_ptr<FbStatement> statusSelect;
    std::unique_ptr<FbStatement> rosterSelect;
    std::unique_ptr<Console> console;
    std::set<std::string> warmedUp;
};

std::unique_ptr<Bench> g_bench;
std::optional<std::string> g_benchFailure; // a failed set-up is not tried again

Bench &bench()
{
    if (g_benchFailure)
        throw std::runtime_error(*g_benchFailure);
    if (!g_bench) {
        try {
            auto made = std::make_unique<Bench>();
            made->connection = openDatabase();
            FbTransaction transaction = made->connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
            made->statusSelect = std::make_unique<FbStatement>(transaction, QString::fromUtf8(StatusSelect));
            made->rosterSelect = std::make_unique<FbStatement>(transaction, QString::fromUtf8(RosterSelect));
            transaction.commit();
            made->console = std::make_unique<Console>();
            g_bench = std::move(made);
        } catch (const std::exception &error) {
            g_benchFailure = error.what();
            throw;
        }
    }
    return *g_bench;
}

// How long one read took (wall clock and this thread's CPU) and, for the window, how long the event
// loop then took to lay out and paint what changed (not part of the read's time).
struct Times
{
    double micros = 0;
    double cpuMicros = 0;
    double eventsMicros = 0;
};

// One way of making a read: through the window or the floor.
struct Way
{
    std::string kind;
    bool window = false;
    std::function<Times()> run; // throws when the rows are not the expected ones
};

Way windowWay(const std::string &what)
{
    Console *console = bench().console.get();
    const bool status = what == "status";
    return {what + "/window", true, [console, status] {
                TFrmBrivoAdmin &w = console->window();
                const double cpuStarted = threadCpuMicros();
                const Clock::time_point started = Clock::now();
                if (status)
                    w.openStatus();
                else
                    w.openRoster();
                const Clock::time_point read = Clock::now();
                const double cpu = threadCpuMicros() - cpuStarted;
                QCoreApplication::processEvents();
                const Clock::time_point settled = Clock::now();
                console->checkQuiet();
                const int rows = status ? w.statusModel->rowCount() : w.rosterModel->rowCount();
                const int expected = status ? TodayRows : ActiveStudents;
                if (rows != expected)
                    fail(QStringLiteral("the window shows %1 rows, not %2").arg(rows).arg(expected));
                if (status && w.dspSum->text() != HeadCountLabel(QStringLiteral("합계"), TodayMeals))
                    fail(QStringLiteral("the window counts \"%1\"").arg(w.dspSum->text()));
                return Times{microsBetween(started, read), cpu, microsBetween(read, settled)};
            }};
}

Way floorWay(const std::string &what)
{
    Bench *b = &bench();
    const bool status = what == "status";
    return {what + "/floor", false, [b, status] {
                FbStatement &select = status ? *b->statusSelect : *b->rosterSelect;
                const double cpuStarted = threadCpuMicros();
                const Clock::time_point started = Clock::now();
                FbTransaction transaction = b->connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
                select.open(transaction);
                const int rows = fetchAll(select);
                transaction.commit();
                const double micros = microsBetween(started, Clock::now());
                const double cpu = threadCpuMicros() - cpuStarted;
                const int expected = status ? TodayRows : ActiveStudents;
                if (rows != expected)
                    fail(QStringLiteral("the floor fetched %1 rows, not %2").arg(rows).arg(expected));
                return Times{micros, cpu, 0};
            }};
}

// The first time, one untimed run, so statements and caches are warm before the timing starts.
void prepare(Way &way)
{
    Bench &b = bench();
    if (b.warmedUp.count(way.kind))
        return;
    way.run();
    b.warmedUp.insert(way.kind);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Body>
void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

// One way per iteration; the iteration's time is the read's alone.
void runSingle(benchmark::State &state, const std::function<Way()> &make)
{
    guarded(state, [&] {
        Way way = make();
        prepare(way);
        std::vector<double> cpu;
        std::vector<double> events;
        for (auto _ : state) {
            const Times times = way.run();
            state.SetIterationTime(times.micros / 1e6);
            cpu.push_back(times.cpuMicros);
            events.push_back(times.eventsMicros);
        }
        state.counters["cpu_us"] = median(cpu);
        if (way.window)
            state.counters["events_us"] = median(events);
    });
}

// The window and the floor side by side, one read of each per iteration in alternating order, so
// both meet the same server and the same neighbours; their median times and the ratio.
void runPaired(benchmark::State &state, const std::string &what)
{
    guarded(state, [&] {
        Way window = windowWay(what);
        Way floor = floorWay(what);
        prepare(window);
        prepare(floor);
        std::vector<double> windowTimes;
        std::vector<double> floorTimes;
        std::vector<double> windowCpu;
        std::vector<double> floorCpu;
        std::vector<double> events;
        bool windowFirst = true;
        for (auto _ : state) {
            Times w;
            Times f;
            if (windowFirst) {
                w = window.run();
                f = floor.run();
            } else {
                f = floor.run();
                w = window.run();
            }
            windowFirst = !windowFirst;
            windowTimes.push_back(w.micros);
            floorTimes.push_back(f.micros);
            windowCpu.push_back(w.cpuMicros);
            floorCpu.push_back(f.cpuMicros);
            events.push_back(w.eventsMicros);
            state.SetIterationTime((w.micros + f.micros) / 1e6);
        }
        const double windowUs = median(windowTimes);
        const double floorUs = median(floorTimes);
        state.counters["window_us"] = windowUs;
        state.counters["floor_us"] = floorUs;
        state.counters["events_us"] = median(events);
        state.counters["ratio"] = floorUs > 0 ? windowUs / floorUs : 0;
        const double windowCpuUs = median(windowCpu);
        const double floorCpuUs = median(floorCpu);
        state.counters["window_cpu_us"] = windowCpuUs;
        state.counters["floor_cpu_us"] = floorCpuUs;
        state.counters["cpu_ratio"] = floorCpuUs > 0 ? windowCpuUs / floorCpuUs : 0;
    });
}

void registerAll()
{
    const std::pair<const char *, const char *> reads[] = {
        {"status", "status_reread"}, // openStatus: today's rows, the grid, the head counts
        {"roster", "roster_load"},   // openRoster: the active students into the grid
    };
    for (const auto &[what, windowName] : reads) {
        const std::string read(what);
        const auto single = [](const std::string &name, std::function<Way()> make) {
            benchmark::RegisterBenchmark(name.c_str(), [make](benchmark::State &state) { runSingle(state, make); })
                ->Unit(benchmark::kMicrosecond)
                ->UseManualTime();
        };
        single(std::string("BM_Admin/") + windowName, [read] { return windowWay(read); });
        single("BM_Floor/" + read + "_fetch", [read] { return floorWay(read); });
        // A pair takes a few tenths of a second: a repetition gets several pairs whatever
        // --benchmark_min_time says.
        benchmark::RegisterBenchmark(("BM_Ratio/" + read + "/window_vs_floor").c_str(),
                                     [read](benchmark::State &state) { runPaired(state, read); })
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->MinTime(1.5);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The main window is real but must not need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset(); // the window and the connections go before the application
    return 0;
}
