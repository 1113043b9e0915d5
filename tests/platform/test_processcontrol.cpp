// Ending processes by executable name and starting configured commands. The processes are this
// test's own children, run from a copy of sleep under a name no other program has; no reboot or
// task-manager command is ever run here.
#include "OtherUser.h"
#include "ProcessControl.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <unistd.h>

class TestProcessControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void killByName_data();
    void killByName();
    void killsEveryProcessOfTheName();
    void foundButNotEnded();
    void neverItself();

    void runConfiguredCommand_data();
    void runConfiguredCommand();
    void commandsThatCannotRun_data();
    void commandsThatCannotRun();

private:
    QProcess *startSleeper(const QStringList &asUser = {});

    QTemporaryDir m_dir;
    QString m_sleeperName;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

void TestProcessControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sleeperName = QStringLiteral("zbsleep_%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    const QString copy = m_dir.filePath(m_sleeperName);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    // Another user may run it too.
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                            | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadOther | QFile::ExeOther));
}

void TestProcessControl::cleanup()
{
    for (const auto &child : m_children) {
        if (child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(5000);
        }
    }
    m_children.clear();
}

// The sleeper, run through setpriv as another user when `asUser` gives setpriv's options.
QProcess *TestProcessControl::startSleeper(const QStringList &asUser)
{
    auto child = std::make_unique<QProcess>();
    const QString sleeper = m_dir.filePath(m_sleeperName);
    if (asUser.isEmpty())
        child->start(sleeper, {QStringLiteral("600")});
    else
        child->start(QStringLiteral("setpriv"), asUser + QStringList{sleeper, QStringLiteral("600")});
    if (!child->waitForStarted(5000))
        return nullptr;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void TestProcessControl::killByName_data()
{
    QTest::addColumn<QString>("asked"); // %1 is the sleeper's name
    QTest::addColumn<bool>("killed");

    QTest::newRow("exact name") << "%1" << true;
    QTest::newRow("upper case") << "%1:upper" << true;
    QTest::newRow("another name") << "%1x" << false;
    QTest::newRow("part of the name") << "zbsleep_" << false;
    QTest::newRow("with its folder") << "/%1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProcessControl::killByName()
{
    QFETCH(QString, asked);
    QFETCH(bool, killed);

    QProcess *child = startSleeper();
    QVERIFY(child);
    QString name = asked.contains(QLatin1String("%1")) ? asked.arg(m_sleeperName) : asked;
    if (name.endsWith(QLatin1String(":upper")))
        name = name.chopped(6).toUpper();

    QCOMPARE(KillProcessByName(name), killed);
    if (killed) {
        QVERIFY(child->waitForFinished(5000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        // Once it has ended, nothing of the name is left to end.
        QVERIFY(!KillProcessByName(m_sleeperName));
    } else {
        QVERIFY(!child->waitForFinished(100));
        QCOMPARE(child->state(), QProcess::Running);
    }
}

void TestProcessControl::killsEveryProcessOfTheName()
{
    QProcess *first = startSleeper();
    QProcess *second = startSleeper();
    QVERIFY(first && second);
    QVERIFY(KillProcessByName(m_sleeperName));
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(second->waitForFinished(5000));
}

// A process this user may not end still counts as found: the caller must not take it for absent.
void TestProcessControl::foundButNotEnded()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start a process of another user");
    QProcess *child = startSleeper({QStringLiteral("--reuid=65533"), QStringLiteral("--regid=65533"),
                                    QStringLiteral("--clear-groups")});
    QVERIFY(child);
    // setpriv becomes the sleeper.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(child->processId());
    QTRY_COMPARE(fileContents(comm).trimmed(), m_sleeperName.toUtf8());

    bool found = false;
    {
        const OtherUser nobody;
        QVERIFY(nobody.restricted());
        found = KillProcessByName(m_sleeperName);
    }
    QVERIFY(found);
    QVERIFY(!child->waitForFinished(100));
    QCOMPARE(child->state(), QProcess::Running);
}

void TestProcessControl::neverItself()
{
    QVERIFY(!KillProcessByName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

void TestProcessControl::runConfiguredCommand_data()
{
    QTest::addColumn<QString>("command");       // %1: a scratch folder
    QTest::addColumn<QStringList>("created");   // files the command makes in that folder

    QTest::newRow("true") << "true" << QStringList();
    QTest::newRow("plain words") << "touch %1/a %1/b" << QStringList{"a", "b"};
    QTest::newRow("double quotes") << "touch \"%1/with blank\"" << QStringList{"with blank"};
    QTest::newRow("single quotes") << "touch '%1/it''s \"x\"'" << QStringList{"its \"x\""};
    QTest::newRow("backslash") << "touch %1/back\\ slash" << QStringList{"back slash"};
    QTest::newRow("escapes in double quotes") << "touch \"%1/\\$HOME\\\\\"" << QStringList{"$HOME\\"};
    QTest::newRow("no shell") << "touch %1/x;touch %1/y" << QStringList{"x;touch", "y"};
    QTest::newRow("working folder") << "touch relative" << QStringList{"relative"};
    QTest::newRow("blanks around") << "  true  " << QStringList();
}

void TestProcessControl::runConfiguredCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, created);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString error = QStringLiteral("left over");
    QVERIFY(RunConfiguredCommand(command.contains(QLatin1String("%1")) ? command.arg(scratch.path()) : command,
                                 scratch.path(), &error));
    QVERIFY(error.isEmpty());
    for (const QString &name : created)
        QTRY_VERIFY2(QFileInfo::exists(QDir(scratch.path()).filePath(name)), qPrintable(name));
    // The commands above make exactly these files; wait for `true` and co. to have ended too.
    QTest::qWait(200);
    QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), created);
}

void TestProcessControl::commandsThatCannotRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("workingFolder"); // %1: a scratch folder
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("empty") << "" << "%1" << "설정되지 않았습니다";
    QTest::newRow("blanks") << "   " << "%1" << "설정되지 않았습니다";
    QTest::newRow("unknown program") << "zb-no-such-program-4711 --now" << "%1" << "zb-no-such-program-4711";
    QTest::newRow("unclosed quote") << "touch \"%1/x" << "%1" << "따옴표";
    QTest::newRow("missing working folder") << "true" << "%1/missing" << "true";
}

void TestProcessControl::commandsThatCannotRun()
{
    QFETCH(QString, command);
    QFETCH(QString, workingFolder);
    QFETCH(QString, errorPart);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString error;
    QVERIFY(!RunConfiguredCommand(command.contains(QLatin1String("%1")) ? command.arg(scratch.path()) : command,
                                  workingFolder.arg(scratch.path()), &error));
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    QTest::qWait(100);
    QVERIFY(QDir(scratch.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_GUILESS_MAIN(TestProcessControl)
#include "test_processcontrol.moc"
