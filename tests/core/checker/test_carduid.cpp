// A contactless card's UID as the station's card number: the three forms of [READER] UIDFORMAT,
// UIDs of every length (a 10-byte UID is beyond 64 bits), and the texts the setting takes.
#include "CardUid.h"

#include <QTest>

class TestCardUid : public QObject
{
    Q_OBJECT

private slots:
    void cardNumber_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("decimalBigEndian");
        // A keyboard-type reader types 439067140 for this 4-byte MIFARE UID.
        QTest::newRow("4 bytes") << QByteArray::fromHex("04A22B1A") << "04A22B1A" << "439067140" << "77736730";
        QTest::newRow("7 bytes") << QByteArray::fromHex("045A3B12C46E80") << "045A3B12C46E80"
                                 << "36150585417488900" << "1225109671276160";
        QTest::newRow("10 bytes, past 64 bits") << QByteArray::fromHex("FFFFFFFFFFFFFFFFFFFF") << "FFFFFFFFFFFFFFFFFFFF"
                                                << "1208925819614629174706175" << "1208925819614629174706175";
        // No leading zeros in decimal; hex keeps two digits a byte.
        QTest::newRow("leading zero bytes") << QByteArray::fromHex("00000100") << "00000100" << "65536" << "256";
        QTest::newRow("all zero") << QByteArray::fromHex("00000000") << "00000000" << "0" << "0";
    }

    void cardNumber()
    {
        QFETCH(QByteArray, uid);
        QFETCH(QString, hex);
        QFETCH(QString, decimal);
        QFETCH(QString, decimalBigEndian);
        QCOMPARE(CardNumberFromUid(uid, UidFormat::Hex), hex);
        QCOMPARE(CardNumberFromUid(uid, UidFormat::Decimal), decimal);
        QCOMPARE(CardNumberFromUid(uid, UidFormat::DecimalBigEndian), decimalBigEndian);
    }

    void formatNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("code");
        QTest::newRow("HEX") << "HEX" << true << "HEX";
        QTest::newRow("DEC") << "DEC" << true << "DEC";
        QTest::newRow("DECBE") << "DECBE" << true << "DECBE";
        QTest::newRow("letter case ignored") << "decbe" << true << "DECBE";
        QTest::newRow("unknown") << "BCD" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }

    void formatNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(QString, code);
        UidFormat format = UidFormat::Hex;
        QCOMPARE(parseUidFormat(text, &format), known);
        if (known)
            QCOMPARE(uidFormatCode(format), code);
    }
};

QTEST_APPLESS_MAIN(TestCardUid)
#include "test_carduid.moc"
