// Lamination substitution: the rules are written for white articles; a laminated or mass-coloured
// construction takes the coloured variant of every item that has one in the material catalogue.
#include "calculation/glazing.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "platform/text/floatformat.h"

namespace calc {

namespace {

struct Catalogue {
    MatListData& dmr;
    std::shared_ptr<const MatListCaches> caches;

    // The material of that name when it has a price; both prices 0 count as no variant.
    const GoodsRow* priced(const QString& name, double& cost) {
        const int index = caches->findByName(name);
        if (index < 0)
            return nullptr;
        const GoodsRow& g = caches->goods[std::size_t(index)];
        cost = dmr.GetInPriceFromTparts(g.ID);
        if (cost == 0 && g.GoodP_o5 == 0)
            return nullptr;
        return &g;
    }
    bool replace(matlist& item, const QString& name) {
        double cost = 0;
        const GoodsRow* g = priced(name, cost);
        if (!g)
            return false;
        item.materialId = g->ID;
        item.name = g->Mat_name;
        item.costPrice = cost;
        item.salePrice = g->GoodP_o5;
        return true;
    }
};

void ChangeLamBySide(CalculationRun& f, Catalogue& cat, int side, const QString& flag, MaterialList& list,
                     int maxItems) {
    const auto& suffixes = f.glazing.settings.CfgLaminationReplace;
    // Settings rows 701..705: outer, inner, both sides, inner+both, outer+both.
    std::vector<int> rounds;
    if (side == 1)
        rounds = {0, 4};
    else if (side == 2)
        rounds = {1, 3};
    else if (side == 3)
        rounds = {2, 4, 3};
    for (int r : rounds) {
        const QString& suffix = suffixes[std::size_t(r)];
        if (suffix.isEmpty())
            continue;
        for (matlist& item : list.items())
            if (item.flag == flag)
                cat.replace(item, item.name + suffix);
    }

    // Items with a "_chl" group are expanded through it; each item of the incoming list at most once,
    // so that rules naming themselves again cannot loop.
    const LaminationChoice& lam = f.glazing.lamination;
    std::vector<bool> done(list.items().size(), false);
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < done.size() && i < list.items().size(); ++i) {
            if (done[i] || list[int(i)].flag != flag)
                continue;
            const QString group = list[int(i)].name + QStringLiteral("_chl");
            if (cat.caches->findByName(group) < 0)
                continue;
            done[i] = true;
            const matlist item = list[int(i)];
            const QStringList params{text::formatFloatGeneral(item.amount, f.decimalSeparator),
                                     IntegerText(lam.colour), IntegerText(side), IntegerText(lam.mode)};
            const int before = list.count();
            const QString savedFlag = cat.dmr.CalcParamRows[0].flag;
            cat.dmr.CalcParamRows[0].flag = item.flag;
            try {
                cat.dmr.GetMatList(list, maxItems, group, params, item.quantity, item.angle1, item.angle2,
                                   item.flag, item.mark, true, item.ids, item.positions);
            } catch (...) {
                cat.dmr.CalcParamRows[0].flag = savedFlag;
                throw;
            }
            cat.dmr.CalcParamRows[0].flag = savedFlag;
            if (list.count() > before) {
                list[int(i)] = list[list.count()];
                list.items().pop_back();
                changed = true;
                break;
            }
        }
    }
}

} // namespace

void AutoChangeLam(CalculationRun& f, MaterialList& list, int maxItems) {
    if (!f.dmr)
        return;
    Catalogue cat{*f.dmr, f.dmr->waitForCaches()};
    const LaminationChoice& lam = f.glazing.lamination;
    if (lam.mode == 2) {
        const QString prefix = f.glazing.settings.CfgMassProfilePrefix;
        for (matlist& item : list.items()) {
            const QString base = item.name;
            if (!cat.replace(item, base + prefix + u' ' + lam.colourName))
                cat.replace(item, base + prefix);
        }
    }
    if (lam.colour <= 1)
        return;
    ChangeLamBySide(f, cat, lam.side, QString(), list, maxItems);
    ChangeLamBySide(f, cat, lam.adjustedSide, QStringLiteral("1"), list, maxItems);
}

} // namespace calc
