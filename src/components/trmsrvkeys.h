#pragma once
// New dictionary keys from the server data module's generators ("<table>_ID").

#include "components/dictionary.h"
#include "data/trmsrv.h"

namespace components {

inline KeySource keySourceFrom(data::TRMSRV& srv) {
    return {[&srv](const QString& table) { return srv.GenIdStore(table); },
            [&srv](const QString& table) { return srv.GenIdOffers(table); }};
}

} // namespace components
