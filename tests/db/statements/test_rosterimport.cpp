// Roster import on a real server: one transaction, all or nothing, and what stations see meanwhile.
#include "FbConnection.h"
#include "FbError.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "RosterImport.h"
#include "RosterStaging.h"
#include "SpreadsheetReader.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

namespace {
// Name of the test database that initTestCase recreates and cleanupTestCase drops.
const QString Alias = QStringLiteral("zbtest_rosterimport");

// Reads the full rows in stored column order and sorted by id, so whole-table snapshots can be
// compared directly. The indexes used below follow this list: 0 CUSTOMERIDNO, 1 STDNO, 11 to 16
// the three meal flags and their weekdays, 17 PICINDX, 18 DORMANCY, 19 MEMO1.
const QString AllStudents = QStringLiteral(
    "SELECT CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO, MAJOR, MONYN, MONYOIL,"
    " LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1 FROM TB_CUSTOMER ORDER BY CUSTOMERIDNO");

// Each seeded student takes its id from the generator and gets fixed grade, classroom and class
// number, no major, and all three meals on every weekday. The nine placeholders are, in order,
// STDNO, CARDNO, CUSTNAME, TEL, HP, FM, PICINDX, DORMANCY and MEMO1.
const QString Insert = QStringLiteral(
    "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO, MAJOR,"
    " MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1)"
    " VALUES (NEXT VALUE FOR GEN_TB_CUSTOMER_IDNO, ?, ?, ?, ?, ?, ?, '1', '1', 1, NULL, 1, '월화수목금토일', 1,"
    " '월화수목금토일', 1, '월화수목금토일', ?, ?, ?)");

// Three stored students: S12 (active, with contact data, picture and memo), 10102 (active) and
// 30209 (dormant, holding card D-CARD).
void seed(FbConnection &db)
{
    // Sales rows are emptied as well, so every test and data row begins with no meal records as
    // well as the same three students.
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES"));
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    // PICINDX 7, DORMANCY 0, the contact fields and the memo are the values
    // theSheetReplacesTheRoster expects the import to keep.
    ExecuteStatement(db, Insert, {"S12", "C-OLD-A", "김철수", "02-111-2222", "010-1111-2222", "M", 7, 0, "알레르기"});
    // Card 1000000002 is reused below: as a card taken by a student the sheet leaves out, and as a
    // card a station checks.
    ExecuteStatement(db, Insert, {"10102", "1000000002", "이민호", QVariant(), QVariant(), QVariant(), -1, 0, QVariant()});
    // Any sheet row giving D-CARD to another student collides with this dormant student's card.
    ExecuteStatement(db, Insert, {"30209", "D-CARD", "정수아", QVariant(), QVariant(), QVariant(), -1, 1, QVariant()});
}

// Builds the shortest sheet row used here: serial number, card, student number and name, in the
// same positions as the first four cells of the longer rows.
QStringList row(const char *serial, const char *card, const char *stdNo, const char *name)
{
    return {QString::fromUtf8(serial), QString::fromUtf8(card), QString::fromUtf8(stdNo), QString::fromUtf8(name)};
}

QList<StagedStudent> staged(const SheetRows &dataRows)
{
    // Staging refusing the rows stops the whole test run, because the tests in this file only feed
    // rows that are meant to stage.
    const RosterStaging::Result result = RosterStaging::stage(dataRows);
    if (result.failure)
        qFatal("staging failed: %s", qPrintable(result.failure->text));
    return result.rows;
}

QVariantList studentByNumber(FbConnection &db, const QString &stdNo)
{
    // section keeps the text before " ORDER BY", which turns the full query into "SELECT … FROM
    // TB_CUSTOMER"; the WHERE clause is then appended. The match is on the exact stored text,
    // which is why the test looks up "s12" after the import.
    const QList<QVariantList> rows = SelectRows(
        db, AllStudents.section(QStringLiteral(" ORDER BY"), 0, 0) + QStringLiteral(" WHERE STDNO = ?"), {stdNo});
    // No match gives an empty list, so a missing student fails the comparison rather than
    // crashing.
    return rows.isEmpty() ? QVariantList() : rows.first();
}
} // namespace

class TestRosterImport : public QObject
{
    Q_OBJECT

private:
    // One connection, opened once and shared by every test; seed rewrites its contents before each
    // test.
    FbConnection m_db;

