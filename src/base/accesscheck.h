#pragma once
// Protected actions ask for a password once per slot; a grant lasts until another password
// is asked for.

#include "base/prompt.h"
#include "platform/settings/registry.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace base {

// The installation's access codes by dialog tag (firm number * 10 + slot). Codes are kept in
// the settings as salted PBKDF2 digests, never as the codes themselves.
class AccessCodes {
public:
    static inline const QString Key = QStringLiteral("\\Software\\K\\Ramoset\\AccessCodes");

    // Built-in table of the installation: no codes, so every slot opens with an empty text.
    static AccessCodes defaults() { return {}; }
    static AccessCodes load(const settings::Registry& registry);
    // Stores the digest of code for the tag; an empty code removes the tag's entry. False when the
    // settings file could not be written (the code is then not in force).
    static bool store(settings::Registry& registry, int tag, const QString& code);

    static QString digest(const QString& code, const QByteArray& salt, int iterations);

    bool hasCode(int tag) const { return entries_.contains(tag); }
    // A tag without a code accepts only the empty text; an entry that cannot be read accepts nothing.
    bool accepts(int tag, const QString& typed) const;

private:
    std::map<int, QString> entries_;
};

// What the installation allows or refuses a user outright, slot by slot, kept in the settings
// under the user's name: value name = slot number, "1" allowed, "0" refused. A slot without a
// value is left to the password dialog.
class UserRights {
public:
    static inline const QString Key = QStringLiteral("\\Software\\K\\Ramoset\\UserRights");

    static UserRights load(const settings::Registry& registry, const QString& userName);
    static void store(settings::Registry& registry, const QString& userName, int slot, std::optional<bool> allowed);

    // Set when the rights decide the slot.
    std::optional<bool> allows(int slot) const;

private:
    std::map<int, bool> slots_;
};

class AccessCheck {
public:
    static constexpr int SlotCount = 11;

    AccessCheck(Prompt& prompt, AccessCodes codes, int clientNumber = 0);

    void setClientNumber(int clientNumber) { clientNumber_ = clientNumber; }
    void setUserRights(UserRights rights) { rights_ = std::move(rights); }
    int dialogTag(int slot) const { return clientNumber_ * 10 + slot; }

    // True when the slot is granted, asking for its password when it is not. A given password
    // is compared exactly; otherwise the installation's code for the firm and slot. A slot that
    // the user's rights decide is granted without asking, or refused with EMathError
    // "Доступ закрыт!", which ends the caller's action.
    bool CheckAccess(int slot, const QString& prompt = {}, const QString& password = {});

    std::array<std::uint8_t, SlotCount>& AccessGrantedFlags() { return flags_; }
    const std::array<std::uint8_t, SlotCount>& AccessGrantedFlags() const { return flags_; }
    bool granted(int slot) const { return slot >= 0 && slot < SlotCount && flags_[slot] != 0; }

private:
    Prompt& prompt_;
    AccessCodes codes_;
    UserRights rights_;
    int clientNumber_;
    std::array<std::uint8_t, SlotCount> flags_{};
};

// The password dialog's check, apart from the dialog.
class InpPswState {
public:
    InpPswState(const AccessCodes& codes, int tag, QString expectedPassword)
        : codes_(codes), tag_(tag), expected_(std::move(expectedPassword)) {}
    bool bitBtn1Click(const QString& typed) const;

private:
    const AccessCodes& codes_;
    int tag_;
    QString expected_;
};

} // namespace base
