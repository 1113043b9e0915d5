/*
 * Holds the SQL text and the presentation rules of each fixed report, and runs them. The
 * Statements table, captionsOf, footerOf, chartOf and menuTexts are all laid out in Reports::Index
 * order, so a report added or moved must take the same position in each. A run goes from
 * statement() to preparedStatement() for the positional text, then bindPeriod() fills the dates by
 * name, heading() builds the heading from the prepared statement's column metadata, and the rows
 * are fetched. load gathers those rows into a table, while ReportCursor streams them.
 */
#include "Reports.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QHash>
#include <QRegularExpression>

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

    // A student without meals in the period counts 0, not nothing.
    "SELECT CUST.STDNO, CUST.CARDNO, CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.CLASSNO, "
    "COALESCE(REP.BREAKFAST, 0) AS BREAKFAST, COALESCE(REP.LUNCH, 0) AS LUNCH, COALESCE(REP.DINNER, 0) AS DINNER, "
    "COALESCE(REP.TOTAL, 0) AS TOTAL  FROM TB_CUSTOMER AS CUST LEFT JOIN (SELECT  SCUSTIDNO,  SUM(BREAKFAST) AS "
    "BREAKFAST,  SUM(LUNCH) AS LUNCH,  SUM(DINNER) AS DINNER, (SUM(BREAKFAST) + SUM(LUNCH)  + SUM(DINNER) ) AS TOTAL "
    "FROM  TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SCUSTIDNO ) AS REP ON CUST.CUSTOMERIDNO = "
    "REP.SCUSTIDNO",

    // The days that count for a meal are those with at least one such meal recorded; the students
    // expected are the active ones signed up for it whose weekday list holds the day's weekday.
    // The counted days lead every join (a left join keeps them first), so their totals are made
    // once, and each student-day is looked up through the index of a student's day.
    "WITH DAYS AS (SELECT SDATE, SUM(BREAKFAST) AS B, SUM(LUNCH) AS L, SUM(DINNER) AS D FROM TB_SALES "
    "WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SDATE), "
    "MEALDAYS AS (SELECT SDATE, 1 AS MEAL FROM DAYS WHERE B > 0 UNION ALL SELECT SDATE, 2 FROM DAYS WHERE L > 0 "
    "UNION ALL SELECT SDATE, 3 FROM DAYS WHERE D > 0), "
    "EXPECTED AS (SELECT M.SDATE, M.MEAL, M.SYOIL, C.CUSTOMERIDNO, C.STDNO, C.CUSTNAME, C.GRADE, C.CLASSROOM, "
    "C.CLASSNO FROM (SELECT SDATE, MEAL, SUBSTRING('일월화수목금토' FROM EXTRACT(WEEKDAY FROM SDATE) + 1 FOR 1) AS "
    "SYOIL FROM MEALDAYS) M LEFT JOIN TB_CUSTOMER C ON C.DORMANCY = 0 AND (CASE M.MEAL WHEN 1 THEN C.MONYN WHEN 2 "
    "THEN C.LUNYN ELSE C.DINYN END) = 1 AND POSITION(M.SYOIL IN COALESCE(CASE M.MEAL WHEN 1 THEN C.MONYOIL WHEN 2 "
    "THEN C.LUNYOIL ELSE C.DINYOIL END, '')) > 0 WHERE C.CUSTOMERIDNO IS NOT NULL) "
    "SELECT E.SDATE, E.SYOIL, CASE E.MEAL WHEN 1 THEN '아침' WHEN 2 THEN '점심' ELSE '저녁' END AS MEAL, E.STDNO, "
    "E.CUSTNAME, E.GRADE, E.CLASSROOM, E.CLASSNO FROM EXPECTED E LEFT JOIN TB_SALES S ON S.SCUSTIDNO = "
    "E.CUSTOMERIDNO AND S.SDATE = E.SDATE WHERE COALESCE(CASE E.MEAL WHEN 1 THEN S.BREAKFAST WHEN 2 THEN S.LUNCH "
    "ELSE S.DINNER END, 0) = 0 "
    "ORDER BY E.SDATE, E.MEAL, E.GRADE, E.CLASSROOM, E.CLASSNO, E.STDNO",

    // Per grade, class and meal: the student-days expected are counted per weekday (how many
    // counted days of the meal fall on it, for every active student signed up whose list holds
    // it); the meals served are the recorded ones of those students on days their list holds
    // (such a day counts, since the meal was recorded), summed per class in one pass over the
    // period's meal rows. Every class of the active roster also gets zeros for each meal that has
    // a counted day, so a class nobody signed up for still shows.
    "WITH DAYS AS (SELECT SDATE, SUM(BREAKFAST) AS B, SUM(LUNCH) AS L, SUM(DINNER) AS D FROM TB_SALES "
    "WHERE (SDATE >= :SDATE AND SDATE <= :EDATE) GROUP BY SDATE), "
    "MEALDAYS AS (SELECT SDATE, 1 AS MEAL FROM DAYS WHERE B > 0 UNION ALL SELECT SDATE, 2 FROM DAYS WHERE L > 0 "
    "UNION ALL SELECT SDATE, 3 FROM DAYS WHERE D > 0), "
    "WEEKDAYS AS (SELECT MEAL, SYOIL, COUNT(*) AS N FROM (SELECT MEAL, SUBSTRING('일월화수목금토' FROM "
    "EXTRACT(WEEKDAY FROM SDATE) + 1 FOR 1) AS SYOIL FROM MEALDAYS) GROUP BY MEAL, SYOIL), "
    "MEALS AS (SELECT 1 AS MEAL FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM "
    "RDB$DATABASE), "
    "SERVED AS (SELECT C.GRADE, C.CLASSROOM, "
    "SUM(CASE WHEN S.BREAKFAST > 0 AND C.MONYN = 1 AND POSITION(S.WD IN COALESCE(C.MONYOIL, '')) > 0 THEN 1 ELSE 0 "
    "END) AS SB, SUM(CASE WHEN S.LUNCH > 0 AND C.LUNYN = 1 AND POSITION(S.WD IN COALESCE(C.LUNYOIL, '')) > 0 THEN 1 "
    "ELSE 0 END) AS SL, SUM(CASE WHEN S.DINNER > 0 AND C.DINYN = 1 AND POSITION(S.WD IN COALESCE(C.DINYOIL, '')) > 0 "
    "THEN 1 ELSE 0 END) AS SD FROM (SELECT SCUSTIDNO, BREAKFAST, LUNCH, DINNER, SUBSTRING('일월화수목금토' FROM "
    "EXTRACT(WEEKDAY FROM SDATE) + 1 FOR 1) AS WD FROM TB_SALES WHERE (SDATE >= :SDATE AND SDATE <= :EDATE)) S "
    "JOIN TB_CUSTOMER C ON C.CUSTOMERIDNO = S.SCUSTIDNO WHERE C.DORMANCY = 0 GROUP BY C.GRADE, C.CLASSROOM), "
    "COUNTS AS (SELECT C.GRADE, C.CLASSROOM, W.MEAL, W.N AS EXPECTED, 0 AS SERVED FROM WEEKDAYS W LEFT JOIN "
    "TB_CUSTOMER C ON C.DORMANCY = 0 AND (CASE W.MEAL WHEN 1 THEN C.MONYN WHEN 2 THEN C.LUNYN ELSE C.DINYN END) = 1 "
    "AND POSITION(W.SYOIL IN COALESCE(CASE W.MEAL WHEN 1 THEN C.MONYOIL WHEN 2 THEN C.LUNYOIL ELSE C.DINYOIL END, "
    "'')) > 0 WHERE C.CUSTOMERIDNO IS NOT NULL "
    "UNION ALL SELECT X.GRADE, X.CLASSROOM, K.MEAL, 0, CASE K.MEAL WHEN 1 THEN X.SB WHEN 2 THEN X.SL ELSE X.SD END "
    "FROM SERVED X LEFT JOIN MEALS K ON 1 = 1 "
    "UNION ALL SELECT C.GRADE, C.CLASSROOM, K.MEAL, 0, 0 FROM (SELECT DISTINCT MEAL FROM MEALDAYS) K LEFT JOIN "
    "TB_CUSTOMER C ON C.DORMANCY = 0 WHERE C.CUSTOMERIDNO IS NOT NULL) "
    "SELECT GRADE, CLASSROOM, CASE MEAL WHEN 1 THEN '아침' WHEN 2 THEN '점심' ELSE '저녁' END AS MEAL, "
    "CAST(SUM(EXPECTED) AS INTEGER) AS EXPECTED, CAST(SUM(SERVED) AS INTEGER) AS SERVED, CASE WHEN SUM(EXPECTED) = "
    "0 THEN NULL ELSE CAST(100.000 * SUM(SERVED) / SUM(EXPECTED) AS NUMERIC(9,1)) END AS RATE FROM COUNTS "
    "GROUP BY GRADE, CLASSROOM, COUNTS.MEAL ORDER BY GRADE, CLASSROOM, COUNTS.MEAL",
};

