// The dimensions of the construction drawing: marked segments, the sizes typed in the sizes form,
// frame edge lengths of free-form models and the coordinate chains of polygons.
#include "drawing/drawpass.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using namespace geometry;

void DrawPass::drawDimensions() {
    // The step between a dimension and what it measures follows the text height.
    canvas.setFont(DrawFont{options.secondFontSize, 0});
    const double lineFactor = options.lineFactor != 0 ? options.lineFactor : 1;
    const double step = std::nearbyint(canvas.textExtent(QStringLiteral("0")).height() / lineFactor);
    canvas.setFont(DrawFont{options.fontSize, 0});
    const double segmentOffset = step / 2 + 3;
    const double overallOffset = step * 1.5 + 3;
    const double s = state.DrawScale;
    const double sc = scale();
    const int fs = options.fontSize;
    const auto dim = [&](double x1, double y1, double x2, double y2, double value, double offset,
                         bool outerOnly, const QColor& colour) {
        state.outrasmer(m, canvas, fs, x1, y1, x2, y2, value, offset, colour, outerOnly, true);
    };

    for (const SegmentRow& row : m.t1.rows) {
        if (row.RASM == 0)
            continue;
        const Point mid{(row.X1 + row.X2) / 2, (row.Y1 + row.Y2) / 2};
        const double extra = OnlineOnRama(m, 1, mid) ? 0 : (state.profile.MullionPar5 + 20) * s / sc;
        dim(row.X1, row.Y1, row.X2, row.Y2, m.LL(row), segmentOffset + extra, true, barPen);
    }

    const WindowSizes& z = state.windowSizes;
    if (m.ModelType == 4) {
        const double a1 = z.ArchHeight / sc, a2 = z.ArchWidth / sc, a3 = z.ArchSideHeight / sc;
        dim(0, a1 - a3, 0, 0, z.ArchHeight - z.ArchSideHeight, overallOffset, true, barPen);
        dim(a2, a1, 0, a1, z.ArchWidth, overallOffset, false, barPen);
        dim(0, a1, 0, a1 - a3, z.ArchSideHeight, overallOffset, false, barPen);
    }
    if (m.ModelType == 6) {
        const double k = z.CircleRadius / sc;
        dim(2 * k, 0, 2 * k, k, z.CircleRadius, overallOffset, false, barPen);
    }
    if (m.ModelType != 0 && m.ModelType != 3 && m.ModelType != 4) {
        for (int c = m.CurveLow; c <= 0; ++c) {
            const int n = ContourVertexCount(m, c);
            const int edges = (n - 1) / (m.ModelType == 5 ? 2 : 1);
            const QStringList& arcs = m.ContourArcs[c];
            for (int k = 0; k < edges; ++k) {
                if (k >= arcs.size() || arcs[k] != u"0")
                    continue;
                const auto a = ContourVertex(m, c, k), b = ContourVertex(m, c, k + 1);
                if (a && b)
                    dim(a->X, a->Y, b->X, b->Y, std::hypot(b->X - a->X, b->Y - a->Y) * sc, overallOffset,
                        false, barPen);
            }
        }
    }
    if (m.ModelType == 0 && !(z.RectWidth == 1 && z.RectHeight == 1)) {
        const double w = z.RectWidth / sc, h = z.RectHeight / sc;
        dim(w, 0, w, h, z.RectHeight, overallOffset, false, barPen);
        dim(w, h, 0, h, z.RectWidth, overallOffset, false, barPen);
    }
    if (m.ModelType == 3) {
        const double b1 = z.LeftHeight / sc, b2 = z.LeftWidth / sc, b3 = z.RightHeight / sc,
                     b4 = z.RightWidth / sc;
        const double b5 = z.DoorHeight / sc, b6 = z.DoorWidth / sc;
        const double l = z.LeftWindow ? 1 : 0;
        dim(l * b2, 0, l * b2 + b6, 0, z.DoorWidth, overallOffset, false, barPen);
        if (z.LeftWindow) {
            dim(0, 0, b2, 0, z.LeftWidth, overallOffset, false, barPen);
            dim(0, b1, 0, 0, z.LeftHeight, overallOffset, false, barPen);
            dim(b2 + b6, 0, b2 + b6, b5, z.DoorHeight, 15, false, barPen);
        } else {
            dim(0, b5, 0, 0, z.DoorHeight, overallOffset, false, barPen);
        }
        if (z.RightWindow) {
            dim(l * b2 + b6, 0, l * b2 + b6 + b4, 0, z.RightWidth, overallOffset, false, barPen);
            dim(l * b2 + b6 + b4, 0, l * b2 + b6 + b4, b3, z.RightHeight, overallOffset, false, barPen);
        }
    }
    if (m.ModelType == 5) {
        const double pw = z.PartitionWidth / sc, ph = z.PartitionHeight / sc, dy = z.PartitionDy / sc;
        dim(0, 0, pw, 0, z.PartitionWidth, 21, false, barPen);
        dim(pw, dy, pw, ph + dy, z.PartitionHeight, 21, false, barPen);
        if (z.PartitionDy != 0)
            dim(pw, 0, pw, dy, z.PartitionDy, 21, false, barPen);
    }
    if (m.ModelType == 2) {
        std::vector<double> xs, ys;
        const auto addDistinct = [](std::vector<double>& list, double v) {
            for (double e : list)
                if (ContourText(e) == ContourText(v))
                    return;
            list.push_back(v);
        };
        for (int c = m.CurveLow; c <= 0; ++c)
            for (int i = 0; i < ContourVertexCount(m, c); ++i)
                if (const auto p = ContourVertex(m, c, i)) {
                    addDistinct(xs, p->X);
                    addDistinct(ys, p->Y);
                }
        if (xs.empty() || ys.empty())
            return;
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end(), std::greater<>());
        const double chainY = ys[0] + (options.topMargin - 15) / s;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i)
            dim(xs[i + 1], chainY, xs[i], chainY, std::nearbyint(xs[i + 1] * sc - xs[i] * sc), 5, true,
                Qt::black);
        const double chainX = xs[0] - (options.leftMargin - 15) / s;
        for (std::size_t i = 0; i + 1 < ys.size(); ++i)
            dim(chainX, ys[i], chainX, ys[i + 1], std::nearbyint(ys[i] * sc - ys[i + 1] * sc), 5, true,
                Qt::black);
    }
}

} // namespace drawing
