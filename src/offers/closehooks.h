#pragma once
// What happens to every construction when its panel is freed: the run's counters of pieces, area
// and units, the position text a numbering run asks for, and the materials a collecting run
// gathers. Batch runs over stored orders reset what they read and read it afterwards.

#include "calculation/matlist.h"

#include <QString>
#include <vector>

namespace offers {

struct BatchCounters {
    int ProductCounter = 0;
    int AddedPieces = 0;
    int LastQuantity = 0;
    int LastConstructionKind = 0;
    double AreaCounter = 0;
    double OECounter = 0;
    double ConstructionOE = 0;
    int MullionCounter = 0;
    int ShtulpCounter = 0;
    std::vector<matlist> OrderMaterialTable;
};

// The closed construction as the panel and the sizes form leave it.
struct ClosedConstruction {
    int kind = 0;            // the panel's construction kind
    int quantity = 1;
    double pieceArea = 0;    // area of one piece, m²
    double oe = 0;           // its units
    int modelType = 0;       // 0 rectangle, 3 balcony block
    bool leftWindow = false; // balcony block: "Левое окно" or "Оба окна"
    bool rightWindow = false;
    int height = 0, width = 0; // the sizes form's
    bool productionFlag = false;
    int mullions = 0, shtulps = 0;
};

// Counts a closed construction (a 1 x odd placeholder position counts nothing outside production).
void countClosedConstruction(BatchCounters& c, const ClosedConstruction& k);

// Merges a construction's total material list into the order's table by material name and sorts
// the table by material ID.
void collectMaterials(std::vector<matlist>& table, const std::vector<matlist>& items);

// The position text of a numbering run: by pieces ("3 из 7", "4-5 из 7"), by ID, by row.
enum class PositionLabel { Range, Id, RecNo };
QString positionText(PositionLabel kind, const BatchCounters& c, int total, long long constructionId, int recNo,
                     int rowCount);

} // namespace offers
