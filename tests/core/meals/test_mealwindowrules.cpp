// Meal times as the office sets them, in hours and minutes: what may be stored (unused periods,
// touching periods) and how it is stored, the refusals of reversed periods and of periods that
// share a minute, named in the window's own hh:mm, and the spans brivoctl reads.
#include "MealWindowRules.h"

#include <QTest>

namespace {
// Picks the format by length: a five-character text is read as HH:mm, as the editor shows it, so
// "07:00" becomes 07:00:00. Anything else is read as HH:mm:ss, as stored, so "20:00:59" keeps its
// seconds.
QTime t(const QString &text)
{
    return QTime::fromString(text, text.size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

// Maps six texts by position onto breakfast start and end, lunch start and end, and dinner start
// and end; the list must hold at least six entries.
MealWindows windowsOf(const QStringList &times)
{
    return MealWindows{t(times[0]), t(times[1]), t(times[2]), t(times[3]), t(times[4]), t(times[5])};
}
} // namespace

class TestMealWindowRules : public QObject
{
    Q_OBJECT

private slots:
    // An empty problem means the windows are accepted. A period whose start equals its end is
    // unused and never overlaps, even when it sits inside another. Touching periods pass only when
    // the next starts in the minute after the previous end, because the end minute is served.
    void problem_data()
    {
        QTest::addColumn<QStringList>("times"); // breakfast, lunch and dinner start and end, as shown
        QTest::addColumn<QString>("problem");
        // A null QString: the result for acceptable windows.
        const QString fine;
        // %1 and %2 take the two clashing periods, each labelled with its name and its hh:mm
        // range.
        const QString overlap = QStringLiteral("%1과 %2 시간이 겹칩니다.\n"
                                               "끝 시각의 1분 동안도 급식 시간입니다. 다음 시간은 그다음 분부터 "
                                               "시작하도록 맞추세요. (예: 16:59까지, 17:00부터)");
        // %1 takes the period name and %2 the same period with its hh:mm range.
        const QString reversed = QStringLiteral("%1 시간의 시작이 끝보다 늦습니다: %2\n"
                                                "시작을 끝보다 앞으로 맞추세요. 쓰지 않는 시간은 시작과 끝을 같게 합니다.");
        QTest::newRow("the defaults") << QStringList{"07:00", "10:59", "11:00", "16:59", "17:00", "20:00"} << fine;
        QTest::newRow("touching: an end minute, then the next")
            << QStringList{"07:00", "10:59", "11:00", "11:29", "11:30", "20:00"} << fine;
        QTest::newRow("periods with gaps, any order")
            << QStringList{"18:00", "19:00", "06:00", "07:00", "12:00", "13:00"} << fine;
        QTest::newRow("breakfast unused") << QStringList{"07:00", "07:00", "11:00", "16:59", "17:00", "20:00"} << fine;
        QTest::newRow("an unused period inside another")
            << QStringList{"07:00", "10:59", "12:00", "12:00", "11:00", "20:00"} << fine;
        QTest::newRow("all unused") << QStringList{"09:00", "09:00", "09:00", "09:00", "09:00", "09:00"} << fine;
        QTest::newRow("sharing the minute 17:00")
            << QStringList{"07:00", "07:00", "11:00", "17:00", "17:00", "20:00"}
            << overlap.arg(QStringLiteral("점심(11:00~17:00)"), QStringLiteral("저녁(17:00~20:00)"));
        // Overlap is judged by minutes: an end of 11:00:59 and a start of 11:00:00 share 11:00.
        // The message shows both as hh:mm, dropping the seconds.
        QTest::newRow("sharing the minute 11:00, seconds left out")
            << QStringList{"07:00:00", "11:00:59", "11:00:00", "16:59:59", "17:00:00", "20:00:00"}
            << overlap.arg(QStringLiteral("아침(07:00~11:00)"), QStringLiteral("점심(11:00~16:59)"));
        // Dinner, unused at 17:00~17:00, lies inside breakfast too but is not named; only the
        // breakfast–lunch pair appears in the message.
        QTest::newRow("one period inside another")
            << QStringList{"06:00", "21:00", "11:00", "13:00", "17:00", "17:00"}
            << overlap.arg(QStringLiteral("아침(06:00~21:00)"), QStringLiteral("점심(11:00~13:00)"));
        // Pairs that are not next to each other are checked as well, and the earlier period is
        // named first.
        QTest::newRow("breakfast overlapping dinner")
            << QStringList{"07:00", "10:00", "11:00", "12:00", "09:00", "20:00"}
            << overlap.arg(QStringLiteral("아침(07:00~10:00)"), QStringLiteral("저녁(09:00~20:00)"));
        QTest::newRow("breakfast reversed")
            << QStringList{"09:00", "08:00", "11:00", "16:59", "17:00", "20:00"}
            << reversed.arg(QStringLiteral("아침"), QStringLiteral("아침(09:00~08:00)"));
        // There is no wrap past midnight: an end of 00:00 is earlier than a start of 23:00, so the
        // period is refused as reversed.
        QTest::newRow("dinner through midnight")
            << QStringList{"07:00", "10:59", "11:00", "16:59", "23:00", "00:00"}
            << reversed.arg(QStringLiteral("저녁"), QStringLiteral("저녁(23:00~00:00)"));
    }

    void problem()
    {
        QFETCH(QStringList, times);
        QFETCH(QString, problem);
        QCOMPARE(MealWindowsProblem(windowsOf(times)), problem);
    }

    // A start from its minute's first second, an end until its minute's last; an unused period
    // keeps its start in both. Seconds an older save left are dropped first.
    void storedAsShown_data()
    {
        // Worked cases: a shown end of 20:00 is stored as 20:00:59 and 16:59 as 16:59:59. An older
        // unused breakfast 07:00:00~07:00:59 is cut to 07:00~07:00 first, so both times are stored
        // as 07:00:00. A start of 11:00:30 becomes 11:00:00.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("touching")
            << QStringList{"07:00", "10:59", "11:00", "16:59", "17:00", "20:00"}
            << QStringList{"07:00:00", "10:59:59", "11:00:00", "16:59:59", "17:00:00", "20:00:59"};
        QTest::newRow("unused breakfast, stored seconds dropped")
            << QStringList{"07:00:00", "07:00:59", "11:00:30", "16:59:00", "17:00", "17:00"}
            << QStringList{"07:00:00", "07:00:00", "11:00:00", "16:59:59", "17:00:00", "17:00:00"};
    }

    void storedAsShown()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, stored);
        // Compared period by period through MealStart and MealEnd, not field by field.
        const MealWindows windows = MealWindowsToStore(windowsOf(shown));
        const MealWindows expected = windowsOf(stored);
        // This loop, and the index 2 * period - 1 below, read the shown ends at indexes 1, 3 and 5
        // only if the periods number 1 to 3 in order.
        for (int period = mpBreakfast; period <= mpDinner; ++period) {
            QCOMPARE(MealStart(windows, period), MealStart(expected, period));
            QCOMPARE(MealEnd(windows, period), MealEnd(expected, period));
        }
        // Shown again, the stored windows read as they were picked.
        const MealWindows again = MealWindowsShown(windows);
        for (int period = mpBreakfast; period <= mpDinner; ++period)
            QCOMPARE(MealTimeText(MealEnd(again, period)), MealTimeText(t(shown[2 * period - 1])));
    }

