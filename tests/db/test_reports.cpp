// The five reports on a small school: students and meals over two months and a weekend.
#include "FbConnection.h"
#include "Reports.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

#include <algorithm>

namespace {
const QString Alias = QStringLiteral("zbtest_reports");

// Reads ISO dates such as "2026-10-31"; bad text gives a null QDate.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Reads times such as "07:30:00"; bad text gives a null QTime.
QTime t(const char *text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}

// Rows sorted by their texts, since no report orders its rows.
QList<QStringList> texts(const ReportTable &table)
{
    // Each cell is turned into text by its column's type, the same way the report shows it.
    QList<QStringList> rows;
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << ReportCellText(row.at(i), table.columns.at(i).type);
        rows << cells;
    }
    // Rows sort as lists of strings, first cell first, so "12" would sort before "3"; the expected
    // lists in this file are given in that order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList footerTexts(const ReportTable &table)
{
    QStringList cells;
    // footerValues() computes the footer from the rows and each column's footer kind, so a test
    // can build a table by hand and check its sums.
    const QVariantList footer = table.footerValues();
    for (int i = 0; i < footer.size(); ++i)
        cells << ReportCellText(footer.at(i), table.columns.at(i).type);
    return cells;
}

QStringList captions(const ReportTable &table)
{
    QStringList list;
    for (const ReportColumn &column : table.columns)
        list << column.caption;
    return list;
}
} // namespace

