/*
 * Replays card-reader log lines against the meal check. Each line's time picks a meal period from
 * the TB_SETUPTIME windows, and MealCheckEngine decides its verdict. Lines dated after the
 * server's day are refused without reaching the engine. That date is read at construction and
 * again at the start of each run. The list form of run feeds the callback form through a
 * LineSource lambda.
 */
#include "VisitLogApply.h"

#include "FbConnection.h"
#include "FbError.h"
#include "Statements.h"

namespace {

MealWindows readMealWindows(FbConnection &db)
{
    const QList<QVariantList> rows = SelectRows(
        db, QStringLiteral("SELECT TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME FROM TB_SETUPTIME"));
    const QTime midnight(0, 0);
    // With no TB_SETUPTIME row, every bound of every window is midnight.
    MealWindows windows{midnight, midnight, midnight, midnight, midnight, midnight};
    if (rows.isEmpty())
        return windows;
    const QVariantList &row = rows.first();
    // The columns are NOT NULL; one missing anyway stays at midnight.
    const auto time = [&row, &midnight](int column) {
        const QTime value = row.value(column).toTime();
        return value.isValid() ? value : midnight;
    };
    return MealWindows{time(1), time(2), time(3), time(4), time(5), time(6)};
}

QDate readServerToday(FbConnection &db)
{
    // An empty result gives an invalid QDate, which applyLine treats as no server date, so it
    // skips the future-date check.
    return SelectRows(db, QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).value(0).value(0).toDate();
}

} // namespace

VisitLogApply::VisitLogApply(FbConnection &db)
    : VisitLogApply(db, MealCheckEngine::Options())
{
}

VisitLogApply::VisitLogApply(FbConnection &db, MealCheckEngine::Options options)
    : m_db(db)
    , m_engine(db, options)
    , m_windows(readMealWindows(db))
    , m_serverToday(readServerToday(db))
{
}

QString VisitLogApply::futureDateText(const QDate &serverToday)
{
    return QStringLiteral("불일치: 서버의 오늘(%1)보다 뒤의 날짜").arg(serverToday.toString(Qt::ISODate));
}

void VisitLogApply::setErrorObserver(std::function<void(const FbError &)> observer)
{
    m_engine.setErrorObserver(std::move(observer));
}

VisitLogApply::LineResult VisitLogApply::applyLine(const QString &cardNo, const QDate &date, const QTime &time)
{
    LineResult line;
    if (cardNo.isEmpty()) {
        // An empty card number is unknown without asking the engine.
        line.verdict = ckUnknownCard;
    } else if (m_serverToday.isValid() && date > m_serverToday) {
        line.verdict = ckDbError;
        line.text = futureDateText(m_serverToday);
        return line;
    } else {
        const CheckResult result = m_engine.checkAt(cardNo, date, time, MealPeriodOf(time, m_windows));
        line.verdict = result.verdict;
        line.errorText = result.errorText;
        line.lostConnection = result.lostConnection;
    }
    line.text = VisitLog::verdictText(line.verdict, line.errorText);
    return line;
}

VisitLogApply::RunResult VisitLogApply::run(const QList<VisitLogLine> &lines,
                                            const std::function<void(int, const LineResult &)> &onLine,
                                            const std::function<void(int, int)> &progress)
{
    // For an empty list maximum is -1, so the first next() returns false. For three lines,
    // progress reports (0,2), (1,2) and (2,2).
    const int maximum = int(lines.size()) - 1;
    int index = 0;
    return run(
        [&](VisitLogLine *line) {
            if (index > maximum)
                return false;
            *line = lines.at(index++);
            return true;
        },
        [&](int at, const VisitLogLine &, const LineResult &line) {
            if (onLine)
                onLine(at, line);
            if (progress)
                progress(at, maximum);
        });
}

VisitLogApply::RunResult VisitLogApply::run(const LineSource &next,
                                            const std::function<void(int, const VisitLogLine &, const LineResult &)> &onLine)
{
    RunResult run;
    try {
        // The date is read again for each run, so a run on a later day compares against that day.
        // If the read fails, the date from before is kept.
        m_serverToday = readServerToday(m_db);
    } catch (const FbError &) {
        // The first line meets the same error and reports it.
    }
    VisitLogLine logLine;
    for (int index = 0; next(&logLine); ++index) {
        QDate date;
        QTime time;
        // A line whose moment cannot be parsed stops the run at its index; the lines before it are
        // already counted.
        if (!VisitLog::parseMoment(logLine, &date, &time, &run.message)) {
            run.outcome = Outcome::Unparsable;
            run.stoppedAt = index;
            return run;
        }
        const LineResult line = applyLine(logLine.cardNo, date, time);
        ++run.counts[size_t(line.verdict)];
        // The line is reported before the lost-connection stop, so the caller also sees the line
        // that lost the connection.
        if (onLine)
            onLine(index, logLine, line);
        if (line.lostConnection) {
            run.outcome = Outcome::LostConnection;
            run.stoppedAt = index;
            run.message = line.errorText;
            return run;
        }
    }
    return run;
}
