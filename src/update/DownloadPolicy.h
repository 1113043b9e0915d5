#pragma once

#include "DownloadCancel.h"

#include <QString>

struct SiteSettings;

// The size cap and time limits of one transfer.
struct TransferLimits
{
    qint64 maxBytes = 0;       // more bytes received (or announced) ends it
    int stallTimeoutMs = 0;    // this long without a byte ends it
    int deadlineMs = 0;        // the whole transfer ends after this long
};

// What every download obeys: the key signatures are checked with, the size cap on the bytes
// received, a stall time-out and an overall deadline, and the flag that stops it at shutdown.
// The limits are plain values, so tests use seconds.
struct DownloadPolicy
{
    static constexpr int DefaultStallTimeoutMs = 30 * 1000;
    static constexpr int DefaultSmallFileDeadlineMs = 30 * 1000;
    static constexpr int DefaultFileDeadlineMs = 10 * 60 * 1000;

    QString publicKey;                                 // [SITE] UPDATEPUBKEY
    qint64 maxBytes = qint64(256) * 1024 * 1024;       // [SITE] MAXDOWNLOADMB
    int stallTimeoutMs = DefaultStallTimeoutMs;
    int smallFileDeadlineMs = DefaultSmallFileDeadlineMs; // an information file or a signature
    int fileDeadlineMs = DefaultFileDeadlineMs;           // a program, client or notes
    DownloadCancel cancel;

    // Key and cap from the site's settings, the default limits, a new cancel flag.
    static DownloadPolicy forSite(const SiteSettings &site);

    // A small file held in memory: at most `maxBytes` (and never more than the cap).
    TransferLimits smallFile(qint64 maxBytes) const;
    // A file streamed to disk: at most `maxBytes` when given (the size an information file names),
    // never more than the cap.
    TransferLimits file(qint64 maxBytes = -1) const;
};
