/*
 * Unit tests for three small helpers: the Korean weekday syllable of a date, the version line
 * built from four numbers, and the file backup routine. The weekday and version tests are
 * data-driven, so QTest runs each `_data` slot first to build named rows and then runs the
 * matching test once per row. Each backup test works in a fresh temporary folder. It writes its
 * input with writeFile, calls BackupFile with a folder path and a bare file name, and reads the
 * result from that folder's "backup" subfolder with readFile.
 */
#include "FileBackup.h"
#include "KoreanWeekday.h"
#include "VersionText.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestCommonHelpers : public QObject
{
    Q_OBJECT

private slots:
    void koreanWeekday_data();
    void koreanWeekday();
    void versionText_data();
    void versionText();
    void compiledVersionText();
    void backupCreatesFolderAndCopies_data();
    void backupCreatesFolderAndCopies();
    void backupReplacesOlderCopy();
    void backupOfMissingFileFails();
    void backupRejectsPathsAsFileName();
    void backupThrowsWhenFolderCannotBeMade();

private:
    // Returns true only when the file opened for writing and every byte was written, so a short
    // write also fails the QVERIFY around each call.
    static bool writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
};

bool TestCommonHelpers::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as an empty array, so a missing copy fails the comparison
// that follows instead of aborting the test.
QByteArray TestCommonHelpers::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestCommonHelpers::koreanWeekday_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("syllable");

    // 2024-03-03 is a Sunday.
    QTest::newRow("Sunday") << QDate(2024, 3, 3) << QStringLiteral("일");
    QTest::newRow("Monday") << QDate(2024, 3, 4) << QStringLiteral("월");
    QTest::newRow("Tuesday") << QDate(2024, 3, 5) << QStringLiteral("화");
    QTest::newRow("Wednesday") << QDate(2024, 3, 6) << QStringLiteral("수");
    QTest::newRow("Thursday") << QDate(2024, 3, 7) << QStringLiteral("목");
    QTest::newRow("Friday") << QDate(2024, 3, 8) << QStringLiteral("금");
    QTest::newRow("Saturday") << QDate(2024, 3, 9) << QStringLiteral("토");
    // 2024-03-03 is a Sunday, so 2024-02-29, four days earlier and outside the March week above,
    // must give the Thursday syllable.
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QStringLiteral("목");
    // A default-constructed QDate is invalid; the helper is expected to return an empty string for
    // it rather than any syllable.
    QTest::newRow("invalid") << QDate() << QString();
}

void TestCommonHelpers::koreanWeekday()
{
    QFETCH(QDate, date);
    QFETCH(QString, syllable);

    QCOMPARE(KoreanWeekdayOf(date), syllable);
}

void TestCommonHelpers::versionText_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("text");

    // The two spaces between the version and the build are part of the expected text, and the
    // pattern in compiledVersionText demands them too.
    QTest::newRow("1.0.0.46") << 1 << 0 << 0 << 46 << QStringLiteral("버전 : 1.0.0  빌드 : 46");
    // Multi-digit parts and a build of 0 show that each number is written in plain decimal, with
    // no padding and nothing dropped for zero.
    QTest::newRow("multi-digit") << 12 << 3 << 10 << 0 << QStringLiteral("버전 : 12.3.10  빌드 : 0");
}

void TestCommonHelpers::versionText()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(int, build);
    QFETCH(QString, text);

    QCOMPARE(formatVersionText(major, minor, patch, build), text);
}

