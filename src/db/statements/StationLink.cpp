#include "StationLink.h"

#include "FbConnection.h"
#include "MealCheckEngine.h"

#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

StationLink::StationLink(FbConnection &connection, std::unique_ptr<MealCheckEngine> engine, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_engine(std::move(engine))
    , m_timeoutMs(timeoutMs)
    , m_thread(new QThread)
    , m_worker(new QObject)
    , m_deadlineTimer(new QTimer(this))
{
    m_thread->setObjectName(QStringLiteral("database"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_deadlineTimer, &QTimer::timeout, this, [this] {
        expireOverdue();
        pump();
        armTimer();
    });
}

StationLink::~StationLink()
{
    *m_alive = false;
    m_queue.clear(); // nobody is left to answer
    m_thread->quit(); // after the running job, if any
    if (!m_thread->wait(1000)) {
        // The running job is stuck on the network: cut the connection so its call fails at once.
        abandonRunning();
        m_connection.cancelOperation(FbConnection::Cancel::Abort);
        if (!m_thread->wait(3000)) {
            // Still blocked inside the client library. Leave the thread, and the engine it may be
            // using, to the process's end rather than hang the program's exit.
            (void)m_engine.release();
            return;
        }
    }
    delete m_thread;
}

void StationLink::setLostConnectionHandler(std::function<void(const FbError &)> handler)
{
    m_lostConnection = std::move(handler);
}

void StationLink::submit(Job job, Done done)
{
    submit(std::move(job), std::move(done), QDeadlineTimer(m_timeoutMs, Qt::PreciseTimer));
}

void StationLink::submit(Job job, Done done, const QDeadlineTimer &deadline)
{
    submit(std::move(job), std::move(done), deadline, {}, {});
}

void StationLink::submit(Job job, Done done, const QDeadlineTimer &deadline, Done late,
                         std::shared_ptr<const std::atomic<bool>> finishLate)
{
    m_queue.push_back({m_nextId++, std::move(job), std::move(done), deadline, std::move(late), std::move(finishLate), true});
    expireOverdue();
    pump();
    armTimer();
}

void StationLink::submitConnect(Job job, Done done)
{
    m_queue.push_back({m_nextId++, std::move(job), std::move(done), QDeadlineTimer(QDeadlineTimer::Forever), {}, {}, false});
    pump();
    armTimer();
}

void StationLink::expireAll()
{
    while (!m_queue.empty())
        expireFront(true);
    armTimer();
}

void StationLink::abortConnection()
{
    if (m_running && !m_runningCancellable)
        return;
    if (m_runningState) {
        const std::lock_guard<std::mutex> lock(m_runningState->mutex);
        m_runningState->abandoned = true;
    }
    m_connection.cancelOperation(FbConnection::Cancel::Abort);
}

// Sends the oldest waiting job when the database thread is free. A job whose deadline passed while
// it waited is answered TimedOut without ever reaching the server.
void StationLink::pump()
{
    while (!m_running && !m_queue.empty()) {
        Pending &front = m_queue.front();
        if (front.deadline.hasExpired()) {
            Pending overdue = std::move(front);
            m_queue.pop_front();
            overdue.done(StationReply{StationReply::Status::TimedOut, {}, {}});
            continue;
        }
        dispatch(front);
    }
}

void StationLink::dispatch(Pending &pending)
{
    m_running = true;
    m_runningId = pending.id;
    m_runningCancellable = pending.cancellable;
    m_runningLate = {};
    m_runningAnswered = false;
    m_runningState = std::make_shared<Running>();
    ++m_jobsSent;
    const quint64 id = pending.id;
    // The job touches only what it captured, never the link, which may be gone when it ends.
    QMetaObject::invokeMethod(m_worker, [this, connection = &m_connection, engine = m_engine.get(), id, job = pending.job,
                                         state = m_runningState, alive = m_alive] {
        StationJobContext context{*connection, *engine, state->abandoned};
        StationReply reply;
        try {
            reply.value = job(context);
        } catch (const FbError &error) {
            reply.status = StationReply::Status::Failed;
            reply.error = error;
        } catch (const std::exception &error) {
            reply.status = StationReply::Status::Failed;
            reply.error = FbError(QString::fromLocal8Bit(error.what()));
        }
        bool cancelSent = false;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            cancelSent = state->cancelSent;
        }
        // A cancel that reached the server after the call ended would fail the next call.
        if (cancelSent && *alive)
            connection->cancelOperation(FbConnection::Cancel::ClearPending);
        if (!*alive)
            return;
        QMetaObject::invokeMethod(this, [this, id, reply = std::move(reply)]() mutable { finished(id, std::move(reply)); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void StationLink::finished(quint64 id, StationReply reply)
{
    m_running = false;
    m_runningState.reset();
    const Done late = std::exchange(m_runningLate, {});
    const bool answered = std::exchange(m_runningAnswered, false);
    const std::optional<FbError> lost =
        reply.error && reply.error->isLostConnection() ? reply.error : std::optional<FbError>();
    if (!m_queue.empty() && m_queue.front().id == id) {
        Pending done = std::move(m_queue.front());
        m_queue.pop_front();
        done.done(reply);
    } else if (answered && late) {
        late(reply);
    }
    if (lost && m_lostConnection)
        m_lostConnection(*lost);
    pump();
    armTimer();
}

// Answers TimedOut every job at the front whose deadline has passed, abandoning the running one
// unless it is let finish.
void StationLink::expireOverdue()
{
    while (!m_queue.empty() && m_queue.front().deadline.hasExpired())
        expireFront(false);
}

// The answer comes first: it may decide that the running job is let finish.
void StationLink::expireFront(bool evenIfLetFinish)
{
    Pending overdue = std::move(m_queue.front());
    m_queue.pop_front();
    const bool running = m_running && overdue.id == m_runningId;
    if (running) {
        m_runningLate = overdue.late;
        m_runningAnswered = true;
    }
    overdue.done(StationReply{StationReply::Status::TimedOut, {}, {}, running});
    if (running && (evenIfLetFinish || !overdue.finishLate || !overdue.finishLate->load()))
        abandonRunning();
}

// Marks the running job abandoned and, while its call still runs, asks the server to cancel it.
// The request is one small packet on the open connection; it does not wait for an answer.
void StationLink::abandonRunning()
{
    if (!m_runningState)
        return;
    const std::lock_guard<std::mutex> lock(m_runningState->mutex);
    m_runningState->abandoned = true;
    if (m_runningCancellable && !m_runningState->finished && !m_runningState->cancelSent) {
        m_connection.cancelOperation(FbConnection::Cancel::Raise);
        m_runningState->cancelSent = true;
    }
}

void StationLink::armTimer()
{
    if (m_queue.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    m_deadlineTimer->start(int(std::max<qint64>(0, m_queue.front().deadline.remainingTime())) + 1);
}
