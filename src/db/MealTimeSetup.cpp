#include "MealTimeSetup.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <exception>

MealWindows LoadMealWindows(FbConnection &db, bool *fromDatabase)
{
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
        const MealWindows windows{select.asTime(1), select.asTime(2), select.asTime(3),
                                  select.asTime(4), select.asTime(5), select.asTime(6)};
        select.close();
        transaction.commit();
        // The columns are NOT NULL; a NULL that slipped in anyway must not leave a window without an end.
        for (const QTime &time : {windows.breakfastStart, windows.breakfastEnd, windows.lunchStart,
                                  windows.lunchEnd, windows.dinnerStart, windows.dinnerEnd}) {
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
