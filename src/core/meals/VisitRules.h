#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Texts of the checker station's visit list, title bar and daily log.

// A student's name as the visit list shows it: with at least two characters and other than
// the placeholder "이름", every occurrence of the second character becomes "*"
// ("홍길동" -> "홍*동"); otherwise unchanged. Characters are whole code points.
QString MaskName(const QString &name);

// One line of the daily log, without line end: "2015-11-06 , 12:30:05 , 00375860".
// Control characters in the card number become "?", so a line is always one line.
QString CardLogLine(const QDateTime &when, const QString &cardNo);

// "Cardcheck_yyMMdd.log", named after the day the station started.
QString CardLogFileName(const QDate &startDate);

// "배식인원 :  N 명" (two blanks after the colon).
QString headCountText(int count);

// "yyyy.MM.dd hh:mm:ss AM" on a 12-hour clock with English AM or PM, whatever the locale:
// 00:30 is "12:30:00 AM", 13:05:09 is "01:05:09 PM".
QString clockText(const QDateTime &when);