    QList<QVariantList> table() { return SelectRows(m_db, AllStudents); }

private slots:
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }
    // Qt Test calls init before each test function and before each data row, so every case starts
    // from the three seeded students.
    void init() { seed(m_db); }
    void cleanupTestCase()
    {
        // Closes this connection before the database is dropped.
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void theSheetReplacesTheRoster()
    {
        // Taken before the import, so the matched row can be shown to keep its id.
        const int storedId = studentByNumber(m_db, QStringLiteral("S12")).at(0).toInt();
        // Sheet columns: serial, card, student number, name, grade, classroom, class number, then
        // a flag and weekdays for breakfast, lunch and dinner, then major. For example, "1.0"
        // makes MONYN 1, and the empty weekdays become "월화수목금토일". Lunch "2" makes LUNYN 0 but
        // keeps "월수금". Dinner "-" makes DINYN 0.
        QList<QStringList> rows{
            // matched with other letter case; "1.0" subscribes, "2" and "-" do not; empty weekdays
            {"1", "C-NEW-A", "s12", "김철수", "1", "2", "3", "1.0", "", "2", "월수금", "-", "월화수목금토일", "인문"},
            // two new students
            {"2", "C-N2", "N77", "박민수", "3", "1", "12", "1", "토", "1", "", "1", "", "이과"},
            {"3", "C-N1", "N78", "박민정", "3", "1", "13", "0", "", "1", "", "", "", ""}};
        QList<std::tuple<RosterImport::Pass, int, int>> progress;
        const RosterImport::Counts counts = RosterImport::apply(
            m_db, staged(rows), [&](RosterImport::Pass pass, int position, int maximum) {
                progress << std::make_tuple(pass, position, maximum);
            });
        QCOMPARE(counts.rows, 3);
        QCOMPARE(counts.updated, 1);
        QCOMPARE(counts.added, 2);
        // Two students end dormant: 10102, which the import makes dormant, and 30209, which was
        // dormant already.
        QCOMPARE(counts.dormant, 2);
        QCOMPARE(progress.first(), std::make_tuple(RosterImport::Pass::Reset, 3, 3));
        QCOMPARE(progress.last(), std::make_tuple(RosterImport::Pass::Apply, 3, 3));
        // Four reports fit one Reset report followed by one Apply report after each of the three
        // rows.
        QCOMPARE(progress.size(), 4);

        // The stored student keeps id, contact data, picture and memo; the number takes the sheet's case.
        const QVariantList matched{storedId, "s12", "C-NEW-A", "김철수", "02-111-2222", "010-1111-2222", "M", "1", "2", 3,
                                   "인문", 1, "월화수목금토일", 0, "월수금", 0, "월화수목금토일", 7, 0, "알레르기"};
        QCOMPARE(studentByNumber(m_db, QStringLiteral("s12")), matched);

        const QVariantList added = studentByNumber(m_db, QStringLiteral("N77"));
        // The seeded ids were drawn from the same generator, so a new id is larger than any stored
        // one.
        QVERIFY(added.at(0).toInt() > storedId); // from the generator
        // New students have no contact data, PICINDX -1, DORMANCY 0 and no memo. Their empty
        // weekday cells became every day.
        const QVariantList expectedNew{added.at(0), "N77", "C-N2", "박민수", QVariant(), QVariant(), QVariant(), "3", "1",
                                       12, "이과", 1, "토", 1, "월화수목금토일", 1, "월화수목금토일", -1, 0, QVariant()};
        QCOMPARE(added, expectedNew);

        // Absent students end dormant without meals or weekdays; the dormant one stays so.
        for (const char *absent : {"10102", "30209"}) {
            const QVariantList student = studentByNumber(m_db, QString::fromLatin1(absent));
            QCOMPARE(student.at(18).toInt(), 1);
            // Meal flags are cleared to 0 and weekdays to an empty string, not to NULL.
            QCOMPARE((QVariantList{student.at(11), student.at(12), student.at(13), student.at(14), student.at(15),
                                   student.at(16)}),
                     (QVariantList{0, "", 0, "", 0, ""}));
        }
        // Three seeded plus two added: the import deletes nobody.
        QCOMPARE(table().size(), 5);
    }

    void aDatabaseErrorLeavesTheRosterAsItWas_data()
    {
        QTest::addColumn<SheetRows>("rows");
        QTest::addColumn<int>("failingRow");

        // The card of the dormant student, on the last row, after rows that did go in.
        QTest::newRow("card held by a dormant student")
            << SheetRows{row("1", "C-X", "S12", "김철수"), row("2", "C-Y", "N1", "새학생"),
                         row("3", "D-CARD", "N2", "다른학생")}
            << 3;
        // The card of a stored student the sheet leaves out: made dormant, it still holds its card.
        QTest::newRow("card held by a student left out")
            << SheetRows{row("1", "C-X", "S12", "김철수"), row("2", "1000000002", "N5", "새학생")} << 2;
    }

    // Each data row throws from the Apply pass. The roster, including rows already applied and
    // students already made dormant, must be exactly as before.
    void aDatabaseErrorLeavesTheRosterAsItWas()
    {
        QFETCH(SheetRows, rows);
        QFETCH(int, failingRow);
        const QList<QVariantList> before = table();
        int reached = 0;
        try {
            RosterImport::apply(m_db, staged(rows), [&](RosterImport::Pass pass, int position, int) {
                // Only Apply reports are kept, so reached ends at the last row that went in before
                // the failure.
                if (pass == RosterImport::Pass::Apply)
                    reached = position;
            });
            QFAIL("the import went through");
        } catch (const RosterImport::Failed &failed) {
            QCOMPARE(failed.pass(), RosterImport::Pass::Apply);
            QVERIFY(!failed.error().message().isEmpty());
        }
        // Example: the failing row 3 leaves reached at 2, so rows 1 and 2 had gone in before the
        // rollback.
        QCOMPARE(reached, failingRow - 1);
        QCOMPARE(table(), before);
    }

    void noRowsChangeNothing()
    {
        const QList<QVariantList> before = table();
        // No callback and no rows.
        const RosterImport::Counts counts = RosterImport::apply(m_db, {});
        QCOMPARE(counts.rows, 0);
        QCOMPARE(counts.updated + counts.added, 0);
        // With no rows the table stays unchanged, so 10102 stays active and the single dormant
        // student counted is 30209.
        QCOMPARE(counts.dormant, 1);
        QCOMPARE(table(), before);
    }

    void aDryRunLeavesNothingBehind()
    {
        const QList<QVariantList> before = table();
        // GEN_ID with an increment of 0 reads the generator without advancing it.
        const QString generator = QStringLiteral("SELECT GEN_ID(GEN_TB_CUSTOMER_IDNO, 0) FROM RDB$DATABASE");
        const QList<QVariantList> generatorBefore = SelectRows(m_db, generator);
        // The dry run reports the same counts a real import of these rows would give.
        const RosterImport::Counts counts = RosterImport::apply(
            m_db, staged({row("1", "C-1", "s12", "가"), row("2", "C-2", "N1", "나"), row("3", "C-3", "N2", "다")}), {},
            RosterImport::Mode::DryRun);
        QCOMPARE(counts.rows, 3);
        QCOMPARE(counts.updated, 1);
        QCOMPARE(counts.added, 2);
        QCOMPARE(counts.dormant, 2);
        QCOMPARE(table(), before);
        // Firebird generator increments survive a rollback, so this catches a dry run that drew
        // ids for the two new students.
        QCOMPARE(SelectRows(m_db, generator), generatorBefore);

        // A dry run runs the real statements, so it finds what the database would refuse.
        QVERIFY_THROWS_EXCEPTION(RosterImport::Failed,
                                 RosterImport::apply(m_db, staged({row("1", "D-CARD", "N9", "가")}), {},
                                                     RosterImport::Mode::DryRun));
    }

    // A station checking cards during the import sees the old roster until the commit, then the new
    // one; it never waits on the import and never sees a student dormant in between.
    void stationsSeeTheOldRosterUntilTheCommit()
    {
        // A second connection, as a card station would hold, separate from the import's
        // connection.
        FbConnection station = TestDatabase::connect(Alias);
        MealCheckEngine engine(station);
        QList<int> during;
        // S12 gets new card 1000000777 and every meal; the empty weekday cells mean every day.
        const QStringList allMeals{"1", "1000000777", "S12", "김철수", "", "", "", "1", "", "1", "", "1", ""};
        RosterImport::apply(m_db, staged({allMeals}),
                            [&](RosterImport::Pass pass, int position, int maximum) {
                                // Checks only at the last Apply report. At that point every row is
                                // written on m_db, but the expected verdicts show the station
                                // cannot yet see it.
                                if (pass != RosterImport::Pass::Apply || position != maximum)
                                    return;
                                // The old card and 10102's card are still served, and the new card
                                // is still unknown.
                                during << engine.CheckCard(QStringLiteral("C-OLD-A"), mpBreakfast).verdict
                                       << engine.CheckCard(QStringLiteral("1000000002"), mpLunch).verdict
                                       << engine.CheckCard(QStringLiteral("1000000777"), mpLunch).verdict;
                            });
        QCOMPARE(during, (QList<int>{ckServed, ckServed, ckUnknownCard}));
        // Each check after the commit asks for dinner, a meal nobody was served during the import.
        // C-OLD-A is gone, 10102's card belongs to a now-dormant student, and the new card is
        // served.
        QCOMPARE(engine.CheckCard(QStringLiteral("C-OLD-A"), mpDinner).verdict, int(ckUnknownCard));
        QCOMPARE(engine.CheckCard(QStringLiteral("1000000002"), mpDinner).verdict, int(ckUnknownCard));
        QCOMPARE(engine.CheckCard(QStringLiteral("1000000777"), mpDinner).verdict, int(ckServed));
        // Closes the station connection before cleanupTestCase drops the database.
        station.close();
    }
};

QTEST_GUILESS_MAIN(TestRosterImport)
#include "test_rosterimport.moc"
