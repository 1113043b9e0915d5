// Names on the update servers and the upgrade information file.
#include "UpdateNames.h"
#include "UpgradeInfo.h"

#include <QTest>

// Table-driven cases cover update file naming, the choice of remote-support client and parsing of
// the upgrade information text; QTEST_APPLESS_MAIN runs them without a Qt application object.
class TestUpdateNames : public QObject
{
    Q_OBJECT

private slots:
    void informationFileName_data();
    void informationFileName();
    void releaseNotesName_data();
    void releaseNotesName();
    void remoteSupportClientFile_data();
    void remoteSupportClientFile();
    void upgradeInfo_data();
    void upgradeInfo();
};

// The name is lower-cased, and one trailing lower-case "exe" is swapped for "inf" with the dot
// kept. "Setupexeexe" loses only its last "exe" and becomes "setupexeinf". The match is
// case-sensitive, so an upper-case ".EXE" stays and simply gains "inf", as does a name without a
// suffix.
void TestUpdateNames::informationFileName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("information");

    QTest::newRow("Windows name") << "BrivoAdmin.exe" << "brivoadmin.inf";
    QTest::newRow("upper-case suffix is kept") << "BRIVOADMIN.EXE" << "brivoadmin.exeinf";
    QTest::newRow("platform name without suffix") << "BrivoAdmin" << "brivoadmininf";
    QTest::newRow("checker") << "BrivoChecker.exe" << "brivochecker.inf";
    QTest::newRow("only one exe is cut") << "Setupexeexe" << "setupexeinf";
    QTest::newRow("exe alone") << "exe" << "inf";
}

void TestUpdateNames::informationFileName()
{
    QFETCH(QString, program);
    QFETCH(QString, information);
    QCOMPARE(InformationFileName(program), information);
}

// Every lower-case "exe" becomes "txt" before lower-casing, so "exec.exe" gives "txtc.txt". A name
// with no lower-case "exe", such as "Setup.EXE", gets ".txt" appended instead.
void TestUpdateNames::releaseNotesName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("notes");

    QTest::newRow("Windows name") << "BrivoAdmin.exe" << "brivoadmin.txt";
    QTest::newRow("upper-case suffix would name the program") << "Setup.EXE" << "setup.exe.txt";
    QTest::newRow("platform name without suffix") << "BrivoAdmin" << "brivoadmin.txt";
    QTest::newRow("every exe replaced") << "exec.exe" << "txtc.txt";
    QTest::newRow("mixed case, lower-case exe") << "Zelvo.Exe.exe" << "zelvo.exe.txt";
}

void TestUpdateNames::releaseNotesName()
{
    QFETCH(QString, program);
    QFETCH(QString, notes);
    QCOMPARE(ReleaseNotesName(program), notes);
    // The notes name must never equal the program name ignoring case, which is why "Setup.EXE"
    // cannot come out as "setup.exe".
    QVERIFY(notes.compare(program, Qt::CaseInsensitive) != 0);
}

// Only 6.2 and 6.3 map to rc8.exe; every other pair here, including 5.2 and 10.0, gets rc.exe.
void TestUpdateNames::remoteSupportClientFile_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<QString>("client");

    QTest::newRow("XP 5.1") << 5u << 1u << "rc.exe";
    QTest::newRow("7 6.1") << 6u << 1u << "rc.exe";
    QTest::newRow("8 6.2") << 6u << 2u << "rc8.exe";
    QTest::newRow("8.1 6.3") << 6u << 3u << "rc8.exe";
    QTest::newRow("10 reports 10.0") << 10u << 0u << "rc.exe";
    QTest::newRow("5.2 is no 6.2") << 5u << 2u << "rc.exe";
}

void TestUpdateNames::remoteSupportClientFile()
{
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(QString, client);
    QCOMPARE(RemoteSupportClientFile(major, minor), client);
}

