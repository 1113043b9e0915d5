// HTTP fetches and signature-checked downloads against a local server: a transfer ends at its size
// cap, stall time-out, deadline or cancel; a file is written only where meant and only once its
// signature verifies for its published name; every failure leaves the folder exactly as it was.
#include "TestFiles.h"
#include "HttpFetch.h"
#include "SignedDownload.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UpdateSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/stat.h>

// Registers the response description with Qt's meta-type system, which QTest needs before the type
// can be a data column filled by addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// The expected start of the message for any signature failure; failures() only checks that
// result.message begins with it, so whatever follows may vary.
const QString NotVerifiedStart = QStringLiteral("내려받은 파일의 서명을 확인할 수 없어 사용하지 않았습니다.\r\n");
// The path the test server answers on; the signature is asked for at this path plus ".sig", and
// verifiedFile checks that order of requests.
const QString ProgramPath = QStringLiteral("/upfile/ZelvoUtil");
using Outcome = SignedDownloadResult::Outcome;
using Fetch = HttpFetchResult::Outcome;

// A port on 127.0.0.1 that nothing listens on any more.
int closedPort()
{
    // Starts a server only to learn a free port; when it is destroyed on return the port is
    // expected to have no listener, which gives the "no server listening" addresses.
    const TestHttpServer gone;
    return gone.port();
}

// Several hundred KiB, so the body arrives in many pieces.
QByteArray programBytes()
{
    QByteArray bytes;
    // Appends decimal counters, each followed by a newline or, for every seventh, a NUL byte,
    // until the size reaches 300 KiB; the last counter pushes it slightly past 307200 bytes, and
    // the NULs check that binary bytes pass through unchanged.
    for (int i = 0; bytes.size() < 300 * 1024; ++i)
        bytes += QByteArray::number(i) + (i % 7 == 0 ? '\0' : '\n');
    return bytes;
}

// Limits in seconds, not the programs' minutes.
DownloadPolicy quickPolicy(const QString &key)
{
    DownloadPolicy policy;
    policy.publicKey = key;
    // 1 MiB sits above the ~300 KiB program, so normal downloads fit, but below the 2 and 4 MiB
    // bodies in failures_data, which must end as TooLarge.
    policy.maxBytes = 1024 * 1024;
    // The 1.5 s stall limit is shorter than the 3 s deadlines, so a 200 ms trickle is never a
    // stall but still runs into the deadline.
    policy.stallTimeoutMs = 1500;
    policy.smallFileDeadlineMs = 3000;
    policy.fileDeadlineMs = 3000;
    return policy;
}

} // namespace

class TestSignedDownload : public QObject
{
    Q_OBJECT

private:
    // Both pairs come from initTestCase: m_key signs what the server publishes and supplies the
    // policy's public key, while m_otherKey makes a well-formed signature that must still be
    // rejected.
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
    // Built once and used both as the served body and as the bytes every successful transfer is
    // compared with.
    QByteArray m_program = programBytes();

    // Builds a program download of ProgramPath on the given base into target; tests then change
    // kind, expectedSize, expectedSha256 or progress on the copy.
    FileDownload fileDownload(const QString &base, const QString &target) const
    {
        FileDownload download;
        download.url = QUrl(base + ProgramPath);
        download.path = target;
        download.kind = DownloadedFileKind::Program;
        return download;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // A failed key generation stops the whole test case, since every signed row relies on both
        // keys.
        QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
        QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
    }

