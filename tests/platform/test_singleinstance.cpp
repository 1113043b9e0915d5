#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// The other instances are this test binary started again in a child mode (see main).
namespace {

const char kModeVar[] = "ZB_SINGLEINSTANCE_MODE";
const char kTitleVar[] = "ZB_SINGLEINSTANCE_TITLE";
const char kFolderVar[] = "ZB_SINGLEINSTANCE_FOLDER";
const char kProgramVar[] = "ZB_SINGLEINSTANCE_PROGRAM";

const QString kAdminTitle = QStringLiteral("학교 급식 관리자 프로그램");
const QString kCheckerTitle = QStringLiteral("학교 급식  체크 프로그램");

// Exit codes of the "try" mode.
enum ChildExit { ChildPrimary = 0, ChildBlocked = 1, ChildError = 2 };

// "try": take the guard and exit with a ChildExit code.
// "hold": take the guard, print "held", print "activated" on each request, run until killed.
int runChild(const QString &mode)
{
    SingleInstanceGuard guard(QString::fromUtf8(QByteArray::fromHex(qgetenv(kTitleVar))),
                              QString::fromUtf8(QByteArray::fromHex(qgetenv(kProgramVar))));
    const QString lockFolder = QString::fromUtf8(QByteArray::fromHex(qgetenv(kFolderVar)));
    if (!lockFolder.isEmpty())
        guard.setLockFolder(lockFolder);

    const bool primary = guard.tryAcquire();
    if (mode == QLatin1String("try"))
        return primary ? ChildPrimary : (guard.errorString().isEmpty() ? ChildBlocked : ChildError);

    if (!primary)
        return ChildError;
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, [] {
        std::fputs("activated\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// `folder` empty: the child keeps its default lock folder. `extra` adds environment variables.
void startChild(QProcess &process, const QString &mode, const QString &title, const QString &folder,
                const QString &programFolder = QString(), const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(QString::fromLatin1(kProgramVar), QString::fromLatin1(programFolder.toUtf8().toHex()));
    env.insert(QString::fromLatin1(kModeVar), mode);
    env.insert(QString::fromLatin1(kTitleVar), QString::fromLatin1(title.toUtf8().toHex()));
    env.insert(QString::fromLatin1(kFolderVar), QString::fromLatin1(folder.toUtf8().toHex()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
}

// Waits (event loop running) until the child has printed line.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    QByteArray seen;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        seen += process.readAllStandardOutput();
        if (seen.split('\n').contains(line))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
        output.wait(100);
    }
    return false;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void lockFileNames();
    void secondStart_data();
    void secondStart();
    void releasedOnDestruction();
    void heldByLiveProcessThenStaleAfterKill();
    void lockFailures_data();
    void lockFailures();
    void oneInstancePerProgramFolderWhateverTmpdirSays();
};

void TestSingleInstance::lockFileNames()
{
    SingleInstanceGuard admin(kAdminTitle);
    SingleInstanceGuard adminAgain(kAdminTitle);
    SingleInstanceGuard checker(kCheckerTitle);
    SingleInstanceGuard checkerOneBlank(QStringLiteral("학교 급식 체크 프로그램"));

    QCOMPARE(admin.lockFilePath(), adminAgain.lockFilePath());
    QCOMPARE(admin.serverName(), adminAgain.serverName());
    QVERIFY(admin.lockFilePath() != checker.lockFilePath());
    QVERIFY(checker.lockFilePath() != checkerOneBlank.lockFilePath());
    QVERIFY(checker.serverName() != checkerOneBlank.serverName());

    const QString fileName = QFileInfo(admin.lockFilePath()).fileName();
    QVERIFY2(QRegularExpression(QStringLiteral("^zelvobrivo-[0-9a-f]{40}\\.lock$")).match(fileName).hasMatch(),
             qPrintable(fileName));

    // The user's runtime folder, or the program folder without one; never the temporary folder.
    QTemporaryDir program;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    SingleInstanceGuard station(kCheckerTitle, program.path());
    const QString expected = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : program.path();
    QCOMPARE(QFileInfo(station.lockFilePath()).absolutePath(), QDir(expected).absolutePath());
    QVERIFY(station.lockFilePath() != SingleInstanceGuard(kCheckerTitle, program.filePath(QStringLiteral("other"))).lockFilePath());
}

void TestSingleInstance::secondStart_data()
{
    QTest::addColumn<QString>("childTitle");
    QTest::addColumn<bool>("childInOtherFolder");
    QTest::addColumn<int>("childExit");

    QTest::newRow("same title") << kAdminTitle << false << int(ChildBlocked);
    QTest::newRow("other title") << kCheckerTitle << false << int(ChildPrimary);
    QTest::newRow("title differing in a blank")
        << QStringLiteral("학교 급식  관리자 프로그램") << false << int(ChildPrimary);
    QTest::newRow("same title, other lock folder") << kAdminTitle << true << int(ChildPrimary);
}

void TestSingleInstance::secondStart()
{
    QFETCH(QString, childTitle);
    QFETCH(bool, childInOtherFolder);
    QFETCH(int, childExit);

    QTemporaryDir folder;
    QTemporaryDir otherFolder;
    QVERIFY(folder.isValid() && otherFolder.isValid());

    SingleInstanceGuard guard(kAdminTitle);
    guard.setLockFolder(folder.path());
    QSignalSpy activations(&guard, &SingleInstanceGuard::activationRequested);
    QVERIFY(guard.tryAcquire());
    QVERIFY(guard.isPrimary());
    QVERIFY(guard.errorString().isEmpty());
    QVERIFY(QFile::exists(guard.lockFilePath()));

    // Twice, so that every later start is heard, not only the first.
    for (int start = 1; start <= 2; ++start) {
        QProcess child;
        QSignalSpy finished(&child, &QProcess::finished);
        startChild(child, QStringLiteral("try"), childTitle, childInOtherFolder ? otherFolder.path() : folder.path());
        QVERIFY(finished.wait(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), childExit);

        if (childExit == ChildBlocked) {
            QTRY_COMPARE(activations.count(), start);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(activations.count(), 0);
        }
    }
    QVERIFY(guard.isPrimary());
}

void TestSingleInstance::releasedOnDestruction()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    QString lockPath;
    {
        SingleInstanceGuard first(kCheckerTitle);
        first.setLockFolder(folder.path());
        QVERIFY(first.tryAcquire());
        QVERIFY(first.tryAcquire()); // asking again keeps it
        lockPath = first.lockFilePath();

        QProcess child;
        startChild(child, QStringLiteral("try"), kCheckerTitle, folder.path());
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), int(ChildBlocked));
    }
    QVERIFY(!QFile::exists(lockPath));

    QProcess child;
    startChild(child, QStringLiteral("try"), kCheckerTitle, folder.path());
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), int(ChildPrimary));

    SingleInstanceGuard again(kCheckerTitle);
    again.setLockFolder(folder.path());
    QVERIFY(again.tryAcquire());
}

