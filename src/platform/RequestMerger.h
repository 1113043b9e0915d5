#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Merges bursts of requests for one action, such as re-reading today's meals on each meal
// notice. A request after a quiet spell runs the action at once. Requests that arrive while it
// runs, or before the interval since its start is over, are merged into a single run when the
// interval is over. So at most one run is in progress and at most one waits, runs start at
// most once per interval however fast requests come, and the last request is always followed
// by a run. The waiting run starts from the event loop, so whatever else the loop serves
// (a clock, input) gets its turn between runs.
class RequestMerger : public QObject
{
    Q_OBJECT

public:
    explicit RequestMerger(std::function<void()> action, int intervalMs = 500, QObject *parent = nullptr);

    void request();

    bool isRunning() const { return m_running; }
    bool isWaiting() const { return m_waiting; }
    int runCount() const { return m_runs; }

signals:
    void started(); // before each run of the action

private:
    void run();
    void scheduleWaiting();

    std::function<void()> m_action;
    int m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceStart;
    bool m_running = false;
    bool m_waiting = false;
    int m_runs = 0;
};
