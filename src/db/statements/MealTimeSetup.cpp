/*
 * Reads, creates and saves the TB_SETUPTIME row that holds the meal windows. LoadMealWindows
 * serves the station: it reads the row with its own statement and falls back to
 * MealWindows::defaults() on an empty table, on any NULL time or on any std::exception. The dialog
 * functions read through firstSetupRow instead, which puts a default in place of each missing time
 * separately. OpenMealTimeRow inserts the default row when the table is empty, and SaveMealTimeRow
 * updates the row by its TIMEIDNO.
 */
#include "MealTimeSetup.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "Statements.h"

#include <exception>

MealWindows LoadMealWindows(FbConnection &db, bool *fromDatabase)
{
    // Set to false first, so every early return and the catch leave it false.
    if (fromDatabase)
        *fromDatabase = false;
    try {
        FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
        FbStatement select(transaction,
                           QStringLiteral("SELECT TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME FROM TB_SETUPTIME"));
        select.open(transaction);
        if (!select.fetch()) {
            select.close();
            transaction.commit();
            return MealWindows::defaults();
        }
        // Columns 1 to 6, MSTIME to DETIME, become the breakfast, lunch and dinner start and end
        // in that order. Column 0, the key, is not used here.
        const MealWindows windows{select.asTime(1), select.asTime(2), select.asTime(3),
                                  select.asTime(4), select.asTime(5), select.asTime(6)};
        select.close();
        transaction.commit();
        // The columns are NOT NULL; a NULL that slipped in anyway must not leave a window without an end.
        for (const QTime &time : {windows.breakfastStart, windows.breakfastEnd, windows.lunchStart,
                                  windows.lunchEnd, windows.dinnerStart, windows.dinnerEnd}) {
            // One invalid time throws away all six. With only DETIME NULL, this path returns every
            // default, while firstSetupRow replaces only dinnerEnd.
            if (!time.isValid())
                return MealWindows::defaults();
        }
        if (fromDatabase)
            *fromDatabase = true;
        return windows;
    } catch (const std::exception &) {
        // The station still works with the built-in windows; the transaction rolls back on scope exit.
        return MealWindows::defaults();
    }
}

namespace {

const QString SelectSetupTime =
    QStringLiteral("SELECT TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME FROM TB_SETUPTIME");

QVariantList timeValues(const MealWindows &windows)
{
    // This order matches the SET list in SaveMealTimeRow and the MSTIME to DETIME columns of the
    // insert.
    return {windows.breakfastStart, windows.breakfastEnd, windows.lunchStart,
            windows.lunchEnd,       windows.dinnerStart,  windows.dinnerEnd};
}

std::optional<MealTimeRow> firstSetupRow(FbConnection &db)
{
    // Only the first row returned is used. The query has no ORDER BY, so with several rows it is
    // whichever row the server hands back first.
    const QList<QVariantList> rows = SelectRows(db, SelectSetupTime);
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &values = rows.first();
    const MealWindows defaults = MealWindows::defaults();
    // The times are NOT NULL; should one be missing anyway, its default stands in rather than an
    // invalid time that a save would turn into a refused NULL.
    const auto time = [&values](int column, const QTime &fallback) {
        const QTime value = values.value(column).toTime();
        return value.isValid() ? value : fallback;
    };
    MealTimeRow row;
    // The key is kept as read, so a later save updates this same row.
    row.timeIdNo = values.value(0).toInt();
    row.windows = MealWindows{time(1, defaults.breakfastStart), time(2, defaults.breakfastEnd),
                              time(3, defaults.lunchStart),     time(4, defaults.lunchEnd),
                              time(5, defaults.dinnerStart),    time(6, defaults.dinnerEnd)};
    return row;
}

} // namespace

std::optional<MealTimeRow> ReadMealTimeRow(FbConnection &db)
{
    return firstSetupRow(db);
}

MealTimeRow OpenMealTimeRow(FbConnection &db, bool *created)
{
    if (created)
        *created = false;
    if (const std::optional<MealTimeRow> row = firstSetupRow(db))
        return *row;

    const MealTimeRow defaults;
    try {
        ExecuteStatement(db,
                         QStringLiteral("INSERT INTO TB_SETUPTIME(TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
                                        " VALUES(?, ?, ?, ?, ?, ?, ?)"),
                         QVariantList{defaults.timeIdNo} + timeValues(defaults.windows));
    } catch (const FbError &error) {
        // Another console opening the dialog at the same moment created the row first: use theirs.
        if (!error.isUniqueViolation())
            throw;
        // Read again after the other console's insert. If still no row can be seen, the original
        // unique violation is thrown.
        if (const std::optional<MealTimeRow> row = firstSetupRow(db))
            return *row;
        throw;
    }
    if (created)
        *created = true;
    return defaults;
}

bool SaveMealTimeRow(FbConnection &db, const MealTimeRow &row)
{
    // The key is appended last to match the WHERE. A result of zero means no row carries that key
    // any more.
    return ExecuteStatement(db,
                            QStringLiteral("UPDATE TB_SETUPTIME SET MSTIME = ?, METIME = ?, LSTIME = ?, LETIME = ?,"
                                           " DSTIME = ?, DETIME = ? WHERE TIMEIDNO = ?"),
                            timeValues(row.windows) << row.timeIdNo)
        > 0;
}
