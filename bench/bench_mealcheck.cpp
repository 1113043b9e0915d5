// The meal check engine against a school year of meals, measured next to the least that one check
// can cost on the same server (one transaction, one indexed select and one write), and again with an
// empty TB_SALES to show whether the look-up grows with the meal history.
//
// The databases sit behind the aliases zbbench and zbbench_empty (scripts/bench registers them).
// They are filled on the first run and reused while they still hold the same data.
#include "CreationScript.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"
#include "MealCheckEngine.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDate>
#include <QString>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Students = 1500;
constexpr int SchoolDays = 200;
constexpr int FillRows = Students * SchoolDays; // meal rows of past days, SALESIDNO 1..FillRows
const QString EveryDay = QStringLiteral("월화수목금토일");

// Students are visited in a scattered order, so consecutive checks do not touch neighbouring keys.
constexpr int Stride = 7919; // prime, so it visits every student once per cycle

QString cardOf(int student)
{
    return QStringLiteral("%1").arg(3000000000LL + student);
}

int studentOf(int visit)
{
    return int((qint64(visit) * Stride) % Students) + 1;
}

void execute(FbConnection &db, const QString &sql, const QVariantList &params = {})
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    FbStatement statement(transaction, sql);
    for (int i = 0; i < params.size(); ++i)
        statement.setValue(i, params[i]);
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

// Identifies the data a bench database was filled with: the creation script and the fill itself.
// Kept in a sequence of the bench database, so a changed schema or fill makes the next run refill.
qint64 fillStamp(bool withSales)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(CreationScript::text().toUtf8());
    hash.addData(QStringLiteral("students=%1 days=%2 sales=%3 fill=2").arg(Students).arg(SchoolDays).arg(withSales).toUtf8());
    const QByteArray digest = hash.result();
    qint64 stamp = 0;
    for (int i = 0; i < 7; ++i)
        stamp = (stamp << 8) | quint8(digest[i]);
    return stamp;
}

// Every student signed up for every meal on every day.
void addStudents(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, MONYOIL,"
        " LUNYN, LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, 1, ?, 1, ?, 0)"));
    for (int s = 1; s <= Students; ++s) {
        insert.setInt(0, s);
        insert.setText(1, QStringLiteral("%1").arg(20260000 + s));
        insert.setText(2, cardOf(s));
        insert.setText(3, QStringLiteral("학생%1").arg(s));
        insert.setText(4, QString::number((s - 1) / 500 + 1));
        insert.setText(5, QStringLiteral("%1반").arg((s - 1) / 25 % 20 + 1));
        insert.setInt(6, (s - 1) % 25 + 1);
        insert.setText(7, EveryDay);
        insert.setText(8, EveryDay);
        insert.setText(9, EveryDay);
        insert.execute(transaction);
    }
    transaction.commit();
    execute(db, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO %1").arg(Students));
}

// Three meals for every student on each of the SchoolDays weekdays before today, made on the server.
void addPastMeals(FbConnection &db)
{
    execute(db, QStringLiteral(
        "EXECUTE BLOCK AS"
        " DECLARE d DATE; DECLARE days INTEGER = 0; DECLARE id INTEGER = 0; DECLARE s INTEGER;"
        " BEGIN"
        "  d = CURRENT_DATE;"
        "  WHILE (days < %1) DO BEGIN"
        "   d = d - 1;"
        "   IF (EXTRACT(WEEKDAY FROM d) BETWEEN 1 AND 5) THEN BEGIN"
        "    days = days + 1;"
        "    s = 1;"
        "    WHILE (s <= %2) DO BEGIN"
        "     id = id + 1;"
        "     INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
        "      DINNERTIME, DINNER) VALUES (:id, :s, :d,"
        "      DECODE(EXTRACT(WEEKDAY FROM :d), 1, '월', 2, '화', 3, '수', 4, '목', '금'),"
        "      TIME '07:40', 1, TIME '12:20', 1, TIME '18:10', 1);"
        "     s = s + 1;"
        "    END"
        "   END"
        "  END"
        " END")
                .arg(SchoolDays)
                .arg(Students));
}

enum class Case { FirstMeal, SecondMeal, Refused };

// The floor's statements, prepared once.
struct FloorStatements
{
    FbStatement select;
    FbStatement insert;
    FbStatement update;
};

// One bench database: connection, engine, the floor's statements and what today looks like.
struct BenchDatabase
{
    QString alias;
    bool withSales = false;
    FbConnection connection;
    std::unique_ptr<MealCheckEngine> engine;
    std::unique_ptr<FloorStatements> floor;
    std::map<std::string, std::unique_ptr<FbStatement>> lookups; // look-up forms compared on their own
    std::optional<Case> today; // the case today's rows are set up for; none when unknown
    int visit = 0;             // students checked since today's rows were last set up or reset
    std::set<std::string> warmedUp; // kinds of check and cases whose statements are prepared
};

