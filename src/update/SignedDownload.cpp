/*
 * Fetches files and trusts them only after a detached signature over the file's published name and
 * SHA-256 verifies against the policy's public key. Both entry points reject an unusable key
 * before any network traffic. DownloadVerified keeps a small body in memory, hashes it, then
 * fetches and checks the signature. DownloadVerifiedFile streams into the temporary file of
 * WriteWholeFile while hashing, compares size and digest with the information file's values,
 * verifies the signature and runs beforeReplace; only then may the writer put the file in place.
 * fromTransfer turns transport outcomes into SignedDownloadResult, and the shared text helpers
 * supply the messages.
 */
#include "SignedDownload.h"

#include "UpdateSignature.h"
#include "WholeFileWrite.h"

#include <QCryptographicHash>

#include <optional>

namespace {

// A signature file is 64 bytes; a few KiB leave room for a server's error page without
// fetching anything large.
constexpr qint64 MaxSignatureFetch = 4096;

// Prefix of every NotVerified message; notVerified appends the specific reason after its line
// break.
const QString NotVerifiedText = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.\r\n");

// Builds a result with an empty body; the success paths attach the body themselves.
SignedDownloadResult outcome(SignedDownloadResult::Outcome kind, const QString &message, const QString &detail)
{
    SignedDownloadResult result;
    result.outcome = kind;
    result.message = message;
    result.detail = detail;
    return result;
}

SignedDownloadResult notVerified(const QString &why, const QString &detail)
{
    return outcome(SignedDownloadResult::Outcome::NotVerified, NotVerifiedText + why, detail);
}

// The form VerifyUpdate takes: canonical base64 of the 32 raw bytes.
bool isPublicKeyText(const QString &text)
{
    // Accepts the text only when decoding succeeds, yields exactly publicKeySize bytes, and
    // re-encoding gives back the same trimmed text, so base64 that decodes but is not written in
    // its canonical form is refused.
    const QByteArray latin1 = text.trimmed().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        latin1, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == UpdateSignature::publicKeySize && decoded.decoded.toBase64() == latin1;
}

// A key that cannot verify anything means nothing is worth fetching.
std::optional<SignedDownloadResult> unusableKey(const DownloadPolicy &policy)
{
    // A well-formed key yields nothing, so the caller goes on; only a bad key produces a result.
    if (isPublicKeyText(policy.publicKey))
        return std::nullopt;
    QString why;
    // Called with placeholder arguments only so that VerifyUpdate writes its explanation of the
    // key's fault into why; its return value is ignored because the key already failed.
    VerifyUpdate(QStringLiteral("x"), QByteArray(UpdateSignature::digestSize, '\0'), QByteArray(), policy.publicKey,
                 &why); // names what is wrong with the key
    return notVerified(why, QStringLiteral("no usable public key ([SITE] UPDATEPUBKEY)"));
}

QUrl signatureUrl(const QUrl &url)
{
    QUrl signature = url;
    // Only the path changes, so a query of url is kept; for example /upfile/name becomes
    // /upfile/name.sig.
    signature.setPath(url.path() + QStringLiteral(".sig"));
    return signature;
}

SignedDownloadResult fromTransfer(const HttpFetchResult &transfer, const QUrl &url, qint64 limit)
{
    using Outcome = SignedDownloadResult::Outcome;
    const QString detail = QStringLiteral("%1: %2").arg(url.toDisplayString(), transfer.error);
    // Callers pass only results that are not ok; Ok and Failed both fall through to TransferFailed
    // with DownloadFailedText.
    switch (transfer.outcome) {
    case HttpFetchResult::Outcome::TooLarge:
        return outcome(Outcome::TooLarge, TooLargeText(limit), detail);
    case HttpFetchResult::Outcome::TimedOut:
        return outcome(Outcome::TimedOut, TimedOutText(), detail);
    case HttpFetchResult::Outcome::Cancelled:
        return outcome(Outcome::Cancelled, QString(), detail); // the program is ending: nothing to tell
    case HttpFetchResult::Outcome::Refused:
        return outcome(Outcome::WriteFailed, QString(), detail); // the writer's message follows
    case HttpFetchResult::Outcome::Ok:
    case HttpFetchResult::Outcome::Failed:
        break;
    }
    return outcome(Outcome::TransferFailed, DownloadFailedText, detail);
}

// Fetches the signature beside `url` and checks it for the name `url` ends in and `sha256`.
SignedDownloadResult verifySignature(const QUrl &url, const QByteArray &sha256, const DownloadPolicy &policy)
{
    const QUrl sigUrl = signatureUrl(url);
    QByteArray signature;
    // The signature uses the small-file limits capped at MaxSignatureFetch and the same cancel
    // flag as the main download.
    const HttpFetchResult fetched = HttpGet(sigUrl, policy.smallFile(MaxSignatureFetch), &signature, policy.cancel);
    // A stall or a cancellation keeps its own outcome, so networkFailure stays true for it; any
    // other failed fetch, such as a missing file or an oversized reply, becomes NotVerified.
    if (fetched.outcome == HttpFetchResult::Outcome::TimedOut || fetched.outcome == HttpFetchResult::Outcome::Cancelled)
        return fromTransfer(fetched, sigUrl, MaxSignatureFetch);
    if (!fetched.ok())
        return notVerified(QStringLiteral("서버에 서명 파일이 없거나 받을 수 없습니다."),
                           QStringLiteral("%1: %2").arg(sigUrl.toDisplayString(), fetched.error));
    QString why;
    // The signed name is the last segment of the original url, not of the .sig address, so a file
    // published under another name fails here.
    if (!VerifyUpdate(url.fileName(), sha256, signature, policy.publicKey, &why))
        return notVerified(why, QStringLiteral("%1: %2").arg(sigUrl.toDisplayString(), why));
    return outcome(SignedDownloadResult::Outcome::Verified, QString(), QString());
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    // Picks the largest unit that divides exactly: 4194304 gives 4MB, 3072 gives 3KB, 1500 stays
    // in bytes, and 1572864, not a whole number of mebibytes, shows as 1536KB.
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1MB").arg(bytes / mebibyte);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1KB").arg(bytes / 1024);
    return QStringLiteral("%1바이트").arg(bytes);
}

} // namespace

