#pragma once
// A construction panel stand-in for production tests: stored models name constructions made in
// the test, and a portion scales their pieces and panes as the calculation would.

#include "production/productionrun.h"

#include <map>
#include <set>
#include <stdexcept>

namespace productiontest {

using namespace orders;

inline matlist piece(const QString& name, double length, double perPiece, double waste = 5) {
    matlist m;
    m.name = name;
    m.amount = length;
    m.quantity = perPiece;
    m.divisor = 1000;
    m.wastePercentage = waste;
    return m;
}

// Stands in for the construction panel: each stored model names a construction made here; a
// portion scales the pieces and panes as the calculation would.
class FakeSource : public ProductionSource {
public:
    std::map<QByteArray, ProductionConstruction> constructions;
    std::vector<int> portions; // quantities asked for, 0 = as stored
    std::vector<ProductionRequest> requests;
    std::set<QByteArray> failing; // their calculations for production raise the calculation's error

    ProductionConstruction recalculate(const ProductionRequest& r) override {
        requests.push_back(r);
        if (!r.groupOnly && failing.count(r.model))
            throw std::runtime_error("Ошибка расчёта");
        const int quantity = r.quantity;
        portions.push_back(quantity);
        ProductionConstruction c = constructions.at(r.model);
        const int q = quantity > 0 ? quantity : c.quantity;
        for (auto& list : c.lists)
            for (matlist& m : list)
                m.quantity = m.quantity / c.quantity * q;
        for (OrderPane& p : c.panes)
            p.quantity = q;
        c.quantity = q;
        c.pieceCounter = std::max(0, r.pieceCounterFrom) + q; // one identifier per piece
        return c;
    }
};

inline ProductionConstruction window(int quantity, int frameCells, int sashCells,
                                     std::vector<matlist> pieces) {
    ProductionConstruction c;
    c.systemName = QStringLiteral("DEMO 60");
    c.constructionKind = QStringLiteral("Окна и балконные двери");
    c.modelType = 0;
    c.quantity = quantity;
    c.frameCells = frameCells;
    c.sashCells = sashCells;
    c.colourName = QStringLiteral("Белый");
    c.position = QStringLiteral("1");
    for (matlist& m : pieces)
        m.quantity *= quantity;
    c.lists[0] = std::move(pieces);
    OrderPane pane;
    pane.name = QStringLiteral("4-16-4");
    pane.width = 600;
    pane.height = 1200;
    pane.quantity = quantity;
    c.panes.push_back(pane);
    return c;
}

inline OptProfileRow frameProfile() {
    OptProfileRow r;
    r.id = 1;
    r.name = QStringLiteral("Профиль рамы D60-101");
    r.zLength = QStringLiteral("6000-6500");
    r.ct = 1;
    return r;
}

inline ProductionOrder productionOrder(long long id, int nonakl, std::vector<QByteArray> models) {
    ProductionOrder o;
    o.id = id;
    o.nonakl = nonakl;
    long long item = id * 100;
    for (QByteArray& m : models)
        o.items.push_back({++item, std::move(m)});
    return o;
}

} // namespace productiontest
