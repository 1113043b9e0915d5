// The program folder every program starts from: --dir, ZELVOBRIVO_HOME or the executable's folder.
#include "ProgramFolder.h"

#include <QDir>
#include <QTest>

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void folder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("home"); // null: ZELVOBRIVO_HOME not set
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("remaining");

        // Relative folders, including the environment value, are resolved against the current
        // directory.
        const QString cwd = QDir::currentPath();
        // Every expected folder ends in "/". The result is an absolute, cleaned path with a
        // trailing separator.
        QTest::newRow("beside the executable") << QStringList{"BrivoAdmin"} << QByteArray() << "/usr/lib/zelvobrivo/"
                                               << QStringList{};
        // An empty ZELVOBRIVO_HOME falls back to the executable's folder, just like a missing one.
        QTest::newRow("empty environment counts as unset")
            << QStringList{"BrivoAdmin"} << QByteArray("") << "/usr/lib/zelvobrivo/" << QStringList{};
        QTest::newRow("environment") << QStringList{"BrivoChecker", "--windowed"} << QByteArray("/srv/school")
                                     << "/srv/school/" << QStringList{"--windowed"};
        QTest::newRow("--dir wins over the environment")
            << QStringList{"BrivoChecker", "--dir", "/home/kim/.local/share/zelvobrivo", "--windowed"}
            << QByteArray("/srv/school") << "/home/kim/.local/share/zelvobrivo/" << QStringList{"--windowed"};
        QTest::newRow("--dir=") << QStringList{"BrivoAdmin", "--dir=/srv/a/"} << QByteArray() << "/srv/a/"
                                << QStringList{};
        // Both "--dir=" and "--dir value" forms may be mixed, and the last occurrence decides. All
        // occurrences are removed from the remaining arguments.
        QTest::newRow("the last --dir counts") << QStringList{"BrivoAdmin", "--dir=/srv/a", "--dir", "/srv/b"}
                                               << QByteArray() << "/srv/b/" << QStringList{};
        // The utility's first remaining argument is its start mode: --dir must never become it.
        QTest::newRow("--dir before the start mode")
            << QStringList{"ZelvoUtil", "--dir", "/srv/a", ":zelvobrivo", "BrivoAdmin"} << QByteArray() << "/srv/a/"
            << QStringList{":zelvobrivo", "BrivoAdmin"};
        // A value after --dir is taken as the folder even if it looks like a start mode. Here it
        // becomes a relative path.
        QTest::newRow("a folder that looks like a start mode")
            << QStringList{"ZelvoUtil", "--dir", ":zelvobrivo"} << QByteArray() << cwd + "/:zelvobrivo/"
            << QStringList{};
        // A trailing --dir with no value is dropped and the folder falls back to the environment.
        // The other arguments stay in order.
        QTest::newRow("--dir without a folder falls back")
            << QStringList{"ZelvoUtil", "/+afterupgrade", "--dir"} << QByteArray("/srv/school") << "/srv/school/"
            << QStringList{"/+afterupgrade"};
        QTest::newRow("empty --dir= falls back") << QStringList{"BrivoAdmin", "--dir="} << QByteArray()
                                                 << "/usr/lib/zelvobrivo/" << QStringList{};
        QTest::newRow("relative folder") << QStringList{"BrivoAdmin", "--dir", "station"} << QByteArray()
                                         << cwd + "/station/" << QStringList{};
        QTest::newRow("relative environment") << QStringList{"BrivoAdmin"} << QByteArray("school") << cwd + "/school/"
                                              << QStringList{};
        // "//", ".." and "." are resolved, so "/srv//a/../b/./" becomes "/srv/b/".
        QTest::newRow("dots and doubled separators") << QStringList{"BrivoAdmin", "--dir=/srv//a/../b/./"}
                                                     << QByteArray() << "/srv/b/" << QStringList{};
        // The root keeps a single "/" and gains no second separator.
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
        // The variable is restored before any check, because QTEST and QCOMPARE return on failure.
        // Otherwise a failing row would leave its setting to the rows after it.
        const QByteArray saved = qgetenv("ZELVOBRIVO_HOME");
        if (home.isNull())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", home);
        QStringList remaining;
        const QString folder = ProgramFolder(arguments, QStringLiteral("/usr/lib/zelvobrivo"), &remaining);
        // Calling without a list for the remaining arguments must give the same folder. That call
        // only saves the caller from collecting them.
        const QString withoutRemaining = ProgramFolder(arguments, QStringLiteral("/usr/lib/zelvobrivo"));
        if (saved.isNull())
            qunsetenv("ZELVOBRIVO_HOME");
        else
            qputenv("ZELVOBRIVO_HOME", saved);
        QTEST(folder, "folder");
        QCOMPARE(withoutRemaining, folder);
        QTEST(remaining, "remaining");
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_programfolder.moc"
