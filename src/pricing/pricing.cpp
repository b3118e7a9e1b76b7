#include "pricing/pricing.h"

#include "base/errors.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace pricing {

int priceGroupOf(int kind) {
    return kind % 100;
} // C++ keeps the sign of the dividend

std::optional<int> groupEntryOf(int group) {
    switch (group) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    default:
        return std::nullopt;
    }
}

namespace {

double baseOf(const PriceRules& r, int group, double x) {
    if (group != 0)
        return x;
    const int k = r.constructionKindIndex;
    const double kindK = k >= 0 && k < int(r.ConstrTypeK.size()) ? r.ConstrTypeK[std::size_t(k)] : 1.0;
    return kindK * (x * r.modelMarkup * r.SlantedImpostFactor * r.RuleCoefK);
}

int percentOf(const std::array<int, kPriceGroupEntries + 1>& table, int group) {
    const auto e = groupEntryOf(group);
    return e ? table[std::size_t(*e)] : 0;
}

} // namespace

double ApplyMarkup(const PriceRules& rules, int kind, double x, double) {
    const int g = priceGroupOf(kind);
    return (1 + percentOf(rules.GroupMarkups, g) / 100.0) * baseOf(rules, g, x);
}

double ApplyDiscount(const PriceRules& rules, int kind, double x, double) {
    const int g = priceGroupOf(kind);
    return (1 - percentOf(rules.GroupDiscounts, g) / 100.0) * baseOf(rules, g, x);
}

bool markupsNeedAccess(const PriceRules& rules) {
    for (int i = 1; i <= kPriceGroupEntries; ++i)
        if (rules.GroupMarkups[std::size_t(i)] != 0)
            return true;
    return false;
}

PriceTotals SumTotals(MaterialList& list, const ReceiptCost& receipts) {
    PriceTotals t;
    for (matlist& row : list.items()) {
        if (row.divisor == 0)
            continue;
        const double units = row.amount * row.quantity / row.divisor;
        if (!(units > 0))
            continue;
        if (receipts) {
            if (const auto cost = receipts(row.materialId))
                row.costPrice = *cost;
        }
        const double waste = 1 + row.wastePercentage / 100;
        t.PriceTotal += waste * units * row.salePrice;
        t.CostTotal += waste * units * row.costPrice;
        t.WeightTotal += units * row.weight;
    }
    return t;
}

void TransfPr(MaterialList& list, const PriceRules& rules) {
    for (matlist& row : list.items()) {
        const double price = row.salePrice;
        row.costPrice = ApplyDiscount(rules, row.ZGroup, price, row.costPrice);
        row.salePrice = ApplyMarkup(rules, row.ZGroup, price, row.costPrice);
    }
}

double PrizeOf(const QString& article, const QStringList& params, bool useDiscount, const PriceRules& rules,
               const GroupExpander& expand, const std::function<void(MaterialList&)>& changeLamination,
               const std::function<void(const QString&)>& onError) {
    MaterialList list;
    list.setMaxIndex(200);
    try {
        expand(list, article + u's', params, 1.0);
        const int produced = list.count();
        for (int i = 0; i <= produced; ++i) {
            const matlist row = list[i]; // the list grows under us
            expand(list, row.name + u'f', QStringList{text::formatNumber(row.amount)}, row.quantity);
        }
        expand(list, article + u'f', params, 1.0);
        expand(list, article + u'p', params, 1.0);
        bool named = false;
        for (const matlist& row : list.items())
            named = named || row.name == article;
        if (!named) {
            const int before = list.count();
            expand(list, article + u'o', params, 1.0);
            if (list.count() == before)
                expand(list, article, params, 1.0);
        }
        if (changeLamination)
            changeLamination(list);
        TransfPr(list, rules);
    } catch (const ECalcError& e) {
        if (onError)
            onError(e.message());
        return 0;
    } catch (const std::exception& e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
        return 0;
    }
    double sum = 0;
    for (const matlist& row : list.items()) {
        const double term = row.value(useDiscount ? row.costPrice : row.salePrice);
        if (std::isfinite(term)) // a row that cannot be valued stays out
            sum += term;
    }
    return sum;
}

QString firmRegistryKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset_1_") + QString::number(clientNumber);
}

void SaveRedict(settings::Registry& registry, int clientNumber,
                const std::array<int, kPriceGroupEntries>& spins) {
    const QString key = firmRegistryKey(clientNumber);
    for (int k = 0; k < kPriceGroupEntries; ++k)
        registry.writeString(key, QStringLiteral("R%1").arg(k + 1), QString::number(spins[std::size_t(k)]));
    registry.flush();
}

void LoadRedict(const settings::Registry& registry, int clientNumber,
                std::array<int, kPriceGroupEntries>& spins) {
    const QString key = firmRegistryKey(clientNumber);
    if (!registry.keyExists(key))
        return;
    // All six come back: keeping the last two at zero would lose what the user set.
    for (int k = 0; k < kPriceGroupEntries; ++k) {
        const QString name = QStringLiteral("R%1").arg(k + 1);
        const auto s = registry.readString(key, name);
        if (!s || s->trimmed().isEmpty())
            continue;
        const auto v = text::parseInteger(*s);
        if (!v)
            throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(*s));
        spins[std::size_t(k)] = int(std::clamp<long long>(*v, -100, 100)); // the spins' range
    }
}

} // namespace pricing
