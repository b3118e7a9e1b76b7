#include "base/accesscheck.h"

#include "base/log.h"
#include "base/errors.h"
#include "platform/text/text.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace base {

namespace {

constexpr int DigestIterations = 20000;
const QString DigestScheme = QStringLiteral("pbkdf2-sha256");

// Equal-time comparison, so that the time taken tells nothing about the code.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString AccessCodes::digest(const QString& code, const QByteArray& salt, int iterations) {
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, 32);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(DigestScheme, text::formatNumber(iterations, 0), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(key.toBase64()));
}

AccessCodes AccessCodes::load(const settings::Registry& registry) {
    AccessCodes codes;
    for (const QString& name : registry.valueNames(Key)) {
        const auto tag = text::parseInteger(name);
        const auto value = registry.readString(Key, name);
        if (!tag || !value || value->isEmpty())
            continue;
        codes.entries_[int(*tag)] = *value;
    }
    return codes;
}

bool AccessCodes::store(settings::Registry& registry, int tag, const QString& code) {
    const QString name = text::formatNumber(tag, 0);
    if (code.isEmpty()) {
        registry.deleteValue(Key, name);
    } else {
        QByteArray salt(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
        registry.writeString(Key, name, digest(code, salt, DigestIterations));
    }
    return registry.flush();
}

bool AccessCodes::accepts(int tag, const QString& typed) const {
    const auto it = entries_.find(tag);
    if (it == entries_.end())
        return typed.isEmpty();
    const QStringList parts = it->second.split(QLatin1Char('$'));
    const auto iterations = parts.size() == 4 ? text::parseInteger(parts[1]) : std::nullopt;
    if (parts.size() != 4 || parts[0] != DigestScheme || !iterations || *iterations < 1 ||
        *iterations > 10'000'000) {
        qCWarning(lcApp) << "access code entry" << tag << "is not a digest; access refused";
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QString expected = digest(typed, salt, int(*iterations));
    return sameBytes(expected.toLatin1(), it->second.toLatin1());
}

UserRights UserRights::load(const settings::Registry& registry, const QString& userName) {
    UserRights rights;
    if (userName.isEmpty())
        return rights;
    const QString key = Key + QLatin1Char('\\') + userName;
    for (const QString& name : registry.valueNames(key)) {
        const auto slot = text::parseInteger(name);
        const auto value = registry.readString(key, name);
        if (!slot || !value)
            continue;
        const QString v = value->trimmed();
        if (v == u"1")
            rights.slots_[int(*slot)] = true;
        else if (v == u"0")
            rights.slots_[int(*slot)] = false;
        else
            qCWarning(lcApp) << "user right" << *slot << "of" << userName << "is neither 0 nor 1; left to the password";
    }
    return rights;
}

void UserRights::store(settings::Registry& registry, const QString& userName, int slot,
                       std::optional<bool> allowed) {
    const QString key = Key + QLatin1Char('\\') + userName;
    const QString name = text::formatNumber(slot, 0);
    if (allowed)
        registry.writeString(key, name, *allowed ? QStringLiteral("1") : QStringLiteral("0"));
    else
        registry.deleteValue(key, name);
    registry.flush();
}

std::optional<bool> UserRights::allows(int slot) const {
    const auto it = slots_.find(slot);
    if (it == slots_.end())
        return std::nullopt;
    return it->second;
}

bool InpPswState::bitBtn1Click(const QString& typed) const {
    if (!expected_.isEmpty())
        return typed == expected_;
    return codes_.accepts(tag_, typed);
}

AccessCheck::AccessCheck(Prompt& prompt, AccessCodes codes, int clientNumber)
    : prompt_(prompt), codes_(std::move(codes)), clientNumber_(clientNumber) {}

bool AccessCheck::CheckAccess(int slot, const QString& prompt, const QString& password) {
    if (slot < 0 || slot >= SlotCount) {
        qCWarning(lcApp) << "access slot" << slot << "does not exist";
        return false;
    }
    if (flags_[slot])
        return true;
    if (const auto allowed = rights_.allows(slot)) {
        if (!*allowed)
            throw EMathError(QStringLiteral("Доступ закрыт!"));
        flags_[slot] = 1;
        return true;
    }
    // Asking for any password withdraws every earlier grant.
    flags_.fill(0);
    const int tag = dialogTag(slot);
    const InpPswState dialog(codes_, tag, password);
    PasswordRequest request;
    request.caption = QStringLiteral("Введите пароль");
    request.prompt = prompt;
    request.tag = tag;
    request.accept = [&dialog](const QString& typed) { return dialog.bitBtn1Click(typed); };
    const bool granted = prompt_.password(request);
    flags_[slot] = granted ? 1 : 0;
    return granted;
}

} // namespace base
