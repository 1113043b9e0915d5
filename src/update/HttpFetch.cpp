/*
 * Runs one HTTP/1.1 GET over its own TCP or TLS socket inside a local event loop, parsing the
 * answer's head and its plain or chunked body as bytes arrive, and handing each body piece to the
 * caller's sink. HttpGet checks the address and the cancel flag, then a Transfer follows up to
 * MaxRedirects redirections, each on a new connection made by exchange. Socket signals drive
 * bytesArrived, take and takeBody, which share m_stage, m_pending and the byte counters; the
 * stall, deadline and cancel-poll timers end the transfer through stop. decide keeps only the
 * first outcome and quits the loop, and every later handler checks m_done before acting. The
 * in-memory overload collects the pieces and hands them back only on success.
 */
#include "HttpFetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// The transfer speaks HTTP/1.1 over a socket of its own instead of going through
// QNetworkAccessManager: that one reads on a thread of its own and, now and then, ignores the read
// buffer limit, holding a whole body in memory while this thread writes to disk. A socket whose read
// buffer is full stops reading, and the network holds the server back.

namespace {

// How often a waiting transfer looks at its cancel flag.
constexpr int CancelPollMs = 50;
// The most read from the socket and handed on in one step; the socket's buffer holds four of
// these, 256 KiB.
constexpr qint64 PieceSize = 64 * 1024;
// The most the socket keeps unread.
constexpr qint64 SocketBufferSize = 4 * PieceSize;
// A head that grows past this without its blank line ends the transfer as Failed.
constexpr qsizetype MaxHeadSize = 64 * 1024;
// The longest chunk-size or trailer line accepted while its CRLF has not yet arrived.
constexpr qsizetype MaxChunkLine = 1024;
// run makes at most MaxRedirects + 1 exchanges: the first request plus five redirections.
constexpr int MaxRedirects = 5;

QString hostHeader(const QUrl &url, int defaultPort)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() != -1 && url.port() != defaultPort)
        host += QLatin1Char(':') + QString::number(url.port());
    return host;
}

// The target is the encoded path ("/" when empty) plus the query. Identity encoding is asked for
// because nothing here decodes a compressed body, and Connection: close lets the close mark the
// end of a body sent with no length.
QByteArray requestFor(const QUrl &url, int defaultPort)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader(url, defaultPort).toLatin1()
        + "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nAccept: text/html, */*\r\n"
          "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

// Only http or https with a non-empty host passes; this test is applied to the first address and
// to every redirect target.
bool isHttpAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// One transfer: the exchanges of a GET and its redirects, the timers, and what has been decided.
class Transfer
{
public:
    // Wires the three timers to the local loop: stall and deadline end the transfer as TimedOut,
    // and the poll checks the shared cancel flag. The stall timer is single-shot and restarted for
    // each piece read, so it measures silence, not total time; the timers start in run and
    // exchange.
    Transfer(const TransferLimits &limits, const FetchSink &sink, const FetchProgress &progress,
             const DownloadCancel &cancel)
        : m_limits(limits)
        , m_sink(sink)
        , m_progress(progress)
        , m_cancel(cancel)
    {
        m_stall.setSingleShot(true);
        m_stall.setInterval(limits.stallTimeoutMs);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_stall, &QTimer::timeout, &m_loop, [this] {
            stop(HttpFetchResult::Outcome::TimedOut, QStringLiteral("no data for %1 ms").arg(m_limits.stallTimeoutMs));
        });
        QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, [this] {
            stop(HttpFetchResult::Outcome::TimedOut, QStringLiteral("not done within %1 ms").arg(m_limits.deadlineMs));
        });
        QObject::connect(&m_poll, &QTimer::timeout, &m_loop, [this] {
            if (m_cancel.isCancelled())
                stop(HttpFetchResult::Outcome::Cancelled, QStringLiteral("cancelled"));
        });
    }

    // The deadline covers the whole transfer, redirects included. Each hop clears m_redirect
    // before exchange so a stale target cannot repeat. The loop ends once an outcome is decided or
    // a hop ends without a redirect; if every hop redirected, the transfer fails with too many
    // redirections.
    HttpFetchResult run(QUrl url)
    {
        m_deadline.start(m_limits.deadlineMs);
        m_poll.start(CancelPollMs);
        for (int hop = 0; hop <= MaxRedirects; ++hop) {
            m_redirect = QUrl();
            exchange(url);
            if (m_done || m_redirect.isEmpty())
                break;
            url = m_redirect;
        }
        if (!m_done)
            decide(HttpFetchResult::Outcome::Failed, QStringLiteral("more than %1 redirections").arg(MaxRedirects));
        return m_result;
    }

