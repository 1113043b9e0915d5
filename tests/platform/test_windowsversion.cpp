// The Windows version the utility works with, read from the setting [SITE] WINVER.
#include "WindowsVersion.h"

#include <QTest>

class TestWindowsVersion : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestWindowsVersion::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("build");

    // A version without a build number reads with build 0.
    QTest::newRow("Windows 7") << "6.1" << 6u << 1u << 0u;
    QTest::newRow("Windows 8") << "6.2" << 6u << 2u << 0u;
    QTest::newRow("Windows 10") << "10.0" << 10u << 0u << 0u;
    QTest::newRow("with build") << "6.2.9200" << 6u << 2u << 9200u;
    QTest::newRow("blanks around") << " 6.3 " << 6u << 3u << 0u;
    // The largest quint32 is accepted in every position; one more, as in the bad rows, falls back
    // to the default.
    QTest::newRow("largest numbers") << "4294967295.0.4294967295" << 4294967295u << 0u << 4294967295u;

    // Anything else is the default, 6.1.
    const char *bad[] = {"", "   ", "6", "6.", ".1", "6.1.", "6.1.2.3", "6,1", "6 .1", "6. 1", "+6.1", "-6.1",
                         "0x6.1", "six.one", "6.1a", "4294967296.0", "6.4294967296",
                         "\xd9\xa6.\xd9\xa1" /* Arabic-Indic digits */};
    // Each bad text gets its own row, named after the text so a failure shows which input it was.
    for (const char *text : bad)
        QTest::newRow(qPrintable(QStringLiteral("bad: '%1'").arg(QString::fromUtf8(text))))
            << QString::fromUtf8(text) << 6u << 1u << 0u;
}

void TestWindowsVersion::parse()
{
    QFETCH(QString, text);
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, build);

    // The same expectation is checked against both functions, so they must agree on every row,
    // including the fallback to 6.1.
    for (const TWinVerInfo &info : {ParseWinVerInfo(text), GetWinVerInfo(text)}) {
        QCOMPARE(info.Version.Major, quint32(major));
        QCOMPARE(info.Version.Minor, quint32(minor));
        QCOMPARE(info.Version.Build, quint32(build));
    }
}

QTEST_GUILESS_MAIN(TestWindowsVersion)
#include "test_windowsversion.moc"
