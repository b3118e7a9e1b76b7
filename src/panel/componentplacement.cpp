/*
 * Decides which sash or pane may take a component by matching its opening code with the
 * component's kind. start sets the mode and kind, a double click or direct entry sets number, and
 * BitBtn1Click gives the final answer through candidatePasses. The model is held by reference, so
 * it must outlive this state.
 */
#include "panel/componentplacement.h"

#include "base/prompt.h"
#include "geometry/polygonregion.h"
#include "geometry/tolerance.h"
#include "panel/cellpicks.h"

namespace panel {

bool openingAllowed(int kind, int code) {
    const bool turn = code == 1 || code == 2;
    const bool tilt = code == 8;
    const bool tiltTurn = code == 9 || code == 10;
    switch (kind) {
    case 0:
        return code == 16;
    case 1:
        return turn;
    case 2:
        return tilt;
    case 3:
        return tiltTurn;
    case 4:
        return turn || tilt;
    case 5:
        return turn || tiltTurn;
    case 6:
        return tilt || tiltTurn;
    case 7:
        // Code 0, a cell without an opening set, passes here but fails kind 8, which needs one of
        // the three groups.
        return code != 16;
    case 8:
        return turn || tilt || tiltTurn;
    default:
        return false;
    }
}

ComponentPlacementState::ComponentPlacementState(const geometry::ModelGeometry& model, int glazingUnitCount)
    : model_(model), glazingUnitCount_(glazingUnitCount) {}

void ComponentPlacementState::start(const QString& name, bool paneMode, int kind) {
    name_ = name;
    paneMode_ = paneMode;
    kind_ = kind;
}

int ComponentPlacementState::candidateCount() const {
    return std::min(paneMode_ ? glazingUnitCount_ : model_.ModelCellCount, kMaxCells);
}

bool ComponentPlacementState::candidatePasses(int n) const {
    // A typed number may lie outside the candidates, so it is checked before it indexes
    // OpeningCode.
    if (n < 1 || n > candidateCount())
        return false;
    return openingAllowed(kind_, model_.OpeningCode[n]);
}

bool ComponentPlacementState::doubleClick(int x, int y) {
    // Contours are stored without the picture's margin, so it is taken off the click position.
    const int px = x - kCellPictureMargin, py = y - kCellPictureMargin;
    for (int n = 1; n <= candidateCount(); ++n) {
        // Kind 8 is checked on OK only: a double click takes any cell.
        if (kind_ != 8 && !candidatePasses(n))
            continue;
        const QStringList& xs = model_.ContourX[n];
        const QStringList& ys = model_.ContourY[n];
        std::vector<QPoint> poly;
        // The shorter of the two lists sets the point count, and an unreadable coordinate counts
        // as 0.
        for (int i = 0; i < xs.size() && i < ys.size(); ++i)
            poly.emplace_back(geometry::RoundToInt(geometry::ContourValue(xs[i]).value_or(0)),
                              geometry::RoundToInt(geometry::ContourValue(ys[i]).value_or(0)));
        // Fewer than three points enclose nothing. Where contours overlap, the lowest number wins.
        if (poly.size() >= 3 && geometry::PolygonRegion(poly).contains(px, py)) {
            number = n;
            return true;
        }
    }
    return false;
}

bool ComponentPlacementState::BitBtn1Click(base::Prompt& prompt) const {
    if (candidatePasses(number))
        return true;
    prompt.error(QStringLiteral("На эту створку невозможно установить!"));
    return false;
}

} // namespace panel
