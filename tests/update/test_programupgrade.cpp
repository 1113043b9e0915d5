// The upgrade against a local server: where it looks, when an information file is an offer, and a
// program file replaced only when it is exactly the one a verified information file names, with
// the old one kept in backup/. Every swap a man in the middle can make is refused with nothing
// replaced and nothing left behind.
#include "TestFiles.h"
#include "ProgramUpgrade.h"
#include "SignedDownload.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Outcome = SignedDownloadResult::Outcome;
const QString InformationPath = QStringLiteral("/update/brivocheckerinf");
const QString ProgramPath = QStringLiteral("/upfile/BrivoChecker");
const QByteArray OldProgram = programWithMarker(3);
const QByteArray NewProgram = programWithMarker(4, QByteArray(100000, '#'));

DownloadPolicy policyFor(const UpdateKeyPair &key)
{
    DownloadPolicy policy;
    policy.publicKey = key.publicKeyText();
    policy.stallTimeoutMs = 2000;
    policy.smallFileDeadlineMs = policy.fileDeadlineMs = 4000;
    return policy;
}

} // namespace

class TestProgramUpgrade : public QObject
{
    Q_OBJECT

private:
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;

    UpgradeSource checkerSource(const TestHttpServer &server)
    {
        SiteSettings site;
        site.upgradeServer = server.baseUrl();
        return *UpgradeSourceFor(UpdateNames::Checker, site);
    }

    // A station's program folder with the running program of number 3 (mode 0750).
    QString makeProgram(const QTemporaryDir &dir)
    {
        const QString program = dir.filePath(UpdateNames::Checker);
        if (!writeTestFile(program, OldProgram) || !setFileMode(program, 0750))
            return {};
        return program;
    }

    // The whole upgrade as the station runs it: the check, then the install when offered.
    UpgradeInstall upgrade(const TestHttpServer &server, const QString &program, UpgradeOffer *offer = nullptr)
    {
        const UpgradeOffer checked = CheckForUpgrade(checkerSource(server), 3, policyFor(m_key));
        if (offer)
            *offer = checked;
        if (checked.outcome != UpgradeOffer::Outcome::Offered)
            return UpgradeInstall{false, checked.failure, checked.message};
        return InstallUpgrade(checkerSource(server), checked.info, program, policyFor(m_key));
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
        QTest::addColumn<QByteArray>("served");  // the information file; empty: not on the server
        QTest::addColumn<QByteArray>("signature"); // empty: its right signature
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("offered");

        using O = UpgradeOffer::Outcome;
        const auto information = [](int number, const QString &file) { return informationFileFor(file, number, NewProgram); };
        const QByteArray right;
        QTest::newRow("higher number offered") << information(4, "BrivoChecker") << right << int(O::Offered) << 0 << 4;
        QTest::newRow("same number") << information(3, "BrivoChecker") << right << int(O::UpToDate) << int(Outcome::Older) << 3;
        QTest::newRow("an older information file") << information(2, "BrivoChecker") << right << int(O::UpToDate)
                                                   << int(Outcome::Older) << 2;
        QTest::newRow("FILE names another program") << information(9, "BrivoAdmin") << right << int(O::Failed)
                                                    << int(Outcome::WrongFile) << 0;
        QTest::newRow("FILE differs in case") << information(9, "brivochecker") << right << int(O::Failed)
                                              << int(Outcome::WrongFile) << 0;
        QTest::newRow("the earlier form without size and hash") << QByteArray("[UPGRADE]\nNUMBER=9\nFILE=BrivoChecker\n")
                                                                << right << int(O::Failed) << int(Outcome::WrongFile) << 0;
        QTest::newRow("not an information file") << QByteArray("<html>moved</html>") << right << int(O::Failed)
                                                 << int(Outcome::WrongFile) << 0;
        QTest::newRow("SIZE beyond the cap")
            << QByteArray("[UPGRADE]\nNUMBER=9\nFILE=BrivoChecker\nSIZE=268435457\nSHA256=" + QByteArray(64, 'a') + "\n")
            << right << int(O::Failed) << int(Outcome::TooLarge) << 0;
        QTest::newRow("signed by another key") << information(4, "BrivoChecker")
                                               << signFor(QStringLiteral("brivocheckerinf"), information(4, "BrivoChecker"), m_otherKey)
                                               << int(O::Failed) << int(Outcome::NotVerified) << 0;
        QTest::newRow("the console's information file and signature")
            << information(4, "BrivoAdmin") << signFor(QStringLiteral("brivoadmininf"), information(4, "BrivoAdmin"), m_key)
            << int(O::Failed) << int(Outcome::NotVerified) << 0;
        QTest::newRow("the bytes alone signed") << information(4, "BrivoChecker")
                                                << signBytesAlone(information(4, "BrivoChecker"), m_key) << int(O::Failed)
                                                << int(Outcome::NotVerified) << 0;
        QTest::newRow("not on the server") << QByteArray() << right << int(O::Failed) << int(Outcome::TransferFailed) << 0;
    }

