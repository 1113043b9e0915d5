// "This computer is the server": the configured address against interface addresses the test
// supplies. Nothing but localhost is looked up and nothing is connected to.
#include "ThisComputer.h"

#include <QTest>

class TestThisComputer : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void realInterfacesHoldLoopback();
};

void TestThisComputer::rule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("thisComputer");

    // A server computer as a school has it: loopback and one LAN address.
    const QStringList lan{"127.0.0.1", "::1", "192.168.0.10", "fe80::1"};
    QTest::newRow("LAN address") << "192.168.0.10" << lan << true;
    QTest::newRow("another computer") << "192.168.0.11" << lan << false;
    QTest::newRow("loopback") << "127.0.0.1" << lan << true;
    // What the host name resolves to on Debian: no interface has it, yet it is this computer.
    QTest::newRow("Debian's 127.0.1.1") << "127.0.1.1" << lan << true;
    QTest::newRow("IPv6 loopback") << "::1" << lan << true;
    QTest::newRow("IPv4-mapped") << "::ffff:192.168.0.10" << lan << true;
    QTest::newRow("name of loopback") << "localhost" << lan << true;
    QTest::newRow("empty") << "" << lan << false;
    QTest::newRow("blanks around") << " 192.168.0.10" << lan << false;
    QTest::newRow("not an address or name") << "192.168.0.10/3050" << lan << false;
    QTest::newRow("any address") << "0.0.0.0" << lan << false;

    // Without a loopback interface (a test that says "elsewhere") no loopback form counts.
    const QStringList noLoopback{"0.0.0.0"};
    QTest::newRow("loopback, none in the list") << "127.0.0.1" << noLoopback << false;
    QTest::newRow("localhost, none in the list") << "localhost" << noLoopback << false;
    QTest::newRow("one address") << "10.1.2.3" << QStringList{"10.1.2.3"} << true;
    QTest::newRow("no interfaces") << "127.0.0.1" << QStringList() << false;
}

void TestThisComputer::rule()
{
    QFETCH(QString, address);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, thisComputer);

    QList<QHostAddress> own;
    for (const QString &text : interfaces)
        own.append(QHostAddress(text));
    QCOMPARE(isThisComputer(address, own), thisComputer);
}

// The convenience form uses the real interfaces; of them only loopback is certain here.
void TestThisComputer::realInterfacesHoldLoopback()
{
    QVERIFY(isThisComputer(QStringLiteral("127.0.0.1")));
    QVERIFY(isThisComputer(QStringLiteral("localhost")));
    QVERIFY(!isThisComputer(QString()));
}

QTEST_GUILESS_MAIN(TestThisComputer)
#include "test_thiscomputer.moc"
