#include "pricing/pricegroupsettings.h"

#include "base/prompt.h"
#include "pricing/money.h"
#include "platform/text/text.h"

#include <cmath>
#include <exception>

namespace pricing {

bool PriceGroupSettingsState::groupVisible(int group) const {
    return group >= 1 && group <= 6 && groupHasInputs(group) && !groupNames[std::size_t(group - 1)].isEmpty();
}

void PriceGroupSettingsState::FormCreate(const std::array<QString, 6>& names,
                                         const std::array<int, 6>& groupDiscounts,
                                         const std::array<int, 6>& groupMarkups,
                                         const QString& requisitesText, bool userMountingSettings,
                                         double currentMont, const MountingMoney& perSquareMetre,
                                         const MountingMoney& perMetre,
                                         std::vector<ComponentMounting> componentRows) {
    groupNames = names;
    discounts = groupDiscounts;
    markups = groupMarkups;
    requisites = requisitesText;
    mountingPagesVisible = userMountingSettings;
    const long mont = std::lround(currentMont);
    mountingPercent = int(mont % 100);
    dismountingPercent = int(mont / 100);
    mountPerSquareMetre = formatMoneyValue(perSquareMetre.mount);
    dismountPerSquareMetre = formatMoneyValue(perSquareMetre.dismount);
    mountPerMetre = formatMoneyValue(perMetre.mount);
    dismountPerMetre = formatMoneyValue(perMetre.dismount);
    components = std::move(componentRows);
    original_ = components;
}

bool PriceGroupSettingsState::BitBtn1Click(const Targets& t, base::Prompt& prompt) const {
    // Every typed amount first: a wrong one leaves everything as it was.
    std::array<double, 4> money{};
    if (mountingPagesVisible) {
        const std::array<std::pair<const QString*, const char*>, 4> fields{{
            {&mountPerSquareMetre, "Монтаж, м2"},
            {&dismountPerSquareMetre, "Демонтаж, м2"},
            {&mountPerMetre, "Монтаж, м.п."},
            {&dismountPerMetre, "Демонтаж, м.п."},
        }};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QString typed = fields[i].first->trimmed();
            const auto v = typed.isEmpty() ? std::optional<double>(0.0) : text::parseNumber(typed);
            if (!v || !std::isfinite(*v)) {
                prompt.error(QStringLiteral("Неверное число в поле \"%1\": %2")
                                 .arg(QString::fromUtf8(fields[i].second), *fields[i].first));
                return false;
            }
            money[i] = RoundTo2(*v);
        }
    }
    if (mountingPagesVisible && t.store) {
        try {
            t.store->setProfileSystemsMont(std::clamp(dismountingPercent, 0, 99) * 100 +
                                           std::clamp(mountingPercent, 0, 99));
            const MountingMoney m2{money[0] > 0 || money[1] > 0, money[0], money[1]};
            const MountingMoney rm{money[2] > 0 || money[3] > 0, money[2], money[3]};
            t.store->writeMountingMoney(m2, rm);
            std::vector<ComponentMounting> changed;
            for (const ComponentMounting& c : components)
                for (const ComponentMounting& o : original_)
                    if (o.id == c.id && o.mont != c.mont)
                        changed.push_back(c);
            if (!changed.empty())
                t.store->writeComponentMounting(changed);
        } catch (const std::exception& e) {
            // The firm's values could not be written: the user's own values stay unapplied too,
            // so that he can try again with the dialog as it stands.
            prompt.error(QStringLiteral("Не удалось сохранить настройки монтажа: ") +
                         QString::fromUtf8(e.what()));
            return false;
        }
    }
    for (int g = 1; g <= 6; ++g) {
        if (!groupHasInputs(g))
            continue;
        const std::size_t i = std::size_t(g - 1);
        if (t.groupDiscounts)
            (*t.groupDiscounts)[i] = std::clamp(discounts[i], 0, 100);
        if (t.groupMarkups)
            (*t.groupMarkups)[i] = std::clamp(markups[i], 0, 10000);
    }
    if (t.requisites)
        *t.requisites = requisites;
    if (t.invalidatePrices)
        t.invalidatePrices();
    return true;
}

} // namespace pricing
