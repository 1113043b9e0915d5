/*
 * Converts meal windows between the minute-only form the meal time window shows and the
 * second-exact form that is stored, checks them for reversed or overlapping periods, and parses an
 * "HH:MM-HH:MM" span. Storing puts each end at its minute's last second, so MealPeriodOf, which
 * excludes both ends, still serves the whole end minute. The per-period accessors let the loops
 * walk mpBreakfast to mpDinner as 1 to 3 instead of naming the fields. MealWindowsProblem works in
 * whole minutes and treats the end minute as served, matching the stored form.
 */
#include "MealWindowRules.h"

#include <QRegularExpression>

#include <array>

namespace {

// A period as the window shows it, in minutes of the day; the end minute is served whole.
struct ShownPeriod
{
    int period;
    int start;
    int end;

    // Same start and end minute marks the period unused, as MealWindowUsed does for stored times.
    bool used() const { return start != end; }
};

int minuteOf(const QTime &time)
{
    // An invalid time counts as minute 0, shown as 00:00.
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

QString minuteText(int minute)
{
    // For example, minute 1019 gives "16:59".
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString spanText(const ShownPeriod &period)
{
    return QStringLiteral("%1(%2~%3)").arg(MealName(period.period), minuteText(period.start), minuteText(period.end));
}

} // namespace

QString MealName(int period)
{
    switch (period) {
    case mpBreakfast:
        return QStringLiteral("아침");
    case mpLunch:
        return QStringLiteral("점심");
    case mpDinner:
        return QStringLiteral("저녁");
    default:
        return {};
    }
}

QTime MealStart(const MealWindows &windows, int period)
{
    switch (period) {
    case mpBreakfast:
        return windows.breakfastStart;
    case mpLunch:
        return windows.lunchStart;
    case mpDinner:
        return windows.dinnerStart;
    default:
        return {};
    }
}

QTime MealEnd(const MealWindows &windows, int period)
{
    switch (period) {
    case mpBreakfast:
        return windows.breakfastEnd;
    case mpLunch:
        return windows.lunchEnd;
    case mpDinner:
        return windows.dinnerEnd;
    default:
        return {};
    }
}

void SetMealSpan(MealWindows &windows, int period, const QTime &start, const QTime &end)
{
    switch (period) {
    case mpBreakfast:
        windows.breakfastStart = start;
        windows.breakfastEnd = end;
        break;
    case mpLunch:
        windows.lunchStart = start;
        windows.lunchEnd = end;
        break;
    case mpDinner:
        windows.dinnerStart = start;
        windows.dinnerEnd = end;
        break;
    default:
        break;
    }
}

QTime MealTimeShown(const QTime &time)
{
    // An invalid time is shown as 00:00, so the window's editors always get a valid time.
    return time.isValid() ? QTime(time.hour(), time.minute()) : QTime(0, 0);
}

QString MealTimeText(const QTime &time)
{
    return minuteText(minuteOf(time));
}

MealWindows MealWindowsShown(const MealWindows &stored)
{
    MealWindows shown;
    // Relies on mpBreakfast to mpDinner being the consecutive codes 1 to 3.
    for (int period = mpBreakfast; period <= mpDinner; ++period)
        SetMealSpan(shown, period, MealTimeShown(MealStart(stored, period)), MealTimeShown(MealEnd(stored, period)));
    return shown;
}

MealWindows MealWindowsToStore(const MealWindows &shown)
{
    MealWindows stored;
    for (int period = mpBreakfast; period <= mpDinner; ++period) {
        const QTime start = MealTimeShown(MealStart(shown, period));
        const QTime end = MealTimeShown(MealEnd(shown, period));
        // 16:59 is stored as 16:59:59; 07:00-07:00 is stored as 07:00:00 in both, so it stays
        // unused.
        SetMealSpan(stored, period, start, start == end ? start : end.addSecs(59));
    }
    return stored;
}

QString MealWindowsProblem(const MealWindows &windows)
{
    std::array<ShownPeriod, 3> periods{};
    for (int period = mpBreakfast; period <= mpDinner; ++period)
        periods[size_t(period - 1)] = {period, minuteOf(MealStart(windows, period)), minuteOf(MealEnd(windows, period))};

    for (const ShownPeriod &period : periods) {
        // Unused periods are skipped, since their start and end are equal by definition.
        if (period.used() && period.end < period.start)
            return QStringLiteral("%1 시간의 시작이 끝보다 늦습니다: %2\n"
                                  "시작을 끝보다 앞으로 맞추세요. 쓰지 않는 시간은 시작과 끝을 같게 합니다.")
                .arg(MealName(period.period), spanText(period));
    }
    for (size_t i = 0; i < periods.size(); ++i) {
        for (size_t j = i + 1; j < periods.size(); ++j) {
            const ShownPeriod &a = periods[i];
            const ShownPeriod &b = periods[j];
            // The end minute is served whole, so periods that share any minute overlap.
            if (a.used() && b.used() && a.start <= b.end && b.start <= a.end)
                return QStringLiteral("%1과 %2 시간이 겹칩니다.\n"
                                      "끝 시각의 1분 동안도 급식 시간입니다. 다음 시간은 그다음 분부터 시작하도록 "
                                      "맞추세요. (예: 16:59까지, 17:00부터)")
                    .arg(spanText(a), spanText(b));
        }
    }
    return {};
}

bool ParseMealSpan(const QString &text, QTime *start, QTime *end)
{
    // Hours take one or two digits and minutes exactly two, so "7:00-10:59" matches and
    // "7:0-10:59" does not.
    static const QRegularExpression span(QStringLiteral("^([0-9]{1,2}):([0-9]{2})-([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = span.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const QTime from(match.captured(1).toInt(), match.captured(2).toInt());
    const QTime until(match.captured(3).toInt(), match.captured(4).toInt());
    // QTime rejects an hour above 23 or a minute above 59, so "24:00-25:00" returns false; a start
    // after its end is left to MealWindowsProblem.
    if (!from.isValid() || !until.isValid())
        return false;
    *start = from;
    *end = until;
    // Both outputs are written only on success; on false the caller's times are untouched.
    return true;
}
