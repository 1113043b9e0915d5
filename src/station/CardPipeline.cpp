// The card pipeline: read, log, decide online or from the local copy, record and report, and the
// going offline and back that joins the two paths; it is one sequence, hence the length.
#include "CardPipeline.h"

#include "DecisionJournal.h"
#include "DecisionReplay.h"
#include "FbError.h"
#include "KoreanWeekday.h"
#include "LineActivity.h"
#include "LocalCopy.h"
#include "LocalFileKeeper.h"
#include "LocalStore.h"
#include "MealCheckEngine.h"
#include "MealTimeSetup.h"
#include "OfflineReport.h"
#include "OfflineStart.h"
#include "ServerWatch.h"
#include "StationLink.h"
#include "StationStatus.h"
#include "VisitLog.h"
#include "VisitRules.h"

#include <QDeadlineTimer>
#include <QTimer>

const QString CardPipeline::NoAnswerText = QStringLiteral(
    "서버가 응답하지 않습니다.\r\n카드 번호는 로그 파일에 기록되어 있으므로 나중에 로그 데이터 적용으로 반영할 수 있습니다.");
const QString CardPipeline::NotConnectedText = QStringLiteral("데이터베이스에 연결되어 있지 않습니다.");
const QString CardPipeline::RecordFailedText = QStringLiteral("로컬 기록 불가 — 관리자에게 알리세요");

namespace {
const QString ClockOffsetKey = QStringLiteral("clockOffset");
} // namespace

