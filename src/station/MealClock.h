#pragma once

#include "MealRules.h"

#include <QString>
#include <QTime>

// The meal the station's clock stands in: no meal runs until the meal windows are known, then
// each tick places the time in the windows and tells whether the period changed.
class MealClock
{
public:
    int period() const { return m_period; }
    bool mealRunning() const { return m_period != mpRest; }
    const MealWindows &windows() const { return m_windows; }
    void setWindows(const MealWindows &windows);

    // True when the period changed with this tick.
    bool tick(const QTime &time, bool windowsKnown);

    // "휴식 시간", "아침 식사", "점심 식사", "저녁 식사", as the title bar shows the period.
    QString periodTitle() const;

private:
    int m_period = mpRest;
    MealWindows m_windows = MealWindows::defaults();
};
