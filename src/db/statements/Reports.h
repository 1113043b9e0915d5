#pragma once

#include "ReportTable.h"

#include <QDate>
#include <QStringList>

class FbConnection;
class FbStatement;

// The fixed reports of the console, by the index of the report menu. Each runs its statement in a
// read-only transaction, the period's first and last day both included, and returns every row with
// the columns titled and typed as the grid shows them. The roster ignores the period.
//
// The two reports after the first five count a day for a meal only when at least one such meal
// was recorded that day (holidays and days to come count for nothing), and use the roster as it is
// now: students dormant now are left out. "급식 미이용 학생" lists, per counted day and meal, the
// active students signed up for it whose weekday list holds the day and who have no such meal that
// day; "학급별 이용률" gives per grade, class and meal the student-days expected, the meals served on
// them and the rate.
namespace Reports {

enum Index {
    Roster = 0,
    MealList = 1,
    DailyTotals = 2,
    MonthlyTotals = 3,
    StudentTotals = 4,
    NotEaten = 5,
    ClassRates = 6
};
constexpr int Count = 7;

// The menu texts, in menu order (the menu's blank last item is not a report).
QStringList menuTexts();
bool usesPeriod(int index);
// Why a report cannot run for the period: "시작일이 종료일보다 늦습니다." when it uses the period and
// the first day comes after the last; empty otherwise.
QString periodProblem(int index, const QDate &first, const QDate &last);
bool hasFooter(int index);
// The statement as written, with its date parameters :SDATE and :EDATE.
QString statement(int index);
// The same as it is sent: Firebird takes positional parameters, so :SDATE and :EDATE become "?".
QString preparedStatement(int index);
// Sets the first and last day on the prepared statement's parameters, each "?" by the name it
// stands for (a statement may name the period more than once).
void bindPeriod(FbStatement &select, int index, const QDate &first, const QDate &last);

// Throws FbError. An index outside the reports gives an empty table.
ReportTable load(FbConnection &db, int index, const QDate &first, const QDate &last);

// A report's heading (title, period, columns, footer, chart) from its prepared statement.
ReportHeading heading(const FbStatement &select, int index, const QDate &first, const QDate &last);

// The period a report opens with: the first and the last day of the month of `today`.
QDate defaultFirstDay(const QDate &today);
QDate defaultLastDay(const QDate &today);

} // namespace Reports
