#pragma once

#include <atomic>
#include <thread>

// Relays TCP connections from 127.0.0.1:port() to 127.0.0.1:targetPort on a thread of its own,
// until cut() closes every socket: a network link that tests can break. pause() stalls it (nothing
// is forwarded or accepted, nothing is closed) until resume(). A relay made on the port of one that
// was cut (`listenPort`) mends the link.
class TcpRelay
{
public:
    explicit TcpRelay(int targetPort, int listenPort = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    void cut();
    void pause();
    void resume();

private:
    void run();

    int m_targetPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::thread m_thread;
};
