// The meal check engine against a database made by the creation script.
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"
#include "MealCheckEngine.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

#include <atomic>
#include <barrier>
#include <thread>

namespace {
// Every connection in this file, including the extra station, console and stuck connections, opens
// this alias, so they all share the database that initTestCase recreates and cleanupTestCase
// drops.
const QString Alias = QStringLiteral("zbtest_mealcheck");
// All seven weekday syllables, Monday to Sunday, so a list holding it covers whatever weekday a
// check falls on.
const QString EveryDay = QStringLiteral("월화수목금토일");

// Each field feeds one placeholder of addStudent's insert. The defaults give an active student
// enrolled for lunch every day, so most tests set only id, card and student number.
struct Student
{
    int id;
    QString cardNo;
    QString stdNo;
    int lunchFlag = 1;
    QVariant lunchDays = EveryDay; // a null variant stores NULL
    int dormancy = 0;
};


// Grade '2', classroom '3반', class number 17 and the name 학생<id> are fixed here, and verdicts
// reads them back. Breakfast and dinner are always enrolled for every day; only the lunch flag,
// lunch list and dormancy vary.
void addStudent(FbConnection &db, const Student &s)
{
    ExecuteStatement(db, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, MONYOIL,"
        " LUNYN, LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (?, ?, ?, ?, '2', '3반', 17, 1, ?, ?, ?, 1, ?, ?)"),
            {s.id, s.stdNo, s.cardNo, QStringLiteral("학생%1").arg(s.id), EveryDay, s.lunchFlag, s.lunchDays,
             EveryDay, s.dormancy});
}

// Today's meal rows of a student: "BREAKFAST LUNCH DINNER SYOIL" and 1 or 0 for each meal's time being set.
QStringList mealRows(FbConnection &db, int customerId, const QString &dateSql = QStringLiteral("CURRENT_DATE"))
{
    // The transaction is opened per call, so each call reads the rows as they stand after the
    // engine's earlier checks.
    FbTransaction transaction = db.startTransaction();
    // dateSql is spliced into the statement text rather than bound, so callers pass an SQL
    // expression such as CURRENT_DATE, not a value.
    FbStatement select(transaction, QStringLiteral(
        "SELECT BREAKFAST, LUNCH, DINNER, SYOIL, BREAKFASTTIME IS NOT NULL, LUNCHTIME IS NOT NULL,"
        " DINNERTIME IS NOT NULL FROM TB_SALES WHERE SCUSTIDNO = ? AND SDATE = %1").arg(dateSql));
    select.setInt(0, customerId);
    select.open(transaction);
    QStringList rows;
    while (select.fetch()) {
        QStringList fields;
        for (int c = 0; c < select.columnCount(); ++c)
            fields << select.asString(c);
        // A dinner-only row on a Tuesday, for example, reads "0 0 1 화 0 0 1".
        rows << fields.join(QLatin1Char(' '));
    }
    return rows;
}

QString today()
{
    // Gives the syllable for the machine's current date. Tests use it both to build expected rows
    // and to remove today from a weekday list.
    return KoreanWeekdayOf(QDate::currentDate());
}
} // namespace

