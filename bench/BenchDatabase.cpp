#include "BenchDatabase.h"

#include "CreationScript.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"
#include "MealRules.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDate>

#include <cstdio>

namespace BenchDatabase {

namespace {

const QString EveryDay = QStringLiteral("월화수목금토일");
constexpr int Stride = 7919; // prime, so it visits every student once per cycle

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

FbConnection fill(bool withSales)
{
    const QString alias = aliasOf(withSales);
    std::fprintf(stderr, "Filling %s: %d students%s (first run only)...\n", qPrintable(alias), Students,
                 withSales ? qPrintable(QStringLiteral(", %1 meal rows").arg(FillRows)) : "");
    FbConnection db = TestDatabase::recreate(alias);
    addStudents(db);
    if (withSales)
        addPastMeals(db);
    execute(db, QStringLiteral("SET GENERATOR GEN_TB_SALES_IDNO TO %1").arg(FillRows));
    execute(db, QStringLiteral("CREATE SEQUENCE ZB_BENCH_FILL"));
    execute(db, QStringLiteral("ALTER SEQUENCE ZB_BENCH_FILL RESTART WITH %1").arg(fillStamp(withSales)));
    return db;
}

bool holdsTheFill(FbConnection &db, bool withSales)
{
    try {
        db = TestDatabase::connect(aliasOf(withSales));
    } catch (const FbError &) {
        return false; // no database yet
    }
    try {
        if (scalar(db, QStringLiteral("SELECT GEN_ID(ZB_BENCH_FILL, 0) FROM RDB$DATABASE")) != fillStamp(withSales))
            return false;
    } catch (const FbError &) {
        return false; // not filled by this program
    }
    // Rows written by earlier runs go; what is left must be the fill.
    execute(db, QStringLiteral("DELETE FROM TB_SALES WHERE SALESIDNO > %1").arg(FillRows));
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 0")) == Students
        && scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")) == (withSales ? FillRows : 0);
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

} // namespace

QString aliasOf(bool withSales)
{
    return withSales ? QStringLiteral("zbbench") : QStringLiteral("zbbench_empty");
}

QString cardOf(int student)
{
    return QStringLiteral("%1").arg(3000000000LL + student);
}

int studentOf(int visit)
{
    return int((qint64(visit) * Stride) % Students) + 1;
}

FbConnection open(bool withSales)
{
    FbConnection db;
    if (holdsTheFill(db, withSales))
        return db;
    db.close(); // a database still attached cannot be dropped
    return fill(withSales);
}

void execute(FbConnection &db, const QString &sql, const QVariantList &params)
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

int periodOf(Case c)
{
    return c == Case::SecondMeal ? mpLunch : mpBreakfast;
}

int expectedVerdict(Case c)
{
    return c == Case::Refused ? int(ckAlreadyServed) : int(ckServed);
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

} // namespace BenchDatabase
