#pragma once

#include <QList>
#include <QVariant>

class FbConnection;

// Today's meal records (the database server's date), newest meal row first, with the student of
// each. Columns in this order:
namespace TodayStatus {

enum Column {
    SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER,
    STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, ColumnCount
};

QList<QVariantList> load(FbConnection &db);

// The number of breakfasts, lunches and dinners served in the rows.
struct Sums
{
    qint64 breakfast = 0;
    qint64 lunch = 0;
    qint64 dinner = 0;
};
Sums sums(const QList<QVariantList> &rows);

} // namespace TodayStatus
