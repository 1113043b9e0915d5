/*
 * Runs a replay as a chain of single steps. next picks the oldest pending decision past the cursor
 * that is not held back, then either refuses it locally or submits one engine job through
 * StationLink; answer settles the reply and queues the next step. Only one job is in flight at a
 * time (m_jobRunning). Outcomes gather in m_settlements and reach the journal through flush, every
 * OutcomesPerWrite settlements or when no decision is left; interrupt and fail drop the unwritten
 * ones.
 */
#include "DecisionReplay.h"

#include "MealCheckEngine.h"
#include "StationLink.h"
#include "VisitLog.h"

#include <optional>

DecisionReplay::DecisionReplay(StationLink &link, DecisionJournal &journal, Options options, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_journal(journal)
    , m_options(std::move(options))
{
}

bool DecisionReplay::hasWork() const
{
    // True at the first pending decision the heldBack callback does not hold; with no callback, at
    // the first pending one.
    for (std::optional<LocalDecision> d = m_journal.nextPending(0); d; d = m_journal.nextPending(d->id)) {
        if (!m_options.heldBack || !m_options.heldBack(d->id))
            return true;
    }
    return false;
}

void DecisionReplay::start()
{
    m_running = true;
    // Reset to 0, so decisions passed over as held back in an earlier run are looked at again.
    m_cursor = 0;
    m_settlements.clear();
    next();
}

void DecisionReplay::interrupt()
{
    m_running = false;
    m_settlements.clear();
}

bool DecisionReplay::flush()
{
    if (m_settlements.isEmpty())
        return true;
    // The list is cleared even when the write fails, so a refused batch is not retried; its
    // decisions stay pending in the file.
    const bool written = m_journal.settleAll(m_settlements);
    m_settlements.clear();
    return written;
}

QString DecisionReplay::refusal(const LocalDecision &decision) const
{
    if (!decision.rowProblem.isEmpty())
        return decision.rowProblem;
    // Without a serverNow callback, this computer's own clock is used.
    const QDateTime serverNow = m_options.serverNow ? m_options.serverNow() : QDateTime::currentDateTime();
    // secsTo is negative when the read time is ahead of the server. Read at 12:01:30 with the
    // server at 12:00:00 gives -90 and is refused; 12:00:45 gives -45 and is kept.
    if (decision.readAt.secsTo(serverNow) < -ClockToleranceSeconds)
        return QStringLiteral("읽은 시각(%1)이 서버의 현재 시각(%2)보다 뒤입니다")
            .arg(decision.readAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 serverNow.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Counted in whole calendar days: with maxAgeDays 3, a card read on a Monday is still replayed
    // on Thursday and refused on Friday.
    if (decision.readAt.date().daysTo(serverNow.date()) > m_options.maxAgeDays)
        return QStringLiteral("%1일보다 오래된 판정입니다 (OFFLINEMAXAGE)").arg(m_options.maxAgeDays);
    return {};
}

void DecisionReplay::next()
{
    // A stopped replay, or a step with a job still under way, ends here; answer calls next again
    // once its job returns.
    if (!m_running || m_jobRunning)
        return;
    std::optional<LocalDecision> found = m_journal.nextPending(m_cursor);
    while (found && m_options.heldBack && m_options.heldBack(found->id))
        found = m_journal.nextPending(found->id);
    if (!found) {
        m_running = false;
        const bool written = flush();
        emit finished(written, std::exchange(m_dates, {}));
        return;
    }
    const LocalDecision decision = *found;
    // The cursor moves before the job runs, so the following step asks for rows above this one
    // whatever the outcome.
    m_cursor = decision.id;
    if (decision.readAt.date().isValid())
        m_dates.insert(decision.readAt.date());
    if (const QString why = refusal(decision); !why.isEmpty()) {
        settle(decision, LocalDecision::Outcome::Mismatch, why);
        // Queued rather than called, so a long run of locally refused rows goes back to the event
        // loop between rows instead of nesting calls.
        QMetaObject::invokeMethod(this, &DecisionReplay::next, Qt::QueuedConnection);
        return;
    }
    m_jobRunning = true;
    // The decision is captured by value, because the job and its reply outlive this call.
    m_link.submit([decision](StationJobContext &context) {
        return std::any(context.engine.replayAt(decision.customerId, decision.cardNo, decision.readAt.date(),
                                                decision.readAt.time(), decision.period));
    }, [this, decision](const StationReply &reply) {
        m_jobRunning = false;
        answer(decision, reply);
    });
}

// What the server made of one decision. A meal it already holds is this station's own when it
// carries the card's read time (an earlier replay cut off before it was marked) or when the card's
// own online check may have recorded it; any other is a real double, reported and never counted
// twice.
void DecisionReplay::answer(const LocalDecision &decision, const StationReply &reply)
{
    if (!m_running)
        return; // interrupted meanwhile: the decision stays to be replayed
    if (reply.status != StationReply::Status::Done) {
        fail();
        return;
    }
    const CheckResult result = std::any_cast<CheckResult>(reply.value);
    using Outcome = LocalDecision::Outcome;
    const QString held = result.heldTime.toString(QStringLiteral("hh:mm:ss"));
    switch (result.verdict) {
    case ckServed:
        settle(decision, Outcome::Recorded);
        emit recorded(decision);
        break;
    case ckAlreadyServed:
        // The same time as the card's read means this station's own meal, left by a replay cut off
        // before its outcome was written.
        if (result.heldTime == decision.readAt.time())
            settle(decision, Outcome::AlreadyRecorded);
        else if (decision.live == LocalDecision::Live::Unknown)
            settle(decision, Outcome::AlreadyRecorded, QStringLiteral("카드의 온라인 확인이 기록한 식사 (%1)").arg(held));
        else
            settle(decision, Outcome::Double, QStringLiteral("이미 기록된 식사: %1").arg(held));
        break;
    case ckNotSignedUp:
    case ckWrongWeekday:
    case ckUnknownCard:
        settle(decision, Outcome::Mismatch,
               result.verdict == ckUnknownCard ? QStringLiteral("카드 주인이 바뀌었거나 등록되지 않은 카드")
                                               : VisitLog::verdictText(result.verdict));
        break;
    default: // a database error, a lost connection among them
        fail();
        return;
    }
    QMetaObject::invokeMethod(this, &DecisionReplay::next, Qt::QueuedConnection);
}

void DecisionReplay::settle(const LocalDecision &decision, LocalDecision::Outcome outcome, const QString &note)
{
    m_settlements.append({decision.id, outcome, note});
    // Every OutcomesPerWrite settlements go to the file together; the rest wait for the end of the
    // run.
    if (m_settlements.size() >= OutcomesPerWrite)
        flush();
    emit progressed();
}

void DecisionReplay::fail()
{
    interrupt();
    m_dates.clear();
    emit failed();
}
