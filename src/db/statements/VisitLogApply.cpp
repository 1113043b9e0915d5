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

} // namespace

VisitLogApply::VisitLogApply(FbConnection &db)
    : VisitLogApply(db, MealCheckEngine::Options())
{
}

VisitLogApply::VisitLogApply(FbConnection &db, MealCheckEngine::Options options)
    : m_engine(db, options)
    , m_windows(readMealWindows(db))
{
}

void VisitLogApply::setErrorObserver(std::function<void(const FbError &)> observer)
{
    m_engine.setErrorObserver(std::move(observer));
}

VisitLogApply::LineResult VisitLogApply::applyLine(const QString &cardNo, const QDate &date, const QTime &time)
{
    LineResult line;
    if (cardNo.isEmpty()) {
        line.verdict = ckUnknownCard;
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
    VisitLogLine logLine;
    for (int index = 0; next(&logLine); ++index) {
        QDate date;
        QTime time;
        if (!VisitLog::parseMoment(logLine, &date, &time, &run.message)) {
            run.outcome = Outcome::Unparsable;
            run.stoppedAt = index;
            return run;
        }
        const LineResult line = applyLine(logLine.cardNo, date, time);
        ++run.counts[size_t(line.verdict)];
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
