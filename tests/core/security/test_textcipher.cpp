/*
 * Checks EncryptText and DecryptText from TextCipher.h under one fixed key text. It covers round
 * trips, fixed stored texts that must keep decrypting, a fresh result on each encryption, wrong
 * keys, and malformed input that must raise CipherError with an exact message. The size checks
 * rely on the stored layout of an 8-byte starting block, then the full 8-byte blocks, then one
 * last block. countByte edits the starting block of a real stored text to set the count byte of
 * the last block's plain text, and so tests how that count is checked.
 */
#include "TextCipher.h"

#include <QTest>

class TestTextCipher : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void knownStoredTexts_data();
    void knownStoredTexts();
    void sameTextEnciphersDifferently();
    void wrongKeyDoesNotGiveTheText();
    void refusesMalformed_data();
    void refusesMalformed();
    void countByte_data();
    void countByte();
};

namespace {

// The known stored texts below were made with this key text, so changing it breaks
// knownStoredTexts.
const QString keyText = QStringLiteral("A0C4E61F2D8B3907C5E1F9A2D46B8C30");

} // namespace

void TestTextCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("one character") << "a";
    QTest::newRow("three characters") << "abc";
    QTest::newRow("one block (4 characters)") << "abcd";
    QTest::newRow("two blocks (8 characters)") << "quillfer";
    QTest::newRow("default password") << "quillfern";
    QTest::newRow("Korean") << "비밀번호는 한글";
    // The emoji takes two UTF-16 units, so text.size() is 4 and the text is 8 bytes long.
    QTest::newRow("surrogate pair") << "pw\U0001F600";
    QTest::newRow("blanks kept") << "  x  ";
    // 1000 characters are 2000 bytes, so this row runs through 250 full blocks.
    QTest::newRow("long") << QString(1000, u'가');
}

void TestTextCipher::roundTrip()
{
    QFETCH(QString, text);

    const QString stored = EncryptText(text, keyText);
    QCOMPARE(DecryptText(stored, keyText), text);

    // Starting block, the full blocks, one last block.
    const QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
    // Example: "quillfern" is 18 bytes, giving 2 full blocks, so 8 + 16 + 8 = 32 bytes; "abcd" is
    // 8 bytes and still gets a last block, 24 bytes in total; the empty text gives 16.
    QCOMPARE(bytes.size(), 8 + (text.size() * 2 / 8) * 8 + 8);
    // Re-encoding must give the same string, so the stored form uses standard padded Base64 with
    // no line breaks.
    QCOMPARE(stored, QString::fromLatin1(bytes.toBase64()));
}

void TestTextCipher::knownStoredTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");

    // Made apart from this code (openssl enc -des-ede-ecb / -des-ede-cbc, key = SHA-256 of the
    // key text's UTF-16LE bytes, first 16 bytes), so the stored form cannot drift.
    QTest::newRow("quillfern") << "0G+FA4LlKzg73CFB8ztuS2/dU3+ZMwT+u90yDYhcutM=" << "quillfern";
    // Four characters make exactly one full block, so 24 bytes, shown as 32 Base64 characters with
    // no padding.
    QTest::newRow("Korean, block-aligned") << "0G+FA4LlKzjVQfuW8iAhht1DQ2IdpFk0" << "비밀번호";
}

void TestTextCipher::knownStoredTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);

    QCOMPARE(DecryptText(stored, keyText), text);
}

void TestTextCipher::sameTextEnciphersDifferently()
{
    const QString first = EncryptText(QStringLiteral("quillfern"), keyText);
    const QString second = EncryptText(QStringLiteral("quillfern"), keyText);
    // Each call uses a new starting block, so equal texts differ, yet both decrypt.
    QVERIFY(first != second);
    QCOMPARE(DecryptText(second, keyText), QStringLiteral("quillfern"));
}

void TestTextCipher::wrongKeyDoesNotGiveTheText()
{
    const QString text = QStringLiteral("quillfern");
    // The keys are off by one digit, in lower case (the key text is case-sensitive), and empty.
    for (const QString &otherKey : {QStringLiteral("A0C4E61F2D8B3907C5E1F9A2D46B8C31"), QStringLiteral("a0c4e61f2d8b3907c5e1f9a2d46b8c30"), QString()}) {
        const QString stored = EncryptText(text, keyText);
        try {
            QVERIFY(DecryptText(stored, otherKey) != text);
        } catch (const CipherError &) {
            // Refusing is as good as a wrong text.
        }
    }
}

