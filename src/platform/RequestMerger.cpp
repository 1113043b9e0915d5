#include "RequestMerger.h"

#include <algorithm>

RequestMerger::RequestMerger(std::function<void()> action, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
    , m_interval(intervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestMerger::run);
}

void RequestMerger::request()
{
    if (m_running || m_waiting) {
        // Joins the run that is already waiting, or the one that will follow the current run.
        m_waiting = true;
        return;
    }
    if (m_sinceStart.isValid() && m_sinceStart.elapsed() < m_interval) {
        m_waiting = true;
        scheduleWaiting();
        return;
    }
    run();
}

void RequestMerger::run()
{
    m_waiting = false;
    m_running = true;
    m_sinceStart.start();
    ++m_runs;
    emit started();
    if (m_action)
        m_action();
    m_running = false;
    // Requests that came in meanwhile (a box the action showed runs an event loop) wait their turn.
    if (m_waiting)
        scheduleWaiting();
}

void RequestMerger::scheduleWaiting()
{
    const qint64 left = m_interval - m_sinceStart.elapsed();
    m_timer.start(int(std::max<qint64>(left, 0)));
}
