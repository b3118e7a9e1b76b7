#include "panel/calculationrunner.h"

#include "calculation/constrmatlists.h"
#include "calculation/tdmr.h"
#include "calculation/tform4.h"
#include "panel/calcwiring.h"

namespace panel {

void prepareTForm4(calc::TForm4& run, const ConstructionPanel& panel, const CalculationServices& services,
                   calc::MatListPricing& pricing) {
    run.choices = panel.choices;
    run.choices.quantity = panel.ConstructionQuantity;
    run.extras.glazingVariantIndex = int(panel.glazingKindItems.indexOf(panel.choices.glazingVariantText));
    run.profile = panel.profiles.params;
    run.settings = services.settings;
    if (services.flags)
        run.flags = services.flags();
    if (services.reference)
        run.reference = services.reference();
    if (services.sizes)
        run.sizes = services.sizes();
    run.prompt = services.prompt;
    run.dmr = services.dmr;
    run.drawing = services.drawing;
    run.progress = services.progress;

    const calc::GlazingSettings& g = services.glazingSettings;
    run.glazing.settings = g;
    run.glazing.BarTypeNames.clear();
    for (const BarMaterial& bar : panel.barSplit.materials)
        run.glazing.BarTypeNames << bar.NAME;
    run.glazing.ApplyMarkup = [&pricing](int group, double sale, double cost) {
        return pricing.ApplyMarkup(group, sale, cost);
    };
    run.glazing.ApplyDiscount = [&pricing](int group, double sale, double cost) {
        return pricing.ApplyDiscount(group, sale, cost);
    };

    calc::MatListInputs& m = run.matInputs;
    m.glazingVariantText = panel.choices.glazingVariantText;
    if (services.hardwareName)
        m.hardwareName = services.hardwareName();
    m.CfgSmallGlassArea = g.CfgSmallGlassArea;
    m.CfgLargeGlassArea = g.CfgLargeGlassArea;
    m.CfgSmallGlassSides = {double(g.CfgSmallGlassSides[0]), double(g.CfgSmallGlassSides[1])};
    m.CfgLargeGlassSides = {double(g.CfgLargeGlassSides[0]), double(g.CfgLargeGlassSides[1])};
    m.CfgSmallGlassPrefix = g.CfgSmallGlassPrefix;
    m.CfgLargeGlassPrefix = g.CfgLargeGlassPrefix;
    m.pricing = &pricing;
}

std::vector<GlazingUnitBox> glazingUnitBoxes(const calc::TForm4& run) {
    std::vector<GlazingUnitBox> out;
    const auto& units = run.glazing.GlazingUnits;
    out.reserve(units.size());
    for (std::size_t c = 0; c < units.size(); ++c) {
        const calc::PaneEntry& e = units[c];
        const bool bars = c > 0 && int(c) <= geometry::MaxContour && run.model.CellHasBars[int(c)] != 0;
        out.push_back({e.Width, e.Height, e.X1, e.Y1, e.X2, e.Y2, bars || e.BarLength > 0});
    }
    return out;
}

CalculationRunner makeTForm4Runner(CalculationServices services) {
    return [services = std::move(services)](ConstructionPanel& panel) {
        auto run = std::make_shared<calc::TForm4>(panel.model);
        // The lists' pricing must live as long as the run, which the panel keeps for the
        // change-of-set dialog.
        auto pricing = std::make_shared<PanelMatListPricing>(panel.priceRules);
        prepareTForm4(*run, panel, services, *pricing);
        panel.lastRun.reset();
        panel.rebuildLastRun = nullptr;
        run->FormActivate();
        if (services.onCalculated)
            services.onCalculated(*run);
        panel.glazingUnits = glazingUnitBoxes(*run);
        panel.lastRun = run;
        panel.rebuildLastRun = [run, pricing] {
            if (run->dmr) {
                calc::MatListPasses passes(*run, *run->dmr);
                passes.MakeSG1(true);
                passes.MakeSklad();
            }
            return run->TotalMatList;
        };
        return run->TotalMatList;
    };
}

GroupExpander tdmrExpander(TDMr& dmr) {
    return [&dmr](MaterialList& list, const QString& group, const QStringList& params, double qty) {
        dmr.GetMatList(list, list.maxIndex(), group, params, qty, 0, 0, QString(), QString(), false,
                       QString(), QString());
    };
}

} // namespace panel
