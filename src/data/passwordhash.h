#pragma once
// Passwords of the users table are kept as salted PBKDF2 hashes, never as clear text.

#include <QString>

namespace data {

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" with base64 salt and hash; fits a DNAME column.
QString hashPassword(const QString& password);

bool isPasswordHash(const QString& stored);

// A stored value that is not a hash is an old clear-text password: it is compared as it is,
// and the caller rewrites it as a hash once it matched.
bool verifyPassword(const QString& stored, const QString& password);

} // namespace data