    void check()
    {
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, signature);
        QFETCH(int, outcome);
        QFETCH(int, failure);
        QFETCH(int, offered);

        TestHttpServer server;
        if (!served.isEmpty()) {
            serveSigned(server, InformationPath, served, m_key);
            if (!signature.isEmpty())
                server.setFile(InformationPath + QStringLiteral(".sig"), signature);
        }
        const UpgradeOffer offer = CheckForUpgrade(checkerSource(server), 3, policyFor(m_key));
        QCOMPARE(int(offer.outcome), outcome);
        QCOMPARE(offer.offeredNumber, offered);
        if (outcome != int(UpgradeOffer::Outcome::Offered))
            QCOMPARE(int(offer.failure), failure);
        QCOMPARE(offer.message.isEmpty(), outcome == int(UpgradeOffer::Outcome::Offered));
        if (outcome == int(UpgradeOffer::Outcome::UpToDate))
            QCOMPARE(offer.message, OlderVersionText(UpdateNames::Checker, offered, 3));
        // The information file is the only thing a check fetches.
        for (const QString &path : server.requests())
            QVERIFY2(path.startsWith(InformationPath), qPrintable(path));
    }

    // The program is replaced in place: new bytes, its old mode, the old bytes in backup/.
    void install()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = makeProgram(dir);
        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, 4, NewProgram, m_key);
        UpgradeOffer offer;
        const UpgradeInstall result = upgrade(server, program, &offer);
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.message.isEmpty());
        QCOMPARE(offer.offeredNumber, 4);
        QCOMPARE(fileContents(program), NewProgram);
        QCOMPARE(fileMode(program), 0750);
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("backup/BrivoChecker"))), OldProgram);
        QCOMPARE(fileMode(dir.filePath(QStringLiteral("backup/BrivoChecker"))), 0750);
        QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("BrivoChecker"), QStringLiteral("backup")}));
        QCOMPARE(server.requests(), (QStringList{InformationPath, InformationPath + ".sig", ProgramPath, ProgramPath + ".sig"}));
    }

    // What someone on the network path can serve instead of the release.
    void swaps_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::addColumn<int>("failure");

        QTest::newRow("the information file as the program") << "information as program" << int(Outcome::WrongFile);
        QTest::newRow("another program under this name") << "another program" << int(Outcome::WrongFile);
        QTest::newRow("an older build under a newer information file") << "older build" << int(Outcome::WrongFile);
        QTest::newRow("an older information file") << "older information" << int(Outcome::Older);
        QTest::newRow("signatures of the earlier raw form") << "raw signatures" << int(Outcome::NotVerified);
        QTest::newRow("the program's signature for another name") << "signature of another name" << int(Outcome::NotVerified);
    }

    void swaps()
    {
        QFETCH(QString, swap);
        QFETCH(int, failure);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = makeProgram(dir);
        TestHttpServer server;
        const QByteArray olderBuild = programWithMarker(2);
        const QByteArray console = programWithMarker(7, "the console");
        serveRelease(server, UpdateNames::Checker, 5, NewProgram, m_key);
        if (swap == QLatin1String("information as program")) {
            const QByteArray information = informationFileFor(UpdateNames::Checker, 5, NewProgram);
            server.setFile(ProgramPath, information);
            server.setFile(ProgramPath + ".sig", signFor(QStringLiteral("brivocheckerinf"), information, m_key));
        } else if (swap == QLatin1String("another program")) {
            server.setFile(ProgramPath, console);
            server.setFile(ProgramPath + ".sig", signFor(UpdateNames::Admin, console, m_key));
        } else if (swap == QLatin1String("older build")) {
            serveSigned(server, ProgramPath, olderBuild, m_key);
        } else if (swap == QLatin1String("older information")) {
            serveRelease(server, UpdateNames::Checker, 2, olderBuild, m_key);
        } else if (swap == QLatin1String("raw signatures")) {
            const QByteArray information = informationFileFor(UpdateNames::Checker, 5, NewProgram);
            server.setFile(InformationPath + ".sig", signBytesAlone(information, m_key));
            server.setFile(ProgramPath + ".sig", signBytesAlone(NewProgram, m_key));
        } else if (swap == QLatin1String("signature of another name")) {
            server.setFile(ProgramPath + ".sig", signFor(UpdateNames::Admin, NewProgram, m_key));
        }

        const UpgradeInstall result = upgrade(server, program);
        QVERIFY(!result.ok);
        QCOMPARE(int(result.failure), failure);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(fileContents(program), OldProgram);
        QCOMPARE(fileMode(program), 0750);
        // No backup was needed, and no temporary file is left.
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("BrivoChecker")});
    }

    void installFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message"); // part of the message
        QTest::addColumn<bool>("fetched");    // the program was asked for

        const int writeFailed = int(Outcome::WriteFailed);
        QTest::newRow("not on the server") << "not served" << int(Outcome::TransferFailed) << DownloadFailedText << true;
        QTest::newRow("signed by another key") << "other key" << int(Outcome::NotVerified)
                                               << QStringLiteral("서명을 확인할 수 없어 사용하지 않았습니다") << true;
        QTest::newRow("backup folder cannot be made") << "backup is a file" << writeFailed
                                                      << QStringLiteral("업데이트하지 않았습니다") << true;
        QTest::newRow("backup folder is a link") << "backup is a link" << writeFailed
                                                 << QStringLiteral("심볼릭 링크입니다") << true;
        QTest::newRow("the backup copy is a link") << "backup copy is a link" << writeFailed
                                                   << QStringLiteral("심볼릭 링크입니다") << true;
        QTest::newRow("the program is a link") << "program is a link" << writeFailed
                                               << QStringLiteral("심볼릭 링크입니다") << false;
        QTest::newRow("the program folder is a link") << "folder is a link" << writeFailed
                                                      << QStringLiteral("폴더가 심볼릭 링크입니다") << false;
    }

    // Nothing is replaced: the program keeps its bytes and mode, a link and what it points to stay
    // as they were, no stray file is left.
    void installFailures()
    {
        QFETCH(QString, situation);
        QFETCH(int, failure);
        QFETCH(QString, message);
        QFETCH(bool, fetched);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("station")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
        const QString folder = dir.filePath(QStringLiteral("station"));
        QString program = QDir(folder).filePath(UpdateNames::Checker);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeTestFile(program, OldProgram));
        QVERIFY(setFileMode(program, 0755));
        if (situation == QLatin1String("backup is a file"))
            QVERIFY(writeTestFile(QDir(folder).filePath(QStringLiteral("backup")), "not a folder"));
        if (situation == QLatin1String("backup is a link"))
            QVERIFY(QFile::link(elsewhere, QDir(folder).filePath(QStringLiteral("backup"))));
        if (situation == QLatin1String("backup copy is a link")) {
            QVERIFY(QDir(folder).mkdir(QStringLiteral("backup")));
            QVERIFY(writeTestFile(QDir(elsewhere).filePath(QStringLiteral("root-owned")), "someone else's file"));
            QVERIFY(QFile::link(QDir(elsewhere).filePath(QStringLiteral("root-owned")),
                                QDir(folder).filePath(QStringLiteral("backup/BrivoChecker"))));
        }
        if (situation == QLatin1String("program is a link")) {
            QVERIFY(QFile::rename(program, QDir(elsewhere).filePath(UpdateNames::Checker)));
            QVERIFY(QFile::link(QDir(elsewhere).filePath(UpdateNames::Checker), program));
        }
        if (situation == QLatin1String("folder is a link")) {
            QVERIFY(QFile::link(folder, dir.filePath(QStringLiteral("linked"))));
            program = dir.filePath(QStringLiteral("linked/BrivoChecker"));
        }
        const QStringList before = folderEntries(folder);
        const QStringList beforeElsewhere = folderEntries(elsewhere);

        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, 4, NewProgram, m_key);
        if (situation == QLatin1String("not served"))
            server.removeRoute(ProgramPath);
        if (situation == QLatin1String("other key"))
            server.setFile(ProgramPath + ".sig", signFor(UpdateNames::Checker, NewProgram, m_otherKey));
        const UpgradeInstall result = upgrade(server, program);
        QVERIFY(!result.ok);
        QCOMPARE(int(result.failure), failure);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        QCOMPARE(server.requests().contains(ProgramPath), fetched);
        QCOMPARE(fileContents(program), OldProgram);
        QCOMPARE(folderEntries(folder), before);
        QCOMPARE(folderEntries(elsewhere), beforeElsewhere);
        if (situation == QLatin1String("backup copy is a link"))
            QCOMPARE(fileContents(QDir(elsewhere).filePath(QStringLiteral("root-owned"))), QByteArray("someone else's file"));
    }

    // A folder this user may not write belongs to the package manager: nothing is fetched or replaced.
    void packagedInstallation()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("lib"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lib")));
        const QString program = QDir(folder).filePath(UpdateNames::Checker);
        QVERIFY(writeTestFile(program, OldProgram));
        QVERIFY(!IsPackagedInstallation(folder));
        QVERIFY(setFileMode(folder, 0555));
        const bool writable = QFileInfo(folder).isWritable();
        if (writable) {
            setFileMode(folder, 0755);
            QSKIP("this user may write a read-only folder (root)");
        }
        QVERIFY(IsPackagedInstallation(folder));

        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, 4, NewProgram, m_key);
        UpgradeInfo offered;
        offered.number = 4;
        offered.fileName = UpdateNames::Checker;
        const UpgradeInstall result = InstallUpgrade(checkerSource(server), offered, program, policyFor(m_key));
        setFileMode(folder, 0755);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, PackageManagerUpdatesText);
        QCOMPARE(server.requests(), QStringList());
        QCOMPARE(fileContents(program), OldProgram);
        QCOMPARE(folderEntries(folder), QStringList{UpdateNames::Checker});
    }

    // The utility's downloads: through the information file, never older than what is there.
    void offeredProgram_data()
    {
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("installed");
        QTest::addColumn<bool>("written");

        QTest::newRow("newer") << 4 << 3 << true;
        QTest::newRow("the same") << 3 << 3 << false;
        QTest::newRow("older") << 2 << 3 << false;
    }

    void offeredProgram()
    {
        QFETCH(int, offered);
        QFETCH(int, installed);
        QFETCH(bool, written);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(UpdateNames::Checker);
        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, offered, NewProgram, m_key);
        const UpgradeInstall result = DownloadOfferedProgram(checkerSource(server), installed, target, policyFor(m_key));
        QCOMPARE(result.ok, written);
        QCOMPARE(fileContents(target), written ? NewProgram : QByteArray("<missing>"));
        if (written) {
            QCOMPARE(fileMode(target), 0755);
        } else {
            QCOMPARE(result.failure, Outcome::Older);
            QCOMPARE(result.message, OlderVersionText(UpdateNames::Checker, offered, installed));
            QVERIFY(!server.requests().contains(ProgramPath));
        }
        QCOMPARE(folderEntries(dir.path()), written ? QStringList{UpdateNames::Checker} : QStringList());
    }

    // A program file tells its own number; one without a marker gives the fallback.
    void installedNumber()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(UpdateNames::Checker);
        QCOMPARE(InstalledUpgradeNumber(program, 3), 3);
        QVERIFY(writeTestFile(program, programWithMarker(9)));
        QCOMPARE(InstalledUpgradeNumber(program, 3), 9);
        QVERIFY(writeTestFile(program, "#!/bin/sh\n"));
        QCOMPARE(InstalledUpgradeNumber(program, 3), 3);
    }
};

QTEST_GUILESS_MAIN(TestProgramUpgrade)
#include "test_programupgrade.moc"
