#pragma once

#include <QDateTime>
#include <QString>

// Operator rights: a menu item's tag is the largest grade number that may use it; 0 means always.
bool MenuItemEnabled(int tag, bool usable, int grade);

// Deleting students or meal records, applying log files and the backup: grade 1 only.
bool GradeOneOnlyEnabled(bool usable, int grade);

// The roster searches of the main window.
enum class RosterSearch { StdNo, CardNo, Name };

// Student number and card number match the whole text; the name contains it. The text is taken
// literally (quotes and % are ordinary characters), case-sensitive.
bool MatchesRosterSearch(RosterSearch search, const QString &text, const QString &stdNo, const QString &cardNo,
                         const QString &name);

// "아침 : 1,234 명": the label, a colon, the count with a comma every three digits, the counter word.
QString HeadCountLabel(const QString &meal, qint64 count);

// The admin clock: "yyyy년 MM월 dd일 hh:mm:ss AM/PM" on the 12-hour clock.
QString AdminClockText(const QDateTime &when);
