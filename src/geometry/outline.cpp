/*
 * Turns the sizes of a rectangle, balcony block, polygon, arch or circle into the frame contours
 * of a model. Each Create function runs its builder on a copy of the model and puts the copy in
 * place only when the builder succeeds. A builder has its sizes checked, calls startOutline for
 * the scale and empty editor tables, adds segments and nodes in millimetres, and then lets
 * outlineToFrame find the contours. The scale has to be set first, because AddSegment, AddNode and
 * setThreshold divide by it. Refused sizes and an outline that does not close are reported as
 * EGeometryInput.
 */
#include "geometry/outline.h"

#include "geometry/cellfinder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace geometry {

namespace {

// The largest extent of a construction gets this length: 1600 mm gives a scale of 10 mm per unit.
constexpr double LongestSide = 160; // model units

void requireFinite(double v) {
    if (!std::isfinite(v)) {
        throw EGeometryInput("Размер не является числом");
    }
}

// `what` names the size: "Ширина" gives "Ширина должна быть больше нуля".
void requirePositive(double v, const std::string& what, const char* must = "должна") {
    // Infinity would pass the comparison below, so it is refused here together with NaN.
    requireFinite(v);
    if (!(v > 0)) {
        throw EGeometryInput(what + " " + must + " быть больше нуля");
    }
}

// Replaces the outline: a fresh scale and empty editor tables with their ID counters restarted.
void startOutline(ModelGeometry& m, double largest) {
    const double scale = largest / LongestSide;
    // Even positive sizes can fail here: a tiny one may underflow to a scale of 0, and a sum of
    // huge ones may overflow to infinity.
    if (!(scale > 0) || !std::isfinite(scale)) {
        throw EGeometryInput("Размеры конструкции вне допустимого диапазона");
    }
    m.ModelScale = scale;
    m.ClearEditorTables();
}

// Finds the cells of the bare outline and moves them to the frame entries: only cell 1 for a
// single-contour shape, every cell for the shapes made of parts.
void outlineToFrame(ModelGeometry& m, bool everyCell) {
    // Cleared first, so that a zero after FindUgols means that no closed contour was found.
    m.ModelCellCount = 0;
    FindUgols(m);
    if (m.ModelCellCount == 0) {
        throw EGeometryInput("Контур конструкции не замкнут: проверьте точки и радиусы");
    }
    if (!everyCell) {
        // The count is cut before the move, so further cells of a single-contour shape do not
        // become frame entries.
        m.ModelCellCount = 1;
    }
    MoveCellsToFrame(m);
    // The contours now belong to the frame, and the model is left with no glazing cells counted.
    m.ModelCellCount = 0;
}

void setThreshold(ModelGeometry& m, double x1, double y1, double x2, double y2, int flag) {
    // Takes millimetres and stores model units, so it may only run after startOutline.
    m.ThresholdLine = {x1 / m.ModelScale, y1 / m.ModelScale, x2 / m.ModelScale, y2 / m.ModelScale, flag};
}

// The larger extent gets `larger` pixels, the other 480 x smaller / larger + `margin`; equal
// extents keep the picture as it is.
QSize proportionalPicture(double width, double height, int larger, int margin, QSize picture) {
    // For 1000 x 500 with `larger` 540 and `margin` 60 the result is 540 x 300. The test for equal
    // extents is exact.
    if (width == height) {
        return picture;
    }
    if (width > height) {
        return {larger, RoundToInt(480 * height / width) + margin};
    }
    return {RoundToInt(480 * width / height) + margin, larger};
}

// Four edges clockwise from the top-left corner and the four corner nodes.
void addBox(ModelGeometry& m, double x, double w, double h) {
    m.AddSegment(x, 0, x + w, 0, 0);
    m.AddSegment(x + w, 0, x + w, h, 0);
    m.AddSegment(x + w, h, x, h, 0);
    m.AddSegment(x, h, x, 0, 0);
    m.AddNode(x, 0);
    m.AddNode(x + w, 0);
    m.AddNode(x + w, h);
    m.AddNode(x, h);
}

QSize buildRectangle(ModelGeometry& m, const RectangleSizes& s) {
    requirePositive(s.Width, "Ширина");
    requirePositive(s.Height, "Высота");
    const double w = s.Width, h = s.Height;
    startOutline(m, std::max(w, h));
    // The same 3 pixels per unit as in the drawing, plus 60 for margins: 1600 x 800 mm has scale
    // 10 and gives 540 x 300 pixels.
    const QSize picture(RoundToInt(w / m.ModelScale) * 3 + 60, RoundToInt(h / m.ModelScale) * 3 + 60);
    setThreshold(m, 0, h, w, h, 0);
    m.AddSegment(0, 0, w, 0, 0);
    m.AddSegment(w, 0, w, h, 0);
    m.AddSegment(w, h, 0, h, 0);
    m.AddSegment(0, h, 0, 0, 0);
    m.AddNode(0, 0);
    m.AddNode(w, 0);
    m.AddNode(w, h);
    m.AddNode(0, h);
    outlineToFrame(m, false);
    return picture;
}

QSize buildBalcony(ModelGeometry& m, const BalconySizes& s, QSize picture) {
    requirePositive(s.DoorWidth, "Ширина двери");
    requirePositive(s.DoorHeight, "Высота двери");
    // An absent window counts as 0 x 0, so the offsets below need no separate cases, and its
    // entered sizes are neither checked nor used.
    const double lw = s.hasLeft() ? s.LeftWidth : 0, lh = s.hasLeft() ? s.LeftHeight : 0;
    const double rw = s.hasRight() ? s.RightWidth : 0, rh = s.hasRight() ? s.RightHeight : 0;
    if (s.hasLeft()) {
        requirePositive(lw, "Ширина левого окна");
        requirePositive(lh, "Высота левого окна");
    }
    if (s.hasRight()) {
        requirePositive(rw, "Ширина правого окна");
        requirePositive(rh, "Высота правого окна");
    }
    const double dw = s.DoorWidth, dh = s.DoorHeight;
    // Both 1 mm gaps are counted even when a window is absent. With widths 600, 700 and 800 the
    // door spans 601 to 1301, the right window 1302 to 2102, and w is 2102.
    const double w = lw + dw + rw + 2;
    const double h = std::max({dh, rh, lh});
    startOutline(m, std::max(w, h));
    const QSize newPicture = proportionalPicture(w, h, 540, 60, picture);
    // Parts side by side, tops at 0, 1 mm apart so that each stays a cell of its own.
    if (s.hasLeft()) {
        addBox(m, 0, lw, lh);
    }
    addBox(m, lw + 1, dw, dh);
    if (s.hasRight()) {
        addBox(m, lw + dw + 2, rw, rh);
    }
    // The threshold runs along the bottom of the door only, not under the windows.
    setThreshold(m, lw + 1, dh, lw + 1 + dw, dh, s.hasRight() ? 1 : 0);
    outlineToFrame(m, true);
    return newPicture;
}

} // namespace

