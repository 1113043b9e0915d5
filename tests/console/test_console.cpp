// The admin console's rules without a window, against the real server: the roster as read and
// searched, saved and deleted students, the meal history, today's board, opening a student for
// editing and the operator's rights.
#include "ConsoleRights.h"
#include "ConsoleRoster.h"
#include "FbError.h"
#include "FbTransaction.h"
#include "Statements.h"
#include "StudentEditStart.h"
#include "StudentHistory.h"
#include "TestDatabase.h"
#include "TodayBoard.h"

#include <QTest>

namespace {
// The database under this alias is recreated once for the class and dropped in cleanupTestCase.
const QString Alias = QStringLiteral("zbtest_console");

// Returns the first column of the first row as an int. If the query returns no row, value() yields
// an empty variant, which converts to 0.
int count(FbConnection &db, const QString &sql)
{
    return SelectRows(db, sql).value(0).value(0).toInt();
}

// Sorting lets the test compare against fixed lists whatever order the roster keeps.
QStringList stdNos(const QList<Student> &students)
{
    QStringList numbers;
    for (const Student &student : students)
        numbers << student.STDNO;
    numbers.sort();
    return numbers;
}

// CARDNO is "C" plus the number, and CUSTNAME is a marker name. savedStudents uses that name to
// tell the saved copy from the one read from the database.
Student saved(int id, const QString &stdNo, int dormancy)
{
    Student student = ConsoleRoster::blankStudent();
    student.CUSTOMERIDNO = id;
    student.STDNO = stdNo;
    student.CARDNO = QStringLiteral("C") + stdNo;
    student.CUSTNAME = QStringLiteral("저장됨");
    student.DORMANCY = dormancy;
    return student;
}
} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private:
    // A single connection shared by every test function. Tests that need a competing session open
    // a second one.
    FbConnection m_db;

