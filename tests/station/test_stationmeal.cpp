// The running meal without a window: the meal clock's periods and titles, and the bookkeeping of
// the meal's visit list (earlier visits read when a meal begins, served cards added, the list
// emptied at rest, a late answer for a meal that has ended dropped).
#include "MealClock.h"
#include "MealRules.h"
#include "VisitBook.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(ServedVisit)

namespace {

StationQueries::VisitRow row(const char *time, const char *stdNo, const char *name)
{
    StationQueries::VisitRow r;
    r.visitTime = QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss"));
    r.stdNo = QLatin1String(stdNo);
    r.cardNo = QStringLiteral("C") + r.stdNo;
    r.custName = QString::fromUtf8(name);
    r.grade = QStringLiteral("3");
    r.classRoom = QStringLiteral("2");
    r.classNo = 7;
    return r;
}

// The visits added, as "STDNO CUSTNAME HH:mm:ss.zzz CLASSNO".
QStringList added(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &signal : spy) {
        const auto visit = signal.at(0).value<ServedVisit>();
        out << QStringLiteral("%1 %2 %3 %4").arg(visit.STDNO, visit.CUSTNAME, visit.INTIME.toString(QStringLiteral("HH:mm:ss.zzz")))
                   .arg(visit.CLASSNO);
    }
    return out;
}

} // namespace

class TestStationMeal : public QObject
{
    Q_OBJECT

private:
    // The reads the book asked for: the period and the call-back to answer it with.
    QList<std::pair<int, std::function<void(const VisitBook::Rows &)>>> m_reads;

    VisitBook::Loader loader()
    {
        return [this](int period, std::function<void(const VisitBook::Rows &)> done) {
            m_reads.append({period, std::move(done)});
        };
    }

private slots:
    void init() { m_reads.clear(); }

