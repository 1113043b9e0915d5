#pragma once

#include "DecisionJournal.h"

#include <QDate>
#include <QList>
#include <QString>

// The report of a station's own decisions of one day after they were replayed:
// Log/Offline_yyMMdd.xlsx in the program folder, one row per decision read that day (date, read
// time, meal, card, student number, name, the local verdict, the outcome and why), under a heading row.
namespace OfflineReport {

// "Offline_yyMMdd.xlsx".
QString fileName(const QDate &date);

// The local verdict as the report shows it: "배식" for an accepted card, the log apply's words
// for a refusal ("미신청자", "이용 요일 위반", "중복 이용", "미등록 카드번호").
QString verdictText(int verdict);

// "아침", "점심" or "저녁".
QString mealText(int period);

// Writes the whole workbook through a temporary file, readable by its owner only. False with a
// message naming the file.
bool write(const QString &programFolder, const QDate &date, const QList<LocalDecision> &decisions, QString *error);

} // namespace OfflineReport
