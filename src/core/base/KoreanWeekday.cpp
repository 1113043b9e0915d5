#include "KoreanWeekday.h"

#include <array>

QString KoreanWeekdayOf(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Indexed from Sunday; QDate counts Monday = 1 ... Sunday = 7.
    static const std::array<const char16_t *, 7> syllables = {
        u"일", u"월", u"화", u"수", u"목", u"금", u"토"};
    return QString::fromUtf16(syllables[date.dayOfWeek() % 7]);
}
