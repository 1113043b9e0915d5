// Detached Ed25519 signatures of downloaded files, binding a published name to the file's SHA-256:
// key generation, signing and every way a check fails.
#include "TestUpdates.h"
#include "UpdateSignature.h"

#include <QCryptographicHash>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

class TestUpdateSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void everyKeyIsNew();
    void rejected_data();
    void rejected();
    void knownAnswer();
    void unpublishableNames_data();
    void unpublishableNames();
    void unusablePrivateKeys_data();
    void unusablePrivateKeys();

private:
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
};

namespace {

// The PKCS#8 form of an Ed25519 private key is this fixed header followed by the 32-byte seed.
QByteArray pemFromSeed(const QByteArray &seed)
{
    const QByteArray der = QByteArray::fromHex("302e020100300506032b657004220420") + seed;
    QByteArray pem = "-----BEGIN PRIVATE KEY-----\n";
    pem += der.toBase64() + '\n';
    pem += "-----END PRIVATE KEY-----\n";
    return pem;
}

QByteArray flipped(QByteArray data, qsizetype at)
{
    data[at] = char(data.at(at) ^ 0x01);
    return data;
}

QByteArray pemOf(EVP_PKEY *key, const EVP_CIPHER *cipher, const char *passphrase)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, cipher, nullptr, 0, nullptr,
                                              const_cast<char *>(passphrase)) != 1) {
        return {};
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(length));
}

QByteArray generatedPem(int type, const EVP_CIPHER *cipher = nullptr, const char *passphrase = nullptr)
{
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(type, nullptr),
                                                                          &EVP_PKEY_CTX_free);
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
        return {};
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, &EVP_PKEY_free);
    return pemOf(key, cipher, passphrase);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

enum class Fault {
    FileFirstByte,
    FileLastByte,
    FileExtended,
    OtherName,
    NameCase,
    BytesAloneSigned,
    SignatureByte,
    OtherKeySignature,
    SignatureTruncated,
    SignatureExtended,
    SignatureEmpty,
    KeyEmpty,
    KeyBlank,
    KeyNotBase64,
    KeyTooShort,
    KeyTooLong,
    KeyIsPrivatePem,
};

} // namespace

Q_DECLARE_METATYPE(Fault)

void TestUpdateSignature::initTestCase()
{
    QString error;
    QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
    QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
}

void TestUpdateSignature::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty file") << "BrivoAdmin" << QByteArray();
    QTest::newRow("information file") << "brivocheckerinf" << QByteArray("[UPGRADE]\nNUMBER=4\n");
    QTest::newRow("notes with a Korean name") << "새 버전.txt" << QByteArray("변경 사항");
    QTest::newRow("program-sized") << "ZelvoUtil" << QByteArray(3 * 1024 * 1024 + 7, '\x7f');
}

void TestUpdateSignature::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);

    QVERIFY(m_key.privateKeyPem.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    QCOMPARE(m_key.publicKeyRaw.size(), UpdateSignature::publicKeySize);
    QCOMPARE(QByteArray::fromBase64(m_key.publicKeyText().toLatin1()), m_key.publicKeyRaw);

    QString error;
    const QByteArray signature = SignUpdate(name, sha256(file), m_key.privateKeyPem, &error);
    QVERIFY2(!signature.isEmpty(), qPrintable(error));
    QCOMPARE(signature.size(), UpdateSignature::signatureSize);
    QVERIFY2(VerifyUpdate(name, sha256(file), signature, m_key.publicKeyText(), &error), qPrintable(error));
    // The key text as a settings file may hold it, with blanks around it.
    QVERIFY2(VerifyUpdate(name, sha256(file), signature, u' ' + m_key.publicKeyText() + u'\t', &error),
             qPrintable(error));
}

void TestUpdateSignature::everyKeyIsNew()
{
    QVERIFY(m_key.publicKeyRaw != m_otherKey.publicKeyRaw);
    QVERIFY(m_key.privateKeyPem != m_otherKey.privateKeyPem);
}

