#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

class QByteArray;

// One card line of a checker's daily log ("2015-11-06 , 12:30:05 , 00375860"): the three fields
// as read, blanks around them trimmed.
struct VisitLogLine
{
    int lineNumber = 0; // in the file, from 1; blank lines are counted but not kept
    QString date;
    QString time;
    QString cardNo;

    bool operator==(const VisitLogLine &other) const = default;
};

namespace VisitLog {

// Splits a log's bytes into card lines. Lines end with CR LF, LF or CR; a UTF-8 byte order mark is
// skipped; blank lines are left out. The date is the text before the first comma, the time the
// text up to the second, the card number all that follows (a missing field is empty).
QList<VisitLogLine> parse(const QByteArray &content);

// The most card lines a file may hold to be loaded whole (into the log-apply window's grid).
constexpr qint64 MaxLoadedLines = 100000;

// Reads a log file whole within VisitLogReader's bounds and MaxLoadedLines; false with a message
// naming the file (and the line or the count of lines) when it cannot be read.
bool readFile(const QString &path, QList<VisitLogLine> &lines, QString *error);

// The line's date (year-month-day, "2015-11-06" or "2015-11-6") and time of day ("12:30:05",
// "12:30" or "7:05:09"). False with a message naming the line number and the text.
bool parseMoment(const VisitLogLine &line, QDate *date, QTime *time, QString *error);

// What the results show for a verdict code: "정상 저장", "중복 이용", ...; code 6 is "오류 "
// followed by the error's message.
QString verdictText(int verdict, const QString &errorText = {});

} // namespace VisitLog
