/*
 * Hashes and checks passwords as PBKDF2-HMAC-SHA256 strings made of a prefix with the iteration
 * count, a Base64 salt and a Base64 hash, joined by '$'. hashPassword draws a 16-byte random salt
 * and derives 32 bytes; it throws on an out-of-range count or an OpenSSL failure. verifyPassword
 * and isPasswordHash parse a stored string strictly and return false on any deviation.
 * verifyPassword then derives again with the stored salt and count and compares the result.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

constexpr int saltLength = 16;
constexpr int hashLength = 32;
constexpr int maxStoredLength = 128;

QString prefix()
{
    return QStringLiteral("$pbkdf2-sha256$i=");
}

struct ParsedHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Canonical standard Base64 of exactly the expected number of bytes.
bool decodeBase64(QStringView text, int expectedLength, QByteArray *out)
{
    const QByteArray latin1 = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        latin1, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The decode aborts on any invalid character and the length must match. Re-encoding must also
    // give back the same text, which refuses missing padding and other non-canonical forms.
    if (!decoded || decoded.decoded.size() != expectedLength || decoded.decoded.toBase64() != latin1)
        return false;
    *out = decoded.decoded;
    return true;
}

bool parseHash(const QString &stored, ParsedHash *parsed)
{
    // A string over 128 characters is refused before any parsing or derivation.
    if (stored.size() > maxStoredLength || !stored.startsWith(prefix()))
        return false;
    const QList<QStringView> parts = QStringView(stored).mid(prefix().size()).split(u'$');
    if (parts.size() != 3)
        return false;

    const QStringView iterations = parts[0];
    // At most eight digits keeps toInt from overflowing, and only ASCII digits pass, so signs and
    // spaces are refused.
    if (iterations.isEmpty() || iterations.size() > 8)
        return false;
    for (const QChar c : iterations) {
        if (c < u'0' || c > u'9')
            return false;
    }
    parsed->iterations = iterations.toInt();
    if (parsed->iterations < PasswordHash::minIterations
        || parsed->iterations > PasswordHash::maxIterations) {
        return false;
    }
    return decodeBase64(parts[1], saltLength, &parsed->salt)
        && decodeBase64(parts[2], hashLength, &parsed->hash);
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    QByteArray utf8 = password.toUtf8();
    QByteArray hash(hashLength, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), hashLength,
                                     reinterpret_cast<unsigned char *>(hash.data()));
    // The password's UTF-8 copy is wiped before it is freed; the empty check skips a zero-length
    // call.
    if (!utf8.isEmpty())
        OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    // An empty array signals failure, and both callers check for it.
    return ok == 1 ? hash : QByteArray();
}

} // namespace

QString hashPassword(const QString &password, int iterations)
{
    if (iterations < PasswordHash::minIterations || iterations > PasswordHash::maxIterations)
        throw std::invalid_argument("PBKDF2 iteration count out of range");

    QByteArray salt(saltLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), saltLength) != 1)
        throw std::runtime_error("무작위 바이트를 얻을 수 없습니다.");
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        throw std::runtime_error("PBKDF2 계산에 실패했습니다.");

    return prefix() + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64())
        + u'$' + QString::fromLatin1(hash.toBase64());
}

bool verifyPassword(const QString &password, const QString &stored)
{
    ParsedHash parsed;
    if (!parseHash(stored, &parsed))
        return false;
    const QByteArray candidate = derive(password, parsed.salt, parsed.iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ. The size check covers a failed
    // derive.
    return candidate.size() == hashLength
        && CRYPTO_memcmp(candidate.constData(), parsed.hash.constData(), hashLength) == 0;
}

bool isPasswordHash(const QString &stored)
{
    ParsedHash parsed;
    return parseHash(stored, &parsed);
}
