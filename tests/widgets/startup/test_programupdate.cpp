// The menus "프로그램 업데이트" and "유틸리티 다운로드": handing over to the utility beside the program,
// or offering its download with the address, target and explanation the dialog needs.
#include "ProgramUpdate.h"
#include "ProgramUpgrade.h"
#include "SiteSettings.h"
#include "TFrmUrlDownLoad.h"
#include "UpdateNames.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Update server address for every row; the expected download URL is built from it by appending
// "/upfile/ZelvoUtil", and the row with a trailing slash expects that same URL, without a doubled
// slash.
const QString BaseUrl = QStringLiteral("http://127.0.0.1:9");

// A copy of what the showDialog hook read from the download dialog while it existed, so the test
// can compare the values after the call has returned.
struct ShownDialog
{
    QString url;
    QString target;
    QString explain;
    QString publicKey;
};

// Records every hook call during one row. The starts and quits fields count calls, while the
// started fields keep only the last start.
struct Seen
{
    QStringList questions; // text only
    QStringList messages;
    QList<ShownDialog> dialogs;
    QString startedProgram;
    QStringList startedArguments;
    QString startedFolder;
    int starts = 0;
    int quits = 0;
};

} // namespace

class TestProgramUpdate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void utilityPresent_data();
    void utilityPresent();
    void utilityMissing_data();
    void utilityMissing();
    void noUpdateServer_data();
    void noUpdateServer();
    void utilityDownloadMenu_data();
    void utilityDownloadMenu();

private:
    Seen m_seen;
    // Value the question hook returns; it is false unless a row sets it.
    bool m_answer = false;
    // Value the start hook returns, so a row can check that the program quits even when the
    // utility fails to start.
    bool m_startSucceeds = true;
};

// QtTest runs init before every data row, so each row begins with an empty record and fresh hooks.
// The hooks stand in for process start, message boxes, the download dialog and quitting, so
// nothing real is launched or shown.
void TestProgramUpdate::init()
{
    m_seen = Seen();
    ProgramUpdate::Hooks hooks;
    hooks.start = [this](const QString &program, const QStringList &arguments, const QString &folder) {
        ++m_seen.starts;
        m_seen.startedProgram = program;
        m_seen.startedArguments = arguments;
        m_seen.startedFolder = folder;
        return m_startSucceeds;
    };
    hooks.question = [this](const QString &, const QString &text) {
        m_seen.questions << text;
        return m_answer;
    };
    hooks.message = [this](const QString &, const QString &text) { m_seen.messages << text; };
    // The dialog is only lent to the hook, so its fields are copied here and not kept by
    // reference.
    hooks.showDialog = [this](TFrmUrlDownLoad &dialog) {
        m_seen.dialogs << ShownDialog{dialog.wwwURL, dialog.TargetFileName, dialog.dspExplain->text(), dialog.publicKey()};
    };
    hooks.quit = [this] { ++m_seen.quits; };
    ProgramUpdate::setHooks(hooks);
}

void TestProgramUpdate::cleanup()
{
    // Leaves ProgramUpdate with empty hooks after each row, so nothing keeps calling lambdas that
    // capture this test object.
    ProgramUpdate::setHooks({});
}

void TestProgramUpdate::utilityPresent_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<bool>("startSucceeds");

    QTest::newRow("console") << UpdateNames::Admin << true;
    QTest::newRow("station") << UpdateNames::Checker << true;
    // Even when starting fails, the row still expects exactly one quit.
    QTest::newRow("utility does not start") << UpdateNames::Admin << false;
}

void TestProgramUpdate::utilityPresent()
{
    QFETCH(QString, programName);
    QFETCH(bool, startSucceeds);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty file is enough, because only the utility's presence beside the program is tested
    // and starting it goes through the hook.
    QFile utility(folder.filePath(UpdateNames::Utility));
    QVERIFY(utility.open(QIODevice::WriteOnly));
    utility.close();
    m_startSucceeds = startSucceeds;
    SiteSettings site;
    site.updateServer = BaseUrl;

    // The program file itself is never created; only its folder and name reach UpdateProgram.
    UpdateProgram(nullptr, folder.filePath(programName), site);

    // The utility gets the program's own file name; the program ends even when it did not start.
    const QString programFolder = QDir(folder.path()).absolutePath() + QLatin1Char('/');
    // The expected paths are absolute and the folder ends in '/', so the utility path is that
    // folder followed by the utility's name.
    QCOMPARE(m_seen.starts, 1);
    QCOMPARE(m_seen.startedProgram, programFolder + UpdateNames::Utility);
    QCOMPARE(m_seen.startedArguments, QStringList{programName});
    QCOMPARE(m_seen.startedFolder, programFolder);
    QCOMPARE(m_seen.quits, 1);
    QCOMPARE(m_seen.questions, QStringList());
    QCOMPARE(m_seen.dialogs.size(), 0);
}