    void mealClockPeriodsAndTitles_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("title");
        QTest::newRow("before breakfast") << QTime(6, 59, 59) << int(mpRest) << "휴식 시간";
        QTest::newRow("breakfast") << QTime(7, 0, 1) << int(mpBreakfast) << "아침 식사";
        QTest::newRow("lunch") << QTime(12, 0, 0) << int(mpLunch) << "점심 식사";
        QTest::newRow("dinner") << QTime(18, 0, 0) << int(mpDinner) << "저녁 식사";
        QTest::newRow("night") << QTime(23, 0, 0) << int(mpRest) << "휴식 시간";
    }

    void mealClockPeriodsAndTitles()
    {
        QFETCH(QTime, time);
        QFETCH(int, period);
        QFETCH(QString, title);
        MealClock clock;
        clock.setWindows(MealWindows::defaults());
        QCOMPARE(clock.tick(time, true), period != mpRest);
        QCOMPARE(clock.period(), period);
        QCOMPARE(clock.mealRunning(), period != mpRest);
        QCOMPARE(clock.periodTitle(), title);
        QVERIFY(!clock.tick(time, true)); // the same period again is no change
    }

    // No meal runs until the windows are known; a change of windows takes effect on the next tick.
    void mealClockWaitsForTheWindows()
    {
        MealClock clock;
        QVERIFY(!clock.tick(QTime(12, 0, 0), false));
        QCOMPARE(clock.period(), int(mpRest));
        MealWindows windows = MealWindows::defaults();
        windows.lunchStart = QTime(13, 0, 0);
        clock.setWindows(windows);
        QVERIFY(!clock.tick(QTime(12, 0, 0), true));
        QVERIFY(clock.tick(QTime(13, 0, 1), true));
        QCOMPARE(clock.period(), int(mpLunch));
        QCOMPARE(clock.windows().lunchStart, QTime(13, 0, 0));
    }

    // A breakfast an older console stored as 07:00:00 ~ 07:00:59 shows as 07:00 ~ 07:00: unused,
    // so the station's clock never runs it, also inside its minute.
    void aPeriodOfOneShownMinuteNeverRuns()
    {
        MealClock clock;
        MealWindows windows = MealWindows::defaults();
        windows.breakfastStart = QTime(7, 0, 0);
        windows.breakfastEnd = QTime(7, 0, 59);
        clock.setWindows(windows);
        for (const QTime &time : {QTime(7, 0, 0), QTime(7, 0, 1), QTime(7, 0, 30), QTime(7, 0, 58)}) {
            clock.tick(time, true);
            QCOMPARE(clock.period(), int(mpRest));
        }
        QVERIFY(clock.tick(QTime(11, 0, 1), true));
        QCOMPARE(clock.period(), int(mpLunch));
    }

    void visitBookReadsAMealsEarlierVisitsAndEmptiesAtRest()
    {
        VisitBook book(loader());
        QSignalSpy visits(&book, &VisitBook::visitAdded);
        QSignalSpy cleared(&book, &VisitBook::cleared);

        book.startPeriod(mpLunch);
        QCOMPARE(m_reads.size(), 1);
        QCOMPARE(m_reads[0].first, int(mpLunch));
        QCOMPARE(cleared.size(), 0);
        m_reads[0].second({row("11:30:00", "1001", "김철수"), row("11:20:05", "1002", "이영")});
        QCOMPARE(added(visits), (QStringList{QStringLiteral("1001 김*수 11:30:00.000 7"), QStringLiteral("1002 이* 11:20:05.000 7")}));

        book.startPeriod(mpRest);
        QCOMPARE(m_reads.size(), 1); // nothing to read at rest
        QCOMPARE(cleared.size(), 1);
    }

    // Meal times that touch: the next meal begins without a rest in between, and its list starts
    // empty, not holding the previous meal's visits.
    void visitBookEmptiesBetweenMealsThatTouch()
    {
        VisitBook book(loader());
        QSignalSpy cleared(&book, &VisitBook::cleared);
        book.startPeriod(mpLunch);
        m_reads[0].second({row("13:59:00", "1001", "김철수")});
        QCOMPARE(cleared.size(), 0);
        book.startPeriod(mpDinner);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(m_reads.size(), 2);
        QCOMPARE(m_reads[1].first, int(mpDinner));
    }

    // An answer that comes after its meal has ended (or another has begun) is dropped; a failed
    // read never answers and leaves the list as it is.
    void visitBookDropsALateAnswer()
    {
        VisitBook book(loader());
        QSignalSpy visits(&book, &VisitBook::visitAdded);
        book.startPeriod(mpBreakfast);
        book.startPeriod(mpRest);
        book.startPeriod(mpLunch);
        QCOMPARE(m_reads.size(), 2);
        m_reads[0].second({row("08:00:00", "1001", "김철수")});
        QCOMPARE(visits.size(), 0);
        m_reads[1].second({row("12:00:00", "1002", "이영희")});
        QCOMPARE(added(visits), QStringList{QStringLiteral("1002 이*희 12:00:00.000 7")});
    }

    // A served card is listed with the fields shown for it: the name masked, the time cut to the
    // second, a class number that is no number as 0 (a stand-alone station shows placeholders).
    void visitBookAddsAServedCard_data()
    {
        QTest::addColumn<QString>("stdNo");
        QTest::addColumn<QString>("classNo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("listed");
        QTest::newRow("student") << "1001" << "7" << "김철수" << "1001 김*수 12:00:01.000 7";
        QTest::newRow("placeholders") << "학번" << "-" << "이름" << "학번 이름 12:00:01.000 0";
    }

    void visitBookAddsAServedCard()
    {
        QFETCH(QString, stdNo);
        QFETCH(QString, classNo);
        QFETCH(QString, name);
        QFETCH(QString, listed);
        VisitBook book(loader());
        QSignalSpy visits(&book, &VisitBook::visitAdded);
        book.addServed(QStringLiteral("11111111"), QTime(12, 0, 1, 999), {stdNo, QStringLiteral("3"), QStringLiteral("2"), classNo, name});
        QCOMPARE(added(visits), QStringList{listed});
        QCOMPARE(visits.at(0).at(0).value<ServedVisit>().CARDNO, QStringLiteral("11111111"));
    }
};

QTEST_GUILESS_MAIN(TestStationMeal)
#include "test_stationmeal.moc"
