// The automatic upgrade against a local server: where it looks, when a number is an offer, and a
// program file replaced only when everything verified, with the old one kept in backup/.
#include "TestFiles.h"
#include "ProgramUpgrade.h"
#include "SignedDownload.h"
#include "TestHttpServer.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray information(int number, const QString &file)
{
    return QStringLiteral("[UPGRADE]\r\nNUMBER=%1\r\nFILE=%2\r\n").arg(number).arg(file).toUtf8();
}

} // namespace

class TestProgramUpgrade : public QObject
{
    Q_OBJECT

private:
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;

    QByteArray sign(const QByteArray &content, const UpdateKeyPair &key)
    {
        QString error;
        const QByteArray signature = SignUpdate(content, key.privateKeyPem, &error);
        if (signature.isEmpty())
            qFatal("cannot sign: %s", qPrintable(error));
        return signature;
    }

    void serveSigned(TestHttpServer &server, const QString &path, const QByteArray &content, const UpdateKeyPair &key)
    {
        server.setFile(path, content);
        server.setFile(path + QStringLiteral(".sig"), sign(content, key));
    }

    UpgradeSource checkerSource(const TestHttpServer &server)
    {
        SiteSettings site;
        site.upgradeServer = server.baseUrl();
        return *UpgradeSourceFor(UpdateNames::Checker, site);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
        QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
    }

    void sources_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("updateServer");
        QTest::addColumn<QString>("upgradeServer");
        QTest::addColumn<QString>("informationFile"); // empty: no source
        QTest::addColumn<QString>("programFile");

