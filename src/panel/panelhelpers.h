#pragma once
// Small routines of the construction panel that other windows call: the offer-rate check, the
// area and count of opening sashes, and the sort of the profile material lists.

#include "base/prompt.h"
#include "calculation/matlist.h"

namespace geometry {
class ModelGeometry;
}

namespace pricing {
struct CurrencySettings;
}

namespace panel {

// A zero rate: dividing by it is refused with EMathError "Неверный курс!"; multiplying by it only
// warns "Курс равен нулю!" and lets the caller go on.
void CheckRate(const pricing::CurrencySettings& currency, base::Prompt& prompt);

struct OpeningSashes {
    double OpeningSashArea = 0; // m²
    int OpeningSashCount = 0;
};

// Cells with any of the opening bits 1, 2, 4, 8: their count and area (fan of triangles over the
// closed contour). A coordinate that is not a number gives zero for both.
OpeningSashes CalcSqrOtkr(const geometry::ModelGeometry& model);

// Ascending by material ID, equal IDs keeping their order.
void SortByMaterialId(MaterialList& list);
// The profile list, then the sash list.
void SortSp(MaterialList& profiles, MaterialList& sashes);

} // namespace panel
