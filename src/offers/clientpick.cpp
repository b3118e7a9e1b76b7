/*
 * Makes the picked client the current row, then reads telephone and address. The locate has to
 * come first, because GetClientAddr is given no ID.
 */
#include "offers/clientpick.h"

#include "data/tdm.h"
#include "platform/dataset/dataset.h"

namespace offers {

std::optional<std::tuple<int, QString, QString>> pickedClient(data::TDM& dm, long long id) {
    dataset::DataSet* clients = dm.Clients;
    if (id <= 0 || !clients || !clients->active() || !clients->locate(QStringLiteral("ID"), id))
        return std::nullopt;
    return std::tuple<int, QString, QString>{int(id), clients->value(QStringLiteral("TEL")).toString(),
                                             dm.GetClientAddr()};
}

} // namespace offers
