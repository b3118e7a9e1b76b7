#include "base/appsettings.h"

#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <limits>
#include <optional>

namespace base {

QString appSettingsKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset_1_") + QString::number(clientNumber);
}

QString olderAppSettingsKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset") + QString::number(clientNumber);
}

namespace {

// Reads one value of a key; names match without regard to case, as the registry does.
class KeyReader {
public:
    KeyReader(const settings::Registry& registry, QString key)
        : registry_(registry), key_(std::move(key)), names_(registry.valueNames(key_)) {}

    // The value's text when it is present and not empty.
    std::optional<QString> text(const QString& name) const {
        for (const QString& n : names_) {
            if (n.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const auto v = registry_.readString(key_, n);
            if (v && !v->isEmpty())
                return v;
            return std::nullopt;
        }
        return std::nullopt;
    }

    void string(const QString& name, QString& target) const {
        if (const auto v = text(name))
            target = *v;
    }

    // An integer value; a text that is not one gives `fallback`, or keeps the target without one.
    void integer(const QString& name, int& target, std::optional<int> fallback = std::nullopt) const {
        const auto v = text(name);
        if (!v)
            return;
        const auto n = text::parseInteger(v->trimmed());
        if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
            target = static_cast<int>(*n);
        else if (fallback)
            target = *fallback;
    }

    void real(const QString& name, double& target, std::optional<double> fallback = std::nullopt) const {
        const auto v = text(name);
        if (!v)
            return;
        if (const auto n = text::parseNumber(v->trimmed()))
            target = *n;
        else if (fallback)
            target = *fallback;
    }

private:
    const settings::Registry& registry_;
    QString key_;
    QStringList names_;
};

QString currencySign(int cfgBaseCurrency) {
    switch (cfgBaseCurrency) {
    case 1:
        return QStringLiteral("$");
    case 2:
        return QStringLiteral("грн.");
    default:
        return QStringLiteral("€");
    }
}

QString currencyText(int cfgBaseCurrency) {
    switch (cfgBaseCurrency) {
    case 1:
        return QStringLiteral("USD");
    case 2:
        return QStringLiteral("UAH");
    default:
        return QStringLiteral("EURO");
    }
}

} // namespace

void LoadParams(AppSettings& s, const settings::Registry& registry, int clientNumber, int cfgBaseCurrency) {
    s.GroupDiscounts.fill(0);
    s.GroupMarkups.fill(0);
    s.Telef.clear();
    s.Rules.clear();
    s.remark.clear();
    s.notext.clear();
    s.nonakl = QStringLiteral("0");
    s.NoBill = QStringLiteral("0");
    s.ColCountInOffers = 3;
    s.DKurs = 1.0;
    s.MultKurs = 1;
    s.DSVALStr = currencySign(cfgBaseCurrency);
    s.DSDSC = currencyText(cfgBaseCurrency);

    QString key = olderAppSettingsKey(clientNumber);
    if (!registry.keyExists(key)) {
        key = appSettingsKey(clientNumber);
        if (!registry.keyExists(key))
            return;
    }
    const KeyReader r(registry, key);
    r.string(QStringLiteral("owntel"), s.owntel);
    r.string(QStringLiteral("Telef"), s.Telef);
    r.string(QStringLiteral("Rules"), s.Rules);
    r.string(QStringLiteral("remark"), s.remark);
    r.string(QStringLiteral("NoBill"), s.NoBill);
    r.string(QStringLiteral("nonakl"), s.nonakl);
    r.string(QStringLiteral("notext"), s.notext);
    r.real(QStringLiteral("Kurs"), s.Kurs, 1.0);
    r.integer(QStringLiteral("MultKurs"), s.MultKurs, 1);
    r.string(QStringLiteral("SVALStr"), s.SVALStr);
    r.real(QStringLiteral("DKurs"), s.DKurs, 1.0);
    r.integer(QStringLiteral("DMultKurs"), s.DMultKurs, 1);
    int vertI = s.VertI ? 1 : 0;
    r.integer(QStringLiteral("VertI"), vertI);
    s.VertI = vertI != 0;
    r.string(QStringLiteral("DSVALStr"), s.DSVALStr);
    r.string(QStringLiteral("DSDSC"), s.DSDSC);
    r.string(QStringLiteral("Manager"), s.Manager);
    r.string(QStringLiteral("Construct"), s.Construct);
    r.string(QStringLiteral("FltFld"), s.FltFld);
    r.string(QStringLiteral("FltVle"), s.FltVle);
    r.integer(QStringLiteral("ColCountInOffers"), s.ColCountInOffers);
    r.integer(QStringLiteral("ViewByReady"), s.ViewByReady);
    r.integer(QStringLiteral("ShowPDays"), s.ShowPDays);
    r.integer(QStringLiteral("ViewQTY"), s.ViewQTY);
    r.integer(QStringLiteral("StartFromCurrent"), s.StartFromCurrent);
    // A discount that does not convert stays 0 and the rest are still read.
    for (int n = 1; n <= 6; ++n)
        r.integer(QStringLiteral("GR%1").arg(n), s.GroupDiscounts[size_t(n - 1)]);
    for (int n = 1; n <= 6; ++n)
        r.integer(QStringLiteral("GI%1").arg(n), s.GroupMarkups[size_t(n - 1)]);
    if (s.ColCountInOffers < 2 || s.ColCountInOffers > 4)
        s.ColCountInOffers = 2;
}

void SaveParams(const AppSettings& s, settings::Registry& registry, int clientNumber) {
    registry.deleteKey(olderAppSettingsKey(clientNumber));
    const QString key = appSettingsKey(clientNumber);
    auto put = [&](const char* name, const QString& value) {
        const QString n = QString::fromLatin1(name);
        // Drop a value spelled in another case so that one name is left.
        for (const QString& existing : registry.valueNames(key))
            if (existing != n && existing.compare(n, Qt::CaseInsensitive) == 0)
                registry.deleteValue(key, existing);
        registry.writeString(key, n, value);
    };
    auto num = [](int v) { return QString::number(v); };
    put("owntel", s.owntel);
    put("Telef", s.Telef);
    put("Rules", s.Rules);
    put("Remark", s.remark);
    put("NoNakl", s.nonakl);
    put("NoText", s.notext);
    put("NoBill", s.NoBill);
    put("Kurs", text::formatNumber(s.Kurs));
    put("MultKurs", num(s.MultKurs));
    put("SVALStr", s.SVALStr);
    put("DKurs", text::formatNumber(s.DKurs));
    put("DMultKurs", num(s.DMultKurs));
    put("DSVALStr", s.DSVALStr);
    put("DSDSC", s.DSDSC);
    put("Manager", s.Manager);
    put("Construct", s.Construct);
    put("FltFld", s.FltFld);
    put("FltVle", s.FltVle);
    put("ColCountInOffers", num(s.ColCountInOffers));
    put("VertI", num(s.VertI ? 1 : 0));
    put("ViewByReady", num(s.ViewByReady));
    put("StartFromCurrent", num(s.StartFromCurrent != 0 ? 1 : 0));
    put("ShowPDays", num(s.ShowPDays));
    put("ViewQTY", num(s.ViewQTY));
    for (int n = 1; n <= 6; ++n)
        put(QStringLiteral("GR%1").arg(n).toLatin1().constData(), num(s.GroupDiscounts[size_t(n - 1)]));
    for (int n = 1; n <= 6; ++n)
        put(QStringLiteral("GI%1").arg(n).toLatin1().constData(), num(s.GroupMarkups[size_t(n - 1)]));
    registry.flush();
}

} // namespace base
