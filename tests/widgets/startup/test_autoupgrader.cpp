// The automatic upgrade against a local HTTP server: the check, the question, the verified
// download, the backup and replacement of the program file, the restart and what is reported.
#include "AutoUpgrader.h"
#include "NetworkLookup.h"
#include "SignedDownload.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestUpdates.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both programs come from programWithMarker with different markers, the new one with an extra
// line, so reading the file back tells which one is in place.
const QByteArray OldProgram = programWithMarker(1);
const QByteArray NewProgram = programWithMarker(5, "echo new version, somewhat longer than the old one\n");
// Read, write and execute for the owner, read and execute for the group, nothing for others;
// upgrade() checks the file keeps exactly these.
const QFileDevice::Permissions ProgramMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup;

// What the upgrader showed and started.
struct Seen
{
    QStringList questions; // caption + "|" + text
    QStringList messages;  // caption + "|" + text
    QString startedProgram;
    QStringList startedArguments;
    // Calls of the start hook; the last program and arguments are kept above.
    int starts = 0;
    // Calls of the quit hook, counted only when a restart went ahead.
    int quits = 0;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing program compares unequal to both
    // program contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAutoUpgrader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void upgrade_data();
    void upgrade();
    void destroyedWhileChecking();
    void destroyedDuringAStalledDownload();
    void whatIsReported_data();
    void whatIsReported();
    void setupNeedsTheUpgradeServer();
    void setupChecksTheProgramsOwnAddresses();

private:
    // The program file "BrivoAdmin" in a fresh folder, mode ProgramMode.
    QString makeProgram(const QTemporaryDir &folder);
    // Signs with m_key when valid and with m_otherKey otherwise; the upgrader is only given
    // m_key's public key, so the other key plays a bad signature.
    void serveSigned(const QString &path, const QByteArray &body, bool validSignature);
    AutoUpgrader::Options optionsFor(const QString &programPath, int ownNumber);
    // Starts and waits for the upgrader's end.
    void run(AutoUpgrader &upgrader);

    UpdateKeyPair m_key;
    UpdateKeyPair m_otherKey;
    // A new server per test function, made in init and released in cleanup.
    std::unique_ptr<TestHttpServer> m_server;
    Seen m_seen;
    // The answer the question hook gives; m_startSucceeds is what the start hook returns.
    bool m_answer = false;
    bool m_startSucceeds = true;
};

void TestAutoUpgrader::initTestCase()
{
    QString error;
    // Both key pairs are generated once and shared by every test function and data row.
    QVERIFY2(GenerateUpdateKey(&m_key, &error), qPrintable(error));
    QVERIFY2(GenerateUpdateKey(&m_otherKey, &error), qPrintable(error));
}

void TestAutoUpgrader::init()
{
    m_server = std::make_unique<TestHttpServer>();
    m_seen = Seen();
    m_answer = false;
    m_startSucceeds = true;
    // The hooks record every question, message, start and quit instead of showing dialogs or
    // starting processes; they are installed globally through the static setHooks and cleared in
    // cleanup.
    AutoUpgrader::Hooks hooks;
    hooks.question = [this](const QString &caption, const QString &text) {
        m_seen.questions << caption + QLatin1Char('|') + text;
        return m_answer;
    };
    hooks.message = [this](const QString &caption, const QString &text) {
        m_seen.messages << caption + QLatin1Char('|') + text;
    };
    hooks.start = [this](const QString &program, const QStringList &arguments) {
        ++m_seen.starts;
        m_seen.startedProgram = program;
        m_seen.startedArguments = arguments;
        return m_startSucceeds;
    };
    hooks.quit = [this] { ++m_seen.quits; };
    AutoUpgrader::setHooks(hooks);
}

void TestAutoUpgrader::cleanup()
{
    // Empty hooks are installed before the server goes, so no recorder outlives the test function.
    AutoUpgrader::setHooks({});
    m_server.reset();
}

