#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 for download tests, answering GET requests from a table of
// routes. It runs on its own thread, so a test may block (waiting for a child process, a modal
// dialog's nested loop) while it serves. Every connection is answered once and then closed.
class TestHttpServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        // When >= 0, only this many bytes of the body are sent although Content-Length announces the
        // whole body; then the connection is closed (a truncated transfer).
        qint64 truncateAt = -1;
    };

    TestHttpServer();  // listens on 127.0.0.1, a free port
    ~TestHttpServer(); // stops the thread and closes the socket

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (no trailing slash)
    QString baseUrl() const;

    // Routes by path ("/upfile/ZelvoUtil"); a path without a route answers 404.
    void setRoute(const QString &path, const Response &response);
    void setFile(const QString &path, const QByteArray &body) { setRoute(path, Response{200, body, -1}); }
    void removeRoute(const QString &path);
    // Paths requested so far, in order.
    QStringList requests() const;

private:
    void run();

    int m_listener = -1;
    int m_port = 0;
    int m_wakePipe[2] = {-1, -1};
    mutable QMutex m_mutex;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
    std::thread m_thread;
};
