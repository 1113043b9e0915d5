// The program folder every program starts from: --dir, ZELVOBRIVO_HOME or the executable's folder,
// and how a missing one is made.
#include "ProgramFolder.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void folder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Both the value and the unset state of the home variable come from this column, so each
        // row sets its own environment.
        QTest::addColumn<QByteArray>("home"); // null: ZELVOBRIVO_HOME not set
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("remaining");

        // Relative folders are resolved against the current working directory, so the rows that
        // expect one build it from this path.
        const QString cwd = QDir::currentPath();
        // With no option and no environment value, the fallback folder passed to ProgramFolder is
        // used, with a '/' added. The program name never appears in the remaining arguments.
        QTest::newRow("beside the executable") << QStringList{"BrivoAdmin"} << QByteArray() << "/usr/lib/zelvobrivo/"
                                               << QStringList{};
        // An empty environment value is treated as if the variable were not set.
        QTest::newRow("empty environment counts as unset")
            << QStringList{"BrivoAdmin"} << QByteArray("") << "/usr/lib/zelvobrivo/" << QStringList{};
        QTest::newRow("environment") << QStringList{"BrivoChecker", "--windowed"} << QByteArray("/srv/school")
                                     << "/srv/school/" << QStringList{"--windowed"};
        QTest::newRow("--dir wins over the environment")
            << QStringList{"BrivoChecker", "--dir", "/home/kim/.local/share/zelvobrivo", "--windowed"}
            << QByteArray("/srv/school") << "/home/kim/.local/share/zelvobrivo/" << QStringList{"--windowed"};
        QTest::newRow("--dir=") << QStringList{"BrivoAdmin", "--dir=/srv/a/"} << QByteArray() << "/srv/a/"
                                << QStringList{};
        // Both option forms may appear more than once, and the last one wins.
        QTest::newRow("the last --dir counts") << QStringList{"BrivoAdmin", "--dir=/srv/a", "--dir", "/srv/b"}
                                               << QByteArray() << "/srv/b/" << QStringList{};
        // The utility's first remaining argument is its start mode: --dir must never become it.
        QTest::newRow("--dir before the start mode")
            << QStringList{"ZelvoUtil", "--dir", "/srv/a", ":zelvobrivo", "BrivoAdmin"} << QByteArray() << "/srv/a/"
            << QStringList{":zelvobrivo", "BrivoAdmin"};
        // The argument after --dir is always taken as the folder, even when it looks like a start
        // mode, so it becomes a folder below the working directory.
        QTest::newRow("a folder that looks like a start mode")
            << QStringList{"ZelvoUtil", "--dir", ":zelvobrivo"} << QByteArray() << cwd + "/:zelvobrivo/"
            << QStringList{};
        // A trailing --dir with no value is dropped from the remaining arguments, and the
        // environment value is used instead.
        QTest::newRow("--dir without a folder falls back")
            << QStringList{"ZelvoUtil", "/+afterupgrade", "--dir"} << QByteArray("/srv/school") << "/srv/school/"
            << QStringList{"/+afterupgrade"};
        QTest::newRow("empty --dir= falls back") << QStringList{"BrivoAdmin", "--dir="} << QByteArray()
                                                 << "/usr/lib/zelvobrivo/" << QStringList{};
        QTest::newRow("relative folder") << QStringList{"BrivoAdmin", "--dir", "station"} << QByteArray()
                                         << cwd + "/station/" << QStringList{};
        QTest::newRow("relative environment") << QStringList{"BrivoAdmin"} << QByteArray("school") << cwd + "/school/"
                                              << QStringList{};
        // The folder is cleaned: doubled separators, '.' and '..' are resolved before the single
        // trailing '/' is added.
        QTest::newRow("dots and doubled separators") << QStringList{"BrivoAdmin", "--dir=/srv//a/../b/./"}
                                                     << QByteArray() << "/srv/b/" << QStringList{};
        // Root stays "/" without a second separator.
        QTest::newRow("root") << QStringList{"BrivoAdmin", "--dir", "/"} << QByteArray() << "/" << QStringList{};
        // Only the exact option is taken: the other arguments keep their order.
        QTest::newRow("look-alikes kept") << QStringList{"BrivoAdmin", "--directory", "x", "-dir", "--DIR=y"}
                                          << QByteArray() << "/usr/lib/zelvobrivo/"
                                          << QStringList{"--directory", "x", "-dir", "--DIR=y"};
        QTest::newRow("Korean folder name") << QStringList{"BrivoAdmin", "--dir", "/srv/급식실"} << QByteArray()
                                            << "/srv/급식실/" << QStringList{};
    }

    void folder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, home);
        // The variable is saved here and restored right after the calls, before any comparison can
        // return early. Otherwise a row's value could leak into later rows or tests.
        const QByteArray saved = qgetenv("ZELVOBRIVO_HOME");
        if (home.isNull())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", home);
        QStringList remaining;
        // ProgramFolder is called once with a list for the remaining arguments and once without
        // one; both calls must give the same folder.
        const QString folder = ProgramFolder(arguments, QStringLiteral("/usr/lib/zelvobrivo"), &remaining);
        const QString withoutRemaining = ProgramFolder(arguments, QStringLiteral("/usr/lib/zelvobrivo"));
        if (saved.isNull())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", saved);
        // QTEST compares with the current row's column of that name.
        QTEST(folder, "folder");
        QCOMPARE(withoutRemaining, folder);
        QTEST(remaining, "remaining");
    }

    // `folder` is made below a scratch folder that holds a file "file" and a folder "open" (0755).
    void makeFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("reason"); // the message's last line when not made
        QTest::addColumn<QStringList>("modes"); // "PATH MODE" after the call

        // A newly made program folder gets mode 700.
        QTest::newRow("missing") << "station" << true << QString() << QStringList{"station 700"};
        // The folders above it as mkdir -p makes them (umask 022 here), only the program folder private.
        QTest::newRow("missing with the folders above it")
            << "home/kiosk/.local/share/zelvobrivo" << true << QString()
            << QStringList{"home 755", "home/kiosk/.local 755", "home/kiosk/.local/share/zelvobrivo 700"};
        QTest::newRow("trailing separator") << "station/" << true << QString() << QStringList{"station 700"};
        // An existing folder counts as made and keeps its 755 mode.
        QTest::newRow("existing folder keeps its mode") << "open" << true << QString() << QStringList{"open 755"};
        // Each failure gives a three-line error: a fixed heading, the cleaned path, and a reason
        // that depends on the case.
        QTest::newRow("a file of that name") << "file" << false << "같은 이름의 파일이 있습니다." << QStringList{};
        QTest::newRow("below a file") << "file/station" << false << "경로의 일부가 폴더가 아닙니다." << QStringList{};
        QTest::newRow("name too long") << QString(300, u'x') << false << "경로가 너무 깁니다." << QStringList{};
    }

    void makeFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, made);
        QFETCH(QString, reason);
        QFETCH(QStringList, modes);
        // Each row gets a fresh scratch folder, so folders made by one row never affect the next.
        QTemporaryDir scratch;
        QVERIFY(writeTestFile(scratch.filePath(QStringLiteral("file")), "x"));
        QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("open")));
        QVERIFY(setFileMode(scratch.filePath(QStringLiteral("open")), 0755));

        // umask is set to 022 so the folders made above the program folder have a predictable 755.
        // It is restored straight after the call, before any comparison can return early.
        const mode_t savedMask = ::umask(022);
        QString error;
        const bool result = MakeProgramFolder(scratch.filePath(folder), &error);
        ::umask(savedMask);

        QCOMPARE(result, made);
        if (made) {
            QVERIFY(error.isEmpty());
            QVERIFY(QFileInfo(scratch.filePath(folder)).isDir());
        } else {
            // The path in the message is cleaned, so "station/" would appear without its trailing
            // separator.
            QCOMPARE(error.split(u'\n'), QStringList({QStringLiteral("프로그램 폴더를 만들 수 없습니다."),
                                                      QDir::cleanPath(scratch.filePath(folder)), reason}));
        }
        // Modes are checked only for the paths a row lists; failure rows list none.
        for (const QString &entry : std::as_const(modes)) {
            const QString path = entry.section(u' ', 0, 0);
            // The mode is printed in octal and compared with text such as "755", so only the
            // permission bits may be compared.
            QCOMPARE(QString::number(fileMode(scratch.filePath(path)), 8), entry.section(u' ', 1));
        }
    }

    // Root making a folder in a user's home (sudo brivoctl configure --dir ...) leaves it to that user.
    void rootGivesTheFolderToTheUserAbove()
    {
        // Handing a folder to another user with chown needs root, so the test is skipped for any
        // other effective user.
        if (::geteuid() != 0)
            QSKIP("only root can give folders to another user");
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("kiosk"));
        QVERIFY(QDir().mkdir(home));
        // The user and group the home folder is given to; any non-root owner would show the same
        // behaviour.
        constexpr uid_t kiosk = 65534;
        constexpr gid_t kioskGroup = 65534;
        QCOMPARE(::chown(QFile::encodeName(home).constData(), kiosk, kioskGroup), 0);

        QString error;
        QVERIFY2(MakeProgramFolder(home + QStringLiteral("/.local/share/zelvobrivo"), &error), qPrintable(error));
        // Every folder made below that home, including the intermediate .local and .local/share,
        // must belong to the home's owner and group.
        for (const QString &made : {QStringLiteral("/.local"), QStringLiteral("/.local/share"), QStringLiteral("/.local/share/zelvobrivo")}) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(home + made).constData(), &status), 0);
            QCOMPARE(status.st_uid, kiosk);
            QCOMPARE(status.st_gid, kioskGroup);
        }

        // A folder in root's own place stays root's.
        QVERIFY(MakeProgramFolder(scratch.filePath(QStringLiteral("etc/zelvobrivo")), &error));
        QCOMPARE(QFileInfo(scratch.filePath(QStringLiteral("etc/zelvobrivo"))).ownerId(), 0u);
    }
};

// Runs the tests without a GUI application; the moc include below is needed because the class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_programfolder.moc"