QString TestAutoUpgrader::makeProgram(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(UpdateNames::Admin);
    QFile file(path);
    // An empty path signals that the file could not be written; upgrade() checks for it.
    if (!file.open(QIODevice::WriteOnly) || file.write(OldProgram) != OldProgram.size())
        return {};
    file.close();
    // The mode is set after closing, on the finished file.
    file.setPermissions(ProgramMode);
    return path;
}

void TestAutoUpgrader::serveSigned(const QString &path, const QByteArray &body, bool validSignature)
{
    ::serveSigned(*m_server, path, body, validSignature ? m_key : m_otherKey);
}

AutoUpgrader::Options TestAutoUpgrader::optionsFor(const QString &programPath, int ownNumber)
{
    SiteSettings site;
    site.upgradeServer = m_server->baseUrl();
    AutoUpgrader::Options options;
    options.programPath = programPath;
    options.ownNumber = ownNumber;
    // The source is derived from the program's file name and the site's upgrade server; value()
    // takes the result as present.
    options.source = UpgradeSourceFor(QFileInfo(programPath).fileName(), site).value();
    options.policy.publicKey = m_key.publicKeyText();
    // A 2 s stall limit and 4 s file deadlines keep failing rows short;
    // destroyedDuringAStalledDownload raises them.
    options.policy.stallTimeoutMs = 2000;
    options.policy.smallFileDeadlineMs = options.policy.fileDeadlineMs = 4000;
    return options;
}

void TestAutoUpgrader::run(AutoUpgrader &upgrader)
{
    // The spy exists before start, so a finished signal emitted while starting is still caught.
    QSignalSpy finished(&upgrader, &AutoUpgrader::finished);
    upgrader.start();
    // The row fails if the upgrader has not finished within 30 s.
    QVERIFY(finished.wait(30000));
}

void TestAutoUpgrader::upgrade_data()
{
    QTest::addColumn<bool>("infoServed");
    QTest::addColumn<bool>("infoSignatureValid");
    QTest::addColumn<QString>("infoProgram"); // the program the information file names
    QTest::addColumn<int>("offeredNumber");
    QTest::addColumn<int>("ownNumber");
    QTest::addColumn<bool>("programServed");
    QTest::addColumn<bool>("programSignatureValid");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("reportTransferFailures");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<QString>("message"); // "": none; "*": some message; otherwise exactly this text

    // The exact message the utility shows for an unreported transfer failure, with its caption.
    const QString failed = QStringLiteral("오류|") + DownloadFailedText;
    //                                     info   infoSig  names  offered own  program progSig answer report start  asked  replaced restarted message
    QTest::newRow("higher number, yes") << true << true << UpdateNames::Admin << 5 << 1 << true << true << true << false << true << true << true << true << QString();
    QTest::newRow("higher number, no") << true << true << UpdateNames::Admin << 5 << 1 << true << true << false << false << true << true << false << false << QString();
    // An offered number equal to or below the own number asks nothing and touches nothing.
    QTest::newRow("own number equal") << true << true << UpdateNames::Admin << 3 << 3 << true << true << true << false << true << false << false << false << QString();
    QTest::newRow("own number higher") << true << true << UpdateNames::Admin << 3 << 4 << true << true << true << false << true << false << false << false << QString();
    QTest::newRow("program signed by another key") << true << true << UpdateNames::Admin << 5 << 1 << true << false << true << false << true << true << false << false << QStringLiteral("*");
    QTest::newRow("program signed by another key, utility") << true << true << UpdateNames::Admin << 5 << 1 << true << false << true << true << true << true << false << false << QStringLiteral("*");
    // A bad signature or a file naming another program is reported even without
    // reportTransferFailures; a missing file is reported only with it.
    QTest::newRow("information file signed by another key") << true << false << UpdateNames::Admin << 5 << 1 << true << true << true << false << true << false << false << false << QStringLiteral("*");
    QTest::newRow("information file for another program") << true << true << UpdateNames::Checker << 5 << 1 << true << true << true << false << true << false << false << false << QStringLiteral("*");
    QTest::newRow("information file missing") << false << true << UpdateNames::Admin << 5 << 1 << true << true << true << false << true << false << false << false << QString();
    QTest::newRow("information file missing, utility") << false << true << UpdateNames::Admin << 5 << 1 << true << true << true << true << true << false << false << false << failed;
    QTest::newRow("program file missing") << true << true << UpdateNames::Admin << 5 << 1 << false << true << true << false << true << true << false << false << QString();
    QTest::newRow("program file missing, utility") << true << true << UpdateNames::Admin << 5 << 1 << false << true << true << true << true << true << false << false << failed;
    // The file is replaced but the new program fails to start: no quit, one message, and no
    // aborted signal since the replacement happened.
    QTest::newRow("new program does not start") << true << true << UpdateNames::Admin << 5 << 1 << true << true << true << false << false << true << true << false << QStringLiteral("*");
}

