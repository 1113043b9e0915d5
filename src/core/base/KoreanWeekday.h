#pragma once

#include <QDate>
#include <QString>

// The weekday syllable of date: "일" (Sunday), "월", "화", "수", "목", "금", "토" (Saturday).
// Empty for an invalid date.
QString KoreanWeekdayOf(const QDate &date);