private:
    // Parser state: Head until the blank line, then Body for a plain answer, or the chunk cycle
    // ChunkSize, ChunkData, ChunkEnd and back, ending in Trailer after a zero-size chunk.
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    // One request on one connection, until the body has ended, a redirection is known or the
    // transfer stops.
    void exchange(const QUrl &url)
    {
        // Without TLS support, an https hop fails at once instead of connecting.
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (secure && !QSslSocket::supportsSsl()) {
            decide(HttpFetchResult::Outcome::Failed, QStringLiteral("no TLS library for %1").arg(url.toDisplayString()));
            return;
        }
        // All per-answer parse state is reset because a redirect hop starts a fresh answer.
        m_url = url;
        m_stage = Stage::Head;
        m_head.clear();
        m_pending.clear();
        m_length = -1;
        m_received = 0;
        const int defaultPort = secure ? 443 : 80;
        // The new socket replaces the previous hop's, and unique_ptr destroys the old one.
        m_socket.reset(secure ? new QSslSocket : new QTcpSocket);
        m_socket->setReadBufferSize(SocketBufferSize);
        const QByteArray request = requestFor(url, defaultPort);
        QTcpSocket *socket = m_socket.get();
        // The request goes out only once the TCP connection, or for https the TLS handshake, is
        // up. The lambda holds the raw socket that m_socket owns for this exchange.
        const auto send = [socket, request] { socket->write(request); };
        if (secure)
            QObject::connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, &m_loop, send);
        else
            QObject::connect(socket, &QTcpSocket::connected, &m_loop, send);
        QObject::connect(socket, &QTcpSocket::readyRead, &m_loop, [this] { bytesArrived(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &m_loop, [this] { connectionClosed(); });
        // A remote close is handled like disconnected, so a body without a length can still end
        // Ok; any other socket error fails the transfer.
        QObject::connect(socket, &QTcpSocket::errorOccurred, &m_loop, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                connectionClosed();
            else
                decide(HttpFetchResult::Outcome::Failed, m_socket->errorString());
            m_loop.quit();
        });
        // Because the stall timer starts before connecting, it also limits how long connecting may
        // take.
        m_stall.start();
        if (secure)
            static_cast<QSslSocket *>(socket)->connectToHostEncrypted(url.host(), quint16(url.port(defaultPort)));
        else
            socket->connectToHost(url.host(), quint16(url.port(defaultPort)));
        // The loop is entered only if nothing has been settled yet.
        if (!m_done && m_redirect.isEmpty())
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop also ends when the application is told to quit (a signal, the last window closed).
        if (!m_done && m_redirect.isEmpty())
            decide(HttpFetchResult::Outcome::Cancelled, QStringLiteral("the program is ending"));
        // Disconnecting every signal first keeps abort's disconnected and error signals from
        // calling back into this transfer.
        m_socket->disconnect();
        m_socket->abort();
    }

    // Only the first outcome counts, and later calls return at once, so a timeout firing after Ok
    // changes nothing. Stopping all timers and quitting the loop hands control back to exchange.
    void decide(HttpFetchResult::Outcome outcome, const QString &why)
    {
        if (m_done)
            return;
        m_done = true;
        m_result.outcome = outcome;
        m_result.error = why;
        m_stall.stop();
        m_deadline.stop();
        m_poll.stop();
        m_loop.quit();
    }

    // Unlike decide alone, stop also aborts the socket and drops unread data, so the connection
    // ends at once.
    void stop(HttpFetchResult::Outcome outcome, const QString &why)
    {
        decide(outcome, why);
        if (m_socket)
            m_socket->abort();
    }

    // Reads at most PieceSize at a time while nothing is settled. The loop stops once a redirect
    // is known, so a redirect's own body is never parsed. Each non-empty read restarts the stall
    // timer.
    void bytesArrived()
    {
        while (!m_done && m_redirect.isEmpty() && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(PieceSize);
            if (data.isEmpty())
                break;
            m_stall.start();
            take(data);
        }
    }

    // Head bytes accumulate until the blank line. The bytes after it start m_pending as the body's
    // beginning: "...\r\n\r\nABC" leaves "ABC". Data arriving later is appended to m_pending and
    // parsed by takeBody.
    void take(const QByteArray &data)
    {
        if (m_stage == Stage::Head) {
            m_head += data;
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                // The head may grow up to one read past MaxHeadSize before the transfer fails.
                if (m_head.size() > MaxHeadSize)
                    stop(HttpFetchResult::Outcome::Failed, QStringLiteral("the answer's head is too long"));
                return;
            }
            const QByteArray rest = m_head.mid(end + 4);
            m_head.truncate(end);
            if (!headArrived())
                return;
            m_pending = rest;
        } else {
            m_pending += data;
        }
        takeBody();
    }

    // False when nothing of the body is wanted (an error status, a redirection, too large).
    bool headArrived()
    {
        // Splitting on LF and trimming each line drops the CR. The status line must start with
        // "HTTP/1." and have a numeric second word, so "HTTP/1.1 302 Found" gives 302. Header
        // names are compared in lower case, and a repeated header keeps its last value.
        const QList<QByteArray> lines = m_head.split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool numeric = false;
        const int status = statusLine.value(1).toInt(&numeric);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !numeric) {
            stop(HttpFetchResult::Outcome::Failed, QStringLiteral("not an HTTP answer"));
            return false;
        }
        m_result.status = status;
        QByteArray location;
        QByteArray length;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "location")
                location = value;
            else if (name == "content-length")
                length = value;
            else if (name == "transfer-encoding")
                chunked = value.toLower().contains("chunked");
        }

        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
            // Never from https to plain http.
            const bool downgrade = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                && next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
            if (location.isEmpty() || !isHttpAddress(next) || downgrade) {
                stop(HttpFetchResult::Outcome::Failed, QStringLiteral("HTTP status %1 to %2").arg(status).arg(QString::fromLatin1(location)));
                return false;
            }
            m_redirect = next;
            m_loop.quit();
            return false;
        }
        if (status != 200) {
            stop(HttpFetchResult::Outcome::Failed, QStringLiteral("HTTP status %1").arg(status));
            return false;
        }
        // Chunked encoding takes precedence: when both headers are present, Content-Length is
        // ignored.
        if (chunked) {
            m_stage = Stage::ChunkSize;
            return true;
        }
        m_stage = Stage::Body;
        // A valid announced length over the cap fails before any byte is delivered, and a length
        // of zero settles Ok at once. With no length, the body runs until the connection closes.
        if (!length.isEmpty()) {
            bool valid = false;
            m_length = length.toLongLong(&valid);
            if (!valid || m_length < 0) {
                stop(HttpFetchResult::Outcome::Failed, QStringLiteral("Content-Length %1").arg(QString::fromLatin1(length)));
                return false;
            }
            if (m_length > m_limits.maxBytes) {
                stop(HttpFetchResult::Outcome::TooLarge,
                     QStringLiteral("the server announces %1 bytes, more than %2").arg(m_length).arg(m_limits.maxBytes));
                return false;
            }
            if (m_length == 0)
                decide(HttpFetchResult::Outcome::Ok, QString());
        }
        return true;
    }

    // Walks m_pending from at. Each stage either consumes bytes and moves on, or, when only part
    // of a line or a chunk end has arrived, keeps the remainder in m_pending for the next read and
    // returns. When everything has been consumed, m_pending is cleared.
    void takeBody()
    {
        qsizetype at = 0;
        while (!m_done && at < m_pending.size()) {
            switch (m_stage) {
            case Stage::Head:
                return;
            case Stage::Body: {
                // With a length, only what is still owed goes on: for length 100 with 90 received
                // and 30 pending, 10 are delivered and the other 20 dropped. Without a length, all
                // pending bytes go on.
                const qint64 wanted = m_length >= 0 ? m_length - m_received : m_pending.size() - at;
                const qsizetype count = qsizetype(qMin<qint64>(wanted, m_pending.size() - at));
                deliver(m_pending.mid(at, count));
                at = m_pending.size(); // anything past the announced length is not the file
                if (m_length >= 0 && m_received == m_length)
                    decide(HttpFetchResult::Outcome::Ok, QString());
                break;
            }
            case Stage::ChunkSize:
            case Stage::Trailer: {
                // A line whose CRLF has not arrived is kept for the next read, but if it already
                // exceeds MaxChunkLine the transfer fails.
                const qsizetype end = m_pending.indexOf("\r\n", at);
                if (end < 0) {
                    if (m_pending.size() - at > MaxChunkLine)
                        stop(HttpFetchResult::Outcome::Failed, QStringLiteral("a chunk line is too long"));
                    m_pending = m_pending.mid(at);
                    return;
                }
                const QByteArray line = m_pending.mid(at, end - at);
                at = end + 2;
                // Trailer lines are skipped until the empty line that ends the chunked body.
                if (m_stage == Stage::Trailer) {
                    if (line.isEmpty())
                        decide(HttpFetchResult::Outcome::Ok, QString());
                    break;
                }
                bool valid = false;
                // Extensions after ';' are ignored and the size is hex, so "1a;x=y" gives 26. A
                // size of zero leads on to the trailer.
                m_chunkLeft = line.split(';').value(0).trimmed().toLongLong(&valid, 16);
                if (!valid || m_chunkLeft < 0) {
                    stop(HttpFetchResult::Outcome::Failed, QStringLiteral("a malformed chunk size"));
                    return;
                }
                m_stage = m_chunkLeft == 0 ? Stage::Trailer : Stage::ChunkData;
                break;
            }
            case Stage::ChunkData: {
                // A chunk may span several reads; m_chunkLeft carries what is still owed into the
                // next call.
                const qsizetype count = qsizetype(qMin<qint64>(m_chunkLeft, m_pending.size() - at));
                deliver(m_pending.mid(at, count));
                at += count;
                m_chunkLeft -= count;
                if (m_chunkLeft == 0)
                    m_stage = Stage::ChunkEnd;
                break;
            }
            case Stage::ChunkEnd:
                // The CRLF after chunk data may arrive split across reads, so fewer than two bytes
                // are kept for next time.
                if (m_pending.size() - at < 2) {
                    m_pending = m_pending.mid(at);
                    return;
                }
                if (m_pending.mid(at, 2) != "\r\n") {
                    stop(HttpFetchResult::Outcome::Failed, QStringLiteral("a chunk does not end where announced"));
                    return;
                }
                at += 2;
                m_stage = Stage::ChunkSize;
                break;
            }
        }
        m_pending.clear();
    }

    // The cap counts delivered bytes, so it also applies to chunked and unannounced bodies. It is
    // checked before the sink sees the piece, so the sink never receives more than maxBytes in
    // total. A refusing sink ends the transfer as Refused with its reason. Progress reports -1 as
    // the total unless a positive length was announced.
    void deliver(const QByteArray &piece)
    {
        if (piece.isEmpty() || m_done)
            return;
        if (m_received + piece.size() > m_limits.maxBytes) {
            stop(HttpFetchResult::Outcome::TooLarge, QStringLiteral("more than %1 bytes arrived").arg(m_limits.maxBytes));
            return;
        }
        QString why;
        if (!m_sink(piece, &why)) {
            stop(HttpFetchResult::Outcome::Refused, why);
            return;
        }
        m_received += piece.size();
        m_result.received = m_received;
        if (m_progress)
            m_progress(m_received, m_length > 0 ? m_length : -1);
    }

    // What arrived together with the close is read first, since it may complete the body. A close
    // ends a plain body without a length as Ok. A close with bytes still owed fails, for example
    // "60 of 100 bytes arrived", and so does a close during the head or the chunk stages.
    void connectionClosed()
    {
        if (m_done || !m_redirect.isEmpty())
            return;
        bytesArrived(); // what came with the end
        if (m_done)
            return;
        if (m_stage == Stage::Body && m_length < 0)
            decide(HttpFetchResult::Outcome::Ok, QString());
        else if (m_stage == Stage::Body)
            decide(HttpFetchResult::Outcome::Failed, QStringLiteral("%1 of %2 bytes arrived").arg(m_received).arg(m_length));
        else
            decide(HttpFetchResult::Outcome::Failed, QStringLiteral("the connection closed before the answer was complete"));
    }

    TransferLimits m_limits;
    // These refer to HttpGet's sink and progress arguments, which outlive the Transfer built on
    // its stack.
    const FetchSink &m_sink;
    const FetchProgress &m_progress;
    // A copy that shares the caller's flag, so the poll timer sees a cancel made elsewhere.
    DownloadCancel m_cancel;
    QEventLoop m_loop;
    QTimer m_stall;
    QTimer m_deadline;
    QTimer m_poll;
    std::unique_ptr<QTcpSocket> m_socket;
    QUrl m_url;
    QUrl m_redirect;
    Stage m_stage = Stage::Head;
    QByteArray m_head;
    QByteArray m_pending;
    qint64 m_length = -1; // announced body length; -1: none
    qint64 m_received = 0;
    // Bytes of the current chunk still to be delivered.
    qint64 m_chunkLeft = 0;
    // Set only by decide; every handler checks it before acting.
    bool m_done = false;
    HttpFetchResult m_result;
};

