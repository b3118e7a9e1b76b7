/*
 * Reads a stored construction back through the construction panel and copies what production needs
 * out of the result. Both recalculation methods hook a callback into the shared session state, run
 * a load or a priced recalculation, and let the callback fill the result through
 * ProductionFromPanel. The callback also notes that it was called and with what error; check()
 * turns these into exceptions once the hook is gone.
 */
#include "productionsource.h"

#include "calculation/tform4.h"
#include "panel/constructionpanel.h"
#include "panel/panelsession.h"

#include <stdexcept>

namespace offers {

ProductionConstruction ProductionFromPanel(const panel::ConstructionPanel& p) {
    ProductionConstruction c;
    const geometry::ModelGeometry& m = p.model;
    c.systemName = p.reference().profileSystemName();
    c.constructionKind = p.constructionKindItems.value(p.choices.constructionKindIndex);
    c.modelType = m.ModelType;
    c.laminationText = p.LaminationText;
    c.quantity = std::max(1, p.ConstructionQuantity);
    // CurveLow 0 gives one cell and CurveLow -2 gives three: the indices from CurveLow up to 0,
    // both ends counted.
    c.frameCells = 1 - m.CurveLow;
    c.colourName = p.lamination.colourItems.value(std::max(0, p.lamination.colourIndex));
    c.firstColour = p.lamination.colourIndex <= 0;
    c.laminationSide = p.lamination.sideIndex;
    c.position = p.choices.position;
    c.hardwareName = p.reference().hardwareName();
    c.glazingText = p.choices.glazingText;
    // Without a run only the values above are returned; drawing, lists and panes stay at their
    // defaults.
    const calc::TForm4* run = p.lastRun;
    if (!run)
        return c;
    c.sashCells = int(run->SashRecords.size());
    c.drawing = DrawingSheetFromPanel(p);
    c.lists = {run->lists.ConstrMatList.items(), run->lists.PMatList.items(), run->lists.SashMatList.items(),
               run->lists.KomplMatList.items()};
    const auto& units = run->glazing.GlazingUnits;
    // Contours count from 1, so units[0] is not read here; the second bound stops the loop when
    // the run left fewer units than the model has contours.
    for (int i = 1; i <= m.ContourCount && i < int(units.size()); ++i) {
        if (!m.FixedAllowed[size_t(i)])
            continue;
        const calc::PaneEntry& u = units[size_t(i)];
        if (!PaneCellTaken(u.Name, false, false))
            continue;
        OrderPane pane;
        pane.name = u.Name;
        pane.width = u.Width;
        pane.height = u.Height;
        pane.rectangular = u.IsRectangular != 0;
        if (u.BarSum1 > 0)
            pane.barMark = QStringLiteral("шпросс");
        // A row with TIP 6 belongs to the contour numbered in PAR1. Names are appended in list
        // order: bars with accessory A give "шпросс-A", accessory A alone gives "-A".
        for (const panel::AccessoryRow& a : p.choices.accessories)
            if (a.TIP == 6 && a.PAR1 == i)
                pane.barMark += QStringLiteral("-") + a.NAME;
        pane.quantity = c.quantity;
        c.panes.push_back(pane);
    }
    // Rows with TIP 8 are panes of their own, sized by PAR1 and PAR2. Their count multiplies: COL
    // 2 in a construction of quantity 3 gives 6.
    for (const panel::AccessoryRow& a : p.choices.accessories) {
        if (a.TIP != 8)
            continue;
        OrderPane pane;
        pane.name = a.NAME;
        pane.width = a.PAR1;
        pane.height = a.PAR2;
        pane.quantity = a.COL * c.quantity;
        c.panes.push_back(pane);
    }
    return c;
}

namespace {

// Sets the capture for one load and takes it away again, also when the load fails.
class Capture {
public:
    // The callback keeps references to the caller's locals, so these must be declared before the
    // Capture and outlive it.
    Capture(panel::PanelSessionState& session, ProductionConstruction& out, QString& error, bool& seen)
        : session_(session) {
        session_.productionCapture = [&out, &error, &seen](panel::ConstructionPanel* p, const QString& e) {
            seen = true;
            error = e;
            if (p)
                out = ProductionFromPanel(*p);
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

ProductionConstruction PanelProductionSource::recalculate(const QByteArray& model, long long orderId,
                                                          int quantity) {
    (void)orderId;
    ProductionConstruction c;
    QString error;
    bool seen = false;
    {
        Capture capture(session_, c, error, seen);
        catalogue::BatchState& batch = session_.batch;
        batch.flags.RecalcOnClose = true;
        batch.flags.NoStore = true;
        batch.flags.ReadOnlyRun = true;
        // Quantity 0 leaves SetQuantity off while BatchQuantity is still 1; quantity 5 turns it on
        // with 5.
        batch.flags.SetQuantity = quantity > 0;
        batch.BatchQuantity = std::max(1, quantity);
        batch.calcMode.batch = true;
        batch.ShowCalcWarnings = false;
        // Declared after the capture, so it is undone first on leaving the block, also when load_
        // throws.
        struct Reset {
            catalogue::BatchState& b;
            ~Reset() {
                b.calcMode = {};
                b.ShowCalcWarnings = true;
            }
        } reset{batch};
        load_(model);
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

} // namespace offers
