#pragma once
// "Остатки": the stored profile leftovers in the dictionary window, the optimised profiles as its
// folders and their leftovers as the items. A leftover's colour and side are picked from menus;
// what the user changed is stored when the window closes, less the rows that cannot be stored.

#include "production/productionrun.h"

#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace base {
class Prompt;
}
namespace components {
struct DictionaryServices;
}
namespace data {
class TDM;
}

namespace orders {

// The sides a leftover can be cut from.
QStringList LeftoverSides();

// Shows the leftover table; its unstored changes are dropped first and its changes stored after.
void ShowLeftoverDictionary(components::DictionaryServices& services, data::TDM& dm, base::Prompt& prompt,
                            const std::vector<OptProfileRow>& profiles, const QStringList& colours,
                            QWidget* parent);

// "История остатков": the saved states in the dictionary window, each state a folder with its
// saved rows. The state chosen with OK, or nothing.
std::optional<long long> PickLeftoverHistory(components::DictionaryServices& services, data::TDM& dm,
                                             base::Prompt& prompt, QWidget* parent);

} // namespace orders