void TestAutoUpgrader::upgrade()
{
    QFETCH(bool, infoServed);
    QFETCH(bool, infoSignatureValid);
    QFETCH(QString, infoProgram);
    QFETCH(int, offeredNumber);
    QFETCH(int, ownNumber);
    QFETCH(bool, programServed);
    QFETCH(bool, programSignatureValid);
    QFETCH(bool, answer);
    QFETCH(bool, reportTransferFailures);
    QFETCH(bool, startSucceeds);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    QFETCH(bool, restarted);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = makeProgram(folder);
    QVERIFY(!programPath.isEmpty());

    // Information files are served under /update/ and program files under /upfile/, by name.
    const QString infoPath = QStringLiteral("/update/") + InformationFileName(UpdateNames::Admin);
    if (infoServed)
        serveSigned(infoPath, informationFileFor(infoProgram, offeredNumber, NewProgram), infoSignatureValid);
    if (programServed)
        serveSigned(QStringLiteral("/upfile/") + UpdateNames::Admin, NewProgram, programSignatureValid);
    m_answer = answer;
    m_startSucceeds = startSucceeds;

    AutoUpgrader::Options options = optionsFor(programPath, ownNumber);
    options.restartArguments = {QStringLiteral("/+afterupgrade")};
    options.reportTransferFailures = reportTransferFailures;
    AutoUpgrader upgrader(options);
    QSignalSpy progress(&upgrader, &AutoUpgrader::progress);
    QSignalSpy aborted(&upgrader, &AutoUpgrader::aborted);
    run(upgrader);

    // The question names the offered number.
    if (asked) {
        QCOMPARE(m_seen.questions,
                 QStringList{QStringLiteral("출시 안내|새 버전(%1)이 출시되었습니다.\r\n지금 업데이트하시겠습니까?").arg(offeredNumber)});
    } else {
        QCOMPARE(m_seen.questions, QStringList());
    }

    // The program file and its backup.
    const QString backupPath = folder.filePath(QStringLiteral("backup/") + UpdateNames::Admin);
    // The program file holds the new bytes only when a replacement happened.
    QCOMPARE(readAll(programPath), replaced ? NewProgram : OldProgram);
    // Owner, group and others; the "user" flags depend on who runs the test.
    QCOMPARE(QFileInfo(programPath).permissions() & QFileDevice::Permissions(0x7077), ProgramMode);
    if (replaced)
        QCOMPARE(readAll(backupPath), OldProgram);
    else
        QVERIFY(!QFileInfo::exists(backupPath));

    // The restart: the replaced file with the restart arguments, then this program ends.
    if (replaced) {
        QCOMPARE(m_seen.starts, 1);
        QCOMPARE(m_seen.startedProgram, programPath);
        QCOMPARE(m_seen.startedArguments, QStringList{QStringLiteral("/+afterupgrade")});
        QVERIFY(!progress.isEmpty());
        // The last progress value reported is 100.
        QCOMPARE(progress.last().at(0).toInt(), 100);
    } else {
        QCOMPARE(m_seen.starts, 0);
    }
    QCOMPARE(m_seen.quits, restarted ? 1 : 0);
    // An upgrade that began (the question) and did not take over reports its end.
    QCOMPARE(aborted.size(), asked && !replaced ? 1 : 0);

    if (message.isEmpty()) {
        QCOMPARE(m_seen.messages, QStringList());
    } else if (message == QLatin1String("*")) {
        QCOMPARE(m_seen.messages.size(), 1);
        QVERIFY(!m_seen.messages.first().section(QLatin1Char('|'), 1).isEmpty());
    } else {
        QCOMPARE(m_seen.messages, QStringList{message});
    }
}

