#pragma once
// What the user changed in the leftover table of the dictionary window, checked before it is
// stored: a leftover of no, zero or negative length or bar count never reaches the database.

#include "productionrun.h"

#include <vector>

namespace base {
class Prompt;
}
namespace dataset {
class DataSet;
}

namespace orders {

// Stores the pending changes of the leftover table. A row left half typed is posted when it has a
// length and dropped otherwise; a new or changed row whose length or count is not above zero is put
// back as it was read and named to the user in one warning; every other change is applied. A change
// the database refuses is reported as an error. Returns the number of rows left out.
int StoreLeftoverEdits(dataset::DataSet& leftovers, base::Prompt& prompt,
                       const std::vector<OptProfileRow>& profiles);

} // namespace orders
