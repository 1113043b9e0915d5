#pragma once

#include <atomic>
#include <thread>

// Relays TCP connections from 127.0.0.1:port() to 127.0.0.1:targetPort on a thread of its own,
// until cut() closes every socket: a network link that tests can break.
class TcpRelay
{
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    void cut();

private:
    void run();

    int m_targetPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
