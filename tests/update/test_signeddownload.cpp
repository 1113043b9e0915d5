// HTTP fetches and signature-checked downloads against a local server: a file is written only once
// its signature verifies, and every failure leaves the folder exactly as it was.
#include "TestFiles.h"
#include "HttpFetch.h"
#include "SignedDownload.h"
#include "TestHttpServer.h"
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

const QString NotVerifiedStart = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.\r\n");

// A port on 127.0.0.1 that nothing listens on any more.
int closedPort()
{
    const TestHttpServer gone;
    return gone.port();
}

// Several hundred KiB, so the body arrives in many pieces.
QByteArray programBytes()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300 * 1024; ++i)
        bytes += QByteArray::number(i) + (i % 7 == 0 ? '\0' : '\n');
    return bytes;
}

} // namespace

class TestSignedDownload : public QObject
{
    Q_OBJECT

private:
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
    QByteArray m_program = programBytes();
    QByteArray m_signature;

    QByteArray sign(const QByteArray &content, const UpdateKeyPair &key)
    {
        QString error;
        const QByteArray signature = SignUpdate(content, key.privateKeyPem, &error);
        if (signature.isEmpty())
            qFatal("cannot sign: %s", qPrintable(error));
        return signature;
    }

    void serveSigned(TestHttpServer &server, const QString &path, const QByteArray &content)
    {
        server.setFile(path, content);
        server.setFile(path + QStringLiteral(".sig"), sign(content, m_key));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
        QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
        m_signature = sign(m_program, m_key);
    }

    void httpGet_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("truncateAt");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("ok");

