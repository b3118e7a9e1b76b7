// One dimension line: which way it faces, whether a shared edge gets one, the leaf correction
// shown in parentheses, and the turned value centred on the line.
#include "drawing/drawpass.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace drawing {

using namespace geometry;

// Stripping zeros relies on the text carrying a decimal part: the loop then stops at the
// separator, so 100 goes "100,00", "100,", "100" and keeps its own zeros, while 12.5 ends as
// "12,5".
QString FormatDimension(double value, QChar separator) {
    QString s = text::formatNumber(value, 2, separator);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(separator))
        s.chop(1);
    // A small negative such as -0.001 rounds to "-0,00" and would be left as "-0" after the
    // stripping.
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

namespace {

// Vertices that cannot be read are skipped, so an index here need not be the contour's own vertex
// index. Callers walk neighbouring pairs, so the closing edge is covered only when the list ends
// with its first point again.
std::vector<Point> vertices(const ModelGeometry& m, int contour) {
    std::vector<Point> out;
    const int n = ContourVertexCount(m, contour);
    for (int i = 0; i < n; ++i)
        if (const auto p = ContourVertex(m, contour, i))
            out.push_back(*p);
    return out;
}

int signOf(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

// The result does not depend on the order of the two ends. A slanted segment matches no edge below
// and yields 0.
double ConstructionDrawing::LeafCorrection(const ModelGeometry& m, double x1, double y1, double x2,
                                           double y2) const {
    const bool vertical = near(x1, x2);
    const bool horizontal = near(y1, y2);
    bool end1 = false, end2 = false;
    bool found = false;
    // Only contours numbered above the model cells are searched for an edge equal to the segment,
    // in either direction. The search goes on past a matching edge until one has exactly one end
    // on a crossed cell's boundary.
    for (int c = m.ContourCount; c >= m.ModelCellCount + 1 && !found; --c) {
        const auto v = vertices(m, c);
        for (std::size_t k = 0; k + 1 < v.size(); ++k) {
            const Point a = v[k], b = v[k + 1];
            bool match = false;
            if (vertical && near(a.X, b.X) && near(a.X, x1))
                match =
                    near(std::min(a.Y, b.Y), std::min(y1, y2)) && near(std::max(a.Y, b.Y), std::max(y1, y2));
            else if (horizontal && near(a.Y, b.Y) && near(a.Y, y1))
                match =
                    near(std::min(a.X, b.X), std::min(x1, x2)) && near(std::max(a.X, b.X), std::max(x1, x2));
            if (!match)
                continue;
            // Each matching edge is judged afresh, so ends found for an earlier one do not carry
            // over.
            end1 = end2 = false;
            for (int cc = m.ModelCellCount; cc >= 1; --cc) {
                if (m.FixedAllowed[cc] != 0)
                    continue;
                const auto w = vertices(m, cc);
                for (std::size_t j = 0; j + 1 < w.size(); ++j) {
                    const Point p = w[j], q = w[j + 1];
                    // Only the coordinate along the segment is compared, so a parallel edge counts
                    // wherever it lies across it. With a crossed cell's edge from 0 to 1200 and a
                    // segment from 0 to 600, the start is met and the end is not, which makes it a
                    // leaf width.
                    if (vertical && near(p.X, q.X)) {
                        end1 = end1 || near(p.Y, y1) || near(q.Y, y1);
                        end2 = end2 || near(p.Y, y2) || near(q.Y, y2);
                    } else if (!vertical && horizontal && near(p.Y, q.Y)) {
                        end1 = end1 || near(p.X, x1) || near(q.X, x1);
                        end2 = end2 || near(p.X, x2) || near(q.X, x2);
                    }
                }
            }
            if (end1 != end2) {
                found = true;
                break;
            }
        }
    }
    // Both ends met means a full cell width, neither means no crossed cell is involved, and no
    // match leaves both false: none of these has a correction.
    if (end1 == end2)
        return 0;
    // From the boundary of a crossed cell to its shtulp line: the pane offset of what it starts at.
    double correction = profile.FramePar4;
    bool onFrame1 = false, onFrame2 = false;
    // Contours from CurveLow up to 0 are the frame's. An end counts only when it coincides with
    // one of their vertices, not when it lies somewhere along an edge.
    for (int c = m.CurveLow; c <= 0; ++c)
        for (const Point& p : vertices(m, c)) {
            onFrame1 = onFrame1 || samePt(p, {x1, y1});
            onFrame2 = onFrame2 || samePt(p, {x2, y2});
        }
    if (!onFrame1 && !onFrame2) {
        correction = profile.MullionPar4;
    } else {
        const ThresholdLineRecord& t = m.ThresholdLine;
        const Segment threshold{t.X1, t.Y1, t.X2, t.Y2};
        const bool t1 = t.isSet() && Online(threshold, Point{x1, y1});
        const bool t2 = t.isSet() && Online(threshold, Point{x2, y2});
        // Exactly one end on the threshold means the segment starts from it. With both ends on it
        // the segment runs along the threshold, and the frame offset stays.
        if (t1 != t2)
            correction = t.isSet() ? profile.ThresholdPar4 : profile.FramePar4;
    }
    return correction;
}

// The end points are parameters by value and may be swapped below to follow a cell edge;
// everything after that, from the side of the line to the text angle, uses the swapped ends.
void ConstructionDrawing::outrasmer(const ModelGeometry& m, DrawCanvas& canvas, int fontSize, double x1,
                                    double y1, double x2, double y2, double value, double offset,
                                    const QColor& colour, bool outerOnly, bool drawLines) const {
    // A segment without length has to stop here, since its length is a divisor further down.
    if ((near(x1, x2) && near(y1, y2)) || near(value, 0))
        return;
    const double correction = LeafCorrection(m, x1, y1, x2, y2);

    int shared = 0;
    // The comparison accepts both directions, so it still works after a swap. When two cells share
    // the edge, the lower-numbered one is visited last and decides the side of the dimension.
    for (int c = m.ContourCount; c >= 1; --c) {
        if (m.FixedAllowed[c] == 0)
            continue;
        const auto v = vertices(m, c);
        for (std::size_t k = 0; k + 1 < v.size(); ++k) {
            const Point a = v[k], b = v[k + 1];
            const bool same = samePt(a, {x1, y1}) && samePt(b, {x2, y2});
            const bool reversed = samePt(a, {x2, y2}) && samePt(b, {x1, y1});
            if (same || reversed) {
                ++shared;
                x1 = a.X;
                y1 = a.Y;
                x2 = b.X;
                y2 = b.Y;
            }
        }
    }
    if (outerOnly && shared > 1)
        return;

    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Turns the pixel offset into a factor for the model-unit normal (dy, -dx). For dx = 100, dy =
    // 0, scale 2 and offset 20, k is 0.1 and the line moves 10 units up, which is 20 pixels.
    const double k = offset / len / DrawScale;
    const Point p1{x1 + k * dy, y1 - k * dx}, p2{x2 + k * dy, y2 - k * dx};
    const auto px = [this](Point p) {
        return QPoint(static_cast<int>(std::nearbyint(p.X * DrawScale)) + DrawOffsetX,
                      static_cast<int>(std::nearbyint(p.Y * DrawScale)) + DrawOffsetY);
    };
    // The arrowhead leg is added in pixels after scaling, so arrowheads keep their size at every
    // drawing scale.
    const auto stroke = [&](Point from, double sx, double sy) {
        canvas.drawLine(px(from),
                        QPoint(static_cast<int>(std::nearbyint(from.X * DrawScale + sx)) + DrawOffsetX,
                               static_cast<int>(std::nearbyint(from.Y * DrawScale + sy)) + DrawOffsetY));
    };
    canvas.setPen(CanvasPen{colour, 1, Qt::SolidLine});
    if (drawLines) {
        canvas.drawLine(px(p1), px(p2));
        canvas.drawLine(px({x1, y1}), px(p1));
        canvas.drawLine(px({x2, y2}), px(p2));
        if (k * dx != 0) {
            // The sign makes both arrowheads open inwards, towards the middle of the line,
            // whichever way the segment runs. Slanted dimensions get these horizontal arrowheads
            // too.
            const double s = 7 * (signOf(dx) != 0 ? signOf(dx) : 1);
            stroke(p1, s, 3);
            stroke(p1, s, -3);
            stroke(p2, -s, -3);
            stroke(p2, -s, 3);
        } else {
            const double s = 7 * (signOf(dy) != 0 ? signOf(dy) : 1);
            stroke(p1, 3, s);
            stroke(p1, -3, s);
            stroke(p2, 3, -s);
            stroke(p2, -3, -s);
        }
    }

    QString text = FormatDimension(value, DecimalSeparator);
    // A value of 600 with a correction of 20 reads "600 (580)".
    if (DimensionOption && correction != 0)
        text += QStringLiteral(" (") + FormatDimension(value - correction, DecimalSeparator) + u')';
    if (value == -1)
        text = QStringLiteral(" ? ");

    // The clamp keeps a quotient just beyond 1 through rounding from turning acos into NaN. The
    // angle is in whole degrees, counted anticlockwise on the screen.
    double angle = std::nearbyint(std::acos(std::clamp(dx / len, -1.0, 1.0)) * 180 / kPi);
    // acos cannot tell up from down; as y grows downwards, y1 < y2 is a descending line and takes
    // the mirrored angle.
    if (y1 < y2)
        angle = 360 - angle;
    while (angle < -90)
        angle += 180;
    // Half turns keep the text from standing on its head: a line going down gives 270 and ends at
    // 90, as does one going up, and a line going left turns from 180 to 0.
    while (angle > 90)
        angle -= 180;
    const QSize extent = canvas.textExtent(text);
    const double a = angle * kPi / 180;
    // tx and ty span the diagonal of the turned box, ty counted upwards; half of each is taken off
    // the middle of the line to get the text's starting corner. A 40 x 12 text at 90 degrees
    // starts 6 pixels left of the middle and 20 below it.
    const double tx = extent.width() * std::cos(a) + extent.height() * std::sin(a);
    const double ty = extent.width() * std::sin(a) - extent.height() * std::cos(a);
    DrawFont turned;
    turned.Size = fontSize;
    turned.Angle = static_cast<int>(std::nearbyint(angle * 10));
    canvas.setFont(turned);
    int x = static_cast<int>(std::nearbyint((p1.X + p2.X) * DrawScale)) / 2 + DrawOffsetX -
            static_cast<int>(std::nearbyint(tx)) / 2;
    int y = static_cast<int>(std::nearbyint((p1.Y + p2.Y) * DrawScale)) / 2 + DrawOffsetY +
            static_cast<int>(std::nearbyint(ty)) / 2;
    // The corners of the turned text box, relative to its top-left corner (y downwards). The text is
    // measured again in the size it is written in: the canvas font it was centred with may still be
    // smaller (the first dimension of a picture), and its ground and margins must fit the number.
    const QSize written = canvas.textExtent(text);
    const double ca = std::cos(a), sa = std::sin(a);
    const double w = written.width(), h = written.height();
    const QPointF corners[4] = {
        {0, 0}, {w * ca, -w * sa}, {w * ca + h * sa, -w * sa + h * ca}, {h * sa, h * ca}};
    // Zero is a valid start for all four, because the first corner is the origin itself.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const QPointF& c : corners) {
        minX = std::min(minX, c.x()), maxX = std::max(maxX, c.x());
        minY = std::min(minY, c.y()), maxY = std::max(maxY, c.y());
    }
    // Texts near the picture's edges (the bottom and left dimensions) are moved in, not cut off.
    const QSize area = canvas.area();
    if (!area.isEmpty()) {
        // An upright text 40 wide in a 660-wide area may start from 0 to 619. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp does not allow; a
        // text larger than the area then keeps its left edge inside.
        x = std::clamp(x, static_cast<int>(std::ceil(-minX)),
                       std::max(static_cast<int>(std::ceil(-minX)),
                                area.width() - 1 - static_cast<int>(std::ceil(maxX))));
        y = std::clamp(y, static_cast<int>(std::ceil(-minY)),
                       std::max(static_cast<int>(std::ceil(-minY)),
                                area.height() - 1 - static_cast<int>(std::ceil(maxY))));
    }
    if (drawLines) {
        // A white ground under the text, so the dimension line does not run through the number.
        const CanvasPen linePen = canvas.pen();
        // Pen and brush are put back after the ground is filled, so the white does not leak into
        // what the caller draws next. The ground must come after the dimension line and before the
        // text.
        const QColor brush = canvas.brush();
        canvas.setPen(CanvasPen{Qt::white, 1, Qt::SolidLine});
        canvas.setBrush(Qt::white);
        std::vector<QPoint> ground;
        for (const QPointF& c : corners)
            ground.emplace_back(x + static_cast<int>(std::nearbyint(c.x())),
                                y + static_cast<int>(std::nearbyint(c.y())));
        canvas.drawPolygon(ground);
        canvas.setBrush(brush);
        canvas.setPen(linePen);
    }
    canvas.drawText({x, y}, text);
    // Later text on the canvas stays upright.
    canvas.setFont(DrawFont{fontSize, 0});
}

} // namespace drawing
