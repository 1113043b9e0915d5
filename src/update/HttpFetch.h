#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// Plain HTTP(S) GET of a whole body into memory, the way the programs fetch updates: user agent
// "Mozilla/3.0 (compatible; Indy Library)", accept header "text/html, */*". Runs a local event
// loop until the transfer ends, so it needs a QCoreApplication; user input events wait meanwhile
// while painting, timers and sockets go on. Safe to call from a worker thread that has no event
// loop of its own.
struct HttpFetchResult
{
    bool ok = false;       // status 200 and the whole body arrived (as long as announced)
    int status = 0;        // HTTP status, 0 when no answer came
    QByteArray body;       // empty unless ok
    QString error;         // what went wrong (for logs and tests; windows show their own text)
};

// received / total bytes; total is -1 until the server announces a positive size.
using FetchProgress = std::function<void(qint64 received, qint64 total)>;

// A transfer with no data for stallTimeoutMs fails; a body larger than maxBytes fails.
HttpFetchResult HttpGet(const QUrl &url, const FetchProgress &progress = {}, int stallTimeoutMs = 30000,
                        qint64 maxBytes = qint64(512) * 1024 * 1024);
