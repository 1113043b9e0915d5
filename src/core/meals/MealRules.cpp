/*
 * Maps verdict and period codes to their names and back, gives the default meal windows, places a
 * time in a period, and decides a card check's verdict. Times are placed in periods with both
 * window ends excluded, and windows whose ends share a minute are skipped. DecideMeal applies its
 * rules in a fixed order, so the first failing rule names the verdict.
 */
#include "MealRules.h"

#include <array>

namespace {

// Slot 0 is empty so that each verdict code indexes its own name; verdictName rejects 0 before
// indexing.
const std::array<const char *, 7> VerdictNames = {"",
                                                  "ckNotSignedUp",
                                                  "ckWrongWeekday",
                                                  "ckAlreadyServed",
                                                  "ckUnknownCard",
                                                  "ckServed",
                                                  "ckDbError"};

// Indexed by MealPeriod value, so periodFromName returns the code directly.
const std::array<const char *, 4> PeriodNames = {"rest", "breakfast", "lunch", "dinner"};

bool strictlyInside(const QTime &t, const QTime &start, const QTime &end)
{
    // Both ends excluded: with the defaults, 10:59:59 and 11:00:00 are both rest, not breakfast or
    // lunch.
    return MealWindowUsed(start, end) && start < t && t < end;
}

} // namespace

QString verdictName(int verdict)
{
    if (verdict < 1 || verdict >= int(VerdictNames.size()))
        return {};
    return QLatin1String(VerdictNames[size_t(verdict)]);
}

QString periodName(int period)
{
    if (period < 0 || period >= int(PeriodNames.size()))
        return {};
    return QLatin1String(PeriodNames[size_t(period)]);
}

int periodFromName(const QString &name)
{
    for (size_t i = 0; i < PeriodNames.size(); ++i)
        if (name == QLatin1String(PeriodNames[i]))
            return int(i);
    return -1;
}

MealWindows MealWindows::defaults()
{
    return {QTime(7, 0, 0), QTime(10, 59, 59), QTime(11, 0, 0), QTime(16, 59, 59), QTime(17, 0, 0), QTime(20, 0, 0)};
}

bool MealWindowUsed(const QTime &start, const QTime &end)
{
    if (!start.isValid() || !end.isValid())
        return false;
    // Seconds are ignored: 11:00:00 and 11:00:59 make an unused window, and an invalid time also
    // leaves the window unused.
    return start.hour() != end.hour() || start.minute() != end.minute();
}

int MealPeriodOf(const QTime &time, const MealWindows &windows)
{
    if (!time.isValid())
        return mpRest;
    // Milliseconds are dropped, so 10:59:59.500 compares as 10:59:59, inside a window ending at
    // 10:59:59 only if that end were later.
    const QTime t(time.hour(), time.minute(), time.second());
    if (strictlyInside(t, windows.breakfastStart, windows.breakfastEnd))
        return mpBreakfast;
    if (strictlyInside(t, windows.lunchStart, windows.lunchEnd))
        return mpLunch;
    if (strictlyInside(t, windows.dinnerStart, windows.dinnerEnd))
        return mpDinner;
    return mpRest;
}

bool WeekdayAllowed(const QString &weekdayList, const QString &weekday)
{
    // A substring test on the list; an empty weekday is never allowed, even though every list
    // contains the empty string.
    return !weekday.isEmpty() && weekdayList.contains(weekday);
}

int DecideMeal(const MealLookup &lookup, const QString &weekday)
{
    if (!lookup.found)
        return ckUnknownCard;
    if (!lookup.signedUp)
        return ckNotSignedUp;
    if (!WeekdayAllowed(lookup.weekdayList, weekday))
        return ckWrongWeekday;
    // Already served needs both a row of the day and a nonzero count; a row whose count is 0 still
    // serves.
    if (lookup.salesId > 0 && lookup.count >= 1)
        return ckAlreadyServed;
    return ckServed;
}
