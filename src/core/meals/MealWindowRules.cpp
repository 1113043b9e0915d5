#include "MealWindowRules.h"

#include <array>

namespace {

struct Period
{
    const char16_t *name;
    QTime start;
    QTime end;

    bool used() const { return start != end; }
};

// The pickers show hours and minutes; seconds appear only where they matter.
QString timeText(const QTime &time)
{
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

QString spanText(const Period &period)
{
    return QStringLiteral("%1(%2~%3)").arg(QString::fromUtf16(period.name), timeText(period.start), timeText(period.end));
}

} // namespace

QString MealWindowsProblem(const MealWindows &windows)
{
    const std::array<Period, 3> periods{Period{u"아침", windows.breakfastStart, windows.breakfastEnd},
                                        Period{u"점심", windows.lunchStart, windows.lunchEnd},
                                        Period{u"저녁", windows.dinnerStart, windows.dinnerEnd}};
    for (const Period &period : periods) {
        if (period.used() && period.end < period.start)
            return QStringLiteral("%1 시간의 시작이 끝보다 늦습니다: %2\n"
                                  "시작을 끝보다 앞으로 맞추세요. 쓰지 않는 시간은 시작과 끝을 같게 합니다.")
                .arg(QString::fromUtf16(period.name), spanText(period));
    }
    for (size_t i = 0; i < periods.size(); ++i) {
        for (size_t j = i + 1; j < periods.size(); ++j) {
            const Period &a = periods[i];
            const Period &b = periods[j];
            if (a.used() && b.used() && a.start < b.end && b.start < a.end)
                return QStringLiteral("%1과 %2 시간이 겹칩니다.\n"
                                      "한 시간이 끝나는 시각이나 그 뒤에 다음 시간이 시작하도록 맞추세요.")
                    .arg(spanText(a), spanText(b));
        }
    }
    return {};
}
