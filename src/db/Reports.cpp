/*
 * Defines the fixed set of reports the console offers. Each report is an index from 0 to
 * Reports::Count - 1, and its SQL, captions, footers and chart kind are kept in parallel tables
 * looked up by that index. load() prepares the statement with named dates turned into positional
 * ones and binds the period when the report uses one. It then builds the heading from the
 * statement's column metadata and copies every row as QVariants inside one read-only transaction.
 * Statements, the caption tables and menuTexts must stay in the order of the Reports index
 * constants, since every lookup uses the index directly.
 */
#include "Reports.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QHash>

namespace {

// Sent as written, double blanks included; the monthly report makes its "yyyy-MM" text with
// built-in SQL, so the server needs no external function library.
const char *const Statements[Reports::Count] = {
    "SELECT  CUSTOMERIDNO, STDNO,  CARDNO,  CUSTNAME, TEL,  HP, FM,  GRADE,  CLASSROOM,  CLASSNO,  MAJOR, MONYN,  "
    "MONYOIL,  LUNYN,  LUNYOIL,  DINYN,    DINYOIL,  DORMANCY FROM  TB_CUSTOMER",

    "SELECT  SALESIDNO, SCUSTIDNO, SDATE,  SYOIL,  BREAKFASTTIME,  BREAKFAST,  LUNCHTIME,  LUNCH,  DINNERTIME,  "
    "DINNER, STDNO,  CARDNO,  CUSTNAME, TEL,  HP, FM,  GRADE,  CLASSROOM,  CLASSNO,  MAJOR FROM  TB_SALES LEFT JOIN "
    "TB_CUSTOMER ON  TB_SALES.SCUSTIDNO = TB_CUSTOMER.CUSTOMERIDNO WHERE (SDATE >= :SDATE AND SDATE <= :EDATE)",

    "SELECT  SDATE,  SYOIL,  SUM(BREAKFAST) AS BREAKFAST,  SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, "
    "(SUM(BREAKFAST) + SUM(LUNCH) + SUM(DINNER)) AS TOTAL FROM  TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) "
    "GROUP BY SDATE, SYOIL",

    "SELECT  SUBSTRING(CAST(SDATE AS VARCHAR(10)) FROM 1 FOR 7) AS MON,  SUM(BREAKFAST) AS BREAKFAST,  "
    "SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, (SUM(BREAKFAST) + SUM(LUNCH)  + SUM(DINNER) ) AS TOTAL FROM  "
    "TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SUBSTRING(CAST(SDATE AS VARCHAR(10)) FROM 1 FOR 7)",

    "SELECT CUST.STDNO, CUST.CARDNO, CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.CLASSNO, REP.BREAKFAST, "
    "REP.LUNCH, REP.DINNER, REP.TOTAL  FROM TB_CUSTOMER AS CUST LEFT JOIN (SELECT  SCUSTIDNO,  SUM(BREAKFAST) AS "
    "BREAKFAST,  SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, (SUM(BREAKFAST) + SUM(LUNCH)  + SUM(DINNER) ) AS TOTAL "
    "FROM  TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SCUSTIDNO ) AS REP ON CUST.CUSTOMERIDNO = "
    "REP.SCUSTIDNO",

    // The days that count for a meal are those with at least one such meal recorded; the students
    // expected are the active ones signed up for it whose weekday list holds the day's weekday.
    "WITH DAYS AS (SELECT SDATE, SUM(BREAKFAST) AS B, SUM(LUNCH) AS L, SUM(DINNER) AS D FROM TB_SALES "
    "WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SDATE), "
    "MEALDAYS AS (SELECT SDATE, 1 AS MEAL FROM DAYS WHERE B > 0 UNION ALL SELECT SDATE, 2 FROM DAYS WHERE L > 0 "
    "UNION ALL SELECT SDATE, 3 FROM DAYS WHERE D > 0), "
    "EXPECTED AS (SELECT M.SDATE, M.MEAL, SUBSTRING('일월화수목금토' FROM EXTRACT(WEEKDAY FROM M.SDATE) + 1 FOR 1) AS "
    "SYOIL, C.CUSTOMERIDNO, C.STDNO, C.CUSTNAME, C.GRADE, C.CLASSROOM, C.CLASSNO, C.MONYN, C.MONYOIL, C.LUNYN, "
    "C.LUNYOIL, C.DINYN, C.DINYOIL FROM MEALDAYS M CROSS JOIN TB_CUSTOMER C WHERE C.DORMANCY = 0) "
    "SELECT E.SDATE, E.SYOIL, CASE E.MEAL WHEN 1 THEN '아침' WHEN 2 THEN '점심' ELSE '저녁' END AS MEAL, E.STDNO, "
    "E.CUSTNAME, E.GRADE, E.CLASSROOM, E.CLASSNO FROM EXPECTED E WHERE "
    "(CASE E.MEAL WHEN 1 THEN E.MONYN WHEN 2 THEN E.LUNYN ELSE E.DINYN END) = 1 AND POSITION(E.SYOIL IN "
    "COALESCE(CASE E.MEAL WHEN 1 THEN E.MONYOIL WHEN 2 THEN E.LUNYOIL ELSE E.DINYOIL END, '')) > 0 "
    "AND NOT EXISTS (SELECT 1 FROM TB_SALES S WHERE S.SCUSTIDNO = E.CUSTOMERIDNO AND S.SDATE = E.SDATE AND "
    "(CASE E.MEAL WHEN 1 THEN S.BREAKFAST WHEN 2 THEN S.LUNCH ELSE S.DINNER END) > 0) "
    "ORDER BY E.SDATE, E.MEAL, E.GRADE, E.CLASSROOM, E.CLASSNO, E.STDNO",

    // Every class of the active roster once per meal that has a counted day, with the student-days
    // expected and the meals recorded on them (the one row of a student and day, so at most one).
    "WITH DAYS AS (SELECT SDATE, SUM(BREAKFAST) AS B, SUM(LUNCH) AS L, SUM(DINNER) AS D FROM TB_SALES "
    "WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SDATE), "
    "MEALDAYS AS (SELECT SDATE, 1 AS MEAL, SUBSTRING('일월화수목금토' FROM EXTRACT(WEEKDAY FROM SDATE) + 1 FOR 1) AS "
    "SYOIL FROM DAYS WHERE B > 0 UNION ALL SELECT SDATE, 2, SUBSTRING('일월화수목금토' FROM EXTRACT(WEEKDAY FROM SDATE) "
    "+ 1 FOR 1) FROM DAYS WHERE L > 0 UNION ALL SELECT SDATE, 3, SUBSTRING('일월화수목금토' FROM EXTRACT(WEEKDAY FROM "
    "SDATE) + 1 FOR 1) FROM DAYS WHERE D > 0), "
    "MEALS AS (SELECT DISTINCT MEAL FROM MEALDAYS), "
    "PAIRS AS (SELECT C.GRADE, C.CLASSROOM, K.MEAL, M.SDATE, S.SALESIDNO FROM TB_CUSTOMER C CROSS JOIN MEALS K "
    "LEFT JOIN MEALDAYS M ON M.MEAL = K.MEAL AND (CASE K.MEAL WHEN 1 THEN C.MONYN WHEN 2 THEN C.LUNYN ELSE C.DINYN "
    "END) = 1 AND POSITION(M.SYOIL IN COALESCE(CASE K.MEAL WHEN 1 THEN C.MONYOIL WHEN 2 THEN C.LUNYOIL ELSE "
    "C.DINYOIL END, '')) > 0 "
    "LEFT JOIN TB_SALES S ON S.SCUSTIDNO = C.CUSTOMERIDNO AND S.SDATE = M.SDATE AND (CASE K.MEAL WHEN 1 THEN "
    "S.BREAKFAST WHEN 2 THEN S.LUNCH ELSE S.DINNER END) > 0 WHERE C.DORMANCY = 0) "
    "SELECT GRADE, CLASSROOM, CASE MEAL WHEN 1 THEN '아침' WHEN 2 THEN '점심' ELSE '저녁' END AS MEAL, "
    "COUNT(SDATE) AS EXPECTED, COUNT(SALESIDNO) AS SERVED, CASE WHEN COUNT(SDATE) = 0 THEN NULL ELSE "
    "CAST(100.000 * COUNT(SALESIDNO) / COUNT(SDATE) AS NUMERIC(9,1)) END AS RATE FROM PAIRS "
    "GROUP BY GRADE, CLASSROOM, PAIRS.MEAL ORDER BY GRADE, CLASSROOM, PAIRS.MEAL",
};

using Captions = QHash<QString, QString>;

// Maps column names to captions for one report; index must be from 0 to Count - 1.
const Captions &captionsOf(int index)
{
    // The roster and the meal list share field names such as TEL but caption some of them
    // differently, so each report has its own map.
    static const Captions roster{
        {"CUSTOMERIDNO", "일련번호"}, {"STDNO", "학번"},     {"CARDNO", "카드번호"}, {"CUSTNAME", "성명"},
        {"TEL", "전화번호"},          {"HP", "이동전화"},    {"FM", "성별"},         {"GRADE", "학년"},
        {"CLASSROOM", "학급"},        {"CLASSNO", "학급번호"}, {"MAJOR", "전공"},    {"MONYN", "아침"},
        {"MONYOIL", "아침요일"},      {"LUNYN", "점심"},     {"LUNYOIL", "점심요일"}, {"DINYN", "저녁"},
        {"DINYOIL", "저녁요일"},      {"DORMANCY", "휴면"}};
    static const Captions mealList{
        {"SALESIDNO", "일련번호"},  {"SCUSTIDNO", "학생번호"}, {"SDATE", "연월일"},     {"SYOIL", "요일"},
        {"BREAKFASTTIME", "아침시간"}, {"BREAKFAST", "아침수량"}, {"LUNCHTIME", "점심시간"}, {"LUNCH", "점심수량"},
        {"DINNERTIME", "저녁시간"}, {"DINNER", "저녁수량"},     {"STDNO", "학번"},       {"CARDNO", "카드번호"},
        {"CUSTNAME", "성명"},       {"TEL", "집전화"},          {"HP", "이동전화"},      {"FM", "성별"},
        {"GRADE", "학년"},          {"CLASSROOM", "학급"},      {"CLASSNO", "학급번호"}, {"MAJOR", "전공"}};
    static const Captions daily{{"SDATE", "연월일"}, {"SYOIL", "요일"},  {"BREAKFAST", "아침"},
                                {"LUNCH", "점심"},   {"DINNER", "저녁"}, {"TOTAL", "소계"}};
    static const Captions monthly{
        {"MON", "연월"}, {"BREAKFAST", "아침"}, {"LUNCH", "점심"}, {"DINNER", "저녁"}, {"TOTAL", "소계"}};
    static const Captions students{{"STDNO", "학번"},      {"CARDNO", "카드번호"}, {"CUSTNAME", "이름"},
                                   {"GRADE", "학년"},      {"CLASSROOM", "학급"},  {"CLASSNO", "번호"},
                                   {"BREAKFAST", "아침"},  {"LUNCH", "점심"},     {"DINNER", "저녁"},
                                   {"TOTAL", "소계"}};
    static const Captions notEaten{{"SDATE", "연월일"}, {"SYOIL", "요일"},     {"MEAL", "식사"},
                                   {"STDNO", "학번"},  {"CUSTNAME", "성명"}, {"GRADE", "학년"},
                                   {"CLASSROOM", "학급"}, {"CLASSNO", "번호"}};
    static const Captions classRates{{"GRADE", "학년"},    {"CLASSROOM", "학급"}, {"MEAL", "식사"},
                                     {"EXPECTED", "대상"}, {"SERVED", "이용"},    {"RATE", "이용률(%)"}};
    // This order must follow the report indexes, as Statements does.
    static const Captions *const all[Reports::Count] = {&roster,   &mealList,  &daily,     &monthly,
                                                        &students, &notEaten, &classRates};
    return *all[index];
}

// Integer and Boolean both show as whole numbers, and Scaled and Float as numbers; any type not
// listed here falls through to Text.
ReportColumn::Type typeOf(FbStatement::ColumnType type)
{
    switch (type) {
    case FbStatement::ColumnType::Integer:
    case FbStatement::ColumnType::Boolean: return ReportColumn::Type::Integer;
    case FbStatement::ColumnType::Scaled:
    case FbStatement::ColumnType::Float: return ReportColumn::Type::Number;
    case FbStatement::ColumnType::Date: return ReportColumn::Type::Date;
    case FbStatement::ColumnType::Time: return ReportColumn::Type::Time;
    case FbStatement::ColumnType::Timestamp: return ReportColumn::Type::DateTime;
    default: return ReportColumn::Type::Text;
    }
}

// The totals reports: "합계" under the first column, then sums under the count columns, the number
// of students under the list of those who did not eat, and the overall rate under the rates.
ReportColumn::Footer footerOf(int index, int column, const QString &field)
{
    // A report without a footer gets None for every column.
    if (!Reports::hasFooter(index))
        return ReportColumn::Footer::None;
    if (column == 0)
        return ReportColumn::Footer::TotalText;
    // In the not-eaten list only the student number gets a count, so the footer gives the number
    // of missed meals listed.
    if (index == Reports::NotEaten)
        return field == QLatin1String("STDNO") ? ReportColumn::Footer::Count : ReportColumn::Footer::None;
    // RATE gets a ratio rather than a sum of percentages; heading() names SERVED and EXPECTED as
    // its parts.
    if (field == QLatin1String("RATE"))
        return ReportColumn::Footer::Ratio;
    static const QStringList counts{"BREAKFAST", "LUNCH", "DINNER", "TOTAL", "EXPECTED", "SERVED"};
    // Fields not in this list, such as GRADE or the text columns, get no footer.
    return counts.contains(field) ? ReportColumn::Footer::Sum : ReportColumn::Footer::None;
}

ReportChartKind chartOf(int index)
{
    // Only the daily, monthly and class-rate reports have a chart.
    switch (index) {
    case Reports::DailyTotals:
        return ReportChartKind::DailyMeals;
    case Reports::MonthlyTotals:
        return ReportChartKind::MonthlyMeals;
    case Reports::ClassRates:
        return ReportChartKind::ClassRates;
    default:
        return ReportChartKind::None;
    }
}

} // namespace

