// The admin console's rights table, roster searches, head counts and clock.
#include "AdminRules.h"

#include <QTest>

// Checks the admin console's pure rules: which menu commands are enabled for a grade and
// connection state, how a roster search text matches one student, how head counts and the clock
// are written.
class TestAdminRules : public QObject
{
    Q_OBJECT

private slots:
    void rightsTable_data()
    {
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("grade");
        // Expected for: reports/roster import/meal times (tag 1), operators (tag 2), log-off (tag 3),
        // quit and help (tag 0), grade-1-only commands.
        QTest::addColumn<QList<bool>>("expected");
        // Grades 0 and 1 both enable every tagged command, but only grade 1 also gets the
        // grade-1-only commands; each higher grade loses one more tag: grade 2 drops tag 1, and
        // grade 3 drops tags 1 and 2.
        QTest::newRow("grade 0") << true << 0 << QList<bool>{true, true, true, true, false};
        QTest::newRow("grade 1") << true << 1 << QList<bool>{true, true, true, true, true};
        QTest::newRow("grade 2") << true << 2 << QList<bool>{false, true, true, true, false};
        QTest::newRow("grade 3") << true << 3 << QList<bool>{false, false, true, true, false};
        // Without a connection only tag 0 stays enabled, whatever the grade; the next row shows
        // that grade 1 loses its grade-1-only commands too.
        QTest::newRow("no connection") << false << 3 << QList<bool>{false, false, false, true, false};
        QTest::newRow("no connection, grade 1") << false << 1 << QList<bool>{false, false, false, true, false};
    }

    void rightsTable()
    {
        QFETCH(bool, usable);
        QFETCH(int, grade);
        QFETCH(QList<bool>, expected);
        // The calls must stay in the same order as the expected column: tags 1, 2, 3, 0, then the
        // grade-1-only check.
        const QList<bool> actual{MenuItemEnabled(1, usable, grade), MenuItemEnabled(2, usable, grade),
                                 MenuItemEnabled(3, usable, grade), MenuItemEnabled(0, usable, grade),
                                 GradeOneOnlyEnabled(usable, grade)};
        QCOMPARE(actual, expected);
    }

    void searches_data()
    {
        QTest::addColumn<int>("search");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // The student: STDNO 101, CARDNO 0012'34, name 김민준.
        QTest::newRow("student number is whole") << int(RosterSearch::StdNo) << "10" << false;
        QTest::newRow("student number equal") << int(RosterSearch::StdNo) << "101" << true;
        // A card number search is also an exact match: the quote is compared as a plain character,
        // and a prefix of the card does not match.
        QTest::newRow("card with a quote") << int(RosterSearch::CardNo) << "0012'34" << true;
        QTest::newRow("card prefix") << int(RosterSearch::CardNo) << "0012" << false;
        // A name search matches text anywhere in the name, at the start or inside it.
        QTest::newRow("family name") << int(RosterSearch::Name) << "김" << true;
        QTest::newRow("inside the name") << int(RosterSearch::Name) << "민준" << true;
        // A percent sign is an ordinary character, not a wildcard, so it matches no name without
        // one.
        QTest::newRow("percent is literal") << int(RosterSearch::Name) << "%" << false;
        QTest::newRow("other name") << int(RosterSearch::Name) << "이" << false;
    }

    void searches()
    {
        QFETCH(int, search);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        // The column holds the search kind as an int, so it is cast back to RosterSearch before
        // the call.
        QCOMPARE(MatchesRosterSearch(RosterSearch(search), text, QStringLiteral("101"), QStringLiteral("0012'34"),
                                     QStringLiteral("김민준")),
                 matches);
    }

    void headCounts()
    {
        QCOMPARE(HeadCountLabel(QStringLiteral("아침"), 0), QStringLiteral("아침 : 0 명"));
        QCOMPARE(HeadCountLabel(QStringLiteral("합계"), 999), QStringLiteral("합계 : 999 명"));
        // Separators start at four digits: 999 has none, and 1234 becomes 1,234.
        QCOMPARE(HeadCountLabel(QStringLiteral("아침"), 1234), QStringLiteral("아침 : 1,234 명"));
        QCOMPARE(HeadCountLabel(QStringLiteral("합계"), 1234567), QStringLiteral("합계 : 1,234,567 명"));
    }

    void clock()
    {
        // The clock uses a 12-hour hour with zero-padded month, day and hour: 13:05:09 is written
        // 01:05:09 PM.
        QCOMPARE(AdminClockText(QDateTime(QDate(2026, 3, 4), QTime(13, 5, 9))), QStringLiteral("2026년 03월 04일 01:05:09 PM"));
        // Midnight is 12 AM, not 00.
        QCOMPARE(AdminClockText(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0))), QStringLiteral("2026년 12월 14일 12:00:00 AM"));
    }
};

QTEST_GUILESS_MAIN(TestAdminRules)
#include "test_adminrules.moc"