void TestProgramUpdate::utilityMissing_data()
{
    QTest::addColumn<QString>("updateServer");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("dialogShown");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("no") << BaseUrl << false << false << QStringList();
    QTest::newRow("yes") << BaseUrl << true << true << QStringList();
    // A trailing slash on the server address must give the same URL as the rows without one.
    QTest::newRow("yes, server address with a slash") << BaseUrl + QLatin1Char('/') << true << true << QStringList();
}

void TestProgramUpdate::utilityMissing()
{
    QFETCH(QString, updateServer);
    QFETCH(bool, answer);
    QFETCH(bool, dialogShown);
    QFETCH(QStringList, messages);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    m_answer = answer;
    SiteSettings site;
    site.updateServer = updateServer;
    // The key has to reach the dialog unchanged, as checked below.
    site.updatePublicKey = QStringLiteral("c2l0ZSBrZXk=");

    // No utility file is created here, so the program's folder is empty.
    UpdateProgram(nullptr, folder.filePath(UpdateNames::Checker), site);

    // The question is asked in every row, whatever the answer.
    QCOMPARE(m_seen.questions, QStringList{QStringLiteral("Zelvo 유틸리티가 없습니다.\r\n다운받으겠습니까?")});
    QCOMPARE(m_seen.starts, 0);
    QCOMPARE(m_seen.quits, 0);
    // All rows expect no messages, so declining the download ends quietly.
    QCOMPARE(m_seen.messages, messages);
    QCOMPARE(m_seen.dialogs.size(), dialogShown ? 1 : 0);
    if (dialogShown) {
        const ShownDialog &dialog = m_seen.dialogs.first();
        QCOMPARE(dialog.url, BaseUrl + QStringLiteral("/upfile/ZelvoUtil"));
        // The target lies in the program's own folder, made absolute.
        QCOMPARE(dialog.target, QDir(folder.path()).absolutePath() + QStringLiteral("/ZelvoUtil"));
        QCOMPARE(dialog.explain, QStringLiteral("Zelvo 유틸리티를 다운로드 합니다."));
        QCOMPARE(dialog.publicKey, site.updatePublicKey);
    }
}

// With no update server set there is nothing to update from: the program says so and keeps
// running, with or without the utility beside it.
void TestProgramUpdate::noUpdateServer_data()
{
    QTest::addColumn<bool>("utilityPresent");
    QTest::addColumn<QString>("updateServer");

    QTest::newRow("utility beside the program") << true << QString();
    QTest::newRow("no utility") << false << QString();
    // An address made only of spaces counts as unset, just like an empty one.
    QTest::newRow("blank address") << true << QStringLiteral("  ");
}

void TestProgramUpdate::noUpdateServer()
{
    QFETCH(bool, utilityPresent);
    QFETCH(QString, updateServer);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (utilityPresent) {
        QFile utility(folder.filePath(UpdateNames::Utility));
        QVERIFY(utility.open(QIODevice::WriteOnly));
    }
    // Any question would be accepted; the check below shows that none is asked.
    m_answer = true;
    SiteSettings site;
    site.updateServer = updateServer;
    site.upgradeServer = BaseUrl; // the upgrade server does not stand in for it

    UpdateProgram(nullptr, folder.filePath(UpdateNames::Admin), site);

    QCOMPARE(m_seen.messages, QStringList{QStringLiteral("업데이트 서버가 설정되지 않았습니다.")});
    QCOMPARE(m_seen.starts, 0);
    QCOMPARE(m_seen.quits, 0);
    QCOMPARE(m_seen.questions, QStringList());
    QCOMPARE(m_seen.dialogs.size(), 0);
}

void TestProgramUpdate::utilityDownloadMenu_data()
{
    QTest::addColumn<QString>("updateServer");
    QTest::addColumn<bool>("dialogShown");

    QTest::newRow("update server set") << BaseUrl << true;
    QTest::newRow("no update server") << QString() << false;
}

void TestProgramUpdate::utilityDownloadMenu()
{
    QFETCH(QString, updateServer);
    QFETCH(bool, dialogShown);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SiteSettings site;
    site.updateServer = updateServer;
    // Another upgrade server does not matter: the utility comes from the update server.
    site.upgradeServer = QStringLiteral("http://127.0.0.1:10");

    // This call takes the folder itself, whereas UpdateProgram takes the program's path.
    OfferUtilityDownload(nullptr, folder.path(), site);

    // The menu never asks first; it goes straight to the dialog or to the message.
    QCOMPARE(m_seen.questions, QStringList());
    QCOMPARE(m_seen.dialogs.size(), dialogShown ? 1 : 0);
    QCOMPARE(m_seen.messages, dialogShown ? QStringList() : QStringList{NoUpdateServerText});
    if (dialogShown) {
        QCOMPARE(m_seen.dialogs.first().url, BaseUrl + QStringLiteral("/upfile/ZelvoUtil"));
        QCOMPARE(m_seen.dialogs.first().target, QDir(folder.path()).absolutePath() + QStringLiteral("/ZelvoUtil"));
    }
}

QTEST_MAIN(TestProgramUpdate)
#include "test_programupdate.moc"
