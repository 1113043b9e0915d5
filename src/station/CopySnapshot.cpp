/*
 * Reads a station's copy of the server in one read-only snapshot transaction: the server clock
 * first, then the roster in key-ordered pieces of PieceRows, the meal windows, and today's meals
 * in pieces as well. readInPieces drives both piece loops. It binds the last key read as the lower
 * bound of the next piece, and after every piece it runs the caller's betweenPieces hook, or a
 * short sleep when there is none. All results land in one CopySnapshot, returned by value.
 */
#include "CopySnapshot.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QThread>

#include <functional>

namespace {

// Rows are read in small pieces by key, and between pieces the refresh gives way to the line, so
// that the server and this computer serve the line's checks in between: a card competes with one
// piece (a millisecond or two) at most.
constexpr int PieceRows = 100;
constexpr int PauseMs = 2;

using BetweenPieces = std::function<void()>;

// Runs `select` (whose one parameter is the last key read) piece by piece; `take` reads a row and
// returns its key.
void readInPieces(FbTransaction &transaction, FbStatement &select, const BetweenPieces &betweenPieces,
                  const std::function<int(FbStatement &)> &take)
{
    // The loop goes on while a piece comes back full. With 250 rows the pieces hold 100, 100 and
    // 50; with exactly 200 rows a third, empty piece is needed to see the end. Starting at -1 lets
    // a key of 0 be read.
    for (int last = -1, rows = PieceRows; rows == PieceRows;) {
        select.setInt(0, last);
        select.open(transaction);
        for (rows = 0; select.fetch(); ++rows)
            last = take(select);
        // The statement is closed before each pause and reopened with the new key on the next
        // pass.
        select.close();
        if (betweenPieces)
            betweenPieces();
        else
            QThread::msleep(PauseMs);
    }
}

void readStudents(FbTransaction &transaction, CopySnapshot &snapshot, const BetweenPieces &betweenPieces)
{
    FbStatement select(transaction, QStringLiteral(
        "SELECT FIRST %1 CUSTOMERIDNO, CARDNO, STDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, DORMANCY,"
        " MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL FROM TB_CUSTOMER WHERE CUSTOMERIDNO > ?"
        " ORDER BY CUSTOMERIDNO").arg(PieceRows));
    readInPieces(transaction, select, betweenPieces, [&snapshot](FbStatement &select) {
        CopyStudent s;
        s.customerId = select.asInt(0);
        s.cardNo = select.asString(1);
        s.stdNo = select.asString(2);
        s.custName = select.asString(3);
        s.grade = select.asString(4);
        s.classRoom = select.asString(5);
        s.classNo = select.asInt(6);
        s.dormant = select.asInt(7) != 0;
        // Period 1 (breakfast) reads columns 8 and 9, period 2 columns 10 and 11, period 3 columns
        // 12 and 13: a flag and a weekday text each, in the order of the SELECT.
        for (int period = mpBreakfast; period <= mpDinner; ++period) {
            s.signedUp[period] = select.asInt(8 + 2 * (period - 1)) != 0;
            s.weekdays[period] = select.asString(9 + 2 * (period - 1));
        }
        snapshot.students.append(s);
        // The key returned becomes the next piece's lower bound.
        return s.customerId;
    });
}

void readWindows(FbTransaction &transaction, CopySnapshot &snapshot)
{
    FbStatement select(transaction, QStringLiteral("SELECT MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME FROM TB_SETUPTIME"));
    select.open(transaction);
    // With no row the snapshot keeps MealWindows::defaults(); a null time reads as midnight.
    if (select.fetch()) {
        const auto time = [&select](int column) { return select.isNull(column) ? QTime(0, 0) : select.asTime(column); };
        snapshot.windows = MealWindows{time(0), time(1), time(2), time(3), time(4), time(5)};
    }
    select.close();
}

void readMeals(FbTransaction &transaction, CopySnapshot &snapshot, const BetweenPieces &betweenPieces)
{
    // Only rows dated the server's own today are read, so the meals belong to serverNow's date
    // rather than this computer's.
    FbStatement select(transaction, QStringLiteral(
        "SELECT FIRST %1 SCUSTIDNO, SDATE, BREAKFAST, BREAKFASTTIME, LUNCH, LUNCHTIME, DINNER, DINNERTIME FROM TB_SALES"
        " WHERE SDATE = CAST('today' AS DATE) AND SCUSTIDNO > ? ORDER BY SCUSTIDNO").arg(PieceRows));
    readInPieces(transaction, select, betweenPieces, [&snapshot](FbStatement &select) {
        CopyMeal meal;
        meal.customerId = select.asInt(0);
        meal.date = select.asDate(1);
        // Breakfast count and time are in columns 2 and 3, lunch in 4 and 5, dinner in 6 and 7.
        for (int period = mpBreakfast; period <= mpDinner; ++period) {
            meal.count[period] = select.asInt(2 + 2 * (period - 1));
            meal.time[period] = select.asTime(3 + 2 * (period - 1));
        }
        snapshot.meals.append(meal);
        return meal.customerId;
    });
}

} // namespace

CopySnapshot CopySnapshot::read(FbConnection &db, const std::function<void()> &betweenPieces)
{
    CopySnapshot snapshot;
    // A snapshot transaction sees one state of the database throughout, so the clock, roster,
    // windows and meals agree even though the pieces are read over time while the line writes
    // meanwhile.
    FbTransactionOptions options = FbTransactionOptions::snapshot();
    options.readOnly = true;
    FbTransaction transaction(db, options);
    {
        FbStatement clock(transaction, QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"));
        clock.open(transaction);
        clock.fetch();
        snapshot.serverNow = clock.asTimestamp(0);
        clock.close();
    }
    readStudents(transaction, snapshot, betweenPieces);
    readWindows(transaction, snapshot);
    readMeals(transaction, snapshot, betweenPieces);
    // The transaction is read-only, so the commit only ends it.
    transaction.commit();
    return snapshot;
}
