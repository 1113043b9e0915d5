// Card numbers from the serial reader's framing and from a keyboard-type reader.
#include "CardFraming.h"
#include "KeyboardCardNumber.h"

#include <QTest>

using ChunkList = QList<QByteArray>;

// Feeds raw serial bytes to CardFraming one chunk at a time and checks the numbers that come out,
// what stays pending and the diagnostic lines. The keyboard rows check KeyboardCardNumber, which
// cuts a number the same way but also pads it.
class TestCardFraming : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void diagnostics_data();
    void diagnostics();
    void noiseIsBounded();
    void clearDropsPending();

    void keyboard_data();
    void keyboard();
};

// Each carriage return ends one number, even an empty one. Any other character that is not an
// ASCII letter or digit is dropped. Text with no carriage return yet carries over to the next
// chunk as pending. With dataCheck on, the number is cut to LENGTH characters starting at the
// 1-based LEFT: 'AB00375860' with LEFT 3 and LENGTH 8 gives '00375860'. With dataCheck off, LEFT
// and LENGTH are ignored.
void TestCardFraming::framing_data()
{
    QTest::addColumn<ChunkList>("chunks");
    QTest::addColumn<bool>("dataCheck");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("pending");

    const QStringList none;
    QTest::newRow("digits, CR LF, option off")
        << ChunkList{"00375860\r\n"} << false << 3 << 4 << QStringList{"00375860"} << QString();
    QTest::newRow("option on cuts from LEFT")
        << ChunkList{"AB00375860\r"} << true << 3 << 8 << QStringList{"00375860"} << QString();
    QTest::newRow("split over chunks")
        << ChunkList{"0057", "6901\r"} << false << 1 << 8 << QStringList{"00576901"} << QString();
    QTest::newRow("no CR yet") << ChunkList{"1234"} << false << 1 << 8 << none << "1234";
    QTest::newRow("two cards in one chunk")
        << ChunkList{"11111111\r22222222\r"} << false << 1 << 8
        << QStringList{"11111111", "22222222"} << QString();
    QTest::newRow("second card ends in next chunk")
        << ChunkList{"11111111\r2222", "3333\r"} << false << 1 << 8
        << QStringList{"11111111", "22223333"} << QString();
    QTest::newRow("lone CR gives empty number")
        << ChunkList{"\r"} << false << 1 << 8 << QStringList{QString()} << QString();
    QTest::newRow("every CR ends one number")
        << ChunkList{"123\r\r"} << false << 1 << 8 << QStringList{"123", QString()} << QString();
    QTest::newRow("marks, blanks, punctuation dropped")
        << ChunkList{"\x02" "12-34 56\x03\n\r"} << false << 1 << 8 << QStringList{"123456"}
        << QString();
    QTest::newRow("letters kept, non-ASCII dropped")
        << ChunkList{"ab\xB1\xE9" "12CD\r"} << false << 1 << 8 << QStringList{"ab12CD"}
        << QString();
    QTest::newRow("LEFT below 1 counts as 1")
        << ChunkList{"12345678\r"} << true << 0 << 4 << QStringList{"1234"} << QString();
    // Unlike the keyboard reader, a number shorter than the cut is not padded: '12345' from 3
    // gives '345'.
    QTest::newRow("shorter than the cut, no padding")
        << ChunkList{"12345\r"} << true << 3 << 8 << QStringList{"345"} << QString();
    QTest::newRow("LEFT beyond the number")
        << ChunkList{"12345\r"} << true << 10 << 4 << QStringList{QString()} << QString();
    QTest::newRow("LENGTH 0 gives nothing")
        << ChunkList{"12345\r"} << true << 1 << 0 << QStringList{QString()} << QString();
}

void TestCardFraming::framing()
{
    QFETCH(ChunkList, chunks);
    QFETCH(bool, dataCheck);
    QFETCH(int, left);
    QFETCH(int, length);
    QFETCH(QStringList, cards);
    QFETCH(QString, pending);

    CardFraming framing;
    framing.setValidDigits(dataCheck, left, length);
    QStringList delivered;
    for (const QByteArray &chunk : chunks) {
        // false asks for no diagnostics, so every result must carry none.
        const CardFraming::Result result = framing.processChunk(chunk, false);
        QVERIFY(result.diagnostics.isEmpty());
        delivered += result.cardNumbers;
    }
    QCOMPARE(delivered, cards);
    QCOMPARE(framing.pending(), pending);
}