CardPipeline::CardPipeline(FbConnection &connection, Options options, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(std::move(options))
    , m_lineActivity(std::make_shared<LineActivity>())
{
}

CardPipeline::~CardPipeline()
{
    // A replay cut off here leaves its unwritten outcomes to the next one, like any interruption.
    m_replay.reset();
    m_log.close();
    m_watch.reset();
    m_link.reset(); // stops the database thread
}

QDateTime CardPipeline::stationNow() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

QDateTime CardPipeline::now() const
{
    return stationNow().addSecs(m_options.now ? 0 : m_clockOffset);
}

QString CardPipeline::logFilePath() const
{
    return m_log.filePath();
}

LocalStore *CardPipeline::localStore() const
{
    return m_keeper ? m_keeper->store() : nullptr;
}

DecisionJournal *CardPipeline::journal() const
{
    return m_keeper ? m_keeper->journal() : nullptr;
}

QString CardPipeline::localFileMessage() const
{
    return m_keeper ? m_keeper->message() : QString();
}

QStringList CardPipeline::bannerLines() const
{
    QStringList lines;
    if (m_recordFailed)
        lines << RecordFailedText;
    if (m_keeper && m_keeper->state() != LocalFileKeeper::State::Ready && !m_keeper->message().isEmpty())
        lines << m_keeper->message();
    if (decidesLocally())
        lines << StationStatus::offlineBanner(waitingCount());
    return lines;
}

int CardPipeline::waitingCount() const
{
    if (!m_keeper || !m_keeper->store()->isOpen())
        return 0;
    return m_keeper->journal()->pendingCount() - (m_replay ? m_replay->unwrittenCount() : 0);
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

void CardPipeline::setRecordFailed(bool failed)
{
    if (m_recordFailed == failed)
        return;
    m_recordFailed = failed;
    emit stateChanged();
}

// The difference survives a restart while the server is away: it is kept in the local file.
void CardPipeline::setClockOffset(qint64 seconds)
{
    m_clockOffset = seconds;
    if (m_keeper && m_keeper->store()->isOpen())
        m_keeper->store()->setMeta(ClockOffsetKey, QString::number(seconds));
}

bool CardPipeline::writeLog(const QDateTime &readAt, const QString &cardNo)
{
    const bool written = m_log.writeLine(CardLogLine(readAt, cardNo));
    if (!written)
        setRecordFailed(true);
    return written;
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
    if (m_options.offline) {
        m_keeper = std::make_unique<LocalFileKeeper>(m_options.programFolder);
        if (m_keeper->open(stationNow()) == LocalFileKeeper::State::Refused) {
            m_startRefusal = m_keeper->message();
            m_windowsKnown = true;
            return;
        }
        if (m_keeper->store()->isOpen())
            m_clockOffset = m_keeper->store()->meta(ClockOffsetKey).toLongLong();
    }
    m_link = std::make_unique<StationLink>(m_connection, std::make_unique<MealCheckEngine>(m_connection),
                                           m_options.checkTimeoutMs);
    m_link->setLostConnectionHandler([this](const FbError &) {
        if (m_options.offline)
            goOffline();
        else
            emit connectionLost();
    });
    if (m_keeper) {
        DecisionReplay::Options replay;
        replay.maxAgeDays = m_options.maxAgeDays;
        replay.serverNow = [this] { return now(); };
        replay.heldBack = [this](qint64 id) { return m_unsettled.contains(id); };
        m_replay = std::make_unique<DecisionReplay>(*m_link, *m_keeper->journal(), replay);
        connect(m_replay.get(), &DecisionReplay::progressed, this, &CardPipeline::stateChanged);
        connect(m_replay.get(), &DecisionReplay::recorded, this,
                [this](const LocalDecision &d) { rememberOnlineMeal(d.cardNo, d.readAt, d.period); });
        connect(m_replay.get(), &DecisionReplay::failed, this, [this] { goOffline(); });
        connect(m_replay.get(), &DecisionReplay::finished, this, &CardPipeline::finishReplay);
        m_checkTimer = new QTimer(this);
        m_checkTimer->setInterval(m_options.probeIntervalMs);
        connect(m_checkTimer, &QTimer::timeout, this, [this] {
            checkLocalFile();
            // An idle line learns that its server went away without waiting for a card.
            if (m_mode == Mode::Online && ++m_ticksSinceProbe * m_options.probeIntervalMs >= m_options.keepAliveMs) {
                m_ticksSinceProbe = 0;
                m_watch->probe();
            }
        });
        m_checkTimer->start();
    }
    if (m_connection.isConnected())
        startOnline();
    else if (m_keeper && m_keeper->canDecide() // the copy's age by this computer's clock, which dated it
             && copyIsRecentEnough(m_keeper->copy()->refreshedAt(), stationNow(), m_options.maxAgeDays))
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
    if (m_keeper) {
        startWatch();
        m_watch->probe(); // connects the second connection and compares the clocks
    }
}

void CardPipeline::startOffline()
{
    m_windows = m_keeper->copy()->windows();
    m_windowsKnown = true;
    startWatch();
    setMode(Mode::Offline);
    m_probeTimer->start();
    m_watch->probe();
}

void CardPipeline::startWatch()
{
    m_watch = std::make_unique<ServerWatch>(m_options.params, m_keeper->path(), m_options.checkTimeoutMs, m_lineActivity);
    connect(m_watch.get(), &ServerWatch::answered, this, &CardPipeline::probeAnswered);
    connect(m_watch.get(), &ServerWatch::noAnswer, this, &CardPipeline::probeUnanswered);
    connect(m_watch.get(), &ServerWatch::refreshed, this, [this](bool ok, const QString &error, const QDateTime &) {
        if (ok && m_keeper->state() == LocalFileKeeper::State::Renewed) {
            m_keeper->copyArrived();
            emit stateChanged();
        }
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
    if (m_mode != Mode::Online || !m_watch || !m_watch->isConnected() || !m_keeper->store()->isOpen())
        return;
    m_watch->refresh();
}

// ---- the local file ----

void CardPipeline::checkLocalFile()
{
    if (!m_keeper)
        return;
    const int generation = m_keeper->generation();
    const LocalFileKeeper::State before = m_keeper->state();
    m_keeper->check(stationNow());
    if (m_keeper->generation() != generation)
        localFileRenewed();
    else if (m_keeper->state() != before)
        emit stateChanged();
}

// A fresh file after a bad one: the decisions carried over have new ids, so a replay under way
// starts again and the late checks of the old ones settle nothing; a new copy is asked for at once.
void CardPipeline::localFileRenewed()
{
    m_unsettled.clear();
    if (m_keeper->store()->isOpen())
        setClockOffset(m_clockOffset);
    if (m_mode == Mode::Replaying) {
        m_replay->interrupt();
        m_mode = Mode::Online;
    }
    emit stateChanged();
    refreshCopy();
    maybeReplay();
}

// ---- cards ----

void CardPipeline::cardRead(const QString &cardNo, int period)
{
    if (period == mpRest || cardNo.isEmpty())
        return;
    const QDateTime stationAt = stationNow();
    const QDateTime readAt = now();
    switch (m_mode) {
    case Mode::Online:
        checkLocalFile(); // a file gone while online is renewed before the server goes away
        checkOnline(cardNo, period, readAt, stationAt);
        return;
    case Mode::Offline:
    case Mode::Replaying: {
        const bool logged = writeLog(readAt, cardNo);
        report(decideLocally(cardNo, period, readAt, stationAt, int(LocalDecision::Live::None), logged));
        return;
    }
    case Mode::StandAlone:
    case Mode::Unconnected: {
        const bool logged = writeLog(readAt, cardNo);
        if (logged)
            setRecordFailed(false);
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
// only once the line is on disk (or could not be: the server is then the only record), and its
// verdict is reported after that too: a crash loses no card.
void CardPipeline::checkOnline(const QString &cardNo, int period, const QDateTime &readAt, const QDateTime &stationAt)
{
    const QDeadlineTimer deadline(m_link->timeoutMs(), Qt::PreciseTimer); // counts from the read
    auto logged = std::make_shared<std::atomic<bool>>(false);
    auto written = std::make_shared<bool>(false);
    auto finishLate = std::make_shared<std::atomic<bool>>(false);
    auto decisionId = std::make_shared<qint64>(0);
    const int generation = m_keeper ? m_keeper->generation() : 0;
    m_link->submit(
        [cardNo, period, today = readAt.date(), logged, underWay = m_lineActivity->cardStarted()](StationJobContext &context) {
            const std::function<bool()> mayWrite = [&context, logged] {
                logged->wait(false);
                return !context.abandoned.load();
            };
            return std::any(context.engine.CheckCard(cardNo, period, mayWrite, today));
        },
        [this, cardNo, period, readAt, stationAt, written, finishLate, decisionId](const StationReply &reply) {
            onlineAnswer(cardNo, period, readAt, stationAt, *written, reply, finishLate, decisionId);
        },
        deadline,
        [this, generation, decisionId](const StationReply &reply) { lateAnswer(generation, *decisionId, reply); },
        finishLate);
    *written = writeLog(readAt, cardNo); // flushed and synced
    logged->store(true);
    logged->notify_all();
}

void CardPipeline::onlineAnswer(const QString &cardNo, int period, const QDateTime &readAt, const QDateTime &stationAt,
                                bool logged, const StationReply &reply,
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
            report(decideLocally(cardNo, period, readAt, stationAt, int(live), logged));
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
            report(decideLocally(cardNo, period, readAt, stationAt, int(LocalDecision::Live::Unknown), logged));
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
        // Decided here, and so is every card after it until a probe answers: one card per outage
        // waits the deadline. A check still running is let record an accepted meal, and its
        // outcome settles the decision; one that never reached the server recorded nothing.
        const auto live = reply.wasSent ? LocalDecision::Live::Unknown : LocalDecision::Live::NotRecorded;
        const CardVerdict local = decideLocally(cardNo, period, readAt, stationAt, int(live), logged, decisionId.get());
        if (reply.wasSent && *decisionId > 0) {
            m_unsettled.insert(*decisionId);
            finishLate->store(local.result.verdict == ckServed);
        }
        report(local);
        goOffline(false); // a check let finish late keeps its connection
        return;
    }
    }
    if (logged)
        setRecordFailed(false);
    report(verdict);
}

// How an online check that ran out of time ended settles its card's local decision.
void CardPipeline::lateAnswer(int generation, qint64 decisionId, const StationReply &reply)
{
    if (decisionId <= 0 || !m_keeper || generation != m_keeper->generation())
        return;
    m_unsettled.remove(decisionId);
    DecisionJournal *journal = m_keeper->journal();
    const std::optional<LocalDecision> decision = journal->find(decisionId);
    if (!decision || decision->outcome != LocalDecision::Outcome::Pending)
        return;
    if (reply.status == StationReply::Status::Done) {
        const CheckResult result = std::any_cast<CheckResult>(reply.value);
        if (result.verdict == ckServed) {
            journal->settle(decisionId, LocalDecision::Outcome::Recorded);
            rememberOnlineMeal(decision->cardNo, decision->readAt, decision->period);
        } else if (!result.commitUncertain) {
            journal->setLive(decisionId, LocalDecision::Live::NotRecorded);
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
// of a student accepted here is already served. The decision is on disk before it is reported; an
// accepted card whose log line or decision could not be written is not served.
CardVerdict CardPipeline::decideLocally(const QString &cardNo, int period, const QDateTime &readAt,
                                        const QDateTime &stationAt, int live, bool logged, qint64 *decisionId)
{
    CardVerdict verdict{cardNo, readAt, period, {}, true};
    checkLocalFile();
    if (!m_keeper || !m_keeper->canDecide()) {
        verdict.result.errorText = NoAnswerText;
        return verdict;
    }
    const QDate date = readAt.date();
    LocalLookup found = m_keeper->copy()->lookUp(cardNo, period, date);
    DecisionJournal *journal = m_keeper->journal();
    if (found.meal.found && journal->servedHere(found.meal.customerId, date, period)) {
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
    decision.stationReadAt = stationAt;
    decision.period = period;
    decision.verdict = result.verdict;
    decision.live = LocalDecision::Live(live);
    // A refusal has nothing to replay; it stays in the file for the report.
    decision.outcome = decision.accepted() ? LocalDecision::Outcome::Pending : LocalDecision::Outcome::Refused;
    // An accepted card without its log line is not recorded at all: it is not served.
    const bool appended = (logged || !decision.accepted()) && journal->append(decision);
    if (decision.accepted() && !(logged && appended))
        result.verdict = ckNotRecorded;
    setRecordFailed(!(logged && appended));
    if (decisionId && appended)
        *decisionId = decision.id;
    if (appended)
        m_unreportedDates.insert(date);
    emit stateChanged();
    return verdict;
}

void CardPipeline::report(const CardVerdict &verdict)
{
    emit cardDecided(verdict);
}

// ---- offline and back ----

// Every check still waiting is decided here at once, in the order read, and (with `cutOff`) a call
// stuck on the connection is cut off; a replay under way stops. The station then probes the server
// until it answers.
void CardPipeline::goOffline(bool cutOff)
{
    if (m_mode != Mode::Online && m_mode != Mode::Replaying)
        return;
    if (m_replay)
        m_replay->interrupt();
    m_mode = Mode::Offline;
    m_link->expireAll();
    if (cutOff)
        m_link->abortConnection();
    m_refreshTimer->stop();
    m_probeTimer->start();
    emit stateChanged();
}

void CardPipeline::probeAnswered(const QDateTime &serverNow, bool newConnection)
{
    if (serverNow.isValid())
        m_serverDate = serverNow.date();
    if (newConnection && serverNow.isValid()) {
        const QDateTime station = stationNow();
        setClockOffset(station.secsTo(serverNow));
        emit clockCompared(serverNow.secsTo(station));
    }
    if (m_mode == Mode::Offline) {
        // A check let finish late holds the connection for its lock waits at most; one that is
        // still stuck after that while the server answers is cut off, so the station comes back.
        if (m_reconnecting && ++m_reconnectWaits * m_options.probeIntervalMs >= 2 * m_options.checkTimeoutMs)
            m_link->abortConnection();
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
    if (m_mode == Mode::Online || m_mode == Mode::Replaying)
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
        m_reconnectWaits = 0;
        if (reply.status != StationReply::Status::Done || m_mode != Mode::Offline)
            return; // the next probe tries again
        m_probeTimer->stop();
        m_ticksSinceProbe = 0;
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
        if (!m_keeper->store()->isOpen())
            return;
        const QDate today = now().date();
        QList<StationQueries::VisitRow> rows = m_keeper->copy()->visits(today, period);
        // Students accepted here that the copy does not hold yet.
        QSet<QString> listed;
        for (const StationQueries::VisitRow &row : rows)
            listed.insert(row.stdNo);
        for (const LocalDecision &d : m_keeper->journal()->ofDate(today)) {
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
        if (!m_keeper->store()->isOpen())
            done(false, {});
        else
            done(true, m_keeper->copy()->cardNoOfStudent(stdNo));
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
    if (m_keeper && m_keeper->store()->isOpen()) {
        for (const LocalDecision &d : m_keeper->journal()->ofDate(date))
            ++counts[size_t(d.outcome)];
    }
    return counts;
}

// Online with decisions to replay (other than ones waiting for their own late check): the station
// replays them, deciding the cards read meanwhile by itself.
void CardPipeline::maybeReplay()
{
    // The server's date must be known first: it tells a decision too far from it.
    if (m_mode != Mode::Online || !m_replay || !m_keeper->store()->isOpen() || !m_serverDate.isValid())
        return;
    if (m_replay->hasWork()) {
        setMode(Mode::Replaying);
        m_replay->start();
    } else if (!m_unreportedDates.isEmpty() && m_unsettled.isEmpty()) {
        finishReplay(true, {}); // settled without a replay: reported all the same
    }
}

void CardPipeline::finishReplay(bool written, const QSet<QDate> &dates)
{
    if (!written)
        setRecordFailed(true);
    QString reportError;
    for (const QDate &date : dates + std::exchange(m_unreportedDates, {})) {
        QString error;
        if (!OfflineReport::write(m_options.programFolder, date, m_keeper->journal()->ofDate(date), &error))
            reportError = error;
    }
    setMode(Mode::Online);
    emit replayed(reportError);
}
