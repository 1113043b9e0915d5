#pragma once

#include <QString>

// Operator passwords are kept as salted PBKDF2-HMAC-SHA256 hashes in the text form
//   $pbkdf2-sha256$i=ITERATIONS$SALT_BASE64$HASH_BASE64
// (16-byte salt, 32-byte hash, standard Base64), at most 128 characters. Nothing can
// recover a password from it; a login only checks a candidate against it.
namespace PasswordHash {
// OWASP's current recommendation for PBKDF2-HMAC-SHA256.
inline constexpr int defaultIterations = 600000;
inline constexpr int minIterations = 1000;
inline constexpr int maxIterations = 10000000;
} // namespace PasswordHash

// Throws std::invalid_argument for an iteration count outside minIterations..maxIterations,
// std::runtime_error when the system has no random bytes.
QString hashPassword(const QString &password, int iterations = PasswordHash::defaultIterations);
// False for a wrong password and for any malformed stored text; never throws.
bool verifyPassword(const QString &password, const QString &stored);
// Whether the stored text has the hash form above (nothing is computed).
bool isPasswordHash(const QString &stored);
