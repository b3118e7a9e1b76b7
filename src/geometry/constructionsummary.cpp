/*
 * Derives the area, perimeter and overall sizes of a construction. Area and perimeter come from
 * the frame contours of the model, read edge by edge through contourEdges and turned from model
 * units into metres by ModelScale. Width, height and the texts come from the form values of the
 * active tab, so the outline must have been built from those values for the two halves to agree.
 * The model is read and never changed.
 */
#include "geometry/constructionsummary.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace geometry {

namespace {

struct ContourEdge {
    Point a, b;
    double r = 0; // 0 for a straight edge
};

// The edges of a contour; empty when a vertex or radius cannot be read, so that a damaged contour
// adds nothing instead of a made-up figure.
std::vector<ContourEdge> contourEdges(const ModelGeometry& m, int c) {
    std::vector<ContourEdge> edges;
    const int n = ContourVertexCount(m, c);
    const QStringList& arcs = m.ContourArcs[c];
    // The contour lists repeat the first vertex at the end, so n texts give n - 1 edges. An edge
    // without an entry in the radius list counts as straight.
    for (int k = 0; k + 1 < n; ++k) {
        const auto a = ContourVertex(m, c, k);
        const auto b = ContourVertex(m, c, k + 1);
        if (!a || !b) {
            return {};
        }
        double r = 0;
        if (k < arcs.size() && arcs[k] != u"0") {
            const auto v = ContourValue(arcs[k]);
            if (!v) {
                return {};
            }
            r = *v;
        }
        edges.push_back({*a, *b, r});
    }
    return edges;
}

// Angle between the radii to the ends of an arc edge, in radians; empty for an edge without
// length. A radius shorter than half the chord puts the centre on the chord's middle (angle pi).
std::optional<double> arcAngle(const ContourEdge& e) {
    const double u = (e.b.X - e.a.X) / 2;
    const double v = (e.b.Y - e.a.Y) / 2;
    const double half2 = u * u + v * v;
    // Written as a negated comparison so that a NaN length also ends here.
    if (!(half2 > 0)) {
        return std::nullopt;
    }
    // Either side of the chord gives the same angle.
    const Point c = GetArcCenter(e.a, e.b, std::fabs(e.r));
    const double ax = e.a.X - c.X, ay = e.a.Y - c.Y;
    const double bx = e.b.X - c.X, by = e.b.Y - c.Y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0) || !(lb > 0)) {
        return std::numbers::pi;
    }
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN; the clamp
    // prevents that.
    return std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0));
}

double chord(const ContourEdge& e) {
    return std::hypot(e.b.X - e.a.X, e.b.Y - e.a.Y);
}

} // namespace

double CalcContourArea(const ModelGeometry& m) {
    const double scale2 = m.ModelScale * m.ModelScale;
    double total = 0;
    // Frame contours are numbered from CurveLow up to 0; the lower bound keeps the index inside
    // the table.
    for (int c = std::max(m.CurveLow, ContourTable::low); c <= 0; ++c) {
        double twice = 0; // twice the signed area, model units
        double segments = 0;
        for (const ContourEdge& e : contourEdges(m, c)) {
            twice += e.a.X * e.b.Y - e.b.X * e.a.Y;
            if (e.r == 0) {
                continue;
            }
            const auto theta = arcAngle(e);
            if (!theta) {
                continue;
            }
            // Area between chord and arc, r² (θ - sin θ) / 2. With r = 1 and θ = π it is 1.571,
            // half of the unit circle.
            const double segment = e.r * e.r * (*theta - std::sin(*theta)) / 2;
            // A positive radius bulges to the side that the shoelace sum counts negative.
            segments += e.r > 0 ? -segment : segment;
        }
        // The sign is taken off per contour, after the arc parts are in, so the direction of a
        // contour does not matter. A clockwise square of side 2 whose top edge has radius -1 gives
        // 4 + 1.571 = 5.571.
        total += std::fabs(twice / 2 + segments);
    }
    // Model units times ModelScale are millimetres, so the square of the scale gives mm² and the
    // division m².
    return total * scale2 / 1000000;
}

double CalcContourPerimeter(const ModelGeometry& m) {
    double total = 0; // model units
    for (int c = std::max(m.CurveLow, ContourTable::low); c <= 0; ++c) {
        for (const ContourEdge& e : contourEdges(m, c)) {
            const double len = chord(e);
            total += len;
            if (e.r == 0) {
                continue;
            }
            if (const auto theta = arcAngle(e)) {
                // Replaces the chord already added by the arc length: with r = 1 over a chord of 2
                // the total grows by 2 + (3.142 - 2) = 3.142.
                total += std::fabs(e.r) * *theta - len;
            }
        }
    }
    return total * m.ModelScale / 1000;
}

ConstructionSummary RefreshModelParams(const ModelGeometry& m, int activeTab, const SizesFormValues& form) {
    ConstructionSummary s;
    // Stays in place for the polygon, arch and circle tabs; the rectangle and the balcony
    // overwrite it.
    s.SizeText = QStringLiteral("непр.");
    const auto num = [](double v) { return text::formatNumber(v); };
    const QString cr = QStringLiteral("\r");
    switch (activeTab) {
    case TabRectangle:
        s.Width = form.Rectangle.Width;
        s.Height = form.Rectangle.Height;
        s.SizeText = num(s.Width) + u'x' + num(s.Height);
        s.Description =
            cr + QStringLiteral("Ширина: ") + num(s.Width) + cr + QStringLiteral("Высота: ") + num(s.Height);
        break;
    case TabPolygon: {
        const PolygonExtents e = GetGabars(form.Polygon);
        s.Width = e.XMax - e.XMin;
        s.Height = e.YMax - e.YMin;
        break;
    }
    case TabBalcony: {
        const BalconySizes& b = form.Balcony;
        // The parts stand side by side, so the widths add up: a door of 700 with a left window of
        // 900 gives 1600.
        s.Width = b.DoorWidth + (b.hasLeft() ? b.LeftWidth : 0) + (b.hasRight() ? b.RightWidth : 0);
        // A missing window takes the height of the door, which leaves the maximum unchanged
        // whatever its own field holds.
        s.Height = std::max({b.DoorHeight, b.hasLeft() ? b.LeftHeight : b.DoorHeight,
                             b.hasRight() ? b.RightHeight : b.DoorHeight});
        s.SizeText = num(s.Width) + u'x' + num(b.DoorHeight);
        if (b.hasLeft()) {
            s.Description += cr + QStringLiteral("Окно слева") + cr + QStringLiteral("Ширина: ") +
                             num(b.LeftWidth) + cr + QStringLiteral("Высота: ") + num(b.LeftHeight) + cr;
        }
        s.Description += cr + QStringLiteral("Дверь") + cr + QStringLiteral("Ширина: ") + num(b.DoorWidth) +
                         cr + QStringLiteral("Высота: ") + num(b.DoorHeight) + cr;
        if (b.hasRight()) {
            s.Description += cr + QStringLiteral("Окно справа") + cr + QStringLiteral("Ширина: ") +
                             num(b.RightWidth) + cr + QStringLiteral("Высота: ") + num(b.RightHeight);
        }
        break;
    }
    case TabArch:
        s.Width = form.Arch.Width;
        s.Height = form.Arch.Height;
        break;
    case TabCircle:
        s.Width = s.Height = 2 * form.CircleRadius;
        break;
    default:
        break;
    }
    // Computed for every tab, also an unknown one, because it depends on the model alone.
    s.Area = CalcContourArea(m);
    s.Perimeter = CalcContourPerimeter(m);
    return s;
}

} // namespace geometry
