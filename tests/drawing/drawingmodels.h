/*
 * Builds geometry models and drawing settings by hand and reads back the primitives a recorder
 * collected. Contour 0 holds the outer frame, cells follow from 1, and the mullion lines are kept
 * apart in the model's line records. A test fills a model, draws it with the profile and options
 * from here, then compares recorded polygons and text boxes in pixels. The expected numbers in the
 * tests rest on these dimensions, so changing one shifts many results.
 */
#pragma once
// Small constructions built in code for the drawing tests (ModelScale 10: 100 units = 1000 mm)
// and helpers to find what a recording canvas got.

#include "drawing/constructiondrawing.h"
#include "geometry/modelgeometry.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace drawtest {

using geometry::Point;

inline QStringList texts(const std::vector<double>& values) {
    QStringList out;
    for (double v : values)
        out << geometry::ContourText(v);
    return out;
}

// A closed contour, clockwise on the screen as the editor leaves them.
inline void setContour(geometry::ModelGeometry& m, int c, std::vector<Point> pts,
                       std::vector<double> radii = {}) {
    // Repeating the first point closes the contour, so four corners give five entries; an empty
    // list must not be passed, as front() needs an element.
    pts.push_back(pts.front());
    std::vector<double> xs, ys;
    for (const Point& p : pts) {
        xs.push_back(p.X);
        ys.push_back(p.Y);
    }
    m.ContourX[c] = texts(xs);
    m.ContourY[c] = texts(ys);
    // Sized after closing, so the arc list is as long as the coordinate lists: missing radii
    // become 0, surplus ones are cut.
    radii.resize(pts.size(), 0);
    m.ContourArcs[c] = texts(radii);
}

struct Model {
    geometry::ModelGeometry m;
    explicit Model(int modelType = 0) {
        m.ModelType = modelType;
        m.ModelScale = 10;
        m.CurveLow = 0;
    }
    int cell(std::vector<Point> pts, geometry::byte opening = geometry::OpeningFixed,
             bool orthogonal = true) {
        const int c = ++m.ContourCount;
        // Counts every contour so far, so leaf contours appended by hand must come after the last
        // cell.
        m.ModelCellCount = c;
        setContour(m, c, std::move(pts));
        m.OpeningCode[c] = opening;
        m.FixedAllowed[c] = 1;
        m.CellIsOrthogonal[c] = orthogonal ? 1 : 0;
        return c;
    }
    int line(double x1, double y1, double x2, double y2, int nastvor = 0, int shtulp = 0) {
        geometry::LineRecord l;
        l.X1 = x1;
        l.Y1 = y1;
        l.X2 = x2;
        l.Y2 = y2;
        l.StartAngle = 90;
        l.EndAngle = 90;
        l.NASTVOR = static_cast<geometry::byte>(nastvor);
        l.Shtulp = static_cast<geometry::byte>(shtulp);
        return m.AppendLine(l);
    }
};

// 2000 x 1000 mm frame split by a vertical mullion at 1000 mm; cells left and right.
inline Model rectangleWithMullion(geometry::byte left = geometry::OpeningFixed,
                                  geometry::byte right = geometry::OpeningFixed) {
    Model r;
    setContour(r.m, 0, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    r.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, left);
    r.cell({{100, 0}, {200, 0}, {200, 100}, {100, 100}}, right);
    r.line(100, 0, 100, 100);
    return r;
}

// Widths are in mm, ten to a unit: MullionPar5 of 34 gives a 68 mm band, 3.4 units to each side of
// the line.
inline drawing::DrawingProfile demoProfile() {
    drawing::DrawingProfile p;
    p.FramePar5 = 60;
    p.FramePar4 = 20;
    p.MullionPar5 = 34;
    p.MullionPar4 = 20;
    p.SashPar1OnFrame = 80;
    p.SashPar1OnMullion = 80;
    p.ShtulpPar1 = 10;
    p.ShtulpOnSashPar1 = 70;
    p.InnerMullionPar4 = 25;
    p.FrameArticle = QStringLiteral("R60");
    return p;
}

// At the default width a 200 unit frame is drawn 600 px wide from x = 30, so unit 96.6 lands at
// pixel 320.
inline drawing::DrawConstructionOptions options(int w = 660, int h = 460) {
    drawing::DrawConstructionOptions o;
    o.width = w;
    o.height = h;
    return o;
}

// Points are compared index by index, so the same outline begun at another corner or run the other
// way doesn't match.
inline bool hasPolygon(const std::vector<drawing::DrawPrimitive>& prims, std::vector<QPoint> pts,
                       const QColor& pen = Qt::black, int tolerance = 0) {
    for (const auto& p : prims) {
        if (p.kind != drawing::DrawPrimitive::Polygon || p.points.size() != pts.size() || p.pen.Color != pen)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (std::abs(p.points[i].x() - pts[i].x()) > tolerance ||
                std::abs(p.points[i].y() - pts[i].y()) > tolerance)
                same = false;
        if (same)
            return true;
    }
    return false;
}

// The corners of a recorded text's turned box, in the recorder's metrics for the font it was
// written in.
inline std::vector<QPointF> textBox(const drawing::DrawPrimitive& p) {
    const double size = p.font.Size > 0 ? p.font.Size : 8;
    const double w = std::lround(p.text.size() * size * 0.6), h = std::lround(size * 4.0 / 3.0);
    // Angle is in tenths of a degree, counter-clockwise on a screen whose y grows downwards: at
    // 900 the text runs up from its origin.
    const double a = p.font.Angle / 10.0 * 3.14159265358979 / 180;
    const double ca = std::cos(a), sa = std::sin(a);
    const QPointF o = p.from;
    return {o, o + QPointF(w * ca, -w * sa), o + QPointF(w * ca + h * sa, -w * sa + h * ca),
            o + QPointF(h * sa, h * ca)};
}

} // namespace drawtest
