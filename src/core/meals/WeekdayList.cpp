/*
 * Reads what was typed for one meal's weekdays against the fixed syllable order, and words the
 * editor's messages. The parse first collects stray characters and repeated syllables. Only a
 * parse with neither builds the list, and it is rebuilt in the stored order rather than the typed
 * one.
 */
#include "WeekdayList.h"

namespace {

const QString StoredOrder = QStringLiteral("월화수목금토일");

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QChar(0xFF0C) /* full-width comma */;
}

} // namespace

WeekdayListEntry ReadWeekdayList(const QString &typed, const QString &meal)
{
    QString strangers;
    QString repeated;
    // `present` is indexed by position in StoredOrder, so the output order never depends on the
    // typing order: "금 월" gives "월금".
    bool present[7] = {};
    for (const QChar c : typed) {
        if (isSeparator(c))
            continue;
        const qsizetype day = StoredOrder.indexOf(c);
        if (day < 0) {
            if (!strangers.contains(c))
                strangers += c;
        } else if (present[day]) {
            if (!repeated.contains(c))
                repeated += c;
        } else {
            present[day] = true;
        }
    }

    WeekdayListEntry entry;
    entry.strangers = strangers;
    entry.repeated = repeated;
    // Stray characters are reported before repeats. When either is found, `list` stays empty.
    if (!strangers.isEmpty()) {
        entry.error = QStringLiteral("%1 요일에 요일이 아닌 글자가 있습니다: %2\n월화수목금토일 중에서 골라 입력하세요. (예: 월수금)")
                          .arg(meal, strangers);
        return entry;
    }
    if (!repeated.isEmpty()) {
        entry.error = QStringLiteral("%1 요일에 같은 요일이 두 번 있습니다: %2").arg(meal, repeated);
        return entry;
    }
    for (int day = 0; day < 7; ++day)
        if (present[day])
            entry.list += StoredOrder.at(day);
    return entry;
}

QString EmptyWeekdayQuestion(const QStringList &meals)
{
    const QString named = meals.join(QStringLiteral(", "));
    return QStringLiteral("%1 요일이 비어 있습니다.\n이대로 저장하면 이 학생은 %1 급식을 어느 요일에도 받을 수 없습니다.\n저장할까요?")
        .arg(named);
}
