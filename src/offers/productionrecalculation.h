#pragma once
// Recalculation of a stored construction for production: the production transfer calls this for
// every construction of a batch while its window is open (the session's ProductionSession begun).

#include "orderfileexchange.h"
#include "panel/productionsession.h"

namespace offers {

struct ProductionRecalculation {
    StoredConstruction stored;         // what the order stores for the construction (lists, picture)
    panel::ProductionOutput production; // machining operations per bar, production records per piece
};

// Recalculates the stored MODEL bytes of construction `constructionId` of order `orderId` through
// `recalc` (headless, through the panel) with production on. The piece identifiers start with the
// construction's key in base 36; their position labels continue from production.start; the piece
// counter starts at 0 unless production.continueNumbering is set. The cut images of the pieces are
// added to production.cutImages (and to the GMGS table given to begin()). Raises
// std::runtime_error with the message for the user when production is not open or the construction
// could not be calculated; the calculation's own error leaves as EMathError.
ProductionRecalculation recalculateForProduction(ConstructionRecalculator& recalc,
                                                panel::ProductionSession& production, const QByteArray& model,
                                                long long orderId, int constructionId);

} // namespace offers
