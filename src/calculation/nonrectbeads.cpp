// Glazing beads of triangular, trapezoid, arched and round cells: one pair of cut-list rows per
// side of the bead outline, cut at half the inner angles.
#include "calculation/calculationrun.h"
#include "calculation/glazing.h"

#include <cmath>
#include <numbers>

namespace calc {

using namespace geometry;

namespace {

// The angle a bent bead spans. Its arc is concentric with the cell's arc it is set off from, so the
// angle is taken about that arc's centre, found from the cell's own corners. Finding the centre
// again from the bead's corners is ill-conditioned where the chord is a diameter: corners rounded
// by 0.00003 mm moved the centre of a half circle by 0.17 mm and cut its bead 0.3 mm short.
double beadArcAngle(Point a, Point b, const PolygonVertex& from, const std::vector<Point>& cell,
                    const QStringList& arcs, double scale) {
    Point c = GetArcCenter(a, b, from.radius / scale);
    if (from.edge >= 0 && from.edge + 1 < int(cell.size()) && from.edge < arcs.size())
        if (const double r = ContourValue(arcs[from.edge]).value_or(0); r != 0)
            c = GetArcCenter(cell[std::size_t(from.edge)], cell[std::size_t(from.edge) + 1], r);
    const double ax = a.X - c.X, ay = a.Y - c.Y, bx = b.X - c.X, by = b.Y - c.Y;
    const double theta = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
    return std::isfinite(theta) ? theta : std::numbers::pi;
}

} // namespace

void NonRectangularBeads(CalculationRun& f) {
    const ModelGeometry& m = f.model;
    const ProfileParams& p = f.profile;
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1;
    const QString generic = f.glazing.SysFurnPrefix + QStringLiteral("штапик");
    f.glazing.BeadPolygons.clear();
    for (int cell = 1; cell <= m.ContourCount && cell <= MaxContour; ++cell) {
        if (m.FixedAllowed[cell] == 0 || m.CellIsOrthogonal[cell] != 0)
            continue;
        const bool sash = m.OpeningCode[cell] != OpeningFixed || cell > m.ModelCellCount;
        EdgeOffsets o;
        o.frame = sash ? p.SashPar1Frame : p.FramePar5;
        o.mullion = sash ? p.SashPar1Impost : p.ImpostPar5;
        o.innerMullion = p.InnerImpostPar4;
        o.shtulp = p.ShtulpPar1Sash1;
        o.threshold = sash ? p.SashPar1Threshold : p.ThresholdPar5Adj;
        const bool panel = cell <= kPaneFillMatCount && f.PaneFillMat[std::size_t(cell)].contains(u'p');
        const QString article = sash ? (panel ? p.PanelSashBeadArticle : p.SashBeadArticle)
                                     : (panel ? p.PanelFixedBeadArticle : p.FrameBeadArticle);
        const QString flag = sash ? QString() : QStringLiteral("1");

        const std::vector<Point> cellPts = ClosedContourVertices(m, cell);
        PanePolygon poly = BuildPolygon(f, cell, o, sash);
        DropFoldedSides(f, cell, poly);
        const QString where = QStringLiteral("штапик ячейки %1").arg(cell);
        CheckPolygon(f, cell, poly, where);
        RecomputeHalfAngles(f, poly);
        const auto& v = poly.vertices;
        for (std::size_t k = 0; k + 1 < v.size(); ++k) {
            const Point a = v[k].p, b = v[k + 1].p;
            const double L = std::hypot(b.X - a.X, b.Y - a.Y) * scale;
            if (L <= 1)
                continue;
            const double a1 = v[k].halfAngle * 180 / std::numbers::pi;
            const double a2 = v[k + 1].halfAngle * 180 / std::numbers::pi;
            double length = L;
            QString mark;
            if (v[k].radius != 0) {
                const double theta = beadArcAngle(a, b, v[k], cellPts, m.ContourArcs[cell], scale);
                length = std::fabs(v[k].radius) * theta + f.settings.CfgArcLengthAddition +
                         2 * f.ArchSideExtension;
                mark = QStringLiteral("$");
            } else if (cmp(a.X, b.X)) {
                mark = QStringLiteral("|");
                const std::size_t sides = v.size() - 1;
                const bool joinsArc =
                    v[(k + sides - 1) % sides].radius != 0 || v[(k + 1) % sides].radius != 0;
                const double share = f.ArchShareOfSide(true, joinsArc);
                // A straight part no longer than the bent bead's extension is all in the bent bead.
                if (share > 0 && length - share <= 1)
                    continue;
                length -= share;
            } else if (cmp(a.Y, b.Y)) {
                mark = QStringLiteral("-");
            } else {
                mark = QStringLiteral("/");
            }
            f.CheckPieceLength(length, where);
            f.sg1.AddToSg1(article, mark, length, a1, a2, 1, {}, {}, flag);
            f.sg1.AddToSg1(generic, mark, length, a1, a2, 1, {}, {}, flag);
        }
        f.glazing.BeadPolygons[cell] = std::move(poly);
    }
}

} // namespace calc