void TestSingleInstance::heldByLiveProcessThenStaleAfterKill()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    QProcess holder;
    startChild(holder, QStringLiteral("hold"), kAdminTitle, folder.path());
    QVERIFY(waitForLine(holder, "held"));

    // Held by a live process: refused, and the holder is asked to come to the front.
    {
        SingleInstanceGuard second(kAdminTitle);
        second.setLockFolder(folder.path());
        QVERIFY(!second.tryAcquire());
        QVERIFY(!second.isPrimary());
        QVERIFY(second.errorString().isEmpty());
        QVERIFY(waitForLine(holder, "activated"));
    }

    // A crash leaves the lock file (and the socket) behind; neither may block the next start.
    holder.kill();
    QVERIFY(holder.waitForFinished(20000));
    SingleInstanceGuard probe(kAdminTitle);
    probe.setLockFolder(folder.path());
    QVERIFY(QFile::exists(probe.lockFilePath()));

    SingleInstanceGuard next(kAdminTitle);
    next.setLockFolder(folder.path());
    QSignalSpy activations(&next, &SingleInstanceGuard::activationRequested);
    QVERIFY(next.tryAcquire());

    // Its server was set up afresh in place of the dead one.
    QProcess child;
    QSignalSpy finished(&child, &QProcess::finished);
    startChild(child, QStringLiteral("try"), kAdminTitle, folder.path());
    QVERIFY(finished.wait(20000));
    QCOMPARE(child.exitCode(), int(ChildBlocked));
    QTRY_COMPARE(activations.count(), 1);
}

// A lock that cannot be made says why in Korean (the caller shows it instead of "already running").
void TestSingleInstance::lockFailures_data()
{
    QTest::addColumn<QString>("lockFolder"); // below a scratch folder holding the file "file"
    QTest::addColumn<QString>("reason");     // empty: no reason line
    QTest::newRow("folder missing") << "missing" << "경로를 찾을 수 없습니다.";
    QTest::newRow("a file, not a folder") << "file" << "경로의 일부가 폴더가 아닙니다.";
    QTest::newRow("below a file") << "file/run" << "경로의 일부가 폴더가 아닙니다.";
    QTest::newRow("folder not writable") << "locked" << "접근 권한이 없습니다.";
}

void TestSingleInstance::lockFailures()
{
    QFETCH(QString, lockFolder);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QFile file(scratch.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("locked")));
    QVERIFY(QFile::setPermissions(scratch.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (lockFolder == QLatin1String("locked") && ::geteuid() == 0)
        QSKIP("root writes into any folder");

    SingleInstanceGuard guard(kAdminTitle);
    guard.setLockFolder(scratch.filePath(lockFolder));
    QVERIFY(!guard.tryAcquire());
    QVERIFY(!guard.isPrimary());
    QCOMPARE(guard.errorString().split(u'\n'),
             QStringList({QStringLiteral("중복 실행을 막는 잠금 파일을 만들 수 없습니다."), guard.lockFilePath(), reason}));
}

// A second station on the same program folder is refused even with another TMPDIR; a station in
// another program folder starts beside it.
void TestSingleInstance::oneInstancePerProgramFolderWhateverTmpdirSays()
{
    QTemporaryDir program;
    QTemporaryDir otherProgram;
    QTemporaryDir otherTmp;
    QVERIFY(program.isValid() && otherProgram.isValid() && otherTmp.isValid());
    for (const char *runtime : {"", "set"}) {
        // Without a runtime folder the lock lives in the program folder itself.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), otherTmp.path());
        if (!*runtime)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        else if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherProgram.path());

        QProcess holder;
        startChild(holder, QStringLiteral("hold"), kCheckerTitle, QString(), program.path(), environment);
        QVERIFY(waitForLine(holder, "held"));

        environment.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
        QProcess second;
        startChild(second, QStringLiteral("try"), kCheckerTitle, QString(), program.path(), environment);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), int(ChildBlocked));

        QProcess elsewhere;
        startChild(elsewhere, QStringLiteral("try"), kCheckerTitle, QString(), otherProgram.path(), environment);
        QVERIFY(elsewhere.waitForFinished(20000));
        QCOMPARE(elsewhere.exitCode(), int(ChildPrimary));

        holder.kill();
        QVERIFY(holder.waitForFinished(20000));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = qEnvironmentVariable(kModeVar);
    if (!mode.isEmpty())
        return runChild(mode);

    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleinstance.moc"
