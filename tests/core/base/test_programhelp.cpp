// The three window programs answer --help (or -h) on standard output and end with status 0
// without starting: no window, no display needed, no program folder made, no lock taken.
#include "ProgramRun.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestProgramHelp : public QObject
{
    Q_OBJECT

private slots:
    void helpWithoutStarting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("usage");
        QTest::newRow("console") << QStringLiteral(BRIVOADMIN_PATH) << "--help" << "사용법: BrivoAdmin [--dir 폴더]";
        QTest::newRow("station") << QStringLiteral(BRIVOCHECKER_PATH) << "--help"
                                 << "사용법: BrivoChecker [--dir 폴더] [--windowed]";
        QTest::newRow("station, short, after another option") << QStringLiteral(BRIVOCHECKER_PATH) << "-h"
                                                              << "사용법: BrivoChecker [--dir 폴더] [--windowed]";
        QTest::newRow("utility") << QStringLiteral(ZELVOUTIL_PATH) << "--help" << "사용법: ZelvoUtil [--dir 폴더] [:별칭 | 프로그램]";
    }

    void helpWithoutStarting()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, usage);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("programs"));
        // No display at all: a program that started its window would fail here.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        const ProgramRun run = runProgram(program, {QStringLiteral("--windowed"), QStringLiteral("--dir"), folder, option});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(usage + u'\n'), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("--help, -h")));
        QCOMPARE(run.err, QString());
        QVERIFY(!QDir(folder).exists()); // nothing made
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestProgramHelp)
#include "test_programhelp.moc"
