#pragma once

#include "DecisionJournal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

class StationLink;
struct StationReply;

// The replay of a station's accepted local decisions through the meal check engine, oldest first,
// each at the date and time its card was read and for the student it was decided for. Each outcome
// is written to the local file only after its commit (several together), so a replay cut off at
// any moment repeats exactly: a meal the server already holds at the read time is this station's
// own, "이미 저장".
//
// A row unfit to replay (its period, date or time not one, no card or student), a decision read
// later than the server's time now, or longer ago than [READER] OFFLINEMAXAGE days is "불일치" and
// skipped. Any failure of the server (a lost connection, no answer in time, an error) ends the
// replay at once with failed(); the outcomes not yet written are dropped, so the next replay finds
// their meals held and settles them the same way whatever interrupted this one.
class DecisionReplay : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int maxAgeDays = 3;
        std::function<QDateTime()> serverNow;  // the station's clock corrected to the server's
        std::function<bool(qint64)> heldBack;  // a decision its own late online check settles first
    };

    // A read time this much after the server's clock still counts as now: the clock difference is
    // measured to a second or two, and a decision made just before a new measurement must stand.
    static constexpr int ClockToleranceSeconds = 60;
    static constexpr int OutcomesPerWrite = 50;

    DecisionReplay(StationLink &link, DecisionJournal &journal, Options options, QObject *parent = nullptr);

    // Whether there is anything to replay now.
    bool hasWork() const;
    // Starts from the oldest undone decision.
    void start();
    bool isRunning() const { return m_running; }
    // Stops without writing the outcomes not yet written (see above).
    void interrupt();
    // Outcomes settled but not yet in the file.
    int unwrittenCount() const { return int(m_settlements.size()); }
    // Writes the outcomes not yet written (the station closing after a whole replay's work).
    bool flush();

signals:
    // One more decision settled (the count of waiting ones changed).
    void progressed();
    // The replay recorded the meal of this decision.
    void recorded(const LocalDecision &decision);
    // The server failed the replay; nothing more is sent until start() again.
    void failed();
    // Every decision settled and written (`written` false when the file refused the outcomes);
    // `dates` are the read dates of the decisions it settled.
    void finished(bool written, const QSet<QDate> &dates);

private:
    void next();
    void answer(const LocalDecision &decision, const StationReply &reply);
    void settle(const LocalDecision &decision, LocalDecision::Outcome outcome, const QString &note = {});
    // Why the decision is not to be replayed, or empty.
    QString refusal(const LocalDecision &decision) const;
    void fail();

    StationLink &m_link;
    DecisionJournal &m_journal;
    Options m_options;
    bool m_running = false;
    bool m_jobRunning = false;
    qint64 m_cursor = 0; // the last decision this run reached
    QSet<QDate> m_dates;
    QList<DecisionJournal::Settlement> m_settlements;
};
