#pragma once
// What the order header takes from the client picked in the dictionary ("Справочник").

#include <QString>
#include <optional>
#include <tuple>

namespace data {
class TDM;
}

namespace offers {

// The picked client's ID, telephone and address, with the client made current; empty when nothing
// was picked (the dictionary gives an ID of 0 or below) or the client is not in the clients table.
std::optional<std::tuple<int, QString, QString>> pickedClient(data::TDM& dm, long long id);

} // namespace offers
