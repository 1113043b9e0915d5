/*
 * Serves canned HTTP answers on loopback from a background thread. The constructor binds a
 * kernel-chosen port and starts run(), which accepts one connection at a time, reads the request
 * head, logs the path and looks up its answer under m_mutex. sendBody then shapes the body:
 * truncated, chunked, trickled, stalled or generated. Every blocking poll also watches the read
 * end of m_wakePipe, and the destructor writes to it so the thread can be joined. Routes and the
 * request log may change from the test thread while the server runs.
 */
#include "TestHttpServer.h"

#include <QByteArrayList>
#include <QMutexLocker>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// How long a client may take to send its request before the connection is dropped.
constexpr int RequestTimeoutMs = 10000;
// This is the largest request head read. A head that reaches it without a blank line is closed
// unanswered.
constexpr qsizetype MaxRequestHead = 64 * 1024;

// Status codes other than these four still get a well-formed status line, using the generic phrase
// "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Loops because send may accept fewer bytes than asked. MSG_NOSIGNAL makes a closed peer report an
// error instead of raising SIGPIPE. Any error or zero count yields false.
bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

TestHttpServer::TestHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0 || ::pipe(m_wakePipe) != 0)
        throw std::runtime_error("TestHttpServer: cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, so run sees the listener, the pipe and the port already set.
    m_thread = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer()
{
    (void)!::write(m_wakePipe[1], "x", 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestHttpServer::setRoute(const QString &path, const Response &response)
{
    const QMutexLocker lock(&m_mutex);
    m_routes.insert(path, response);
}

void TestHttpServer::removeRoute(const QString &path)
{
    const QMutexLocker lock(&m_mutex);
    m_routes.remove(path);
}

QStringList TestHttpServer::requests() const
{
    const QMutexLocker lock(&m_mutex);
    return m_requests;
}

// One connection at a time: read the request head, answer from the routes, close.
void TestHttpServer::run()
{
    for (;;) {
        pollfd waiting[2] = {{m_wakePipe[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        // A poll error or any activity on the wake pipe ends the thread, even when a connection is
        // also waiting.
        if (::poll(waiting, 2, -1) < 0 || waiting[0].revents)
            return;
        if (!(waiting[1].revents & POLLIN))
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;

        QByteArray head;
        bool stop = false;
        // Reads until the blank line that ends the head. A timeout, a hang-up or an oversized head
        // leaves the loop, and the connection is then closed without an answer.
        while (!head.contains("\r\n\r\n") && head.size() < MaxRequestHead) {
            pollfd reading[2] = {{m_wakePipe[0], POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(reading, 2, RequestTimeoutMs) <= 0 || reading[0].revents) {
                stop = reading[0].revents != 0;
                break;
            }
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, n);
        }
        if (stop) {
            ::close(client);
            return;
        }

        // For "GET /a%20b?x=1 HTTP/1.1" the target is "/a%20b?x=1". The query is cut, and the path
        // logged and looked up is "/a b".
        const QByteArrayList requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (head.contains("\r\n\r\n") && requestLine.size() == 3) {
            QByteArray target = requestLine.at(1);
            const qsizetype query = target.indexOf('?');
            if (query >= 0)
                target.truncate(query);
            const QString path = QUrl::fromPercentEncoding(target);
            // A path without a route answers 404, but it is still recorded in the request log.
            Response response{404, QByteArrayLiteral("Not Found"), -1};
            {
                const QMutexLocker lock(&m_mutex);
                m_requests.append(path);
                const auto found = m_routes.constFind(path);
                if (found != m_routes.constEnd())
                    response = *found;
            }
            // A generated body is announced at generatedSize bytes without ever being held whole
            // in memory.
            const qint64 size = response.generatedSize >= 0 ? response.generatedSize : response.body.size();
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
                + "\r\nContent-Type: application/octet-stream\r\n";
            if (response.chunked)
                answer += "Transfer-Encoding: chunked\r\n";
            else if (response.announceLength)
                answer += "Content-Length: " + QByteArray::number(size) + "\r\n";
            if (!response.location.isEmpty())
                answer += "Location: " + response.location + "\r\n";
            answer += "Connection: close\r\n\r\n";
            // When sendBody returns false, a stop was requested and the thread returns at once.
            // Otherwise, shutting down the write side ends the close-delimited body before the
            // socket is closed.
            if (sendAll(client, answer.constData(), answer.size()) && !sendBody(client, response)) {
                ::close(client);
                return;
            }
            ::shutdown(client, SHUT_WR);
        }
        ::close(client);
    }
}

// Waits up to ms. Returns true on a stop request or when the peer has closed. Returns false on
// timeout, poll error, or when a byte of data arrived.
bool TestHttpServer::stopOrHangUp(int client, int ms)
{
    pollfd waiting[2] = {{m_wakePipe[0], POLLIN, 0}, {client, POLLIN, 0}};
    if (::poll(waiting, 2, ms) <= 0)
        return false;
    if (waiting[0].revents)
        return true;
    // Readable: the client closed (or sent more, which nobody does here).
    char byte;
    return ::recv(client, &byte, 1, MSG_DONTWAIT) <= 0;
}

bool TestHttpServer::sendBody(int client, const Response &response)
{
    const qint64 size = response.generatedSize >= 0 ? response.generatedSize : response.body.size();
    // truncateAt caps the bytes sent. A stalled answer without truncation sends no body at all, so
    // the client sees only the headers.
    qint64 bodyBytes = response.truncateAt >= 0 ? qMin<qint64>(response.truncateAt, size) : size;
    if (response.stall && response.truncateAt < 0)
        bodyBytes = 0;
    const auto byteAt = [&response](qint64 at) {
        // Generated bodies repeat the lowercase alphabet, so byte 27 is 'b' (27 % 26 = 1).
        return response.generatedSize >= 0 ? char('a' + at % 26) : response.body.at(at);
    };
    const auto stopping = [this] {
        pollfd wake{m_wakePipe[0], POLLIN, 0};
        return ::poll(&wake, 1, 0) > 0;
    };
    // Trickling sends one byte per interval, whatever the other options are, and stops early on
    // hang-up or stop. It returns false only when stopping.
    if (response.trickleIntervalMs > 0) {
        for (qint64 at = 0; at < bodyBytes; ++at) {
            const char byte = byteAt(at);
            if (!sendAll(client, &byte, 1) || stopOrHangUp(client, response.trickleIntervalMs))
                return !stopping();
        }
        return true;
    }
    if (response.chunked) {
        // Chunks of growing sizes, with an extension on one of them, then the end and a trailer.
        qint64 at = 0;
        // Chunk sizes run 1, 3, 9, 27 and upward, capped at 40000. A 20-byte body goes out as
        // chunks of 1, 3, 9 and 7 bytes, and the 3-byte chunk carries the extension.
        for (qint64 chunk = 1; at < bodyBytes; chunk = qMin<qint64>(chunk * 3, 40000)) {
            const qint64 count = qMin(chunk, bodyBytes - at);
            QByteArray piece = QByteArray::number(count, 16) + (chunk == 3 ? ";name=value" : "") + "\r\n";
            for (qint64 i = 0; i < count; ++i)
                piece += byteAt(at + i);
            piece += "\r\n";
            // A failed send ends the body quietly and reports no stop.
            if (!sendAll(client, piece.constData(), piece.size()))
                return true;
            at += count;
        }
        // A truncated answer ends without its last chunk.
        const QByteArray end = "0\r\nX-Trailer: yes\r\n\r\n";
        if (response.truncateAt < 0)
            sendAll(client, end.constData(), end.size());
    } else if (response.generatedSize < 0) {
        sendAll(client, response.body.constData(), bodyBytes);
    } else {
        // A whole number of alphabets, so every piece holds the same bytes.
        QByteArray piece(26 * 2520, Qt::Uninitialized);
        for (qint64 i = 0; i < piece.size(); ++i)
            piece[i] = byteAt(i);
        for (qint64 at = 0; at < bodyBytes;) {
            const qint64 count = qMin<qint64>(piece.size(), bodyBytes - at);
            if (!sendAll(client, piece.constData(), count))
                break; // the client stopped reading
            at += count;
        }
    }
    // A stalled answer keeps the connection open after the body, checking once a second, until the
    // client hangs up or a stop arrives.
    if (response.stall) {
        while (!stopOrHangUp(client, 1000)) {
        }
        return !stopping();
    }
    return true;
}
