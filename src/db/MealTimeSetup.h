#pragma once

#include "MealRules.h"

class FbConnection;

// The meal windows a checker station works with: the first row of TB_SETUPTIME, read in a short
// read-only transaction of its own, or MealWindows::defaults() when the table holds no row or the
// read fails. Never throws; `fromDatabase` tells which of the two it is.
MealWindows LoadMealWindows(FbConnection &db, bool *fromDatabase = nullptr);
