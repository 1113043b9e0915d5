#pragma once

#include "MealRules.h"

#include <QString>

// What the meal time setup may store. A period whose start equals its end is unused (no time of
// day lies strictly inside it). A used period starts before it ends, and no two used periods share
// more than a boundary: the windows exclude both ends, so one may start where another ends.

// Empty when the windows may be stored; otherwise a Korean message naming the periods.
QString MealWindowsProblem(const MealWindows &windows);
