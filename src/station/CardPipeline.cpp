// The card pipeline: read, log, decide online or from the local copy, record and report, and the
// going offline and back that joins the two paths; it is one sequence, hence the length.
#include "CardPipeline.h"

#include "DecisionJournal.h"
#include "FbError.h"
#include "KoreanWeekday.h"
#include "LineActivity.h"
#include "LocalCopy.h"
#include "LocalStore.h"
#include "MealCheckEngine.h"
#include "MealTimeSetup.h"
#include "OfflineReport.h"
#include "OfflineStart.h"
#include "ServerWatch.h"
#include "StationLink.h"
#include "VisitLog.h"
#include "VisitRules.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <atomic>

const QString CardPipeline::NoAnswerText = QStringLiteral(
    "서버가 응답하지 않습니다.\r\n카드 번호는 로그 파일에 기록되어 있으므로 나중에 로그 데이터 적용으로 반영할 수 있습니다.");
const QString CardPipeline::NotConnectedText = QStringLiteral("데이터베이스에 연결되어 있지 않습니다.");

CardPipeline::CardPipeline(FbConnection &connection, Options options, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(std::move(options))
    , m_lineActivity(std::make_shared<LineActivity>())
{
}

CardPipeline::~CardPipeline()
{
    flushSettlements();
    m_log.close();
    m_watch.reset();
    m_link.reset(); // stops the database thread
}

QDateTime CardPipeline::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

QString CardPipeline::logFilePath() const
{
    return m_log.filePath();
}

int CardPipeline::waitingCount() const
{
    return m_journal ? m_journal->pendingCount() - int(m_settlements.size()) : 0;
}

bool CardPipeline::isIdle() const
{
    return m_mode != Mode::Replaying && (!m_link || m_link->isIdle()) && (!m_watch || m_watch->isIdle());
}

void CardPipeline::setMode(Mode mode)
{
    m_mode = mode;
    emit stateChanged();
}

bool CardPipeline::openLocalFile()
{
    m_store = std::make_unique<LocalStore>();
    if (!m_store->open(LocalStore::pathIn(m_options.programFolder))) {
        m_localError = m_store->errorString();
        m_store.reset();
        return false;
    }
    m_copy = std::make_unique<LocalCopy>(*m_store);
    m_journal = std::make_unique<DecisionJournal>(*m_store);
    return true;
}

void CardPipeline::start(const QDate &startDate)
{
    if (!m_log.open(m_options.programFolder, startDate))
        m_logError = m_log.errorString();
    if (m_options.standAlone) {
        m_mode = Mode::StandAlone;
        m_windowsKnown = true;
        return;
    }
    // Without a working local file the station decides nothing by itself, as with OFFLINE=0.
    if (m_options.offline && !openLocalFile())
        m_options.offline = false;
    m_link = std::make_unique<StationLink>(m_connection, std::make_unique<MealCheckEngine>(m_connection),
                                           m_options.checkTimeoutMs);
    m_link->setLostConnectionHandler([this](const FbError &) {
        if (m_options.offline)
            goOffline();
        else
            emit connectionLost();
    });
    if (m_connection.isConnected())
        startOnline();
    else if (m_options.offline && copyIsRecentEnough(m_copy->refreshedAt(), now(), m_options.maxAgeDays))
        startOffline();
    else
        m_windowsKnown = true; // unconnected: the built-in times
}

// The meal windows come from the database when it answers in time, the built-in times otherwise.
void CardPipeline::startOnline()
{
    m_mode = Mode::Online;
    m_link->submit([](StationJobContext &context) { return std::any(LoadMealWindows(context.connection)); },
                   [this](const StationReply &reply) {
                       if (reply.status == StationReply::Status::Done)
                           m_windows = std::any_cast<MealWindows>(reply.value);
                       m_windowsKnown = true;
                       emit windowsReady();
                       maybeReplay(); // decisions left by an earlier run
                   });
    if (m_options.offline) {
        startWatch();
        m_watch->probe(); // connects the second connection and compares the clocks
    }
}

void CardPipeline::startOffline()
{
    m_windows = m_copy->windows();
    m_windowsKnown = true;
    startWatch();
    setMode(Mode::Offline);
    m_probeTimer->start();
    m_watch->probe();
}

void CardPipeline::startWatch()
{
    m_watch = std::make_unique<ServerWatch>(m_options.params, m_store->path(), m_options.checkTimeoutMs, m_lineActivity);
    connect(m_watch.get(), &ServerWatch::answered, this, &CardPipeline::probeAnswered);
    connect(m_watch.get(), &ServerWatch::noAnswer, this, &CardPipeline::probeUnanswered);
    connect(m_watch.get(), &ServerWatch::refreshed, this, [this](bool ok, const QString &error, const QDateTime &) {
        if (ok)
            m_replayHeld = false;
        emit copyRefreshed(ok, error);
        maybeReplay();
    });
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(m_options.probeIntervalMs);
    connect(m_probeTimer, &QTimer::timeout, this, [this] { m_watch->probe(); });
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(m_options.refreshMinutes * 60 * 1000);
    connect(m_refreshTimer, &QTimer::timeout, this, &CardPipeline::refreshCopy);
}

void CardPipeline::refreshCopy()
{
    // Not while replaying: the refresh's write would hold up the decisions written meanwhile.
    if (m_mode != Mode::Online || !m_watch->isConnected())
        return;
    m_watch->refresh();
}

// ---- cards ----

void CardPipeline::cardRead(const QString &cardNo, int period)
{
    if (period == mpRest || cardNo.isEmpty())
        return;
    const QDateTime readAt = now();
    switch (m_mode) {
    case Mode::Online:
        checkOnline(cardNo, period, readAt);
        return;
    case Mode::Offline:
    case Mode::Replaying:
        m_log.writeLine(CardLogLine(readAt, cardNo));
        report(decideLocally(cardNo, period, readAt, int(LocalDecision::Live::None)));
        return;
    case Mode::StandAlone:
    case Mode::Unconnected: {
        m_log.writeLine(CardLogLine(readAt, cardNo));
        CardVerdict verdict{cardNo, readAt, period, {}, false};
        if (m_mode == Mode::StandAlone)
            verdict.result.verdict = ckServed;
        else
            verdict.result.errorText = NotConnectedText;
        report(verdict);
        return;
    }
    }
}

// The check runs on the database thread while the log line is being synced; its meal is written
// only once the line is on disk, and its verdict is reported after that too: a crash loses no card.
void CardPipeline::checkOnline(const QString &cardNo, int period, const QDateTime &readAt)
{
    const QDeadlineTimer deadline(m_link->timeoutMs(), Qt::PreciseTimer); // counts from the read
    auto logged = std::make_shared<std::atomic<bool>>(false);
    auto finishLate = std::make_shared<std::atomic<bool>>(false);
    auto decisionId = std::make_shared<qint64>(0);
    m_link->submit(
        [cardNo, period, logged, underWay = m_lineActivity->cardStarted()](StationJobContext &context) {
            const std::function<bool()> mayWrite = [&context, logged] {
                logged->wait(false);
                return !context.abandoned.load();
            };
            return std::any(context.engine.CheckCard(cardNo, period, mayWrite));
        },
        [this, cardNo, period, readAt, finishLate, decisionId](const StationReply &reply) {
            onlineAnswer(cardNo, period, readAt, reply, finishLate, decisionId);
        },
        deadline, [this, decisionId](const StationReply &reply) { lateAnswer(*decisionId, reply); }, finishLate);
    m_log.writeLine(CardLogLine(readAt, cardNo)); // flushed and synced
    logged->store(true);
    logged->notify_all();
}

void CardPipeline::onlineAnswer(const QString &cardNo, int period, const QDateTime &readAt, const StationReply &reply,
                                const std::shared_ptr<std::atomic<bool>> &finishLate,
                                const std::shared_ptr<qint64> &decisionId)
{
    CardVerdict verdict{cardNo, readAt, period, {}, false};
    switch (reply.status) {
    case StationReply::Status::Done:
        verdict.result = std::any_cast<CheckResult>(reply.value);
        if (verdict.result.lostConnection) {
            if (!m_options.offline)
                return; // the lost connection is reported: the program ends
            // The meal may have been committed just before the connection broke.
            const auto live = verdict.result.commitUncertain ? LocalDecision::Live::Unknown : LocalDecision::Live::NotRecorded;
            report(decideLocally(cardNo, period, readAt, int(live)));
            goOffline(); // the cards after it are decided here too
            return;
        }
        if (verdict.result.verdict == ckServed)
            rememberOnlineMeal(cardNo, readAt, period);
        break;
    case StationReply::Status::Failed:
        if (reply.error->isLostConnection() && !m_options.offline)
            return;
        if (reply.error->isLostConnection()) {
            report(decideLocally(cardNo, period, readAt, int(LocalDecision::Live::Unknown)));
            goOffline();
            return;
        }
        verdict.result.errorText = reply.error->message();
        break;
    case StationReply::Status::TimedOut: {
        if (!m_options.offline) {
            verdict.result.errorText = NoAnswerText;
            break;
        }
        // Decided here; a check still running is let record an accepted meal, and its outcome
        // settles the decision. One that never reached the server recorded nothing.
        const auto live = reply.wasSent ? LocalDecision::Live::Unknown : LocalDecision::Live::NotRecorded;
        const CardVerdict local = decideLocally(cardNo, period, readAt, int(live), decisionId.get());
        if (reply.wasSent) {
            m_unsettled.insert(*decisionId);
            finishLate->store(local.result.verdict == ckServed);
        }
        report(local);
        if (m_mode == Mode::Online)
            m_watch->probe(); // is the server there at all?
        return;
    }
    }
    report(verdict);
}

// How an online check that ran out of time ended settles its card's local decision.
void CardPipeline::lateAnswer(qint64 decisionId, const StationReply &reply)
{
    if (decisionId <= 0 || !m_journal)
        return;
    m_unsettled.remove(decisionId);
    const std::optional<LocalDecision> decision = m_journal->find(decisionId);
    if (!decision || decision->outcome != LocalDecision::Outcome::Pending)
        return;
    if (reply.status == StationReply::Status::Done) {
        const CheckResult result = std::any_cast<CheckResult>(reply.value);
        if (result.verdict == ckServed) {
            m_journal->settle(decisionId, LocalDecision::Outcome::Recorded);
            rememberOnlineMeal(decision->cardNo, decision->readAt, decision->period);
        } else if (!result.commitUncertain) {
            m_journal->setLive(decisionId, LocalDecision::Live::NotRecorded);
        }
    }
    emit stateChanged();
    maybeReplay();
}

// Written on the watch's thread after any refresh under way, which it would otherwise predate.
void CardPipeline::rememberOnlineMeal(const QString &cardNo, const QDateTime &readAt, int period)
{
    if (m_watch)
        m_watch->recordMeal(cardNo, readAt.date(), period, readAt.time());
}

// The same rules as the engine's, against the copy and this station's own decisions: a second card
// of a student accepted here is already served. The decision is on disk before it is reported.
CardVerdict CardPipeline::decideLocally(const QString &cardNo, int period, const QDateTime &readAt, int live,
                                        qint64 *decisionId)
{
    CardVerdict verdict{cardNo, readAt, period, {}, true};
    const QDate date = readAt.date();
    LocalLookup found = m_copy->lookUp(cardNo, period, date);
    if (found.meal.found && m_journal->servedHere(found.meal.customerId, date, period)) {
        found.meal.salesId = std::max(found.meal.salesId, 1);
        found.meal.count = std::max(found.meal.count, 1);
    }
    CheckResult &result = verdict.result;
    result.verdict = DecideMeal(found.meal, KoreanWeekdayOf(date));
    result.studentFound = found.meal.found;
    result.student = found.student;

    LocalDecision decision;
    decision.cardNo = cardNo;
    decision.customerId = found.meal.customerId;
    decision.student = found.student;
    decision.readAt = QDateTime(date, QTime(readAt.time().hour(), readAt.time().minute(), readAt.time().second()));
    decision.period = period;
    decision.verdict = result.verdict;
    decision.live = LocalDecision::Live(live);
    // A refusal has nothing to replay; it stays in the file for the report.
    decision.outcome = decision.accepted() ? LocalDecision::Outcome::Pending : LocalDecision::Outcome::Refused;
    QString error;
    if (!m_journal->append(decision, &error))
        m_localError = error;
    if (decisionId)
        *decisionId = decision.id;
    emit stateChanged();
    return verdict;
}

void CardPipeline::report(const CardVerdict &verdict)
{
    emit cardDecided(verdict);
}

// ---- offline and back ----

// Every check still waiting is decided here at once, in the order read, and a call stuck on the
// connection is cut off; the station then probes the server until it answers.
void CardPipeline::goOffline()
{
    if (m_mode != Mode::Online && m_mode != Mode::Replaying)
        return;
    flushSettlements();
    m_mode = Mode::Offline;
    m_link->expireAll();
    m_link->abortConnection();
    m_refreshTimer->stop();
    m_probeTimer->start();
    emit stateChanged();
}

void CardPipeline::probeAnswered(const QDateTime &serverNow, bool newConnection)
{
    if (serverNow.isValid())
        m_serverDate = serverNow.date();
    if (newConnection && serverNow.isValid())
        emit clockCompared(serverNow.secsTo(now()));
    if (m_mode == Mode::Offline) {
        reconnect();
        return;
    }
    if (m_mode == Mode::Online && newConnection) {
        refreshCopy();
        m_refreshTimer->start();
    }
    maybeReplay();
}

void CardPipeline::probeUnanswered()
{
    if (m_mode == Mode::Online)
        goOffline();
}

// The program's connection is opened anew on the database thread; until it is, cards are decided
// here.
void CardPipeline::reconnect()
{
    if (m_reconnecting)
        return;
    m_reconnecting = true;
    m_link->submitConnect([params = m_options.params](StationJobContext &context) {
        context.engine.forgetConnection();
        context.connection.close();
        context.connection.open(params);
        return std::any();
    }, [this](const StationReply &reply) {
        m_reconnecting = false;
        if (reply.status != StationReply::Status::Done || m_mode != Mode::Offline)
            return; // the next probe tries again
        m_probeTimer->stop();
        setMode(Mode::Online);
        maybeReplay();
        refreshCopy();
        m_refreshTimer->start();
    });
}

// ---- reads for the screen ----

void CardPipeline::todayVisits(int period, std::function<void(const QList<StationQueries::VisitRow> &)> done)
{
    if (decidesLocally()) {
        const QDate today = now().date();
        QList<StationQueries::VisitRow> rows = m_copy->visits(today, period);
        // Students accepted here that the copy does not hold yet.
        QSet<QString> listed;
        for (const StationQueries::VisitRow &row : rows)
            listed.insert(row.stdNo);
        for (const LocalDecision &d : m_journal->ofDate(today)) {
            if (!d.accepted() || d.period != period || listed.contains(d.student.StdNo))
                continue;
            listed.insert(d.student.StdNo);
            StationQueries::VisitRow row;
            row.visitTime = d.readAt.time();
            row.stdNo = d.student.StdNo;
            row.cardNo = d.cardNo;
            row.custName = d.student.CustName;
            row.grade = d.student.Grade;
            row.classRoom = d.student.ClassRoom;
            row.classNo = d.student.ClassNo.toInt();
            rows.prepend(row);
        }
        done(rows);
        return;
    }
    if (m_mode != Mode::Online)
        return;
    m_link->submit([period](StationJobContext &context) { return std::any(StationQueries::TodayVisits(context.connection, period)); },
                   [done](const StationReply &reply) {
                       // A failed read leaves the list as it is; the next period change reads again.
                       if (reply.status == StationReply::Status::Done)
                           done(std::any_cast<QList<StationQueries::VisitRow>>(reply.value));
                   });
}

void CardPipeline::findCardOfStudent(const QString &stdNo, std::function<void(bool, const QString &)> done)
{
    if (decidesLocally()) {
        done(true, m_copy->cardNoOfStudent(stdNo));
        return;
    }
    if (m_mode != Mode::Online) {
        done(false, {});
        return;
    }
    m_link->submit([stdNo](StationJobContext &context) { return std::any(StationQueries::CardNoOfStudent(context.connection, stdNo)); },
                   [done](const StationReply &reply) {
                       if (reply.status != StationReply::Status::Done)
                           done(false, {});
                       else
                           done(true, std::any_cast<QString>(reply.value));
                   });
}

// ---- the replay ----

std::array<int, 6> CardPipeline::outcomeCounts(const QDate &date) const
{
    std::array<int, 6> counts{};
    if (m_journal) {
        for (const LocalDecision &d : m_journal->ofDate(date))
            ++counts[size_t(d.outcome)];
    }
    return counts;
}

// Online with decisions to replay (other than ones waiting for their own late check): the station
// replays them, deciding the cards read meanwhile by itself.
void CardPipeline::maybeReplay()
{
    // The server's date must be known first: it tells a decision too far from it.
    if (m_mode != Mode::Online || m_replayHeld || !m_journal || !m_serverDate.isValid())
        return;
    bool any = false;
    for (std::optional<LocalDecision> next = m_journal->nextPending(0); next && !any;
         next = m_journal->nextPending(next->id))
        any = !m_unsettled.contains(next->id);
    if (!any)
        return;
    m_replayCursor = 0;
    setMode(Mode::Replaying);
    replayNext();
}

void CardPipeline::replayNext()
{
    if (m_mode != Mode::Replaying || m_replayJobRunning)
        return;
    std::optional<LocalDecision> next = m_journal->nextPending(m_replayCursor);
    while (next && m_unsettled.contains(next->id)) // its own late check settles it first
        next = m_journal->nextPending(next->id);
    if (!next) {
        finishReplay();
        return;
    }
    const LocalDecision decision = *next;
    m_replayCursor = decision.id;
    m_replayDates.insert(decision.readAt.date());
    // A decision read more than a day away from the server's date cannot be the meal it names.
    if (m_serverDate.isValid() && std::abs(decision.readAt.date().daysTo(m_serverDate)) > 1) {
        settle(decision, int(LocalDecision::Outcome::Mismatch),
               QStringLiteral("서버의 날짜(%1)와 하루 넘게 다릅니다").arg(m_serverDate.toString(Qt::ISODate)));
        emit stateChanged();
        QMetaObject::invokeMethod(this, &CardPipeline::replayNext, Qt::QueuedConnection);
        return;
    }
    m_replayJobRunning = true;
    m_link->submit([decision](StationJobContext &context) {
        return std::any(context.engine.replayAt(decision.customerId, decision.cardNo, decision.readAt.date(),
                                                decision.readAt.time(), decision.period));
    }, [this, decision](const StationReply &reply) {
        m_replayJobRunning = false;
        replayAnswer(decision, reply);
    });
}

// What the server made of one decision. A meal it already holds is this station's own when it
// carries the card's read time (an earlier replay cut off before it was marked) or when the card's
// own online check may have recorded it; any other is a real double, reported and never counted
// twice.
void CardPipeline::replayAnswer(const LocalDecision &decision, const StationReply &reply)
{
    if (m_mode != Mode::Replaying)
        return; // gone offline meanwhile: the decision stays to be replayed
    if (reply.status == StationReply::Status::TimedOut) {
        goOffline();
        return;
    }
    if (reply.status == StationReply::Status::Failed) {
        if (!reply.error->isLostConnection())
            stopReplay();
        return; // a lost connection takes the station offline
    }
    const CheckResult result = std::any_cast<CheckResult>(reply.value);
    using Outcome = LocalDecision::Outcome;
    const QString held = result.heldTime.toString(QStringLiteral("hh:mm:ss"));
    switch (result.verdict) {
    case ckServed:
        settle(decision, int(Outcome::Recorded));
        rememberOnlineMeal(decision.cardNo, decision.readAt, decision.period);
        break;
    case ckAlreadyServed:
        if (result.heldTime == decision.readAt.time())
            settle(decision, int(Outcome::AlreadyRecorded));
        else if (decision.live == LocalDecision::Live::Unknown)
            settle(decision, int(Outcome::AlreadyRecorded), QStringLiteral("카드의 온라인 확인이 기록한 식사 (%1)").arg(held));
        else
            settle(decision, int(Outcome::Double), QStringLiteral("이미 기록된 식사: %1").arg(held));
        break;
    case ckNotSignedUp:
    case ckWrongWeekday:
    case ckUnknownCard:
        settle(decision, int(Outcome::Mismatch),
               result.verdict == ckUnknownCard ? QStringLiteral("카드 주인이 바뀌었거나 등록되지 않은 카드")
                                               : VisitLog::verdictText(result.verdict));
        break;
    default: // a database error; a lost connection takes the station offline
        if (!result.lostConnection)
            stopReplay();
        return;
    }
    emit stateChanged();
    QMetaObject::invokeMethod(this, &CardPipeline::replayNext, Qt::QueuedConnection);
}

void CardPipeline::settle(const LocalDecision &decision, int outcome, const QString &note)
{
    constexpr int SettlementsPerWrite = 50;
    m_settlements.append({decision.id, outcome, note});
    if (m_settlements.size() >= SettlementsPerWrite)
        flushSettlements();
}

void CardPipeline::flushSettlements()
{
    if (m_settlements.isEmpty() || !m_journal)
        return;
    QList<DecisionJournal::Settlement> settlements;
    for (const auto &[id, outcome, note] : std::as_const(m_settlements))
        settlements.append({id, LocalDecision::Outcome(outcome), note});
    if (!m_journal->settleAll(settlements))
        m_localError = QStringLiteral("자체 판정 파일에 반영 결과를 쓰지 못했습니다.");
    m_settlements.clear();
}

// A database error other than a lost connection: the decisions stay, and the next refresh of the
// copy lets the replay try again.
void CardPipeline::stopReplay()
{
    flushSettlements();
    m_replayHeld = true;
    setMode(Mode::Online);
}

void CardPipeline::finishReplay()
{
    flushSettlements();
    QString reportError;
    for (const QDate &date : std::as_const(m_replayDates)) {
        QString error;
        if (!OfflineReport::write(m_options.programFolder, date, m_journal->ofDate(date), &error))
            reportError = error;
    }
    m_replayDates.clear();
    setMode(Mode::Online);
    emit replayed(reportError);
}