        const QString update = QStringLiteral("http://127.0.0.1:8001");
        const QString upgrade = QStringLiteral("http://127.0.0.1:8002");
        QTest::newRow("console") << UpdateNames::Admin << update << upgrade << upgrade + "/update/brivoadmininf"
                                 << upgrade + "/upfile/BrivoAdmin";
        QTest::newRow("station") << UpdateNames::Checker << update << upgrade << upgrade + "/update/brivocheckerinf"
                                 << upgrade + "/upfile/BrivoChecker";
        QTest::newRow("Windows name, case kept") << "BrivoAdmin.exe" << update << upgrade
                                                 << upgrade + "/update/brivoadmin.inf" << upgrade + "/upfile/BrivoAdmin.exe";
        QTest::newRow("utility from the update server") << UpdateNames::Utility << update << upgrade
                                                        << update + "/update/zelvoutil.inf" << update + "/upfile/ZelvoUtil";
        QTest::newRow("trailing slash") << UpdateNames::Checker << update << upgrade + "/" << upgrade + "/update/brivocheckerinf"
                                        << upgrade + "/upfile/BrivoChecker";
        QTest::newRow("https and a folder") << UpdateNames::Utility << "https://127.0.0.1/zelvo/" << QString()
                                            << "https://127.0.0.1/zelvo/update/zelvoutil.inf"
                                            << "https://127.0.0.1/zelvo/upfile/ZelvoUtil";
        QTest::newRow("no upgrade server") << UpdateNames::Admin << update << QString() << QString() << QString();
        QTest::newRow("upgrade server blank") << UpdateNames::Checker << update << "  " << QString() << QString();
        QTest::newRow("no update server for the utility") << UpdateNames::Utility << QString() << upgrade << QString()
                                                          << QString();
        QTest::newRow("no name") << QString() << update << upgrade << QString() << QString();
    }

    void sources()
    {
        QFETCH(QString, program);
        QFETCH(QString, updateServer);
        QFETCH(QString, upgradeServer);
        QFETCH(QString, informationFile);
        QFETCH(QString, programFile);

        SiteSettings site;
        site.updateServer = updateServer;
        site.upgradeServer = upgradeServer;
        const std::optional<UpgradeSource> source = UpgradeSourceFor(program, site);
        QCOMPARE(source.has_value(), !informationFile.isEmpty());
        if (source) {
            QCOMPARE(source->informationFile, QUrl(informationFile));
            QCOMPARE(source->programFile, QUrl(programFile));
            QCOMPARE(source->programName, program);
        }
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("served");     // the information file; empty: not on the server
        QTest::addColumn<bool>("signedByOtherKey");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("offered");

        using O = UpgradeOffer::Outcome;
        QTest::newRow("higher number offered") << information(4, "BrivoChecker") << false << int(O::Offered) << 4;
        QTest::newRow("same number") << information(3, "BrivoChecker") << false << int(O::UpToDate) << 3;
        QTest::newRow("lower number") << information(2, "BrivoChecker") << false << int(O::UpToDate) << 2;
        QTest::newRow("FILE names another program") << information(9, "BrivoAdmin") << false << int(O::Malformed) << 0;
        QTest::newRow("FILE differs in case") << information(9, "brivochecker") << false << int(O::Malformed) << 0;
        QTest::newRow("not an information file") << QByteArray("<html>moved</html>") << false << int(O::Malformed) << 0;
        QTest::newRow("signed by another key") << information(4, "BrivoChecker") << true << int(O::NotVerified) << 0;
        QTest::newRow("not on the server") << QByteArray() << false << int(O::TransferFailed) << 0;
    }

    void check()
    {
        QFETCH(QByteArray, served);
        QFETCH(bool, signedByOtherKey);
        QFETCH(int, outcome);
        QFETCH(int, offered);

        TestHttpServer server;
        if (!served.isEmpty())
            serveSigned(server, QStringLiteral("/update/brivocheckerinf"), served, signedByOtherKey ? m_otherKey : m_key);
        const UpgradeOffer offer = CheckForUpgrade(checkerSource(server), 3, m_key.publicKeyText());
        QCOMPARE(int(offer.outcome), outcome);
        QCOMPARE(offer.offeredNumber, offered);
        const bool answer = outcome == int(UpgradeOffer::Outcome::Offered) || outcome == int(UpgradeOffer::Outcome::UpToDate);
        QCOMPARE(offer.message.isEmpty(), answer);
        // The information file is the only thing a check fetches.
        for (const QString &path : server.requests())
            QVERIFY2(path.startsWith(QStringLiteral("/update/brivocheckerinf")), qPrintable(path));
    }

    // An information file without its signature is not read at all, however right it looks.
    void checkWithoutSignature()
    {
        TestHttpServer server;
        server.setFile(QStringLiteral("/update/brivocheckerinf"), information(4, "BrivoChecker"));
        const UpgradeOffer offer = CheckForUpgrade(checkerSource(server), 3, m_key.publicKeyText());
        QCOMPARE(offer.outcome, UpgradeOffer::Outcome::NotVerified);
        QCOMPARE(offer.offeredNumber, 0);
        QVERIFY(!offer.message.isEmpty());
    }

    // The program is replaced in place: new bytes, its old mode, the old bytes in backup/.
    void install()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("BrivoChecker"));
        const QByteArray old = "#!/bin/sh\necho 3\n";
        const QByteArray fresh = "#!/bin/sh\necho 4\n" + QByteArray(100000, '#');
        QVERIFY(writeTestFile(program, old));
        QVERIFY(setFileMode(program, 0750));

        TestHttpServer server;
        serveSigned(server, QStringLiteral("/upfile/BrivoChecker"), fresh, m_key);
        qint64 lastReceived = 0;
        const UpgradeInstall result = InstallUpgrade(checkerSource(server), program, m_key.publicKeyText(),
                                                     [&](qint64 received, qint64) { lastReceived = received; });
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.message.isEmpty());
        QCOMPARE(fileContents(program), fresh);
        QCOMPARE(fileMode(program), 0750);
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("backup/BrivoChecker"))), old);
        QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("BrivoChecker"), QStringLiteral("backup")}));
        QCOMPARE(lastReceived, qint64(fresh.size()));
    }

    void installFailures_data()
    {
        QTest::addColumn<int>("fileStatus");          // 0: the file is not served
        QTest::addColumn<bool>("signedByOtherKey");
        QTest::addColumn<bool>("backupBlocked");      // a plain file named "backup" in the folder
        QTest::addColumn<bool>("transferFailed");
        QTest::addColumn<QString>("message");         // part of the message

        QTest::newRow("not on the server") << 0 << false << false << true << DownloadFailedText;
        QTest::newRow("bad signature") << 200 << true << false << false
                                       << QStringLiteral("서명을 확인할 수 없어 사용하지 않았습니다");
        QTest::newRow("backup folder cannot be made") << 200 << false << true << false
                                                      << QStringLiteral("업데이트하지 않았습니다");
    }

    // Nothing is replaced: the program keeps its bytes and mode, no stray file is left.
    void installFailures()
    {
        QFETCH(int, fileStatus);
        QFETCH(bool, signedByOtherKey);
        QFETCH(bool, backupBlocked);
        QFETCH(bool, transferFailed);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("BrivoChecker"));
        const QByteArray old = "#!/bin/sh\necho 3\n";
        QVERIFY(writeTestFile(program, old));
        QVERIFY(setFileMode(program, 0755));
        QStringList before{QStringLiteral("BrivoChecker")};
        if (backupBlocked) {
            QVERIFY(writeTestFile(dir.filePath(QStringLiteral("backup")), "not a folder"));
            before.append(QStringLiteral("backup"));
        }

        TestHttpServer server;
        if (fileStatus != 0)
            serveSigned(server, QStringLiteral("/upfile/BrivoChecker"), "#!/bin/sh\necho evil\n",
                        signedByOtherKey ? m_otherKey : m_key);
        const UpgradeInstall result = InstallUpgrade(checkerSource(server), program, m_key.publicKeyText());
        QVERIFY(!result.ok);
        QCOMPARE(result.transferFailed, transferFailed);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        QCOMPARE(fileContents(program), old);
        QCOMPARE(fileMode(program), 0755);
        QCOMPARE(folderEntries(dir.path()), before);
    }

    // A folder this user may not write belongs to the package manager: nothing is fetched or replaced.
    void packagedInstallation()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("lib"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lib")));
        const QString program = QDir(folder).filePath(QStringLiteral("BrivoChecker"));
        const QByteArray old = "#!/bin/sh\necho 3\n";
        QVERIFY(writeTestFile(program, old));
        QVERIFY(!IsPackagedInstallation(folder));
        QVERIFY(setFileMode(folder, 0555));
        const bool writable = QFileInfo(folder).isWritable();
        if (writable) {
            setFileMode(folder, 0755);
            QSKIP("this user may write a read-only folder (root)");
        }
        QVERIFY(IsPackagedInstallation(folder));

        TestHttpServer server;
        serveSigned(server, QStringLiteral("/upfile/BrivoChecker"), "#!/bin/sh\necho 4\n", m_key);
        const UpgradeInstall result = InstallUpgrade(checkerSource(server), program, m_key.publicKeyText());
        setFileMode(folder, 0755);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, PackageManagerUpdatesText);
        QCOMPARE(server.requests(), QStringList());
        QCOMPARE(fileContents(program), old);
        QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("BrivoChecker")});
    }
};

QTEST_GUILESS_MAIN(TestProgramUpgrade)
#include "test_programupgrade.moc"
