#include "UpdateSignature.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Also empties OpenSSL's error queue, so a failure here is not reported later by other code
// (Qt's TLS reads the same queue).
bool fail(QString *error, const QString &text)
{
    ERR_clear_error();
    if (error)
        *error = text;
    return false;
}

// Never asks for a pass phrase: without this callback OpenSSL would prompt on the terminal for an
// encrypted key, which a script cannot answer.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

bool isEd25519(EVP_PKEY *key)
{
    return EVP_PKEY_get_id(key) == EVP_PKEY_ED25519;
}

// Canonical standard base64 of exactly the public key's length.
bool decodePublicKey(const QString &text, QByteArray *raw)
{
    const QByteArray latin1 = text.trimmed().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        latin1, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != UpdateSignature::publicKeySize || decoded.decoded.toBase64() != latin1)
        return false;
    *raw = decoded.decoded;
    return true;
}

} // namespace

QByteArray UpdateSignature::statement(const QString &name, const QByteArray &sha256)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || sha256.size() != digestSize)
        return {};
    return "ZELVOBRIVO-FILE-1\n" + name.toUtf8() + '\n' + sha256.toHex() + '\n';
}

QString UpdateKeyPair::publicKeyText() const
{
    return QString::fromLatin1(publicKeyRaw.toBase64());
}

bool GenerateUpdateKey(UpdateKeyPair *key, QString *error)
{
    const QString failed = QStringLiteral("서명 키를 만들지 못했습니다.");
    const PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        return fail(error, failed);
    const Pkey pkey(made);

    QByteArray publicKey(UpdateSignature::publicKeySize, '\0');
    size_t publicLength = size_t(publicKey.size());
    if (EVP_PKEY_get_raw_public_key(pkey.get(), reinterpret_cast<unsigned char *>(publicKey.data()),
                                    &publicLength) != 1
        || publicLength != size_t(UpdateSignature::publicKeySize)) {
        return fail(error, failed);
    }

    // PEM_write_bio_PrivateKey writes PKCS#8 ("BEGIN PRIVATE KEY"), unencrypted without a cipher.
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail(error, failed);
    char *pem = nullptr;
    const long pemLength = BIO_get_mem_data(bio.get(), &pem);
    if (pemLength <= 0 || !pem)
        return fail(error, failed);
    key->privateKeyPem = QByteArray(pem, qsizetype(pemLength));
    OPENSSL_cleanse(pem, size_t(pemLength));
    key->publicKeyRaw = publicKey;
    return true;
}

QByteArray SignUpdate(const QString &name, const QByteArray &sha256, const QByteArray &privateKeyPem, QString *error)
{
    const QByteArray file = UpdateSignature::statement(name, sha256);
    if (file.isEmpty()) {
        fail(error, QStringLiteral("'%1'은(는) 서버에 올릴 파일의 이름이 될 수 없습니다.").arg(name));
        return {};
    }
    const Bio bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    const Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
    if (!pkey || !isEd25519(pkey.get())) {
        fail(error, QStringLiteral("서명 키를 읽을 수 없습니다. 암호가 걸리지 않은 PEM 형식의 Ed25519 개인 키가 "
                                   "아닙니다."));
        return {};
    }

    // Ed25519 hashes the message itself: no digest is named and the message is signed in one pass.
    const MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(UpdateSignature::signatureSize, '\0');
    size_t length = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(file),
                          size_t(file.size())) != 1
        || length != size_t(UpdateSignature::signatureSize)) {
        fail(error, QStringLiteral("파일에 서명하지 못했습니다."));
        return {};
    }
    return signature;
}

bool VerifyUpdate(const QString &name, const QByteArray &sha256, const QByteArray &signature,
                  const QString &publicKeyBase64, QString *error)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return fail(error, QStringLiteral("업데이트 서명 공개 키(UPDATEPUBKEY)가 설정되어 있지 않아 내려 받은 파일을 "
                                          "확인할 수 없습니다. 파일을 사용하지 않습니다."));
    QByteArray rawKey;
    if (!decodePublicKey(publicKeyBase64, &rawKey))
        return fail(error, QStringLiteral("업데이트 서명 공개 키(UPDATEPUBKEY)가 올바르지 않습니다. 32바이트 공개 키의 "
                                          "base64 텍스트여야 합니다. 파일을 사용하지 않습니다."));
    if (signature.size() != UpdateSignature::signatureSize)
        return fail(error, QStringLiteral("서명 파일이 올바르지 않습니다(%1바이트, 64바이트여야 합니다). 파일을 "
                                          "사용하지 않습니다.")
                               .arg(signature.size()));

    const QString unusable = QStringLiteral("파일의 서명을 확인할 수 없습니다. 파일을 사용하지 않습니다.");
    const QByteArray file = UpdateSignature::statement(name, sha256);
    if (file.isEmpty())
        return fail(error, unusable);
    const Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(rawKey), size_t(rawKey.size())));
    if (!pkey)
        return fail(error, unusable);
    const MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return fail(error, unusable);
    if (EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(file), size_t(file.size()))
        != 1) {
        return fail(error, QStringLiteral("내려 받은 파일의 서명이 '%1' 파일의 것이 아닙니다. 파일이 손상되었거나 "
                                          "바뀌었을 수 있으므로 사용하지 않습니다.")
                               .arg(name));
    }
    return true;
}
