/*
 * Keeps a client's currency settings in the registry and backs the dialog where they and the cost
 * rates are edited. The dialog state is filled with texts from the current values when
 * constructed; its click handler checks those texts, turns them back into numbers in currency_ and
 * costRates_, and reports through the callbacks in services_. The handler does not write the
 * registry settings itself: SaveCurrencySettings is a separate call.
 */
#include "pricing/currencysettings.h"

#include "pricing/money.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <QStringList>

namespace pricing {

QString currencyRegistryKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset_1_") + QString::number(clientNumber);
}

// Read only as a fallback when the client has no key of the newer form: for client 7 that is
// Ramoset7 against Ramoset_1_7. Saving goes to the newer key alone, so after a save the older one
// is no longer consulted.
QString olderCurrencyRegistryKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset") + QString::number(clientNumber);
}

// Flags go out as "1" or "0", which the loader reads back as integers. Rates are formatted without
// the system decimal separator that the dialog passes for its own texts.
void SaveCurrencySettings(settings::Registry& registry, int clientNumber, const CurrencySettings& s) {
    const QString key = currencyRegistryKey(clientNumber);
    registry.writeString(key, QStringLiteral("SVALStr"), s.SVALStr);
    registry.writeString(key, QStringLiteral("Kurs"), text::formatNumber(s.Kurs));
    registry.writeString(key, QStringLiteral("MultKurs"),
                         s.MultKurs ? QStringLiteral("1") : QStringLiteral("0"));
    registry.writeString(key, QStringLiteral("DSVALStr"), s.DSVALStr);
    registry.writeString(key, QStringLiteral("DKurs"), text::formatNumber(s.DKurs));
    registry.writeString(key, QStringLiteral("DMultKurs"),
                         s.DMultKurs ? QStringLiteral("1") : QStringLiteral("0"));
    registry.writeString(key, QStringLiteral("DSDSC"), s.DSDSC);
    registry.flush();
}

// Fill s with defaults first: with neither key present it is left untouched, and a missing or
// empty value leaves its field as it was. One key serves the whole load, so values from the two
// are never mixed.
void LoadCurrencySettings(const settings::Registry& registry, int clientNumber, CurrencySettings& s) {
    QString key = currencyRegistryKey(clientNumber);
    if (!registry.keyExists(key)) {
        key = olderCurrencyRegistryKey(clientNumber);
        if (!registry.keyExists(key))
            return;
    }
    const auto read = [&](const char* name) -> std::optional<QString> {
        auto v = registry.readString(key, QString::fromLatin1(name));
        if (!v || v->isEmpty())
            return std::nullopt;
        return v;
    };
    // Text that is present but not a number gives a rate of 1, not the value s held before.
    const auto rate = [](const QString& t) { return text::parseNumber(t).value_or(1.0); };
    // "0" gives false and "2" true; text that is not an integer also counts as true.
    const auto flag = [](const QString& t) {
        const auto v = text::parseInteger(t);
        return v ? *v != 0 : true;
    };
    if (auto v = read("SVALStr"))
        s.SVALStr = *v;
    if (auto v = read("Kurs"))
        s.Kurs = rate(*v);
    if (auto v = read("MultKurs"))
        s.MultKurs = flag(*v);
    if (auto v = read("DSVALStr"))
        s.DSVALStr = *v;
    if (auto v = read("DKurs"))
        s.DKurs = rate(*v);
    if (auto v = read("DMultKurs"))
        s.DMultKurs = flag(*v);
    if (auto v = read("DSDSC"))
        s.DSDSC = *v;
}

const std::array<QString, kCostRateCount>& costRateNames() {
    static const std::array<QString, kCostRateCount> names{
        QStringLiteral("Курс валюты грн"),  QStringLiteral("Курс валюты USD"),
        QStringLiteral("Курс валюты EURO"), QStringLiteral("Курс валюты грн1"),
        QStringLiteral("Курс валюты USD1"), QStringLiteral("Курс валюты EURO1"),
        QStringLiteral("Курс валюты грн2"), QStringLiteral("Курс валюты USD2"),
        QStringLiteral("Курс валюты EURO2")};
    return names;
}