    // What is stored is what the station serves by: an unused period is never running, whatever
    // seconds its two times hold; a used one runs strictly inside its stored seconds.
    void servedAsStored_data()
    {
        // Stored windows are open to the second: 11:00:00 is rest and 11:00:01 is lunch, 16:59:58
        // is lunch and 16:59:59 is rest. 07:00:30 lies strictly between 07:00:00 and 07:00:59 yet
        // is rest, because a breakfast whose two times share a minute counts as unused.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("period");
        const QStringList touching{"07:00:00", "07:00:59", "11:00:00", "16:59:59", "17:00:00", "20:00:59"};
        QTest::newRow("unused breakfast of an older save, inside its minute") << touching << "07:00:30" << int(mpRest);
        QTest::newRow("lunch's first second is rest") << touching << "11:00:00" << int(mpRest);
        QTest::newRow("lunch") << touching << "11:00:01" << int(mpLunch);
        QTest::newRow("lunch's last served second") << touching << "16:59:58" << int(mpLunch);
        QTest::newRow("the stored end is rest") << touching << "16:59:59" << int(mpRest);
        QTest::newRow("dinner until 20:00's last second") << touching << "20:00:58" << int(mpDinner);
        QTest::newRow("all at one time") << QStringList{"09:00:00", "09:00:00", "09:00:00", "09:00:00", "09:00:00", "09:00:00"}
                                         << "09:00:00" << int(mpRest);
    }

    void servedAsStored()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, time);
        QFETCH(int, period);
        // The stored texts go straight to MealPeriodOf, without MealWindowsToStore.
        QCOMPARE(MealPeriodOf(t(time), windowsOf(stored)), period);
    }

    // A span is two times joined by '-'. The hour may have one digit, and the result is printed
    // zero-padded by MealTimeText, so "7:05" reads as 07:05. Hour 24, minute 60, seconds, a
    // missing end and words are all refused. Equal ends read fine.
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("a span") << "11:00-13:30" << true << "11:00" << "13:30";
        QTest::newRow("one-digit hour") << "7:05-9:00" << true << "07:05" << "09:00";
        QTest::newRow("unused") << "07:00-07:00" << true << "07:00" << "07:00";
        QTest::newRow("hour 24") << "24:00-24:30" << false << "" << "";
        QTest::newRow("minute 60") << "10:60-11:00" << false << "" << "";
        QTest::newRow("seconds") << "10:00:00-11:00:00" << false << "" << "";
        QTest::newRow("no end") << "10:00" << false << "" << "";
        QTest::newRow("words") << "아침" << false << "" << "";
    }

    void spans()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // from and until are checked only when parsing succeeds, so failed rows leave them
        // unchecked.
        QTime from, until;
        QCOMPARE(ParseMealSpan(text, &from, &until), read);
        if (read) {
            QCOMPARE(MealTimeText(from), start);
            QCOMPARE(MealTimeText(until), end);
        }
    }
};

QTEST_GUILESS_MAIN(TestMealWindowRules)
#include "test_mealwindowrules.moc"