void TestAutoUpgrader::destroyedWhileChecking()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = makeProgram(folder);
    serveSigned(QStringLiteral("/update/") + InformationFileName(UpdateNames::Admin),
                informationFileFor(UpdateNames::Admin, 9, NewProgram), true);
    m_answer = true;

    // The owner goes away at once, as a login window closed before the check came back.
    auto *upgrader = new AutoUpgrader(optionsFor(programPath, 1));
    upgrader->start();
    // The upgrader is deleted right after start, before any reply can arrive.
    delete upgrader;
    // Events are processed so any queued reply or callback would run now; none may reach the
    // question or the file.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(m_seen.questions, QStringList());
    QCOMPARE(readAll(programPath), OldProgram);
}

// The window closes (or a signal ends the program) while the program's download hangs: the
// upgrader goes at once, with the partial file removed and the program as it was.
void TestAutoUpgrader::destroyedDuringAStalledDownload()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = makeProgram(folder);
    serveSigned(QStringLiteral("/update/") + InformationFileName(UpdateNames::Admin),
                informationFileFor(UpdateNames::Admin, 5, NewProgram), true);
    TestHttpServer::Response stalled{200, NewProgram};
    // The server sends half the program and then stops sending without closing.
    stalled.truncateAt = NewProgram.size() / 2;
    stalled.stall = true;
    m_server->setRoute(QStringLiteral("/upfile/") + UpdateNames::Admin, stalled);
    m_answer = true;

    AutoUpgrader::Options options = optionsFor(programPath, 1);
    // Ten-minute limits leave destroying the upgrader as the only thing that can end the download.
    options.policy.stallTimeoutMs = options.policy.fileDeadlineMs = 10 * 60 * 1000; // only the end stops it
    auto upgrader = std::make_unique<AutoUpgrader>(options);
    upgrader->start();
    // Waits up to 20 s for the program request, then for the partial file to appear beside the
    // program.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().contains(QStringLiteral("/upfile/") + UpdateNames::Admin), 20000);
    QTRY_COMPARE(folderEntries(folder.path()).size(), 2); // the program and the partial download beside it
    // Destruction is synchronous here and the checks follow with no event processing, so the
    // partial file must be gone by the time the destructor returns.
    upgrader.reset();

    QCOMPARE(folderEntries(folder.path()), QStringList{UpdateNames::Admin});
    QCOMPARE(readAll(programPath), OldProgram);
    QCOMPARE(m_seen.messages, QStringList());
    QCOMPARE(m_seen.starts, 0);
}

// The console and the station pass over what the network did (no answer, a stall); what a server
// served instead of a release is always reported. The utility reports both.
void TestAutoUpgrader::whatIsReported_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("reportTransferFailures");
    QTest::addColumn<QString>("message"); // the start of the one box; empty: none

    QTest::newRow("stalled information file") << "stall" << false << QString();
    // Only the first ten characters of the time-out text are compared.
    QTest::newRow("stalled information file, utility") << "stall" << true << TimedOutText().left(10);
    // An information file describing a 2 MiB program while maxBytes is 1 MiB.
    QTest::newRow("a program too large") << "too large" << false << QStringLiteral("오류|") + TooLargeText(1024 * 1024);
    QTest::newRow("other bytes than named") << "other bytes" << false
                                            << QStringLiteral("오류|") + WrongFileText(UpdateNames::Admin);
}

