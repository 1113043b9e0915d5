#include "NetworkLookup.h"

#include <QTest>

// Only loopback names and addresses are looked up here.
class TestNetworkLookup : public QObject
{
    Q_OBJECT

private slots:
    void ipByHostName_data();
    void ipByHostName();
    void hostNameByIP_data();
    void hostNameByIP();
};

void TestNetworkLookup::ipByHostName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    QTest::newRow("localhost") << "localhost" << "127.0.0.1";
    QTest::newRow("address literal") << "127.0.0.1" << "127.0.0.1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << " " << "";
    QTest::newRow("contains a space") << "local host" << "";
    QTest::newRow("control character") << "local\nhost" << "";
    QTest::newRow("too long") << QString(300, 'a') << "";
}

void TestNetworkLookup::ipByHostName()
{
    QFETCH(QString, name);
    QFETCH(QString, address);

    QCOMPARE(GetIPByHostName(name), address);
}

void TestNetworkLookup::hostNameByIP_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");

    QTest::newRow("loopback") << "127.0.0.1" << "localhost";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not an address") << "localhost" << "";
    QTest::newRow("out of range") << "127.0.0.256" << "";
    QTest::newRow("IPv6") << "::1" << "";
}

void TestNetworkLookup::hostNameByIP()
{
    QFETCH(QString, address);
    QFETCH(QString, name);

    QCOMPARE(GetHostNameByIP(address), name);
}

QTEST_GUILESS_MAIN(TestNetworkLookup)
#include "test_networklookup.moc"
