#pragma once

#include <QString>
#include <QStringList>

// A meal's weekday list as the student editor takes it: the syllables 월화수목금토일, each at most
// once, in any order; blanks and commas between them are dropped. The list is stored in the order
// 월화수목금토일, as the roster import's default "every day" is.
struct WeekdayListEntry
{
    QString list;  // the syllables in stored order; empty when nothing but blanks was typed
    QString error; // Korean, naming the meal; empty when the text is taken
    QString strangers; // the characters that are no weekday syllable, each once, as typed
    QString repeated;  // the syllables typed more than once, each once

    bool ok() const { return error.isEmpty(); }
};

// Reads what was typed into the weekday box of `meal` ("아침", "점심", "저녁"). The roster import
// reads its weekday cells by the same rule.
WeekdayListEntry ReadWeekdayList(const QString &typed, const QString &meal);

// The question before a student is saved with ticked meals whose weekday lists are empty: the
// checker then refuses the student for those meals on every day.
QString EmptyWeekdayQuestion(const QStringList &meals);