void TestUpdateSignature::rejected_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason"); // a part of the message that names the reason

    const QString mismatch = QStringLiteral("서명이 'BrivoChecker' 파일의 것이 아닙니다");
    const QString size = QStringLiteral("64바이트여야");
    const QString noKey = QStringLiteral("설정되어 있지 않아");
    const QString badKey = QStringLiteral("공개 키(UPDATEPUBKEY)가 올바르지 않습니다");

    QTest::newRow("file: first byte flipped") << Fault::FileFirstByte << mismatch;
    QTest::newRow("file: last byte flipped") << Fault::FileLastByte << mismatch;
    QTest::newRow("file: a byte appended") << Fault::FileExtended << mismatch;
    QTest::newRow("signed for another name") << Fault::OtherName << mismatch;
    QTest::newRow("signed for the name in other letter case") << Fault::NameCase << mismatch;
    QTest::newRow("the bytes alone signed (the earlier form)") << Fault::BytesAloneSigned << mismatch;
    QTest::newRow("signature: a byte flipped") << Fault::SignatureByte << mismatch;
    QTest::newRow("signature by another key") << Fault::OtherKeySignature << mismatch;
    QTest::newRow("signature truncated") << Fault::SignatureTruncated << size;
    QTest::newRow("signature with a byte appended") << Fault::SignatureExtended << size;
    QTest::newRow("no signature") << Fault::SignatureEmpty << size;
    QTest::newRow("no key configured") << Fault::KeyEmpty << noKey;
    QTest::newRow("key of blanks") << Fault::KeyBlank << noKey;
    QTest::newRow("key text not base64") << Fault::KeyNotBase64 << badKey;
    QTest::newRow("key of 31 bytes") << Fault::KeyTooShort << badKey;
    QTest::newRow("key of 33 bytes") << Fault::KeyTooLong << badKey;
    QTest::newRow("private key in place of the public key") << Fault::KeyIsPrivatePem << badKey;
}

void TestUpdateSignature::rejected()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    QByteArray file = "#!/bin/sh\necho BrivoChecker 3\n";
    const QString name = QStringLiteral("BrivoChecker");
    QString error;
    QByteArray signature = SignUpdate(name, sha256(file), m_key.privateKeyPem, &error);
    QVERIFY2(!signature.isEmpty(), qPrintable(error));
    QString key = m_key.publicKeyText();

    switch (fault) {
    case Fault::FileFirstByte: file = flipped(file, 0); break;
    case Fault::FileLastByte: file = flipped(file, file.size() - 1); break;
    case Fault::FileExtended: file += '\n'; break;
    case Fault::SignatureByte: signature = flipped(signature, 40); break;
    case Fault::OtherName: signature = SignUpdate(QStringLiteral("BrivoAdmin"), sha256(file), m_key.privateKeyPem, &error); break;
    case Fault::NameCase: signature = SignUpdate(QStringLiteral("brivochecker"), sha256(file), m_key.privateKeyPem, &error); break;
    case Fault::BytesAloneSigned: signature = signBytesAlone(file, m_key); break;
    case Fault::OtherKeySignature: signature = SignUpdate(name, sha256(file), m_otherKey.privateKeyPem, &error); break;
    case Fault::SignatureTruncated: signature.chop(1); break;
    case Fault::SignatureExtended: signature += '\0'; break;
    case Fault::SignatureEmpty: signature.clear(); break;
    case Fault::KeyEmpty: key.clear(); break;
    case Fault::KeyBlank: key = QStringLiteral("  \t "); break;
    case Fault::KeyNotBase64: key = QStringLiteral("공개키가 아닙니다!"); break;
    case Fault::KeyTooShort: key = QString::fromLatin1(m_key.publicKeyRaw.left(31).toBase64()); break;
    case Fault::KeyTooLong: key = QString::fromLatin1((m_key.publicKeyRaw + 'x').toBase64()); break;
    case Fault::KeyIsPrivatePem: key = QString::fromLatin1(m_key.privateKeyPem); break;
    }

    error.clear();
    QVERIFY(!VerifyUpdate(name, sha256(file), signature, key, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A null error pointer is allowed.
    QVERIFY(!VerifyUpdate(name, sha256(file), signature, key, nullptr));
}

// The statement and its Ed25519 signature as another tool makes them (openssl pkeyutl -sign -rawin
// over "ZELVOBRIVO-FILE-1\nBrivoChecker\n<sha256 hex>\n", with the key of RFC 8032, 7.1, test 1).
void TestUpdateSignature::knownAnswer()
{
    const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray publicKey = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray file = "#!/bin/sh\necho BrivoChecker 4\n";
    const QByteArray signature =
        QByteArray::fromHex("8409ae90206572b92cae0faa19cf19d568664e682be886b201353277212b67b68b50294648a205a9dc8d8cb9bda4"
                            "ae2f5626829ac6853588688bf2b68cf88601");
    QCOMPARE(UpdateSignature::statement(QStringLiteral("BrivoChecker"), sha256(file)),
             QByteArray("ZELVOBRIVO-FILE-1\nBrivoChecker\n7481057d87f19b015b9e87788e70d64e3c713c7db7a28a719ccadabfbfe27c7c\n"));

    QString error;
    QCOMPARE(SignUpdate(QStringLiteral("BrivoChecker"), sha256(file), pemFromSeed(seed), &error).toHex(), signature.toHex());
    QVERIFY2(VerifyUpdate(QStringLiteral("BrivoChecker"), sha256(file), signature, QString::fromLatin1(publicKey.toBase64()),
                          &error),
             qPrintable(error));
}

// A published name is the last segment of an address: never a path, a line break or nothing.
void TestUpdateSignature::unpublishableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("a path") << "upfile/BrivoAdmin";
    QTest::newRow("a Windows path") << "bin\\BrivoAdmin.exe";
    QTest::newRow("a line break") << "BrivoAdmin\nBrivoChecker";
    QTest::newRow("a carriage return") << "BrivoAdmin\r";
}