// The text is read like an INI file. The [UPGRADE] section name and keys ignore case, blanks
// around keys and values are trimmed, and CRLF and a UTF-8 byte order mark are accepted. Keys in
// other sections are ignored, and the first of repeated keys wins. NUMBER must be plain decimal
// from 1 to 2147483647, and FILE a non-empty bare name.
void TestUpdateNames::upgradeInfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=BrivoChecker\n") << true << 4 << "BrivoChecker";
    QTest::newRow("names ignore case, CRLF, blanks")
        << QByteArray("; release 4\r\n[upgrade]\r\n number = 7 \r\n file = BrivoAdmin\r\n") << true << 7 << "BrivoAdmin";
    QTest::newRow("UTF-8 BOM, other sections")
        << QByteArray("\xEF\xBB\xBF[INFO]\nNUMBER=99\n[UPGRADE]\nFILE=ZelvoUtil\nNUMBER=2") << true << 2 << "ZelvoUtil";
    QTest::newRow("first key wins") << QByteArray("[UPGRADE]\nNUMBER=5\nNUMBER=6\nFILE=a\nFILE=b\n") << true << 5 << "a";
    QTest::newRow("largest number") << QByteArray("[UPGRADE]\nNUMBER=2147483647\nFILE=x\n") << true << 2147483647 << "x";
    // Surrounding double quotes are removed from the value, and the inner space is kept.
    QTest::newRow("quoted file") << QByteArray("[UPGRADE]\nNUMBER=1\nFILE=\"Brivo Admin\"\n") << true << 1 << "Brivo Admin";

    QTest::newRow("empty") << QByteArray() << false << 0 << QString();
    QTest::newRow("no section") << QByteArray("NUMBER=4\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("keys in another section") << QByteArray("[UPDATE]\nNUMBER=4\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number missing") << QByteArray("[UPGRADE]\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number zero") << QByteArray("[UPGRADE]\nNUMBER=0\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number negative") << QByteArray("[UPGRADE]\nNUMBER=-3\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number too large") << QByteArray("[UPGRADE]\nNUMBER=2147483648\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number with text") << QByteArray("[UPGRADE]\nNUMBER=4a\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number as a fraction") << QByteArray("[UPGRADE]\nNUMBER=4.0\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("number in hex") << QByteArray("[UPGRADE]\nNUMBER=0x10\nFILE=x\n") << false << 0 << QString();
    QTest::newRow("file missing") << QByteArray("[UPGRADE]\nNUMBER=4\n") << false << 0 << QString();
    QTest::newRow("file empty") << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=\n") << false << 0 << QString();
    // Any forward or back slash, or a name of "..", is refused.
    QTest::newRow("file with folder") << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=../BrivoAdmin\n") << false << 0 << QString();
    QTest::newRow("file with Windows folder") << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=bin\\x.exe\n") << false << 0 << QString();
    QTest::newRow("file dot dot") << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=..\n") << false << 0 << QString();
    // A text over 64 KiB is refused even though every key in it is valid.
    QTest::newRow("larger than 64 KiB")
        << QByteArray("[UPGRADE]\nNUMBER=4\nFILE=x\n;" + QByteArray(64 * 1024, 'x') + "\n") << false << 0 << QString();
}

void TestUpdateNames::upgradeInfo()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, number);
    QFETCH(QString, fileName);

    UpgradeInfo info;
    QString error;
    QCOMPARE(UpgradeInfo::parse(text, &info, &error), valid);
    if (valid) {
        QCOMPARE(info.number, number);
        QCOMPARE(info.fileName, fileName);
    } else {
        // Every failure starts with a fixed lead text saying the upgrade information file is
        // invalid, and leaves the output at its defaults.
        QVERIFY(error.startsWith(QStringLiteral("업그레이드 정보 파일이 올바르지 않습니다.")));
        QCOMPARE(info.number, 0); // nothing half-filled
        QVERIFY(info.fileName.isEmpty());
    }
}

QTEST_APPLESS_MAIN(TestUpdateNames)
#include "test_updatenames.moc"
