// A busy lunch on one database: three stations, each on its own thread with its own connection and
// meal check engine, check 1,500 students' cards; some cards come twice, some at all three stations
// at the same moment. Meanwhile one console renames a student and the other runs a report. In the
// end every student has exactly one lunch, every second showing is refused, and both consoles count
// the same heads: the students served.
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "Reports.h"
#include "Roster.h"
#include "TestDatabase.h"
#include "TodayStatus.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <barrier>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {
const QString Alias = QStringLiteral("zbtest_drill_lunch");
constexpr int Students = 1500;
constexpr int Stations = 3;
constexpr int RaceStudents = 12;   // shown at all three stations at once
constexpr int ShownTwice = 30;     // shown once more, later, at another station
constexpr int RaceEvery = 40;      // a race after every this many cards of a station
constexpr int RenamedStudent = 777;

QString cardOf(int student)
{
    return QStringLiteral("L%1").arg(student, 5, 10, QLatin1Char('0'));
}

void fill(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, LUNYN,"
        " LUNYOIL, DINYN, DORMANCY) VALUES (?, ?, ?, ?, '2', '3', 1, 0, 1, '월화수목금토일', 0, 0)"));
    for (int i = 1; i <= Students; ++i) {
        insert.setInt(0, i);
        insert.setText(1, QStringLiteral("S%1").arg(i));
        insert.setText(2, cardOf(i));
        insert.setText(3, QStringLiteral("학생 %1").arg(i));
        insert.execute(transaction);
    }
    FbStatement generator(transaction, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO %1").arg(Students));
    generator.execute(transaction);
    transaction.commit();
}

// One station's cards in order; 0 marks a race: the station waits for the other two and all three
// show the next race student's card at once.
struct Schedule
{
    std::vector<std::vector<int>> cards{Stations};
    std::vector<int> raceStudents;
    int shown = 0; // cards shown in all
};

Schedule makeSchedule()
{
    Schedule schedule;
    std::mt19937 random(20261214);
    std::vector<int> students;
    for (int i = 1; i <= Students; ++i)
        students.push_back(i);
    std::shuffle(students.begin(), students.end(), random);
    schedule.raceStudents.assign(students.begin(), students.begin() + RaceStudents);
    const std::vector<int> ordinary(students.begin() + RaceStudents, students.end());
    for (std::size_t i = 0; i < ordinary.size(); ++i)
        schedule.cards[i % Stations].push_back(ordinary[i]);
    // The second showing comes at another station, after the first station's first showing had time
    // to finish (at the end of that station's line).
    for (int i = 0; i < ShownTwice; ++i)
        schedule.cards[(i % Stations + 1) % Stations].push_back(ordinary[i * 7]);
    for (auto &cards : schedule.cards) {
        for (int race = RaceStudents; race > 0; --race)
            cards.insert(cards.begin() + std::min<std::size_t>(cards.size(), race * RaceEvery), 0);
        schedule.shown += int(cards.size()) - RaceStudents;
    }
    schedule.shown += RaceStudents * Stations;
    return schedule;
}

qint64 scalar(FbConnection &db, const QString &sql)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement select(transaction, sql);
    select.open(transaction);
    select.fetch();
    const qint64 value = select.asInt64(0);
    select.close();
    transaction.commit();
    return value;
}
} // namespace

class TestDrillLunch : public QObject
{
    Q_OBJECT

private slots:
    void oneMealPerStudentWithThreeStations();
};

