#pragma once
// What the construction panels of one session share and keep from one construction to the next:
// the offer buffer, the order header with the texts the previous panel kept, the currencies and
// cost rates, the orders' report values and the pictures of the last calculation.

#include "catalogue/constructionreload.h"
#include "panel/constructionpanel.h"
#include "panel/currencysettings.h"
#include "panel/offerbuffer.h"
#include "panel/orderheader.h"

#include <QImage>
#include <functional>
#include <vector>

namespace panel {

struct PanelSessionState {
    explicit PanelSessionState(QString bufferFolder) : buffer(std::move(bufferFolder)) {}

    OfferBuffer buffer;
    catalogue::BatchState batch; // the switches of stored constructions reloaded in a run
    OrderHeaderVars headerVars;
    KeptPanelTexts kept; // position, offer and drawing terms of the previous panel
    CurrencySettings currency;
    CostRates costRates{};
    RepTable orderRep{}; // grows with every offer until the offer browser clears it
    QStringList LaminationColourNames; // colour names by colour index, for the production transfer

    // The finished pictures of the last calculation, for the main window's picture row.
    std::vector<QImage> pictures;
    std::function<void()> picturesChanged;
    // The buffer's count changed (the main window shows it).
    std::function<void()> bufferChanged;
    // Set while production reads stored constructions: told, when a reloaded panel is freed,
    // the panel as its calculation left it, or the calculation's error (panel null then).
    std::function<void(ConstructionPanel* panel, const QString& error)> productionCapture;
};

} // namespace panel
