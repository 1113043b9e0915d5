// Publishing and installing updates with the real brivoctl, run as a process against a local HTTP
// server: keys, signatures bound to names, releases checked against the number a program carries,
// and `update` refusing every swap, staying flat in memory whatever the server sends, ending at
// once on a signal and working only in a folder its user alone may write.
#include "TestFiles.h"
#include "ProgramRun.h"
#include "IniFile.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"
#include "UpgradeInfo.h"
#include "Version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Run = ProgramRun;

Run brivoctl(const QStringList &arguments)
{
    return runProgram(QStringLiteral(BRIVOCTL_PATH), arguments);
}

// brivoctl with its peak memory: the kernel's high-water mark of its resident set (VmHWM), read
// while it runs. (The rusage of a waited-for child would also count the memory of this process,
// which it started from.)
struct MeasuredRun
{
    Run run;
    long peakKiB = 0;
};

long residentHighWaterKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

MeasuredRun measuredBrivoctl(const QStringList &arguments)
{
    MeasuredRun measured;
    QProcess process;
    process.start(QStringLiteral(BRIVOCTL_PATH), arguments);
    if (!process.waitForStarted())
        return measured;
    process.closeWriteChannel();
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(2) && clock.elapsed() < 120000)
        measured.peakKiB = std::max(measured.peakKiB, residentHighWaterKiB(pid));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return measured;
    }
    measured.run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    measured.run.out = QString::fromUtf8(process.readAllStandardOutput());
    measured.run.err = QString::fromUtf8(process.readAllStandardError());
    return measured;
}

// Everything `brivoctl release` wrote into `folder`, served as the update server serves it.
void serveFolder(TestHttpServer &server, const QString &folder)
{
    for (const QString &sub : {QStringLiteral("upfile"), QStringLiteral("update")}) {
        for (const QString &name : QDir(QDir(folder).filePath(sub)).entryList(QDir::Files))
            server.setFile(QLatin1Char('/') + sub + QLatin1Char('/') + name,
                           fileContents(QDir(folder).filePath(sub + QLatin1Char('/') + name)));
    }
}

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

const QByteArray InstalledStation = programWithMarker(ZB_CHECKER_UPGRADE_NUMBER, "the station as installed\n");
const QByteArray NextStation = programWithMarker(ZB_CHECKER_UPGRADE_NUMBER + 1, QByteArray(200000, '#'));

} // namespace

class TestPublishing : public QObject
{
    Q_OBJECT

private:
    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;

    // A station's program folder, owner-only, with the installed station and the servers set.
    void stationFolder(const QTemporaryDir &dir, const QString &server, const QString &publicKey)
    {
        QVERIFY(setFileMode(dir.path(), 0700));
        const QString program = dir.filePath(UpdateNames::Checker);
        QVERIFY(writeTestFile(program, InstalledStation));
        QVERIFY(setFileMode(program, 0750));
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(IniFile::writeValue(conf, QStringLiteral("SITE"), QStringLiteral("UPGRADESERVER"), server));
        QVERIFY(IniFile::writeValue(conf, QStringLiteral("SITE"), QStringLiteral("UPDATEPUBKEY"), publicKey));
    }

    QStringList update(const QTemporaryDir &dir, const QStringList &more = {})
    {
        return QStringList{QStringLiteral("update"), UpdateNames::Checker, QStringLiteral("--dir"), dir.path()} + more;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
        QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
    }

