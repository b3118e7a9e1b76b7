#include "panel/calculationrunner.h"

#include "calculation/constrmatlists.h"
#include "calculation/productiondata.h"
#include "calculation/matlistdata.h"
#include "calculation/calculationrun.h"
#include "drawing/constructiondrawing.h"
#include "panel/calcwiring.h"
#include "panel/productionsession.h"

namespace panel {

void prepareCalculationRun(calc::CalculationRun& run, const ConstructionPanel& panel, const CalculationServices& services,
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
    if (services.sizes) {
        run.sizes = services.sizes();
        run.ArchSideExtension = run.sizes.ArchSideExtension;
        run.ArchHeight = run.sizes.ArchHeight;
        run.ArchSeamMullionY = run.sizes.ArchSeamMullionY;
    }
    run.prompt = services.prompt;
    run.dmr = services.dmr;
    run.drawing = services.drawing;
    run.drawPictures = !services.drawPictures || services.drawPictures();
    run.paintPictures = !services.paintPictures || services.paintPictures();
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

std::vector<GlazingUnitBox> glazingUnitBoxes(const calc::CalculationRun& run) {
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

CalculationRun::CalculationRun(geometry::ModelGeometry& model, CalculationServices services)
    : services_(std::move(services)), run_(std::make_unique<calc::CalculationRun>(model)),
      recorder_(std::make_unique<calc::ProductionData>(*run_)) {
    run_->recorder = recorder_.get();
}

CalculationRun::~CalculationRun() = default;

MaterialList CalculationRun::operator()(ConstructionPanel& panel) {
    calc::CalculationRun& run = *run_;
    pricing_ = std::make_unique<PanelMatListPricing>(panel.priceRules);
    pricing_->ruleCoefK = &run.RuleCoefK;
    pricing_->slantedImpostFactor = &run.ConstrFactor;
    // Only a construction that this run calculated and that has not changed since is kept.
    run.ConstrCalculated = done_ && panel.ConstrCalculated;
    if (!run.ConstrCalculated)
        run.ConstrFactor = 1.0;
    prepareCalculationRun(run, panel, services_, *pricing_);
    run.glazing.SysFurnPrefix = panel.prefixes.SysFurnPrefix;
    if (services_.production)
        services_.production->prepare(run, *recorder_, services_.drawing);
    // The drawing belongs to the panel, which production outlives.
    struct Release {
        ProductionSession* p;
        ~Release() {
            if (p)
                p->cutImages.drawing = nullptr;
        }
    } release{services_.production};
    done_ = false;
    panel.lastRun = nullptr;
    panel.rebuildLastRun = nullptr;
    const bool refreshOnly = run.ConstrCalculated;
    run.FormActivate();
    done_ = true;
    if (services_.production)
        services_.production->collect(run, *recorder_);
    if (services_.pictureRow && services_.drawing && !refreshOnly && run.drawPictures && run.paintPictures) {
        services_.pictureRow->I3 = services_.drawing->image(drawing::Image::Image4);
        services_.pictureRow->I2 = services_.drawing->image(drawing::Image::Image1);
    }
    panel.glazingUnits = glazingUnitBoxes(run);
    panel.lastRun = &run;
    panel.rebuildLastRun = [this] {
        calc::CalculationRun& f = *run_;
        if (f.dmr) {
            calc::MatListPasses passes(f, *f.dmr);
            passes.MakeSG1(true);
            passes.MakeSklad();
        }
        return f.TotalMatList;
    };
    // The offer's markup weight uses the factors this run found.
    panel.priceRules.RuleCoefK = run.RuleCoefK;
    panel.priceRules.SlantedImpostFactor = run.ConstrFactor;
    if (services_.onCalculated)
        services_.onCalculated(run);
    return run.TotalMatList;
}

CalculationRunner makeCalculationRunner(CalculationServices services) {
    return [services = std::move(services)](ConstructionPanel& panel) {
        // The run stays alive with the panel's hook that rebuilds its lists.
        auto run = std::make_shared<CalculationRun>(panel.model, services);
        MaterialList total = (*run)(panel);
        if (panel.rebuildLastRun)
            panel.rebuildLastRun = [run, rebuild = panel.rebuildLastRun] { return rebuild(); };
        return total;
    };
}

pricing::GroupExpander matListExpander(MatListData& dmr) {
    return [&dmr](MaterialList& list, const QString& group, const QStringList& params, double qty) {
        dmr.GetMatList(list, list.maxIndex(), group, params, qty, 0, 0, QString(), QString(), false,
                       QString(), QString());
    };
}

} // namespace panel
