#pragma once
// One run of the construction drawing: the canvas, the model, the state being written and the
// helpers every stage shares. Internal to the drawing library.

#include "drawing/constructiondrawing.h"

#include <optional>

namespace drawing {

using geometry::Point;
using geometry::Segment;

inline constexpr double kPi = 3.14159265358979323846;

// PointByAngle without the "(0, 0) means the line's end" convention: the drawing passes real
// vertices, and the origin is one.
std::optional<Point> byAngle(const Segment& pq, double d, double angle, Point from);
Point byAngleOr(const Segment& pq, double d, double angle, Point from);
Point moveToward(Point p, Point q, double d);
bool near(double a, double b);
bool samePt(Point a, Point b);

struct DrawPass {
    ConstructionDrawing& state;
    geometry::ModelGeometry& m;
    DrawCanvas& canvas;
    const DrawConstructionOptions& options;
    QColor barPen, fillPen;

    double scale() const { return m.ModelScale; }
    QPoint px(Point p) const;
    QPoint px(double x, double y) const { return px(Point{x, y}); }
    void pen(const QColor& color, Qt::PenStyle style = Qt::SolidLine, int width = 1);
    void polygon(const std::vector<Point>& points);

    void drawBars();
    void drawFrameContours();
    // The arched frame band between pixel points; on an edge's own picture also its radius label
    // and coordinate chains.
    void drawArcsAndRadii(DrawCanvas& on, bool separate, QPointF outerStart, QPointF outerEnd,
                          QPointF innerStart, QPointF innerEnd, QPointF stripStart, QPointF stripEnd,
                          double outerRadius, double innerRadius, double stripRadius);
    void drawArchedEdge(Point outerFrom, Point outerTo, Point innerFrom, Point innerTo, Point stripFrom,
                        Point stripTo, double r);
    void prepareImpostLines(int level);
    void reattachAbuttingLines(int first, const Segment& s, const Segment& t);
    void drawSashes();
    void drawSash(int cell);
    void drawLabels();
    void drawAddProfiles();
    void drawDimensions();

    // Whether the cut image being drawn marks the element of this kind between a and b.
    bool marked(int kind, Point a, Point b) const;
    // The straight contour edge or line under a point, not ending there.
    std::optional<Segment> straightEdgeUnder(Point p) const;
    // The straight edge under the point, or the tangent there of the frame arc it lies on.
    std::optional<Segment> edgeUnder(Point p) const;
};

} // namespace drawing
