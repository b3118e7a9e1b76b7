#include "productionrecalculation.h"

#include <stdexcept>

namespace offers {

ProductionRecalculation recalculateForProduction(ConstructionRecalculator& recalc,
                                                panel::ProductionSession& production, const QByteArray& model,
                                                long long orderId, int constructionId) {
    if (!production.ProductionFlag())
        throw std::runtime_error("Передача в производство не открыта: конструкция не рассчитана для производства.");
    production.orderItemKey = constructionId;
    production.last = {};
    ProductionRecalculation c;
    c.stored = recalc.recalculate(model, orderId);
    // A construction the panel did not get through leaves no production data; saying nothing would
    // send an order to the workshop without its pieces.
    if (production.last.ConstrCode.isEmpty() || production.last.constructionKey != constructionId)
        throw std::runtime_error("Конструкция не рассчитана для производства.");
    c.production = production.last;
    return c;
}

} // namespace offers