void TestDrillLunch::oneMealPerStudentWithThreeStations()
{
    {
        FbConnection db = TestDatabase::recreate(Alias);
        fill(db);
    }
    const Schedule schedule = makeSchedule();

    // What the stations answered, per student: verdict counts.
    std::mutex resultsMutex;
    std::vector<std::array<int, 7>> verdicts(Students + 1, std::array<int, 7>{});
    QStringList errors;
    std::atomic<int> checked{0};

    std::vector<FbConnection> connections(Stations);
    for (FbConnection &connection : connections)
        connection = TestDatabase::connect(Alias);
    std::barrier race(Stations);
    std::vector<std::thread> stations;
    // Joined also when a check below fails half-way; the stations end on their own.
    const auto joinAll = [&stations] {
        for (std::thread &station : stations)
            if (station.joinable())
                station.join();
    };
    const std::unique_ptr<void, std::function<void(void *)>> joinOnExit(&stations, [&joinAll](void *) { joinAll(); });
    for (int s = 0; s < Stations; ++s) {
        stations.emplace_back([&, s] {
            MealCheckEngine engine(connections[s]);
            std::size_t nextRace = 0;
            for (const int scheduled : schedule.cards[s]) {
                int student = scheduled;
                if (student == 0) {
                    race.arrive_and_wait();
                    student = schedule.raceStudents[nextRace++];
                }
                const CheckResult result = engine.CheckCard(cardOf(student), mpLunch);
                checked.fetch_add(1);
                const std::lock_guard lock(resultsMutex);
                if (result.verdict < 1 || result.verdict > 6)
                    errors << QStringLiteral("verdict %1 for %2").arg(result.verdict).arg(cardOf(student));
                else
                    ++verdicts[student][result.verdict];
                if (result.verdict == ckDbError)
                    errors << cardOf(student) + QStringLiteral(": ") + result.errorText;
            }
        });
    }

    // The consoles at work while the stations serve.
    FbConnection console1 = TestDatabase::connect(Alias);
    FbConnection console2 = TestDatabase::connect(Alias);
    QTRY_VERIFY_WITH_TIMEOUT(checked.load() >= 200, 30000);
    std::optional<Student> renamed = Roster::refresh(console1, RenamedStudent);
    QVERIFY(renamed.has_value());
    renamed->CUSTNAME = QStringLiteral("이름 바꾼 학생");
    Roster::update(console1, *renamed, RenamedStudent);
    const QDate today = QDate::currentDate();
    const ReportTable report = Reports::load(console2, 1, today, today);
    QVERIFY(report.rows.size() <= Students);

    joinAll();
    for (FbConnection &connection : connections)
        connection.close();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(checked.load(), schedule.shown);

    // Every student served exactly once; every other showing refused as already served.
    int shownTwiceOrMore = 0;
    for (int student = 1; student <= Students; ++student) {
        const std::array<int, 7> &counts = verdicts[student];
        QVERIFY2(counts[ckServed] == 1, qPrintable(QStringLiteral("%1 served %2 times").arg(cardOf(student)).arg(counts[ckServed])));
        QCOMPARE(counts[ckNotSignedUp] + counts[ckWrongWeekday] + counts[ckUnknownCard], 0);
        shownTwiceOrMore += counts[ckAlreadyServed] > 0;
    }
    QCOMPARE(shownTwiceOrMore, RaceStudents + ShownTwice);

    // The rows behind it: one per student and day, one lunch each.
    QCOMPARE(scalar(console1, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")), qint64(Students));
    QCOMPARE(scalar(console1, QStringLiteral("SELECT COUNT(DISTINCT SCUSTIDNO) FROM TB_SALES")), qint64(Students));
    QCOMPARE(scalar(console1, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE LUNCH <> 1 OR BREAKFAST <> 0"
                                             " OR DINNER <> 0")), qint64(0));

    // Both consoles count the same heads today: the students served.
    const QList<QVariantList> status1 = TodayStatus::load(console1);
    const QList<QVariantList> status2 = TodayStatus::load(console2);
    const TodayStatus::Sums sums1 = TodayStatus::sums(status1);
    const TodayStatus::Sums sums2 = TodayStatus::sums(status2);
    QCOMPARE(status1.size(), Students);
    QCOMPARE(status2.size(), Students);
    QCOMPARE(sums1.lunch, qint64(Students));
    QCOMPARE(sums2.lunch, sums1.lunch);
    QCOMPARE(sums2.breakfast + sums2.dinner, qint64(0));
    QCOMPARE(sums1.breakfast + sums1.dinner, qint64(0));

    // The rename made during lunch is what the other console sees; the student still ate once.
    const std::optional<Student> seen = Roster::refresh(console2, RenamedStudent);
    QVERIFY(seen.has_value());
    QCOMPARE(seen->CUSTNAME, QStringLiteral("이름 바꾼 학생"));
    QCOMPARE(verdicts[RenamedStudent][ckServed], 1);

    console1.close();
    console2.close();
    TestDatabase::drop(Alias);
}

QTEST_GUILESS_MAIN(TestDrillLunch)
#include "test_drill_lunch.moc"