void fill(BenchDatabase &db)
{
    std::fprintf(stderr, "Filling %s: %d students%s (first run only)...\n", qPrintable(db.alias), Students,
                 db.withSales ? qPrintable(QStringLiteral(", %1 meal rows").arg(FillRows)) : "");
    db.connection.close(); // a database still attached cannot be dropped
    db.connection = TestDatabase::recreate(db.alias);
    addStudents(db.connection);
    if (db.withSales)
        addPastMeals(db.connection);
    execute(db.connection, QStringLiteral("SET GENERATOR GEN_TB_SALES_IDNO TO %1").arg(FillRows));
    execute(db.connection, QStringLiteral("CREATE SEQUENCE ZB_BENCH_FILL"));
    execute(db.connection, QStringLiteral("ALTER SEQUENCE ZB_BENCH_FILL RESTART WITH %1").arg(fillStamp(db.withSales)));
}

bool holdsTheFill(BenchDatabase &db)
{
    try {
        db.connection = TestDatabase::connect(db.alias);
    } catch (const FbError &) {
        return false; // no database yet
    }
    try {
        if (scalar(db.connection, QStringLiteral("SELECT GEN_ID(ZB_BENCH_FILL, 0) FROM RDB$DATABASE")) != fillStamp(db.withSales))
            return false;
    } catch (const FbError &) {
        return false; // not filled by this program
    }
    // Rows written by earlier runs go; what is left must be the fill.
    execute(db.connection, QStringLiteral("DELETE FROM TB_SALES WHERE SALESIDNO > %1").arg(FillRows));
    return scalar(db.connection, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 0")) == Students
        && scalar(db.connection, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")) == (db.withSales ? FillRows : 0);
}

std::map<bool, BenchDatabase> &openDatabases()
{
    static std::map<bool, BenchDatabase> databases; // by withSales
    return databases;
}

// The database, opened and filled on first use; a failure is remembered so it is not retried.
BenchDatabase &database(bool withSales)
{
    std::map<bool, BenchDatabase> &databases = openDatabases();
    static std::map<bool, FbError> failures;
    auto found = databases.find(withSales);
    if (found != databases.end())
        return found->second;
    auto failed = failures.find(withSales);
    if (failed != failures.end())
        throw failed->second;
    BenchDatabase db;
    db.alias = withSales ? QStringLiteral("zbbench") : QStringLiteral("zbbench_empty");
    db.withSales = withSales;
    try {
        if (!holdsTheFill(db))
            fill(db);
    } catch (const FbError &error) {
        failures.emplace(withSales, error);
        throw;
    }
    BenchDatabase &kept = databases.emplace(withSales, std::move(db)).first->second;
    kept.engine = std::make_unique<MealCheckEngine>(kept.connection); // on the connection where it stays
    return kept;
}

// --- What today looks like before each case ---

int periodOf(Case c)
{
    return c == Case::SecondMeal ? mpLunch : mpBreakfast;
}

int expectedVerdict(Case c)
{
    return c == Case::Refused ? int(ckAlreadyServed) : int(ckServed);
}

// Today's rows are the only ones above the fill's ids; selecting them through the primary key
// spares a scan of the whole table.
QString todaysRows()
{
    return QStringLiteral("SALESIDNO > %1 AND SDATE = CURRENT_DATE").arg(FillRows);
}

// Visits the rows of today so the server drops their old versions now, not while a case is timed.
void collectGarbage(FbConnection &db)
{
    scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SALESIDNO > %1").arg(FillRows));
}

// FirstMeal: nobody has a row today. SecondMeal and Refused: everybody had breakfast today, nobody lunch.
void setUpToday(FbConnection &db, Case c)
{
    execute(db, QStringLiteral("DELETE FROM TB_SALES WHERE ") + todaysRows());
    if (c == Case::FirstMeal) {
        collectGarbage(db);
        return;
    }
    execute(db, QStringLiteral(
        "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
        " DINNERTIME, DINNER) SELECT GEN_ID(GEN_TB_SALES_IDNO, 1), CUSTOMERIDNO, CURRENT_DATE, ?, TIME '07:40', 1,"
        " NULL, 0, NULL, 0 FROM TB_CUSTOMER"),
            {KoreanWeekdayOf(QDate::currentDate())});
    collectGarbage(db);
}

// Brings today back to the case's start once every student was checked.
void resetToday(FbConnection &db, Case c)
{
    switch (c) {
    case Case::FirstMeal: execute(db, QStringLiteral("DELETE FROM TB_SALES WHERE ") + todaysRows()); break;
    case Case::SecondMeal:
        execute(db, QStringLiteral("UPDATE TB_SALES SET LUNCH = 0, LUNCHTIME = NULL WHERE ") + todaysRows());
        break;
    case Case::Refused: break; // nothing was written
    }
    collectGarbage(db);
}

// --- Checks ---

// One way of checking a card on one bench database: the engine or the floor.
struct Checker
{
    BenchDatabase *db = nullptr;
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

int floorVerdict(BenchDatabase &db, Case c, const QString &cardNo, const QString &weekday)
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
    BenchDatabase *db = checker.db;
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
    BenchDatabase *db = checker.db;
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
    BenchDatabase &db = *checker.db;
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
    BenchDatabase &db = *checker.db;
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
