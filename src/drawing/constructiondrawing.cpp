#include "drawing/constructiondrawing.h"

#include "drawing/drawpass.h"
#include "geometry/geometrykernel.h"
#include "geometry/modelextract.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace drawing {

using namespace geometry;

QColor ColorFromStored(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::optional<Point> byAngle(const Segment& pq, double d, double angle, Point from) {
    if (d == 0 || samePt(pq.start(), pq.end()))
        return std::nullopt;
    const double dir = std::atan2(-(pq.Y2 - pq.Y1), pq.X2 - pq.X1);
    const double theta = angle + dir;
    return Point{from.X - d * std::cos(theta), from.Y + d * std::sin(theta)};
}

Point byAngleOr(const Segment& pq, double d, double angle, Point from) {
    return byAngle(pq, d, angle, from).value_or(from);
}

Point moveToward(Point p, Point q, double d) {
    const double len = std::hypot(q.X - p.X, q.Y - p.Y);
    if (!(len > 0))
        return p;
    return {p.X + (q.X - p.X) * d / len, p.Y + (q.Y - p.Y) * d / len};
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-5;
}

bool samePt(Point a, Point b) {
    return near(a.X, b.X) && near(a.Y, b.Y);
}

QPoint DrawPass::px(Point p) const {
    return {static_cast<int>(std::nearbyint(p.X * state.DrawScale)) + state.DrawOffsetX,
            static_cast<int>(std::nearbyint(p.Y * state.DrawScale)) + state.DrawOffsetY};
}

void DrawPass::pen(const QColor& color, Qt::PenStyle style, int width) {
    canvas.setPen(CanvasPen{color, width, style});
}

void DrawPass::polygon(const std::vector<Point>& points) {
    std::vector<QPoint> pixels;
    pixels.reserve(points.size());
    for (const Point& p : points)
        pixels.push_back(px(p));
    canvas.drawPolygon(pixels);
}

std::optional<Segment> DrawPass::straightEdgeUnder(Point p) const {
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        for (int k = 0; k + 1 < n; ++k) {
            const auto a = ContourVertex(m, c, k);
            const auto b = ContourVertex(m, c, k + 1);
            const QStringList& arcs = m.ContourArcs[c];
            const double r = k < arcs.size() ? ContourValue(arcs[k]).value_or(0) : 0;
            if (!a || !b || r != 0)
                continue;
            if (Online(Segment::of(*a, *b), p) && !samePt(p, *a) && !samePt(p, *b))
                return Segment::of(*a, *b);
        }
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        const LineRecord& l = m.LineRecords[i];
        const Segment s{l.DrawX1, l.DrawY1, l.DrawX2, l.DrawY2};
        if (Online(s, p) && !samePt(p, s.start()) && !samePt(p, s.end()))
            return s;
    }
    return std::nullopt;
}

std::optional<Segment> DrawPass::edgeUnder(Point p) const {
    if (auto e = straightEdgeUnder(p))
        return e;
    return FrameArcTangentAt(m, p);
}

bool DrawPass::marked(int kind, Point a, Point b) const {
    const CutImageMark& piece = state.CutImageParams;
    if (!state.CutImageMode || piece.Kind != kind)
        return false;
    const Segment s{piece.X1, piece.Y1, piece.X2, piece.Y2};
    if (!Online(s, a, b))
        return false;
    // A mullion is marked by its ends alone; frame and sash edges also by their direction.
    return kind == 2 || GetProfType(Segment::of(a, b)) == GetProfType(s);
}

// --- Entry --------------------------------------------------------------------------------------

