/*
 * Rules for the admin console: which menu items an operator grade may use, how a roster search
 * matches, and the text of the head-count label and the clock.
 */
#include "AdminRules.h"

#include "VisitRules.h"

bool MenuItemEnabled(int tag, bool usable, int grade)
{
    // Tag 0 is enabled even when usable is false; otherwise grade 2 may use tags 2 and 3 but not
    // 1.
    return tag == 0 || (usable && tag >= grade);
}

bool GradeOneOnlyEnabled(bool usable, int grade)
{
    return usable && grade == 1;
}

bool MatchesRosterSearch(RosterSearch search, const QString &text, const QString &stdNo, const QString &cardNo,
                         const QString &name)
{
    switch (search) {
    case RosterSearch::StdNo: return stdNo == text;
    case RosterSearch::CardNo: return cardNo == text;
    case RosterSearch::Name: return name.contains(text);
    }
    return false;
}

QString HeadCountLabel(const QString &meal, qint64 count)
{
    // For 1234567, commas go in at positions 4 and then 1, giving "1,234,567"; for -1234 the sign
    // is added after grouping, giving "-1,234".
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return meal + QStringLiteral(" : ") + (count < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" 명");
}

QString AdminClockText(const QDateTime &when)
{
    // clockText gives "yyyy.MM.dd hh:mm:ss AM"; only the date part differs here.
    const QString clock = clockText(when);
    const QDate date = when.date();
    return QStringLiteral("%1년 %2월 %3일 ")
               .arg(date.year(), 4, 10, QLatin1Char('0'))
               .arg(date.month(), 2, 10, QLatin1Char('0'))
               .arg(date.day(), 2, 10, QLatin1Char('0'))
           + clock.mid(clock.indexOf(QLatin1Char(' ')) + 1);
}
