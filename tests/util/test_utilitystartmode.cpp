// The utility's start modes from its first argument, its program folder, the database dialog's
// folder and the account-control menu items.
#include "ProgramFolder.h"
#include "TestFiles.h"
#include "UpdateNames.h"
#include "UtilityStartMode.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using Mode = UtilityStartMode::Mode;
// Declaring the enum as a metatype lets it be a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(UtilityStartMode::Mode)

class TestUtilityStartMode : public QObject
{
    Q_OBJECT

private slots:
    void startModes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("updateServer");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("execfile");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fileLabel");
        QTest::addColumn<QString>("captionSuffix");
        QTest::addColumn<bool>("downEnabled");
        QTest::addColumn<bool>("databaseSetupEnabled");

        const QString server = QStringLiteral("http://127.0.0.1:8080");
        // With no arguments the mode is Plain, every string stays empty and both buttons are
        // disabled.
        QTest::newRow("none") << QStringList{} << server << Mode::Plain << "" << "" << "" << "" << "" << "" << false << false;
        // "/+afterupgrade" gives NoFile: the download button is enabled, but no file has been
        // chosen yet.
        QTest::newRow("after upgrade") << QStringList{"/+afterupgrade"} << server << Mode::NoFile << "" << "" << "" << ""
                                       << "" << "" << true << false;
        // A leading colon selects Alias mode. The caption gains " db :" plus the alias, and the
        // database setup button is enabled.
        QTest::newRow("alias") << QStringList{":zelvobrivo"} << server << Mode::Alias << "" << "zelvobrivo" << "" << ""
                               << "" << " db :zelvobrivo" << true << true;
        // Kept as given: only the alias file's side is lower-cased when lines are compared.
        QTest::newRow("alias with capitals") << QStringList{":ZelvoBrivo"} << server << Mode::Alias << "" << "ZelvoBrivo"
                                             << "" << "" << "" << " db :ZelvoBrivo" << true << true;
        // Every colon is removed, not just the first: ":zelvo:brivo:" becomes "zelvobrivo", and
        // the caption still has only one colon.
        QTest::newRow("every colon removed") << QStringList{":zelvo:brivo:"} << server << Mode::Alias << "" << "zelvobrivo"
                                             << "" << "" << "" << " db :zelvobrivo" << true << true;
        // A lone colon is still Alias mode, but with an empty alias the database setup button
        // stays disabled.
        QTest::newRow("no alias after the colon") << QStringList{":"} << server << Mode::Alias << "" << "" << "" << ""
                                                  << "" << " db :" << true << false;
        // Any other argument is a program name. The address is the server base plus "/upfile/"
        // plus the name, and the target is the bin folder plus the name.
        QTest::newRow("program file") << QStringList{"BrivoAdmin"} << server << Mode::Download << "BrivoAdmin" << ""
                                      << "http://127.0.0.1:8080/upfile/BrivoAdmin" << "/opt/zb/bin/BrivoAdmin"
                                      << "파일 :BrivoAdmin" << "" << true << false;
        // Only the first argument is read, so the alias in the second one changes nothing.
        QTest::newRow("only the first argument counts") << QStringList{"BrivoChecker", ":zelvobrivo"} << server
                                                        << Mode::Download << "BrivoChecker" << ""
                                                        << "http://127.0.0.1:8080/upfile/BrivoChecker"
                                                        << "/opt/zb/bin/BrivoChecker" << "파일 :BrivoChecker" << "" << true
                                                        << false;
        QTest::newRow("base with a trailing slash") << QStringList{"BrivoAdmin"} << "http://127.0.0.1:8080/"
                                                    << Mode::Download << "BrivoAdmin" << ""
                                                    << "http://127.0.0.1:8080/upfile/BrivoAdmin"
                                                    << "/opt/zb/bin/BrivoAdmin" << "파일 :BrivoAdmin" << "" << true << false;
        // Nothing to fetch from: the download button says so when pressed.
        QTest::newRow("empty update server") << QStringList{"BrivoAdmin"} << "" << Mode::Download << "BrivoAdmin" << ""
                                             << "" << "/opt/zb/bin/BrivoAdmin" << "파일 :BrivoAdmin" << "" << true << false;
    }

    void startModes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, updateServer);
        // The bin folder is passed with its trailing slash and the target is built by plain
        // appending, as "/opt/zb/bin/BrivoAdmin" shows.
        const UtilityStartMode start = EvaluateStartArguments(arguments, QStringLiteral("/opt/zb/bin/"), updateServer);
        QTEST(start.mode, "mode");
        QTEST(start.Execfile, "execfile");
        QTEST(start.DBAlias, "alias");
        QTEST(start.SerFileName, "address");
        QTEST(start.dFileName, "target");
        QTEST(start.fileLabel, "fileLabel");
        QTEST(start.captionSuffix, "captionSuffix");
        QTEST(start.downEnabled, "downEnabled");
        QTEST(start.databaseSetupEnabled, "databaseSetupEnabled");
    }

    void programFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("remaining");

        // The first argument is the program itself and never appears in remaining. With no
        // variable and no --dir, the folder is the given executable folder with a slash added.
        QTest::newRow("beside the executable") << QStringList{"ZelvoUtil", ":zelvobrivo"} << "" << "/usr/lib/zb/"
                                               << QStringList{":zelvobrivo"};
        // When ZELVOBRIVO_HOME is set and there is no --dir, its value is used, also with a slash
        // added.
        QTest::newRow("environment") << QStringList{"ZelvoUtil"} << "/srv/school" << "/srv/school/" << QStringList{};
        // A --dir pair overrides the environment, and both of its words are removed from
        // remaining, wherever they stand.
        QTest::newRow("--dir before the mode") << QStringList{"ZelvoUtil", "--dir", "/srv/a/", "BrivoAdmin"} << "/srv/school"
                                               << "/srv/a/" << QStringList{"BrivoAdmin"};
        // The "--dir=" form works too, even after the mode argument, and "/srv/b" gains its
        // trailing slash.
        QTest::newRow("--dir= after the mode") << QStringList{"ZelvoUtil", "/+afterupgrade", "--dir=/srv/b"} << ""
                                               << "/srv/b/" << QStringList{"/+afterupgrade"};
    }

    void programFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, home);
        // ZELVOBRIVO_HOME belongs to the whole process, so it is saved first and put back before
        // any QTEST can return early and leave it changed for later rows.
        const QByteArray saved = qgetenv("ZELVOBRIVO_HOME");
        // An empty home column means the variable is absent, not set to an empty value.
        if (home.isEmpty())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", home.toUtf8());
        QStringList remaining;
        const QString folder = ProgramFolder(arguments, QStringLiteral("/usr/lib/zb"), &remaining);
        if (saved.isNull())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", saved);
        QTEST(folder, "folder");
        QTEST(remaining, "remaining");
    }

    void databaseDialogFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        // The folder is the path lower-cased, with its trailing slash dropped and every "bin"
        // replaced by "data", even inside a longer word: "/home/bina/bin/" gives
        // "/home/dataa/data".
        QTest::newRow("bin beside data") << "/opt/ZelvoBrivo/Bin/" << "/opt/zelvobrivo/data";
        QTest::newRow("every bin") << "/home/bina/bin/" << "/home/dataa/data";
        QTest::newRow("no bin") << "/srv/School/" << "/srv/school";
    }

    void databaseDialogFolder()
    {
        QFETCH(QString, path);
        QTEST(DatabaseDialogFolder(path), "folder");
    }

    void uacMenus_data()
    {
        QTest::addColumn<quint32>("major");
        QTest::addColumn<bool>("uacOn");
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<bool>("turnOff");
        // On major version 5 neither item is enabled. From 6 up, only the item that switches to
        // the opposite of the current state is enabled.
        QTest::newRow("XP, on") << 5u << true << false << false;
        QTest::newRow("XP, off") << 5u << false << false << false;
        QTest::newRow("7, on") << 6u << true << false << true;
        QTest::newRow("7, off") << 6u << false << true << false;
        QTest::newRow("10, off") << 10u << false << true << false;
    }

    void uacMenus()
    {
        QFETCH(quint32, major);
        QFETCH(bool, uacOn);
        const UacMenuEnabling enabling = UacMenuEnablingFor(major, uacOn);
        QTEST(enabling.turnOn, "turnOn");
        QTEST(enabling.turnOff, "turnOff");
    }

    // The program itself, started with a --dir folder that does not exist yet: it makes the
    // folder (private) and runs until it is told to end.
    void startsInAMissingFolder()
    {
        // The folder is several levels below the scratch folder, so starting up has to create
        // every missing level.
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("home/office/.local/share/zelvobrivo"));
        QProcess utility;
        utility.setProcessChannelMode(QProcess::ForwardedChannels);
        utility.start(QStringLiteral(ZELVOUTIL_PATH), {QStringLiteral("--dir"), folder});
        QVERIFY(utility.waitForStarted());
        // The wait also ends if the utility exits, so a crash at start fails at once instead of
        // after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder).isDir() || utility.state() == QProcess::NotRunning, 30000);
        QVERIFY(utility.state() == QProcess::Running);
        // The created folder is private to its owner: mode 0700.
        QCOMPARE(fileMode(folder), 0700);
        ::kill(pid_t(utility.processId()), SIGTERM);
        // After SIGTERM the utility must end normally with code 0.
        QVERIFY(utility.waitForFinished(30000));
        QCOMPARE(utility.exitStatus(), QProcess::NormalExit);
        QCOMPARE(utility.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUtilityStartMode)
#include "test_utilitystartmode.moc"