void TestUpdateSignature::unpublishableNames()
{
    QFETCH(QString, name);
    const QByteArray digest = sha256("program");
    QVERIFY(UpdateSignature::statement(name, digest).isEmpty());
    QString error;
    QVERIFY(SignUpdate(name, digest, m_key.privateKeyPem, &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("이름이 될 수 없습니다")), qPrintable(error));
    // Nor can a signature verify for it.
    const QByteArray signature = SignUpdate(QStringLiteral("BrivoAdmin"), digest, m_key.privateKeyPem, &error);
    QVERIFY(!VerifyUpdate(name, digest, signature, m_key.publicKeyText(), &error));
    QVERIFY(UpdateSignature::statement(QStringLiteral("BrivoAdmin"), digest.left(31)).isEmpty());
}

void TestUpdateSignature::unusablePrivateKeys_data()
{
    QTest::addColumn<QByteArray>("pem");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not PEM") << QByteArray("not a key\n");
    QTest::newRow("truncated") << m_key.privateKeyPem.left(m_key.privateKeyPem.size() / 2);
    QTest::newRow("public key text") << m_key.publicKeyText().toLatin1();
    const QByteArray x25519 = generatedPem(EVP_PKEY_X25519);
    QVERIFY(!x25519.isEmpty());
    QTest::newRow("key of another kind (X25519)") << x25519;
    // An encrypted key must fail at once rather than ask for a pass phrase on the terminal.
    const QByteArray encrypted = generatedPem(EVP_PKEY_ED25519, EVP_aes_256_cbc(), "secret");
    QVERIFY(encrypted.contains("ENCRYPTED PRIVATE KEY"));
    QTest::newRow("encrypted with a pass phrase") << encrypted;
}

void TestUpdateSignature::unusablePrivateKeys()
{
    QFETCH(QByteArray, pem);

    QString error;
    QVERIFY(SignUpdate(QStringLiteral("BrivoAdmin"), sha256("file"), pem, &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("서명 키를 읽을 수 없습니다")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "test_updatesignature.moc"