using Captions = QHash<QString, QString>;

// Field-to-caption tables, one per report; the same field can read differently per report, as TEL
// is 전화번호 in the roster and 집전화 in the meal list. The index must lie in 0..Count-1 because `all`
// is read unchecked; load and ReportCursor check it before heading() gets here.
const Captions &captionsOf(int index)
{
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
    // Pointers in Index order, so entry 4 is the per-student totals, matching the fifth statement.
    static const Captions *const all[Reports::Count] = {&roster,   &mealList,  &daily,     &monthly,
                                                        &students, &notEaten, &classRates};
    return *all[index];
}

// Maps the driver's column types to the grid's: Boolean shows as an integer, scaled and floating
// columns as numbers, and any type not listed falls to Text.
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
    // Only reports from DailyTotals on have a footer row; the roster and the meal list get None
    // for every column.
    if (!Reports::hasFooter(index))
        return ReportColumn::Footer::None;
    // The first column carries the total label whatever its field: SDATE in the daily totals, MON
    // in the monthly totals, GRADE in the class rates.
    if (column == 0)
        return ReportColumn::Footer::TotalText;
    // In the not-eaten list the only figure is a count under STDNO; its GRADE, CLASSROOM and
    // CLASSNO columns are not summed.
    if (index == Reports::NotEaten)
        return field == QLatin1String("STDNO") ? ReportColumn::Footer::Count : ReportColumn::Footer::None;
    // RATE is not summed, since a sum of percentages means nothing; its footer is the ratio named
    // by the column's ratioOf and ratioTo.
    if (field == QLatin1String("RATE"))
        return ReportColumn::Footer::Ratio;
    // Example: in the student totals STDNO gets TotalText, BREAKFAST to TOTAL get Sum, and CARDNO,
    // CUSTNAME, GRADE, CLASSROOM and CLASSNO get None.
    static const QStringList counts{"BREAKFAST", "LUNCH", "DINNER", "TOTAL", "EXPECTED", "SERVED"};
    return counts.contains(field) ? ReportColumn::Footer::Sum : ReportColumn::Footer::None;
}

