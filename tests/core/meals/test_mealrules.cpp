// Meal periods and the order of the card-check rules.
#include "MealRules.h"

#include <QTest>

class TestMealRules : public QObject
{
    Q_OBJECT

private slots:
    // Rows trace the edges of the default windows, which are open at both ends: 07:00:00 and
    // 10:59:59 give mpRest while 07:00:01 gives mpBreakfast. Milliseconds are dropped before
    // comparing, so 07:00:00.999 counts as 07:00:00 and is rest. An invalid QTime falls to mpRest.
    void periodOfTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("period");
        QTest::newRow("breakfast start is rest") << QTime(7, 0, 0) << int(mpRest);
        QTest::newRow("a second later") << QTime(7, 0, 1) << int(mpBreakfast);
        QTest::newRow("milliseconds are cut") << QTime(7, 0, 0, 999) << int(mpRest);
        QTest::newRow("last breakfast second") << QTime(10, 59, 58, 500) << int(mpBreakfast);
        QTest::newRow("breakfast end is rest") << QTime(10, 59, 59) << int(mpRest);
        QTest::newRow("lunch start is rest") << QTime(11, 0, 0) << int(mpRest);
        QTest::newRow("lunch") << QTime(12, 30, 0) << int(mpLunch);
        QTest::newRow("dinner") << QTime(19, 59, 59) << int(mpDinner);
        QTest::newRow("dinner end") << QTime(20, 0, 0) << int(mpRest);
        QTest::newRow("midnight") << QTime(0, 0, 0) << int(mpRest);
        QTest::newRow("invalid") << QTime() << int(mpRest);
    }

    void periodOfTime()
    {
        QFETCH(QTime, time);
        QFETCH(int, period);
        QCOMPARE(MealPeriodOf(time, MealWindows::defaults()), period);
    }

    // With lunch moved to 09:00, 10:00 lies inside both breakfast and lunch and breakfast is
    // reported, so breakfast is tried before lunch.
    void overlappingWindowsFirstMatchWins()
    {
        MealWindows windows = MealWindows::defaults();
        windows.lunchStart = QTime(9, 0); // overlaps breakfast
        QCOMPARE(MealPeriodOf(QTime(10, 0), windows), int(mpBreakfast));
        // A value-initialized MealWindows matches nothing, so even noon gives mpRest.
        const MealWindows zero{};          // no meal-time row: every window is empty
        QCOMPARE(MealPeriodOf(QTime(12, 0), zero), int(mpRest));
    }

    // Rows fix the order of the checks: an unknown card beats everything, then sign-up, then the
    // weekday list, then the count. The weekday rule fails both for a list without the day passed
    // in and for an empty list. Any count of 1 or more is already served. A count of 0 is served
    // whether or not a sales row exists.
    void decision_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("signedUp");
        QTest::addColumn<QString>("weekdays");
        QTest::addColumn<int>("salesId");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("verdict");
        QTest::newRow("unknown card wins") << false << true << "월" << 1 << 1 << int(ckUnknownCard);
        QTest::newRow("not signed up, list ignored") << true << false << "월" << 1 << 1 << int(ckNotSignedUp);
        QTest::newRow("weekday before served") << true << true << "화수" << 1 << 1 << int(ckWrongWeekday);
        QTest::newRow("empty list") << true << true << "" << 0 << 0 << int(ckWrongWeekday);
        QTest::newRow("already served") << true << true << "일월" << 7 << 1 << int(ckAlreadyServed);
        QTest::newRow("counted twice still served") << true << true << "월" << 7 << 2 << int(ckAlreadyServed);
        QTest::newRow("row of the day, other meal") << true << true << "월" << 7 << 0 << int(ckServed);
        QTest::newRow("no row yet") << true << true << "월" << 0 << 0 << int(ckServed);
    }

    void decision()
    {
        QFETCH(bool, found);
        QFETCH(bool, signedUp);
        QFETCH(QString, weekdays);
        QFETCH(int, salesId);
        QFETCH(int, count);
        QFETCH(int, verdict);
        MealLookup lookup;
        lookup.found = found;
        // Only a found card carries a customer id, so unknown-card rows have id 0.
        lookup.customerId = found ? 1 : 0;
        lookup.signedUp = signedUp;
        lookup.weekdayList = weekdays;
        lookup.salesId = salesId;
        lookup.count = count;
        // The day is passed as the fixed string the rows' lists are written against.
        QCOMPARE(DecideMeal(lookup, QStringLiteral("월")), verdict);
    }

    // verdictName returns the enumerator's own spelling and an empty QString for 0, which names no
    // verdict. periodFromName returns -1 for a name it does not know.
    void names()
    {
        QCOMPARE(verdictName(ckServed), QStringLiteral("ckServed"));
        QCOMPARE(verdictName(ckDbError), QStringLiteral("ckDbError"));
        QCOMPARE(verdictName(0), QString());
        QCOMPARE(periodFromName(QStringLiteral("dinner")), int(mpDinner));
        QCOMPARE(periodFromName(QStringLiteral("supper")), -1);
        QCOMPARE(periodName(mpRest), QStringLiteral("rest"));
    }
};

QTEST_GUILESS_MAIN(TestMealRules)
#include "test_mealrules.moc"
