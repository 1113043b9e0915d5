#pragma once

#include <atomic>
#include <memory>

// Stops a running download from another thread (a program ending, a signal). Copies share one
// flag; a download polls it while it waits for the network, so it ends within a fraction of a
// second, removing what it had written.
class DownloadCancel
{
public:
    DownloadCancel();

    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
