#include "productionsource.h"

#include "calculation/calculationrun.h"
#include "panel/constructionpanel.h"
#include "panel/panelsession.h"

#include <stdexcept>

namespace orders {

namespace {

// The cut-image marks of every piece identifier in the lists of this construction.
void readPieceMarks(ProductionConstruction& c, const calc::CutImageKeyLists& keys) {
    for (const auto& list : c.lists)
        for (const matlist& item : list)
            for (const QString& part : item.ids.split(u',')) {
                const QString id = part.trimmed();
                if (id.isEmpty() || c.pieceMarks.contains(id.toUpper()))
                    continue;
                const int i = keys.indexOf(id);
                if (i < 0)
                    continue;
                c.pieceMarks.insert(id.toUpper(), {keys.directions.value(i), keys.copies.value(i),
                                                   keys.components.value(i)});
            }
}

} // namespace

std::vector<OrderPane> ConstructionPanes(const panel::ConstructionPanel& p, int quantity, bool panels,
                                         bool noGlass) {
    std::vector<OrderPane> out;
    const calc::CalculationRun* run = p.lastRun;
    if (!run)
        return out;
    const geometry::ModelGeometry& m = p.model;
    const auto& units = run->glazing.GlazingUnits;
    for (int i = 1; i <= m.ContourCount && i < int(units.size()); ++i) {
        if (!m.FixedAllowed[size_t(i)])
            continue;
        const calc::PaneEntry& u = units[size_t(i)];
        if (!PaneCellTaken(u.Name, panels, noGlass))
            continue;
        OrderPane pane;
        // A panel is named by the cell's fill material.
        pane.name = panels && i < int(run->PaneFillMat.size()) ? run->PaneFillMat[size_t(i)] : u.Name;
        pane.width = u.Width;
        pane.height = u.Height;
        pane.rectangular = u.IsRectangular != 0;
        if (u.BarSum1 > 0)
            pane.barMark = QStringLiteral("шпросс");
        for (const panel::AccessoryRow& a : p.choices.accessories)
            if (a.TIP == 6 && a.PAR1 == i)
                pane.barMark += QStringLiteral("-") + a.NAME;
        pane.quantity = quantity;
        out.push_back(pane);
    }
    if (panels)
        return out;
    for (const panel::AccessoryRow& a : p.choices.accessories) {
        if (a.TIP != 8)
            continue;
        OrderPane pane;
        pane.name = a.NAME;
        pane.width = a.PAR1;
        pane.height = a.PAR2;
        pane.quantity = a.COL * quantity;
        out.push_back(pane);
    }
    return out;
}

ProductionConstruction ProductionFromPanel(const panel::ConstructionPanel& p,
                                           const panel::ProductionSession* production, bool groupOnly) {
    ProductionConstruction c;
    const geometry::ModelGeometry& m = p.model;
    c.systemName = p.reference().profileSystemName();
    c.constructionKind = p.constructionKindItems.value(p.choices.constructionKindIndex);
    c.modelType = m.ModelType;
    c.laminationText = p.LaminationText;
    c.quantity = std::max(1, p.ConstructionQuantity);
    c.frameCells = 1 - m.CurveLow;
    c.colourName = p.lamination.colourItems.value(std::max(0, p.lamination.colourIndex));
    c.firstColour = p.lamination.colourIndex <= 0;
    c.laminationSide = p.lamination.sideIndex;
    c.position = p.choices.position;
    c.hardwareName = p.reference().hardwareName();
    c.glazingText = p.choices.glazingText;
    for (int i = 1; i <= m.LineCount; ++i)
        ++(m.LineRecords[i].Shtulp ? c.shtulpLines : c.mullionLines);
    const calc::CalculationRun* run = p.lastRun;
    if (!run)
        return c;
    c.sashCells = int(run->SashRecords.size());
    // The group list keeps its constructions to the end of the processing: a picture each would
    // be hundreds of megabytes for a day's orders.
    if (groupOnly)
        return c;
    c.drawing = DrawingSheetFromPanel(p);
    c.lists = {run->lists.ConstrMatList.items(), run->lists.PMatList.items(), run->lists.SashMatList.items(),
               run->lists.KomplMatList.items()};
    c.panes = ConstructionPanes(p, c.quantity, false, false);
    if (production && production->ProductionFlag() && run->flags.productionFlag) {
        c.pieceCounter = run->PieceCounter;
        c.basePrograms = production->last.BaseProgramStore;
        c.productionItems = production->last.ProductionItems;
        readPieceMarks(c, production->cutImages.CutImageKeys);
    }
    return c;
}

namespace {

// Sets the capture for one load and takes it away again, also when the load fails.
class Capture {
public:
    Capture(panel::PanelSessionState& session, ProductionConstruction& out, QString& error, bool& seen,
            bool groupOnly = false)
        : session_(session) {
        session_.productionCapture = [&session, &out, &error, &seen, groupOnly](panel::ConstructionPanel* p,
                                                                                 const QString& e) {
            seen = true;
            error = e;
            if (p)
                out = ProductionFromPanel(*p, &session.production, groupOnly);
        };
    }
    ~Capture() { session_.productionCapture = nullptr; }

private:
    panel::PanelSessionState& session_;
};

void check(bool seen, const QString& error) {
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    if (!seen)
        throw std::runtime_error("Конструкция заказа не пересчитана.");
}

} // namespace

void LoadForReading(catalogue::BatchState& batch, const std::function<void(const QByteArray&)>& load,
                    const QByteArray& model, int quantity) {
    batch.flags.RecalcOnClose = true;
    batch.flags.NoStore = true;
    batch.flags.ReadOnlyRun = true;
    batch.flags.SetQuantity = quantity > 0;
    batch.BatchQuantity = std::max(1, quantity);
    batch.calcMode.batch = true;
    batch.ShowCalcWarnings = false;
    struct Reset {
        catalogue::BatchState& b;
        ~Reset() {
            b.calcMode = {};
            b.ShowCalcWarnings = true;
        }
    } reset{batch};
    load(model);
}

ProductionConstruction PanelProductionSource::recalculate(const ProductionRequest& request) {
    ProductionConstruction c;
    QString error;
    bool seen = false;
    panel::ProductionSession& production = session_.production;
    struct Pause {
        panel::ProductionSession& p;
        bool on;
        ~Pause() {
            if (on)
                p.setPaused(false);
        }
    } pause{production, request.groupOnly && production.ProductionFlag()};
    if (pause.on)
        production.setPaused(true);
    if (production.ProductionFlag()) {
        // The identifiers are made for this construction, numbered as the batch asks.
        production.orderItemKey = int(request.constructionId);
        production.start = request.start;
        production.continueNumbering = request.pieceCounterFrom >= 0;
        production.pieceCounterFrom = std::max(0, request.pieceCounterFrom);
        production.last = {};
    }
    {
        Capture capture(session_, c, error, seen, request.groupOnly);
        // The numbering asked for holds for this construction only.
        struct Reset {
            panel::ProductionSession& p;
            ~Reset() {
                p.continueNumbering = false;
                p.pieceCounterFrom = 0;
                p.start = {};
            }
        } reset{production};
        LoadForReading(session_.batch, load_, request.model, request.quantity);
    }
    check(seen, error);
    return c;
}

ProductionConstruction PanelProductionSource::recalculatePriced(const QByteArray& model, long long orderId,
                                                                ConstructionRecalculator& priced,
                                                                StoredConstruction& stored) {
    ProductionConstruction c;
    QString error;
    bool seen = false;
    {
        Capture capture(session_, c, error, seen);
        stored = priced.recalculate(model, orderId);
    }
    check(seen, error);
    return c;
}

} // namespace orders
