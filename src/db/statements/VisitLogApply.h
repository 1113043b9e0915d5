#pragma once

#include "MealCheckEngine.h"
#include "MealRules.h"
#include "VisitLog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <array>
#include <functional>

class FbConnection;
class FbError;

// Applies the card lines of a checker's log to the meal records: each line goes through the same
// meal check engine as a live card, at the line's date, time and weekday, in the meal period its
// time falls in. One engine serves the whole run, so its statements are prepared once, and a line
// racing a live station for the same meal records one meal (the engine looks again on a conflict).
class VisitLogApply
{
public:
    // Reads the meal windows once: the first row of TB_SETUPTIME. Without a row every window
    // stays at midnight, so no line falls in a meal period. Errors are FbError.
    explicit VisitLogApply(FbConnection &db);
    VisitLogApply(FbConnection &db, MealCheckEngine::Options options);

    const MealWindows &windows() const { return m_windows; }

    // Called with every database error before it becomes a line's verdict 6.
    void setErrorObserver(std::function<void(const FbError &)> observer);

    struct LineResult
    {
        int verdict = ckDbError;
        QString text;                // "정상 저장", "중복 이용", ..., "오류 " + message
        QString errorText;           // the database error's message, with verdict 6 only
        bool lostConnection = false; // the server connection is gone; nothing further can be applied
    };

    // One line at its date and time. An empty card number is an unregistered card: a station never
    // logs one, and no student's card is looked up for it. A line dated after the server's today
    // (a station whose clock ran ahead) is refused as a mismatch and records nothing.
    LineResult applyLine(const QString &cardNo, const QDate &date, const QTime &time);

    enum class Outcome {
        Finished,       // every line has its verdict
        Unparsable,     // stopped at a line whose date or time does not parse; nothing of it applied
        LostConnection, // stopped after the line on which the connection was lost
    };

    struct RunResult
    {
        Outcome outcome = Outcome::Finished;
        int stoppedAt = -1;           // index of the line the run stopped at
        QString message;              // why it stopped
        std::array<int, 7> counts{};  // lines per verdict code (index 1 to 6)
    };

    // Applies the lines in order. `onLine` gets every line's index and result as soon as it is
    // known; `progress` gets the index of every line reached, with the highest index as maximum.
    RunResult run(const QList<VisitLogLine> &lines, const std::function<void(int, const LineResult &)> &onLine,
                  const std::function<void(int, int)> &progress = {});

    // The same for lines read one by one as they are applied (a log file that is never held
    // whole): `next` gives the next line, false when there is none.
    using LineSource = std::function<bool(VisitLogLine *line)>;
    RunResult run(const LineSource &next,
                  const std::function<void(int, const VisitLogLine &, const LineResult &)> &onLine);

    // The text of a line dated after the server's today.
    static QString futureDateText(const QDate &serverToday);

private:
    FbConnection &m_db;
    MealCheckEngine m_engine;
    MealWindows m_windows;
    QDate m_serverToday; // read when the apply is made and at every run
};