// Works in the entered millimetres with y pointing up, and changes no model. P1 to P4 run top
// left, bottom left, bottom right, top right; the intermediate points run along the top from P1
// towards P4. Vertices alone are not enough, because an arc can bulge past them, so each curved
// edge widens the box too. The values are not checked here; buildPolygon does that before calling.
PolygonExtents GetGabars(const PolygonSizes& s) {
    std::vector<Point> points{s.P1, s.P2, s.P3, s.P4};
    for (const PolygonPoint& p : s.Intermediate) {
        points.push_back({p.X, p.Y});
    }
    Box box{points.front().X, points.front().Y, points.front().X, points.front().Y};
    for (const Point& p : points) {
        box.MinX = std::min(box.MinX, p.X);
        box.MaxX = std::max(box.MaxX, p.X);
        box.MinY = std::min(box.MinY, p.Y);
        box.MaxY = std::max(box.MaxY, p.Y);
    }
    // Radii change sign here because y points up; each arc is the one the outline draws.
    const auto widen = [&box](double r, Point a, Point b) {
        if (r != 0) {
            GetArcExtents(box, -r, a, b, 0);
        }
    };
    widen(s.LeftRadius, s.P1, s.P2);
    widen(s.RightRadius, s.P3, s.P4);
    widen(s.BottomRadius, s.P2, s.P3);
    const auto& in = s.Intermediate;
    if (in.empty()) {
        widen(s.TopRadius, s.P4, s.P1);
    } else {
        const auto n = in.size();
        for (std::size_t k = 0; k + 1 < n; ++k) {
            // Drawn left to right with -R(k) in the outline, so right to left with +R(k) here.
            widen(in[k].R, {in[k + 1].X, in[k + 1].Y}, {in[k].X, in[k].Y});
        }
        // TopRadius belongs to the stretch next to P1, and the radius of each intermediate point
        // to the stretch after it, so the last one reaches P4.
        widen(in[n - 1].R, s.P4, {in[n - 1].X, in[n - 1].Y});
        widen(s.TopRadius, {in[0].X, in[0].Y}, s.P1);
    }
    return {box.MinX, box.MaxX, box.MinY, box.MaxY};
}

