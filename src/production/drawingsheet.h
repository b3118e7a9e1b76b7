#pragma once
// The production drawing sheet of a construction (the report "drawing"): what the sheet reads of
// the construction's calculation, kept as data so that the sheets of a production batch or of the
// order browser's drawing set are made when they are wanted, and the one preparation of sheets
// that both use.

#include "platform/report/preparedreport.h"
#include "reports/reportvariables.h"

#include <QImage>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace panel {
class ConstructionPanel;
}
namespace reports {
class TReportsF;
}

namespace orders {

// What a sheet's picture and arc rows are drawn from: a compact copy of the model and the
// profile widths.
struct DrawingSheetModel;

struct DrawingSheet {
    long long orderId = 0;
    long long constructionId = 0;
    reports::DrawingTables tables; // its variables, glazing units and cut list
    QImage picture;                // the construction with its profiles and dimensions
    std::vector<QImage> arcImages; // each arched frame edge alone, beside its row of arc details
    // Height and width of each part of the construction (mm), the first the overall one when it
    // has no parts of its own.
    std::vector<std::pair<double, double>> parts;
    // The blanks bent for each arched frame edge, in the order the drawing finds the edges.
    std::vector<std::vector<double>> bentBlanks;
    // Until the sheet is prepared: what its picture, its arc images and the arc rows of its tables
    // are drawn from. A batch keeps a sheet for every portion; its pictures would be a megabyte each.
    std::shared_ptr<const DrawingSheetModel> toDraw;
};

// What the panel's last calculation shows of its construction; the pictures left to be drawn.
DrawingSheet DrawingSheetFromPanel(const panel::ConstructionPanel& p);
// The sheet with its picture, arc images and arc rows drawn, when they were left to be drawn.
DrawingSheet DrawnSheet(DrawingSheet sheet);

// The sheets one after the other, each with its order's header. `variant` > 0 prints the firm's
// variant of the template ("drawing" + variant); the report centre gets its base template back
// afterwards, also when a sheet fails.
report::PreparedReport PrepareDrawingSheets(reports::TReportsF& centre, reports::ReportVariables& vars,
                                            const std::vector<DrawingSheet>& sheets, int variant,
                                            const std::function<reports::OrderReportHeader(long long)>& header);

} // namespace orders