bool SignedDownloadResult::networkFailure() const
{
    // NotVerified, TooLarge, WrongFile, Older and WriteFailed are not network failures and are
    // always reported.
    return outcome == Outcome::TransferFailed || outcome == Outcome::TimedOut || outcome == Outcome::Cancelled;
}

QString TimedOutText()
{
    return QStringLiteral("서버가 응답하지 않거나 너무 느려서 내려받기를 멈췄습니다.\r\n잠시 후 다시 시도하십시오.");
}

QString TooLargeText(qint64 limitBytes)
{
    return QStringLiteral("내려받는 파일이 허용된 크기(%1)보다 커서 받지 않았습니다.").arg(sizeText(limitBytes));
}

QString WrongFileText(const QString &name)
{
    return QStringLiteral("내려받은 '%1' 파일이 업그레이드 정보 파일에 적힌 파일과 다릅니다(크기 또는 SHA-256).\r\n"
                          "사용하지 않았습니다.")
        .arg(name);
}

SignedDownloadResult DownloadVerified(const QUrl &url, const DownloadPolicy &policy, qint64 maxBytes)
{
    // Checked before the fetch, so nothing is downloaded that could never be verified.
    if (const auto refused = unusableKey(policy))
        return *refused;
    const TransferLimits limits = policy.smallFile(maxBytes);
    QByteArray body;
    const HttpFetchResult fetched = HttpGet(url, limits, &body, policy.cancel);
    if (!fetched.ok())
        return fromTransfer(fetched, url, limits.maxBytes);
    // The whole body is hashed, then verified; body is attached only on Verified, so a failed
    // result never carries unverified bytes.
    SignedDownloadResult result = verifySignature(url, QCryptographicHash::hash(body, QCryptographicHash::Sha256), policy);
    if (result.ok())
        result.body = body;
    return result;
}