    // The private key stays its owner's and is never replaced; what sign writes verifies for the
    // name the file is published under.
    void keygenAndSign()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString keyFile = dir.filePath(QStringLiteral("update.key"));
        Run run = brivoctl({"keygen", "--out", keyFile});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("^UPDATEPUBKEY\\t([A-Za-z0-9+/]{43}=)\\n$")).match(run.out);
        QVERIFY2(printed.hasMatch(), qPrintable(run.out));
        const QString publicKey = printed.captured(1);
        QCOMPARE(fileMode(keyFile), 0600);
        const QByteArray privateKey = fileContents(keyFile);
        QVERIFY(privateKey.startsWith("-----BEGIN PRIVATE KEY-----"));

        const QString program = dir.filePath(QStringLiteral("BrivoChecker"));
        const QByteArray body = "#!/bin/sh\necho 3\n";
        QVERIFY(writeTestFile(program, body));
        const QString signatureFile = program + QStringLiteral(".sig");
        QString error;
        for (const QString &name : {QString(), QStringLiteral("brivocheckerinf")}) {
            const QStringList named = name.isEmpty() ? QStringList() : QStringList{QStringLiteral("--name"), name};
            run = brivoctl(QStringList{"sign", program, "--key", keyFile} + named);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(run.out, signatureFile + QStringLiteral("\n"));
            const QByteArray signature = fileContents(signatureFile);
            QCOMPARE(signature.size(), 64);
            const QString published = name.isEmpty() ? UpdateNames::Checker : name;
            QVERIFY2(VerifyUpdate(published, sha256Of(body), signature, publicKey, &error), qPrintable(error));
            QVERIFY(!VerifyUpdate(published == name ? UpdateNames::Checker : QStringLiteral("brivocheckerinf"),
                                  sha256Of(body), signature, publicKey, &error));
        }
        const QByteArray signature = fileContents(signatureFile);

        // Targets that must not be written: a link, a FIFO.
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeTestFile(elsewhere, "someone else's"));
        const QString linked = dir.filePath(QStringLiteral("linked.key"));
        QVERIFY(QFile::link(elsewhere, linked));
        const QString fifoProgram = dir.filePath(QStringLiteral("BrivoAdmin"));
        QVERIFY(writeTestFile(fifoProgram, body));
        QCOMPARE(::mkfifo(QFile::encodeName(fifoProgram + QStringLiteral(".sig")).constData(), 0600), 0);

        const struct {
            QStringList arguments;
            int status;
            QString message;
        } failures[] = {
            {{"keygen", "--out", keyFile}, 1, QStringLiteral("이미 있습니다")},
            {{"keygen", "--out", dir.filePath(QStringLiteral("missing/update.key"))}, 1, QStringLiteral("폴더가 없습니다")},
            {{"keygen", "--out", linked}, 1, QStringLiteral("심볼릭 링크입니다")},
            {{"keygen"}, 2, QStringLiteral("keygen needs --out")},
            {{"sign", program}, 2, QStringLiteral("sign needs --key")},
            {{"sign", program, "--key", keyFile, "--name", ""}, 2, QStringLiteral("--name needs")},
            {{"sign", program, "--key", keyFile, "--name", "upfile/BrivoChecker"}, 1, QStringLiteral("이름이 될 수 없습니다")},
            {{"sign", program, "--key", dir.filePath(QStringLiteral("missing.key"))}, 1, QStringLiteral("파일이 없습니다")},
            {{"sign", dir.filePath(QStringLiteral("missing")), "--key", keyFile}, 1, QStringLiteral("파일이 없습니다")},
            {{"sign", program, "--key", program}, 1, QStringLiteral("서명 키를 읽을 수 없습니다")},
            {{"sign", fifoProgram, "--key", keyFile}, 1, QStringLiteral("FIFO")},
        };
        for (const auto &failure : failures) {
            run = brivoctl(failure.arguments);
            QCOMPARE(run.exitCode, failure.status);
            QVERIFY2(run.err.contains(failure.message), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
        // Nothing a failure touched: the first key, the signature, the link and what it points to.
        QCOMPARE(fileContents(keyFile), privateKey);
        QCOMPARE(fileMode(keyFile), 0600);
        QCOMPARE(fileContents(signatureFile), signature);
        QCOMPARE(fileContents(elsewhere), QByteArray("someone else's"));
        QVERIFY(QFileInfo(linked).isSymLink());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing.sig"))));
        QCOMPARE(folderEntries(dir.path()),
                 (QStringList{"BrivoAdmin", "BrivoAdmin.sig", "BrivoChecker", "BrivoChecker.sig", "elsewhere", "linked.key",
                              "update.key"}));
    }

    void release_data()
    {
        QTest::addColumn<QString>("program"); // a built program's path, or a name for a file made here
        QTest::addColumn<int>("carried");     // the marker of a file made here; 0: none
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("information");
        QTest::addColumn<QString>("refusal"); // part of the message; empty: released

        QTest::newRow("the built station") << QStringLiteral(BRIVOCHECKER_PATH) << 0 << ZB_CHECKER_UPGRADE_NUMBER
                                           << "brivocheckerinf" << QString();
        QTest::newRow("the built console") << QStringLiteral(BRIVOADMIN_PATH) << 0 << ZB_ADMIN_UPGRADE_NUMBER
                                           << "brivoadmininf" << QString();
        QTest::newRow("the built utility") << QStringLiteral(ZELVOUTIL_PATH) << 0 << ZB_UTIL_UPGRADE_NUMBER
                                           << "zelvoutil.inf" << QString();
        QTest::newRow("the built station under the next number") << QStringLiteral(BRIVOCHECKER_PATH) << 0
                                                                 << ZB_CHECKER_UPGRADE_NUMBER + 1 << "brivocheckerinf"
                                                                 << QStringLiteral("업그레이드 번호는 %1입니다").arg(ZB_CHECKER_UPGRADE_NUMBER);
        QTest::newRow("a new build") << "BrivoChecker" << 7 << 7 << "brivocheckerinf" << QString();
        QTest::newRow("a build of another number") << "BrivoChecker" << 6 << 7 << "brivocheckerinf"
                                                   << QStringLiteral("업그레이드 번호는 6입니다");
        QTest::newRow("no marker") << "BrivoChecker" << 0 << 7 << "brivocheckerinf" << QStringLiteral("찾을 수 없습니다");
        QTest::newRow("not one of the programs") << "Setup" << 7 << 7 << "" << QStringLiteral("출시할 수 있는 프로그램이 아닙니다");
        QTest::newRow("brivoctl itself") << QStringLiteral(BRIVOCTL_PATH) << 0 << 1 << ""
                                         << QStringLiteral("출시할 수 있는 프로그램이 아닙니다");
    }

    // The server layout of a release, each file signed for its own name; nothing at all when refused.
    void release()
    {
        QFETCH(QString, program);
        QFETCH(int, carried);
        QFETCH(int, number);
        QFETCH(QString, information);
        QFETCH(QString, refusal);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString keyFile = dir.filePath(QStringLiteral("update.key"));
        QVERIFY(writeTestFile(keyFile, m_key.privateKeyPem));
        QString path = program;
        if (!QFileInfo(program).isAbsolute()) {
            path = dir.filePath(program);
            QVERIFY(writeTestFile(path, carried ? programWithMarker(carried) : QByteArray("#!/bin/sh\n")));
        }
        const QString out = dir.filePath(QStringLiteral("srv"));
        const Run run = brivoctl({"release", path, "--number", QString::number(number), "--key", keyFile, "--out", out});
        if (!refusal.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString name = QFileInfo(path).fileName();
        const QString programCopy = QDir(out).filePath(QStringLiteral("upfile/") + name);
        const QString informationFile = QDir(out).filePath(QStringLiteral("update/") + information);
        QCOMPARE(run.out, QStringList({programCopy, programCopy + ".sig", informationFile, informationFile + ".sig"}).join('\n') + '\n');
        const QByteArray bytes = fileContents(path);
        QVERIFY(fileContents(programCopy) == bytes);
        UpgradeInfo info;
        QString error;
        QVERIFY2(UpgradeInfo::parse(fileContents(informationFile), &info, &error), qPrintable(error));
        QCOMPARE(info.number, number);
        QCOMPARE(info.fileName, name);
        QCOMPARE(info.size, qint64(bytes.size()));
        QCOMPARE(info.sha256, sha256Of(bytes));
        QVERIFY2(VerifyUpdate(name, sha256Of(bytes), fileContents(programCopy + ".sig"), m_key.publicKeyText(), &error),
                 qPrintable(error));
        QVERIFY2(VerifyUpdate(information, sha256Of(fileContents(informationFile)), fileContents(informationFile + ".sig"),
                              m_key.publicKeyText(), &error),
                 qPrintable(error));
    }

    void releaseUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no number") << QStringList{"release", "BrivoChecker", "--key", "k", "--out", "o"};
        QTest::newRow("number zero") << QStringList{"release", "BrivoChecker", "--number", "0", "--key", "k", "--out", "o"};
        QTest::newRow("number not a number") << QStringList{"release", "BrivoChecker", "--number", "4a", "--key", "k", "--out", "o"};
        QTest::newRow("no key") << QStringList{"release", "BrivoChecker", "--number", "4", "--out", "o"};
        QTest::newRow("no out") << QStringList{"release", "BrivoChecker", "--number", "4", "--key", "k"};
        QTest::newRow("no program") << QStringList{"release", "--number", "4", "--key", "k", "--out", "o"};
    }

    void releaseUsage()
    {
        QFETCH(QStringList, arguments);
        const Run run = brivoctl(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Usage: brivoctl")), qPrintable(run.err));
    }

    // What release publishes, update installs; the installed program then carries the new number,
    // so the same release is never offered again.
    void releaseThenUpdate()
    {
        QTemporaryDir publisher;
        QVERIFY(publisher.isValid());
        const QString keyFile = publisher.filePath(QStringLiteral("update.key"));
        QVERIFY(writeTestFile(keyFile, m_key.privateKeyPem));
        const QString build = publisher.filePath(UpdateNames::Checker);
        QVERIFY(writeTestFile(build, NextStation));
        const QString next = QString::number(ZB_CHECKER_UPGRADE_NUMBER + 1);
        Run run = brivoctl({"release", build, "--number", next, "--key", keyFile, "--out", publisher.filePath("srv")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        TestHttpServer server;
        serveFolder(server, publisher.filePath(QStringLiteral("srv")));

        QTemporaryDir station;
        QVERIFY(station.isValid());
        stationFolder(station, server.baseUrl(), m_key.publicKeyText());
        const QString installed = QString::number(ZB_CHECKER_UPGRADE_NUMBER);
        run = brivoctl(update(station));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("updated\t%1\t%2\n").arg(installed, next));
        QCOMPARE(fileContents(station.filePath(UpdateNames::Checker)), NextStation);
        QCOMPARE(fileMode(station.filePath(UpdateNames::Checker)), 0750);
        QCOMPARE(fileContents(station.filePath(QStringLiteral("backup/BrivoChecker"))), InstalledStation);

        run = brivoctl(update(station));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("up-to-date\t%1\n").arg(next));
        run = brivoctl(update(station, {QStringLiteral("--check")}));
        QCOMPARE(run.out, QStringLiteral("installed\t%1\noffered\t%1\n").arg(next));
    }

    void update_data()
    {
        QTest::addColumn<QString>("served"); // what the server holds
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // part of the message; empty: nothing on stderr

        const QString own = QString::number(ZB_CHECKER_UPGRADE_NUMBER);
        const QString newer = QString::number(ZB_CHECKER_UPGRADE_NUMBER + 1);
        const QStringList check{QStringLiteral("--check")};
        QTest::newRow("check offers a newer one") << "next" << check << 0 << "installed\t" + own + "\noffered\t" + newer + "\n"
                                                  << QString();
        QTest::newRow("check when up to date") << "same" << check << 0 << "installed\t" + own + "\noffered\t" + own + "\n"
                                               << QString();
        QTest::newRow("up to date") << "same" << QStringList() << 0 << "up-to-date\t" + own + "\n" << QString();
        QTest::newRow("an older release is no update") << "older" << QStringList() << 0 << "up-to-date\t" + own + "\n"
                                                       << QString();
        QTest::newRow("updated") << "next" << QStringList() << 0 << "updated\t" + own + "\t" + newer + "\n" << QString();
        QTest::newRow("program signed by another key") << "other key" << QStringList() << 1 << QString()
                                                       << QStringLiteral("서명");
        QTest::newRow("the information file as the program") << "information as program" << QStringList() << 1 << QString()
                                                             << QStringLiteral("업그레이드 정보 파일에 적힌 파일과 다릅니다");
        QTest::newRow("the console under the station's name") << "console" << QStringList() << 1 << QString()
                                                               << QStringLiteral("업그레이드 정보 파일에 적힌 파일과 다릅니다");
        QTest::newRow("information file missing") << "nothing" << QStringList() << 1 << QString()
                                                  << QStringLiteral("서버에 파일이 없거나");
        QTest::newRow("no update server") << "no server" << QStringList() << 1 << QString()
                                          << QStringLiteral("업데이트 서버가 설정되지 않았습니다.");
    }

    void update()
    {
        QFETCH(QString, served);
        QFETCH(QStringList, more);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);

        TestHttpServer server;
        const int own = ZB_CHECKER_UPGRADE_NUMBER;
        if (served == QLatin1String("next") || served == QLatin1String("other key"))
            serveRelease(server, UpdateNames::Checker, own + 1, NextStation, m_key);
        if (served == QLatin1String("same"))
            serveRelease(server, UpdateNames::Checker, own, InstalledStation, m_key);
        if (served == QLatin1String("older"))
            serveRelease(server, UpdateNames::Checker, own - 1, programWithMarker(own - 1), m_key);
        if (served == QLatin1String("other key"))
            server.setFile("/upfile/BrivoChecker.sig", signFor(UpdateNames::Checker, NextStation, m_otherKey));
        if (served == QLatin1String("information as program")) {
            serveRelease(server, UpdateNames::Checker, own + 1, NextStation, m_key);
            serveSigned(server, "/upfile/BrivoChecker", informationFileFor(UpdateNames::Checker, own + 1, NextStation), m_key);
        }
        if (served == QLatin1String("console")) {
            const QByteArray console = programWithMarker(own + 1, "the console");
            serveRelease(server, UpdateNames::Checker, own + 1, NextStation, m_key);
            server.setFile("/upfile/BrivoChecker", console);
            server.setFile("/upfile/BrivoChecker.sig", signFor(UpdateNames::Admin, console, m_key));
        }

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        stationFolder(dir, served == QLatin1String("no server") ? QString() : server.baseUrl(), m_key.publicKeyText());
        const Run run = brivoctl(update(dir, more));
        QCOMPARE(run.exitCode, status);
        QCOMPARE(run.out, out);
        if (err.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        const bool replaced = out.startsWith(QLatin1String("updated"));
        QCOMPARE(fileContents(dir.filePath(UpdateNames::Checker)), replaced ? NextStation : InstalledStation);
        QCOMPARE(fileMode(dir.filePath(UpdateNames::Checker)), 0750);
        const QStringList after = replaced ? QStringList{"BrivoChecker", "backup", "zelvobrivo.conf"}
                                           : QStringList{"BrivoChecker", "zelvobrivo.conf"};
        QCOMPARE(folderEntries(dir.path()), after);
    }

    // The folder's settings name the server and the key: only a folder the user running brivoctl
    // owns and no one else may write is updated.
    void updateFolderRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("writable by everyone") << "0777" << QStringLiteral("다른 사용자도 쓸 수 있어");
        QTest::newRow("writable by the group") << "0770" << QStringLiteral("다른 사용자도 쓸 수 있어");
        QTest::newRow("sticky and writable by everyone") << "1777" << QStringLiteral("다른 사용자도 쓸 수 있어");
        QTest::newRow("another user's folder") << "owner" << QStringLiteral("다른 사용자의 것이어서");
        QTest::newRow("a link to the folder") << "link" << QStringLiteral("심볼릭 링크입니다");
    }

    void updateFolderRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);

        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, ZB_CHECKER_UPGRADE_NUMBER + 1, NextStation, m_key);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        stationFolder(dir, server.baseUrl(), m_key.publicKeyText());
        QString folder = dir.path();
        QTemporaryDir links;
        if (situation == QLatin1String("owner")) {
            const passwd *nobody = ::getpwnam("nobody");
            if (::geteuid() != 0 || !nobody)
                QSKIP("only root gives a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (situation == QLatin1String("link")) {
            folder = links.filePath(QStringLiteral("station"));
            QVERIFY(QFile::link(dir.path(), folder));
        } else {
            QVERIFY(setFileMode(folder, situation.toInt(nullptr, 8)));
        }
        for (const QStringList &more : {QStringList(), QStringList{QStringLiteral("--check")}}) {
            const Run run = brivoctl(QStringList{"update", "BrivoChecker", "--dir", folder} + more);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
        QCOMPARE(server.requests(), QStringList());
        QCOMPARE(fileContents(dir.filePath(UpdateNames::Checker)), InstalledStation);
        QCOMPARE(folderEntries(dir.path()), (QStringList{"BrivoChecker", "zelvobrivo.conf"}));
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), ::geteuid(), ::getegid()), 0);
    }

    // A folder this user may not write is the package manager's: nothing fetched or replaced.
    void updatePackagedInstallation()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TestHttpServer server;
        stationFolder(dir, server.baseUrl(), m_key.publicKeyText());
        QVERIFY(setFileMode(dir.path(), 0555));
        const bool writable = QFileInfo(dir.path()).isWritable();
        Run run;
        if (!writable)
            run = brivoctl(update(dir));
        setFileMode(dir.path(), 0700);
        if (writable)
            QSKIP("this user may write a read-only folder (root)");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("이 컴퓨터에서는 시스템의 패키지 관리자가 프로그램을 업데이트합니다.")),
                 qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(server.requests(), QStringList());
        QCOMPARE(folderEntries(dir.path()), (QStringList{"BrivoChecker", "zelvobrivo.conf"}));
    }

    void memory_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<qint64>("bodyMiB");

        QTest::newRow("program over the cap, no length announced") << "/upfile/BrivoChecker" << false << qint64(160);
        QTest::newRow("program over the cap, length announced") << "/upfile/BrivoChecker" << true << qint64(160);
        QTest::newRow("information file of gigabytes") << "/update/brivocheckerinf" << false << qint64(6000);
    }

    // A body over the cap, with or without Content-Length: refused, nothing replaced or left behind,
    // and brivoctl's peak memory stays near its idle figure (a body held in memory would add the cap).
    void memory()
    {
        QFETCH(QString, route);
        QFETCH(bool, announced);
        QFETCH(qint64, bodyMiB);

        constexpr int CapMiB = 128;
        TestHttpServer server;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        stationFolder(dir, server.baseUrl(), m_key.publicKeyText());
        QVERIFY(IniFile::writeValue(dir.filePath(QStringLiteral("zelvobrivo.conf")), QStringLiteral("SITE"),
                                    QStringLiteral("MAXDOWNLOADMB"), QString::number(CapMiB)));

        // Idle: the same command answered by a small release it need not take.
        serveRelease(server, UpdateNames::Checker, ZB_CHECKER_UPGRADE_NUMBER, InstalledStation, m_key);
        const MeasuredRun idle = measuredBrivoctl(update(dir));
        QCOMPARE(idle.run.exitCode, 0);
        QVERIFY(idle.peakKiB > 0);

        // The information file names a program exactly as large as the cap; the server sends more.
        UpgradeInfo info;
        info.number = ZB_CHECKER_UPGRADE_NUMBER + 1;
        info.fileName = UpdateNames::Checker;
        info.size = qint64(CapMiB) * 1024 * 1024;
        info.sha256 = sha256Of("whatever the server sends");
        serveSigned(server, "/update/brivocheckerinf", info.toText(), m_key);
        TestHttpServer::Response huge;
        huge.generatedSize = bodyMiB * 1024 * 1024;
        huge.announceLength = announced;
        server.setRoute(route, huge);

        const MeasuredRun measured = measuredBrivoctl(update(dir));
        QCOMPARE(measured.run.exitCode, 1);
        QVERIFY2(measured.run.err.contains(QStringLiteral("허용된 크기")), qPrintable(measured.run.err));
        QCOMPARE(fileContents(dir.filePath(UpdateNames::Checker)), InstalledStation);
        QCOMPARE(folderEntries(dir.path()), (QStringList{"BrivoChecker", "zelvobrivo.conf"}));
        const long aboveIdleKiB = measured.peakKiB - idle.peakKiB;
        qInfo("peak %ld KiB, idle %ld KiB, %ld KiB above idle", measured.peakKiB, idle.peakKiB, aboveIdleKiB);
        QVERIFY2(aboveIdleKiB < 64 * 1024, qPrintable(QStringLiteral("%1 KiB above idle").arg(aboveIdleKiB)));
    }

    void interrupted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A signal during a stalled download ends brivoctl at once with status 1; the partial file is
    // removed and the program is as it was.
    void interrupted()
    {
        QFETCH(int, signal);

        TestHttpServer server;
        serveRelease(server, UpdateNames::Checker, ZB_CHECKER_UPGRADE_NUMBER + 1, NextStation, m_key);
        TestHttpServer::Response stalled{200, NextStation};
        stalled.truncateAt = NextStation.size() / 2;
        stalled.stall = true;
        server.setRoute("/upfile/BrivoChecker", stalled);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        stationFolder(dir, server.baseUrl(), m_key.publicKeyText());

        QProcess process;
        process.start(QStringLiteral(BRIVOCTL_PATH), update(dir));
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(folderEntries(dir.path()).size() == 3, 20000); // the partial file beside the program
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(10000));
        qInfo("brivoctl ended %lld ms after the signal", clock.elapsed());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("중단되었습니다")));
        QCOMPARE(fileContents(dir.filePath(UpdateNames::Checker)), InstalledStation);
        QCOMPARE(folderEntries(dir.path()), (QStringList{"BrivoChecker", "zelvobrivo.conf"}));
    }
};

QTEST_GUILESS_MAIN(TestPublishing)
#include "test_publishing.moc"