HttpFetchResult failed(HttpFetchResult::Outcome outcome, const QString &why)
{
    HttpFetchResult result;
    result.outcome = outcome;
    result.error = why;
    return result;
}

} // namespace

// Checks run before any Transfer is made: an application object for the local loop, an http(s)
// address, and a cancel flag not yet set. Each one fails without any network traffic.
HttpFetchResult HttpGet(const QUrl &url, const TransferLimits &limits, const FetchSink &sink,
                        const FetchProgress &progress, const DownloadCancel &cancel)
{
    if (!QCoreApplication::instance())
        return failed(HttpFetchResult::Outcome::Failed, QStringLiteral("no application object to run the transfer"));
    if (!isHttpAddress(url))
        return failed(HttpFetchResult::Outcome::Failed,
                      QStringLiteral("not an http or https address: %1").arg(url.toDisplayString()));
    if (cancel.isCancelled())
        return failed(HttpFetchResult::Outcome::Cancelled, QStringLiteral("cancelled"));
    Transfer transfer(limits, sink, progress, cancel);
    return transfer.run(url);
}

// Pieces build up in a local array and reach *body only on Ok, so a failed or cut-short transfer
// leaves *body empty. The size cap is limits.maxBytes, applied by the inner HttpGet.
HttpFetchResult HttpGet(const QUrl &url, const TransferLimits &limits, QByteArray *body, const DownloadCancel &cancel)
{
    body->clear();
    QByteArray received;
    const HttpFetchResult result = HttpGet(
        url, limits,
        [&received](const QByteArray &piece, QString *) {
            received += piece;
            return true;
        },
        {}, cancel);
    if (result.ok())
        *body = received;
    return result;
}
