#pragma once

#include "MealRules.h"

#include <QString>

// Meal times as the office sets them: hours and minutes. A start is served from its minute on and
// an end until its minute is over, so 11:00 ~ 16:59 is stored as 11:00:00 ~ 16:59:59 and the next
// period may start at 17:00. A period whose start and end show the same minute is unused: it is
// stored with the start in both, and MealPeriodOf never runs it (mealWindowUsed).

// "아침", "점심", "저녁" for mpBreakfast, mpLunch, mpDinner; empty otherwise.
QString MealName(int period);
// A period's start and end in the windows (mpBreakfast to mpDinner).
QTime MealStart(const MealWindows &windows, int period);
QTime MealEnd(const MealWindows &windows, int period);
void SetMealSpan(MealWindows &windows, int period, const QTime &start, const QTime &end);

// A time as the meal time window shows it: hours and minutes, seconds dropped.
QTime MealTimeShown(const QTime &time);
// "HH:mm".
QString MealTimeText(const QTime &time);
// The windows as the meal time window shows them.
MealWindows MealWindowsShown(const MealWindows &stored);
// The shown windows as they are stored: each start at its minute's first second, each end at its
// minute's last second, an unused period with its start in both.
MealWindows MealWindowsToStore(const MealWindows &shown);

// Why the windows (compared by their shown minutes) may not be stored: a used period that ends
// before it starts, or two used periods that share a minute. Empty when they may; otherwise a
// Korean message in the window's own hh:mm terms naming the periods.
QString MealWindowsProblem(const MealWindows &windows);

// "HH:MM-HH:MM" (hours 0 to 23, minutes 00 to 59) as a start and an end; false when malformed.
bool ParseMealSpan(const QString &text, QTime *start, QTime *end);