QImage& ConstructionDrawing::image(Image which) {
    QImage& img = images_[which];
    if (img.isNull()) {
        img = QImage(imageSize(which), QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    return img;
}

QSize ConstructionDrawing::imageSize(Image which) {
    return which == Image::Image5 ? QSize(420, 400) : QSize(660, 460);
}

void ConstructionDrawing::dropPictures() {
    images_.clear();
    lastPainted_.reset();
    RepaintOf.reset();
}

ConstructionDrawing ConstructionDrawing::stateCopy() const {
    ConstructionDrawing copy(*this);
    copy.images_.clear();
    copy.lastPainted_.reset();
    copy.RepaintOf.reset();
    copy.IsCtrlDown = nullptr;
    copy.panes = {};
    return copy;
}

namespace {

// The fill names alike, a missing one being empty as the drawing reads it; compared by their
// characters only where they do not share them.
bool sameTexts(const std::vector<QString>& a, const std::vector<QString>& b) {
    static const QString none;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QString& x = i < a.size() ? a[i] : none;
        const QString& y = i < b.size() ? b[i] : none;
        if (x.size() != y.size() || (x.constData() != y.constData() && x != y))
            return false;
    }
    return true;
}

} // namespace

bool ConstructionDrawing::drawsConstructionAlike(const ConstructionDrawing& o) const {
    // What a construction drawing reads before it has written it: its inputs, and the fitted lines
    // of a drawing before, which a sash beside a line not fitted yet in this one takes.
    return profile == o.profile && CfgImpostSizeFromSash == o.CfgImpostSizeFromSash &&
           OverallWidth == o.OverallWidth && OverallHeight == o.OverallHeight &&
           sameTexts(PaneFillMat, o.PaneFillMat) && ExpansionProfiles == o.ExpansionProfiles &&
           SpecialProfiles == o.SpecialProfiles && DecimalSeparator == o.DecimalSeparator &&
           windowSizes == o.windowSizes && WindowFontSize == o.WindowFontSize && FittedLines == o.FittedLines;
}

bool ConstructionDrawing::leftAlike(const ConstructionDrawing& o) const {
    return DrawScale == o.DrawScale && DrawOffsetX == o.DrawOffsetX && DrawOffsetY == o.DrawOffsetY &&
           DimensionOption == o.DimensionOption && SashOutlines == o.SashOutlines &&
           FittedLines == o.FittedLines && ArcImageList == o.ArcImageList;
}

const SashOutline* ConstructionDrawing::sashOutline(int cell) const {
    const auto it = SashOutlines.find(cell);
    return it == SashOutlines.end() ? nullptr : &it->second;
}

QImage& ConstructionDrawing::repaintedImage(Image which) {
    QImage& img = image(which);
    // A picture handed on (to the stored pictures, a report) shares its pixels with the image;
    // painting would copy them first only to fill them. The image takes new pixels instead.
    if (!img.isDetached())
        img = QImage(img.size(), img.format());
    return img;
}

bool ConstructionDrawing::paintsAlike(const DrawConstructionOptions& a, const DrawConstructionOptions& b) const {
    // The leaf correction changes nothing when leaf dimensions are never corrected.
    const bool leafAlike = a.flags[4] == b.flags[4] || !CfgImpostSizeFromSash;
    return a.width == b.width && a.height == b.height && a.leftMargin == b.leftMargin &&
           a.rightMargin == b.rightMargin && a.topMargin == b.topMargin && a.bottomMargin == b.bottomMargin &&
           a.fontSize == b.fontSize && a.secondFontSize == b.secondFontSize && a.flags[0] == b.flags[0] &&
           a.flags[1] == b.flags[1] && a.flags[2] == b.flags[2] && a.flags[3] == b.flags[3] && leafAlike &&
           a.barPenColour == b.barPenColour && a.fillColour == b.fillColour && a.lineFactor == b.lineFactor;
}

void ConstructionDrawing::DrawConstruction(ModelGeometry& m, Image which,
                                           const DrawConstructionOptions& options) {
    const std::optional<Image> repaintOf = std::exchange(RepaintOf, std::nullopt);
    // A held Ctrl leaves the picture as it is.
    if (IsCtrlDown && IsCtrlDown())
        return;
    // The same construction again with options that draw alike: the picture just painted is
    // taken as it is (shared until either image is painted anew).
    if (repaintOf && *repaintOf != which && !CutImageMode && lastPainted_ && lastPainted_->image == *repaintOf &&
        paintsAlike(lastPainted_->options, options)) {
        const QImage& painted = images_[*repaintOf];
        const auto current = images_.find(which);
        const QSize size = current == images_.end() || current->second.isNull() ? imageSize(which)
                                                                                : current->second.size();
        if (!painted.isNull() && painted.size() == size) {
            images_[which] = painted;
            DimensionOption = CfgImpostSizeFromSash && options.flags[4] != 0;
            return;
        }
    }
    const bool marking = CutImageMode;
    lastPainted_.reset();
    QImage& img = repaintedImage(which);
    DrawConstructionOptions o = options;
    if (o.width <= 0 || o.height <= 0) {
        o.width = img.width();
        o.height = img.height();
    }
    ImageDrawCanvas canvas(img);
    DrawConstruction(m, canvas, o);
    if (!marking)
        lastPainted_ = PaintedConstruction{which, options};
}

void ConstructionDrawing::LayOutConstruction(ModelGeometry& m, Image which, DrawConstructionOptions options) {
    const QSize size = imageSize(which);
    options.width = size.width();
    options.height = size.height();
    LayoutDrawCanvas canvas(size);
    DrawConstruction(m, canvas, options);
}

bool ConstructionDrawing::LayOutConstructionTwice(ModelGeometry& m, Image first,
                                                  const DrawConstructionOptions& a, Image second,
                                                  const DrawConstructionOptions& b) {
    // A construction drawing reads only the model, the drawing's inputs and the fitted lines of the
    // drawing before, and writes the same from them: laid out from what the first layout left, with
    // that unchanged by it, the second would leave the same again.
    // The line copies and joint flags are not read: every drawing makes them anew from the lines'
    // own ends before anything reads them (PrepareLineCopies).
    const bool alike =
        !IsCtrlDown && !CutImageMode && imageSize(first) == imageSize(second) && paintsAlike(a, b);
    std::optional<ConstructionDrawing> before;
    std::optional<ModelExtract> modelBefore;
    if (alike) {
        before = stateCopy();
        modelBefore.emplace(m);
        modelBefore->clearLineCopies();
    }
    LayOutConstruction(m, first, a);
    const auto modelAlike = [&] {
        ModelExtract after(m);
        after.clearLineCopies();
        return after == *modelBefore;
    };
    if (alike && drawsConstructionAlike(*before) && modelAlike()) {
        DimensionOption = CfgImpostSizeFromSash && b.flags[4] != 0;
        return false;
    }
    LayOutConstruction(m, second, b);
    return true;
}

void ConstructionDrawing::LayOutWindow(const ModelGeometry& m, Image which) {
    LayoutDrawCanvas canvas(imageSize(which));
    DrawWindow(m, canvas);
}

void ConstructionDrawing::DrawConstruction(ModelGeometry& m, DrawCanvas& canvas,
                                           const DrawConstructionOptions& given) {
    // The mark is for this drawing only, however it ends.
    struct ClearMark {
        bool& mode;
        ~ClearMark() { mode = false; }
    } clearMark{CutImageMode};
    DrawConstructionOptions o = given;
    if (o.secondFontSize == 0)
        o.secondFontSize = o.fontSize;
    if (IsCtrlDown && IsCtrlDown())
        return;
    ArcImageList.clear();
    // The calculation reads the line copies even when nothing can be drawn.
    PrepareLineCopies(m);
    DimensionOption = CfgImpostSizeFromSash && o.flags[4] != 0;
    canvas.setBrush(Qt::white);
    canvas.fill(Qt::white);
    if (m.ModelType == 2) {
        o.leftMargin *= 2;
        o.rightMargin *= 2;
        o.topMargin *= 2;
        o.bottomMargin *= 2;
    }
    const int freeW = o.width - o.leftMargin - o.rightMargin;
    const int freeH = o.height - o.topMargin - o.bottomMargin;
    // A free area of no size cannot take a drawing.
    if (freeW <= 0 || freeH <= 0)
        return;
    double width = OverallWidth, height = OverallHeight;
    if (width == 0 && height == 0) {
        double maxX = 0, maxY = 0;
        for (int c = m.CurveLow; c <= 0; ++c)
            for (int i = 0; i < ContourVertexCount(m, c); ++i)
                if (const auto p = ContourVertex(m, c, i)) {
                    maxX = std::max(maxX, p->X);
                    maxY = std::max(maxY, p->Y);
                }
        width = maxX * m.ModelScale;
        height = maxY * m.ModelScale;
    }
    const double sx = width / freeW;
    const double sy = height / freeH;
    const double s = sx > sy ? sx : sy;
    if (s == 0 || !(m.ModelScale > 0))
        return;
    DrawScale = m.ModelScale / s;
    DrawOffsetX = o.leftMargin;
    DrawOffsetY = o.topMargin;

    DrawFont font;
    font.Size = o.fontSize;
    canvas.setFont(font);
    DrawPass pass{*this, m, canvas, o, ColorFromStored(o.barPenColour), ColorFromStored(o.fillColour)};
    pass.drawBars();
    pass.drawFrameContours();
    pass.prepareImpostLines(0);
    pass.drawSashes();
    pass.prepareImpostLines(1);
    pass.drawLabels();
    pass.drawAddProfiles();
    if (o.flags[0])
        pass.drawDimensions();
}

// --- Short stages -------------------------------------------------------------------------------

void DrawPass::drawBars() {
    pen(barPen);
    canvas.setBrush(Qt::white);
    for (int i = m.ShprossCount; i >= 1; --i) {
        const ShprossLine& b = m.ShprossLines[i];
        const Segment line{b.X1, b.Y1, b.X2, b.Y2};
        const double half = b.Width / scale() / 2;
        // A bar of no width or length has no band.
        const auto a1 = byAngle(line, half, -kPi / 2, line.end());
        const auto a2 = byAngle(line, half, kPi / 2, line.end());
        const auto b1 = byAngle(line, half, kPi / 2, line.start());
        const auto b2 = byAngle(line, half, -kPi / 2, line.start());
        if (a1 && a2 && b1 && b2)
            polygon({*a1, *a2, *b1, *b2});
    }
}

void DrawPass::drawFrameContours() {
    const double fw = state.profile.FramePar5;
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        if (n < 3)
            continue;
        std::vector<Point> v(n);
        std::vector<double> r(n, 0);
        bool complete = true;
        for (int i = 0; i < n; ++i) {
            const auto p = ContourVertex(m, c, i);
            if (!p) {
                complete = false;
                break;
            }
            v[i] = *p;
            const QStringList& arcs = m.ContourArcs[c];
            r[i] = i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0;
        }
        if (!complete)
            continue;
        struct Corner {
            Point vertex, inner, strip;
            double incomingR = 0;
        };
        std::vector<Corner> corners(n);
        for (int i = 0; i < n; ++i) {
            const int ip = i == 0 ? n - 2 : i - 1;
            const int is = i + 1 > n - 1 ? 1 : i + 1;
            Point pred = v[ip], succ = v[is];
            const double outR = r[i];
            const double inR = r[ip];
            // Where a straight side runs on smoothly into the arc (a half circle's springing) the
            // band's inner line only touches the shrunk arc, and rounding decides whether the
            // correction finds the crossing: without one the arc leaves along its tangent, never
            // towards the chord's far end, which would mitre the band at 45 degrees.
            if (outR != 0) {
                if (auto a = CorrectXYinArc(scale(), pred, v[i], succ, outR, fw, fw)) {
                    succ = a->Result;
                } else {
                    const Point t = ArcTangent(v[i], succ, outR, v[i]);
                    if (t.X != 0 || t.Y != 0)
                        succ = {v[i].X + t.X, v[i].Y + t.Y};
                }
            }
            if (inR != 0) {
                if (auto a = CorrectXYinArcR(scale(), succ, pred, v[i], inR, fw, fw)) {
                    pred = a->Result;
                } else {
                    const Point t = ArcTangent(pred, v[i], inR, v[i]);
                    if (t.X != 0 || t.Y != 0)
                        pred = {v[i].X - t.X, v[i].Y - t.Y};
                }
            }
            const double u =
                AngleBetweenLines(Segment::of(pred, v[i]), Segment::of(v[i], succ)) * kPi / 180 + kPi;
            const double sinHalf = std::fabs(std::sin(u / 2));
            Corner& k = corners[i];
            k.vertex = v[i];
            k.incomingR = i == 0 ? 0 : r[i - 1];
            if (sinHalf > 1e-9) {
                k.inner = byAngleOr(Segment::of(pred, v[i]), fw / scale() / sinHalf, u / 2, v[i]);
                k.strip = byAngleOr(Segment::of(pred, v[i]), (fw + 20) / scale() / sinHalf, u / 2, v[i]);
            } else {
                k.inner = k.strip = v[i];
            }
        }
        for (int i = 0; i + 1 < n; ++i) {
            const Corner& a = corners[i];
            const Corner& b = corners[i + 1];
            if (b.incomingR != 0) {
                drawArchedEdge(a.vertex, b.vertex, a.inner, b.inner, a.strip, b.strip, b.incomingR);
                continue;
            }
            canvas.setBrush(Qt::white);
            pen(fillPen);
            polygon({a.inner, b.inner, b.strip, a.strip});
            pen(barPen);
            if (marked(1, a.vertex, b.vertex))
                canvas.setBrush(Qt::black);
            polygon({a.vertex, b.vertex, b.inner, a.inner});
        }
    }
}

