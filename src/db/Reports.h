#pragma once

#include "ReportTable.h"

#include <QDate>
#include <QStringList>

class FbConnection;

// The five fixed reports of the console, by the index of the report menu. Each runs its statement
// in a read-only transaction, the period's first and last day both included, and returns every row
// with the columns titled and typed as the grid shows them. The roster ignores the period.
namespace Reports {

enum Index { Roster = 0, MealList = 1, DailyTotals = 2, MonthlyTotals = 3, StudentTotals = 4 };
constexpr int Count = 5;

// The menu texts, in menu order (the menu's blank sixth item is not a report).
QStringList menuTexts();
bool usesPeriod(int index);
// The statement as written, with its date parameters :SDATE and :EDATE.
QString statement(int index);
// The same as it is sent: Firebird takes positional parameters, so :SDATE and :EDATE become "?"
// (every statement names :SDATE before :EDATE).
QString preparedStatement(int index);

// Throws FbError. An index outside 0..4 gives an empty table.
ReportTable load(FbConnection &db, int index, const QDate &first, const QDate &last);

// The period a report opens with: the first and the last day of the month of `today`.
QDate defaultFirstDay(const QDate &today);
QDate defaultLastDay(const QDate &today);

} // namespace Reports
