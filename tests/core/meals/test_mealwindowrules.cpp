// Which meal windows the meal time setup may store: unused periods (start = end), touching
// periods, and the refusals of reversed and overlapping ones, named in Korean.
#include "MealWindowRules.h"

#include <QTest>

namespace {
QTime t(const char *text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}
} // namespace

class TestMealWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void problem_data()
    {
        QTest::addColumn<QStringList>("times"); // breakfast, lunch and dinner start and end
        QTest::addColumn<QString>("problem");
        const QString fine;
        const QString overlap = QStringLiteral("%1과 %2 시간이 겹칩니다.\n"
                                               "한 시간이 끝나는 시각이나 그 뒤에 다음 시간이 시작하도록 맞추세요.");
        const QString reversed = QStringLiteral("%1 시간의 시작이 끝보다 늦습니다: %2\n"
                                                "시작을 끝보다 앞으로 맞추세요. 쓰지 않는 시간은 시작과 끝을 같게 합니다.");
        QTest::newRow("the defaults") << QStringList{"07:00:00", "10:59:59", "11:00:00", "16:59:59", "17:00:00", "20:00:00"} << fine;
        QTest::newRow("touching periods") << QStringList{"07:00:00", "11:00:00", "11:00:00", "17:00:00", "17:00:00", "20:00:00"} << fine;
        QTest::newRow("periods with gaps, any order")
            << QStringList{"18:00:00", "19:00:00", "06:00:00", "07:00:00", "12:00:00", "13:00:00"} << fine;
        QTest::newRow("breakfast unused") << QStringList{"00:00:00", "00:00:00", "11:00:00", "16:59:59", "17:00:00", "20:00:00"} << fine;
        QTest::newRow("an unused period inside another")
            << QStringList{"07:00:00", "10:59:59", "12:00:00", "12:00:00", "11:00:00", "20:00:00"} << fine;
        QTest::newRow("all unused") << QStringList{"09:00:00", "09:00:00", "09:00:00", "09:00:00", "09:00:00", "09:00:00"} << fine;
        QTest::newRow("lunch overlapping dinner")
            << QStringList{"07:00:00", "10:59:59", "11:00:00", "17:59:00", "17:00:00", "19:30:00"}
            << overlap.arg(QStringLiteral("점심(11:00~17:59)"), QStringLiteral("저녁(17:00~19:30)"));
        QTest::newRow("overlapping by seconds the pickers do not show")
            << QStringList{"07:00:00", "11:00:59", "11:00:00", "16:59:59", "17:00:00", "20:00:00"}
            << overlap.arg(QStringLiteral("아침(07:00~11:00:59)"), QStringLiteral("점심(11:00~16:59:59)"));
        QTest::newRow("one period inside another")
            << QStringList{"06:00:00", "21:00:00", "11:00:00", "13:00:00", "17:00:00", "17:00:00"}
            << overlap.arg(QStringLiteral("아침(06:00~21:00)"), QStringLiteral("점심(11:00~13:00)"));
        QTest::newRow("breakfast overlapping dinner")
            << QStringList{"07:00:00", "10:00:00", "11:00:00", "12:00:00", "09:00:00", "20:00:00"}
            << overlap.arg(QStringLiteral("아침(07:00~10:00)"), QStringLiteral("저녁(09:00~20:00)"));
        QTest::newRow("breakfast reversed")
            << QStringList{"09:00:00", "08:00:00", "11:00:00", "16:59:59", "17:00:00", "20:00:00"}
            << reversed.arg(QStringLiteral("아침"), QStringLiteral("아침(09:00~08:00)"));
        QTest::newRow("dinner through midnight")
            << QStringList{"07:00:00", "10:59:59", "11:00:00", "16:59:59", "23:00:00", "00:00:00"}
            << reversed.arg(QStringLiteral("저녁"), QStringLiteral("저녁(23:00~00:00)"));
    }

    void problem()
    {
        QFETCH(QStringList, times);
        QFETCH(QString, problem);
        const MealWindows windows{t(qPrintable(times[0])), t(qPrintable(times[1])), t(qPrintable(times[2])),
                                  t(qPrintable(times[3])), t(qPrintable(times[4])), t(qPrintable(times[5]))};
        QCOMPARE(MealWindowsProblem(windows), problem);
    }

    // What is stored is what the station serves by: an unused period is never running.
    void anUnusedPeriodIsNeverRunning()
    {
        const MealWindows windows{t("09:00:00"), t("09:00:00"), t("11:00:00"), t("13:00:00"), t("17:00:00"), t("19:00:00")};
        QVERIFY(MealWindowsProblem(windows).isEmpty());
        for (const char *time : {"08:59:59", "09:00:00", "09:00:01"})
            QCOMPARE(MealPeriodOf(t(time), windows), int(mpRest));
    }
};

QTEST_GUILESS_MAIN(TestMealWindowRules)
#include "test_mealwindowrules.moc"
