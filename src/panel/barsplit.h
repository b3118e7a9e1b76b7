#pragma once
// Splitting picked glazing cells with glazing bars: the split dialog ("Параметры разбивки") and
// the placing of the bars into the model. Picked cells of one row share the bar heights, picked
// cells of one column the bar positions, measured on a reference glazing unit.

#include "panel/cellpicks.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}

namespace panel {

// A glazing-bar material (t_inners row).
struct BarMaterial {
    QString NAME;
    double W = 0; // bar width, mm
    int ZTYPE = 0;
    double KREST = 0;
    double TORC = 0; // end inset, mm
    int DUPLEX = 0;
    double DUPLEXKREST = 0, DUPLEXTORC = 0;
};

inline constexpr int kMaxBarMaterials = 21;
inline constexpr int kMaxBarCount = 1000; // per direction in the dialog, and bars in the model

enum class BarReference { Mean, Largest, Smallest }; // "среднеарифм.", "максимальный", "минимальный"

// The split dialog's state.
struct BarSplitDialogState {
    std::vector<BarMaterial> materials; // ComboBox1 "Материал"
    int material = -1;
    int horizontal = 0; // "По горизонтали"
    int vertical = 0;   // "По вертикали"
    BarReference reference = BarReference::Mean;
    bool cancelled = false;

    void FormShow();
    // "OK": false with the message shown while both numbers are 0.
    bool BitBtn1Click(base::Prompt& prompt);
    void BitBtn2Click() { cancelled = true; }
    const BarMaterial* chosen() const;
};

// A glazing unit after a calculation (cell k has unit k): size in mm and rectangle in model units.
struct GlazingUnitBox {
    double width = 0, height = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool hasBars = false;
};

struct BarSplitRequest {
    BarMaterial material;
    int horizontal = 0, vertical = 0;
    BarReference reference = BarReference::Mean;
};

// Places the bars into the picked cells (a row or column by `layout`). Cells already split are
// left alone. Refused, with nothing placed, when the bars would not fit the model's bar table:
// returns the message then.
std::optional<QString> SplitCellsWithBars(geometry::ModelGeometry& m, const CellPicks& picks,
                                          const std::vector<GlazingUnitBox>& units, const RowOrColumn& layout,
                                          const BarSplitRequest& request);

// Removes every glazing bar: the bar table, the cells' bar marks and the bar lines of the editor.
void RemoveAllBars(geometry::ModelGeometry& m);

} // namespace panel