void TestTextCipher::refusesMalformed_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");

    const QString base64 = QStringLiteral("Invalid Base64 Character");
    const QString format = QStringLiteral("Invalid file format");
    const QString valid = EncryptText(QStringLiteral("quillfern"), keyText); // 32 bytes, 44 characters

    // Any character outside the standard Base64 alphabet, or misplaced or excess padding, is
    // refused before the structure is looked at.
    QTest::newRow("punctuation") << "0G+FA4LlKzg7!CFB" << base64;
    QTest::newRow("blank inside") << "0G+FA4Ll Kzg73CFB" << base64;
    QTest::newRow("URL-safe alphabet") << "0G-FA4LlKzg73CFB" << base64;
    QTest::newRow("Korean") << "가G+FA4LlKzg73CFB" << base64;
    QTest::newRow("line break") << QString(valid).insert(20, u'\n') << base64;
    QTest::newRow("padding inside") << "AB=CAAAA" << base64;
    QTest::newRow("three padding characters") << "AAAAA===" << base64;
    QTest::newRow("padding only") << "====" << base64;
    // Well-formed Base64 that cannot hold a starting block plus whole blocks gets the second
    // message.
    QTest::newRow("empty") << "" << format;
    QTest::newRow("length not a multiple of four") << "AAAAA" << format;
    QTest::newRow("missing padding") << valid.chopped(1) << format;
    // Twelve characters decode to 8 bytes, only a starting block with no last block.
    QTest::newRow("one block only") << "AAAAAAAAAAA=" << format;
    QTest::newRow("not whole blocks (20 bytes)") << QString(QByteArray(20, 'x').toBase64()) << format;
    QTest::newRow("truncated by a block") << QString(QByteArray::fromBase64(valid.toLatin1()).chopped(8).toBase64())
                                          << QString(); // still well-formed: 16 bytes
    // 32 minus 3 leaves 29 bytes, not a multiple of 8.
    QTest::newRow("truncated inside a block")
        << QString(QByteArray::fromBase64(valid.toLatin1()).chopped(3).toBase64()) << format;
}

void TestTextCipher::refusesMalformed()
{
    QFETCH(QString, stored);
    QFETCH(QString, message);

    if (message.isEmpty()) {
        // Well-formed but shortened: whatever comes out is not the original text.
        try {
            QVERIFY(DecryptText(stored, keyText) != QStringLiteral("quillfern"));
        } catch (const CipherError &) {
        }
        return;
    }
    try {
        DecryptText(stored, keyText);
        // Reached only if nothing was thrown; the message is then compared word for word.
        QFAIL("no error");
    } catch (const CipherError &error) {
        QCOMPARE(QString::fromLatin1(error.what()), message);
    }
}

void TestTextCipher::countByte_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected"); // empty: refused as "Invalid file format"

    QTest::newRow("fewer bytes") << 4 << "ab";
    QTest::newRow("none") << 0 << "";
    QTest::newRow("odd count") << 7 << "";
    QTest::newRow("8") << 8 << "";
    QTest::newRow("9") << 9 << "";
    QTest::newRow("128") << 128 << "";
    QTest::newRow("255") << 255 << "";
}

void TestTextCipher::countByte()
{
    QFETCH(int, count);
    QFETCH(QString, expected);

    // "abc" is 6 bytes: one last block with count 6. In CBC, flipping a bit of the starting
    // block flips the same bit of the last block's plain text, so the count can be set.
    QByteArray bytes = QByteArray::fromBase64(EncryptText(QStringLiteral("abc"), keyText).toLatin1());
    // Starting block plus one last block, holding a count of 6 for "abc".
    QCOMPARE(bytes.size(), 16);
    // XOR with 6 clears the old count and XOR with count sets the new one. Example: count 4 leaves
    // the first four text bytes, "ab".
    bytes[7] = char(quint8(bytes[7]) ^ 6 ^ count);
    const QString stored = QString::fromLatin1(bytes.toBase64());

    // Counts of 8 or more cannot fit one block, and odd counts would split a UTF-16 unit; a count
    // of 0 gives the empty text.
    const bool refused = count >= 8 || count % 2 != 0;
    try {
        const QString text = DecryptText(stored, keyText);
        QVERIFY(!refused);
        QCOMPARE(text, expected);
    } catch (const CipherError &error) {
        QVERIFY(refused);
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Invalid file format"));
    }
}

QTEST_GUILESS_MAIN(TestTextCipher)
#include "test_textcipher.moc"
