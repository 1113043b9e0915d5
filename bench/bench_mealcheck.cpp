// The meal check engine against a school year of meals, measured next to the least that one check
// can cost on the same server (one transaction, one indexed select and one write), and again with an
// empty TB_SALES to show whether the look-up grows with the meal history.
//
// The databases sit behind the aliases zbbench and zbbench_empty (scripts/bench registers them).
// They are filled on the first run and reused while they still hold the same data (BenchDatabase).
#include "BenchDatabase.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"
#include "MealCheckEngine.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using BenchDatabase::Case;
using BenchDatabase::cardOf;
using BenchDatabase::execute;
using BenchDatabase::expectedVerdict;
using BenchDatabase::periodOf;
using BenchDatabase::resetToday;
using BenchDatabase::setUpToday;
using BenchDatabase::Students;
using BenchDatabase::studentOf;

// The floor's statements, prepared once.
struct FloorStatements
{
    FbStatement select;
    FbStatement insert;
    FbStatement update;
};

// One bench database: connection, engine, the floor's statements and what today looks like.
struct OpenDatabase
{
    bool withSales = false;
    FbConnection connection;
    std::unique_ptr<MealCheckEngine> engine;
    std::unique_ptr<FloorStatements> floor;
    std::map<std::string, std::unique_ptr<FbStatement>> lookups; // look-up forms compared on their own
    std::optional<Case> today; // the case today's rows are set up for; none when unknown
    int visit = 0;             // students checked since today's rows were last set up or reset
    std::set<std::string> warmedUp; // kinds of check and cases whose statements are prepared
};

std::map<bool, OpenDatabase> &openDatabases()
{
    static std::map<bool, OpenDatabase> databases; // by withSales
    return databases;
}

// The database, opened and filled on first use; a failure is remembered so it is not retried.
OpenDatabase &database(bool withSales)
{
    std::map<bool, OpenDatabase> &databases = openDatabases();
    static std::map<bool, FbError> failures;
    auto found = databases.find(withSales);
    if (found != databases.end())
        return found->second;
    auto failed = failures.find(withSales);
    if (failed != failures.end())
        throw failed->second;
    OpenDatabase db;
    db.withSales = withSales;
    try {
        db.connection = BenchDatabase::open(withSales);
    } catch (const FbError &error) {
        failures.emplace(withSales, error);
        throw;
    }
    OpenDatabase &kept = databases.emplace(withSales, std::move(db)).first->second;
    kept.engine = std::make_unique<MealCheckEngine>(kept.connection); // on the connection where it stays
    return kept;
}

// --- Checks ---

// One way of checking a card on one bench database: the engine or the floor.
struct Checker
{
    OpenDatabase *db = nullptr;
    std::string kind; // "engine", "floor" or a look-up form: with the case, what a warm-up prepares
    std::function<int(const QString &cardNo)> check; // returns the verdict
};

// The least a check costs: one transaction with one prepared indexed select of the student and
// today's row, and for a meal one prepared single-row insert or update, committed.
std::unique_ptr<FloorStatements> prepareFloor(FbConnection &connection)
{
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::readCommitted());
    auto statements = std::make_unique<FloorStatements>(FloorStatements{
        FbStatement(transaction, QStringLiteral(
            "SELECT CUST.CUSTOMERIDNO, REP.SALESIDNO, REP.BREAKFAST, REP.LUNCH FROM TB_CUSTOMER AS CUST"
            " LEFT JOIN TB_SALES AS REP ON REP.SCUSTIDNO = CUST.CUSTOMERIDNO AND REP.SDATE = CURRENT_DATE"
            " WHERE CUST.CARDNO = ? AND CUST.DORMANCY = 0")),
        FbStatement(transaction, QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
            " DINNERTIME, DINNER) VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), ?, CURRENT_DATE, ?, CURRENT_TIME, 1,"
            " NULL, 0, NULL, 0)")),
        FbStatement(transaction, QStringLiteral(
            "UPDATE TB_SALES SET LUNCHTIME = CURRENT_TIME, LUNCH = LUNCH + 1 WHERE SALESIDNO = ?")),
    });
    transaction.commit();
    return statements;
}

