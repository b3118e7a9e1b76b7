/*
 * Stores a password as a salted PBKDF2-SHA256 string that describes itself, and checks a typed
 * password against it. verifyPassword() takes the salt and the iteration count from the stored
 * string and repeats the derivation through derive(), so kIterations can change while rows written
 * earlier still match.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace data {

namespace {

constexpr int kIterations = 20000;
// Not part of the stored string: another length here makes hashes already written fail the size
// comparison in verifyPassword().
constexpr int kHashBytes = 32;
const QString kPrefix = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

} // namespace

QString hashPassword(const QString& password)
{
    // Filled as 16 / 4 = 4 quint32 values; a size that is no multiple of 4 would leave its last
    // bytes uninitialized.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefix)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool isPasswordHash(const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    return parts.size() == 4 && parts[0] == kPrefix;
}

bool verifyPassword(const QString& stored, const QString& password)
{
    if (!isPasswordHash(stored))
        return stored == password;
    // Four parts are certain here, so indexes 1 to 3 exist; '$' is not a base64 character and
    // cannot split the salt or the hash.
    const QStringList parts = stored.split(u'$');
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(password, salt, iterations);
    // Compare all bytes so the time does not tell how much matched.
    if (actual.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace data