namespace {

QSize buildPolygon(ModelGeometry& m, const PolygonSizes& s, QSize picture) {
    for (const double v : {s.P1.X, s.P1.Y, s.P2.X, s.P2.Y, s.P3.X, s.P3.Y, s.P4.X, s.P4.Y, s.LeftRadius,
                           s.BottomRadius, s.RightRadius, s.TopRadius}) {
        requireFinite(v);
    }
    for (const PolygonPoint& p : s.Intermediate) {
        requireFinite(p.X);
        requireFinite(p.Y);
        requireFinite(p.R);
    }
    const PolygonExtents e = GetGabars(s);
    const double width = e.XMax - e.XMin, height = e.YMax - e.YMin;
    const double largest = std::max(width, height);
    // Zero extents would give a zero scale; catching them here allows a message that names the
    // cause.
    if (!(largest > 0) || !std::isfinite(largest)) {
        throw EGeometryInput("Все точки многоугольника совпадают: контур не может быть построен");
    }
    startOutline(m, largest);
    const QSize newPicture = proportionalPicture(width, height, 600, 120, picture);
    // Moves the top left of the extents to the origin and flips y. With XMin = 100 and YMax =
    // 2000, the point (100, 2000) becomes (0, 0) and (100, 0) becomes (0, 2000).
    const auto at = [&e](Point p) { return Point{p.X - e.XMin, e.YMax - p.Y}; };
    const auto seg = [&m](Point a, Point b, double r) { m.AddSegment(a.X, a.Y, b.X, b.Y, r); };
    const Point p1 = at(s.P1), p2 = at(s.P2), p3 = at(s.P3), p4 = at(s.P4);
    std::vector<Point> in;
    for (const PolygonPoint& p : s.Intermediate) {
        in.push_back(at({p.X, p.Y}));
    }
    seg(p1, p2, s.LeftRadius);
    seg(p2, p3, s.BottomRadius);
    seg(p3, p4, s.RightRadius);
    if (in.empty()) {
        seg(p4, p1, s.TopRadius);
    } else {
        // Reversing the direction of an edge flips the sign of its radius. The top is walked left
        // to right here, against the p4 to p1 direction of the plain case, hence the minus; the
        // last stretch starts at p4 and keeps its sign.
        seg(p1, in.front(), -s.TopRadius);
        for (std::size_t k = 0; k + 1 < in.size(); ++k) {
            seg(in[k], in[k + 1], -s.Intermediate[k].R);
        }
        seg(p4, in.back(), s.Intermediate.back().R);
    }
    for (const Point& p : {p1, p2, p3, p4}) {
        m.AddNode(p.X, p.Y);
    }
    for (const Point& p : in) {
        m.AddNode(p.X, p.Y);
    }
    outlineToFrame(m, false);
    return newPicture;
}

ArchOutline buildArch(ModelGeometry& m, const ArchSizes& s, QSize picture) {
    // Does all the checks on the sizes, so the division by `a` below cannot meet zero.
    ArchOutline out = ArchOutlineOf(s);
    const double w = s.Width;
    const double a = out.ArchHeight;
    const double h = out.RectHeight;
    const double e = out.ArchSideExtension;
    // A rise above half the width stands a half circle on straight side pieces.
    const double r = e > 0 ? w / 2 : (w * w + 4 * a * a) / (8 * a);
    if (!std::isfinite(r)) {
        throw EGeometryInput("Размеры арки вне допустимого диапазона");
    }
    startOutline(m, std::max(s.Height, w));
    out.Picture = proportionalPicture(w, s.Height, 540, 60, picture);
    if (h > 0) {
        // With a seam mullion the lower part starts 10 mm below the arch, and two short side
        // pieces bridge the gap. Without one, g is 0 and the two levels coincide.
        const double g = out.SeamMullion ? 10 : 0;
        m.AddSegment(w, a, w, a - e, 0);
        m.AddSegment(0, a, 0, a - e, 0);
        m.AddSegment(w, a - e, 0, a - e, r);
        m.AddSegment(w, a + g, w, a + h, 0);
        m.AddSegment(w, a + h, 0, a + h, 0);
        m.AddSegment(0, a + h, 0, a + g, 0);
        // Only the right hand bridging piece is marked for a dimension.
        m.AddSegment(w, a, w, a + g, 0).RASM = 1;
        m.AddSegment(0, a, 0, a + g, 0);
        setThreshold(m, 0, a + h, w, a + h, 0);
        m.AddNode(0, a);
        m.AddNode(w, a);
        m.AddNode(w, a + h);
        m.AddNode(0, a + h);
        m.AddNode(0, a + g);
        m.AddNode(w, a + g);
        outlineToFrame(m, true);
        // Lines of the previous model are dropped, so the seam becomes the first one.
        m.LineCount = 0;
        if (out.SeamMullion) {
            // Added after outlineToFrame, so the frame is found from the outline without this
            // line. The seam goes into `t1` in millimetres and into the line records in model
            // units, which is why the record divides by the scale itself.
            m.AddSegment(w, a + 10, 0, a + 10, 0);
            LineRecord seam;
            seam.X1 = w / m.ModelScale;
            seam.Y1 = (a + 10) / m.ModelScale;
            seam.X2 = 0;
            seam.Y2 = (a + 10) / m.ModelScale;
            seam.StartAngle = 90;
            seam.EndAngle = 90;
            seam.TYP = -1;
            seam.NASTVOR = 0;
            m.AppendLine(seam);
        }
        return out;
    }
    // No lower part: the arch is closed by a straight base at y = a, which also serves as the
    // threshold.
    m.AddSegment(w, a, w, a - e, 0);
    m.AddSegment(0, a, 0, a - e, 0);
    m.AddSegment(w, a - e, 0, a - e, r);
    m.AddSegment(0, a, w, a, 0);
    setThreshold(m, 0, a, w, a, 0);
    m.AddNode(0, a);
    m.AddNode(w, a);
    outlineToFrame(m, true);
    m.LineCount = 0;
    return out;
}

QSize buildCircle(ModelGeometry& m, double r) {
    requirePositive(r, "Радиус", "должен");
    startOutline(m, 2 * r);
    // Four quarter arcs, each running left to right: a negative radius bulges upwards, so the
    // upper two carry the minus sign and the lower two the plus.
    m.AddSegment(0, r, r, 0, -r);
    m.AddSegment(r, 0, 2 * r, r, -r);
    m.AddSegment(0, r, r, 2 * r, r);
    m.AddSegment(r, 2 * r, 2 * r, r, r);
    m.AddNode(0, r);
    m.AddNode(r, 0);
    m.AddNode(2 * r, r);
    m.AddNode(r, 2 * r);
    outlineToFrame(m, false);
    m.LineCount = 0;
    return {540, 540};
}

// Builds on a copy, so that a refused outline leaves the model as it was.
template <typename Build> auto onCopy(ModelGeometry& m, Build build) {
    ModelGeometry work = m;
    auto result = build(work);
    // Not reached when the builder throws. The assignment replaces the tables, so references to
    // rows of `m` taken earlier must not be used afterwards, while CalculationRunning keeps its
    // value because BusyMark ignores assignment.
    m = std::move(work);
    return result;
}

} // namespace

