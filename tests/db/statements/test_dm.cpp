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
#include "TestFiles.h"
#include "TestServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Alias of the database this test case creates once, drops at the end and expects in the
// connection strings it checks.
const QString Alias = QStringLiteral("zbtest_dm");
// Title given to every TDm; it appears in the lost-connection message and takes part in the
// single-instance check, where a different title starts beside it.
const QString Title = QStringLiteral("학교 급식  체크 프로그램");

// Expected ScriptedUser entries record the kind, the bracketed title and the text. %1 is the
// connection string in ip/port:alias form, so an empty IP gives /3050:alias.
const QString CannotConnect = QStringLiteral("warning [DB 접속 오류] \"%1\" 에 연결 할 수가 없습니다.");
// End message that follows a failed connection and comes before the quit entry.
const QString ProgramEnds = QStringLiteral("warning [프로그램 종료] 프로그램을 종료합니다.\r\n\r\n다시 실행하세요.");
} // namespace

class TestDm : public QObject
{
    Q_OBJECT

private:
    // A fresh program folder per test function and data row, made in init; the unique_ptr lets
    // init drop the previous folder and make a new empty one.
    std::unique_ptr<QTemporaryDir> m_folder;

    // One lock folder for the whole test case, passed to every TDm through options.
    QTemporaryDir m_locks;

    // The settings file in the program folder; TDm's ConfFileName must equal this path.
    QString conf() const { return m_folder->filePath(QStringLiteral("zelvobrivo.conf")); }

    // Stores the server address, SYSDBA, the password and the port, then sets the run mode to
    // shared (false), which ReadRunMode reads back as 0.
    void writeServer(const QString &ip, const QString &password, const QString &port = QStringLiteral("3050"))
    {
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf(), QStringLiteral("server"), ip, QStringLiteral("SYSDBA"), password, port));
        QVERIFY(WriteRunMode(conf(), false));
    }

    // By default the database file exists, so nothing is created.
    TDm::Options options(const QString &databaseFile = TestServer::databaseFile(Alias))
    {
        // localAddress stands for this computer's address; the creation rows compare it with the
        // configured one. lockFolder points every TDm at the shared lock folder.
        TDm::Options o;
        o.applicationTitle = Title;
        o.alias = Alias;
        o.databaseFile = databaseFile;
        o.localAddress = [] { return QStringLiteral("127.0.0.1"); };
        o.settingsPauseMs = 0;
        o.lockFolder = m_locks.path();
        return o;
    }