SignedDownloadResult DownloadVerifiedFile(const FileDownload &download, const DownloadPolicy &policy)
{
    if (const auto refused = unusableKey(policy))
        return *refused;
    using Outcome = SignedDownloadResult::Outcome;
    // Refuses on the size the information file names before the writer creates anything.
    if (download.expectedSize > policy.maxBytes)
        return outcome(Outcome::TooLarge, TooLargeText(policy.maxBytes),
                       QStringLiteral("%1: the information file names %2 bytes, more than %3")
                           .arg(download.url.toDisplayString())
                           .arg(download.expectedSize)
                           .arg(policy.maxBytes));

    // rw-r--r-- for documents, and programs add execute for all (rwxr-xr-x); WriteWholeFile uses
    // these only for a new target.
    const QFileDevice::Permissions document =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions program =
        document | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    WholeFileOptions options;
    options.newFilePermissions = download.kind == DownloadedFileKind::Program ? program : document;
    options.folderMustNotBeLink = download.folderMustNotBeLink;

    // Until the file has been fetched, a refusal of the writer is about the target itself.
    SignedDownloadResult result = outcome(Outcome::WriteFailed, QString(), QString());
    // Receives the writer's message; it is used after the call when result has no message of its
    // own: the callback never ran, it returned true but the rename failed, or a write refused the
    // transfer.
    QString error;
    // The lambda runs with the temporary file open; returning false makes the writer discard it,
    // and result records which step failed.
    const bool written = WriteWholeFile(
        download.path, options,
        [&](QIODevice &device, QString *why) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            const TransferLimits limits = policy.file(download.expectedSize);
            const HttpFetchResult fetched = HttpGet(
                download.url, limits,
                [&device, &hash](const QByteArray &piece, QString *writeError) {
                    // Each piece is written before it is hashed; a short write stops the transfer
                    // with the device's error.
                    if (device.write(piece) != piece.size()) {
                        *writeError = device.errorString();
                        return false;
                    }
                    hash.addData(piece);
                    return true;
                },
                download.progress, policy.cancel);
            if (!fetched.ok()) {
                result = fromTransfer(fetched, download.url, limits.maxBytes);
                *why = fetched.outcome == HttpFetchResult::Outcome::Refused ? fetched.error : result.detail;
                return false;
            }
            const QByteArray sha256 = hash.result();
            // Checked only when the information file named a size; both must match, so 1048576
            // bytes with another SHA-256 is still WrongFile.
            if (download.expectedSize >= 0 && (fetched.received != download.expectedSize || sha256 != download.expectedSha256)) {
                result = outcome(Outcome::WrongFile, WrongFileText(download.url.fileName()),
                                 QStringLiteral("%1: %2 bytes, SHA-256 %3; the information file names %4 bytes, %5")
                                     .arg(download.url.toDisplayString())
                                     .arg(fetched.received)
                                     .arg(QString::fromLatin1(sha256.toHex()))
                                     .arg(download.expectedSize)
                                     .arg(QString::fromLatin1(download.expectedSha256.toHex())));
                *why = result.detail;
                return false;
            }
            // Verifies against the hash built while streaming, so the written file is not read
            // back.
            result = verifySignature(download.url, sha256, policy);
            if (!result.ok()) {
                *why = result.detail;
                return false;
            }
            // Runs only after every check passed, so the backup is made only for a file that will
            // replace the target; its message becomes both message and detail.
            if (download.beforeReplace && !download.beforeReplace(why)) {
                result = outcome(Outcome::WriteFailed, *why, *why);
                return false;
            }
            return true;
        },
        &error);
    // The writer's own message names the target: a refused target, a failed write or rename.
    if (!written && (result.ok() || (result.outcome == Outcome::WriteFailed && result.message.isEmpty())))
        result = outcome(Outcome::WriteFailed, error, error);
    return result;
}
