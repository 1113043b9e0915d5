#pragma once

#include "MealCheckEngine.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class LocalStore;

// A card the station decided by itself from its local copy, as the local file keeps it.
struct LocalDecision
{
    // How the card's own online check ended, when it had one that ran out of time.
    enum class Live {
        None = 0,        // decided offline; no online check was made
        Unknown = 1,     // the online check may still have recorded the meal
        NotRecorded = 2, // the online check ended without recording it
    };
    // What the replay made of it.
    enum class Outcome {
        Pending = 0,         // not replayed yet
        Recorded = 1,        // 저장: recorded by the replay, or by the card's own late online check
        AlreadyRecorded = 2, // 이미 저장: the server already held this very meal
        Double = 3,          // 중복: the server held another meal of the student (served twice)
        Mismatch = 4,        // 불일치: the server refuses it now, or its date is too far off
        Refused = 5,         // 거절: refused locally, nothing to replay
    };

    qint64 id = 0;
    QString cardNo;
    int customerId = 0;  // 0: no student carries the card
    StudentDetails student;
    QDateTime readAt;    // when the card was read: this computer's clock corrected to the server's
    QDateTime stationReadAt; // this computer's own clock at that moment (invalid in older files)
    int period = 0;
    int verdict = 0;     // the local verdict shown
    Live live = Live::None;
    Outcome outcome = Outcome::Pending;
    QString note;        // why, for a mismatch
    // What makes the row unfit to replay as the file holds it (a period, date or time that is not
    // one, no card or student); empty for a sound row.
    QString rowProblem;

    bool accepted() const { return verdict == ckServed; }
};

// The decisions of the local file, in the order made. Each one is on disk before append returns.
class DecisionJournal
{
public:
    explicit DecisionJournal(LocalStore &store);

    // Appends the decision and sets its id; false with *error when the file refuses.
    bool append(LocalDecision &decision, QString *error = nullptr);
    bool setLive(qint64 id, LocalDecision::Live live);
    bool settle(qint64 id, LocalDecision::Outcome outcome, const QString &note = {});
    // Several outcomes in one transaction, on disk together.
    struct Settlement
    {
        qint64 id;
        LocalDecision::Outcome outcome;
        QString note;
    };
    bool settleAll(const QList<Settlement> &settlements);

    // The student was accepted here for that meal by a decision of this station.
    bool servedHere(int customerId, const QDate &date, int period) const;

    // Decisions carried over from a file moved aside, as they were (ids are new).
    bool appendKept(const QList<LocalDecision> &decisions, QString *error = nullptr);

    QList<LocalDecision> pending() const;      // outcome Pending, oldest first
    // The oldest pending decision after `afterId`.
    std::optional<LocalDecision> nextPending(qint64 afterId) const;
    int pendingCount() const;
    QList<LocalDecision> ofDate(const QDate &date) const; // every decision read that day, oldest first
    QList<LocalDecision> all() const;
    std::optional<LocalDecision> find(qint64 id) const;

private:
    QList<LocalDecision> select(const QString &where, const QVariantList &values, int limit = 0) const;

    LocalStore &m_store;
};

// The text of an outcome in the report: "저장", "이미 저장", "중복", "불일치", "거절"; empty for Pending.
QString outcomeText(LocalDecision::Outcome outcome);
