#pragma once

#include "HttpFetch.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Downloads that are used only once their detached Ed25519 signature verifies: the file at `url`
// and its signature at `url` + ".sig" (the raw 64 bytes), checked against the public key of
// [SITE] UPDATEPUBKEY (base64 text of the raw 32 bytes).

// The message of every transfer failure (no server, 404, truncated body).
inline const QString DownloadFailedText = QStringLiteral("서버에 파일이 없거나\r\n인터넷에 연결할 수 없습니다.");

struct SignedDownloadResult
{
    enum class Outcome {
        Verified,       // body holds the whole, verified file (and it was written, for the file form)
        TransferFailed, // the file could not be fetched: message is DownloadFailedText
        NotVerified,    // no key configured, signature missing, malformed or not matching
        WriteFailed,    // verified, but the target could not be written (nothing changed)
    };
    Outcome outcome = Outcome::TransferFailed;
    QByteArray body;
    QString message; // Korean, for the user: set for every outcome but Verified
    QString detail;  // why, for logs and tests

    bool ok() const { return outcome == Outcome::Verified; }
};

// Fetches and verifies into memory. No public key: NotVerified before anything is fetched.
SignedDownloadResult DownloadVerified(const QUrl &url, const QString &publicKeyBase64,
                                      const FetchProgress &progress = {});

// How a verified file is written.
enum class DownloadedFileKind { Document, Program };

// DownloadVerified, then writes the body to `path` through a temporary file beside it renamed
// over the target (replacing a file of that name): nothing is written unless the file verified,
// and a failure leaves an existing file as it was. An existing target keeps its permissions; a new
// Program file is made executable (rwxr-xr-x), a new Document gets rw-r--r--.
SignedDownloadResult DownloadVerifiedFile(const QUrl &url, const QString &path, const QString &publicKeyBase64,
                                          DownloadedFileKind kind, const FetchProgress &progress = {});
