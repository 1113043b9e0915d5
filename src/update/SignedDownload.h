#pragma once

#include "DownloadPolicy.h"
#include "HttpFetch.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// Downloads that are used only once their detached signature verifies: the file at `url` and its
// signature at `url` + ".sig" (the raw 64 bytes), a signature of the statement binding the file's
// published name (the last segment of `url`) to the SHA-256 of its bytes (UpdateSignature), checked
// against the public key of the policy. A file is streamed to a temporary file beside its target and
// hashed as it arrives; it replaces the target only once everything matched.

// The message of a transfer failure (no server, 404, truncated body).
inline const QString DownloadFailedText = QStringLiteral("서버에 파일이 없거나\r\n인터넷에 연결할 수 없습니다.");

struct SignedDownloadResult
{
    enum class Outcome {
        Verified,       // body holds the whole, verified file (and it was written, for the file form)
        TransferFailed, // the file could not be fetched: message is DownloadFailedText
        TimedOut,       // the server stalled or the transfer passed its deadline
        TooLarge,       // more than the size cap (or the size the information file names)
        NotVerified,    // no key configured, signature missing, malformed, or not of this name and bytes
        WrongFile,      // not the file the information file names, or an information file of another program
        Older,          // the offered version is not newer than the one there
        WriteFailed,    // verified, but the target could not be written where meant (nothing changed)
        Cancelled,      // stopped because the program is ending
    };
    Outcome outcome = Outcome::TransferFailed;
    QByteArray body; // the memory form only
    QString message; // Korean, for the user: set for every outcome but Verified and Cancelled
    QString detail;  // why, for logs and tests

    bool ok() const { return outcome == Outcome::Verified; }
    // A failure of the network alone (no answer, a stall, the program's end): the console and the
    // station pass it over silently.
    bool networkFailure() const;
};

// The message of each outcome that needs no more than the file's name or the limit.
QString TimedOutText();
QString TooLargeText(qint64 limitBytes);
QString WrongFileText(const QString &name);

// Fetches and verifies a small file into memory (an information file), at most `maxBytes`. No
// public key: NotVerified before anything is fetched.
SignedDownloadResult DownloadVerified(const QUrl &url, const DownloadPolicy &policy, qint64 maxBytes);

// The mode of a new file: a Program is made executable (rwxr-xr-x), a Document gets rw-r--r--; an
// existing target keeps its own.
enum class DownloadedFileKind { Document, Program };

struct FileDownload
{
    QUrl url;
    QString path; // the target
    DownloadedFileKind kind = DownloadedFileKind::Document;
    // From a verified information file: the bytes must be exactly these (size and SHA-256).
    qint64 expectedSize = -1;
    QByteArray expectedSha256;
    bool folderMustNotBeLink = false; // replacing a program: its folder must be a real folder
    // Runs once the file verified, just before it replaces the target (the running program's
    // backup); false with *why stops, and nothing is replaced.
    std::function<bool(QString *why)> beforeReplace;
    FetchProgress progress;
};

// Fetches, verifies and writes `download.path` (WriteWholeFile): nothing is written unless the
// file verified, and a failure leaves an existing file as it was, with no temporary file left. A
// target that may not be written (a link, a device...) is refused before anything is fetched.
SignedDownloadResult DownloadVerifiedFile(const FileDownload &download, const DownloadPolicy &policy);
