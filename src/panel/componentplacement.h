#pragma once
// The component placement dialog ("Установка " + name): the sash or pane a component is fixed to,
// picked on the cell picture or typed, accepted only when its opening suits the component.

#include "geometry/modelgeometry.h"

#include <QString>

namespace base {
class Prompt;
}

namespace panel {

// Opening codes a component kind allows (0 fixed, 1 turn, 2 tilt, 3 tilt-turn, 4 turn or tilt,
// 5 turn or tilt-turn, 6 tilt or tilt-turn, 7 any opening, 8 turn, tilt or tilt-turn).
bool openingAllowed(int kind, int openingCode);

class ComponentPlacementState {
public:
    ComponentPlacementState(const geometry::ModelGeometry& model, int glazingUnitCount);

    // ShowModal's parameters.
    void start(const QString& name, bool paneMode, int kind);
    QString caption() const { return QStringLiteral("Установка ") + name_; }
    const geometry::ModelGeometry& model() const { return model_; }
    bool paneMode() const { return paneMode_; }
    int glazingUnitCount() const { return glazingUnitCount_; }

    int number = 1; // SpinEdit1 "№ створки"
    int extra = 0;  // SpinEdit2 "доп. параметр"
    bool extraVisible = false;

    // The candidates: glazing units in pane mode, else cells.
    int candidateCount() const;
    bool candidatePasses(int n) const;
    // A double click on picture pixel (x, y) picks the candidate under it; false when none.
    bool doubleClick(int x, int y);
    // OK: true when the number may take the component; otherwise the message is shown.
    bool BitBtn1Click(base::Prompt& prompt) const;

private:
    const geometry::ModelGeometry& model_;
    int glazingUnitCount_ = 0;
    QString name_;
    bool paneMode_ = false;
    int kind_ = 0;
};

} // namespace panel
