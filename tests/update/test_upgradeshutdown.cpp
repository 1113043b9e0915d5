// A real station (the built BrivoChecker, a copy in a private program folder) whose upgrade server
// stalls: SIGTERM ends it at once with status 0 and leaves its program as it was.
#include "TestFiles.h"
#include "IniFile.h"
#include "NetworkLookup.h"
#include "RunMode.h"
#include "TestHttpServer.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the built station as a child process, pointed at a local HTTP server whose information-file
// route never completes, and checks what SIGTERM does while that transfer is still open.
class TestUpgradeShutdown : public QObject
{
    Q_OBJECT

private slots:
    void sigtermDuringAStalledCheck_data()
    {
        // The rows differ only in how the server holds the response: one sends the headers and
        // then nothing, the other keeps the connection busy with one byte every 1000 ms.
        QTest::addColumn<bool>("trickle");
        QTest::newRow("nothing after the headers") << false;
        QTest::newRow("a byte now and then") << true;
    }

    void sigtermDuringAStalledCheck()
    {
        QFETCH(bool, trickle);
        // With no connection reported, the station never asks for the information file, and the
        // wait for that request below could not succeed.
        if (!IsInternetConnected())
            QSKIP("the system reports no internet connection, so the station checks for no upgrade");

        UpdateKeyPair key;
        QString error;
        QVERIFY2(GenerateUpdateKey(&key, &error), qPrintable(error));
        TestHttpServer server;
        const QString informationPath = QStringLiteral("/update/") + InformationFileName(UpdateNames::Checker);
        // The 4096-byte body at 1000 ms per byte would take more than an hour, so neither row can
        // finish the transfer within the waits below.
        TestHttpServer::Response stalled{200, QByteArray(4096, ';')};
        stalled.stall = !trickle;
        stalled.trickleIntervalMs = trickle ? 1000 : 0;
        server.setRoute(informationPath, stalled);

        // A stand-alone station in a program folder of its own, its lock in a runtime folder of its own.
        QTemporaryDir folder;
        QTemporaryDir runtime;
        QVERIFY(folder.isValid() && runtime.isValid());
        const QString program = folder.filePath(UpdateNames::Checker);
        QVERIFY(QFile::copy(QStringLiteral(BRIVOCHECKER_PATH), program));
        QVERIFY(setFileMode(program, 0755));
        // The copied program's bytes are kept so that, after the station ends, it can be shown
        // that nothing replaced or changed it.
        const QByteArray bytes = fileContents(program);
        const QString conf = folder.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(WriteRunMode(conf, true));
        // The upgrade server is the local server and the public key is the pair made above, so the
        // station's upgrade check goes to the stalled route.
        QVERIFY(IniFile::writeValue(conf, QStringLiteral("SITE"), QStringLiteral("UPGRADESERVER"), server.baseUrl()));
        QVERIFY(IniFile::writeValue(conf, QStringLiteral("SITE"), QStringLiteral("UPDATEPUBKEY"), key.publicKeyText()));

        QProcess station;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A private runtime folder keeps the station's lock apart from any other running station,
        // and the offscreen platform lets it run with no display.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removing ZELVOBRIVO_HOME leaves the --dir argument alone to choose the program folder.
        environment.remove(QStringLiteral("ZELVOBRIVO_HOME"));
        station.setProcessEnvironment(environment);
        station.setProcessChannelMode(QProcess::ForwardedChannels);
        station.start(program, {QStringLiteral("--dir"), folder.path(), QStringLiteral("--windowed")});
        QVERIFY(station.waitForStarted());
        // The station has started its check once the information file is requested; it gets 30 s
        // to get there.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().contains(informationPath), 30000);
        QTest::qWait(500); // well into the transfer

        QElapsedTimer clock;
        // The clock starts just before the signal, so the logged time covers only how long the
        // station takes to shut down.
        clock.start();
        ::kill(pid_t(station.processId()), SIGTERM);
        const bool ended = station.waitForFinished(10000);
        const qint64 elapsed = clock.elapsed();
        // A station still running is killed before the verdict, because QVERIFY returns at once
        // and would otherwise leave the process behind.
        if (!ended) {
            station.kill();
            station.waitForFinished();
        }
        QVERIFY2(ended, "the station had not ended 10 s after SIGTERM");
        qInfo("the station ended %lld ms after SIGTERM", elapsed);
        // Exit status and code must show an orderly end with status 0, not a crash or a kill.
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        // The program must be byte for byte as copied, and no backup folder may exist beside it.
        QVERIFY(fileContents(program) == bytes);
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("backup"))));
    }
};

QTEST_GUILESS_MAIN(TestUpgradeShutdown)
#include "test_upgradeshutdown.moc"
