#include "ExcelValues.h"

QString ExcelSheetName(const QString &name)
{
    constexpr int MaxLength = 31;
    QString sheet = name;
    for (QChar &c : sheet) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    }
    while (sheet.startsWith(u'\''))
        sheet.remove(0, 1);
    if (sheet.size() > MaxLength) {
        // Never cut between the two halves of a character outside the basic plane.
        const bool splitsPair = sheet.at(MaxLength - 1).isHighSurrogate();
        sheet.truncate(splitsPair ? MaxLength - 1 : MaxLength);
    }
    while (sheet.endsWith(u'\''))
        sheet.chop(1);
    return sheet.isEmpty() ? QStringLiteral("Sheet1") : sheet;
}

double ExcelDateSerial(const QDate &date)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(date));
}

double ExcelTimeSerial(const QTime &time)
{
    constexpr double MsecsPerDay = 24.0 * 60 * 60 * 1000;
    return time.msecsSinceStartOfDay() / MsecsPerDay;
}

double ExcelDateTimeSerial(const QDateTime &dateTime)
{
    // The wall-clock date and time as shown, whatever the time zone.
    return ExcelDateSerial(dateTime.date()) + ExcelTimeSerial(dateTime.time());
}

namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F)      // Hangul initial consonants
        || (c >= 0x2E80 && c <= 0xA4CF)      // CJK radicals .. Yi, with kana and ideographs
        || (c >= 0xAC00 && c <= 0xD7A3)      // Hangul syllables
        || (c >= 0xF900 && c <= 0xFAFF)      // CJK compatibility ideographs
        || (c >= 0xFE30 && c <= 0xFE4F)      // CJK compatibility forms
        || (c >= 0xFF00 && c <= 0xFF60)      // full-width forms
        || (c >= 0xFFE0 && c <= 0xFFE6)
        || (c >= 0x20000 && c <= 0x3FFFD);   // supplementary ideographs
}

} // namespace

int ExcelTextWidth(const QString &text)
{
    int width = 0;
    for (char32_t c : text.toUcs4())
        width += isWide(c) ? 2 : 1;
    return width;
}
