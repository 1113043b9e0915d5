#pragma once

#include "FbError.h"

#include <QDeadlineTimer>
#include <QObject>

#include <any>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FbConnection;
class MealCheckEngine;
class QThread;
class QTimer;

// What a job running on the database thread may use.
struct StationJobContext
{
    FbConnection &connection;
    MealCheckEngine &engine;
    // Set once the window stopped waiting for this job: a job about to commit rolls back instead.
    const std::atomic<bool> &abandoned;
};

// The answer to one job, delivered on the window's thread.
struct StationReply
{
    enum class Status { Done, Failed, TimedOut };
    Status status = Status::Done;
    std::any value;               // the job's result (Done)
    std::optional<FbError> error; // the database error (Failed)
    bool wasSent = false;         // TimedOut: the job had reached the database thread and runs on
};

// The checker station's way to the database: every call runs on a thread of its own, so the window
// never waits on the server (a slow answer, a stalled network, a held row).
//
// Jobs run one at a time in the order submitted, and their answers come back on the window's thread
// in that order, each exactly once. A job that has no answer by its deadline is answered TimedOut:
// when it is already running, the server is asked to cancel it and whatever it has not committed is
// rolled back; when it is still waiting behind a stuck job, it is never sent at all. Later jobs run
// as soon as the server answers again.
//
// A job answered TimedOut while it runs still ends some time: its own answer then goes to `late`,
// when given, so the caller learns what became of it (committed or not). A job may also be let run
// past its deadline (`finishLate` set when its TimedOut answer returns): it is then neither marked
// abandoned nor cancelled, and only its late answer tells how it ended.
class StationLink : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<std::any(StationJobContext &)>;
    using Done = std::function<void(const StationReply &)>;

    // The engine is used on the database thread only. The connection must outlive the link.
    StationLink(FbConnection &connection, std::unique_ptr<MealCheckEngine> engine, int timeoutMs,
                QObject *parent = nullptr);
    ~StationLink() override;

    // Queues `job`; `done` is called later on this thread. The deadline counts from `since` (a card
    // counts from the moment it was read), by default from now.
    void submit(Job job, Done done);
    void submit(Job job, Done done, const QDeadlineTimer &deadline);
    void submit(Job job, Done done, const QDeadlineTimer &deadline, Done late,
                std::shared_ptr<const std::atomic<bool>> finishLate = {});
    // A job that (re)opens the connection: no deadline, and never cancelled or aborted while it
    // runs (the attachment it replaces must not be touched from another thread meanwhile).
    void submitConnect(Job job, Done done);

    // Answers every waiting job TimedOut now, abandoning the running one (its late answer still
    // comes): the station stopped waiting for the server.
    void expireAll();
    // Closes the connection's network link at once, so a call stuck on it fails; nothing while a
    // connect job runs.
    void abortConnection();

    int timeoutMs() const { return m_timeoutMs; }
    // Nothing queued and nothing running.
    bool isIdle() const { return m_queue.empty() && !m_running; }
    // Jobs submitted and not answered yet (a job answered TimedOut may still be running).
    int unansweredCount() const { return int(m_queue.size()); }
    // Jobs handed to the database thread so far (a job that timed out in the queue is not).
    int jobsSent() const { return m_jobsSent; }

    // Called whenever a job fails because the connection is lost, after that job's answer (also
    // for a job already answered TimedOut, whose error nobody else may hear of).
    void setLostConnectionHandler(std::function<void(const FbError &)> handler);

private:
    struct Pending
    {
        quint64 id = 0;
        Job job;
        Done done;
        QDeadlineTimer deadline;
        Done late;
        std::shared_ptr<const std::atomic<bool>> finishLate;
        bool cancellable = true;
    };
    // Shared with the database thread: whether the running job has finished or been abandoned.
    struct Running
    {
        std::mutex mutex;
        bool finished = false;
        bool cancelSent = false;
        std::atomic<bool> abandoned{false};
    };

    void pump();
    void dispatch(Pending &pending);
    void finished(quint64 id, StationReply reply);
    void expireOverdue();
    void expireFront(bool evenIfLetFinish);
    void armTimer();
    void abandonRunning();

    FbConnection &m_connection;
    std::unique_ptr<MealCheckEngine> m_engine;
    int m_timeoutMs;
    QThread *m_thread;
    QObject *m_worker; // lives on m_thread; jobs are posted to it
    QTimer *m_deadlineTimer;
    std::deque<Pending> m_queue; // not answered yet, oldest first; the front may be running
    bool m_running = false;
    quint64 m_runningId = 0;
    bool m_runningCancellable = true;
    Done m_runningLate; // the running job's late answer, once it was answered TimedOut
    bool m_runningAnswered = false;
    std::shared_ptr<Running> m_runningState;
    quint64 m_nextId = 1;
    int m_jobsSent = 0;
    std::function<void(const FbError &)> m_lostConnection;
    // Cleared when the link goes: a job left running on a stuck connection posts nothing back.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
