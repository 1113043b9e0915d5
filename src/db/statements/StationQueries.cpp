/*
 * Reads for the checker station, each in a read-only committed transaction of its own: today's
 * visits of one meal period, and the card number of a student.
 */
#include "StationQueries.h"

#include "FbStatement.h"
#include "FbTransaction.h"

namespace StationQueries {

QList<VisitRow> TodayVisits(FbConnection &db, int period)
{
    // Both tables are indexed by period, with slot 0 unused. Period 2 selects LUNCHTIME and keeps
    // sales with LUNCH > 0, and a period outside 1 to 3 returns an empty list without touching the
    // database.
    static const char *const times[] = {nullptr, "BREAKFASTTIME", "LUNCHTIME", "DINNERTIME"};
    static const char *const counts[] = {nullptr, "BREAKFAST", "LUNCH", "DINNER"};
    QList<VisitRow> rows;
    if (period < 1 || period > 3)
        return rows;
    // The LEFT JOIN keeps every sale of the day, CAST('today' AS DATE) is the server's current
    // date, and rows come highest SALESIDNO first.
    const QString sql = QStringLiteral(
        "SELECT SALESIDNO, %1 AS VTIME, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO FROM TB_SALES"
        " LEFT JOIN TB_CUSTOMER ON SCUSTIDNO=CUSTOMERIDNO WHERE SDATE = CAST('today' AS DATE) AND (%2 > 0)"
        " ORDER BY SALESIDNO DESC").arg(QLatin1String(times[period]), QLatin1String(counts[period]));
    FbTransaction transaction(db, FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, sql);
    select.open(transaction);
    while (select.fetch()) {
        VisitRow row;
        row.visitTime = select.asTime(1);
        row.stdNo = select.asString(2);
        row.cardNo = select.asString(3);
        row.custName = select.asString(4);
        row.grade = select.asString(5);
        row.classRoom = select.asString(6);
        row.classNo = select.asInt(7);
        rows.append(row);
    }
    select.close();
    transaction.commit();
    return rows;
}

QString CardNoOfStudent(FbConnection &db, const QString &stdNo)
{
    FbTransaction transaction(db, FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, QStringLiteral("SELECT CARDNO FROM TB_CUSTOMER  WHERE STDNO =?"));
    select.setText(0, stdNo);
    select.open(transaction);
    QString cardNo;
    // Only the first match is read, then trimmed. With no student of exactly that number, the
    // result stays an empty QString.
    if (select.fetch())
        cardNo = select.asString(0).trimmed();
    select.close();
    transaction.commit();
    return cardNo;
}

} // namespace StationQueries
