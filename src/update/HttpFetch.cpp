#include "HttpFetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

// How often a waiting transfer looks at its cancel flag.
constexpr int CancelPollMs = 50;
constexpr qint64 PieceSize = 64 * 1024;

// One transfer: the reply, its timers and what has been decided about it.
class Transfer
{
public:
    Transfer(QNetworkReply *reply, const TransferLimits &limits, const FetchSink &sink, const DownloadCancel &cancel)
        : m_reply(reply)
        , m_limits(limits)
        , m_sink(sink)
        , m_cancel(cancel)
    {
    }

    // The first reason to stop is the one reported; the transfer is aborted in any case.
    void stop(HttpFetchResult::Outcome outcome, const QString &why)
    {
        decide(outcome, why);
        m_reply->abort();
    }

    bool stopped() const { return m_stopped; }

    void decide(HttpFetchResult::Outcome outcome, const QString &why)
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_result.outcome = outcome;
        m_result.error = why;
    }

    int status() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? status.toInt() : 0;
    }

    // A body that is not the file (an error page) is never handed on; a size announced above the
    // limit ends the transfer before it starts.
    void headersArrived()
    {
        const int code = status();
        if (code != 0 && code != 200 && (code < 300 || code > 399)) {
            // Aborted from the loop: Qt reports the status's own error after this signal.
            decide(HttpFetchResult::Outcome::Failed, QStringLiteral("HTTP status %1").arg(code));
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (code == 200 && announced.isValid() && announced.toLongLong() > m_limits.maxBytes)
            stop(HttpFetchResult::Outcome::TooLarge, QStringLiteral("the server announces %1 bytes, more than %2")
                                                         .arg(announced.toLongLong())
                                                         .arg(m_limits.maxBytes));
    }

    void bytesArrived(QTimer &stall)
    {
        if (m_stopped)
            return;
        if (status() != 200) {
            stop(HttpFetchResult::Outcome::Failed, QStringLiteral("HTTP status %1").arg(status()));
            return;
        }
        for (;;) {
            const QByteArray piece = m_reply->read(PieceSize);
            if (piece.isEmpty())
                break;
            if (m_result.received + piece.size() > m_limits.maxBytes) {
                stop(HttpFetchResult::Outcome::TooLarge, QStringLiteral("more than %1 bytes arrived").arg(m_limits.maxBytes));
                return;
            }
            m_result.received += piece.size();
            QString why;
            if (!m_sink(piece, &why)) {
                stop(HttpFetchResult::Outcome::Refused, why);
                return;
            }
        }
        stall.start();
    }

    void pollCancel()
    {
        if (m_cancel.isCancelled())
            stop(HttpFetchResult::Outcome::Cancelled, QStringLiteral("cancelled"));
    }

    HttpFetchResult finish()
    {
        m_result.status = status();
        if (m_stopped)
            return m_result;
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Compressed bodies are unpacked by Qt and checked by its decoder; the announced length is the packed one.
        const QByteArray encoding = m_reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
        const bool plainBody = encoding.isEmpty() || encoding == "identity";
        if (m_reply->error() != QNetworkReply::NoError)
            m_result.error = m_reply->errorString();
        else if (m_result.status != 200)
            m_result.error = QStringLiteral("HTTP status %1").arg(m_result.status);
        else if (plainBody && announced.isValid() && m_result.received != announced.toLongLong())
            m_result.error = QStringLiteral("%1 of %2 bytes arrived").arg(m_result.received).arg(announced.toLongLong());
        else
            m_result.outcome = HttpFetchResult::Outcome::Ok;
        return m_result;
    }

private:
    QNetworkReply *m_reply;
    TransferLimits m_limits;
    const FetchSink &m_sink;
    DownloadCancel m_cancel;
    bool m_stopped = false;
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

HttpFetchResult HttpGet(const QUrl &url, const TransferLimits &limits, const FetchSink &sink,
                        const FetchProgress &progress, const DownloadCancel &cancel)
{
    if (!QCoreApplication::instance())
        return failed(HttpFetchResult::Outcome::Failed, QStringLiteral("no application object to run the transfer"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return failed(HttpFetchResult::Outcome::Failed,
                      QStringLiteral("not an http or https address: %1").arg(url.toDisplayString()));
    if (cancel.isCancelled())
        return failed(HttpFetchResult::Outcome::Cancelled, QStringLiteral("cancelled"));

    // One manager per call, living in the calling thread: a worker thread gets its own.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*"));
    request.setTransferTimeout(0); // the stall timer below does this, counting every byte

    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Qt keeps no more than this unread, so a fast server cannot fill memory ahead of the reader.
    reply->setReadBufferSize(4 * PieceSize);
    Transfer transfer(reply.get(), limits, sink, cancel);

    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(limits.stallTimeoutMs);
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer poll;
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        transfer.stop(HttpFetchResult::Outcome::TimedOut,
                      QStringLiteral("no data for %1 ms").arg(limits.stallTimeoutMs));
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        transfer.stop(HttpFetchResult::Outcome::TimedOut,
                      QStringLiteral("not done within %1 ms").arg(limits.deadlineMs));
    });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] { transfer.pollCancel(); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] { transfer.headersArrived(); });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { transfer.bytesArrived(stall); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (progress && !transfer.stopped())
            progress(received, total > 0 ? total : -1);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    deadline.start(limits.deadlineMs);
    poll.start(CancelPollMs);

    // A reply may finish before the loop runs (an address refused at once).
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application is told to quit (a signal, the last window closed).
    if (!reply->isFinished())
        transfer.stop(HttpFetchResult::Outcome::Cancelled, QStringLiteral("the program is ending"));
    if (reply->bytesAvailable() > 0)
        transfer.bytesArrived(stall); // what arrived with the end
    return transfer.finish();
}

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
