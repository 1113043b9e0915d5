// The checker's daily log: where it is written, who may read it, and what a failure says.
#include "DailyLog.h"
#include "TestFiles.h"
#include "VisitRules.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestDailyLog : public QObject
{
    Q_OBJECT

private slots:
    // The log holds card numbers: what the station makes is its owner's only; what is there
    // already keeps its mode and is appended to.
    void modes_data()
    {
        QTest::addColumn<int>("folderBefore"); // mode of an existing Log folder; 0: none
        QTest::addColumn<int>("fileBefore");   // mode of an existing day's file; 0: none
        QTest::addColumn<int>("folderAfter");
        QTest::addColumn<int>("fileAfter");
        QTest::newRow("first card of a new station") << 0 << 0 << 0700 << 0600;
        QTest::newRow("new day in an open folder") << 0755 << 0 << 0755 << 0600;
        QTest::newRow("existing file") << 0755 << 0644 << 0755 << 0644;
    }

    void modes()
    {
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        QFETCH(int, folderAfter);
        QFETCH(int, fileAfter);
        QTemporaryDir program;
        const QDate day(2026, 3, 2);
        const QString folder = program.filePath(QStringLiteral("Log"));
        const QString file = folder + QLatin1Char('/') + CardLogFileName(day);
        QByteArray expected;
        if (folderBefore != 0) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(setFileMode(folder, folderBefore));
        }
        if (fileBefore != 0) {
            expected = "earlier\r\n";
            QVERIFY(writeTestFile(file, expected));
            QVERIFY(setFileMode(file, fileBefore));
        }

        DailyLog log;
        QVERIFY2(log.open(program.path(), day), qPrintable(log.errorString()));
        QCOMPARE(log.filePath(), file);
        QVERIFY(log.writeLine(QStringLiteral("2026-03-02 12:00:01 1000000001")));
        log.close();

        QCOMPARE(fileMode(folder), folderAfter);
        QCOMPARE(fileMode(file), fileAfter);
        QCOMPARE(fileContents(file), expected + "2026-03-02 12:00:01 1000000001\r\n");
    }

    void failures_data()
    {
        QTest::addColumn<QString>("blocker"); // a file put where the log needs a folder
        QTest::addColumn<QString>("message");
        QTest::newRow("a file named Log") << "Log" << "로그 파일을 열 수 없습니다.\nFILE\n경로의 일부가 폴더가 아닙니다.";
        QTest::newRow("no program folder") << "" << "로그 폴더를 만들 수 없습니다.\nFOLDER\n경로를 찾을 수 없습니다.";
    }

    void failures()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, message);
        QTemporaryDir scratch;
        QString program = scratch.path();
        if (blocker.isEmpty())
            program += QStringLiteral("/missing");
        else
            QVERIFY(writeTestFile(scratch.filePath(blocker), "x"));
        DailyLog log;
        QVERIFY(!log.open(program, QDate(2026, 3, 2)));
        QVERIFY(!log.isOpen());
        message.replace(QStringLiteral("FILE"), log.filePath()).replace(QStringLiteral("FOLDER"), program + QStringLiteral("/Log"));
        QCOMPARE(log.errorString(), message);
        QVERIFY(!log.writeLine(QStringLiteral("lost")));
    }
};

QTEST_GUILESS_MAIN(TestDailyLog)
#include "test_dailylog.moc"
