#pragma once

#include <QString>

#include <stdexcept>

// Raised by DecryptText for a stored text it cannot take apart. The messages are fixed:
// "Invalid Base64 Character" and "Invalid file format".
class CipherError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The reversible stored form of a secret (the database password in zelvobrivo.conf):
// Base64 of two-key Triple DES in CBC over the text's UTF-16LE bytes, with an enciphered
// time-and-random starting block, so one text enciphers differently each time.
QString EncryptText(const QString &text, const QString &keyText);
// Throws CipherError for a malformed stored text. A wrong key gives another text or a
// CipherError, never the original.
QString DecryptText(const QString &stored, const QString &keyText);
