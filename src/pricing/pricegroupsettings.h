#pragma once
// The price group settings ("Настройки"): per price group a discount and a markup, the firm's
// requisites text and, where the firm lets users set mounting, the profile systems' mounting and
// dismounting percent, the mounting money per m² and per running metre and the components'
// mounting values. Every typed amount is checked before anything is applied, so OK applies all of
// it or nothing.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}

namespace pricing {

// Mounting values of one component (kompl row).
struct ComponentMounting {
    int id = 0;
    QString name;
    double mont = 0;
};

// Money per m² or per running metre: the flag is set when either amount is above 0.
struct MountingMoney {
    bool flag = false;
    double mount = 0, dismount = 0;
};

// Where OK writes what the firm shares.
class PriceGroupSettingsStore {
public:
    virtual ~PriceGroupSettingsStore() = default;
    // MONT of every profile system: dismounting x 100 + mounting.
    virtual void setProfileSystemsMont(int mont) = 0;
    // Settings rows 14 (per m²) and 18 (per running metre).
    virtual void writeMountingMoney(const MountingMoney& perSquareMetre, const MountingMoney& perMetre) = 0;
    virtual void writeComponentMounting(const std::vector<ComponentMounting>& changed) = 0;
};

class PriceGroupSettingsState {
public:
    // Groups 1..6 (index 0..5). Group 2 has no inputs.
    std::array<QString, 6> groupNames;
    std::array<int, 6> discounts{}; // "Скидка, %" 0..100
    std::array<int, 6> markups{};   // "Наценка, %" 0..10000
    QString requisites;             // " Реквизиты "

    bool mountingPagesVisible = false;
    int mountingPercent = 0;                             // "Монтаж, %" 0..99
    int dismountingPercent = 0;                          // "Демонтаж, %" 0..99
    QString mountPerSquareMetre, dismountPerSquareMetre; // "Монтаж, м2", "Демонтаж, м2"
    QString mountPerMetre, dismountPerMetre;             // "Монтаж, м.п.", "Демонтаж, м.п."
    std::vector<ComponentMounting> components;           // page "Комплектующие"

    static bool groupHasInputs(int group) { return group != 2; }
    bool groupVisible(int group) const;

    // Fills the dialog. `currentMont` is the current profile system's MONT; the money values are
    // shown "0.00".
    void FormCreate(const std::array<QString, 6>& names, const std::array<int, 6>& groupDiscounts,
                    const std::array<int, 6>& groupMarkups, const QString& requisitesText,
                    bool userMountingSettings, double currentMont, const MountingMoney& perSquareMetre,
                    const MountingMoney& perMetre, std::vector<ComponentMounting> componentRows);

    struct Targets {
        std::array<int, 6>* groupDiscounts = nullptr;
        std::array<int, 6>* groupMarkups = nullptr;
        QString* requisites = nullptr;
        PriceGroupSettingsStore* store = nullptr;
        std::function<void()> invalidatePrices; // ConstrCalculated and PricesCalculated cleared
    };
    // OK: false, with the message shown and nothing applied, when a typed amount is not a number.
    bool BitBtn1Click(const Targets& targets, base::Prompt& prompt) const;

private:
    std::vector<ComponentMounting> original_;
};

} // namespace pricing