// All tests read one database, filled once in initTestCase and kept open in m_db.
class TestReports : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
        // All students share grade, classroom, meal flag and weekdays; the last parameter is
        // DORMANCY.
        const QString student = QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, GRADE, CLASSROOM, CLASSNO, MONYN,"
            " MONYOIL, DORMANCY) VALUES (?, ?, ?, ?, ?, '1', '2반', ?, 1, '월화수목금', ?)");
        ExecuteStatement(m_db, student, {1, "S1", "C1", "김하나", "02-1234-5678", 1, 0});
        ExecuteStatement(m_db, student, {2, "S2", "C2", "이둘", QVariant(), 12, 0});
        ExecuteStatement(m_db, student, {3, "S3", "C3", "박셋", QVariant(), 3, 0}); // no meals at all
        ExecuteStatement(m_db, student, {4, "S4", "C4", "최넷", QVariant(), 4, 1}); // dormant, with meals
        const QString meal = QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
            " DINNERTIME, DINNER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // A null time goes with a meal flag of 0.
        const QVariant none;
        // October's last day, a November weekend, November's last day and December's first days.
        ExecuteStatement(m_db, meal, {1, 1, d("2026-10-31"), "토", t("07:30:00"), 1, none, 0, none, 0});
        ExecuteStatement(m_db, meal, {2, 1, d("2026-11-01"), "일", t("07:31:00"), 1, t("12:00:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {3, 2, d("2026-11-01"), "일", none, 0, t("12:01:00"), 1, t("18:00:00"), 1});
        ExecuteStatement(m_db, meal, {4, 1, d("2026-11-30"), "월", none, 0, t("12:02:00"), 1, none, 0});
        ExecuteStatement(m_db, meal, {5, 4, d("2026-11-30"), "월", t("07:40:00"), 1, t("12:03:00"), 1, t("18:01:00"), 1});
        ExecuteStatement(m_db, meal, {6, 1, d("2026-12-01"), "화", t("07:32:00"), 1, t("12:04:00"), 1, t("18:02:00"), 1});
        ExecuteStatement(m_db, meal, {7, 2, d("2026-12-01"), "화", none, 0, t("12:05:00"), 1, none, 0});
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void menuAndDefaults()
    {
        QCOMPARE(Reports::menuTexts(), (QStringList{"급식 학생 명부", "기간 식수 현황", "기간 일별 식수 합계",
                                                    "기간 월별 식수 합계", "기간 학생별 식수 합계"}));
        // The default period runs from the first to the last day of the given month; 2028 is a
        // leap year, so February ends on the 29th.
        QCOMPARE(Reports::defaultFirstDay(d("2026-02-14")), d("2026-02-01"));
        QCOMPARE(Reports::defaultLastDay(d("2028-02-14")), d("2028-02-29"));
        QCOMPARE(Reports::defaultLastDay(d("2026-12-31")), d("2026-12-31"));
    }

    void rosterListsEveryStudentWhateverThePeriod()
    {
        // The period is reversed and far from any meal, yet all four students come back, so the
        // roster ignores the period.
        const ReportTable table = Reports::load(m_db, Reports::Roster, d("2030-01-01"), d("2000-01-01"));
        QCOMPARE(table.title, QStringLiteral("급식 학생 명부"));
        QCOMPARE(captions(table), (QStringList{"일련번호", "학번", "카드번호", "성명", "전화번호", "이동전화", "성별", "학년",
                                               "학급", "학급번호", "전공", "아침", "아침요일", "점심", "점심요일", "저녁",
                                               "저녁요일", "휴면"}));
        QCOMPARE(table.rows.size(), 4); // the dormant student too
        QVERIFY(!table.hasFooter);
        QCOMPARE(texts(table).first().mid(0, 5), (QStringList{"1", "S1", "C1", "김하나", "02-1234-5678"}));
    }

    void mealListIncludesBothEnds()
    {
        // Both limits are included: rows 2 to 5 fall in November, while the meals on October 31
        // and December 1 are left out.
        const ReportTable table = Reports::load(m_db, Reports::MealList, d("2026-11-01"), d("2026-11-30"));
        QCOMPARE(captions(table).mid(0, 4), (QStringList{"일련번호", "SCUSTIDNO", "연월일", "요일"}));
        QCOMPARE(captions(table).at(13), QStringLiteral("집전화"));
        // Column 1 holds the student link and is hidden, though it still has a cell in every row.
        QVERIFY(table.columns.at(1).hidden);
        QCOMPARE(table.columns.at(2).type, ReportColumn::Type::Date);
        QCOMPARE(table.columns.at(4).type, ReportColumn::Type::Time);
        QCOMPARE(table.columns.at(5).type, ReportColumn::Type::Integer);
        QList<QStringList> rows = texts(table);
        QCOMPARE(rows.size(), 4);
        // Row 2 sorts first; its missing dinner time shows as an empty cell next to a flag of 0.
        QCOMPARE(rows.first().mid(0, 12), (QStringList{"2", "1", "2026-11-01", "일", "07:31:00", "1", "12:00:00", "1",
                                                       "", "0", "S1", "C1"}));
        // Row 5 sorts last and belongs to student 4, who is dormant.
        QCOMPARE(rows.last().at(12), QStringLiteral("최넷")); // a dormant student's meals are still listed
    }

    void totals_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("footer");

        // Only days with meals get a row; e.g. on 2026-11-01 student 1 has breakfast and lunch and
        // student 2 has lunch and dinner, giving 1, 2, 1 and 4.
        QTest::newRow("daily, a weekend and a month's end")
            << int(Reports::DailyTotals) << d("2026-11-01") << d("2026-12-01")
            << QList<QStringList>{{"2026-11-01", "일", "1", "2", "1", "4"},
                                  {"2026-11-30", "월", "1", "2", "1", "4"},
                                  {"2026-12-01", "화", "1", "2", "1", "4"}}
            << QStringList{"합계", "", "3", "6", "3", "12"};
        // October has only the breakfast on the 31st; November adds 1+1 breakfasts, 1+1+1+1
        // lunches and 1+1 dinners, giving 8.
        QTest::newRow("monthly as yyyy-MM")
            << int(Reports::MonthlyTotals) << d("2026-10-01") << d("2026-12-31")
            << QList<QStringList>{{"2026-10", "1", "0", "0", "1"}, {"2026-11", "2", "4", "2", "8"}, {"2026-12", "1", "2", "1", "4"}}
            << QStringList{"합계", "4", "6", "3", "13"};
        // Student 3 has no meals in the period, so the sums are null and show empty; the footer
        // skips them and adds 1+0+1 breakfasts to 2.
        QTest::newRow("per student, one without meals")
            << int(Reports::StudentTotals) << d("2026-11-01") << d("2026-11-30")
            << QList<QStringList>{{"S1", "C1", "김하나", "1", "2반", "1", "1", "2", "0", "3"},
                                  {"S2", "C2", "이둘", "1", "2반", "12", "0", "1", "1", "2"},
                                  {"S3", "C3", "박셋", "1", "2반", "3", "", "", "", ""},
                                  {"S4", "C4", "최넷", "1", "2반", "4", "1", "1", "1", "3"}}
            << QStringList{"합계", "", "", "", "", "", "2", "4", "2", "8"};
        // With no rows the footer sums still show 0 rather than empty.
        QTest::newRow("reversed period is empty")
            << int(Reports::DailyTotals) << d("2026-12-01") << d("2026-11-01") << QList<QStringList>{}
            << QStringList{"합계", "", "0", "0", "0", "0"};
    }

    void totals()
    {
        QFETCH(int, report);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, footer);
        // The report kind goes in as an int, as the data column stores it.
        const ReportTable table = Reports::load(m_db, report, first, last);
        QVERIFY(table.hasFooter);
        QCOMPARE(texts(table), rows);
        QCOMPARE(footerTexts(table), footer);
    }

    void thousandsInSumsAndCells()
    {
        ReportTable table;
        table.hasFooter = true;
        table.columns = {{"A", "a", ReportColumn::Type::Text, ReportColumn::Footer::TotalText},
                         {"B", "b", ReportColumn::Type::Integer, ReportColumn::Footer::Sum}};
        // The null cell is left out of the sum: 999+1001+1234567 = 1236567, shown with thousands
        // separators.
        table.rows = {{"x", 999}, {"y", 1001}, {"z", QVariant()}, {"w", 1234567}};
        QCOMPARE(footerTexts(table), (QStringList{"합계", "1,236,567"}));
        QCOMPARE(ReportCellText(QDateTime(d("2026-12-01"), t("07:05:09")), ReportColumn::Type::DateTime),
                 QStringLiteral("2026-12-01 07:05:09"));
        // A Number cell shows no decimals, so 2.5 becomes "3".
        QCOMPARE(ReportCellText(2.5, ReportColumn::Type::Number), QStringLiteral("3"));
    }
};

QTEST_GUILESS_MAIN(TestReports)
#include "test_reports.moc"
