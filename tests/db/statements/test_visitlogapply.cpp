// Applying a checker's log to a database made by the creation script: the verdict of every line,
// the meal rows it leaves, where a run stops, applying a file twice, and a log line racing a live
// station for the same meal.
#include "FbConnection.h"
#include "FbError.h"
#include "KoreanWeekday.h"
#include "MealCheckEngine.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "VisitLog.h"
#include "VisitLogApply.h"

#include <QTest>

#include <barrier>
#include <numeric>
#include <set>
#include <thread>

namespace {
// Drives VisitLogApply over parsed checker logs against a database recreated once per test case
// and reset before every test function. init clears TB_SALES and TB_CUSTOMER, reinserts five
// students and rewrites the meal windows, so each test starts from the same rows. Each test parses
// log bytes with VisitLog::parse and runs them through the apply helper, which records each line's
// verdict text and every progress call. It then compares verdicts, outcome, stop index,
// per-verdict counts and the TB_SALES rows read back by mealRows. Two tests put a live
// MealCheckEngine on the same database, one on separate connections in two threads kept in step by
// a barrier.
const QString Alias = QStringLiteral("zbtest_visitlogapply");
// All seven weekdays, used as a student's allowed days for a meal; the Saturday-only case shows a
// date whose weekday is missing from the list gets the WrongDay text.
const QString EveryDay = QStringLiteral("월화수목금토일");

using Outcome = VisitLogApply::Outcome;

// Expected verdict texts, compared verbatim with LineResult::text, so any change in the applier's
// wording has to be mirrored here.
const QString Saved = QStringLiteral("정상 저장");
const QString Twice = QStringLiteral("중복 이용");
const QString NotSignedUp = QStringLiteral("미신청자");
const QString WrongDay = QStringLiteral("이용 요일 위반");
const QString Unknown = QStringLiteral("미등록 카드번호");

// Students: 1 every meal every day; 2 dormant; 3 lunch with an empty weekday list; 4 lunch on
// Saturdays only; 5 no lunch.
void addStudents(FbConnection &db)
{
    // Inserts one student with breakfast and dinner allowed on every day; only the lunch flag,
    // lunch weekdays and dormancy vary. Student number, card and name derive from the id, so id 3
    // gets S3 and CARD3.
    const auto add = [&db](int id, int lunchFlag, const QVariant &lunchDays, int dormancy) {
        ExecuteStatement(db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN, MONYOIL, LUNYN, LUNYOIL,"
            " DINYN, DINYOIL, DORMANCY) VALUES (?, ?, ?, ?, 1, ?, ?, ?, 1, ?, ?)"),
                         {id, QStringLiteral("S%1").arg(id), QStringLiteral("CARD%1").arg(id),
                          QStringLiteral("학생%1").arg(id), EveryDay, lunchFlag, lunchDays, EveryDay, dormancy});
    };
    add(1, 1, EveryDay, 0);
    // Dormant student: the cases expect the same Unknown verdict as an unregistered card, and no
    // meal row.
    add(2, 1, EveryDay, 1);
    // An empty QString as the lunch weekday list; the matching case expects WrongDay for this card
    // rather than NotSignedUp.
    add(3, 1, QString(), 0);
    add(4, 1, QStringLiteral("토"), 0);
    add(5, 0, EveryDay, 0);
}

// Breakfast 07:00-09:00, lunch 11:00-14:00, dinner 17:00-20:00, both ends excluded.
void setMealTimes(FbConnection &db)
{
    // Cleared first so exactly one windows row exists; mealWindowsAreReadOnceWhenCreated deletes
    // it, and the next init puts it back.
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
    ExecuteStatement(db, QStringLiteral(
        "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
        " VALUES (1, '07:00:00', '09:00:00', '11:00:00', '14:00:00', '17:00:00', '20:00:00')"));
}