private slots:
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }

    // QtTest calls init before each test function and before each data row. Every case therefore
    // starts from the same five students and five meal rows.
    void init()
    {
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        // Four active students and a dormant one.
        const char *const students[][4] = {{"101", "C101", "김민준", "0"}, {"10", "C10", "이서연", "0"},
                                           {"102", "O'1", "김하늘", "0"},  {"103", "C103", "박지호", "0"},
                                           {"104", "C104", "김휴면", "1"}};
        // The id is incremented before use, so the students get ids 1 to 5 in array order: 101,
        // 10, 102, 103 and the dormant 104.
        int id = 0;
        for (const auto &s : students)
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN, DORMANCY, MEMO1)"
                                                  " VALUES (?, ?, ?, ?, 1, ?, ?)"),
                             {++id, QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]),
                              QString::fromUtf8(s[3]).toInt(), QStringLiteral("메모 %1").arg(id)});
        // Today: two breakfasts and a lunch; three earlier days for student 1.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH)"
                                              " VALUES (1, 1, CURRENT_DATE, '월', '07:30:00', 1, '12:00:00', 1)"));
        // Student 2 ("10") has one meal row: today's breakfast. Student 1 ends up with four rows:
        // 1, 11, 12 and 13.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST)"
                                              " VALUES (2, 2, CURRENT_DATE, '월', '07:40:00', 1)"));
        for (int day = 1; day <= 3; ++day)
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH) VALUES (?, 1, ?, '화', 1)"),
                             {10 + day, QDate::currentDate().addDays(-day)});
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    // Each search starts from the roster as read, so only the last one counts.
    void searches_data()
    {
        QTest::addColumn<int>("firstKind");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // The enum values are stored as ints in the data columns and cast back when searching.
        const int stdNo = int(RosterSearch::StdNo), cardNo = int(RosterSearch::CardNo), name = int(RosterSearch::Name);
        // "10" finds only "10", not 101, 102 or 103, so a student-number search matches the whole
        // number.
        QTest::newRow("whole student number") << name << "" << stdNo << "10" << QStringList{"10"};
        QTest::newRow("name contains") << name << "" << name << "김" << QStringList{"101", "102"};
        QTest::newRow("card with a quote") << name << "" << cardNo << "O'1" << QStringList{"102"};
        // A "%" search finds nothing, because no name contains that character and it is not
        // treated as a wildcard.
        QTest::newRow("percent is literal") << name << "" << name << "%" << QStringList();
        QTest::newRow("after a search that found none") << stdNo << "999" << name << "김" << QStringList{"101", "102"};
        QTest::newRow("narrower first search forgotten") << stdNo << "10" << name << "박" << QStringList{"103"};
        QTest::newRow("empty text: everyone") << name << "김" << name << "" << QStringList{"10", "101", "102", "103"};
    }

    void searches()
    {
        QFETCH(int, firstKind);
        QFETCH(QString, firstText);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        ConsoleRoster roster;
        roster.read(m_db);
        QCOMPARE(stdNos(roster.shown()), (QStringList{"10", "101", "102", "103"})); // the dormant one is not read
        roster.search(RosterSearch(firstKind), firstText);
        roster.search(RosterSearch(kind), text);
        QCOMPARE(stdNos(roster.shown()), shown);
        // all() keeps the four students read, whatever the search shows.
        QCOMPARE(roster.all().size(), 4);
        QCOMPARE(roster.shownRows().size(), shown.size());
    }

    // A grid row names its student by the student number, whichever way the grid is sorted;
    // a student the search hides is not found.
    void findingAShownStudent()
    {
        ConsoleRoster roster;
        roster.read(m_db);
        roster.search(RosterSearch::Name, QStringLiteral("김"));
        // Under the search for "김", the shown students are 101 and 102. "102" is student 3, whose
        // card is "O'1".
        const Student *found = roster.shownByStdNo(QStringLiteral("102"));
        QVERIFY(found);
        QCOMPARE(found->CUSTOMERIDNO, 3);
        QCOMPARE(found->MEMO1, QStringLiteral("메모 3"));
        // "10" is read but hidden by the search, so this lookup only covers shown students.
        QVERIFY(!roster.shownByStdNo(QStringLiteral("10")));
        // "1" is a prefix of the shown "101", yet it finds nothing.
        QVERIFY(!roster.shownByStdNo(QStringLiteral("1"))); // whole numbers only
        const QVariantList row = roster.shownRows().value(0);
        // Each grid row has 16 cells. Cell 0 holds the student number and cell 2 the name.
        QCOMPARE(row.size(), 16);
        QCOMPARE(row.value(0).toString(), roster.shown().value(0).STDNO);
        QCOMPARE(row.value(2).toString(), roster.shown().value(0).CUSTNAME);
    }

    // A saved student replaces its row or is added, in the roster and the shown rows alike; saved
    // dormant, it leaves both. Nothing is read again.
    void savedStudents_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("stdNo");
        QTest::addColumn<int>("dormancy");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("edited, shown") << 3 << "102" << 0 << QStringList{"10", "101", "102", "103"}
                                       << QStringList{"101", "102"};
        // The id decides which row is replaced. Student 3 renumbered to 202 drops "102" and adds
        // "202" in both lists.
        QTest::newRow("renumbered") << 3 << "202" << 0 << QStringList{"10", "101", "103", "202"}
                                    << QStringList{"101", "202"};
        // Student 4 saved under the marker name no longer matches the search text, yet "103" joins
        // the shown list. The search is not applied again to a saved student.
        QTest::newRow("edited, hidden by the search") << 4 << "103" << 0 << QStringList{"10", "101", "102", "103"}
                                                      << QStringList{"101", "102", "103"};
        QTest::newRow("new") << 9 << "201" << 0 << QStringList{"10", "101", "102", "103", "201"}
                             << QStringList{"101", "102", "201"};
        // Saving student 3 as dormant removes "102" from both lists.
        QTest::newRow("made dormant") << 3 << "102" << 1 << QStringList{"10", "101", "103"} << QStringList{"101"};
        QTest::newRow("new and dormant") << 9 << "201" << 1 << QStringList{"10", "101", "102", "103"}
                                         << QStringList{"101", "102"};
    }

    void savedStudents()
    {
        QFETCH(int, id);
        QFETCH(QString, stdNo);
        QFETCH(int, dormancy);
        QFETCH(QStringList, all);
        QFETCH(QStringList, shown);
        ConsoleRoster roster;
        roster.read(m_db);
        roster.search(RosterSearch::Name, QStringLiteral("김"));
        // Every row's expected `all` list still holds "10" after this delete, because putSaved
        // does not read the database.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 2")); // unseen until read
        roster.putSaved(saved(id, stdNo, dormancy));
        QCOMPARE(stdNos(roster.all()), all);
        QCOMPARE(stdNos(roster.shown()), shown);
        // Only the two dormant rows may leave the saved student out of the shown list.
        if (const Student *student = roster.shownByStdNo(stdNo))
            QCOMPARE(student->CUSTNAME, QStringLiteral("저장됨"));
        else
            QCOMPARE(dormancy, 1);
    }

    void aNewStudentStartsBlank()
    {
        const Student blank = ConsoleRoster::blankStudent();
        // Id 0 marks a student the database has not stored yet.
        QCOMPARE(blank.CUSTOMERIDNO, 0);
        // The three meal flags start null rather than 0.
        for (const QVariant &meal : {blank.MONYN, blank.LUNYN, blank.DINYN})
            QVERIFY(meal.isNull());
        for (const QString &days : {blank.MONYOIL, blank.LUNYOIL, blank.DINYOIL})
            QCOMPARE(days, QStringLiteral("월화수목금토일"));
        // DORMANCY is an explicit 0, not a null.
        QCOMPARE(blank.DORMANCY.toInt(), 0);
        QVERIFY(!blank.DORMANCY.isNull());
    }

    void deletingAStudentDeletesTheirMeals()
    {
        ConsoleRoster roster;
        roster.read(m_db);
        roster.search(RosterSearch::Name, QStringLiteral("김"));
        // Student 1 is "101", and init gave it four meal rows.
        roster.removeWithMeals(m_db, 1);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 1")), 0);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1")), 0);
        // The roster drops the removed student from the shown and full lists without reading the
        // database again.
        QCOMPARE(stdNos(roster.shown()), QStringList{"102"});
        QCOMPARE(stdNos(roster.all()), (QStringList{"10", "102", "103"}));
    }

    // A meal row another connection holds: neither the student nor any meal goes, and the
    // roster in memory keeps the student.
    void aFailedDeleteLeavesBoth()
    {
        ConsoleRoster roster;
        roster.read(m_db);
        FbConnection station = TestDatabase::connect(Alias);
        FbTransaction holding = station.startTransaction();
        // The uncommitted update on row 12, one of student 1's meals, keeps that row locked for
        // this second connection until the rollback.
        station.executeImmediate(holding, QStringLiteral("UPDATE TB_SALES SET DINNER = 0 WHERE SALESIDNO = 12"));
        QVERIFY_THROWS_EXCEPTION(FbError, roster.removeWithMeals(m_db, 1));
        holding.rollback();
        // 4 is every meal row init gave student 1, and 1 is the student itself.
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 1")), 4);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1")), 1);
        QVERIFY(roster.shownByStdNo(QStringLiteral("101")));
        QCOMPARE(roster.all().size(), 4);
    }

    void mealHistory()
    {
        StudentHistory history;
        history.read(m_db, 1);
        // Student 1 has today's meal row and three earlier lunches.
        QCOMPARE(history.records().size(), 4);
        const QList<QVariantList> rows = history.rows();
        QCOMPARE(rows.size(), 4);
        // Each history row has 8 cells. Cell 0 is the date and cell 2 the breakfast time.
        QCOMPARE(rows[0].size(), 8);
        QCOMPARE(rows[0][0].toDate(), QDate::currentDate()); // newest first
        QCOMPARE(rows[0][2].toTime(), QTime(7, 30));
        // The oldest row, three days back, is a lunch recorded without a time.
        QCOMPARE(rows[3][0].toDate(), QDate::currentDate().addDays(-3));
        QVERIFY(rows[3][2].isNull()); // no breakfast time: an empty cell, not 00:00:00
        QVERIFY(rows[3][4].isNull());

        // A day of the history names its row; a day it does not hold deletes nothing.
        QVERIFY(history.removeDay(m_db, QDate::currentDate().addDays(-2)));
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SALESIDNO = 12")), 0);
        QVERIFY(!history.removeDay(m_db, QDate::currentDate().addDays(-9)));
        // Init made five meal rows. Removing row 12 leaves 4, so the call for a day nine days back
        // deleted nothing.
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")), 4);

        // Read again for another student: only theirs; none at all for a student without meals.
        history.read(m_db, 2);
        QCOMPARE(history.records().size(), 1);
        // The day before yesterday's row belongs to student 1. A history read for student 2 does
        // not hold it, so nothing is removed.
        QVERIFY(!history.removeDay(m_db, QDate::currentDate().addDays(-1)));
        // Student 4 has no meal rows.
        history.read(m_db, 4);
        QVERIFY(history.isEmpty());
        QVERIFY(history.rows().isEmpty());
    }

    void todayBoard()
    {
        // The empty board needs no database.
        const TodayBoard empty = TodayBoard::empty();
        QVERIFY(empty.rows.isEmpty());
        QCOMPARE(empty.total, QStringLiteral("합계 : 0 명"));

        // A dinner for student 3 ("102") adds a third row for today.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, DINNERTIME, DINNER)"
                                              " VALUES (20, 3, CURRENT_DATE, '월', '18:00:00', 1)"));
        const TodayBoard board = TodayBoard::read(m_db);
        // Today's rows are 20, 1 and 2. The three earlier lunches of student 1 are left out.
        QCOMPARE(board.rows.size(), 3); // today only, newest meal row first
        QCOMPARE(board.rows[0].size(), 14);
        // Cell 8 is the student number and cell 10 the name on the board's 14-cell rows.
        QCOMPARE(board.rows[0][8].toString(), QStringLiteral("102"));
        QCOMPARE(board.rows[0][10].toString(), QStringLiteral("김하늘"));
        QCOMPARE(board.rows[2][0].toDate(), QDate::currentDate());
        // The last row is meal row 1, with breakfast at 07:30.
        QCOMPARE(board.rows[2][2].toTime(), QTime(7, 30));
        QCOMPARE(board.breakfast, QStringLiteral("아침 : 2 명"));
        QCOMPARE(board.lunch, QStringLiteral("점심 : 1 명"));
        QCOMPARE(board.dinner, QStringLiteral("저녁 : 1 명"));
        // The total counts meals, not rows: 2 breakfasts + 1 lunch + 1 dinner = 4, across 3 rows.
        QCOMPARE(board.total, QStringLiteral("합계 : 4 명"));
    }

    // The row as stored now is edited, held against other consoles; a held or deleted student
    // is refused with nothing held.
    void openingAStudentForEditing()
    {
        ConsoleRoster roster;
        roster.read(m_db);
        // A copy taken before the database changes, standing in for what the grid showed.
        const Student shown = *roster.shownByStdNo(QStringLiteral("101"));
        // Another console changes the name after the roster was read.
        ExecuteStatement(m_db, QStringLiteral("UPDATE TB_CUSTOMER SET CUSTNAME = '다른 콘솔' WHERE CUSTOMERIDNO = 1"));
        {
            StudentEditStart start = StudentEditStart::open(m_db, shown);
            QCOMPARE(start.outcome, StudentEditStart::Outcome::Opened);
            // Opening returns the stored name, not the name in the copy that was passed in.
            QCOMPARE(start.student.CUSTNAME, QStringLiteral("다른 콘솔"));
            QVERIFY(start.lock && start.lock->isHeld());

            FbConnection other = TestDatabase::connect(Alias);
            // A second connection asking for the same student is refused while the first lock is
            // held.
            StudentEditStart second = StudentEditStart::open(other, shown);
            QCOMPARE(second.outcome, StudentEditStart::Outcome::HeldElsewhere);
            QVERIFY(!second.lock);
        }
        StudentEditStart again = StudentEditStart::open(m_db, shown); // freed with the first
        QCOMPARE(again.outcome, StudentEditStart::Outcome::Opened);
        // Resetting the lock releases the student before the next case.
        again.lock.reset();

        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 4"));
        // The roster still holds "103" in memory, but student 4 is gone from the database.
        const StudentEditStart gone = StudentEditStart::open(m_db, *roster.shownByStdNo(QStringLiteral("103")));
        QCOMPARE(gone.outcome, StudentEditStart::Outcome::Deleted);
        QVERIFY(!gone.lock);
    }

    void rights_data()
    {
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("grade");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("refused");
        // These names are allowed in every row, even when not connected. "NotARuledName" shows
        // that a name outside the rules is allowed too.
        const QStringList always{"MenuProgram", "MenuData", "N13", "MenuHelp", "MenuQuit", "MenuAbout",
                                 "MenuUtilDownload", "MenuUpdate", "MenuHorvikHomepage", "MenuVisitFix",
                                 "MenuStatusFix", "MenuCustFix", "NotARuledName"};
        // Allowed only at grade 1.
        const QStringList gradeOne{"MenuDataBackup", "MenuDeleteVisit", "MenuAddLogData", "MenuDataAddLogData",
                                   "btnDelete"};
        // Allowed at grades 1 and 0, refused at 2, 3 and 4.
        const QStringList upToOne{"MenuReport", "MenuLoadStudentList", "N14"};
        // Allowed at every grade while connected, except that grade 4 loses the first entry,
        // "MenuLogOff", through mid(1).
        const QStringList connected{"MenuLogOff", "btnStatusRefresh", "btnOpen", "btnAdd", "btnEdit", "edtSTDNo",
                                    "edtCardNo", "edtName"};
        // N15 is allowed at grades 1, 2 and 0 and refused at 3, at 4 and when not connected.
        QTest::newRow("grade 1") << true << 1 << always + gradeOne + upToOne + connected + QStringList{"N15"}
                                 << QStringList();
        QTest::newRow("grade 2") << true << 2 << always + connected + QStringList{"N15"} << gradeOne + upToOne;
        QTest::newRow("grade 3") << true << 3 << always + connected << gradeOne + upToOne + QStringList{"N15"};
        QTest::newRow("grade 4") << true << 4 << always + connected.mid(1) << gradeOne + upToOne
                                        + QStringList{"N15", "MenuLogOff"};
        QTest::newRow("grade 0") << true << 0 << always + connected + upToOne + QStringList{"N15"} << gradeOne;
        // Not connected, only the names in `always` remain allowed, whatever the grade.
        QTest::newRow("not connected") << false << 1 << always << gradeOne + upToOne + connected + QStringList{"N15"};
    }

    void rights()
    {
        QFETCH(bool, usable);
        QFETCH(int, grade);
        QFETCH(QStringList, allowed);
        QFETCH(QStringList, refused);
        const ConsoleRights rights(usable, grade);
        for (const QString &name : allowed)
            QVERIFY2(rights.allows(name), qPrintable(name + " should be allowed"));
        for (const QString &name : refused)
            QVERIFY2(!rights.allows(name), qPrintable(name + " should be refused"));
        // Every ruled name is in one of the lists, once.
        QStringList named = ConsoleRights::names();
        named.removeDuplicates();
        // The sizes match only if names() repeats no name.
        QCOMPARE(named.size(), ConsoleRights::names().size());
        // A ruled name that some row does not list in either `allowed` or `refused` fails here.
        for (const QString &name : named)
            QVERIFY2(allowed.contains(name) || refused.contains(name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
