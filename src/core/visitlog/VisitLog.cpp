/*
 * Turns a checker's log into card lines and their parts. parse() reads bytes already in memory,
 * readFile() reads a file within its bounds, parseMoment() checks one line's date and time, and
 * verdictText() names a verdict for the results. Messages name the file or the line number.
 */
#include "VisitLog.h"

#include "MealRules.h"
#include "VisitLogReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace VisitLog {

namespace {

// A field as a message quotes it: a long one is cut.
QString quoted(const QString &text)
{
    constexpr qsizetype Shown = 40;
    // A text of 40 characters or fewer is shown whole; a longer one keeps its first 40 followed by
    // "...".
    return text.size() <= Shown ? text : text.left(Shown) + QStringLiteral("...");
}

} // namespace

QList<VisitLogLine> parse(const QByteArray &content)
{
    QBuffer buffer;
    buffer.setData(content);
    // The buffer is handed over with read(), not open(), so neither the 64 MB nor the 4 KB bound
    // applies.
    buffer.open(QIODevice::ReadOnly);
    VisitLogReader reader;
    reader.read(&buffer);
    QList<VisitLogLine> lines;
    VisitLogLine line;
    while (reader.next(&line))
        lines.append(line);
    return lines;
}

bool readFile(const QString &path, QList<VisitLogLine> &lines, QString *error)
{
    VisitLogReader reader;
    QList<VisitLogLine> read;
    qint64 count = 0;
    VisitLogLine line;
    // When open() fails nothing is read, and failed() below reports its message.
    if (reader.open(path)) {
        // Counted to the end, so that a file too long is refused naming its size.
        while (reader.next(&line)) {
            if (++count <= MaxLoadedLines)
                read.append(line);
        }
    }
    if (reader.failed()) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    if (count > MaxLoadedLines) {
        if (error)
            *error = QStringLiteral("'%1' 파일은 %2줄입니다. 한 번에 100,000줄까지 불러올 수 있으니 파일을 나누어 적용해 주십시오.")
                         .arg(QDir::toNativeSeparators(path), QLocale(QLocale::Korean).toString(count));
        return false;
    }
    // `lines` is replaced only on success; after any failure it keeps what it held.
    lines = std::move(read);
    return true;
}

bool parseMoment(const VisitLogLine &line, QDate *date, QTime *time, QString *error)
{
    static const QRegularExpression datePattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression timePattern(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?$"));

    const QRegularExpressionMatch d = datePattern.match(line.date);
    // QDate checks the calendar, so "2015-02-30" matches the pattern but is refused as invalid.
    const QDate parsedDate = d.hasMatch() ? QDate(d.captured(1).toInt(), d.captured(2).toInt(), d.captured(3).toInt())
                                          : QDate();
    if (!parsedDate.isValid()) {
        if (error)
            *error = QStringLiteral("%1번째 줄의 날짜를 읽을 수 없습니다: '%2'").arg(QString::number(line.lineNumber), quoted(line.date));
        return false;
    }
    const QRegularExpressionMatch t = timePattern.match(line.time);
    // Without seconds, the third capture is empty and reads as 0, so "12:30" is 12:30:00. QTime
    // refuses an hour above 23 or a minute or second above 59.
    const QTime parsedTime = t.hasMatch() ? QTime(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt())
                                          : QTime();
    if (!parsedTime.isValid()) {
        if (error)
            *error = QStringLiteral("%1번째 줄의 시간을 읽을 수 없습니다: '%2'").arg(QString::number(line.lineNumber), quoted(line.time));
        return false;
    }
    *date = parsedDate;
    *time = parsedTime;
    return true;
}

QString verdictText(int verdict, const QString &errorText)
{
    switch (verdict) {
    case ckNotSignedUp: return QStringLiteral("미신청자");
    case ckWrongWeekday: return QStringLiteral("이용 요일 위반");
    case ckAlreadyServed: return QStringLiteral("중복 이용");
    case ckUnknownCard: return QStringLiteral("미등록 카드번호");
    case ckServed: return QStringLiteral("정상 저장");
    // Any code not listed above shows "오류 " followed by errorText.
    default: return QStringLiteral("오류 ") + errorText;
    }
}

} // namespace VisitLog