QSize CreateRWM(ModelGeometry& m, const RectangleSizes& sizes) {
    return onCopy(m, [&](ModelGeometry& w) { return buildRectangle(w, sizes); });
}

QSize CreateBWM(ModelGeometry& m, const BalconySizes& sizes, QSize picture) {
    return onCopy(m, [&](ModelGeometry& w) { return buildBalcony(w, sizes, picture); });
}

QSize CreateMWM(ModelGeometry& m, const PolygonSizes& sizes, QSize picture) {
    return onCopy(m, [&](ModelGeometry& w) { return buildPolygon(w, sizes, picture); });
}

// Checks the arch sizes and derives its levels without touching a model, so the same figures can
// be had before anything is built. The heights are measured in millimetres from the top of the
// construction.
ArchOutline ArchOutlineOf(const ArchSizes& s) {
    requirePositive(s.Width, "Габаритная ширина");
    requirePositive(s.Height, "Габаритная высота");
    requireFinite(s.RectHeight);
    ArchOutline out;
    out.SeamMullion = s.SeamMullion;
    double h = s.RectHeight;
    // A height of exactly 1 is taken as no lower part at all, and the seam mullion goes with it.
    if (h == 1) {
        h = 0;
        out.SeamMullion = false;
    }
    if (h < 0) {
        throw EGeometryInput("Высота окна без арки не может быть меньше нуля");
    }
    const double a = s.Height - h;
    // The radius divides by the arch height.
    if (a < 0) {
        throw EGeometryInput(QStringLiteral("Высота окна без арки (%1 мм) больше габаритной высоты (%2 мм): "
                                            "уменьшите высоту окна без арки или увеличьте габаритную высоту")
                                 .arg(h)
                                 .arg(s.Height)
                                 .toStdString());
    }
    if (!(a > 0)) {
        throw EGeometryInput(
            "Высота арки равна нулю: высота окна без арки должна быть меньше габаритной высоты");
    }
    // The radius formula squares these sizes, so finite but huge ones can still overflow.
    if (!std::isfinite(s.Width * s.Width + 4 * a * a)) {
        throw EGeometryInput("Размеры арки вне допустимого диапазона");
    }
    out.RectHeight = h;
    out.ArchHeight = a;
    // Width 1000 with an arch height of 700 gives 200 mm of straight side; up to half the width
    // there is none.
    out.ArchSideExtension = s.Width / 2 < a ? a - s.Width / 2 : 0;
    // -10 stands for no seam; otherwise the line lies 10 mm below the arch, at 710 for an arch
    // height of 700.
    out.ArchSeamMullionY = h > 0 && out.SeamMullion ? a + 10 : -10;
    return out;
}

ArchOutline CreateAWM(ModelGeometry& m, const ArchSizes& sizes, QSize picture) {
    return onCopy(m, [&](ModelGeometry& w) { return buildArch(w, sizes, picture); });
}

QSize CreateKWM(ModelGeometry& m, double radius) {
    return onCopy(m, [&](ModelGeometry& w) { return buildCircle(w, radius); });
}

} // namespace geometry
