#pragma once
// The production transfer's side of the calculation. While it is open (begin() to end()), every
// construction a panel of the session calculates is calculated for production: its pieces keep
// their identifiers and position labels, each straight bar gets its machining operations, each
// piece its production record, and each piece a cut sketch and a marked drawing for its label.
//
// The session's one instance is session.panels().production. The production window begins it
// when it opens and ends it when it closes; in between orders::PanelProductionSource recalculates
// each stored construction of a batch through the program's own panel without showing it, setting
// the key, the numbering start and the piece counter the batch asks for, and reads back:
//   production.begin(productionSettingsFrom(dm.settings()), dm.GMGS);   // when its window opens
//   production.last.BaseProgramStore, production.last.ProductionItems;
//   ... production.cutImages.CutImageKeys (direction, copy, components by piece identifier),
//       the rows of GMGS (img: the one-bit sketch, img1: the marked drawing, both BMP, drawn
//       when they are read);
//   production.end();                                                  // when its window closes

#include "calculation/calcsettings.h"
#include "calculation/cutimages.h"
#include "calculation/productiondata.h"

#include <QString>
#include <vector>

namespace data {
struct SettingsValues;
}
namespace dataset {
class DataSet;
}
namespace drawing {
class ConstructionDrawing;
}

namespace panel {

// Numbering of the position labels of the open batch: each element's number continues from these.
struct ProductionStart {
    int FrameNoBase = 0, SashNoBase = 0, ImpostNoBase = 0, ShtulpNoBase = 0;
};

// What one calculation for production left, read after the construction's recalculation.
struct ProductionOutput {
    int constructionKey = 0; // constructions.ID the identifiers were made for
    QString ConstrCode;      // prefix of the piece identifiers
    int PieceCounter = 0;    // identifiers handed out
    calc::BaseProgramStore BaseProgramStore;
    std::vector<calc::ProductionItem> ProductionItems; // record i at index i - 1
};

// The "ОЦ" settings and the close-operation rules of the settings rows.
calc::ProductionSettings productionSettingsFrom(const data::SettingsValues& s);

class ProductionSession {
public:
    // The production transfer opens: from now on calculations are made for production. GMGS, when
    // given, is the session's cut-image table (ID, NAME, img, img1) and must outlive the session's use.
    void begin(const calc::ProductionSettings& settings, dataset::DataSet* GMGS = nullptr);
    // It closes: the cut images, their key lists and the last output are dropped.
    void end();
    bool ProductionFlag() const { return active_; }
    // While paused, calculations are plain ones (no production data, no cut images) although the
    // transfer stays open: for what needs none of them, such as the group list.
    void setPaused(bool paused) {
        active_ = open_ && !paused;
        cutImages.ProductionFlag = active_;
    }

    calc::ProductionSettings settings;
    ProductionStart start;
    int orderItemKey = 0;          // constructions.ID of the construction recalculated next
    bool continueNumbering = false; // the piece counter goes on from pieceCounterFrom
    int pieceCounterFrom = 0;       // the last identifier of the portion before
    calc::CutImages cutImages;     // CutImageKeys and the rows, over all constructions of the session
    ProductionOutput last;         // of the last construction calculated for production

    // --- Used by the calculation run ------------------------------------------------------------
    // Before a run: the run's production switches and recorder follow the session.
    void prepare(calc::CalculationRun& run, calc::ProductionData& recorder, drawing::ConstructionDrawing* drawing);
    // After a run that went through: its production data become `last`.
    void collect(const calc::CalculationRun& run, const calc::ProductionData& recorder);

    // The marked drawing of a piece, or a null image when the key has none.
    QImage markedDrawing(const QString& key) const;
    // The one-bit cut sketch of a piece, or a null image.
    QImage sketch(const QString& key) const;

private:
    void storeRow(const calc::CutImagePiece& row);
    bool active_ = false;
    bool open_ = false;
    dataset::DataSet* GMGS_ = nullptr;
};

} // namespace panel