void DrawPass::drawLabels() {
    const int last = std::max(m.ModelCellCount, m.ContourCount);
    for (int k = 1; k <= last; ++k) {
        const bool fixedAllowed = m.FixedAllowed[k] == 1;
        if (!((fixedAllowed && options.flags[1]) || (!fixedAllowed && options.flags[2])))
            continue;
        const int n = ContourVertexCount(m, k);
        if (n < 2)
            continue;
        double cx = 0, cy = 0;
        bool complete = true;
        for (int i = 0; i < n - 1; ++i) {
            const auto p = ContourVertex(m, k, i);
            if (!p) {
                complete = false;
                break;
            }
            cx += p->X;
            cy += p->Y;
        }
        if (!complete)
            continue;
        cx /= n - 1;
        cy /= n - 1;
        if (n == 3) {
            // A cell of two edges, like the part of an arch above its chord: off the chord.
            const QStringList& arcs = m.ContourArcs[k];
            for (int i = 0; i < 2; ++i) {
                const double r = i < arcs.size() ? ContourValue(arcs[i]).value_or(0) : 0;
                if (r == 0)
                    continue;
                const auto a = ContourVertex(m, k, i);
                const auto b = ContourVertex(m, k, i + 1);
                if (!a || !b)
                    continue;
                const double sx = r >= 0 ? 1 : -1;
                const double sy = b->X - a->X >= 0 ? -1 : 1;
                cy = cy - sy * (sx * 20) / 3;
            }
        }
        const QString fill =
            k < static_cast<int>(state.PaneFillMat.size()) ? state.PaneFillMat[k] : QString();
        if (options.flags[3] && fill.contains(u'p')) {
            static constexpr double hatch[5][4] = {
                {-10, -10, 10, 10}, {-8, -13, 8, 3}, {-4, -14, 4, -6}, {-8, -3, 8, 13}, {-4, 6, 4, 14}};
            for (const auto& h : hatch) {
                canvas.drawLine(px(cx + h[0], cy + h[1]), px(cx + h[2], cy + h[3]));
                canvas.drawLine(px(cx - h[0], cy + h[1]), px(cx - h[2], cy + h[3]));
            }
        }
        const QString text = QString::number(k) + fill;
        const QSize extent = canvas.textExtent(text);
        const QPoint centre = px(cx, cy);
        canvas.drawText({centre.x() - extent.width() / 2, centre.y() - extent.height() / 2}, text);
    }
}

