#pragma once
// What the construction panels of one session share and keep from one construction to the next:
// the offer buffer, the order header with the texts the previous panel kept, the currencies and
// cost rates, the orders' report values and the pictures of the last calculation.

#include "catalogue/constructionreload.h"
#include "panel/constructionpanel.h"
#include "pricing/currencysettings.h"
#include "panel/offerbuffer.h"
#include "panel/orderheader.h"
#include "panel/productionsession.h"

#include <QImage>
#include <functional>

namespace calc {
class CalculationRun;
}

namespace panel {

struct PictureRow {
    QImage LOGO, I1, I2, I3, I4;
};

struct PanelSessionState {
    explicit PanelSessionState(QString bufferFolder) : buffer(std::move(bufferFolder)) {}

    OfferBuffer buffer;
    catalogue::BatchState batch; // the switches of stored constructions reloaded in a run
    OrderHeaderVars headerVars;
    KeptPanelTexts kept; // position, offer and drawing terms of the previous panel
    pricing::CurrencySettings currency;
    pricing::CostRates costRates{};
    RepTable orderRep{}; // grows with every offer until the offer browser clears it
    QStringList LaminationColourNames; // colour names by colour index, for the production transfer
    // Switched on by the production transfer: the panels' runs then make production data and cut images.
    ProductionSession production;

    // The program's one row of report pictures (the main window keeps it for every report): the
    // firm logo in LOGO and I1, the finished pictures of the last calculation in I2 (the drawing
    // with leaf dimensions less the pane offset) and I3 (the same without), I4 free for reports.
    PictureRow pictureRow;
    // The buffer's count changed (the main window shows it).
    std::function<void()> bufferChanged;
    // The program is ending on a signal: a panel closed now keeps its changed construction in the
    // buffer, since nobody is there to press "В буфер".
    std::function<bool()> ending;
    // Reads every finished calculation of a panel (the order exports that need a stored
    // construction's hardware, cells and sizes watch a recalculation through it).
    std::function<void(const calc::CalculationRun&)> calculated;
    // Set while the combined waybill reads an order: each priced construction adds its lines.
    WaybillLists* waybill = nullptr;
    // Set while production reads stored constructions: told, when a reloaded panel is freed,
    // the panel as its calculation left it, or the calculation's error (panel null then).
    std::function<void(ConstructionPanel* panel, const QString& error)> productionCapture;
};

} // namespace panel