int floorVerdict(OpenDatabase &db, Case c, const QString &cardNo, const QString &weekday)
{
    FloorStatements &st = *db.floor;
    FbTransaction transaction = db.connection.startTransaction(
        c == Case::Refused ? FbTransactionOptions::readOnlyCommitted() : FbTransactionOptions::readCommitted(3));
    st.select.setText(0, cardNo);
    st.select.open(transaction);
    std::optional<int> customerId;
    int salesId = 0;
    if (st.select.fetch()) {
        customerId = st.select.asInt(0);
        salesId = st.select.asInt(1);
    }
    st.select.close();
    if (!customerId) {
        transaction.rollback();
        return ckUnknownCard;
    }
    int verdict = ckAlreadyServed;
    if (c == Case::FirstMeal) {
        st.insert.setInt(0, *customerId);
        st.insert.setText(1, weekday);
        verdict = st.insert.execute(transaction) == 1 ? ckServed : ckDbError;
    } else if (c == Case::SecondMeal) {
        st.update.setInt(0, salesId);
        verdict = st.update.execute(transaction) == 1 ? ckServed : ckDbError;
    }
    transaction.commit();
    return verdict;
}

Checker engineChecker(bool withSales, Case c)
{
    Checker checker;
    checker.db = &database(withSales);
    checker.kind = "engine";
    MealCheckEngine *engine = checker.db->engine.get();
    checker.check = [engine, c](const QString &cardNo) {
        const CheckResult result = engine->CheckCard(cardNo, periodOf(c));
        if (result.verdict == ckDbError)
            throw FbError(result.errorText);
        return result.verdict;
    };
    return checker;
}

Checker floorChecker(Case c)
{
    Checker checker;
    checker.db = &database(true);
    checker.kind = "floor";
    if (!checker.db->floor)
        checker.db->floor = prepareFloor(checker.db->connection);
    OpenDatabase *db = checker.db;
    const QString weekday = KoreanWeekdayOf(QDate::currentDate());
    checker.check = [db, c, weekday](const QString &cardNo) { return floorVerdict(*db, c, cardNo, weekday); };
    return checker;
}

// The engine's look-up as the engine sends it (a copy of lookupText in MealCheckEngine.cpp: keep them
// in step), and the same look-up as a plain left join (same rows, same columns), each alone in a
// read-only transaction like the engine's.
const char *const DerivedLookup =
    "SELECT  CUST.CUSTOMERIDNO,  CUST.STDNO,  CUST.CARDNO,  CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.MAJOR,"
    " CUST.CLASSNO, CUST.MONYN,  CUST.MONYOIL,  CUST.LUNYN,  CUST.LUNYOIL,  CUST.DINYN,   CUST.DINYOIL, REP.*"
    " FROM  tb_customer AS CUST LEFT JOIN (SELECT  SALESIDNO, SCUSTIDNO, BREAKFAST,  LUNCH,  DINNER FROM  TB_SALES"
    " WHERE SDATE = CAST('today' as date)  ) AS REP ON CUST.CUSTOMERIDNO = REP.SCUSTIDNO"
    " WHERE  (CUST.CARDNO = ?) AND (CUST.DORMANCY = 0)";
const char *const JoinLookup =
    "SELECT  CUST.CUSTOMERIDNO,  CUST.STDNO,  CUST.CARDNO,  CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.MAJOR,"
    " CUST.CLASSNO, CUST.MONYN,  CUST.MONYOIL,  CUST.LUNYN,  CUST.LUNYOIL,  CUST.DINYN,   CUST.DINYOIL,"
    " REP.SALESIDNO, REP.SCUSTIDNO, REP.BREAKFAST, REP.LUNCH, REP.DINNER"
    " FROM tb_customer AS CUST LEFT JOIN TB_SALES AS REP ON REP.SCUSTIDNO = CUST.CUSTOMERIDNO"
    " AND REP.SDATE = CAST('today' as date) WHERE (CUST.CARDNO = ?) AND (CUST.DORMANCY = 0)";

// A look-up alone; gives "already served" when the student's row of today has breakfast.
Checker lookupChecker(const std::string &kind, const char *sql)
{
    Checker checker;
    checker.db = &database(true);
    checker.kind = kind;
    std::unique_ptr<FbStatement> &slot = checker.db->lookups[kind];
    if (!slot) {
        FbTransaction transaction = checker.db->connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
        slot = std::make_unique<FbStatement>(transaction, QString::fromUtf8(sql));
        transaction.commit();
    }
    OpenDatabase *db = checker.db;
    FbStatement *select = slot.get();
    checker.check = [db, select](const QString &cardNo) {
        FbTransaction transaction = db->connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
        select->setText(0, cardNo);
        select->open(transaction);
        int verdict = ckUnknownCard;
        if (select->fetch())
            verdict = select->asInt(select->column(QStringLiteral("BREAKFAST"))) > 0 ? ckAlreadyServed : ckServed;
        select->close();
        transaction.commit();
        return verdict;
    };
    return checker;
}

