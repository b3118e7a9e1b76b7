#include "panel/calculationrunner.h"

#include "calculation/tdmr.h"
#include "calculation/tform4.h"

namespace panel {

CalculationRunner makeTForm4Runner(CalculationServices services) {
    return [services = std::move(services)](ConstructionPanel& panel) {
        calc::TForm4 run(panel.model);
        run.choices = panel.choices;
        run.choices.quantity = panel.ConstructionQuantity;
        run.extras.glazingVariantIndex =
            int(panel.glazingKindItems.indexOf(panel.choices.glazingVariantText));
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
        run.progress = services.progress;
        run.FormActivate();
        return run.TotalMatList;
    };
}

GroupExpander tdmrExpander(TDMr& dmr) {
    return [&dmr](MaterialList& list, const QString& group, const QStringList& params, double qty) {
        dmr.GetMatList(list, list.maxIndex(), group, params, qty, 0, 0, QString(), QString(), false,
                       QString(), QString());
    };
}

} // namespace panel