// previousDKurs_ takes the rate before any editing, so that the first log entry can show the old
// value.
CurrencyDialogState::CurrencyDialogState(CurrencySettings& currency, CostRates& costRates,
                                         bool priceViaCurrencies, Services services)
    : currency_(currency), costRates_(costRates), priceViaCurrencies_(priceViaCurrencies),
      services_(std::move(services)), previousDKurs_(currency.DKurs) {
    const QChar sep = systemDecimalSeparator();
    Edit1 = text::formatNumber(currency.Kurs, -1, sep);
    RadioButton1 = currency.MultKurs;
    Edit2 = currency.SVALStr;
    Edit3 = text::formatNumber(currency.DKurs, -1, sep);
    RadioButton3 = currency.DMultKurs;
    Edit4 = currency.DSVALStr;
    Edit5 = currency.DSDSC;
    for (int i = 0; i < kCostRateCount; ++i)
        costEdits[std::size_t(i)] = text::formatNumber(costRates[std::size_t(i)], -1, sep);
}

// The main rate, the print rate and the cost rates are checked in turn, and a bad main rate does
// not stop the later ones from being applied. The result is true only if all three passed; on
// false, whatever was accepted stays changed.
bool CurrencyDialogState::BitBtn1Click() {
    bool ok = true;
    const QChar sep = systemDecimalSeparator();

    if (const auto t = FormatRate(Edit1, sep)) {
        Edit1 = *t;
        // The dereference relies on parseNumber being able to read whatever text FormatRate
        // returns.
        currency_.Kurs = *text::parseNumber(*t);
        currency_.MultKurs = RadioButton1;
        currency_.SVALStr = Edit2;
    } else {
        services_.prompt.error(QStringLiteral("Неверный курс!"));
        ok = false;
    }

    if (const auto t = FormatRate(Edit3, sep)) {
        Edit3 = *t;
        currency_.DKurs = *text::parseNumber(*t);
        currency_.DMultKurs = RadioButton3;
        currency_.DSVALStr = Edit4;
        currency_.DSDSC = Edit5;
        // Logged on each accepted click, new value first, even if the rate is the same. Going from
        // 40 to 41 and then 42 logs 41 with 40, then 42 with 41.
        if (services_.logChange)
            services_.logChange({text::formatNumber(currency_.DKurs), text::formatNumber(previousDKurs_)});
        previousDKurs_ = currency_.DKurs;
    } else {
        services_.prompt.error(QStringLiteral("Неверный курс на печати!"));
        ok = false;
    }

    // The cost rates change together or not at all.
    std::array<QString, kCostRateCount> texts;
    CostRates rates{};
    bool ratesOk = true;
    for (int i = 0; i < kCostRateCount && ratesOk; ++i) {
        const auto t = FormatRate(costEdits[std::size_t(i)], sep);
        if (!t) {
            ratesOk = false;
            break;
        }
        texts[std::size_t(i)] = *t;
        rates[std::size_t(i)] = *text::parseNumber(*t);
    }
    // Leaving here skips the log, storeCostRates and invalidatePrices.
    if (!ratesOk) {
        services_.prompt.error(QStringLiteral("Неверный курс валют для расчета стоимости!"));
        return false;
    }
    costEdits = texts;
    // Only the first three rates decide whether an entry is logged, but the entry lists them all.
    if (rates[0] != costRates_[0] || rates[1] != costRates_[1] || rates[2] != costRates_[2]) {
        QStringList newTexts, oldTexts;
        for (int i = 0; i < kCostRateCount; ++i) {
            newTexts << text::formatNumber(rates[std::size_t(i)]);
            oldTexts << text::formatNumber(costRates_[std::size_t(i)]);
        }
        if (services_.logChange)
            services_.logChange({newTexts.join(u' '), oldTexts.join(u' ')});
    }
    // Must follow the logging above, which still reads the old rates from costRates_.
    costRates_ = rates;
    // Storing and then invalidating prices happen even when no rate changed or an earlier rate was
    // refused; either callback may be unset.
    if (services_.storeCostRates)
        services_.storeCostRates(costRates_);
    if (services_.invalidatePrices)
        services_.invalidatePrices();
    return ok;
}

} // namespace pricing
