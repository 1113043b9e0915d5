#pragma once

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures of downloaded program files. A signature is the raw 64-byte Ed25519
// signature of the whole file; a public key is written as the base64 text of its raw 32 bytes (the
// form of [SITE] UPDATEPUBKEY); a private key is kept as an unencrypted PKCS#8 PEM file.
namespace UpdateSignature {
inline constexpr int publicKeySize = 32;
inline constexpr int signatureSize = 64;
} // namespace UpdateSignature

struct UpdateKeyPair
{
    QByteArray privateKeyPem; // PKCS#8, "-----BEGIN PRIVATE KEY-----"
    QByteArray publicKeyRaw;  // 32 bytes

    // The base64 text of the public key, as [SITE] UPDATEPUBKEY takes it.
    QString publicKeyText() const;
};

// A new random key pair. False with *error (Korean) when the library cannot make one.
bool GenerateUpdateKey(UpdateKeyPair *key, QString *error);
// The raw 64-byte signature of `file`; empty with *error (Korean) when the key is no Ed25519
// private key in PEM form or signing fails.
QByteArray SignUpdate(const QByteArray &file, const QByteArray &privateKeyPem, QString *error);
// Whether `signature` is a valid signature of the whole of `file` under the public key given as
// base64 text. False with *error (Korean) for a missing or malformed key, a signature of the wrong
// size and a signature that does not verify. Never throws.
bool VerifyUpdate(const QByteArray &file, const QByteArray &signature, const QString &publicKeyBase64,
                  QString *error);
