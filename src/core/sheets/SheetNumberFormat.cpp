/*
 * Decides from a number format's built-in index or its code whether a cell shows a number, a date
 * or a date with a time, then turns a cell value into that text. Numbers go through
 * SpreadsheetNumberText; serials are counted in the workbook's date system.
 */
#include "SheetNumberFormat.h"

#include "SpreadsheetReader.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace SheetNumberFormat {

Kind ofBuiltIn(int index)
{
    if (index >= 14 && index <= 17)
        return Kind::Date;
    if ((index >= 18 && index <= 22) || (index >= 45 && index <= 47))
        return Kind::DateTime;
    return Kind::Number;
}

Kind ofCode(QStringView code)
{
    bool date = false;
    bool time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = QChar::toLower(code[i].unicode());
        if (c == u'"') {
            // Quoted text and bracketed sections are skipped, so letters inside them do not count.
            while (++i < code.size() && code[i] != u'"') {
            }
        } else if (c == u'[') {
            while (++i < code.size() && code[i] != u']') {
            }
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is, or only sets a width or a fill
        } else if (c == u'y' || c == u'm' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
    }
    return time ? Kind::DateTime : date ? Kind::Date : Kind::Number;
}

QString text(double value, Kind kind, bool date1904)
{
    constexpr qint64 SecondsPerDay = 24 * 60 * 60;
    // Up to 9999-12-31, the last day Excel shows.
    const double lastSerial = date1904 ? 2957003 : 2958465;
    // Numbers, non-finite values, negative serials and serials past the last day keep their number
    // text.
    if (kind == Kind::Number || !std::isfinite(value) || value < 0 || value >= lastSerial + 1)
        return SpreadsheetNumberText(value);

    // Rounds to the nearest second first, so 1.5 gives 129600 seconds, which is day 1 at 12:00:00.
    // A value just short of a day's end rolls over into the next day.
    qint64 seconds = std::llround(value * SecondsPerDay);
    qint64 days = seconds / SecondsPerDay;
    seconds %= SecondsPerDay;
    QString day;
    if (date1904)
        day = QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    else if (days == 60)
        day = QStringLiteral("1900-02-29"); // Excel's 1900 date system counts a day that never was
    else
        day = QDate(1899, 12, days > 0 && days < 60 ? 31 : 30).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    // Rounding can carry the last day into the year 10000, whose date text has 11 characters.
    if (day.size() != 10)
        return SpreadsheetNumberText(value); // past the year 9999
    if (kind == Kind::Date)
        return day;
    return day + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral(" hh:mm:ss"));
}

} // namespace SheetNumberFormat
