// The data module's start-up, connection failure, lost connection and single-instance sequences,
// with a scripted user and the real server.
#include "DbInfo.h"
#include "FbError.h"
#include "FbStatement.h"
#include "IniFile.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "SingleInstanceGuard.h"
#include "TDm.h"
#include "TDmUserInterface.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Alias of the test database that options() points every module at; initTestCase recreates it once
// for all tests, and cleanupTestCase drops it.
const QString Alias = QStringLiteral("zbtest_dm");
// Passed as applicationTitle; the lost-connection message repeats it, and
// secondInstanceEndsAndCallsTheFirst relies on a different title counting as another program.
const QString Title = QStringLiteral("학교 급식  체크 프로그램");

const QString CannotConnect = QStringLiteral("warning [DB 접속 오류] \"%1\" 에 연결 할 수가 없습니다.");
// Always the last message before "quit" when start-up gives up.
const QString ProgramEnds = QStringLiteral("warning [프로그램 종료] 프로그램을 종료합니다.\r\n\r\n다시 실행하세요.");
} // namespace

// Each test gets an empty settings folder from init(), so by default it is a first start; the
// database and the lock folder stay the same for the whole run.
class TestDm : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init() can swap in a new folder; the replaced QTemporaryDir removes its
    // old folder when destroyed.
    std::unique_ptr<QTemporaryDir> m_folder;
    // One lock folder for all tests, so two modules built in the same test see each other's
    // instance lock.
    QTemporaryDir m_locks;

    QString conf() const { return m_folder->filePath(QStringLiteral("zelvobrivo.conf")); }

    // Saves a server address and then a run mode of false, which ReadRunMode reads as 0, the
    // shared mode that needs a server.
    void writeServer(const QString &ip, const QString &password, const QString &port = QStringLiteral("3050"))
    {
        // ID is always SYSDBA; a caller may overwrite the stored PW afterwards to test decoding.
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf(), QStringLiteral("server"), ip, QStringLiteral("SYSDBA"), password, port));
        QVERIFY(WriteRunMode(conf(), false));
    }

    // By default the database file exists, so nothing is created.
    TDm::Options options(const QString &databaseFile = TestServer::databaseFile(Alias))
    {
        // The database file defaults to one that exists, so the module never tries to create the
        // database unless a test passes another path.
        TDm::Options o;
        o.applicationTitle = Title;
        o.alias = Alias;
        o.createTarget = TestServer::connectionString(Alias);
        o.databaseFile = databaseFile;
        o.localAddress = [] { return QStringLiteral("127.0.0.1"); };
        // Zero so the scripted dialogs cause no waiting.
        o.settingsPauseMs = 0;
        o.lockFolder = m_locks.path();
        return o;
    }

