// The weekday lists the student editor takes: weekday syllables only, each once, stored in the
// order 월화수목금토일; and the question before a ticked meal is saved without a weekday.
#include "WeekdayList.h"

#include <QTest>

class TestWeekdayList : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the typed text, the list to be stored and the exact error. A row with an
    // error puts "" in list, which readWeekdayList never compares because it checks list only when
    // entry.ok() holds.
    void readWeekdayList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("error");
        const QString none;
        QTest::newRow("every day") << "월화수목금토일" << "월화수목금토일" << none;
        QTest::newRow("stored in weekday order") << "일토금목수화월" << "월화수목금토일" << none;
        QTest::newRow("commas and blanks dropped") << " 금, 월,수 " << "월수금" << none;
        QTest::newRow("full-width comma and tab") << "화，\t목" << "화목" << none;
        QTest::newRow("nothing") << "" << "" << none;
        QTest::newRow("only blanks and commas") << " , " << "" << none;
        QTest::newRow("free text") << "아무때나" << ""
                                   << "점심 요일에 요일이 아닌 글자가 있습니다: 아무때나\n"
                                      "월화수목금토일 중에서 골라 입력하세요. (예: 월수금)";
        // Only 요 is named: 월 and 일 are weekday syllables, and 요, though it appears twice, is
        // reported once.
        QTest::newRow("a weekday's full name") << "월요일, 수요일" << ""
                                               << "점심 요일에 요일이 아닌 글자가 있습니다: 요\n"
                                                  "월화수목금토일 중에서 골라 입력하세요. (예: 월수금)";
        QTest::newRow("latin letters") << "MON" << ""
                                       << "점심 요일에 요일이 아닌 글자가 있습니다: MON\n"
                                          "월화수목금토일 중에서 골라 입력하세요. (예: 월수금)";
        // The repeated weekdays are named once each, in weekday order: 월 from 월수월 and 금 from 금금
        // give 월금.
        QTest::newRow("a weekday twice") << "월수월, 금금" << "" << "점심 요일에 같은 요일이 두 번 있습니다: 월금";
    }

    void readWeekdayList()
    {
        QFETCH(QString, typed);
        QFETCH(QString, list);
        QFETCH(QString, error);
        // The meal name passed here opens every error message, as the expected texts show.
        const WeekdayListEntry entry = ReadWeekdayList(typed, QStringLiteral("점심"));
        QCOMPARE(entry.error, error);
        // ok() must agree exactly with an empty error, so an entry with an error never counts as
        // usable.
        QCOMPARE(entry.ok(), error.isEmpty());
        if (entry.ok())
            QCOMPARE(entry.list, list);
    }

    void emptyWeekdayQuestion_data()
    {
        QTest::addColumn<QStringList>("meals");
        QTest::addColumn<QString>("question");
        QTest::newRow("one meal") << QStringList{"아침"}
                                  << "아침 요일이 비어 있습니다.\n이대로 저장하면 이 학생은 아침 급식을 어느 요일에도 받을 수 없습니다.\n저장할까요?";
        QTest::newRow("two meals")
            << QStringList{"아침", "저녁"}
            << "아침, 저녁 요일이 비어 있습니다.\n이대로 저장하면 이 학생은 아침, 저녁 급식을 어느 요일에도 받을 수 없습니다.\n저장할까요?";
    }

    // The meal names are joined with ", " and appear in both sentences of the question.
    void emptyWeekdayQuestion()
    {
        QFETCH(QStringList, meals);
        QFETCH(QString, question);
        QCOMPARE(EmptyWeekdayQuestion(meals), question);
    }
};

QTEST_GUILESS_MAIN(TestWeekdayList)
#include "test_weekdaylist.moc"
