#include "SignedDownload.h"

#include "ReplacingFileWrite.h"
#include "UpdateSignature.h"

namespace {

// A signature file is 64 bytes; a few KiB leave room for a server's error page without
// fetching anything large.
constexpr qint64 MaxSignatureFetch = 4096;
constexpr int StallTimeoutMs = 30000;

const QString NotVerifiedText = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.\r\n");

SignedDownloadResult notVerified(const QString &why, const QString &detail)
{
    SignedDownloadResult result;
    result.outcome = SignedDownloadResult::Outcome::NotVerified;
    result.message = NotVerifiedText + why;
    result.detail = detail;
    return result;
}

// The form VerifyUpdate takes: canonical base64 of the 32 raw bytes.
bool isPublicKeyText(const QString &text)
{
    const QByteArray latin1 = text.trimmed().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        latin1, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == UpdateSignature::publicKeySize && decoded.decoded.toBase64() == latin1;
}

QUrl signatureUrl(const QUrl &url)
{
    QUrl signature = url;
    signature.setPath(url.path() + QStringLiteral(".sig"));
    return signature;
}

} // namespace

SignedDownloadResult DownloadVerified(const QUrl &url, const QString &publicKeyBase64, const FetchProgress &progress)
{
    // A key that cannot verify anything means nothing is worth fetching.
    if (!isPublicKeyText(publicKeyBase64)) {
        QString why;
        VerifyUpdate(QByteArray(), QByteArray(), publicKeyBase64, &why); // names what is wrong with the key
        return notVerified(why, QStringLiteral("no usable public key ([SITE] UPDATEPUBKEY)"));
    }

    const HttpFetchResult file = HttpGet(url, progress, StallTimeoutMs);
    if (!file.ok) {
        SignedDownloadResult result;
        result.outcome = SignedDownloadResult::Outcome::TransferFailed;
        result.message = DownloadFailedText;
        result.detail = QStringLiteral("%1: %2").arg(url.toDisplayString(), file.error);
        return result;
    }

    const QUrl sigUrl = signatureUrl(url);
    const HttpFetchResult signature = HttpGet(sigUrl, {}, StallTimeoutMs, MaxSignatureFetch);
    if (!signature.ok)
        return notVerified(QStringLiteral("서버에 서명 파일이 없거나 받을 수 없습니다."),
                           QStringLiteral("%1: %2").arg(sigUrl.toDisplayString(), signature.error));

    QString why;
    if (!VerifyUpdate(file.body, signature.body, publicKeyBase64, &why))
        return notVerified(why, QStringLiteral("%1: %2").arg(sigUrl.toDisplayString(), why));

    SignedDownloadResult result;
    result.outcome = SignedDownloadResult::Outcome::Verified;
    result.body = file.body;
    return result;
}

SignedDownloadResult DownloadVerifiedFile(const QUrl &url, const QString &path, const QString &publicKeyBase64,
                                          DownloadedFileKind kind, const FetchProgress &progress)
{
    SignedDownloadResult result = DownloadVerified(url, publicKeyBase64, progress);
    if (!result.ok())
        return result;

    const QFileDevice::Permissions document =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions program =
        document | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QString error;
    if (!WriteReplacingFile(path, result.body, kind == DownloadedFileKind::Program ? program : document, &error)) {
        result.outcome = SignedDownloadResult::Outcome::WriteFailed;
        result.message = error;
        result.detail = error;
        result.body.clear();
    }
    return result;
}