void TestAutoUpgrader::whatIsReported()
{
    QFETCH(QString, situation);
    QFETCH(bool, reportTransferFailures);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = makeProgram(folder);
    const QString infoPath = QStringLiteral("/update/") + InformationFileName(UpdateNames::Admin);
    // A complete, valid release is served first; each situation below overrides one route.
    serveRelease(*m_server, UpdateNames::Admin, 5, NewProgram, m_key);
    if (situation == QLatin1String("stall")) {
        // 1000 filler bytes, then the response stalls.
        TestHttpServer::Response stalled{200, QByteArray(1000, ';')};
        stalled.stall = true;
        m_server->setRoute(infoPath, stalled);
    } else if (situation == QLatin1String("too large")) {
        serveSigned(infoPath, informationFileFor(UpdateNames::Admin, 5, QByteArray(2 * 1024 * 1024, 'x')), true);
    } else if (situation == QLatin1String("other bytes")) {
        // A validly signed program with marker 4 replaces the bytes the information file
        // describes.
        serveSigned(QStringLiteral("/upfile/") + UpdateNames::Admin, programWithMarker(4), true);
    }
    m_answer = true;
    AutoUpgrader::Options options = optionsFor(programPath, 1);
    options.policy.maxBytes = 1024 * 1024;
    options.reportTransferFailures = reportTransferFailures;
    AutoUpgrader upgrader(options);
    run(upgrader);

    QCOMPARE(m_seen.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(m_seen.messages.first().section(QLatin1Char('|'), 1).startsWith(message.section(QLatin1Char('|'), -1)),
                 qPrintable(m_seen.messages.first()));
    QCOMPARE(readAll(programPath), OldProgram);
    // The folder must hold the program alone: no backup and no partial download.
    QCOMPARE(folderEntries(folder.path()), QStringList{UpdateNames::Admin});
}

void TestAutoUpgrader::setupNeedsTheUpgradeServer()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = makeProgram(folder);
    QWidget owner;
    SiteSettings site;
    // Only updateServer is set, not upgradeServer; setup must return nullptr and send no request.
    site.updateServer = m_server->baseUrl(); // not the one the console and the station use
    site.updatePublicKey = m_key.publicKeyText();
    QCOMPARE(SetupAutoUpgrader(&owner, programPath, site), nullptr);
    QCOMPARE(m_server->requests(), QStringList());
}

void TestAutoUpgrader::setupChecksTheProgramsOwnAddresses()
{
    // Without a reported internet connection nothing is set up, so the test cannot run.
    if (!IsInternetConnected())
        QSKIP("the system reports no internet connection, so nothing is set up");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programPath = folder.filePath(UpdateNames::Checker);
    // A copy of the old program under the checker's name; the original file stays beside it.
    QVERIFY(QFile::copy(makeProgram(folder), programPath));
    // One above the checker's own number, so the question must be asked.
    const int offered = OwnUpgradeNumber(UpdateNames::Checker) + 1;
    serveSigned(QStringLiteral("/update/") + InformationFileName(UpdateNames::Checker),
                informationFileFor(UpdateNames::Checker, offered, NewProgram), true);

    QWidget owner;
    SiteSettings site;
    site.upgradeServer = m_server->baseUrl();
    site.updatePublicKey = m_key.publicKeyText();
    // The QPointer turns null when the upgrader is deleted, which the wait below relies on.
    QPointer<AutoUpgrader> upgrader = SetupAutoUpgrader(&owner, programPath, site);
    QVERIFY(upgrader);
    QCOMPARE(upgrader->parent(), &owner);
    // It removes itself once done.
    QTRY_VERIFY_WITH_TIMEOUT(upgrader.isNull(), 30000);

    QCOMPARE(m_seen.questions,
             QStringList{QStringLiteral("출시 안내|새 버전(%1)이 출시되었습니다.\r\n지금 업데이트하시겠습니까?").arg(offered)});
    // The first request is the checker's information file.
    QCOMPARE(m_server->requests().first(), QStringLiteral("/update/") + InformationFileName(UpdateNames::Checker));
}

QTEST_MAIN(TestAutoUpgrader)
#include "test_autoupgrader.moc"