private slots:
    void initTestCase()
    {
        // Creates the database once and closes the returned connection; each TDm opens its own.
        TestDatabase::recreate(Alias).close();
    }

    void init()
    {
        // QTest calls init before each test function and each data row, so every case starts with
        // no settings file.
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

    void firstStartAsksTheRunMode()
    {
        // yes is the scripted answer to the run-mode question: true stores stand-alone (1), false
        // stores shared (0).
        QFETCH(bool, yes);
        ScriptedUser user;
        user.answerYes = yes;
        // No settings file exists yet, so load asks the run-mode question first.
        TDm dm(m_folder->path(), user, options());
        dm.load();
        QCOMPARE(user.calls.value(0), QStringLiteral("ask: 프로그램을 단독(1대)으로 사용하시겠습니까? "));
        QCOMPARE(ReadRunMode(conf()), yes ? 1 : 0);
        QCOMPARE(dm.StandAlone(), yes);
        QCOMPARE(dm.LogInInfo().FLevel, 3);
        // Neither row ends connected: the stand-alone row does not connect here, and the shared
        // row has no server address.
        QVERIFY(!dm.isConnected());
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
        // Both file names are derived from the program folder given to the constructor.
        QCOMPARE(dm.ConfFileName(), conf());
        QCOMPARE(dm.IniFileName(), m_folder->filePath(QStringLiteral("zelvobrivo.ini")));
    }

    void savedSettingsConnectWithoutQuestions_data()
    {
        QTest::addColumn<bool>("writePort");
        QTest::newRow("port stored") << true;
        QTest::newRow("port missing means 3050") << false;
    }

    void savedSettingsConnectWithoutQuestions()
    {
        // With writePort false the DBMS section is rebuilt without PORT, and connectionString must
        // still end in 3050.
        QFETCH(bool, writePort);
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        if (!writePort) {
            // The same section without its PORT line.
            IniFile ini(conf());
            const QString section = QStringLiteral("DBMS");
            const QString ip = ini.readString(section, QStringLiteral("IP"));
            const QString id = ini.readString(section, QStringLiteral("ID"));
            const QString pw = ini.readString(section, QStringLiteral("PW"));
            // Erasing and rewriting the section drops PORT while keeping IP, ID and PW as
            // SaveDatabaseInfo wrote them.
            ini.eraseSection(section);
            ini.writeString(section, QStringLiteral("IP"), ip);
            ini.writeString(section, QStringLiteral("ID"), id);
            ini.writeString(section, QStringLiteral("PW"), pw);
            QVERIFY(ini.save());
        }
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options());
        // An empty calls list shows load asked nothing and opened no dialog.
        QVERIFY(dm.load());
        QCOMPARE(user.calls, QStringList());
        QVERIFY(dm.isConnected());
        QCOMPARE(dm.connectionString(), QStringLiteral("127.0.0.1/3050:") + Alias);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("storedPassword"); // written as it is into PW
        QTest::addColumn<QString>("port");
        // Rows: a PW value that is not valid base64, since '*' is outside its alphabet, and two
        // rows on port 1, where nothing listens, one with the address written as a name, which the
        // reported connection string keeps.
        QTest::newRow("undecipherable password") << "127.0.0.1" << "not*base64" << "3050";
        QTest::newRow("server down, file present") << "127.0.0.1" << "" << "1";
        QTest::newRow("address given as a name") << "localhost" << "" << "1";
    }

    void connectionFailures()
    {
        QFETCH(QString, ip);
        QFETCH(QString, storedPassword);
        QFETCH(QString, port);
        writeServer(ip, TestServer::sysdbaPassword(), port);
        // An empty storedPassword keeps the password writeServer stored.
        if (!storedPassword.isEmpty())
            QVERIFY(IniFile::writeValue(conf(), QStringLiteral("DBMS"), QStringLiteral("PW"), storedPassword));
        ScriptedUser user;
        int dialogs = 0;
        // Counts dialog openings; the handler writes nothing, so the dialog acts as cancelled.
        user.onServerSettings = [&dialogs](const QString &) { ++dialogs; };
        // An existing file stands for the database, so nothing is created.
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("DATA_ZELVOBRIVO.FDB"));
        // Creating the empty file makes the database file present; the temporary QFile closes it
        // at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        TDm dm(m_folder->path(), user, options(file));
        QVERIFY(!dm.load());
        // Each failure gives the same sequence once: the connection error, one settings dialog,
        // the end message, quit.
        QCOMPARE(user.calls, QStringList({CannotConnect.arg(QStringLiteral("%1/%2:%3").arg(ip, port, Alias)),
                                          QStringLiteral("server settings"), ProgramEnds, QStringLiteral("quit")}));
        QCOMPARE(dialogs, 1);
        QVERIFY(!dm.isConnected());
    }

    void settingsWithoutDbmsSectionAskEveryStart()
    {
        // Only the run mode is written; with no DBMS section and a dialog that saves nothing, both
        // starts in the same folder open server settings first.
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
        // The handler writes the address into the settings path TDm passes to it, as a real dialog
        // would.
        user.onServerSettings = [](const QString &confFile) {
            TDbInfo::SaveDatabaseInfo(confFile, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                      TestServer::sysdbaPassword(), QStringLiteral("3050"));
        };
        TDm dm(m_folder->path(), user, options());
        QVERIFY(dm.load());
        // A single dialog entry: load uses what the dialog saved and connects without reporting a
        // failure.
        QCOMPARE(user.calls, QStringList{QStringLiteral("server settings")});
        QVERIFY(dm.isConnected());
    }

    // Where the first-install creation goes: only to the configured address and port, only
    // through an alias the server has registered, only when the file it names is missing.
    void creationTarget_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QString>("aliasFile"); // "": the server's databases.conf; else what a private one names
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("firstMessage"); // what the user sees first; "": nothing at all

        // Expected message for the unregistered alias, naming the server's alias file by its full
        // path.
        const QString notRegistered = QStringLiteral(
            "warning [오류] 데이터베이스 별칭 \"zbtest_unregistered\"이(가) /etc/firebird/3.0/databases.conf 파일에 "
            "등록되어 있지 않아 데이터베이스를 만들지 않았습니다.");
        // Rows that create: the configured address is this computer's, by number or by the name
        // localhost, on port 3050, with a registered alias.
        QTest::newRow("registered alias") << "127.0.0.1" << "3050" << Alias << "127.0.0.1" << "" << true << "";
        QTest::newRow("this computer by name") << "localhost" << "3050" << Alias << "127.0.0.1" << "" << true << "";
        QTest::newRow("unregistered alias") << "127.0.0.1" << "3050" << "zbtest_unregistered" << "127.0.0.1" << ""
                                            << false << notRegistered;
        // Nothing listens on port 1: the creation fails there and never reaches port 3050.
        QTest::newRow("other port") << "127.0.0.1" << "1" << Alias << "127.0.0.1" << "" << false
                                    << "warning [오류] ";
        QTest::newRow("another computer") << "127.0.0.1" << "3050" << Alias << "0.0.0.0" << "" << false
                                          << CannotConnect.arg(QStringLiteral("127.0.0.1/3050:") + Alias);
        // A private databases.conf maps the alias to an existing file, so creation is skipped and
        // the connection fails.
        QTest::newRow("alias names a file that exists") << "127.0.0.1" << "3050" << Alias << "127.0.0.1"
                                                        << "present.fdb" << false
                                                        << CannotConnect.arg(QStringLiteral("127.0.0.1/3050:") + Alias);
    }

    void creationTarget()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, alias);
        QFETCH(QString, ownAddress);
        QFETCH(QString, aliasFile);
        QFETCH(bool, created);
        QFETCH(QString, firstMessage);

        // Drops the shared database so its file is missing in each row; the end of the function
        // recreates it.
        TestDatabase::drop(Alias);
        writeServer(ip, TestServer::sysdbaPassword(), port);
        // CREATEPW in the SITE section is given the server's SYSDBA password.
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("CREATEPW"), TestServer::sysdbaPassword()));
        QTemporaryDir serverConfig;
        if (!aliasFile.isEmpty()) {
            // The named file is created empty and databases.conf maps Alias to it; FBCONFDIR
            // points TDm at this folder instead of the server's own.
            QFile(serverConfig.filePath(aliasFile)).open(QIODevice::WriteOnly);
            QFile databases(serverConfig.filePath(QStringLiteral("databases.conf")));
            QVERIFY(databases.open(QIODevice::WriteOnly));
            databases.write(QStringLiteral("%1 = %2\n").arg(Alias, serverConfig.filePath(aliasFile)).toUtf8());
            databases.close();
            QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("FBCONFDIR"), serverConfig.path()));
        }

        // No database file is passed; the row's alias and own address replace the defaults.
        TDm::Options o = options(QString());
        o.alias = alias;
        o.localAddress = [ownAddress] { return ownAddress; };
        ScriptedUser user;
        TDm dm(m_folder->path(), user, o);
        // load returns true, and the connection is open, exactly in the rows that create.
        QCOMPARE(dm.load(), created);
        QCOMPARE(dm.isConnected(), created);
        // An empty firstMessage requires no call at all; otherwise only the start of the first
        // call is checked.
        if (firstMessage.isEmpty())
            QCOMPARE(user.calls, QStringList());
        else
            QVERIFY2(user.calls.value(0).startsWith(firstMessage), qPrintable(user.calls.value(0)));
        if (created) {
            // transact runs the lambda in a transaction on dm's connection; counting TB_SALES
            // shows the new database has that table.
            dm.transact([](FbTransaction &transaction) {
                FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_SALES"));
                count.open(transaction);
                QVERIFY(count.fetch());
            });
        } else {
            // In every row that does not create, the database file must still be missing.
            QVERIFY(!QFile::exists(TestServer::databaseFile(Alias)));
        }
        // dm's connection is closed before the database is recreated below.
        dm.Database().close();

        // Firebird creates a file named like an unknown alias in its working folder.
        const QStringList stray = TestServer::strayFiles(alias);
        // Stray files are removed before the comparison, so a failing row leaves none behind for
        // the next one.
        for (const QString &path : stray)
            QFile::remove(path);
        QCOMPARE(stray, QStringList());
        // Restores the database for the rows and tests that follow.
        TestDatabase::recreate(Alias).close();
    }

    void failingCreationScriptIsShownAndStartUpGoesOn()
    {
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        // The database exists although the file test says it does not: CREATE DATABASE fails.
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("CREATEPW"), TestServer::sysdbaPassword()));
        ScriptedUser user;
        // The file test looks at a path that does not exist, so TDm runs the creation even though
        // the database is there; that failure is shown as one warning, and start-up still
        // connects.
        TDm dm(m_folder->path(), user, options(QStringLiteral("/nonexistent/missing.fdb")));
        QVERIFY(dm.load());
        QCOMPARE(user.calls.size(), 1);
        QVERIFY2(user.calls[0].startsWith(QStringLiteral("warning [오류] ")), qPrintable(user.calls[0]));
        QVERIFY(dm.isConnected());
    }

    // A settings file too large to read is never answered by a question or dialog that would
    // write over it: the program says so and ends.
    void oversizedSettingsEndTheProgram_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("shared settings") << QByteArray("[APP]\r\nTYPE=0\r\n[DBMS]\r\nIP=127.0.0.1\r\n");
        QTest::newRow("no run mode") << QByteArray("[READER]\r\nMODEL=NONE\r\n");
    }

    void oversizedSettingsEndTheProgram()
    {
        QFETCH(QByteArray, start);
        // 2 MiB of spaces after the header: 2,097,152 bytes plus the header, above the 1 MiB limit
        // in the expected message.
        const QByteArray content = start + QByteArray(2 * 1024 * 1024, ' ');
        QFile file(conf());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The modification time is taken before load, so any write to the file would show as a
        // change.
        const QDateTime modified = QFileInfo(conf()).lastModified();

        ScriptedUser user;
        // If the dialog were opened, this handler would rewrite the file; the unchanged content
        // and time show it was not.
        user.onServerSettings = [](const QString &confFile) {
            TDbInfo::SaveDatabaseInfo(confFile, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"), QStringLiteral("x"),
                                      QStringLiteral("3050"));
        };
        TDm dm(m_folder->path(), user, options());
        QVERIFY(!dm.load());
        // Only the error and quit are recorded: no run-mode question and no settings dialog in
        // either row.
        QCOMPARE(user.calls, QStringList({QStringLiteral("error [설정 파일 오류] '%1' 파일이 너무 커서(1 MiB 초과) 읽을 수 "
                                                         "없습니다.\r\n프로그램을 종료합니다.").arg(conf()),
                                          QStringLiteral("quit")}));
        QVERIFY(dm.isEnding());
        QVERIFY(!dm.isConnected());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QCOMPARE(QFileInfo(conf()).lastModified(), modified);
    }

    void lostConnectionEndsTheProgramOnce()
    {
        writeServer(QStringLiteral("127.0.0.1"), TestServer::sysdbaPassword());
        ScriptedUser user;
        TDm dm(m_folder->path(), user, options());
        QVERIFY(dm.load());
        // A separate admin attachment deletes every other attachment, including dm's, which makes
        // the server shut them down.
        FbConnection admin = TestDatabase::connect(Alias);
        {
            FbTransaction transaction = admin.startTransaction();
            admin.executeImmediate(transaction, QStringLiteral(
                "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            transaction.commit();
        }
        // Two attempts: both throw a lost connection, but the user is told only once.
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
                // The handler returns false for a lost connection; for an ordinary error it
                // returns true, as the last check shows.
                QVERIFY(!dm.pFibErrorHandlerFIBErrorEvent(error)); // not to be shown as an ordinary error
            }
        }
        // One information message with the title and one quit, over both attempts.
        QCOMPARE(user.calls, QStringList({QStringLiteral("information [%1] 서버와의 연결이 끊겼습니다.\r프로그램을 종료합니다.").arg(Title),
                                          QStringLiteral("quit")}));
        QVERIFY(dm.isEnding());
        QVERIFY(dm.pFibErrorHandlerFIBErrorEvent(FbError(QStringLiteral("ordinary"))));
    }

    // A station started as the guide says on a new kiosk account: --dir names a folder that does
    // not exist yet, and without a runtime folder the lock lives in it.
    void missingProgramFolderIsMadeAndStarts()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // XDG_RUNTIME_DIR is removed so the lock falls back to the program folder.
        qunsetenv("XDG_RUNTIME_DIR");
        // A nested path, none of whose folders below m_folder exist yet.
        const QString folder = m_folder->filePath(QStringLiteral("home/kiosk/.local/share/zelvobrivo"));
        ScriptedUser user;
        user.answerYes = true;
        TDm::Options startOptions = options();
        // An empty lockFolder leaves the lock's place to TDm.
        startOptions.lockFolder.clear();
        TDm dm(folder, user, startOptions);
        const bool loaded = dm.load();
        // Restored right after load and before any check, since a failing QVERIFY returns from the
        // function and would leave the variable unset; if it was unset at the start, it stays
        // unset.
        if (!runtime.isNull())
            qputenv("XDG_RUNTIME_DIR", runtime);

        QVERIFY2(loaded, qPrintable(user.calls.join(u'\n')));
        QCOMPARE(user.calls, QStringList{QStringLiteral("ask: 프로그램을 단독(1대)으로 사용하시겠습니까? ")});
        // 0700: the created folder is readable, writable and enterable by its owner only.
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(ReadRunMode(dm.ConfFileName()), 1);
        // The lock file sits directly in the program folder.
        QCOMPARE(QFileInfo(dm.instanceGuard()->lockFilePath()).absolutePath(), folder);
    }

    // A program folder or a lock that cannot be made ends the program with its own reason, never
    // with "already running".
    void startErrors_data()
    {
        QTest::addColumn<QString>("programFolder"); // below the test's folder, which holds the file "file"
        QTest::addColumn<QString>("lockFolder");    // below the test's lock folder; empty: the usual one
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("reason");
        // Rows: the program folder path is the file itself, a folder below that file, and a lock
        // folder that does not exist under m_locks; each expects its own first line and reason.
        QTest::newRow("a file in the program folder's place")
            << "file" << "" << "프로그램 폴더를 만들 수 없습니다." << "같은 이름의 파일이 있습니다.";
        QTest::newRow("program folder below a file")
            << "file/station" << "" << "프로그램 폴더를 만들 수 없습니다." << "경로의 일부가 폴더가 아닙니다.";
        QTest::newRow("lock folder missing")
            << "station" << "missing" << "중복 실행을 막는 잠금 파일을 만들 수 없습니다." << "경로를 찾을 수 없습니다.";
    }

    void startErrors()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, lockFolder);
        QFETCH(QString, firstLine);
        QFETCH(QString, reason);
        // The file named file is written in every row; only the first two rows place the program
        // folder on it.
        QVERIFY(writeTestFile(m_folder->filePath(QStringLiteral("file")), "x"));
        TDm::Options startOptions = options();
        if (!lockFolder.isEmpty())
            startOptions.lockFolder = m_locks.filePath(lockFolder);
        ScriptedUser user;
        TDm dm(m_folder->filePath(programFolder), user, startOptions);
        QVERIFY(!dm.load());
        // The path in the message is the lock file when a guard was made, else the cleaned program
        // folder path.
        const QString named = dm.instanceGuard() ? dm.instanceGuard()->lockFilePath()
                                                 : QDir::cleanPath(m_folder->filePath(programFolder));
        // Message layout: fixed title, the first line, the path, the reason, a blank line and the
        // end notice.
        QCOMPARE(user.calls, QStringList({QStringLiteral("error [프로그램 시작 오류] %1\r\n%2\r\n%3\r\n\r\n프로그램을 종료합니다.")
                                              .arg(firstLine, named, reason),
                                          QStringLiteral("quit")}));
        QVERIFY(dm.isEnding());
    }

    void secondInstanceEndsAndCallsTheFirst()
    {
        // Stand-alone mode keeps the server out of this test; both instances share the program
        // folder and the lock folder.
        QVERIFY(WriteRunMode(conf(), true));
        ScriptedUser first;
        TDm running(m_folder->path(), first, options());
        QVERIFY(running.load());
        // Spies on the first instance's guard to catch the second instance's activation request.
        QSignalSpy raised(running.instanceGuard(), &SingleInstanceGuard::activationRequested);

        ScriptedUser second;
        TDm duplicate(m_folder->path(), second, options());
        QVERIFY(!duplicate.load());
        QCOMPARE(second.calls, QStringList({QStringLiteral("error [중복 실행 알림] 프로그램이 이미 실행 중입니다.\r\n종료 합니다."),
                                            QStringLiteral("quit")}));
        // wait runs the event loop for up to 2000 ms until the first instance receives the
        // request.
        QVERIFY(raised.wait(2000));

        // The admin console's title is another program: it starts beside the checker.
        ScriptedUser admin;
        TDm::Options adminOptions = options();
        // Only the title differs from the options used above.
        adminOptions.applicationTitle = QStringLiteral("학교 급식 관리자 프로그램");
        TDm console(m_folder->path(), admin, adminOptions);
        QVERIFY(console.load());
        QCOMPARE(admin.calls, QStringList());
    }
};

// Runs TestDm under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDm)
#include "test_dm.moc"
