#include "HttpFetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

HttpFetchResult HttpGet(const QUrl &url, const FetchProgress &progress, int stallTimeoutMs, qint64 maxBytes)
{
    HttpFetchResult result;
    if (!QCoreApplication::instance()) {
        result.error = QStringLiteral("no application object to run the transfer");
        return result;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("not an http or https address: %1").arg(url.toDisplayString());
        return result;
    }

    // One manager per call, living in the calling thread: a worker thread gets its own.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*"));
    request.setTransferTimeout(stallTimeoutMs);

    QNetworkReply *reply = manager.get(request);
    QByteArray body;
    QString tooLarge;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > maxBytes && tooLarge.isEmpty()) {
            tooLarge = QStringLiteral("the body is larger than %1 bytes").arg(maxBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (total > maxBytes && tooLarge.isEmpty()) {
            tooLarge = QStringLiteral("the server announces %1 bytes, more than %2").arg(total).arg(maxBytes);
            reply->abort();
            return;
        }
        if (progress)
            progress(received, total > 0 ? total : -1);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply may finish before the loop runs (an address refused at once).
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (tooLarge.isEmpty())
        body += reply->readAll();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Compressed bodies are unpacked by Qt and checked by its decoder; the announced length is the packed one.
    const QByteArray encoding = reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    const bool plainBody = encoding.isEmpty() || encoding == "identity";

    if (!tooLarge.isEmpty())
        result.error = tooLarge;
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (result.status != 200)
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    else if (plainBody && announced.isValid() && body.size() != announced.toLongLong())
        result.error = QStringLiteral("%1 of %2 bytes arrived").arg(body.size()).arg(announced.toLongLong());
    else {
        result.ok = true;
        result.body = body;
    }
    delete reply;
    return result;
}
