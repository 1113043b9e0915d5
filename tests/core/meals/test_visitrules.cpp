// Texts of the checker station: masked names, log lines and file names, head count, clock.
#include "VisitRules.h"

#include <QLocale>
#include <QTest>

// Each text is checked under the Korean default locale set in initTestCase, so a text that
// followed the locale would fail.
class TestVisitRules : public QObject
{
    Q_OBJECT

private slots:
    // The station runs with a Korean locale; none of these texts may follow it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea)); }

    void maskName_data();
    void maskName();
    void logLine_data();
    void logLine();
    void logFileName_data();
    void logFileName();
    void headCount();
    void clock_data();
    void clock();
};

// Every occurrence of the second character becomes '*': "Anna" gives "A**a", and a first character
// equal to the second is masked too. One- and zero-character names and the fixed placeholder are
// returned unchanged. Characters outside 16 bits count as one each, so a surrogate pair is masked
// by a single '*'.
void TestVisitRules::maskName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("masked");

    QTest::newRow("three characters") << QStringLiteral("홍길동") << QStringLiteral("홍*동");
    QTest::newRow("two characters") << QStringLiteral("김철") << QStringLiteral("김*");
    QTest::newRow("four characters") << QStringLiteral("남궁민수") << QStringLiteral("남*민수");
    QTest::newRow("second character repeated") << QStringLiteral("박민민") << QStringLiteral("박**");
    QTest::newRow("first equals second") << QStringLiteral("이이수") << QStringLiteral("**수");
    QTest::newRow("placeholder unchanged") << QStringLiteral("이름") << QStringLiteral("이름");
    QTest::newRow("one character") << QStringLiteral("홍") << QStringLiteral("홍");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("latin") << QStringLiteral("Anna") << QStringLiteral("A**a");
    QTest::newRow("characters beyond 16 bits")
        << QStringLiteral("\U0002000B\U00020010a") << QStringLiteral("\U0002000B*a");
    QTest::newRow("one character beyond 16 bits")
        << QStringLiteral("\U0002000B") << QStringLiteral("\U0002000B");
}

void TestVisitRules::maskName()
{
    QFETCH(QString, name);
    QFETCH(QString, masked);
    QCOMPARE(MaskName(name), masked);
}

void TestVisitRules::logLine_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("cardNo");
    QTest::addColumn<QString>("line");

    const QDateTime when(QDate(2015, 11, 6), QTime(12, 30, 5));
    QTest::newRow("example") << when << "00375860" << "2015-11-06 , 12:30:05 , 00375860";
    QTest::newRow("milliseconds cut, 24-hour")
        << QDateTime(QDate(2015, 1, 2), QTime(21, 4, 9, 999)) << "AB12"
        << "2015-01-02 , 21:04:09 , AB12";
    QTest::newRow("line breaks cannot split the line")
        << when << "0037\r\n5860\t" << "2015-11-06 , 12:30:05 , 0037??5860?";
}

void TestVisitRules::logLine()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, cardNo);
    QFETCH(QString, line);
    QCOMPARE(CardLogLine(when, cardNo), line);
}

// Two-digit year, month and day, each zero-padded: 2009-01-02 gives 090102.
void TestVisitRules::logFileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("example") << QDate(2015, 11, 6) << "Cardcheck_151106.log";
    QTest::newRow("leading zeros") << QDate(2009, 1, 2) << "Cardcheck_090102.log";
}

void TestVisitRules::logFileName()
{
    QFETCH(QDate, date);
    QFETCH(QString, fileName);
    QCOMPARE(CardLogFileName(date), fileName);
}

// Two spaces follow the colon, and the number is not grouped: 1234, not 1,234.
void TestVisitRules::headCount()
{
    QCOMPARE(headCountText(0), QStringLiteral("배식인원 :  0 명"));
    QCOMPARE(headCountText(1234), QStringLiteral("배식인원 :  1234 명"));
}

// Date as yyyy.MM.dd and time on a 12-hour clock with English AM/PM whatever the locale: midnight
// is 12 AM, noon 12 PM.
void TestVisitRules::clock_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << QTime(13, 5, 9) << "2015.01.01 01:05:09 PM";
    QTest::newRow("midnight") << QTime(0, 0, 0) << "2015.01.01 12:00:00 AM";
    QTest::newRow("before noon") << QTime(11, 59, 59) << "2015.01.01 11:59:59 AM";
    QTest::newRow("noon") << QTime(12, 0, 0) << "2015.01.01 12:00:00 PM";
    QTest::newRow("last second") << QTime(23, 59, 59) << "2015.01.01 11:59:59 PM";
}

void TestVisitRules::clock()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // The date is fixed, so only the time part varies between rows.
    QCOMPARE(clockText(QDateTime(QDate(2015, 1, 1), time)), text);
}

QTEST_GUILESS_MAIN(TestVisitRules)
#include "test_visitrules.moc"
