/*
 * Turns typed text into checked whole millimetres and then builds a partition model from them.
 * PartitionState parses and range-checks the values and keeps the list of bay widths in step with
 * the number of bays. BuildPartition checks the complete set before its first write to the model,
 * then sets the scale, replaces the outline and finds its contour, and last places the inner posts
 * and records posts and rails. The order matters: the line placer works on the fresh outline in
 * model units, while the extra lines keep millimetres.
 */
#include "geometry/partition.h"

#include "geometry/cellfinder.h"
#include "geometry/lineplacer.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

// Text that does not parse and fractions such as 12.5 get the first message, whole numbers outside
// min..max the second. The message is written only on refusal.
std::optional<int> parseWhole(const QString& typed, int min, int max, QString& message) {
    const auto v = text::parseNumber(typed);
    if (!v || *v != std::floor(*v)) {
        message = QStringLiteral("Введите целое число миллиметров");
        return std::nullopt;
    }
    if (*v < min || *v > max) {
        message = QStringLiteral("Значение должно быть от %1 до %2").arg(min).arg(max);
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

} // namespace

std::optional<QString> PartitionState::setField(PartitionField f, const QString& typed) {
    QString message;
    // Only the gap may be 0; the other fields start at 1.
    const int min = f == PartitionField::Dy ? 0 : 1;
    const auto v = parseWhole(typed, min, 100000, message);
    if (!v) {
        return message;
    }
    switch (f) {
    case PartitionField::Height:
        params.Height = *v;
        break;
    case PartitionField::Width:
        params.Width = *v;
        break;
    case PartitionField::Dy:
        params.Dy = *v;
        break;
    case PartitionField::N:
        setN(*v);
        break;
    }
    return std::nullopt;
}

std::optional<QString> PartitionState::setBayWidth(int bay, const QString& typed) {
    if (bay < 1 || bay > static_cast<int>(params.BayWidths.size())) {
        return QStringLiteral("Нет поля ширины пролёта %1").arg(bay);
    }
    QString message;
    const auto v = parseWhole(typed, 0, 100000, message);
    if (!v) {
        return message;
    }
    params.BayWidths[static_cast<std::size_t>(bay - 1)] = *v;
    return std::nullopt;
}

void PartitionState::setN(int n) {
    // Clamping to 1 keeps N - 1 from going negative before the cast to an unsigned size.
    params.N = std::max(n, 1);
    params.BayWidths.resize(static_cast<std::size_t>(params.N - 1), 0);
}

void PartitionState::Even() {
    // Integer division, so the last bay absorbs the remainder: width 1000 with N = 3 gives two
    // fields of 333, and BuildPartition leaves 334 for the third bay.
    std::fill(params.BayWidths.begin(), params.BayWidths.end(), params.Width / std::max(params.N, 1));
}

void PartitionState::cancel(ModelGeometry& m) {
    m.SizesCancelled = 1;
    m.EditorMode = 1;
}

std::optional<PartitionResult> BuildPartition(ModelGeometry& m, const PartitionParams& p, QString* message) {
    const auto refuse = [message](const QString& text) -> std::optional<PartitionResult> {
        if (message) {
            *message = text;
        }
        return std::nullopt;
    };
    if (p.Height < 1 || p.Width < 1 || p.N < 1 || p.Dy < 0) {
        return refuse(QStringLiteral("Размеры перегородки должны быть больше нуля"));
    }
    const double H = p.Height, W = p.Width, dy = p.Dy;
    // Positions x_1..x_N of the bays' right sides; a missing field ends the bays at W.
    std::vector<double> x(static_cast<std::size_t>(p.N) + 1, 0);
    // With W = 3000 and widths {1000, 800} the positions become 0, 1000, 1800, 3000. A sum equal
    // to W passes here, and the post loop below skips that position.
    for (int i = 1; i < p.N; ++i) {
        const auto k = static_cast<std::size_t>(i);
        x[k] = k - 1 < p.BayWidths.size() ? x[k - 1] + p.BayWidths[k - 1] : W;
        // A post beyond the right side would stand outside the partition.
        if (x[k] > W) {
            return refuse(QStringLiteral("Сумма ширин пролётов больше ширины перегородки"));
        }
    }
    x[static_cast<std::size_t>(p.N)] = W;

    PartitionResult result;
    result.Area = H * W / 1000000;
    result.Width = W;
    result.Height = H;
    // W = 2000, H = 1000 and no gap give a scale of 12.5 mm per unit, hence 160 by 80 units and a
    // picture of 495 by 255.
    m.ModelScale = std::max(H + dy, W) / 160;
    result.Picture = {RoundToInt(W / m.ModelScale) * 3 + 15, RoundToInt((H + dy) / m.ModelScale) * 3 + 15};

    m.ClearEditorTables();
    // The old lines referred to the segments just removed.
    m.LineCount = 0;
    m.AddSegment(0, dy, W, dy, 0);
    m.AddSegment(W, dy, W, H + dy, 0);
    m.AddSegment(W, H + dy, 0, H + dy, 0);
    m.AddSegment(0, H + dy, 0, dy, 0);
    m.AddNode(0, dy);
    m.AddNode(0, H + dy);
    m.AddNode(W, H + dy);
    m.AddNode(W, dy);
    m.ModelCellCount = 0;
    FindUgols(m);
    // The outline is found as contour 1 and kept as contour 0; the count then returns to 0, so the
    // outline is not counted as a cell.
    if (m.ModelCellCount >= 1) {
        m.ContourX[0] = m.ContourX[1];
        m.ContourY[0] = m.ContourY[1];
        m.ContourArcs[0] = m.ContourArcs[1];
        m.ContourAux[0] = m.ContourAux[1];
        m.CellIsOrthogonal[0] = m.CellIsOrthogonal[1];
    }
    m.ModelCellCount = 0;
    m.CurveLow = 1;

    m.ExtraLineCount = 0;
    const auto extra = [&m](double x1, double y1, double x2, double y2, byte f1, byte f2, byte present,
                            std::optional<int> kind, byte outer) {
        ExtraLine line;
        // An inner post's kind is not assigned: the slot keeps what it held.
        line.Kind = kind ? *kind : m.ExtraLines[m.ExtraLineCount + 1].Kind;
        line.X1 = x1;
        line.Y1 = y1;
        line.X2 = x2;
        line.Y2 = y2;
        line.Flag1 = f1;
        line.Flag2 = f2;
        line.Present = present;
        line.Outer = outer;
        m.AppendExtraLine(line);
    };
    extra(0, 0, 0, H + dy, 0, 0, p.LeftPost, 0, p.LeftOuter);
    extra(W, 0, W, H + dy, 0, 0, p.RightPost, 1, p.RightOuter);
    // Solid gives one bottom rail over the full width, and one top rail only without a gap. The
    // last loop adds rails bay by bay where these are absent: with Solid and a gap, the rail at y
    // = dy is still split by bay.
    if (p.Solid) {
        extra(0, H + dy, W, H + dy, 1, 1, 1, 3, 1);
        if (p.Dy == 0) {
            extra(0, 0, W, 0, 1, 1, 1, 2, 1);
        }
    }

    LinePlacer placer(m);
    for (int i = 1; i < p.N; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        if (xi == W) {
            continue;
        }
        m.DrawTool = 2;
        m.NextLineTyp = -1;
        // Halfway down the glazed part, so that the post runs from its top to its bottom.
        placer.MoveTo({xi / m.ModelScale, (dy + H / 2) / m.ModelScale});
        placer.AddImpExecute();
        m.NextLineTyp = 0;
        // Flag1 and Flag2 are set exactly when a continuous rail was added at y = 0 and at H + dy
        // respectively.
        extra(xi, 0, xi, H + dy, p.Dy == 0 && p.Solid ? 1 : 0, p.Solid ? 1 : 0, 1, std::nullopt, 0);
    }
    for (int i = 1; i <= p.N; ++i) {
        const double xi = x[static_cast<std::size_t>(i)], xp = x[static_cast<std::size_t>(i - 1)];
        if (p.Dy != 0 || !p.Solid) {
            extra(xi, dy, xp, dy, 1, 1, 1, 2, 1);
        }
        if (!p.Solid) {
            extra(xp, H + dy, xi, H + dy, 1, 1, 1, 3, 1);
        }
    }
    return result;
}

} // namespace geometry
