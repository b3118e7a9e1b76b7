#pragma once
// Standard models from a configuration text such as "1FO" or "1POLF2FF": rows of sashes from the
// top down, each row started by its number, cells F fixed, O tilt, V bottom apex, PL/PP turn,
// POL/POP tilt-turn, D making the next cell a door with a panel, I asking for continuous
// mullions. The generator draws the model with the editor's own line placing and finds its cells;
// the rows for the catalogue tables are made from the result.

#include "geometry/modelgeometry.h"

#include <QString>
#include <optional>
#include <vector>

namespace catalogue {

inline constexpr int GeneratorMaxCells = 40;
inline constexpr int GeneratorMaxRows = 5;
// Row heights in mm: the bottom row, then every further row.
inline constexpr int GeneratorRowHeights[GeneratorMaxRows] = {1500, 700, 700, 700, 700};
inline constexpr int GeneratorCellWidth = 700;

// The parsed text; also what the configuration grid's template picture draws.
struct ModelConfiguration {
    int Rows = 0;
    std::vector<int> CellsInRow;  // index = text row 1..Rows (0 unused)
    std::vector<int> CellsBefore; // cells of the rows above, index as CellsInRow
    int LargestRow = 0;
    std::vector<int> Codes;  // index = cell number 1..; 0 unused
    std::vector<bool> Doors; // index as Codes
    bool Continuous = false; // "I", kept only when every row has the same number of cells

    int cellCount() const { return static_cast<int>(Codes.size()) - 1; }
};

// Empty for a text the generator cannot build: empty, an unknown letter, no row number, row
// numbers not running 1, 2, 3..., a row without cells, cells before the first row number, more
// than five rows or more than 40 cells.
std::optional<ModelConfiguration> ParseModelConfiguration(const QString& text);

// The overall width and height in mm of the standard model of a configuration text; empty for a
// text that is not one.
struct ConfigurationSize {
    int Width = 0;
    int Height = 0;
};
std::optional<ConfigurationSize> StandardModelSize(const QString& text);

// A t_linii row of the stored model (model units).
struct StoredLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double R = 0;
    std::optional<int> ID1, ID2, NASTVOR; // empty for frame edges
    int TYP = 0;
};

// A t_ugols row: the cell's mark box in whole model units and its opening code.
struct StoredCell {
    int NOUG = 0;
    int TIP = 0;
    int U90 = 0;
    int XL = 0, YL = 0, XR = 0, YR = 0;
};

struct GeneratedModel {
    QString Name; // modeli.NAME, the configuration text
    int COLSTV = 0;
    int TIP = 0; // rectangle
    std::vector<StoredLine> Lines;
    std::vector<StoredCell> Cells;
};

// Builds the model into `m` (replacing what it held) and returns the rows to store. Empty for an
// invalid text; the model is then untouched. The caller shows
// "Неверная конфигурация для создания типовой модели!".
std::optional<GeneratedModel> GenerateModel(geometry::ModelGeometry& m, const QString& text);

// The rows of the catalogue tables for the model as it stands.
GeneratedModel StoredRows(const geometry::ModelGeometry& m, const QString& name);

// Where a generated model goes: the catalogue's models, lines and cell marks. Returns false when the
// rows could not be written (nothing is then kept).
class GeneratedModelStore {
public:
    virtual ~GeneratedModelStore() = default;
    virtual bool store(const GeneratedModel& model) = 0;
};

// Builds the model and stores it under its configuration text; false for an invalid text (the
// model untouched, nothing stored) or when storing failed.
bool GenerateAndStoreModel(geometry::ModelGeometry& m, const QString& text, GeneratedModelStore& store);

inline constexpr const char* InvalidConfigurationMessage =
    "Неверная конфигурация для создания типовой модели!";

} // namespace catalogue
