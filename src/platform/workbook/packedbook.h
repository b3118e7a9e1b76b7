#pragma once
// A book copied into a flat form after its save: what the held store keeps, and what the background
// writer hands the cells to the spreadsheet library from.

#include "workbook.h"

#include <cstdint>

namespace workbook {

// Each sheet without its cells, and the cells in a flat row with their format by number, a third
// of the memory of the book itself.
struct PackedCell {
    CellRef ref;
    std::uint32_t format = 0;
    QVariant value;
    QString formula;
};
struct PackedBook {
    std::vector<Sheet> sheets; // without cells
    std::vector<std::vector<PackedCell>> cells;
    std::vector<CellFormat> formats; // in the order the cells first use them
    int active = 1;
    long long cellCount = 0;
    // The merges and cells are all such as the library takes without a failure (within the sheet,
    // texts within its length, merges apart), so writing them can wait for the writer's thread.
    bool cellsWritableLater = true;
};

} // namespace workbook