// QtTest runs init before every test function and initTestCase once, so each test starts on the
// same recreated database with empty student and meal tables.
class TestMealCheck : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
    }

    void init()
    {
        // Meal rows go before students, so each test starts with no students and no meal rows, and
        // ids such as 1 and cards such as CARD1 can be reused by every test.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    }

    void cleanupTestCase()
    {
        // The test's own attachment is closed before the database is dropped.
        m_db.close();
        TestDatabase::drop(Alias);
    }

    // Each row gives the lunch flag, lunch weekday list and dormancy of one student, and the
    // verdict a lunch check today must give.
    void verdicts_data()
    {
        QTest::addColumn<int>("lunchFlag");
        QTest::addColumn<QVariant>("lunchDays");
        QTest::addColumn<int>("dormancy");
        QTest::addColumn<int>("verdict");
        // If today is 수, this is "월화목금토일", which covers every day except the one the check runs
        // on.
        const QString notToday = QString(EveryDay).remove(today());
        QTest::newRow("served") << 1 << QVariant(EveryDay) << 0 << int(ckServed);
        QTest::newRow("only today") << 1 << QVariant(today()) << 0 << int(ckServed);
        // With the lunch flag 0 the verdict is not-signed-up, whether the list covers every day or
        // is NULL.
        QTest::newRow("not signed up, every day") << 0 << QVariant(EveryDay) << 0 << int(ckNotSignedUp);
        QTest::newRow("not signed up, no days") << 0 << QVariant() << 0 << int(ckNotSignedUp);
        QTest::newRow("every day but today") << 1 << QVariant(notToday) << 0 << int(ckWrongWeekday);
        // An enrolled student whose list is empty or NULL gets wrong-weekday, not not-signed-up.
        QTest::newRow("empty weekday list") << 1 << QVariant(QString()) << 0 << int(ckWrongWeekday);
        QTest::newRow("NULL weekday list") << 1 << QVariant() << 0 << int(ckWrongWeekday);
        // A dormant student is reported as an unknown card, and studentFound is false, so no
        // student fields are compared.
        QTest::newRow("dormant") << 1 << QVariant(EveryDay) << 1 << int(ckUnknownCard);
    }

    void verdicts()
    {
        QFETCH(int, lunchFlag);
        QFETCH(QVariant, lunchDays);
        QFETCH(int, dormancy);
        QFETCH(int, verdict);
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1"), lunchFlag, lunchDays, dormancy});
        MealCheckEngine engine(m_db);

        const CheckResult result = engine.CheckCard(QStringLiteral("CARD1"), mpLunch);
        QCOMPARE(result.verdict, verdict);
        QVERIFY(result.errorText.isEmpty());
        // studentFound is expected for every verdict except an unknown card, refusals included.
        QCOMPARE(result.studentFound, verdict != ckUnknownCard);
        if (result.studentFound) {
            QCOMPARE(result.student.StdNo, QStringLiteral("S1"));
            QCOMPARE(result.student.Grade, QStringLiteral("2"));
            QCOMPARE(result.student.ClassRoom, QStringLiteral("3반"));
            // The class number is inserted as the integer 17 but must come back as the text "17".
            QCOMPARE(result.student.ClassNo, QStringLiteral("17"));
            QCOMPARE(result.student.CustName, QStringLiteral("학생1"));
        }
        // Only a served meal writes anything.
        QCOMPARE(mealRows(m_db, 1).size(), verdict == ckServed ? 1 : 0);
    }

    // None of these may match CARD1: quote-breaking text, statement text, Korean text, a
    // 200-character value, and CARD1 followed by a blank and more text.
    void oddCardNumbersAreUnknownCards_data()
    {
        QTest::addColumn<QString>("cardNo");
        QTest::newRow("quote") << QStringLiteral("CARD1' OR '1'='1");
        QTest::newRow("sql") << QStringLiteral("1; DELETE FROM TB_CUSTOMER");
        QTest::newRow("korean") << QStringLiteral("카드번호");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('9'));
        QTest::newRow("trailing blank") << QStringLiteral("CARD1 x");
    }

    void oddCardNumbersAreUnknownCards()
    {
        QFETCH(QString, cardNo);
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        MealCheckEngine engine(m_db);
        const CheckResult result = engine.CheckCard(cardNo, mpLunch);
        QCOMPARE(result.verdict, int(ckUnknownCard));
        QVERIFY(!result.studentFound);
        // CARD1 is still served after the odd value, so the odd card neither matched the row nor
        // removed it.
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpLunch).verdict, int(ckServed));
    }

    void firstMealInsertsTheDaysRow()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        MealCheckEngine engine(m_db);
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpDinner).verdict, int(ckServed));
        // The first check of the day inserts one row with only DINNER set to 1 and only DINNERTIME
        // filled, and SYOIL holds today's syllable.
        QCOMPARE(mealRows(m_db, 1), QStringList{QStringLiteral("0 0 1 %1 0 0 1").arg(today())});
    }

    void laterMealsUpdateTheSameRow()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        MealCheckEngine engine(m_db);
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpBreakfast).verdict, int(ckServed));
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpLunch).verdict, int(ckServed));
        // Still one row after two meals, so the lunch check updated the breakfast row instead of
        // inserting a second one.
        QCOMPARE(mealRows(m_db, 1), QStringList{QStringLiteral("1 1 0 %1 1 1 0").arg(today())});
    }

    void secondMealOfAPeriodIsRefusedAndWritesNothing()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        MealCheckEngine engine(m_db);
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpBreakfast).verdict, int(ckServed));
        // Captures id, breakfast time to the millisecond and flag for every row. Together with the
        // wait below, any rewrite of the row would show up as a difference.
        const auto snapshot = [this] {
            FbTransaction transaction = m_db.startTransaction();
            FbStatement select(transaction, QStringLiteral("SELECT SALESIDNO, BREAKFASTTIME, BREAKFAST FROM TB_SALES"));
            select.open(transaction);
            QStringList rows;
            while (select.fetch())
                rows << select.asString(0) + select.asTime(1).toString(QStringLiteral("hh:mm:ss.zzz")) + select.asString(2);
            return rows;
        };
        const QStringList before = snapshot();
        QTest::qWait(20); // a rewritten time would differ
        const CheckResult again = engine.CheckCard(QStringLiteral("CARD1"), mpBreakfast);
        QCOMPARE(again.verdict, int(ckAlreadyServed));
        // A refusal still returns the student, so a station can show whose card it was.
        QCOMPARE(again.student.StdNo, QStringLiteral("S1"));
        QCOMPARE(snapshot(), before);
    }

    void givenMomentUsesItsDateTimeAndWeekday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("verdict");
        // 2026-12-14 is a Monday.
        const QString names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        // Served only on Monday, Wednesday and Friday, the syllables in the test's list "금, 월/수".
        // The weekend rows check that those days are not in it.
        const int verdicts[] = {ckServed, ckWrongWeekday, ckServed, ckWrongWeekday, ckServed, ckWrongWeekday, ckWrongWeekday};
        for (int day = 0; day < 7; ++day)
            QTest::newRow(qPrintable(names[day])) << QDate(2026, 12, 14).addDays(day) << verdicts[day];
    }

    void givenMomentUsesItsDateTimeAndWeekday()
    {
        QFETCH(QDate, date);
        QFETCH(int, verdict);
        // Syllables in any order, with separators between them.
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1"), 1, QStringLiteral("금, 월/수")});
        MealCheckEngine engine(m_db);
        // checkAt supplies the date and time itself, so the stored row must carry that date, that
        // date's weekday syllable and 12:30:05, not the clock's values.
        QCOMPARE(engine.checkAt(QStringLiteral("CARD1"), date, QTime(12, 30, 5), mpLunch).verdict, verdict);
        // A refusal writes no row, so there is nothing to read back.
        if (verdict != ckServed)
            return;
        FbTransaction transaction = m_db.startTransaction();
        FbStatement select(transaction, QStringLiteral("SELECT SDATE, SYOIL, LUNCHTIME, LUNCH FROM TB_SALES"));
        select.open(transaction);
        QVERIFY(select.fetch());
        QCOMPARE(select.asDate(0), date);
        QCOMPARE(select.asString(1), KoreanWeekdayOf(date));
        QCOMPARE(select.asTime(2), QTime(12, 30, 5));
        QCOMPARE(select.asInt(3), 1);
        // Ten minutes later on the same given date, the stored lunch makes the second check a
        // refusal.
        QCOMPARE(engine.checkAt(QStringLiteral("CARD1"), date, QTime(12, 40), mpLunch).verdict, int(ckAlreadyServed));
    }

    void restPeriodCountsAsNotSignedUp()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        MealCheckEngine engine(m_db);
        // The student is enrolled for all three meals every day, yet a check in the rest period
        // gives not-signed-up.
        QCOMPARE(engine.checkAt(QStringLiteral("CARD1"), QDate(2026, 12, 14), QTime(7, 0), mpRest).verdict,
                 int(ckNotSignedUp));
    }

    // Fifty students, each checked for lunch by eight threads at once, each thread on its own
    // connection. Exactly one check per student may be served and the other seven refused, leaving
    // a single meal row.
    void sameCardAtEightStationsRecordsOneMeal()
    {
        constexpr int Stations = 8;
        constexpr int Rounds = 50;
        for (int round = 1; round <= Rounds; ++round) {
            addStudent(m_db, {round, QStringLiteral("RACE%1").arg(round), QStringLiteral("R%1").arg(round)});
            // Every other student already had breakfast, so the race is on the update as well as the insert.
            if (round % 2 == 0)
                ExecuteStatement(m_db, QStringLiteral(
                    "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFAST) VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), ?, CURRENT_DATE, ?, 1)"),
                        {round, today()});
        }

        std::vector<FbConnection> connections(Stations);
        for (FbConnection &connection : connections)
            connection = TestDatabase::connect(Alias);
        // Slot (round - 1) * Stations + station; round 3 at station 5 is 2 * 8 + 5 = 21. Each
        // thread writes only its own slots, and the vector is read only after every join.
        std::vector<int> verdicts(Stations * Rounds);
        std::barrier sync(Stations);
        std::vector<std::thread> threads;
        for (int station = 0; station < Stations; ++station) {
            threads.emplace_back([&, station] {
                MealCheckEngine engine(connections[size_t(station)]);
                for (int round = 1; round <= Rounds; ++round) {
                    // All eight threads must arrive before any of them checks this round's card,
                    // so the checks of one card start together. A thread reaches the next round's
                    // barrier only after its previous check has ended.
                    sync.arrive_and_wait();
                    verdicts[size_t((round - 1) * Stations + station)] =
                        engine.CheckCard(QStringLiteral("RACE%1").arg(round), mpLunch).verdict;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();

        for (int round = 1; round <= Rounds; ++round) {
            const auto first = verdicts.begin() + (round - 1) * Stations;
            QCOMPARE(std::count(first, first + Stations, int(ckServed)), 1);
            QCOMPARE(std::count(first, first + Stations, int(ckAlreadyServed)), Stations - 1);
            const QStringList rows = mealRows(m_db, round);
            QCOMPARE(rows.size(), 1);
            // Even rounds had a breakfast row inserted beforehand, so they must read "1 1 0"; odd
            // rounds must read "0 1 0". On failure the row itself is printed.
            QVERIFY2(rows[0].startsWith(round % 2 == 0 ? QStringLiteral("1 1 0") : QStringLiteral("0 1 0")), qPrintable(rows[0]));
        }
    }

    // A console locks student 1's row and changes its name without committing. The engine, with a
    // one-second lock timeout, must still serve at once and report the committed name.
    void studentBeingEditedIsStillCheckedAtOnce()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        FbConnection console = TestDatabase::connect(Alias);
        FbTransaction editing = console.startTransaction(FbTransactionOptions::readCommitted(0));
        FbStatement lock(editing, QStringLiteral("SELECT CUSTOMERIDNO FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1 WITH LOCK"));
        lock.open(editing);
        QVERIFY(lock.fetch());
        console.executeImmediate(editing, QStringLiteral("UPDATE TB_CUSTOMER SET CUSTNAME = '수정중' WHERE CUSTOMERIDNO = 1"));

        MealCheckEngine engine(m_db, {/*lockTimeoutSeconds*/ 1});
        const CheckResult result = engine.CheckCard(QStringLiteral("CARD1"), mpLunch);
        QCOMPARE(result.verdict, int(ckServed));
        QCOMPARE(result.student.CustName, QStringLiteral("학생1")); // the committed name
        // Rolling back drops the uncommitted name and releases the lock before the console
        // connection goes away.
        editing.rollback();
    }

    void mealRowHeldByAStuckStationGivesAnErrorNotAHang_data()
    {
        QTest::addColumn<QString>("stuckSql");
        QTest::newRow("row being updated") << QStringLiteral("UPDATE TB_SALES SET DINNER = 0 WHERE SCUSTIDNO = 1");
        // With explicit id 999, this writes student 1's row for today in a transaction that stays
        // open.
        QTest::newRow("row being inserted") << QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL) VALUES (999, 1, CURRENT_DATE, '월')");
    }

    // A row held by a live transaction (isql left open, a stuck station) costs two write attempts,
    // each ending with Firebird's update conflict after the lock wait, then the row-in-use text.
    void mealRowHeldByAStuckStationGivesAnErrorNotAHang()
    {
        QFETCH(QString, stuckSql);
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        addStudent(m_db, {2, QStringLiteral("CARD2"), QStringLiteral("S2")});
        MealCheckEngine engine(m_db, {/*lockTimeoutSeconds*/ 1});
        // Only the update case needs today's row to exist already, so breakfast is served first to
        // create it.
        if (stuckSql.startsWith(QLatin1String("UPDATE")))
            QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpBreakfast).verdict, int(ckServed));

        FbConnection stuck = TestDatabase::connect(Alias);
        FbTransaction holding = stuck.startTransaction();
        // holding stays uncommitted until the rollback below, so the row remains held through both
        // blocked write attempts.
        stuck.executeImmediate(holding, stuckSql);

        const CheckResult blocked = engine.CheckCard(QStringLiteral("CARD1"), mpLunch);
        QCOMPARE(blocked.verdict, int(ckDbError));
        QCOMPARE(blocked.errorText, QStringLiteral("다른 곳에서 사용 중인 자료입니다. 잠시 후 다시 시도하세요."));
        QCOMPARE(blocked.writeAttempts, 2);
        // The next student is served as usual.
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD2"), mpLunch).verdict, int(ckServed));
        holding.rollback();
        // Once the holding transaction is rolled back, the same card is served. This updates the
        // breakfast row in one case and inserts a fresh row in the other.
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpLunch).verdict, int(ckServed));
    }

    void lostAttachmentIsAnErrorAndANewOneWorks()
    {
        addStudent(m_db, {1, QStringLiteral("CARD1"), QStringLiteral("S1")});
        FbConnection station = TestDatabase::connect(Alias);
        // The engine is built on a separate connection so that m_db survives the removal of the
        // other attachments.
        MealCheckEngine engine(station);
        int observedLost = 0;
        // Counts only the reported errors that are flagged as a lost connection.
        engine.setErrorObserver([&observedLost](const FbError &error) { observedLost += error.isLostConnection(); });
        // A harmless first check shows the attachment works and leaves the observer count at zero.
        QCOMPARE(engine.CheckCard(QStringLiteral("NOBODY"), mpLunch).verdict, int(ckUnknownCard));

        // Deleting monitoring rows ends every attachment other than m_db's, including the
        // station's.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        const CheckResult lost = engine.CheckCard(QStringLiteral("CARD1"), mpLunch);
        QCOMPARE(lost.verdict, int(ckDbError));
        QVERIFY(!lost.errorText.isEmpty());
        QCOMPARE(observedLost, 1);

        // Reopening the same FbConnection object is enough: the engine built on it serves again
        // without being rebuilt.
        station.open(TestDatabase::params(Alias));
        QCOMPARE(engine.CheckCard(QStringLiteral("CARD1"), mpLunch).verdict, int(ckServed));
    }
};

QTEST_GUILESS_MAIN(TestMealCheck)
#include "test_mealcheck.moc"
