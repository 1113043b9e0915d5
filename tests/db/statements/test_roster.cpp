// The roster and meal-history statements shared by the windows.
#include "FbConnection.h"
#include "FbError.h"
#include "MealHistory.h"
#include "Roster.h"
#include "TestDatabase.h"

#include <QTest>

namespace {
const QString Alias = QStringLiteral("zbtest_roster");

// Builds an active student whose card number is the student number prefixed with "C", so "1001"
// gets "C1001"; passing dormancy 1 gives a student that load and refresh leave out.
Student student(int id, const QString &stdNo, int dormancy = 0)
{
    Student s;
    s.CUSTOMERIDNO = id;
    s.STDNO = stdNo;
    s.CARDNO = QStringLiteral("C") + stdNo;
    s.CUSTNAME = QStringLiteral("홍길동");
    s.MONYN = 1;
    s.MONYOIL = QStringLiteral("월화수목금토일");
    s.CLASSNO = QVariant(); // NULL must survive
    s.DORMANCY = dormancy;
    // The embedded single quotes check that the text comes back unchanged through insert and load.
    s.MEMO1 = QStringLiteral("메모 'quoted'");
    return s;
}
} // namespace

class TestRoster : public QObject
{
    Q_OBJECT

private:
    // One connection opened by initTestCase and shared by every test slot, so rows left by one
    // slot are still there for the next.
    FbConnection m_db;

private slots:
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }
    // The connection is closed before the database is dropped.
    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void rosterShowsActiveStudentsOnly()
    {
        // Each call hands out a new id, so first and first + 1 are reserved for the two inserts
        // below.
        const int first = Roster::nextId(m_db);
        QCOMPARE(Roster::nextId(m_db), first + 1);
        Roster::insert(m_db, student(first, QStringLiteral("1001")));
        Roster::insert(m_db, student(first + 1, QStringLiteral("1002"), 1));

        const QList<Student> roster = Roster::load(m_db);
        QCOMPARE(roster.size(), 1);
        QCOMPARE(roster[0].STDNO, QStringLiteral("1001"));
        QVERIFY(roster[0].CLASSNO.isNull());
        QCOMPARE(roster[0].MONYN.toInt(), 1);
        QCOMPARE(roster[0].MEMO1, QStringLiteral("메모 'quoted'"));
        // refresh returns an empty result for the dormant student, just as load leaves it out.
        QVERIFY(!Roster::refresh(m_db, first + 1)); // dormant

        Student changed = roster[0];
        changed.CUSTNAME = QStringLiteral("김영희");
        changed.CLASSNO = 12;
        Roster::update(m_db, changed, first);
        const auto refreshed = Roster::refresh(m_db, first);
        QVERIFY(refreshed);
        QCOMPARE(refreshed->CUSTNAME, QStringLiteral("김영희"));
        QCOMPARE(refreshed->CLASSNO.toInt(), 12);

        // A duplicate card number is refused by the database.
        Student twin = student(first + 2, QStringLiteral("1003"));
        // Reuses "C1001", the card of the student still on the roster.
        twin.CARDNO = changed.CARDNO;
        try {
            Roster::insert(m_db, twin);
            QFAIL("duplicate card accepted");
        } catch (const FbError &error) {
            QVERIFY(error.isUniqueViolation());
        }

        // After the only active student is removed the roster is empty, because the dormant one is
        // never listed.
        Roster::remove(m_db, first);
        QVERIFY(Roster::load(m_db).isEmpty());
    }

    void mealHistoryNewestFirst()
    {
        // Three rows for customer 77 on December 1 to 3; the lunch minute equals the day, so day 3
        // gets 12:03.
        for (int day = 1; day <= 3; ++day) {
            MealRecord record;
            record.SALESIDNO = day;
            record.SCUSTIDNO = 77;
            record.SDATE = QDate(2026, 12, day);
            record.SYOIL = QStringLiteral("화");
            record.LUNCHTIME = QTime(12, day, 0);
            record.LUNCH = 1;
            record.DINNER = QVariant();
            MealHistory::insert(m_db, record);
        }
        // load returns the newest date first, so index 0 is day 3 and index 2 is day 1.
        QList<MealRecord> history = MealHistory::load(m_db, 77);
        QCOMPARE(history.size(), 3);
        QCOMPARE(history[0].SDATE, QDate(2026, 12, 3));
        QCOMPARE(history[2].SDATE, QDate(2026, 12, 1));
        // Breakfast time was never set, so it reads back as an invalid QTime.
        QVERIFY(!history[0].BREAKFASTTIME.isValid());
        QVERIFY(history[0].DINNER.isNull());
        QCOMPARE(history[0].LUNCHTIME, QTime(12, 3, 0));

        // history[1] is the day 2 row, whose SALESIDNO is 2, the id that refresh and remove use
        // below.
        MealRecord edited = history[1];
        edited.BREAKFAST = 1;
        edited.BREAKFASTTIME = QTime(8, 0, 0);
        MealHistory::update(m_db, edited, edited.SALESIDNO);
        QCOMPARE(MealHistory::refresh(m_db, 77, 2)->BREAKFASTTIME, QTime(8, 0, 0));

        MealHistory::remove(m_db, 2);
        QVERIFY(!MealHistory::refresh(m_db, 77, 2));
        QCOMPARE(MealHistory::load(m_db, 77).size(), 2);
        // Customer 78 has no rows, so its history is empty.
        QVERIFY(MealHistory::load(m_db, 78).isEmpty());
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestRoster)
#include "test_roster.moc"
