// Names on the update servers and the upgrade information file.
#include "UpdateNames.h"
#include "UpgradeInfo.h"
#include "UpgradeMarker.h"

#include <QTest>

// Table-driven cases cover update file naming, the remote-support client choice and the upgrade
// information text, which now also carries SIZE and SHA256 and must survive a round trip through
// toText. UpgradeMarkerScanner is fed raw bytes in pieces and must report the one number its
// marker carries.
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
    void upgradeMarker_data();
    void upgradeMarker();
};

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
    QVERIFY(notes.compare(program, Qt::CaseInsensitive) != 0);
}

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

// Every valid row now needs SIZE, a positive decimal, and SHA256, 64 hex digits in either case.
// rest supplies both, so each case varies only the key it names.
void TestUpdateNames::upgradeInfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");

    // SIZE and SHA256 of a program; every valid row carries them.
    const QByteArray hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const QByteArray rest = "SIZE=1234\nSHA256=" + hash + "\n";
    // Adds a failing row whose expected number, file name and size are all zero or empty.
    const auto invalid = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << false << 0 << QString() << qint64(0);
    };

    QTest::newRow("plain") << "[UPGRADE]\nNUMBER=4\nFILE=BrivoChecker\n" + rest << true << 4 << "BrivoChecker"
                           << qint64(1234);
    QTest::newRow("names ignore case, CRLF, blanks, upper-case hash")
        << "; release 4\r\n[upgrade]\r\n number = 7 \r\n file = BrivoAdmin\r\n size = 5 \r\n sha256 = " + hash.toUpper()
               + "\r\n"
        << true << 7 << "BrivoAdmin" << qint64(5);
    QTest::newRow("UTF-8 BOM, other sections")
        << "\xEF\xBB\xBF[INFO]\nNUMBER=99\n[UPGRADE]\nFILE=ZelvoUtil\nNUMBER=2\n" + rest << true << 2 << "ZelvoUtil"
        << qint64(1234);
    // Here SIZE=1 comes before rest's SIZE=1234, so the first value wins and size reads as 1.
    QTest::newRow("first key wins") << "[UPGRADE]\nNUMBER=5\nNUMBER=6\nFILE=a\nFILE=b\nSIZE=1\n" + rest << true << 5 << "a"
                                    << qint64(1);
    QTest::newRow("largest number") << "[UPGRADE]\nNUMBER=2147483647\nFILE=x\n" + rest << true << 2147483647 << "x"
                                    << qint64(1234);
    QTest::newRow("quoted file") << "[UPGRADE]\nNUMBER=1\nFILE=\"Brivo Admin\"\n" + rest << true << 1 << "Brivo Admin"
                                 << qint64(1234);

    invalid("empty", QByteArray());
    invalid("no section", "NUMBER=4\nFILE=x\n" + rest);
    invalid("keys in another section", "[UPDATE]\nNUMBER=4\nFILE=x\n" + rest);
    invalid("number missing", "[UPGRADE]\nFILE=x\n" + rest);
    invalid("number zero", "[UPGRADE]\nNUMBER=0\nFILE=x\n" + rest);
    invalid("number negative", "[UPGRADE]\nNUMBER=-3\nFILE=x\n" + rest);
    invalid("number too large", "[UPGRADE]\nNUMBER=2147483648\nFILE=x\n" + rest);
    invalid("number with text", "[UPGRADE]\nNUMBER=4a\nFILE=x\n" + rest);
    invalid("number as a fraction", "[UPGRADE]\nNUMBER=4.0\nFILE=x\n" + rest);
    invalid("number in hex", "[UPGRADE]\nNUMBER=0x10\nFILE=x\n" + rest);
    invalid("file missing", "[UPGRADE]\nNUMBER=4\n" + rest);
    invalid("file empty", "[UPGRADE]\nNUMBER=4\nFILE=\n" + rest);
    invalid("file with folder", "[UPGRADE]\nNUMBER=4\nFILE=../BrivoAdmin\n" + rest);
    invalid("file with Windows folder", "[UPGRADE]\nNUMBER=4\nFILE=bin\\x.exe\n" + rest);
    invalid("file dot dot", "[UPGRADE]\nNUMBER=4\nFILE=..\n" + rest);
    // A text with only NUMBER and FILE is refused once SIZE and SHA256 are required.
    invalid("the earlier form without size and hash", "[UPGRADE]\nNUMBER=4\nFILE=BrivoChecker\n");
    invalid("size missing", "[UPGRADE]\nNUMBER=4\nFILE=x\nSHA256=" + hash + "\n");
    invalid("size zero", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=0\nSHA256=" + hash + "\n");
    invalid("size negative", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=-1\nSHA256=" + hash + "\n");
    invalid("size in words", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=12MB\nSHA256=" + hash + "\n");
    invalid("hash missing", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=1\n");
    // Sixty-three hex digits are one short; adding "g" makes 64 characters that are not all hex.
    invalid("hash too short", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=1\nSHA256=" + hash.left(63) + "\n");
    invalid("hash not hex", "[UPGRADE]\nNUMBER=4\nFILE=x\nSIZE=1\nSHA256=" + hash.left(63) + "g\n");
    invalid("larger than 64 KiB", "[UPGRADE]\nNUMBER=4\nFILE=x\n" + rest + ";" + QByteArray(64 * 1024, 'x') + "\n");
}

void TestUpdateNames::upgradeInfo()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, number);
    QFETCH(QString, fileName);
    QFETCH(qint64, size);

    UpgradeInfo info;
    QString error;
    QCOMPARE(UpgradeInfo::parse(text, &info, &error), valid);
    if (valid) {
        QCOMPARE(info.number, number);
        QCOMPARE(info.fileName, fileName);
        QCOMPARE(info.size, size);
        // The digest is held as raw bytes, so toHex gives lower case even for the row whose input
        // was upper case.
        QCOMPARE(info.sha256.toHex(), QByteArray("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"));
        // What release writes reads back the same.
        UpgradeInfo again;
        // toText must produce text that parses back and renders to identical text again.
        QVERIFY2(UpgradeInfo::parse(info.toText(), &again, &error), qPrintable(error));
        QCOMPARE(again.toText(), info.toText());
        QCOMPARE(again.number, number);
    } else {
        QVERIFY(error.startsWith(QStringLiteral("업그레이드 정보 파일이 올바르지 않습니다.")));
        QCOMPARE(info.number, 0); // nothing half-filled
        QVERIFY(info.fileName.isEmpty());
        // The digest must stay empty too, so no field is half set after a failure.
        QVERIFY(info.sha256.isEmpty());
    }
}

// Each row gives raw bytes and the number the scanner should report, with 0 meaning none was
// found.
void TestUpdateNames::upgradeMarker_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("number"); // 0: none found

    // The marker is joined from two pieces at run time, so its complete text never appears as a
    // single literal.
    const QByteArray marker = QByteArray("ZELVOBRIVO-UPGRADE-") + "NUMBER=";
    // 3000 filler bytes of 0x7f put the markers deep inside the data.
    const QByteArray around(3000, '\x7f');
    // Digits may end at a NUL, a newline or the end of the data. The same number twice is
    // accepted, while two different numbers, a zero or no digits all yield nothing.
    QTest::newRow("in a program") << around + marker + "3" + '\0' + around << 3;
    QTest::newRow("at the very end") << around + marker + "12" << 12;
    QTest::newRow("twice the same") << marker + "4\n" + around + marker + "4\n" << 4;
    QTest::newRow("none") << around << 0;
    QTest::newRow("prefix without digits") << around + marker + '\0' << 0;
    QTest::newRow("two different numbers") << marker + "4\n" + around + marker + "5\n" << 0;
    // Eleven digits are more than a number can hold, so nothing is reported.
    QTest::newRow("more digits than a number has") << marker + "12345678901\n" << 0;
    QTest::newRow("zero") << marker + "0\n" << 0;
}

// Fed in pieces of every size, the marker is found wherever the pieces cut it.
void TestUpdateNames::upgradeMarker()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, number);
    // Piece sizes of 1, 7, 29 and 1000, plus the whole input in one piece, make the marker
    // straddle chunk boundaries at many offsets. A fresh scanner is used for each size.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(29), qsizetype(1000), bytes.size() + 1}) {
        UpgradeMarkerScanner scanner;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            scanner.add(bytes.mid(at, piece));
        // number() is empty when nothing valid was found, and value_or(0) maps that to the table's
        // 0.
        QCOMPARE(scanner.number().value_or(0), number);
    }
}

QTEST_APPLESS_MAIN(TestUpdateNames)
#include "test_updatenames.moc"
