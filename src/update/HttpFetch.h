#pragma once

#include "DownloadCancel.h"
#include "DownloadPolicy.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// Plain HTTP(S) GET, the way the programs fetch updates: user agent "Mozilla/3.0 (compatible; Indy
// Library)", accept header "text/html, */*"; HTTP/1.1 with chunked bodies, up to five redirections
// (never from https to http), certificates checked against the system's. The body is handed on in
// pieces as it arrives and the connection is read no faster than they are taken, so memory stays
// flat whatever the server sends. A transfer ends when more than limits.maxBytes
// arrive (or are announced), when no byte comes for limits.stallTimeoutMs, when the whole takes
// longer than limits.deadlineMs, and within a fraction of a second of `cancel` (also when the
// application's loops are told to exit). Runs a local event loop until the transfer ends, so it
// needs a QCoreApplication; user input events wait meanwhile while painting, timers and sockets go
// on. Safe to call from a worker thread that has no event loop of its own.
struct HttpFetchResult
{
    enum class Outcome {
        Ok,        // status 200 and the whole body arrived (as long as announced)
        Failed,    // no server, another status, a body cut short
        TooLarge,  // more than the limit announced or received
        TimedOut,  // stalled or past the deadline
        Cancelled, // stopped by the cancel flag or the application's end
        Refused,   // the receiver of the pieces refused one (a write failed)
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;      // HTTP status, 0 when no answer came
    qint64 received = 0; // bytes of the body handed on
    QString error;       // what went wrong (for logs and tests; windows show their own text)

    bool ok() const { return outcome == Outcome::Ok; }
};

// received / total bytes; total is -1 until the server announces a positive size.
using FetchProgress = std::function<void(qint64 received, qint64 total)>;
// Takes the next piece of the body; false with *why stops the transfer (Refused).
using FetchSink = std::function<bool(const QByteArray &piece, QString *why)>;

HttpFetchResult HttpGet(const QUrl &url, const TransferLimits &limits, const FetchSink &sink,
                        const FetchProgress &progress = {}, const DownloadCancel &cancel = DownloadCancel());

// A small body into memory (at most limits.maxBytes); *body is empty unless the result is Ok.
HttpFetchResult HttpGet(const QUrl &url, const TransferLimits &limits, QByteArray *body,
                        const DownloadCancel &cancel = DownloadCancel());
