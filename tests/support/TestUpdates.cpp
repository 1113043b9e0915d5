/*
 * Builds signed update files for download tests and publishes them on a TestHttpServer. signFor
 * signs a file's SHA-256 under its published name, serveSigned places a body and its .sig side by
 * side, and serveRelease serves an information file and the program, both signed. signBytesAlone
 * instead signs the raw bytes through OpenSSL, with no name and no hash.
 */
#include "TestUpdates.h"

#include "TestHttpServer.h"
#include "UpdateNames.h"
#include "UpgradeInfo.h"

#include <QCryptographicHash>
#include <QtGlobal>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

QByteArray signFor(const QString &name, const QByteArray &bytes, const UpdateKeyPair &key)
{
    QString error;
    const QByteArray signature =
        SignUpdate(name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), key.privateKeyPem, &error);
    if (signature.isEmpty())
        qFatal("cannot sign %s: %s", qPrintable(name), qPrintable(error));
    return signature;
}

QByteArray signBytesAlone(const QByteArray &bytes, const UpdateKeyPair &key)
{
    // Each OpenSSL object is freed by its unique_ptr on every path, including when parsing the PEM
    // key fails.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(key.privateKeyPem.constData(), int(key.privateKeyPem.size())), &BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(UpdateSignature::signatureSize, '\0');
    size_t length = size_t(signature.size());
    // Initialising without a digest lets the key sign the whole message in one EVP_DigestSign
    // call. length goes in as the buffer size and comes back as the signature size.
    if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size())) != 1)
        qFatal("cannot sign the bytes alone");
    return signature;
}

void serveSigned(TestHttpServer &server, const QString &path, const QByteArray &body, const UpdateKeyPair &key)
{
    server.setFile(path, body);
    // The signature covers only the path's last segment, so "/update/x" is signed under the name
    // "x".
    server.setFile(path + QStringLiteral(".sig"), signFor(path.section(QLatin1Char('/'), -1), body, key));
}

QByteArray informationFileFor(const QString &program, int number, const QByteArray &body)
{
    UpgradeInfo info;
    info.number = number;
    info.fileName = program;
    info.size = body.size();
    info.sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
    return info.toText();
}

void serveRelease(TestHttpServer &server, const QString &program, int number, const QByteArray &body,
                  const UpdateKeyPair &key, const QString &folder)
{
    // With folder "/m" and program "P", the files land at "/m/update/" plus the information file
    // name and at "/m/upfile/P", each with a .sig beside it.
    serveSigned(server, folder + QStringLiteral("/update/") + ProgramInformationFileName(program),
                informationFileFor(program, number, body), key);
    serveSigned(server, folder + QStringLiteral("/upfile/") + program, body, key);
}

QByteArray programWithMarker(int number, const QByteArray &filler)
{
    // For number 7 and no filler, this gives a shell script whose second line is the marker ending
    // in =7, and which echoes 7.
    return "#!/bin/sh\n# ZELVOBRIVO-UPGRADE-NUMBER=" + QByteArray::number(number) + "\necho " + QByteArray::number(number)
        + "\n" + filler;
}