// Every meal row: "student date weekday breakfast/time lunch/time dinner/time".
QStringList mealRows(FbConnection &db)
{
    QStringList rows;
    // A null time prints as '-', so a meal not taken reads as '0/-'.
    const auto time = [](const QVariant &value) {
        return value.isNull() ? QStringLiteral("-") : value.toTime().toString(QStringLiteral("hh:mm:ss"));
    };
    for (const QVariantList &row : SelectRows(db, QStringLiteral(
             "SELECT SCUSTIDNO, SDATE, SYOIL, BREAKFAST, BREAKFASTTIME, LUNCH, LUNCHTIME, DINNER, DINNERTIME"
             " FROM TB_SALES ORDER BY SCUSTIDNO, SDATE"))) {
        // Rows come ordered by student then date, so each case lists its expected rows in that
        // order; student 1 eating breakfast at 07:30 on 2026-12-14 gives '1 2026-12-14 월
        // 1/07:30:00 0/- 0/-'.
        rows << QStringLiteral("%1 %2 %3 %4/%5 %6/%7 %8/%9")
                    .arg(row[0].toString(), row[1].toDate().toString(Qt::ISODate), row[2].toString(),
                         row[3].toString(), time(row[4]), row[5].toString(), time(row[6]), row[7].toString(),
                         time(row[8]));
    }
    return rows;
}

// Everything one run reports: the returned RunResult plus the verdict texts and the (position,
// maximum) progress pairs, in the order the callbacks fired.
struct Run
{
    VisitLogApply::RunResult result;
    QStringList verdicts;
    QList<std::pair<int, int>> progress;
};

// Runs the applier with both callbacks. The line callback checks that indices arrive in order from
// 0 with none skipped, since each index must equal the number of verdicts collected so far.
Run apply(VisitLogApply &applier, const QList<VisitLogLine> &lines)
{
    Run run;
    run.result = applier.run(
        lines,
        [&run](int index, const VisitLogApply::LineResult &line) {
            QCOMPARE(index, int(run.verdicts.size()));
            run.verdicts << line.text;
        },
        [&run](int position, int maximum) { run.progress << std::pair(position, maximum); });
    return run;
}
} // namespace