        const qint64 unlimited = qint64(512) * 1024 * 1024;
        QTest::newRow("whole body") << 200 << m_program << qint64(-1) << unlimited << true;
        QTest::newRow("empty body") << 200 << QByteArray() << qint64(-1) << unlimited << true;
        QTest::newRow("body exactly at the limit") << 200 << m_program << qint64(-1) << qint64(m_program.size()) << true;
        QTest::newRow("not found") << 404 << QByteArray("Not Found") << qint64(-1) << unlimited << false;
        QTest::newRow("server error with a body") << 500 << QByteArray("oops") << qint64(-1) << unlimited << false;
        QTest::newRow("truncated body") << 200 << m_program << qint64(1000) << unlimited << false;
        QTest::newRow("truncated to nothing") << 200 << m_program << qint64(0) << unlimited << false;
        QTest::newRow("larger than allowed") << 200 << m_program << qint64(-1) << qint64(m_program.size() - 1) << false;
    }

    void httpGet()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, truncateAt);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, ok);

        TestHttpServer server;
        server.setRoute(QStringLiteral("/upfile/ZelvoUtil"), {status, body, truncateAt});
        qint64 lastReceived = -1;
        qint64 lastTotal = 0;
        bool totalZero = false;
        const HttpFetchResult result = HttpGet(QUrl(server.baseUrl() + QStringLiteral("/upfile/ZelvoUtil")),
                                               [&](qint64 received, qint64 total) {
                                                   lastReceived = received;
                                                   lastTotal = total;
                                                   totalZero = totalZero || total == 0;
                                               },
                                               30000, maxBytes);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.status, status);
        // Qt may ask once more after a connection that closed early; never for anything else.
        const QStringList requests = server.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.count(QStringLiteral("/upfile/ZelvoUtil")), requests.size());
        QVERIFY(!totalZero); // "unknown" is -1, never 0
        if (ok) {
            QCOMPARE(result.body, body);
            QVERIFY(result.error.isEmpty());
            if (!body.isEmpty()) {
                QCOMPARE(lastReceived, qint64(body.size()));
                QCOMPARE(lastTotal, qint64(body.size()));
            }
        } else {
            QVERIFY(result.body.isEmpty());
            QVERIFY(!result.error.isEmpty());
        }
    }

    void httpGetWithoutAnswer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("no server listening") << QStringLiteral("http://127.0.0.1:%1/upfile/x").arg(closedPort());
        QTest::newRow("a local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("no address") << QString();
    }

    void httpGetWithoutAnswer()
    {
        QFETCH(QString, url);
        const HttpFetchResult result = HttpGet(QUrl(url));
        QVERIFY(!result.ok);
        QCOMPARE(result.status, 0);
        QVERIFY(result.body.isEmpty());
        QVERIFY(!result.error.isEmpty());
    }

    // The station and the utility may fetch from a worker thread that has no event loop running.
    void fromWorkerThread()
    {
        TestHttpServer server;
        serveSigned(server, QStringLiteral("/upfile/ZelvoUtil"), m_program);
        std::optional<SignedDownloadResult> result;
        const std::unique_ptr<QThread> worker(QThread::create([&] {
            result = DownloadVerified(QUrl(server.baseUrl() + QStringLiteral("/upfile/ZelvoUtil")), m_key.publicKeyText());
        }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->detail));
        QCOMPARE(result->body, m_program);
    }

    void verifiedFile_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("existingMode"); // -1: no file before
        QTest::addColumn<int>("mode");

        QTest::newRow("new program") << true << -1 << 0755;
        QTest::newRow("new document") << false << -1 << 0644;
        QTest::newRow("program keeps its mode") << true << 0750 << 0750;
        QTest::newRow("document keeps its mode") << false << 0600 << 0600;
    }

    void verifiedFile()
    {
        QFETCH(bool, program);
        QFETCH(int, existingMode);
        QFETCH(int, mode);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("ZelvoUtil"));
        if (existingMode >= 0) {
            QVERIFY(writeTestFile(target, "old program"));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
        }
        TestHttpServer server;
        serveSigned(server, QStringLiteral("/upfile/ZelvoUtil"), m_program);
        qint64 lastReceived = 0;
        const SignedDownloadResult result = DownloadVerifiedFile(
            QUrl(server.baseUrl() + QStringLiteral("/upfile/ZelvoUtil")), target, m_key.publicKeyText(),
            program ? DownloadedFileKind::Program : DownloadedFileKind::Document,
            [&](qint64 received, qint64) { lastReceived = received; });
        QVERIFY2(result.ok(), qPrintable(result.detail));
        QVERIFY(result.message.isEmpty());
        QCOMPARE(fileContents(target), m_program);
        QCOMPARE(fileMode(target), mode);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("ZelvoUtil")});
        QCOMPARE(lastReceived, qint64(m_program.size()));
        QCOMPARE(server.requests(),
                 (QStringList{QStringLiteral("/upfile/ZelvoUtil"), QStringLiteral("/upfile/ZelvoUtil.sig")}));
    }

    void failures_data()
    {
        QTest::addColumn<int>("fileStatus"); // 0: no server listening
        QTest::addColumn<qint64>("fileTruncateAt");
        QTest::addColumn<int>("signatureStatus");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<qint64>("signatureTruncateAt");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("outcome");

        const QString key = m_key.publicKeyText();
        const int transferFailed = int(SignedDownloadResult::Outcome::TransferFailed);
        const int notVerified = int(SignedDownloadResult::Outcome::NotVerified);
        const auto row = [](const char *name, int fileStatus, qint64 fileTruncateAt, int signatureStatus,
                            const QByteArray &signature, qint64 signatureTruncateAt, const QString &key, int outcome) {
            QTest::newRow(name) << fileStatus << fileTruncateAt << signatureStatus << signature << signatureTruncateAt
                                << key << outcome;
        };
        row("no server listening", 0, -1, 200, m_signature, -1, key, transferFailed);
        row("file not found", 404, -1, 200, m_signature, -1, key, transferFailed);
        row("server error", 500, -1, 200, m_signature, -1, key, transferFailed);
        row("truncated body", 200, 4096, 200, m_signature, -1, key, transferFailed);
        row("signature missing", 200, -1, 404, m_signature, -1, key, notVerified);
        row("signature truncated", 200, -1, 200, m_signature, 40, key, notVerified);
        row("signature of 63 bytes", 200, -1, 200, m_signature.left(63), -1, key, notVerified);
        row("signature with a line break", 200, -1, 200, m_signature + '\n', -1, key, notVerified);
        row("signature of another file", 200, -1, 200, sign(m_program + 'x', m_key), -1, key, notVerified);
        row("signed by another key", 200, -1, 200, sign(m_program, m_otherKey), -1, key, notVerified);
        row("no key configured", 200, -1, 200, m_signature, -1, QString(), notVerified);
        row("malformed key", 200, -1, 200, m_signature, -1, QStringLiteral("bm90IGEga2V5"), notVerified);
        row("key of another kind", 200, -1, 200, m_signature, -1, QString::fromLatin1(QByteArray(33, 'k').toBase64()),
            notVerified);
    }

    // Nothing is written: the existing file keeps its bytes, a missing one stays missing, and no
    // temporary file is left behind.
    void failures()
    {
        QFETCH(int, fileStatus);
        QFETCH(qint64, fileTruncateAt);
        QFETCH(int, signatureStatus);
        QFETCH(QByteArray, signature);
        QFETCH(qint64, signatureTruncateAt);
        QFETCH(QString, key);
        QFETCH(int, outcome);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString existing = dir.filePath(QStringLiteral("ZelvoUtil"));
        const QByteArray old = "#!/bin/sh\necho old\n";
        QVERIFY(writeTestFile(existing, old));

        TestHttpServer server;
        const QString path = QStringLiteral("/upfile/ZelvoUtil");
        if (fileStatus != 0)
            server.setRoute(path, {fileStatus, m_program, fileTruncateAt});
        server.setRoute(path + QStringLiteral(".sig"), {signatureStatus, signature, signatureTruncateAt});
        const QString base = fileStatus != 0 ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());

        for (const QString &target : {existing, dir.filePath(QStringLiteral("notes.txt"))}) {
            const SignedDownloadResult result =
                DownloadVerifiedFile(QUrl(base + path), target, key, DownloadedFileKind::Program);
            QCOMPARE(int(result.outcome), outcome);
            QVERIFY(!result.ok());
            QVERIFY(result.body.isEmpty());
            QVERIFY(!result.detail.isEmpty());
            if (outcome == int(SignedDownloadResult::Outcome::TransferFailed)) {
                QCOMPARE(result.message, DownloadFailedText);
            } else {
                QVERIFY2(result.message.startsWith(NotVerifiedStart) && result.message.size() > NotVerifiedStart.size(),
                         qPrintable(result.message));
            }
        }
        QCOMPARE(fileContents(existing), old);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("ZelvoUtil")});
        // Without a usable key nothing is even asked for.
        if (key != m_key.publicKeyText())
            QCOMPARE(server.requests(), QStringList());
    }

    void writeFailures_data()
    {
        QTest::addColumn<QString>("target"); // relative to the folder
        QTest::addColumn<bool>("readOnlyFolder");

        QTest::newRow("a folder of that name") << QStringLiteral("ZelvoUtil") << false;
        QTest::newRow("no such folder") << QStringLiteral("missing/ZelvoUtil") << false;
        QTest::newRow("folder not writable") << QStringLiteral("program/ZelvoUtil") << true;
    }

    // The file verified but cannot be written: WriteFailed, and the folder as it was.
    void writeFailures()
    {
        QFETCH(QString, target);
        QFETCH(bool, readOnlyFolder);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ZelvoUtil")));
        const QString program = dir.filePath(QStringLiteral("program"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("program")));
        QVERIFY(writeTestFile(dir.filePath(QStringLiteral("program/ZelvoUtil")), "old"));
        if (readOnlyFolder) {
            QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0555), 0);
            if (QFileInfo(program).isWritable()) {
                ::chmod(QFile::encodeName(program).constData(), 0755);
                QSKIP("this user may write a read-only folder (root)");
            }
        }

        TestHttpServer server;
        serveSigned(server, QStringLiteral("/upfile/ZelvoUtil"), m_program);
        const SignedDownloadResult result =
            DownloadVerifiedFile(QUrl(server.baseUrl() + QStringLiteral("/upfile/ZelvoUtil")), dir.filePath(target),
                                 m_key.publicKeyText(), DownloadedFileKind::Program);
        ::chmod(QFile::encodeName(program).constData(), 0755);
        QCOMPARE(result.outcome, SignedDownloadResult::Outcome::WriteFailed);
        QVERIFY2(result.message.contains(QStringLiteral("저장하지 못했습니다")), qPrintable(result.message));
        QVERIFY(result.body.isEmpty());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("ZelvoUtil"))).isDir());
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("program/ZelvoUtil"))), QByteArray("old"));
        QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("ZelvoUtil"), QStringLiteral("program")}));
        QCOMPARE(folderEntries(program), QStringList{QStringLiteral("ZelvoUtil")});
    }
};

QTEST_GUILESS_MAIN(TestSignedDownload)
#include "test_signeddownload.moc"