    void httpGet_data()
    {
        QTest::addColumn<TestHttpServer::Response>("response");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");

        // 512 MiB, far above any body here, so only rows given an explicit cap exercise the size
        // limit.
        const qint64 unlimited = qint64(512) * 1024 * 1024;
        const auto plain = [](int status, const QByteArray &body, qint64 truncateAt = -1) {
            return TestHttpServer::Response{status, body, truncateAt};
        };
        // Columns: the server's answer, the cap handed to HttpGet, the expected outcome and the
        // final HTTP status.
        QTest::newRow("whole body") << plain(200, m_program) << unlimited << int(Fetch::Ok) << 200;
        QTest::newRow("empty body") << plain(200, QByteArray()) << unlimited << int(Fetch::Ok) << 200;
        // A cap equal to the body size still succeeds, so the limit is inclusive; "larger than
        // allowed" puts the cap one byte lower and expects TooLarge.
        QTest::newRow("body exactly at the limit") << plain(200, m_program) << qint64(m_program.size()) << int(Fetch::Ok) << 200;
        QTest::newRow("not found") << plain(404, "Not Found") << unlimited << int(Fetch::Failed) << 404;
        QTest::newRow("server error with a body") << plain(500, "oops") << unlimited << int(Fetch::Failed) << 500;
        // The server stops sending after truncateAt bytes, so the status is 200 but the transfer
        // ends short and counts as Failed; truncating at 0 sends headers only.
        QTest::newRow("truncated body") << plain(200, m_program, 1000) << unlimited << int(Fetch::Failed) << 200;
        QTest::newRow("truncated to nothing") << plain(200, m_program, 0) << unlimited << int(Fetch::Failed) << 200;
        QTest::newRow("larger than allowed") << plain(200, m_program) << qint64(m_program.size() - 1) << int(Fetch::TooLarge)
                                             << 200;

        TestHttpServer::Response huge;
        // A 64 MiB generated body against a 1 MiB cap, tried with the length announced, without
        // it, and with 2 MiB actually sent; all three must stop as TooLarge at the cap rather than
        // fail as truncated.
        huge.generatedSize = qint64(64) * 1024 * 1024;
        QTest::newRow("announced beyond the cap") << huge << qint64(1024 * 1024) << int(Fetch::TooLarge) << 200;
        huge.announceLength = false;
        QTest::newRow("beyond the cap, no length announced") << huge << qint64(1024 * 1024) << int(Fetch::TooLarge) << 200;
        huge.announceLength = true;
        huge.truncateAt = 2 * 1024 * 1024;
        QTest::newRow("more than announced is cut at the cap") << huge << qint64(1024 * 1024) << int(Fetch::TooLarge) << 200;

        // A chunked answer has no announced length, so httpGet expects the progress total to be
        // -1; the cut-short chunked row must be Failed, not Ok.
        TestHttpServer::Response chunked{200, m_program};
        chunked.chunked = true;
        QTest::newRow("chunked body") << chunked << unlimited << int(Fetch::Ok) << 200;
        QTest::newRow("chunked body beyond the cap") << chunked << qint64(m_program.size() - 1) << int(Fetch::TooLarge) << 200;
        chunked.truncateAt = m_program.size() / 2;
        QTest::newRow("chunked body cut short") << chunked << unlimited << int(Fetch::Failed) << 200;
        // Redirection rows: a path on the same server is followed and ends at 200 with the file
        // served under /elsewhere; one to itself or to a file: URL ends as Failed with 302 left as
        // the status.
        TestHttpServer::Response moved{302, "moved"};
        moved.location = "/elsewhere/ZelvoUtil";
        QTest::newRow("moved to another path") << moved << unlimited << int(Fetch::Ok) << 200;
        moved.location = "/upfile/ZelvoUtil";
        QTest::newRow("moved to itself") << moved << unlimited << int(Fetch::Failed) << 302;
        moved.location = "file:///etc/hostname";
        QTest::newRow("moved to a local file") << moved << unlimited << int(Fetch::Failed) << 302;

        TestHttpServer::Response trickle{200, QByteArray(100, 'x')};
        // Pieces arrive 200 ms apart, well under the 1500 ms stall limit, so only the 3000 ms
        // deadline can end the transfer.
        trickle.trickleIntervalMs = 200; // never a stall, but never done within the deadline
        QTest::newRow("trickling: the deadline ends it") << trickle << unlimited << int(Fetch::TimedOut) << 200;
        TestHttpServer::Response stalled{200, QByteArray(100, 'x')};
        // The headers arrive and then nothing more, so the stall time-out ends it with status 200
        // already known.
        stalled.stall = true;
        QTest::newRow("stalled after the headers") << stalled << unlimited << int(Fetch::TimedOut) << 200;
    }

