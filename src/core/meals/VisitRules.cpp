/*
 * Builds the texts the checker station shows and logs: masked names, log lines and file names, the
 * head count and the clock. Each function stands alone and keeps no state. Dates and times go
 * through the C locale, so month and day names never follow the system language.
 */
#include "VisitRules.h"

#include "StringOps.h"

#include <QLocale>

namespace {

// Length in UTF-16 units of the character starting at `index`.
int characterLength(const QString &text, int index)
{
    // A valid surrogate pair counts as one character of two units. A lone high surrogate at the
    // end counts as one unit, so the index never runs past the string.
    return text.at(index).isHighSurrogate() && index + 1 < text.size()
                   && text.at(index + 1).isLowSurrogate()
               ? 2
               : 1;
}

} // namespace

QString MaskName(const QString &name)
{
    if (name.isEmpty() || name == u"이름")
        return name;
    // `second` is where the second character starts. For a one-character name it equals the size,
    // and the name is returned as it is.
    const int second = characterLength(name, 0);
    if (second >= name.size())
        return name;
    return ReplaceAll(name, name.mid(second, characterLength(name, second)),
                      QStringLiteral("*"));
}

QString CardLogLine(const QDateTime &when, const QString &cardNo)
{
    QString card = cardNo;
    for (QChar &c : card) {
        // Codes below 0x20 and 0x7f are the C0 controls and DEL. The two Unicode separators are
        // caught as well, because they also break a line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u'?';
    }
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd , hh:mm:ss , ")) + card;
}

QString CardLogFileName(const QDate &startDate)
{
    return QStringLiteral("Cardcheck_") + QLocale::c().toString(startDate, QStringLiteral("yyMMdd"))
        + QStringLiteral(".log");
}

QString headCountText(int count)
{
    return QStringLiteral("배식인원 :  %1 명").arg(count);
}

QString clockText(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    const QTime time = when.time();
    // Both hour 0 and hour 12 show as 12. Hour 13 shows as 1 and hour 23 as 11.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QLocale::c().toString(when.date(), QStringLiteral("yyyy.MM.dd"))
        + QString::asprintf(" %02d:%02d:%02d ", hour12, time.minute(), time.second())
        + (time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}