// With diagnostics asked for, the first line shows the raw chunk, and each finished number adds a
// 'REV' line showing the number before the cut. The cut (LEFT 3, LENGTH 2) then turns 'AB12' into
// '12' and '34' into an empty number.
void TestCardFraming::diagnostics_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("cards");

    QTest::newRow("raw chunk and each card, before the cut")
        << QByteArray("AB12\r34\r\n")
        << QStringList{QStringLiteral("읽은 데이터 : AB12\r34\r\n"), QStringLiteral("REV : AB12"),
                       QStringLiteral("REV : 34")}
        << QStringList{"12", QString()};
    // Byte 0xE9 appears as é in the raw line. The '5' stays pending, so no REV line follows.
    QTest::newRow("no card completed")
        << QByteArray("\xE9" "5") << QStringList{QStringLiteral("읽은 데이터 : é5")}
        << QStringList();
}

void TestCardFraming::diagnostics()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, cards);

    CardFraming framing;
    framing.setValidDigits(true, 3, 2);
    const CardFraming::Result result = framing.processChunk(chunk, true);
    QCOMPARE(result.diagnostics, lines);
    QCOMPARE(result.cardNumbers, cards);
}

// Fifty chunks of 100 digits with no carriage return, 5000 characters in all, must never grow
// pending past MaxPending.
void TestCardFraming::noiseIsBounded()
{
    CardFraming framing;
    QByteArray noise;
    for (int i = 0; i < 100; ++i)
        noise += QByteArray::number(i % 10);
    for (int i = 0; i < 50; ++i) {
        framing.processChunk(noise, false);
        QVERIFY(framing.pending().size() <= CardFraming::MaxPending);
    }
    QCOMPARE(framing.pending().size(), CardFraming::MaxPending);

    // The newest characters are kept, so the number that finally ends holds the card's.
    const CardFraming::Result result = framing.processChunk("ABCDEFGH\r", false);
    // The noise ends in '9', so the one number is the newest tail of the noise followed by the
    // eight letters, at the full MaxPending length.
    QCOMPARE(result.cardNumbers.size(), 1);
    QCOMPARE(result.cardNumbers.first().size(), CardFraming::MaxPending);
    QVERIFY(result.cardNumbers.first().endsWith(QStringLiteral("9ABCDEFGH")));
    QVERIFY(framing.pending().isEmpty());
}

// clear() discards the pending '1234', so the next number is '5678' alone rather than '12345678'.
void TestCardFraming::clearDropsPending()
{
    CardFraming framing;
    framing.processChunk("1234", false);
    framing.clear();
    QCOMPARE(framing.processChunk("5678\r", false).cardNumbers, QStringList{"5678"});
}

// The typed text is cut from LEFT for LENGTH characters, as in the serial framing, then padded
// with leading zeros to LENGTH. 'AB12345' from 3 gives '12345', padded to '00012345'. 'AB' leaves
// nothing and becomes eight zeros. With dataCheck off the text comes back as typed.
void TestCardFraming::keyboard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dataCheck");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("cardNo");

    QTest::newRow("letters cut, padded") << "AB12345" << true << 3 << 8 << "00012345";
    QTest::newRow("shorter than LEFT") << "AB" << true << 3 << 8 << "00000000";
    QTest::newRow("longer is cut") << "1234567890" << true << 3 << 4 << "3456";
    QTest::newRow("exact length") << "00375860" << true << 1 << 8 << "00375860";
    QTest::newRow("LEFT below 1 counts as 1") << "12345" << true << 0 << 8 << "00012345";
    QTest::newRow("LENGTH 0 gives nothing") << "12345" << true << 1 << 0 << QString();
    QTest::newRow("option off: as typed") << "AB12345" << false << 3 << 8 << "AB12345";
}

void TestCardFraming::keyboard()
{
    QFETCH(QString, typed);
    QFETCH(bool, dataCheck);
    QFETCH(int, left);
    QFETCH(int, length);
    QFETCH(QString, cardNo);
    QCOMPARE(KeyboardCardNumber(typed, dataCheck, left, length), cardNo);
}

QTEST_GUILESS_MAIN(TestCardFraming)
#include "test_cardframing.moc"