class TestVisitLogApply : public QObject
{
    Q_OBJECT

private:
    // Connection kept for the whole test case; most tests build their applier on it, while the
    // race and lost-connection tests open their own connections.
    FbConnection m_db;

private slots:
    // The database is recreated once here; per-test state is reset in init.
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }

    void init()
    {
        // Meal rows and students are cleared before every test function, so verdicts such as Twice
        // can only come from the test's own lines.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        addStudents(m_db);
        setMealTimes(m_db);
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    // Each row holds the raw log bytes, the expected verdict per applied line, the expected
    // Outcome as an int, the stop message (empty when finished) and the TB_SALES rows after the
    // run.
    void cases_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");

        // 2026-12-14 is a Monday, 2026-12-12 a Saturday.
        const int finished = int(Outcome::Finished);
        // Both times fall inside lunch 11:00-14:00, so the second line for the same date and
        // period gets Twice and the row keeps the first time, 12:00:00.
        QTest::newRow("same card twice in a period")
            << QByteArray("2026-12-14 , 12:00:00 , CARD1\r\n2026-12-14 , 12:30:00 , CARD1\r\n")
            << QStringList{Saved, Twice} << finished << QString()
            << QStringList{"1 2026-12-14 월 0/- 1/12:00:00 0/-"};
        // Two periods on one date share one row, filling its breakfast and lunch columns.
        QTest::newRow("breakfast then lunch of one day")
            << QByteArray("2026-12-14 , 07:30:00 , CARD1\r\n2026-12-14 , 12:00:00 , CARD1\r\n")
            << QStringList{Saved, Saved} << finished << QString()
            << QStringList{"1 2026-12-14 월 1/07:30:00 1/12:00:00 0/-"};
        // A different date makes a new row, so the same dinner is Saved again.
        QTest::newRow("the same meal on two days")
            << QByteArray("2026-12-14 , 18:00:00 , CARD1\r\n2026-12-15 , 18:00:00 , CARD1\r\n")
            << QStringList{Saved, Saved} << finished << QString()
            << QStringList{"1 2026-12-14 월 0/- 0/- 1/18:00:00", "1 2026-12-15 화 0/- 0/- 1/18:00:00"};
        // A dormant student, an unregistered card and an empty card field all get the Unknown text
        // and write nothing.
        QTest::newRow("dormant, unknown and empty card numbers")
            << QByteArray("2026-12-14 , 12:00:00 , CARD2\r\n2026-12-14 , 12:00:00 , NOBODY\r\n2026-12-14 , 12:00:00 , \r\n")
            << QStringList{Unknown, Unknown, Unknown} << finished << QString() << QStringList{};
        // Window ends are excluded: 07:00, 09:00, 11:00 and 20:00 fall in no period, so known card
        // 1 gets NotSignedUp. An unknown card at 07:00 still gets Unknown, so the card lookup
        // comes before the period check. 07:00:01 lies inside breakfast and is saved.
        QTest::newRow("times on a window's start or end")
            << QByteArray("2026-12-14 , 07:00:00 , CARD1\r\n2026-12-14 , 09:00:00 , CARD1\r\n"
                          "2026-12-14 , 11:00:00 , CARD1\r\n2026-12-14 , 20:00:00 , CARD1\r\n"
                          "2026-12-14 , 07:00:00 , NOBODY\r\n2026-12-14 , 07:00:01 , CARD1\r\n")
            << QStringList{NotSignedUp, NotSignedUp, NotSignedUp, NotSignedUp, Unknown, Saved} << finished << QString()
            << QStringList{"1 2026-12-14 월 1/07:00:01 0/- 0/-"};
        // Card 4 may eat lunch only on Saturdays. 2026-12-12 is a Saturday and is saved, while
        // Monday 2026-12-14 gives WrongDay, so the weekday checked is the line's date, not the day
        // the log is applied.
        QTest::newRow("a Saturday's line applied on another day")
            << QByteArray("2026-12-12 , 12:00:00 , CARD4\r\n2026-12-14 , 12:00:00 , CARD4\r\n")
            << QStringList{Saved, WrongDay} << finished << QString()
            << QStringList{"4 2026-12-12 토 0/- 1/12:00:00 0/-"};
        // A station whose clock ran ahead: its lines of the server's tomorrow record nothing.
        const QDate serverToday = SelectRows(m_db, QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).at(0).at(0).toDate();
        // The future-dated line gets futureDateText(serverToday) and writes nothing, but the run
        // goes on and saves the next line.
        QTest::newRow("a line dated after the server's today")
            << QStringLiteral("%1 , 12:00:00 , CARD1\r\n2026-12-14 , 12:00:00 , CARD1\r\n")
                   .arg(serverToday.addDays(1).toString(Qt::ISODate)).toLatin1()
            << QStringList{VisitLogApply::futureDateText(serverToday), Saved} << finished << QString()
            << QStringList{"1 2026-12-14 월 0/- 1/12:00:00 0/-"};
        // Card 3's empty lunch weekday list matches no day, so it gets WrongDay; card 5 has LUNYN
        // 0, so it gets NotSignedUp.
        QTest::newRow("an empty weekday list; not signed up")
            << QByteArray("2026-12-14 , 12:00:00 , CARD3\r\n2026-12-14 , 12:00:00 , CARD5\r\n")
            << QStringList{WrongDay, NotSignedUp} << finished << QString() << QStringList{};
        QTest::newRow("a malformed date in the middle")
            << QByteArray("2026-12-14 , 12:00:00 , CARD1\r\n\r\n2026-13-14 , 12:00:00 , CARD4\r\n"
                          "2026-12-14 , 12:00:00 , CARD5\r\n")
            << QStringList{Saved} << int(Outcome::Unparsable)
            << QStringLiteral("3번째 줄의 날짜를 읽을 수 없습니다: '2026-13-14'")
            << QStringList{"1 2026-12-14 월 0/- 1/12:00:00 0/-"};
        // A malformed first line stops the run before any verdict: stoppedAt is 0, no rows exist,
        // and the good second line is never applied.
        QTest::newRow("a malformed time in the first line")
            << QByteArray("2026-12-14 , 12h00 , CARD1\r\n2026-12-14 , 12:00:00 , CARD1\r\n") << QStringList{}
            << int(Outcome::Unparsable) << QStringLiteral("1번째 줄의 시간을 읽을 수 없습니다: '12h00'") << QStringList{};
        // Parsing accepts a UTF-8 byte order mark, bare LF line ends, no spaces around commas, and
        // extra blanks around fields.
        QTest::newRow("LF only, byte order mark, blanks")
            << QByteArray("\xEF\xBB\xBF" "2026-12-14,07:30:00,CARD1\n  2026-12-14 ,  12:00:00  ,  CARD1  \n")
            << QStringList{Saved, Saved} << finished << QString()
            << QStringList{"1 2026-12-14 월 1/07:30:00 1/12:00:00 0/-"};
    }

    void cases()
    {
        QFETCH(QByteArray, log);
        QFETCH(QStringList, verdicts);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);

        VisitLogApply applier(m_db);
        const QList<VisitLogLine> lines = VisitLog::parse(log);
        const Run run = apply(applier, lines);
        QCOMPARE(run.verdicts, verdicts);
        QCOMPARE(int(run.result.outcome), outcome);
        QCOMPARE(run.result.message, message);
        // A finished run reports stoppedAt -1. A stopped run reports the index of the line it
        // stopped on, which equals the number of verdicts delivered before it.
        QCOMPARE(run.result.stoppedAt, outcome == int(Outcome::Finished) ? -1 : int(verdicts.size()));
        QCOMPARE(mealRows(m_db), rows);
        // The bar moves with every line applied, up to the last line's index.
        QCOMPARE(run.progress.size(), verdicts.size());
        // Three parsed lines, all applied, give (0,2), (1,2), (2,2); the maximum is the last
        // index, not the line count.
        for (qsizetype i = 0; i < run.progress.size(); ++i)
            QCOMPARE(run.progress[i], std::pair(int(i), int(lines.size()) - 1));
        // In these cases the per-verdict counts sum to the number of verdicts delivered, and a
        // line that stops the run adds to no count.
        QCOMPARE(std::accumulate(run.result.counts.begin(), run.result.counts.end(), 0), int(verdicts.size()));
    }

    void oneLineFile()
    {
        VisitLogApply applier(m_db);
        // A file without a trailing line break still yields one line, so progress is the single
        // pair (0, 0).
        const Run run = apply(applier, VisitLog::parse("2026-12-14 , 12:00:00 , CARD1"));
        QCOMPARE(run.verdicts, QStringList{Saved});
        QCOMPARE(run.progress, (QList<std::pair<int, int>>{{0, 0}}));
        QCOMPARE(run.result.counts[ckServed], 1);
    }

    // A second run, in the same window or a later one, records nothing again.
    void applyingAFileAgainCountsNothingTwice()
    {
        // Five lines: three saved (card 1's breakfast and lunch on one date, card 4's Saturday
        // dinner), one not signed up and one unknown, leaving two rows.
        const QList<VisitLogLine> lines = VisitLog::parse(
            "2026-12-14 , 07:30:00 , CARD1\r\n2026-12-14 , 12:00:00 , CARD1\r\n2026-12-14 , 12:00:00 , CARD5\r\n"
            "2026-12-12 , 18:00:00 , CARD4\r\n2026-12-14 , 12:00:00 , NOBODY\r\n");
        const QStringList first = {Saved, Saved, NotSignedUp, Saved, Unknown};
        const QStringList again = {Twice, Twice, NotSignedUp, Twice, Unknown};
        VisitLogApply applier(m_db);
        QCOMPARE(apply(applier, lines).verdicts, first);
        const QStringList rows = mealRows(m_db);
        QCOMPARE(rows.size(), 2);
        // The same applier, run again, finds the rows it wrote: each saved line becomes Twice,
        // while the not-signed-up and unknown lines keep their verdicts.
        QCOMPARE(apply(applier, lines).verdicts, again);
        // A fresh applier gives the same verdicts, so the duplicate check reads the database
        // rather than state kept in one applier.
        VisitLogApply later(m_db);
        const Run run = apply(later, lines);
        QCOMPARE(run.verdicts, again);
        QCOMPARE(run.result.counts[ckAlreadyServed], 3);
        // The rows, including their recorded times, are unchanged after both repeats.
        QCOMPARE(mealRows(m_db), rows);
    }

    void mealWindowsAreReadOnceWhenCreated()
    {
        VisitLogApply applier(m_db);
        // The window moves after the applier is built. 12:00 would fall outside lunch with the new
        // 12:30 start, yet the line is saved, so the applier keeps the windows it read at
        // construction.
        ExecuteStatement(m_db, QStringLiteral("UPDATE TB_SETUPTIME SET LSTIME = '12:30:00'"));
        QCOMPARE(apply(applier, VisitLog::parse("2026-12-14 , 12:00:00 , CARD1")).verdicts, QStringList{Saved});

        // Without a row every window is at midnight: a known card is not signed up for any period.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        VisitLogApply noTimes(m_db);
        const QTime midnight(0, 0);
        QCOMPARE(noTimes.windows().breakfastStart, midnight);
        QCOMPARE(noTimes.windows().dinnerEnd, midnight);
        // Every period runs from midnight to midnight, so no time fits: card 1 gets NotSignedUp
        // both times and the unknown card still gets Unknown.
        const Run run = apply(noTimes, VisitLog::parse("2026-12-14 , 07:30:00 , CARD1\n2026-12-14 , 12:00:00 , CARD1\n"
                                                       "2026-12-14 , 18:00:00 , NOBODY\n"));
        QCOMPARE(run.verdicts, (QStringList{NotSignedUp, NotSignedUp, Unknown}));
        QCOMPARE(mealRows(m_db), QStringList{});
    }

    void aMealALiveStationRecordedIsUsedTwice()
    {
        MealCheckEngine station(m_db);
        // The live station records today's lunch for card 1 before the log is applied.
        QCOMPARE(station.CheckCard(QStringLiteral("CARD1"), mpLunch).verdict, int(ckServed));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        VisitLogApply applier(m_db);
        // Dated today so the lunch line meets the station's record and gets Twice; 18:00 falls in
        // dinner, which nobody recorded, so it is Saved.
        const Run run = apply(applier, VisitLog::parse(QStringLiteral("%1 , 12:00:00 , CARD1\n%1 , 18:00:00 , CARD1\n")
                                                           .arg(today).toUtf8()));
        QCOMPARE(run.verdicts, (QStringList{Twice, Saved}));
    }

    // The station's live check and the log's line of the same card, on two connections at once:
    // exactly one of them records the meal, the other reports it used twice.
    void liveCheckAndLogLineRacingRecordOneMeal()
    {
        // Thirty rounds, with one new student per round, so every round races on a card nobody has
        // used today.
        constexpr int Rounds = 30;
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        for (int round = 1; round <= Rounds; ++round) {
            // Each race student has lunch on every day; the other meal columns are left to their
            // defaults.
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN,"
                                                  " LUNYOIL, DORMANCY) VALUES (?, ?, ?, ?, 1, ?, 0)"),
                             {round, QStringLiteral("R%1").arg(round), QStringLiteral("RACE%1").arg(round),
                              QStringLiteral("학생%1").arg(round), EveryDay});
            // Every other student already had breakfast: the race is on the update as well as the insert.
            if (round % 2 == 0)
                ExecuteStatement(m_db, QStringLiteral(
                    "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFAST) VALUES"
                    " (GEN_ID(GEN_TB_SALES_IDNO, 1), ?, CURRENT_DATE, ?, 1)"), {round, KoreanWeekdayOf(QDate::currentDate())});
        }
        // One connection per thread, so the station's check and the log line run as separate
        // attachments.
        FbConnection stationDb = TestDatabase::connect(Alias);
        FbConnection consoleDb = TestDatabase::connect(Alias);
        std::vector<int> live(Rounds), logged(Rounds);
        // Both threads must arrive before each round starts, so the station's check and the log
        // line for the same card begin together; the barrier resets for the next round.
        std::barrier sync(2);
        std::thread station([&] {
            MealCheckEngine engine(stationDb);
            for (int round = 1; round <= Rounds; ++round) {
                sync.arrive_and_wait();
                // Each thread writes only its own vector, one slot per round, and the vectors are
                // read only after both joins.
                live[size_t(round - 1)] = engine.CheckCard(QStringLiteral("RACE%1").arg(round), mpLunch).verdict;
            }
        });
        std::thread console([&] {
            VisitLogApply applier(consoleDb);
            for (int round = 1; round <= Rounds; ++round) {
                sync.arrive_and_wait();
                // applyLine applies one card, date and time directly, without a parsed file; 12:00
                // is inside the lunch window.
                logged[size_t(round - 1)] =
                    applier.applyLine(QStringLiteral("RACE%1").arg(round), QDate::currentDate(), QTime(12, 0)).verdict;
            }
        });
        station.join();
        console.join();

        for (int round = 1; round <= Rounds; ++round) {
            // Taken as a set, one verdict must be ckServed and the other ckAlreadyServed, in
            // either order; two ckServed would mean both sides recorded the meal.
            const std::set<int> verdicts = {live[size_t(round - 1)], logged[size_t(round - 1)]};
            QCOMPARE(verdicts, (std::set<int>{ckServed, ckAlreadyServed}));
            const QList<QVariantList> rows = SelectRows(
                m_db, QStringLiteral("SELECT BREAKFAST, LUNCH FROM TB_SALES WHERE SCUSTIDNO = ? AND SDATE = CURRENT_DATE"),
                {round});
            // One row per student and date. In an odd round it is inserted by whichever side wins;
            // in an even round the breakfast row is updated, and BREAKFAST stays 1.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0][0].toInt(), round % 2 == 0 ? 1 : 0);
            QCOMPARE(rows[0][1].toInt(), 1);
        }
    }

    // A database error on one line is that line's verdict; a lost connection ends the run.
    void lostConnectionEndsTheRun()
    {
        // A connection of its own, so the attachment delete issued on m_db ends this one while
        // m_db survives.
        FbConnection console = TestDatabase::connect(Alias);
        VisitLogApply applier(console);
        int observedLost = 0;
        // Counts the reported errors that are lost connections; exactly one is expected, from the
        // second line.
        applier.setErrorObserver([&observedLost](const FbError &error) { observedLost += error.isLostConnection(); });
        const QList<VisitLogLine> lines = VisitLog::parse("2026-12-14 , 07:30:00 , CARD1\n2026-12-14 , 12:00:00 , CARD1\n"
                                                         "2026-12-14 , 18:00:00 , CARD1\n");
        QStringList verdicts;
        const VisitLogApply::RunResult result = applier.run(lines, [&](int index, const VisitLogApply::LineResult &line) {
            verdicts << line.text;
            if (index == 0)
                ExecuteStatement(m_db, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        });
        QCOMPARE(int(result.outcome), int(Outcome::LostConnection));
        QCOMPARE(result.stoppedAt, 1);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(verdicts.size(), 2);
        QCOMPARE(verdicts[0], Saved);
        QCOMPARE(verdicts[1], QStringLiteral("오류 ") + result.message);
        QCOMPARE(observedLost, 1);
        // Only the breakfast recorded before the connection was lost remains.
        QCOMPARE(mealRows(m_db), QStringList{"1 2026-12-14 월 1/07:30:00 0/- 0/-"});
    }
};

QTEST_GUILESS_MAIN(TestVisitLogApply)
#include "test_visitlogapply.moc"
