#pragma once

#include "MealRules.h"

#include <optional>

class FbConnection;

// The meal windows a checker station works with: the first row of TB_SETUPTIME, read in a short
// read-only transaction of its own, or MealWindows::defaults() when the table holds no row or the
// read fails. Never throws; `fromDatabase` tells which of the two it is.
MealWindows LoadMealWindows(FbConnection &db, bool *fromDatabase = nullptr);

// The row the meal time dialog edits: its key, as read, and its six times.
struct MealTimeRow
{
    int timeIdNo = 1;
    MealWindows windows = MealWindows::defaults();
};

// The first row of TB_SETUPTIME as the server returns it, nothing when the table is empty. Errors
// are FbError.
std::optional<MealTimeRow> ReadMealTimeRow(FbConnection &db);

// The first row of TB_SETUPTIME as the server returns it. On an empty table the default row
// (TIMEIDNO 1, MealWindows::defaults()) is inserted and committed first; `created` tells so.
// Errors are FbError.
MealTimeRow OpenMealTimeRow(FbConnection &db, bool *created = nullptr);

// Writes the six times to the row keyed by `row.timeIdNo`, committed at once; the key itself is
// never changed and the times are stored as given (the callers store what MealWindowsToStore makes
// of windows MealWindowsProblem accepts). False when no
// row carries that key any more. Errors are FbError.
bool SaveMealTimeRow(FbConnection &db, const MealTimeRow &row);
