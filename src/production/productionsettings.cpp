#include "productionsettings.h"

#include "platform/settings/registry.h"

#include <algorithm>

namespace orders {

namespace {

struct Value {
    const char* name;
    int ProductionSettings::*number;
    bool ProductionSettings::*flag;
};

const Value kValues[] = {
    {"CellCount", &ProductionSettings::CellCount, nullptr},
    {"DeltaCells", &ProductionSettings::DeltaCells, nullptr},
    {"ParOpt", nullptr, &ProductionSettings::ParOpt},
    {"MarkOffers", nullptr, &ProductionSettings::MarkOffers},
    {"UseStock", nullptr, &ProductionSettings::UseStock},
    {"MakeStock", nullptr, &ProductionSettings::MakeStock},
    {"DeltaStock", &ProductionSettings::DeltaStock, nullptr},
    {"CutKerf", &ProductionSettings::CutKerf, nullptr},
    {"MinStock", &ProductionSettings::MinStock, nullptr},
    {"WasteBandFrom", &ProductionSettings::WasteBandFrom, nullptr},
    {"WasteBandTo", &ProductionSettings::WasteBandTo, nullptr},
};

} // namespace

CuttingSettings ProductionSettings::cutting() const {
    CuttingSettings c;
    c.kerf = std::max(0, CutKerf);
    c.leftoverStep = std::clamp(DeltaStock, 1, 10000);
    c.minLeftover = std::max(MinStock, c.leftoverStep);
    c.forbiddenFrom = std::max(0, WasteBandFrom);
    c.forbiddenTo = std::max(c.forbiddenFrom, WasteBandTo);
    c.doubleCut = ParOpt;
    return c;
}

QString productionKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset_1_") + QString::number(clientNumber);
}

QStringList LoadProductionSettings(ProductionSettings& s, const settings::Registry& registry, int clientNumber) {
    QStringList problems;
    const QString key = productionKey(clientNumber);
    for (const Value& v : kValues) {
        const QString name = QString::fromLatin1(v.name);
        const auto text = registry.readString(key, name);
        if (!text)
            continue;
        bool ok = false;
        const int number = text->trimmed().toInt(&ok);
        if (!ok) {
            problems << QStringLiteral("Значение %1 \"%2\" не является целым числом; оставлено прежнее.")
                            .arg(name, *text);
            continue;
        }
        if (v.number)
            s.*(v.number) = number;
        else
            s.*(v.flag) = number != 0;
    }
    s.DeltaStock = std::clamp(s.DeltaStock, 1, 10000);
    return problems;
}

void SaveProductionSettings(const ProductionSettings& s, settings::Registry& registry, int clientNumber) {
    const QString key = productionKey(clientNumber);
    for (const Value& v : kValues) {
        const int number = v.number ? s.*(v.number) : (s.*(v.flag) ? 1 : 0);
        registry.writeString(key, QString::fromLatin1(v.name), QString::number(number));
    }
}

} // namespace orders