namespace Reports {

// The menu order is the report index order; heading() takes each title from here by index.
QStringList menuTexts()
{
    return {QStringLiteral("급식 학생 명부"),       QStringLiteral("기간 식수 현황"),
            QStringLiteral("기간 일별 식수 합계"),  QStringLiteral("기간 월별 식수 합계"),
            QStringLiteral("기간 학생별 식수 합계"), QStringLiteral("급식 미이용 학생"),
            QStringLiteral("학급별 이용률")};
}

bool hasFooter(int index)
{
    // Reports from DailyTotals up to, but not including, Count have a footer.
    return index >= DailyTotals && index < Count;
}

bool usesPeriod(int index)
{
    // Every report after the roster takes the two dates; the roster's statement has no parameters.
    return index > Roster && index < Count;
}

QString statement(int index)
{
    // An index out of range gives an empty statement.
    return index >= 0 && index < Count ? QString::fromUtf8(Statements[index]) : QString();
}

QString preparedStatement(int index)
{
    // Each periodic statement names :SDATE and then :EDATE exactly once, so they become positional
    // parameters 0 and 1, which load() binds.
    QString sql = statement(index);
    return sql.replace(QLatin1String(":SDATE"), QLatin1String("?")).replace(QLatin1String(":EDATE"), QLatin1String("?"));
}

ReportHeading heading(const FbStatement &select, int index, const QDate &first, const QDate &last)
{
    ReportHeading heading;
    // index must be in range here, because at() is used on the menu list.
    heading.title = menuTexts().at(index);
    if (usesPeriod(index))
        heading.period = ReportPeriodText(first, last);
    heading.hasFooter = hasFooter(index);
    heading.chart = chartOf(index);
    const Captions &captions = captionsOf(index);
    for (int column = 0; column < select.columnCount(); ++column) {
        ReportColumn c;
        c.field = select.columnName(column);
        // A column without a caption is shown under its own name.
        c.caption = captions.value(c.field, c.field);
        c.type = typeOf(select.columnType(column));
        c.footer = footerOf(index, column, c.field);
        // The meal list fetches the student key but keeps it hidden.
        c.hidden = index == MealList && c.field == QLatin1String("SCUSTIDNO");
        c.wraps = c.field == QLatin1String("CUSTNAME") || c.field == QLatin1String("MAJOR");
        // Only the class-rate report has RATE: it is shown with one decimal, and its parts are
        // named for the ratio footer.
        if (c.field == QLatin1String("RATE")) {
            c.decimals = 1;
            c.ratioOf = QStringLiteral("SERVED");
            c.ratioTo = QStringLiteral("EXPECTED");
        }
        heading.columns << c;
    }
    return heading;
}

ReportTable load(FbConnection &db, int index, const QDate &first, const QDate &last)
{
    ReportTable table;
    // An index out of range returns an empty table with no heading, without touching the database.
    if (index < 0 || index >= Count)
        return table;

    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, preparedStatement(index));
    // The dates bind to positions 0 and 1, as set up by preparedStatement.
    if (usesPeriod(index)) {
        select.setDate(0, first);
        select.setDate(1, last);
    }
    // The heading comes from the prepared statement's column metadata before it is opened, and it
    // fills the ReportHeading part of the table.
    static_cast<ReportHeading &>(table) = heading(select, index, first, last);
    const int columns = select.columnCount();
    select.open(transaction);
    QVariantList row;
    while (select.fetch()) {
        // The row buffer is reused; append keeps its own QVariantList, so clearing the buffer does
        // not change rows already stored.
        row.clear();
        for (int column = 0; column < columns; ++column)
            row << select.value(column);
        table.rows.append(row);
    }
    select.close();
    transaction.commit();
    // Drops any spare capacity left over from appending.
    table.rows.squeeze();
    return table;
}

QDate defaultFirstDay(const QDate &today)
{
    // The first day of today's month.
    return QDate(today.year(), today.month(), 1);
}

QDate defaultLastDay(const QDate &today)
{
    // The last day of today's month; e.g. 29 for February in a leap year.
    return QDate(today.year(), today.month(), today.daysInMonth());
}

} // namespace Reports