void DrawPass::drawAddProfiles() {
    const auto band = [this](const AddProfileLine& p, double mm) {
        if (!p.Used)
            return;
        const Segment line{p.X1, p.Y1, p.X2, p.Y2};
        const Segment reversed{p.X2, p.Y2, p.X1, p.Y1};
        const double w = mm / scale();
        const auto a = byAngle(line, w, -kPi / 2, line.end());
        const auto b = byAngle(reversed, w, kPi / 2, line.start());
        if (!a || !b)
            return;
        pen(barPen);
        canvas.setBrush(barPen);
        polygon({line.start(), line.end(), *a, *b});
        canvas.setBrush(Qt::white);
    };
    for (const auto& p : state.ExpansionProfiles)
        band(p, 15);
    for (const auto& p : state.SpecialProfiles)
        band(p, 10);
}

// --- Line copies --------------------------------------------------------------------------------

void PrepareLineCopies(ModelGeometry& m) {
    UpdateImpParams(m);
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        l.DrawX1 = l.X1;
        l.DrawY1 = l.Y1;
        l.DrawX2 = l.X2;
        l.DrawY2 = l.Y2;
        l.DrawStartAngle = l.StartAngle;
        l.DrawEndAngle = l.EndAngle;
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        const Segment self{l.X1, l.Y1, l.X2, l.Y2};
        // GetOnLine skips a carrier whose end is the point itself, so the line never finds itself.
        auto onCarrier = [&](Point p) {
            const auto carrier = GetOnLine(m, p);
            if (!carrier)
                return p;
            return GetLinesXY(self, *carrier).value_or(p);
        };
        const Point s = onCarrier({l.X1, l.Y1});
        const Point e = onCarrier({l.X2, l.Y2});
        // An end on an arc meets the arc's tangent there, whatever angle the line record holds.
        if (const auto t = FrameArcTangentAt(m, {l.X1, l.Y1}))
            l.DrawStartAngle = CrossingAngle(self, *t);
        if (const auto t = FrameArcTangentAt(m, {l.X2, l.Y2}))
            l.DrawEndAngle = CrossingAngle(self, *t);
        l.CalcX1 = s.X;
        l.CalcY1 = s.Y;
        l.CalcX2 = e.X;
        l.CalcY2 = e.Y;
    }
}

} // namespace drawing
