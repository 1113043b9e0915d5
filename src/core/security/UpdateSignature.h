#pragma once

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures of downloaded files. A signature is the raw 64-byte Ed25519
// signature of the statement
//     "ZELVOBRIVO-FILE-1\n" + NAME + "\n" + SHA256HEX + "\n"
// where NAME is the file's published name (the last segment of its address, "BrivoAdmin",
// "brivoadmininf") and SHA256HEX the lower-case hex SHA-256 of its bytes: a signed file cannot stand
// in for a file of another name. A public key is written as the base64 text of its raw 32 bytes
// (the form of [SITE] UPDATEPUBKEY); a private key is kept as an unencrypted PKCS#8 PEM file.
namespace UpdateSignature {
inline constexpr int publicKeySize = 32;
inline constexpr int signatureSize = 64;
inline constexpr int digestSize = 32; // SHA-256

// The signed statement; empty when the name cannot be a published name (empty, a line break, a
// folder separator) or the digest is not 32 bytes.
QByteArray statement(const QString &name, const QByteArray &sha256);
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
// The raw 64-byte signature of the statement for `name` and `sha256` (the file's 32-byte digest);
// empty with *error (Korean) when the key is no Ed25519 private key in PEM form, the name cannot be
// a published name or signing fails.
QByteArray SignUpdate(const QString &name, const QByteArray &sha256, const QByteArray &privateKeyPem, QString *error);
// Whether `signature` signs the statement for `name` and `sha256` under the public key given as
// base64 text. False with *error (Korean) for a missing or malformed key, a signature of the wrong
// size and a signature that does not verify (also one of another name, another file or the bytes
// alone). Never throws.
bool VerifyUpdate(const QString &name, const QByteArray &sha256, const QByteArray &signature,
                  const QString &publicKeyBase64, QString *error);