// Sets today's rows up for the case (kept from an earlier run of the same case) and, the first time,
// makes one untimed check so statements are prepared before the timing starts.
void prepare(Checker &checker, Case c)
{
    OpenDatabase &db = *checker.db;
    if (db.today != c) {
        db.today.reset();
        setUpToday(db.connection, c);
        db.today = c;
        db.visit = 0;
    }
    const std::string warmUp = checker.kind + '/' + std::to_string(int(c));
    if (db.warmedUp.count(warmUp))
        return;
    if (db.visit >= Students) {
        resetToday(db.connection, c);
        db.visit = 0;
    }
    const int verdict = checker.check(cardOf(studentOf(db.visit++)));
    if (verdict != expectedVerdict(c))
        throw FbError(QStringLiteral("the warm-up check gave verdict %1").arg(verdict));
    db.warmedUp.insert(warmUp);
}

// Checks the next student (every student once, then today is reset outside the timing) and returns
// how long the check took, in microseconds.
double checkNext(benchmark::State &state, Checker &checker, Case c)
{
    OpenDatabase &db = *checker.db;
    if (db.visit >= Students) {
        state.PauseTiming();
        resetToday(db.connection, c);
        db.visit = 0;
        state.ResumeTiming();
    }
    const QString cardNo = cardOf(studentOf(db.visit++));
    const auto started = std::chrono::steady_clock::now();
    const int verdict = checker.check(cardNo);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    if (verdict != expectedVerdict(c))
        throw FbError(QStringLiteral("unexpected verdict %1").arg(verdict));
    return micros;
}

// Runs `body`; a failure skips the benchmark and leaves today's rows to be set up again.
template <typename Body>
void guarded(benchmark::State &state, Body body)
{
    try {
        body();
    } catch (const FbError &error) {
        for (auto &[withSales, db] : openDatabases())
            db.today.reset();
        state.SkipWithError(qPrintable(error.message()));
    }
}

// One kind of check per iteration.
void runSingle(benchmark::State &state, const std::function<Checker()> &make, Case c)
{
    guarded(state, [&] {
        Checker checker = make();
        prepare(checker, c);
        for (auto _ : state)
            checkNext(state, checker, c);
    });
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Two kinds of check side by side, one of each per iteration in alternating order, so both meet the
// same disk and the same neighbours; reports their median times and the ratio a/b.
void runPaired(benchmark::State &state, const std::function<Checker()> &makeA, const std::function<Checker()> &makeB,
               Case c, const char *nameA, const char *nameB)
{
    guarded(state, [&] {
        Checker a = makeA();
        Checker b = makeB();
        prepare(a, c);
        prepare(b, c);
        std::vector<double> timesA;
        std::vector<double> timesB;
        bool aFirst = true;
        for (auto _ : state) {
            if (aFirst) {
                timesA.push_back(checkNext(state, a, c));
                timesB.push_back(checkNext(state, b, c));
            } else {
                timesB.push_back(checkNext(state, b, c));
                timesA.push_back(checkNext(state, a, c));
            }
            aFirst = !aFirst;
        }
        const double medianA = median(timesA);
        const double medianB = median(timesB);
        state.counters[std::string(nameA) + "_us"] = medianA;
        state.counters[std::string(nameB) + "_us"] = medianB;
        state.counters["ratio"] = medianB > 0 ? medianA / medianB : 0;
    });
}

void registerAll()
{
    const std::pair<const char *, Case> cases[] = {
        {"first_meal", Case::FirstMeal},
        {"second_meal", Case::SecondMeal},
        {"refused", Case::Refused},
    };
    const auto single = [](const std::string &name, std::function<Checker()> make, Case c) {
        benchmark::RegisterBenchmark(name.c_str(), [make, c](benchmark::State &state) { runSingle(state, make, c); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    const auto paired = [](const std::string &name, std::function<Checker()> makeA, std::function<Checker()> makeB,
                           Case c, const char *nameA, const char *nameB) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=](benchmark::State &state) { runPaired(state, makeA, makeB, c, nameA, nameB); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    for (const auto &[name, c] : cases) {
        const Case which = c;
        const auto engineFull = [which] { return engineChecker(true, which); };
        const auto engineEmpty = [which] { return engineChecker(false, which); };
        const auto floor = [which] { return floorChecker(which); };
        single(std::string("BM_CheckCard/") + name, engineFull, which);
        single(std::string("BM_Floor/") + name, floor, which);
        single(std::string("BM_CheckCard/") + name + "/empty_sales", engineEmpty, which);
        paired(std::string("BM_Ratio/") + name + "/engine_vs_floor", engineFull, floor, which, "engine", "floor");
        paired(std::string("BM_Ratio/") + name + "/full_vs_empty", engineFull, engineEmpty, which, "full", "empty");
    }
    paired("BM_Ratio/lookup/derived_vs_join", [] { return lookupChecker("derived lookup", DerivedLookup); },
           [] { return lookupChecker("join lookup", JoinLookup); }, Case::Refused, "derived", "join");
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