// Only the daily, monthly and class-rate reports have a chart; every other index, one out of range
// included, gets None.
ReportChartKind chartOf(int index)
{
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

// The order is that of Index, because heading() takes the title as menuTexts().at(index).
QStringList menuTexts()
{
    return {QStringLiteral("급식 학생 명부"),       QStringLiteral("기간 식수 현황"),
            QStringLiteral("기간 일별 식수 합계"),  QStringLiteral("기간 월별 식수 합계"),
            QStringLiteral("기간 학생별 식수 합계"), QStringLiteral("급식 미이용 학생"),
            QStringLiteral("학급별 이용률")};
}

// True for indices 2 to 6, the totals reports; false for the roster, the meal list and anything
// outside.
bool hasFooter(int index)
{
    return index >= DailyTotals && index < Count;
}

// True for indices 1 to 6: every report but the roster filters on the period.
bool usesPeriod(int index)
{
    return index > Roster && index < Count;
}

QString periodProblem(int index, const QDate &first, const QDate &last)
{
    // A period is checked only when both ends are valid dates, so an invalid date gives no message
    // here; equal days pass as a one-day period.
    if (usesPeriod(index) && first.isValid() && last.isValid() && first > last)
        return QStringLiteral("시작일이 종료일보다 늦습니다.");
    return {};
}

QString statement(int index)
{
    // Outside 0..Count-1 the result is a null string, so preparedStatement and bindPeriod then
    // have nothing to send or bind.
    return index >= 0 && index < Count ? QString::fromUtf8(Statements[index]) : QString();
}

void bindPeriod(FbStatement &select, int index, const QDate &first, const QDate &last)
{
    // Parameters are numbered by their order in the written text, which preparedStatement keeps
    // when it turns each name into "?". Example: the class-rate statement names :SDATE and :EDATE
    // in DAYS and again in SERVED, so parameters 0 and 2 get first and 1 and 3 get last. The
    // roster names neither, so nothing is bound.
    static const QRegularExpression names(QStringLiteral(":(SDATE|EDATE)"));
    int parameter = 0;
    for (const QRegularExpressionMatch &name : names.globalMatch(statement(index)))
        select.setDate(parameter++, name.captured(1) == QLatin1String("SDATE") ? first : last);
}

QString preparedStatement(int index)
{
    QString sql = statement(index);
    // Each :SDATE and each :EDATE becomes "?" and the rest of the text is sent as written, double
    // blanks included.
    return sql.replace(QLatin1String(":SDATE"), QLatin1String("?")).replace(QLatin1String(":EDATE"), QLatin1String("?"));
}

ReportHeading heading(const FbStatement &select, int index, const QDate &first, const QDate &last)
{
    // The period text is set only for reports that use it; the roster's stays at its default.
    ReportHeading heading;
    heading.title = menuTexts().at(index);
    if (usesPeriod(index))
        heading.period = ReportPeriodText(first, last);
    heading.hasFooter = hasFooter(index);
    heading.chart = chartOf(index);
    const Captions &captions = captionsOf(index);
    // One column per statement column, named by the server's column name or alias, so each
    // captions table is keyed by those names; a field without a caption shows its own name.
    for (int column = 0; column < select.columnCount(); ++column) {
        ReportColumn c;
        c.field = select.columnName(column);
        c.caption = captions.value(c.field, c.field);
        c.type = typeOf(select.columnType(column));
        c.footer = footerOf(index, column, c.field);
        // Only the meal list hides a column, SCUSTIDNO. It stays in the heading marked hidden:
        // ReportCursor leaves it out of its rows, while load keeps it.
        c.hidden = index == MealList && c.field == QLatin1String("SCUSTIDNO");
        c.wraps = c.field == QLatin1String("CUSTNAME") || c.field == QLatin1String("MAJOR");
        // RATE shows one decimal, matching its NUMERIC(9,1) cast, and names SERVED over EXPECTED
        // as the columns its overall ratio is taken from.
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
    if (index < 0 || index >= Count)
        return table;

    // Read-only committed, not a snapshot: load makes a single pass, so it needs no view that
    // stays the same across passes as ReportCursor does.
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, preparedStatement(index));
    bindPeriod(select, index, first, last);
    // Fills the heading part of the table; rows stay empty until the fetch loop.
    static_cast<ReportHeading &>(table) = heading(select, index, first, last);
    // Every statement column goes into the rows, hidden ones included, unlike ReportCursor.
    const int columns = select.columnCount();
    select.open(transaction);
    QVariantList row;
    while (select.fetch()) {
        row.clear();
        for (int column = 0; column < columns; ++column)
            row << select.value(column);
        table.rows.append(row);
    }
    select.close();
    // Committed only after the statement is closed and every row is read.
    transaction.commit();
    // squeeze drops the list's spare capacity once the row count is known.
    table.rows.squeeze();
    return table;
}

QDate defaultFirstDay(const QDate &today)
{
    // Day 1 of today's month.
    return QDate(today.year(), today.month(), 1);
}

QDate defaultLastDay(const QDate &today)
{
    // daysInMonth gives 28 to 31, so February of a leap year ends on the 29th.
    return QDate(today.year(), today.month(), today.daysInMonth());
}

} // namespace Reports
