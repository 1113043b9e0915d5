/*
 * Reads today's TB_SALES rows joined to their students, in the order of the header's Column enum,
 * and totals the meals in them.
 */
#include "TodayStatus.h"

#include "Statements.h"

namespace TodayStatus {

QList<QVariantList> load(FbConnection &db)
{
    // The LEFT JOIN keeps a meal row that has no matching student, with its student columns NULL.
    return SelectRows(db, QStringLiteral(
        "SELECT SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER,"
        " STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO FROM TB_SALES LEFT JOIN TB_CUSTOMER ON SCUSTIDNO=CUSTOMERIDNO"
        " WHERE SDATE = CAST('today' AS DATE) ORDER BY SALESIDNO DESC"));
}

Sums sums(const QList<QVariantList> &rows)
{
    Sums total;
    for (const QVariantList &row : rows) {
        // A NULL meal column adds 0.
        total.breakfast += row.value(BREAKFAST).toLongLong();
        total.lunch += row.value(LUNCH).toLongLong();
        total.dinner += row.value(DINNER).toLongLong();
    }
    return total;
}

} // namespace TodayStatus
