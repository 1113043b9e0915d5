/*
 * Checks the password-hash functions from PasswordHash.h: stored texts made by hashPassword must
 * pass isPasswordHash, verify only the exact password and reject any altered or foreign form. Most
 * cases hash at the minimum iteration count to keep the run short, and one case covers the
 * default. The malformed cases are built from the '$'-separated segments of a freshly made good
 * hash, so each row changes exactly one part of a real salt and hash.
 */
#include "PasswordHash.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void verifies_data();
    void verifies();
    void saltsEveryHash();
    void defaultIterations();
    void refusesIterationCountsOutOfRange();
    void malformedStoredTexts_data();
    void malformedStoredTexts();
};

namespace {

// The lowest accepted count keeps each hash cheap; the stored-form pattern below expects "i=1000",
// so it depends on this value being 1000.
constexpr int fast = PasswordHash::minIterations;

} // namespace

void TestPasswordHash::verifies_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("expected");

    QTest::newRow("right") << "5790" << "5790" << true;
    QTest::newRow("wrong") << "5790" << "5791" << false;
    QTest::newRow("case matters") << "Secret" << "secret" << false;
    QTest::newRow("blank matters") << "5790" << "5790 " << false;
    QTest::newRow("prefix is not enough") << "57901" << "5790" << false;
    // An empty password is still hashed, and the empty candidate must verify against it.
    QTest::newRow("empty password") << "" << "" << true;
    QTest::newRow("empty candidate") << "5790" << "" << false;
    QTest::newRow("Korean") << "비밀번호" << "비밀번호" << true;
    QTest::newRow("Korean, wrong") << "비밀번호" << "비밀번후" << false;
}

void TestPasswordHash::verifies()
{
    QFETCH(QString, password);
    QFETCH(QString, candidate);
    QFETCH(bool, expected);

    const QString stored = hashPassword(password, fast);
    QVERIFY(isPasswordHash(stored));
    // 128 characters is the length ceiling; a good hash padded past it is rejected below.
    QVERIFY(stored.size() <= 128);
    // Skipped for the empty password because every string contains the empty string.
    QVERIFY(!password.isEmpty() ? !stored.contains(password) : true);
    QCOMPARE(verifyPassword(candidate, stored), expected);
}

void TestPasswordHash::saltsEveryHash()
{
    const QString first = hashPassword(QStringLiteral("5790"), fast);
    const QString second = hashPassword(QStringLiteral("5790"), fast);
    // Equal passwords give different texts only if each call draws its own salt, yet either text
    // still verifies.
    QVERIFY(first != second);
    QVERIFY(verifyPassword(QStringLiteral("5790"), second));

    // Example: a 16-byte salt is 24 Base64 characters, 22 plus "==", and a 32-byte hash is 44
    // characters, 43 plus "=".
    static const QRegularExpression form(
        QStringLiteral("^\\$pbkdf2-sha256\\$i=1000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
}

void TestPasswordHash::defaultIterations()
{
    QVERIFY(PasswordHash::defaultIterations >= 600000);
    const QString stored = hashPassword(QStringLiteral("quillfern"));
    QVERIFY(stored.startsWith(QStringLiteral("$pbkdf2-sha256$i=%1$").arg(PasswordHash::defaultIterations)));
    QVERIFY(stored.size() <= 128);
    QVERIFY(verifyPassword(QStringLiteral("quillfern"), stored));
}

void TestPasswordHash::refusesIterationCountsOutOfRange()
{
    // 999 is one below the minimum, 10000001 is above the accepted range, and -1 is negative; each
    // must throw rather than clamp.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hashPassword(QStringLiteral("x"), 999));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hashPassword(QStringLiteral("x"), 10000001));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hashPassword(QStringLiteral("x"), -1));
}

void TestPasswordHash::malformedStoredTexts_data()
{
    QTest::addColumn<QString>("stored");

    const QString good = hashPassword(QStringLiteral("pw"), fast);
    // Index 0 is empty because the text begins with '$', so the salt and hash sit at 3 and 4.
    const QStringList parts = good.split(u'$'); // "", "pbkdf2-sha256", "i=1000", salt, hash
    const QString salt = parts[3];
    const QString hash = parts[4];
    const auto make = [](const QString &head, const QString &iterations, const QString &s, const QString &h) {
        return head + QStringLiteral("$i=") + iterations + u'$' + s + u'$' + h;
    };
    const QString head = QStringLiteral("$pbkdf2-sha256");

    QTest::newRow("empty") << "";
    // The same text that the TextCipher tests decrypt to "quillfern"; it must not be taken for a
    // hash.
    QTest::newRow("old enciphered form") << "0G+FA4LlKzg73CFB8ztuS2/dU3+ZMwT+u90yDYhcutM=";
    QTest::newRow("other algorithm") << make("$pbkdf2-sha512", "1000", salt, hash);
    QTest::newRow("upper-case name") << make("$PBKDF2-SHA256", "1000", salt, hash);
    QTest::newRow("iterations too few") << make(head, "999", salt, hash);
    QTest::newRow("iterations too many") << make(head, "10000001", salt, hash);
    // Twenty digits exceed even the unsigned 64-bit range, so parsing must not wrap into an
    // accepted count.
    QTest::newRow("iterations overflow") << make(head, "99999999999999999999", salt, hash);
    QTest::newRow("negative iterations") << make(head, "-1000", salt, hash);
    QTest::newRow("signed iterations") << make(head, "+1000", salt, hash);
    QTest::newRow("no iterations") << make(head, "", salt, hash);
    QTest::newRow("iterations not a number") << make(head, "1e4", salt, hash);
    QTest::newRow("missing hash") << head + "$i=1000$" + salt;
    QTest::newRow("extra part") << good + "$x";
    // Dropping or adding four characters changes the decoded length, so the salt length is checked
    // exactly.
    QTest::newRow("short salt") << make(head, "1000", salt.mid(4), hash);
    QTest::newRow("long salt") << make(head, "1000", "AAAA" + salt, hash);
    QTest::newRow("short hash") << make(head, "1000", salt, hash.mid(4));
    QTest::newRow("salt without padding") << make(head, "1000", salt.chopped(2), hash);
    QTest::newRow("bad Base64") << make(head, "1000", salt, "!" + hash.mid(1));
    QTest::newRow("Korean in hash") << make(head, "1000", salt, "가" + hash.mid(1));
    QTest::newRow("over 128 characters") << good + QString(200, u'A');
    // The only well-formed row: a valid hash that belongs to a different password.
    QTest::newRow("hash of another password") << make(head, "1000", salt,
                                                      hashPassword(QStringLiteral("other"), fast).split(u'$')[4]);
}

void TestPasswordHash::malformedStoredTexts()
{
    QFETCH(QString, stored);

    QVERIFY(!verifyPassword(QStringLiteral("pw"), stored));
    // The expected result hangs on the row name, so renaming that row changes what this check
    // demands.
    const bool wellFormed = QTest::currentDataTag() == QByteArray("hash of another password");
    QCOMPARE(isPasswordHash(stored), wellFormed);
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_passwordhash.moc"
