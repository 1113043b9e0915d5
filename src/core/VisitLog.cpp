/*
 * Turns a visit log's raw bytes into lines of date, time and card number, checks each line's date
 * and time, and names each verdict for display. parse keeps each line's number in the file, blank
 * lines included, so the messages from parseMoment point at the line a user sees. readFile only
 * adds file access around parse.
 */
#include "VisitLog.h"

#include "MealRules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace VisitLog {

namespace {

// Splits at the first two commas, and missing fields stay empty, so a line without commas yields
// only a date. Example: "d , t , 12,34" gives date "d", time "t" and card "12,34".
VisitLogLine splitLine(int lineNumber, const QString &text)
{
    VisitLogLine line;
    line.lineNumber = lineNumber;
    const qsizetype first = text.indexOf(QLatin1Char(','));
    if (first < 0) {
        line.date = text.trimmed();
        return line;
    }
    line.date = text.left(first).trimmed();
    const qsizetype second = text.indexOf(QLatin1Char(','), first + 1);
    if (second < 0) {
        line.time = text.mid(first + 1).trimmed();
        return line;
    }
    line.time = text.mid(first + 1, second - first - 1).trimmed();
    // A card number is kept whole, even one that holds a comma.
    line.cardNo = text.mid(second + 1).trimmed();
    return line;
}

// A field as a message quotes it: a long one is cut.
QString quoted(const QString &text)
{
    // Example: a 45-character field shows as its first 40 characters and "...".
    constexpr qsizetype Shown = 40;
    return text.size() <= Shown ? text : text.left(Shown) + QStringLiteral("...");
}

} // namespace

QList<VisitLogLine> parse(const QByteArray &content)
{
    QList<VisitLogLine> lines;
    // A UTF-8 byte order mark is skipped so it does not end up in the first date.
    qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int lineNumber = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r')
            ++end;
        ++lineNumber;
        const QString text = QString::fromUtf8(content.constData() + start, end - start);
        if (!text.trimmed().isEmpty())
            lines.append(splitLine(lineNumber, text));
        // A "\r\n" pair is one break; a lone "\r" or "\n" is one too.
        if (end < content.size() && content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

bool readFile(const QString &path, QList<VisitLogLine> &lines, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 열 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll reports no failure itself, so the device error is checked; on failure lines is left
    // as it was.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("'%1' 파일을 읽을 수 없습니다. %2").arg(shown, file.errorString());
        return false;
    }
    lines = parse(content);
    return true;
}

bool parseMoment(const VisitLogLine &line, QDate *date, QTime *time, QString *error)
{
    static const QRegularExpression datePattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression timePattern(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?$"));

    const QRegularExpressionMatch d = datePattern.match(line.date);
    // The pattern admits only digits; QDate then refuses impossible days such as month 13.
    const QDate parsedDate = d.hasMatch() ? QDate(d.captured(1).toInt(), d.captured(2).toInt(), d.captured(3).toInt())
                                          : QDate();
    if (!parsedDate.isValid()) {
        if (error)
            *error = QStringLiteral("%1번째 줄의 날짜를 읽을 수 없습니다: '%2'").arg(QString::number(line.lineNumber), quoted(line.date));
        return false;
    }
    const QRegularExpressionMatch t = timePattern.match(line.time);
    // Seconds are optional: an absent third group converts to 0, so "7:5" reads as 07:05:00, while
    // QTime refuses "24:00".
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
    default: return QStringLiteral("오류 ") + errorText;
    }
}

} // namespace VisitLog