void TestCommonHelpers::compiledVersionText()
{
    // The numbers come from the build itself, so only the shape of the line is checked; the actual
    // text is passed as the failure message.
    const QString text = GetVersionText();
    QVERIFY2(QRegularExpression(QStringLiteral("^버전 : \\d+\\.\\d+\\.\\d+  빌드 : \\d+$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

// Both rows run the same backup, with the folder given with and without a trailing '/', so the
// helper must join folder and name correctly either way.
void TestCommonHelpers::backupCreatesFolderAndCopies_data()
{
    QTest::addColumn<bool>("trailingSeparator");

    QTest::newRow("folder with separator") << true;
    QTest::newRow("folder without separator") << false;
}

void TestCommonHelpers::backupCreatesFolderAndCopies()
{
    QFETCH(bool, trailingSeparator);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("BrivoAdmin"), "program"));
    // The owner execute bit is set here so the check below can show that permissions travel with
    // the copy.
    QFile::setPermissions(dir.filePath("BrivoAdmin"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString folder = trailingSeparator ? dir.path() + '/' : dir.path();
    QVERIFY(BackupFile(folder, "BrivoAdmin"));

    const QString copy = dir.filePath("backup/BrivoAdmin");
    QCOMPARE(readFile(copy), QByteArray("program"));
    QVERIFY(QFile::permissions(copy) & QFile::ExeOwner);
    // The source must still hold its content afterwards: the backup copies the file and does not
    // move it.
    QCOMPARE(readFile(dir.filePath("BrivoAdmin")), QByteArray("program"));
}

void TestCommonHelpers::backupReplacesOlderCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("backup"));
    // The old backup is longer than the new content, so a copy that only overwrote bytes in place
    // would leave a tail that breaks the comparison below.
    QVERIFY(writeFile(dir.filePath("backup/BrivoChecker"), "an older and longer program"));
    QVERIFY(writeFile(dir.filePath("BrivoChecker"), "new"));

    QVERIFY(BackupFile(dir.path() + '/', "BrivoChecker"));
    QCOMPARE(readFile(dir.filePath("backup/BrivoChecker")), QByteArray("new"));
    // Hidden entries are listed too, so any leftover temporary or dot file in the backup folder
    // fails the check; exactly one file may remain.
    QCOMPARE(QDir(dir.filePath("backup")).entryList(QDir::Files | QDir::Hidden), QStringList{"BrivoChecker"});
}

void TestCommonHelpers::backupOfMissingFileFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("backup"));
    QVERIFY(writeFile(dir.filePath("backup/BrivoAdmin"), "old"));

    // A missing source gives false, and the backup made earlier must survive unchanged.
    QVERIFY(!BackupFile(dir.path() + '/', "BrivoAdmin"));
    QCOMPARE(readFile(dir.filePath("backup/BrivoAdmin")), QByteArray("old"));
}

void TestCommonHelpers::backupRejectsPathsAsFileName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(writeFile(dir.filePath("sub/file"), "x"));

    // Names that contain a separator, point to the parent folder, or are empty are all refused.
    QVERIFY(!BackupFile(dir.path() + '/', "sub/file"));
    QVERIFY(!BackupFile(dir.path() + '/', ".."));
    QVERIFY(!BackupFile(dir.path() + '/', ""));
    // QDir::isEmpty is true for a folder that does not exist, so this passes whether the backup
    // folder was never made or was made and left empty.
    QVERIFY(QDir(dir.filePath("backup")).isEmpty());
}

void TestCommonHelpers::backupThrowsWhenFolderCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain file where a folder is needed cannot be turned into one, not even by root.
    QVERIFY(writeFile(dir.filePath("notafolder"), "x"));
    // Here the folder argument is itself a plain file, so no backup folder can be made below it,
    // and the helper must throw rather than return false.
    QVERIFY_THROWS_EXCEPTION(BackupFolderError, BackupFile(dir.filePath("notafolder") + '/', "x"));

    QVERIFY(writeFile(dir.filePath("program"), "p"));
    QVERIFY(writeFile(dir.filePath("backup"), "a file named backup"));
    // A file named "backup" blocks the backup folder in the same way. The check below shows that
    // this blocking file is left untouched.
    QVERIFY_THROWS_EXCEPTION(BackupFolderError, BackupFile(dir.path() + '/', "program"));
    QCOMPARE(readFile(dir.filePath("backup")), QByteArray("a file named backup"));
}

// The test class is declared in this .cpp with Q_OBJECT, so the moc output must be included here;
// the GUI-less main needs no display.
QTEST_GUILESS_MAIN(TestCommonHelpers)
#include "test_commonhelpers.moc"