private slots:
    void initTestCase()
    {
        // The connection is closed at once so only the modules under test stay attached.
        TestDatabase::recreate(Alias).close();
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
    }

    void cleanupTestCase()
    {
        TestDatabase::drop(Alias);
    }

    void firstStartAsksTheRunMode_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("stand-alone") << true;
        QTest::newRow("shared") << false;
    }

    // The stand-alone question comes first on an empty folder; the answer is saved as 1 or 0
    // before anything else happens.
    void firstStartAsksTheRunMode()
    {
        QFETCH(bool, yes);
        ScriptedUser user;
        user.answerYes = yes;
        TDm dm(m_folder->path(), user, options());
        dm.load();
        QCOMPARE(user.calls.value(0), QStringLiteral("ask: 프로그램을 단독(1대)으로 사용하시겠습니까? "));
        QCOMPARE(ReadRunMode(conf()), yes ? 1 : 0);
        QCOMPARE(dm.StandAlone(), yes);
        // The login level is 3 with either answer, although no connection is made.
        QCOMPARE(dm.LogInInfo().FLevel, 3);
        QVERIFY(!dm.isConnected());
        // Stand-alone ends after the question; shared mode has no address yet, so the dialog
        // opens, the cancelled dialog leaves the address empty, the connection fails, the dialog
        // opens once more and the program ends.
        if (yes) {
            // Stand-alone: nothing else is asked or tried.
            QCOMPARE(user.calls.size(), 1);
            QVERIFY(!dm.isEnding());
        } else {
            // Shared without a server address: the dialog (cancelled), a failed connection, the end.
            QCOMPARE(user.calls, QStringList({user.calls[0], QStringLiteral("server settings"),
                                              CannotConnect.arg(QStringLiteral("/3050:") + Alias),
                                              QStringLiteral("server settings"), ProgramEnds, QStringLiteral("quit")}));
            QVERIFY(dm.isEnding());
        }
        // Both file names come from the folder given to the constructor, not from the options.
        QCOMPARE(dm.ConfFileName(), conf());
        QCOMPARE(dm.IniFileName(), m_folder->filePath(QStringLiteral("zelvobrivo.ini")));
    }

    void savedSettingsConnectWithoutQuestions_data()
    {
        QTest::addColumn<bool>("writePort");
        QTest::newRow("port stored") << true;
        QTest::newRow("port missing means 3050") << false;
    }

    // Saved settings give a connection with no message or dialog at all; a missing PORT key is
    // read as 3050 in the connection string.
    void savedSettingsConnectWithoutQuestions()
    {
        QFETCH(bool, writePort);
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        if (!writePort) {
            // The same section without its PORT line.
            IniFile ini(conf());
            const QString section = QStringLiteral("DBMS");
            const QString ip = ini.readString(section, QStringLiteral("IP"));
            const QString id = ini.readString(section, QStringLiteral("ID"));
            const QString pw = ini.readString(section, QStringLiteral("PW"));
            // Erasing the section and writing back only IP, ID and PW leaves the PORT key out,
            // while the stored values stay the same.
            ini.eraseSection(section);
            ini.writeString(section, QStringLiteral("IP"), ip);
            ini.writeString(section, QStringLiteral("ID"), id);
            ini.writeString(section, QStringLiteral("PW"), pw);
            QVERIFY(ini.save());
        }
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options());
        QVERIFY(dm.load());
        QCOMPARE(user.calls, QStringList());
        QVERIFY(dm.isConnected());
        QCOMPARE(dm.connectionString(), QStringLiteral("127.0.0.1/3050:") + Alias);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("ip");
        // An empty value keeps the password that writeServer stored.
        QTest::addColumn<QString>("storedPassword"); // written as it is into PW
        QTest::addColumn<QString>("port");
        QTest::newRow("undecipherable password") << "127.0.0.1" << "not*base64" << "3050";
        // Nothing listens on port 1, so the connection is refused while the database file exists.
        QTest::newRow("server down, file present") << "127.0.0.1" << "" << "1";
        // The name is shown as typed in the message rather than as an address.
        QTest::newRow("address given as a name") << "localhost" << "" << "1";
    }

    // Every failure gives the same four steps: one connection message, one settings dialog
    // (counted through onServerSettings), the end message and quit, and load() returns false.
    void connectionFailures()
    {
        QFETCH(QString, ip);
        QFETCH(QString, storedPassword);
        QFETCH(QString, port);
        writeServer(ip, TestServer::sysdbaPassword(), port);
        if (!storedPassword.isEmpty())
            QVERIFY(IniFile::writeValue(conf(), QStringLiteral("DBMS"), QStringLiteral("PW"), storedPassword));
        ScriptedUser user;
        int dialogs = 0;
        user.onServerSettings = [&dialogs](const QString &) { ++dialogs; };
        // An existing file stands for the database, so nothing is created.
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("DATA_ZELVOBRIVO.FDB"));
        // An empty file passes the module's file test, so it does not try to create the database
        // first.
        QFile(file).open(QIODevice::WriteOnly);
        TDm dm(m_folder->path(), user, options(file));
        QVERIFY(!dm.load());
        QCOMPARE(user.calls, QStringList({CannotConnect.arg(QStringLiteral("%1/%2:%3").arg(ip, port, Alias)),
                                          QStringLiteral("server settings"), ProgramEnds, QStringLiteral("quit")}));
        QCOMPARE(dialogs, 1);
        QVERIFY(!dm.isConnected());
    }

    // A cancelled dialog writes no DBMS section, so the dialog opens again first at the next
    // start.
    void settingsWithoutDbmsSectionAskEveryStart()
    {
        QVERIFY(WriteRunMode(conf(), false));
        for (int start = 0; start < 2; ++start) {
            ScriptedUser user;
            TDm dm(m_folder->path(), user, options());
            dm.load();
            QCOMPARE(user.calls.value(0), QStringLiteral("server settings"));
        }
    }

    void addressSavedInTheFirstDialogIsUsedAtOnce()
    {
        QVERIFY(WriteRunMode(conf(), false));
        ScriptedUser user;
        // The dialog callback gets the conf path; saving the address there lets load() connect
        // right after this one dialog.
        user.onServerSettings = [](const QString &confFile) {
            TDbInfo::SaveDatabaseInfo(confFile, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                      TestServer::sysdbaPassword(), QStringLiteral("3050"));
        };
        TDm dm(m_folder->path(), user, options());
        QVERIFY(dm.load());
        QCOMPARE(user.calls, QStringList{QStringLiteral("server settings")});
        QVERIFY(dm.isConnected());
    }

    void databaseIsCreatedOnlyOnTheServerComputerWhenMissing_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("created");
        QTest::newRow("own address") << "127.0.0.1" << true;
        QTest::newRow("another form of it") << "localhost" << false;
    }

    void databaseIsCreatedOnlyOnTheServerComputerWhenMissing()
    {
        QFETCH(QString, ip);
        QFETCH(bool, created);
        TestDatabase::drop(Alias);
        writeServer(ip, TestServer::sysdbaPassword());
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("CREATEPW"), TestServer::sysdbaPassword()));
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options(TestServer::databaseFile(Alias)));
        QCOMPARE(dm.load(), created);
        QCOMPARE(dm.isConnected(), created);
        if (created) {
            QCOMPARE(user.calls, QStringList());
            // Counting TB_SALES shows that the creation script made its tables in the new
            // database.
            dm.transact([&dm](FbTransaction &transaction) {
                FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_SALES"));
                count.open(transaction);
                QVERIFY(count.fetch());
            });
        } else {
            QCOMPARE(user.calls.value(0), CannotConnect.arg(QStringLiteral("localhost/3050:") + Alias));
        }
        // The module's attachment is closed before the database is recreated for later tests.
        dm.Database().close();
        TestDatabase::recreate(Alias).close();
    }

    // The file test says the database is missing, but the alias still names an existing database,
    // so the creation script fails; its error is shown once as a warning and start-up still
    // connects.
    void failingCreationScriptIsShownAndStartUpGoesOn()
    {
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        // The database exists although the file test says it does not: CREATE DATABASE fails.
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("CREATEPW"), TestServer::sysdbaPassword()));
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options(QStringLiteral("/nonexistent/missing.fdb")));
        QVERIFY(dm.load());
        QCOMPARE(user.calls.size(), 1);
        QVERIFY2(user.calls[0].startsWith(QStringLiteral("warning [오류] ")), qPrintable(user.calls[0]));
        QVERIFY(dm.isConnected());
    }

    // Deleting other rows from MON$ATTACHMENTS makes the server cut the module's attachment, so
    // its next statement fails as a lost connection.
    void lostConnectionEndsTheProgramOnce()
    {
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options());
        QVERIFY(dm.load());
        FbConnection admin = TestDatabase::connect(Alias);
        {
            FbTransaction transaction = admin.startTransaction();
            admin.executeImmediate(transaction, QStringLiteral(
                "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            transaction.commit();
        }
        // Two attempts show that the message and quit come only once, though the error is raised
        // each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                dm.transact([](FbTransaction &transaction) {
                    FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_SALES"));
                    count.open(transaction);
                    count.fetch();
                });
                QFAIL("the connection is gone");
            } catch (const FbError &error) {
                QVERIFY(error.isLostConnection());
                // False keeps a lost connection away from the ordinary error display.
                QVERIFY(!dm.pFibErrorHandlerFIBErrorEvent(error)); // not to be shown as an ordinary error
            }
        }
        QCOMPARE(user.calls, QStringList({QStringLiteral("information [%1] 서버와의 연결이 끊겼습니다.\r프로그램을 종료합니다.").arg(Title),
                                          QStringLiteral("quit")}));
        QVERIFY(dm.isEnding());
        // Other errors still go to the ordinary display after the module has started ending.
        QVERIFY(dm.pFibErrorHandlerFIBErrorEvent(FbError(QStringLiteral("ordinary"))));
    }

    // Run mode true is stand-alone, so neither module asks about a server; both share the folder
    // and lock folder, so the second finds the first running.
    void secondInstanceEndsAndCallsTheFirst()
    {
        QVERIFY(WriteRunMode(conf(), true));
        ScriptedUser first;
        TDm running(m_folder->path(), first, options());
        QVERIFY(running.load());
        // The spy exists before the second load, so the activation request cannot be missed.
        QSignalSpy raised(running.instanceGuard(), &SingleInstanceGuard::activationRequested);

        ScriptedUser second;
        TDm duplicate(m_folder->path(), second, options());
        QVERIFY(!duplicate.load());
        QCOMPARE(second.calls, QStringList({QStringLiteral("error [중복 실행 알림] 프로그램이 이미 실행 중입니다.\r\n종료 합니다."),
                                            QStringLiteral("quit")}));
        // wait() runs the event loop for up to 2 seconds, which lets the request reach the running
        // module.
        QVERIFY(raised.wait(2000));

        // The admin console's title is another program: it starts beside the checker.
        ScriptedUser admin;
        TDm::Options adminOptions = options();
        adminOptions.applicationTitle = QStringLiteral("학교 급식 관리자 프로그램");
        TDm console(m_folder->path(), admin, adminOptions);
        QVERIFY(console.load());
        QCOMPARE(admin.calls, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDm)
#include "test_dm.moc"
