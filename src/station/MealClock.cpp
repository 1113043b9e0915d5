/*
 * Holds the current meal period: tick recomputes it from the time and the stored windows only once
 * the windows are known, and periodTitle picks that period's title.
 */
#include "MealClock.h"

void MealClock::setWindows(const MealWindows &windows)
{
    m_windows = windows;
}

bool MealClock::tick(const QTime &time, bool windowsKnown)
{
    if (!windowsKnown)
        return false;
    const int previous = m_period;
    m_period = MealPeriodOf(time, m_windows);
    return m_period != previous;
}

QString MealClock::periodTitle() const
{
    static const QString titles[] = {QStringLiteral("휴식 시간"), QStringLiteral("아침 식사"),
                                     QStringLiteral("점심 식사"), QStringLiteral("저녁 식사")};
    return titles[m_period];
}