    void httpGet()
    {
        QFETCH(TestHttpServer::Response, response);
        QFETCH(qint64, maxBytes);
        QFETCH(int, outcome);
        QFETCH(int, status);

        TestHttpServer server;
        server.setRoute(ProgramPath, response);
        server.setFile(QStringLiteral("/elsewhere/ZelvoUtil"), m_program);
        // A followed redirection delivers the bytes served at /elsewhere, which are m_program; for
        // the unfollowed 302 rows the outcome is Failed and expected is never compared.
        const QByteArray expected = response.status == 302 ? m_program : response.body;
        qint64 lastReceived = -1;
        qint64 lastTotal = 0;
        // Records whether progress ever reported a total of 0, because an unknown size must be
        // reported as -1.
        bool totalZero = false;
        QByteArray body;
        // The same 1500 ms and 3000 ms that quickPolicy uses, with the row's cap as the byte
        // limit.
        const TransferLimits limits{maxBytes, 1500, 3000};
        const HttpFetchResult result = HttpGet(
            QUrl(server.baseUrl() + ProgramPath), limits,
            [&body](const QByteArray &piece, QString *) {
                body += piece;
                return true;
            },
            [&](qint64 received, qint64 total) {
                lastReceived = received;
                lastTotal = total;
                totalZero = totalZero || total == 0;
            });
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.status, status);
        // Asked once (and after a redirection, where it pointed); never for anything else.
        const QStringList requests = server.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first(), ProgramPath);
        // Only a relative location to a different path is followed, giving exactly two requests;
        // otherwise every request must be for ProgramPath.
        if (response.location.startsWith('/') && response.location != ProgramPath.toUtf8())
            QCOMPARE(requests, (QStringList{ProgramPath, QStringLiteral("/elsewhere/ZelvoUtil")}));
        else
            QCOMPARE(requests.count(ProgramPath), requests.size());
        QVERIFY(!totalZero); // "unknown" is -1, never 0
        // Never more than the cap was handed on, and no error page as the file.
        QVERIFY(body.size() <= maxBytes);
        // result.received counts exactly the bytes passed to the sink, in every outcome.
        QCOMPARE(result.received, qint64(body.size()));
        if (outcome == int(Fetch::Ok)) {
            QCOMPARE(body, expected);
            QVERIFY(result.error.isEmpty());
            if (!body.isEmpty()) {
                QCOMPARE(lastReceived, qint64(body.size()));
                // The last progress call reports the whole body and, unless the answer was
                // chunked, a total equal to its size.
                QCOMPARE(lastTotal, response.chunked ? qint64(-1) : qint64(body.size()));
            }
        } else {
            QVERIFY(!result.error.isEmpty());
            // A non-200 body such as "Not Found" must never reach the sink; a 200 answer that
            // fails later may already have handed some pieces on.
            if (status != 200)
                QVERIFY(body.isEmpty());
        }
    }

    void httpGetWithoutAnswer_data()
    {
        QTest::addColumn<QString>("url");
        // A closed port, a file: URL and an empty address: none gets an HTTP answer, so the status
        // stays 0.
        QTest::newRow("no server listening") << QStringLiteral("http://127.0.0.1:%1/upfile/x").arg(closedPort());
        QTest::newRow("a local file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("no address") << QString();
    }

    void httpGetWithoutAnswer()
    {
        QFETCH(QString, url);
        QByteArray body;
        // The overload that collects the body into a QByteArray instead of taking callbacks, here
        // with a 1024-byte cap.
        const HttpFetchResult result = HttpGet(QUrl(url), TransferLimits{1024, 1500, 3000}, &body);
        QCOMPARE(result.outcome, Fetch::Failed);
        QCOMPARE(result.status, 0);
        QVERIFY(body.isEmpty());
        QVERIFY(!result.error.isEmpty());
    }

    // The station and the utility fetch from a worker thread that has no event loop running, and
    // stop it from the window's thread.
    void fromWorkerThread()
    {
        TestHttpServer server;
        serveSigned(server, ProgramPath, m_program, m_key);
        std::optional<SignedDownloadResult> result;
        const std::unique_ptr<QThread> worker(QThread::create(
            [&] { result = DownloadVerified(QUrl(server.baseUrl() + ProgramPath), quickPolicy(m_key.publicKeyText()), 1024 * 1024); }));
        worker->start();
        // Waiting at most 60 s makes a hang in the worker fail the test instead of blocking the
        // run.
        QVERIFY(worker->wait(60000));
        QVERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->detail));
        QCOMPARE(result->body, m_program);
    }

    void cancelledWhileStalled()
    {
        TestHttpServer server;
        TestHttpServer::Response stalled{200, m_program};
        stalled.stall = true;
        server.setRoute(ProgramPath, stalled);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("ZelvoUtil"));
        QVERIFY(writeTestFile(target, "old"));

        DownloadPolicy policy = quickPolicy(m_key.publicKeyText());
        // Both limits are ten minutes, so within the waits below only the cancel can end the
        // transfer.
        policy.stallTimeoutMs = policy.fileDeadlineMs = 10 * 60 * 1000; // only the cancel can end it
        std::optional<SignedDownloadResult> result;
        const std::unique_ptr<QThread> worker(
            QThread::create([&] { result = DownloadVerifiedFile(fileDownload(server.baseUrl(), target), policy); }));
        worker->start();
        // QTRY_ waits while processing events: first until the server has the request, then until
        // the temporary file sits beside the target, so the cancel arrives mid-download.
        QTRY_VERIFY(server.requests().contains(ProgramPath));
        QTRY_COMPARE(folderEntries(dir.path()).size(), 2); // the temporary file beside the target
        // The worker's lambda captures policy by reference, so this call reaches the same cancel
        // object DownloadVerifiedFile is watching.
        policy.cancel.cancel();
        QVERIFY(worker->wait(10000));
        QCOMPARE(result->outcome, Outcome::Cancelled);
        // A cancel is not an error to show: the message stays empty, the target keeps "old" and
        // the temporary file is gone.
        QVERIFY(result->message.isEmpty());
        QCOMPARE(fileContents(target), QByteArray("old"));
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("ZelvoUtil")});
    }

    void verifiedFile_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("existingMode"); // -1: no file before
        QTest::addColumn<int>("mode");

        // New files get 0755 as a program and 0644 as a document; existing ones keep their mode
        // (0750, 0600) instead of the kind's default.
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
            QVERIFY(setFileMode(target, existingMode));
        }
        TestHttpServer server;
        serveSigned(server, ProgramPath, m_program, m_key);
        qint64 lastReceived = 0;
        FileDownload download = fileDownload(server.baseUrl(), target);
        download.kind = program ? DownloadedFileKind::Program : DownloadedFileKind::Document;
        download.progress = [&](qint64 received, qint64) { lastReceived = received; };
        const SignedDownloadResult result = DownloadVerifiedFile(download, quickPolicy(m_key.publicKeyText()));
        QVERIFY2(result.ok(), qPrintable(result.detail));
        QVERIFY(result.message.isEmpty());
        QCOMPARE(fileContents(target), m_program);
        QCOMPARE(fileMode(target), mode);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("ZelvoUtil")});
        QCOMPARE(lastReceived, qint64(m_program.size()));
        // Exactly two requests, the file first and then its signature, and nothing else.
        QCOMPARE(server.requests(), (QStringList{ProgramPath, ProgramPath + QStringLiteral(".sig")}));
    }

    void failures_data()
    {
        QTest::addColumn<TestHttpServer::Response>("file"); // status 0: no server listening
        QTest::addColumn<TestHttpServer::Response>("signature");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("expectedSize"); // -1: no information file
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message"); // the start of the message

        const QString key = m_key.publicKeyText();
        const TestHttpServer::Response file{200, m_program};
        // signFor binds the published name to the bytes; each row below changes one of name,
        // bytes, key, encoding or transfer.
        const TestHttpServer::Response signature{200, signFor(QStringLiteral("ZelvoUtil"), m_program, m_key)};
        const auto row = [&](const char *name, const TestHttpServer::Response &fileAnswer,
                             const TestHttpServer::Response &signatureAnswer, int outcome, const QString &message,
                             const QString &rowKey = QString(), qint64 expectedSize = -1) {
            // A null rowKey falls back to m_key, while the empty but non-null QStringLiteral("")
            // is kept, which is how "no key configured" passes an empty key.
            QTest::newRow(name) << fileAnswer << signatureAnswer << (rowKey.isNull() ? key : rowKey) << expectedSize
                                << outcome << message;
        };
        const QString signatureMessage = NotVerifiedStart;
        // Status 0 means no route is set and failures() points the download at closedPort().
        row("no server listening", {0}, signature, int(Outcome::TransferFailed), DownloadFailedText);
        row("file not found", {404, "Not Found"}, signature, int(Outcome::TransferFailed), DownloadFailedText);
        row("server error", {500, "oops"}, signature, int(Outcome::TransferFailed), DownloadFailedText);
        row("truncated body", {200, m_program, 4096}, signature, int(Outcome::TransferFailed), DownloadFailedText);
        row("signature missing", file, {404, "Not Found"}, int(Outcome::NotVerified), signatureMessage);
        row("signature truncated", file, {200, signature.body, 40}, int(Outcome::NotVerified), signatureMessage);
        row("signature of 63 bytes", file, {200, signature.body.left(63)}, int(Outcome::NotVerified), signatureMessage);
        row("signature with a line break", file, {200, signature.body + '\n'}, int(Outcome::NotVerified), signatureMessage);
        row("signature of another file", file, {200, signFor(QStringLiteral("ZelvoUtil"), m_program + 'x', m_key)},
            int(Outcome::NotVerified), signatureMessage);
        row("signed for another name", file, {200, signFor(QStringLiteral("BrivoAdmin"), m_program, m_key)},
            int(Outcome::NotVerified), signatureMessage);
        // A signature over the bytes without the name must be rejected like any other.
        row("the bytes alone signed (the earlier form)", file, {200, signBytesAlone(m_program, m_key)},
            int(Outcome::NotVerified), signatureMessage);
        row("signed by another key", file, {200, signFor(QStringLiteral("ZelvoUtil"), m_program, m_otherKey)},
            int(Outcome::NotVerified), signatureMessage);
        row("no key configured", file, signature, int(Outcome::NotVerified), signatureMessage, QStringLiteral(""));
        row("malformed key", file, signature, int(Outcome::NotVerified), signatureMessage, QStringLiteral("bm90IGEga2V5"));
        TestHttpServer::Response huge{200};
        huge.generatedSize = 4 * 1024 * 1024;
        // The generated 4 MiB body runs into the 1 MiB cap, and the message names that cap.
        row("over the cap, announced", huge, signature, int(Outcome::TooLarge), TooLargeText(1024 * 1024));
        huge.announceLength = false;
        row("over the cap, not announced", huge, signature, int(Outcome::TooLarge), TooLargeText(1024 * 1024));
        // The smaller of the expected size and the cap is the limit: expecting 1000 bytes names
        // 1000, while expecting 2 MiB still names the 1 MiB cap.
        row("more than the information file names", file, signature, int(Outcome::TooLarge), TooLargeText(1000), key, 1000);
        row("information file names more than the cap", file, signature, int(Outcome::TooLarge),
            TooLargeText(1024 * 1024), key, 2 * 1024 * 1024);
        // The size matches exactly; failures() flips one bit of the expected hash, so only the
        // content check can fail, as WrongFile.
        row("other bytes than the information file names", file, signature, int(Outcome::WrongFile),
            WrongFileText(QStringLiteral("ZelvoUtil")), key, m_program.size());
        TestHttpServer::Response trickle = file;
        trickle.trickleIntervalMs = 200;
        row("trickling", trickle, signature, int(Outcome::TimedOut), TimedOutText());
        TestHttpServer::Response stalledSignature = signature;
        stalledSignature.stall = true;
        // The file itself arrives whole, but a stalled signature fetch must still end as TimedOut.
        row("signature stalled", file, stalledSignature, int(Outcome::TimedOut), TimedOutText());
    }

    // Nothing is written: the existing file keeps its bytes, a missing one stays missing, and no
    // temporary file is left behind.
    void failures()
    {
        QFETCH(TestHttpServer::Response, file);
        QFETCH(TestHttpServer::Response, signature);
        QFETCH(QString, key);
        QFETCH(qint64, expectedSize);
        QFETCH(int, outcome);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString existing = dir.filePath(QStringLiteral("ZelvoUtil"));
        const QByteArray old = "#!/bin/sh\necho old\n";
        QVERIFY(writeTestFile(existing, old));

        TestHttpServer server;
        if (file.status != 0)
            server.setRoute(ProgramPath, file);
        server.setRoute(ProgramPath + QStringLiteral(".sig"), signature);
        // With status 0 the base URL points at a port with no listener.
        const QString base = file.status != 0 ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());

        // Each row runs twice: over an existing script and into a missing notes.txt, and neither
        // may leave anything behind.
        for (const QString &target : {existing, dir.filePath(QStringLiteral("notes.txt"))}) {
            FileDownload download = fileDownload(base, target);
            download.expectedSize = expectedSize;
            // The information file names these bytes' hash; only their size may differ.
            download.expectedSha256 = QCryptographicHash::hash(m_program, QCryptographicHash::Sha256);
            if (outcome == int(Outcome::WrongFile))
                download.expectedSha256[0] = char(download.expectedSha256[0] ^ 1);
            const SignedDownloadResult result = DownloadVerifiedFile(download, quickPolicy(key));
            QCOMPARE(int(result.outcome), outcome);
            QVERIFY(!result.ok());
            QVERIFY(result.body.isEmpty());
            QVERIFY(!result.detail.isEmpty());
            // Only the start is compared, as messages may carry more after it.
            QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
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
        QTest::addColumn<QString>("kind");   // what is there: "folder", "link", "dangling link", "fifo", "read-only"

        QTest::newRow("a folder of that name") << "ZelvoUtil" << "folder";
        QTest::newRow("no such folder") << "missing/ZelvoUtil" << "";
        QTest::newRow("a link to a file elsewhere") << "ZelvoUtil" << "link";
        QTest::newRow("a dangling link") << "ZelvoUtil" << "dangling link";
        QTest::newRow("a FIFO") << "ZelvoUtil" << "fifo";
        QTest::newRow("folder not writable") << "program/ZelvoUtil" << "read-only";
    }

    // A target that may not be written: WriteFailed naming the path before anything is fetched, and
    // the folder as it was.
    void writeFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, kind);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(target);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        // The program folder and its old file exist in every row, so every row can check they stay
        // untouched.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("program")));
        QVERIFY(writeTestFile(dir.filePath(QStringLiteral("program/ZelvoUtil")), "old"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(target));
        if (kind == QLatin1String("link"))
            QVERIFY(writeTestFile(elsewhere, "root's file") && QFile::link(elsewhere, path));
        if (kind == QLatin1String("dangling link"))
            QVERIFY(QFile::link(elsewhere, path));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QString program = dir.filePath(QStringLiteral("program"));
        if (kind == QLatin1String("read-only")) {
            QVERIFY(setFileMode(program, 0555));
            // A user who can still write a mode-0555 folder cannot test this row; the mode is
            // restored first so the temporary folder can be removed.
            if (QFileInfo(program).isWritable()) {
                setFileMode(program, 0755);
                QSKIP("this user may write a read-only folder (root)");
            }
        }
        // Taken after the setup so the comparison below covers links, the FIFO and the folder
        // alike.
        const QStringList before = folderEntries(dir.path());

        TestHttpServer server;
        serveSigned(server, ProgramPath, m_program, m_key);
        const SignedDownloadResult result =
            DownloadVerifiedFile(fileDownload(server.baseUrl(), path), quickPolicy(m_key.publicKeyText()));
        // Restored before any comparison, since a failing QCOMPARE returns at once and would leave
        // the folder impossible to remove.
        setFileMode(program, 0755);
        QCOMPARE(result.outcome, Outcome::WriteFailed);
        // The message must begin with the sentence that names the full target path through %1.
        QVERIFY2(result.message.startsWith(QStringLiteral("'%1' 파일을 저장하지 못했습니다.").arg(path)),
                 qPrintable(result.message));
        // The target is rejected before fetching, so the server sees no request at all.
        QCOMPARE(server.requests(), QStringList());
        QCOMPARE(folderEntries(dir.path()), before);
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("program/ZelvoUtil"))), QByteArray("old"));
        QCOMPARE(folderEntries(program), QStringList{QStringLiteral("ZelvoUtil")});
        if (kind == QLatin1String("link"))
            QCOMPARE(fileContents(elsewhere), QByteArray("root's file"));
    }
};

// Provides main() with a QCoreApplication and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSignedDownload)
#include "test_signeddownload.moc"
