#include "TextCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>

namespace {

constexpr int blockSize = 8;

const char *const invalidBase64 = "Invalid Base64 Character";
const char *const invalidFormat = "Invalid file format";

// Wipes a buffer that held clear text or key bytes when it goes out of scope.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes)) { }
    ~SecretBytes()
    {
        if (!m_bytes.isEmpty())
            OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString fromUtf16le(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

// The key: the first 16 bytes of SHA-256 over the key text's UTF-16LE bytes; bytes 0-7
// are the first DES key, bytes 8-15 the second.
QByteArray deriveKey(const QString &keyText)
{
    const QByteArray input = utf16le(keyText);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input.constData(), size_t(input.size()), digest, &digestLength, EVP_sha256(),
                   nullptr) != 1
        || digestLength < 16) {
        throw CipherError("SHA-256 is not available");
    }
    QByteArray key(reinterpret_cast<const char *>(digest), 16);
    OPENSSL_cleanse(digest, sizeof digest);
    return key;
}

using CipherPtr = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;
using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Two-key Triple DES (EDE with K1 K2 K1) over whole blocks, no padding.
QByteArray tripleDes(const char *mode, bool encrypt, const QByteArray &key, const QByteArray &iv,
                     const QByteArray &input)
{
    CipherPtr cipher(EVP_CIPHER_fetch(nullptr, mode, nullptr), &EVP_CIPHER_free);
    ContextPtr context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !context)
        throw CipherError("Triple DES is not available");

    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(iv.constData());
    QByteArray output(input.size() + blockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), keyBytes, ivBytes, encrypt ? 1 : 0, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1
        || EVP_CipherUpdate(context.get(), out, &written,
                            reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1) {
        throw CipherError("Triple DES failed");
    }
    output.truncate(written + finalWritten);
    return output;
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Standard alphabet with "=" padding; nothing else is accepted.
QByteArray decodeBase64(const QString &text)
{
    const qsizetype length = text.size();
    qsizetype padding = 0;
    while (padding < length && padding < 3 && text[length - 1 - padding] == u'=')
        ++padding;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        const bool isPadding = i >= length - padding;
        if (isPadding ? c != u'=' : base64Value(c) < 0)
            throw CipherError(invalidBase64);
    }
    if (padding > 2)
        throw CipherError(invalidBase64);
    if (length % 4 != 0)
        throw CipherError(invalidFormat);

    QByteArray bytes;
    bytes.reserve(length / 4 * 3);
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length - padding; ++i) {
        accumulator = (accumulator << 6) | quint32(base64Value(text[i].unicode()));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

QByteArray startingBlock()
{
    // First half: the millisecond tick count, so that texts enciphered at different
    // moments differ; second half: random.
    const auto ticks = quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
    QByteArray block(blockSize, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((ticks >> (8 * i)) & 0xFF);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(block.data()) + 4, 4) != 1)
        throw CipherError("No random bytes available");
    return block;
}

} // namespace

QString EncryptText(const QString &text, const QString &keyText)
{
    SecretBytes key(deriveKey(keyText));
    SecretBytes plain(utf16le(text));

    // Full blocks, then one block with the 0-7 remaining bytes zero-filled and their
    // count in its last byte.
    const qsizetype remaining = plain.bytes().size() % blockSize;
    plain.bytes().append(QByteArray(blockSize - remaining, '\0'));
    plain.bytes()[plain.bytes().size() - 1] = char(remaining);

    // The enciphered starting block leads the output and starts the CBC chain.
    const QByteArray start = tripleDes("DES-EDE-ECB", true, key.bytes(), QByteArray(), startingBlock());
    const QByteArray body = tripleDes("DES-EDE-CBC", true, key.bytes(), start, plain.bytes());
    return QString::fromLatin1((start + body).toBase64());
}

QString DecryptText(const QString &stored, const QString &keyText)
{
    const QByteArray bytes = decodeBase64(stored);
    if (bytes.size() < 2 * blockSize || bytes.size() % blockSize != 0)
        throw CipherError(invalidFormat);

    SecretBytes key(deriveKey(keyText));
    SecretBytes plain(tripleDes("DES-EDE-CBC", false, key.bytes(), bytes.left(blockSize),
                                bytes.mid(blockSize)));
    const int count = quint8(plain.bytes().back());
    const qsizetype textBytes = plain.bytes().size() - blockSize + count;
    if (count >= blockSize || textBytes % 2 != 0)
        throw CipherError(invalidFormat);

    OPENSSL_cleanse(plain.bytes().data() + textBytes, size_t(plain.bytes().size() - textBytes));
    plain.bytes().truncate(textBytes);
    return fromUtf16le(plain.bytes());
}
