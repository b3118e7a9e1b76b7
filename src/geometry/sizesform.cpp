/*
 * Holds the sizes typed for five construction shapes, checks them as they arrive and turns the
 * active shape into a model or a small preview. Typed text is parsed, tested against the field's
 * range and stored, for the plain fields through the mapping in slot(). accept() hands the stored
 * sizes to the builder of the active tab and completes the model only if that builder does not
 * throw. Except for the circle, previews come from the same sizes: previewShape() lists points and
 * edges in millimetres, which previewSize() and drawPreview() scale alike.
 */
#include "geometry/sizesform.h"

#include "geometry/arcdrawing.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

const std::vector<int> AllTabs{TabRectangle, TabBalcony, TabPolygon, TabArch, TabCircle};

// At least one bound must be set, because the last line reads Max unconditionally; setField()
// calls this only after a bound was violated.
QString rangeMessage(const FieldRange& r) {
    const auto num = [](double v) { return text::formatNumber(v); };
    if (r.Min && r.Max) {
        return QStringLiteral("Значение должно быть от %1 до %2").arg(num(*r.Min), num(*r.Max));
    }
    if (r.Min) {
        return QStringLiteral("Значение должно быть не меньше %1").arg(num(*r.Min));
    }
    return QStringLiteral("Значение должно быть не больше %1").arg(num(*r.Max));
}

std::optional<double> parseTyped(const QString& typed, QString& message) {
    const auto v = text::parseNumber(typed);
    // Infinities and NaN are refused here, since range comparisons would let NaN through and the
    // unbounded polygon fields would accept both.
    if (!v || !std::isfinite(*v)) {
        message = QStringLiteral("\"%1\" не является числом").arg(typed.trimmed());
        return std::nullopt;
    }
    return v;
}

// An edge of a preview in millimetres, y downwards.
struct PreviewEdge {
    Point a, b;
    // 0 draws a straight edge. The sign picks the side of the bulge relative to the direction from
    // a to b, so swapping the ends and negating r leaves the arc in place.
    double r = 0;
};

struct PreviewShape {
    double Width = 0, Height = 0;
    std::vector<Point> Points;
    std::vector<PreviewEdge> Edges;
};

void addBox(PreviewShape& s, double x, double w, double h) {
    const Point p[4] = {{x, 0}, {x + w, 0}, {x + w, h}, {x, h}};
    for (int k = 0; k < 4; ++k) {
        s.Points.push_back(p[k]);
        s.Edges.push_back({p[k], p[(k + 1) % 4], 0});
    }
}

} // namespace

SizesFormState::SizesFormState() : visible_(AllTabs) {
    values_.Rectangle = {1000, 1000};
    BalconySizes& b = values_.Balcony;
    b.Windows = BalconyWindows::Right;
    b.LeftHeight = 1400;
    b.LeftWidth = 1200;
    b.RightHeight = 1400;
    b.RightWidth = 1200;
    b.DoorHeight = 2100;
    b.DoorWidth = 700;
    PolygonSizes& p = values_.Polygon;
    p.P1 = {0, 1000};
    p.P2 = {0, 0};
    p.P3 = {500, 0};
    p.P4 = {500, 500};
    // Width, height, height without the arch, seam mullion. The remaining 600 is half the width,
    // which makes the default arch exactly a half circle.
    values_.Arch = {1200, 1500, 900, true};
    values_.CircleRadius = 500;
}

bool SizesFormState::tabVisible(int tag) const {
    return std::find(visible_.begin(), visible_.end(), tag) != visible_.end();
}

std::vector<int> SizesFormState::visibleTabs() const {
    return visible_;
}

bool SizesFormState::setActiveTab(int tag) {
    if (!tabVisible(tag)) {
        return false;
    }
    activeTab_ = tag;
    return true;
}

// Narrows the form to the tab of the given model type. For a balcony block the window choice is
// taken over and locked unless the batch may change sides; while it is locked, setBalconyWindows()
// has no effect. With neither flag set the previous choice stays.
void SizesFormState::SetByModelTIP(int modelType, bool zleft, bool zright, bool batchChangesSides) {
    if (std::find(AllTabs.begin(), AllTabs.end(), modelType) == AllTabs.end()) {
        // A type without a tab (a partition) keeps every tab rather than showing none.
        return;
    }
    visible_ = {modelType};
    activeTab_ = modelType;
    if (modelType == TabBalcony && !batchChangesSides) {
        balconyWindowsEnabled_ = false;
        if (zleft && zright) {
            values_.Balcony.Windows = BalconyWindows::Both;
        } else if (zleft) {
            values_.Balcony.Windows = BalconyWindows::Left;
        } else if (zright) {
            values_.Balcony.Windows = BalconyWindows::Right;
        }
    }
}

// Writable place behind a field, shared by value() and setField() so that reading and writing use
// one mapping. The point count has no stored number of its own; for it the reference goes to
// scratch_, where a write has no effect on the sizes.
double& SizesFormState::slot(SizesField f) {
    PolygonSizes& p = values_.Polygon;
    BalconySizes& b = values_.Balcony;
    switch (f) {
    case SizesField::RWidth:
        return values_.Rectangle.Width;
    case SizesField::RHeight:
        return values_.Rectangle.Height;
    case SizesField::BLeftHeight:
        return b.LeftHeight;
    case SizesField::BLeftWidth:
        return b.LeftWidth;
    case SizesField::BRightHeight:
        return b.RightHeight;
    case SizesField::BRightWidth:
        return b.RightWidth;
    case SizesField::BDoorHeight:
        return b.DoorHeight;
    case SizesField::BDoorWidth:
        return b.DoorWidth;
    case SizesField::MTopLeftX:
        return p.P1.X;
    case SizesField::MTopLeftY:
        return p.P1.Y;
    case SizesField::MBottomLeftX:
        return p.P2.X;
    case SizesField::MBottomLeftY:
        return p.P2.Y;
    case SizesField::MBottomRightX:
        return p.P3.X;
    case SizesField::MBottomRightY:
        return p.P3.Y;
    case SizesField::MTopRightX:
        return p.P4.X;
    case SizesField::MTopRightY:
        return p.P4.Y;
    case SizesField::MLeftRadius:
        return p.LeftRadius;
    case SizesField::MRightRadius:
        return p.RightRadius;
    case SizesField::MBottomRadius:
        return p.BottomRadius;
    case SizesField::MTopRadius:
        return p.TopRadius;
    case SizesField::AHeight:
        return values_.Arch.Height;
    case SizesField::AWidth:
        return values_.Arch.Width;
    case SizesField::ARectHeight:
        return values_.Arch.RectHeight;
    case SizesField::KRadius:
        return values_.CircleRadius;
    case SizesField::MPointCount:
        break;
    }
    scratch_ = 0;
    return scratch_;
}

double SizesFormState::value(SizesField f) const {
    if (f == SizesField::MPointCount) {
        return intermediateCount();
    }
    return const_cast<SizesFormState*>(this)->slot(f);
}

FieldRange SizesFormState::range(SizesField f) const {
    switch (f) {
    case SizesField::RWidth:
    case SizesField::RHeight:
    case SizesField::AHeight:
    case SizesField::AWidth:
        return {1, 100000};
    case SizesField::BLeftHeight:
    case SizesField::BLeftWidth:
    case SizesField::BRightHeight:
    case SizesField::BRightWidth:
    case SizesField::BDoorHeight:
    case SizesField::BDoorWidth:
    case SizesField::KRadius:
        return {1, 10000};
    case SizesField::MPointCount:
        return {0, MaxIntermediatePoints};
    // The limit moves with the current overall height, so the order of entry matters: with a
    // height of 1000, a value of 1200 is refused until the height is raised.
    case SizesField::ARectHeight:
        return {0, values_.Arch.Height};
    default:
        return {};
    }
}

std::optional<QString> SizesFormState::setField(SizesField f, const QString& typed) {
    QString message;
    const auto v = parseTyped(typed, message);
    if (!v) {
        return message;
    }
    const FieldRange r = range(f);
    if ((r.Min && *v < *r.Min) || (r.Max && *v > *r.Max)) {
        return rangeMessage(r);
    }
    if (f == SizesField::MPointCount) {
        if (*v != std::floor(*v)) {
            return QStringLiteral("Число точек должно быть целым");
        }
        setIntermediateCount(static_cast<int>(*v));
        return std::nullopt;
    }
    slot(f) = *v;
    // Runs after any stored field because lowering the height can overtake the part below the
    // arch: with 900 stored, a new height of 800 pulls it down to 800 as well.
    clampArch();
    return std::nullopt;
}

// The height without the arch cannot stay above the overall height.
void SizesFormState::clampArch() {
    values_.Arch.RectHeight = std::min(values_.Arch.RectHeight, values_.Arch.Height);
}

std::optional<QString> SizesFormState::setPointField(int point, PointValue which, const QString& typed) {
    if (point < 1 || point > intermediateCount()) {
        return QStringLiteral("Нет промежуточной точки %1").arg(point);
    }
    QString message;
    const auto v = parseTyped(typed, message);
    if (!v) {
        return message;
    }
    PolygonPoint& p = values_.Polygon.Intermediate[static_cast<std::size_t>(point - 1)];
    (which == PointValue::X ? p.X : which == PointValue::Y ? p.Y : p.R) = *v;
    return std::nullopt;
}

// None is ignored, so this call cannot take away both windows.
void SizesFormState::setBalconyWindows(BalconyWindows w) {
    if (balconyWindowsEnabled_ && w != BalconyWindows::None) {
        values_.Balcony.Windows = w;
    }
}

const PolygonPoint& SizesFormState::intermediatePoint(int n) const {
    // at() answers a number outside 1..count with std::out_of_range; 0 wraps to a huge index and
    // is caught as well.
    return values_.Polygon.Intermediate.at(static_cast<std::size_t>(n - 1));
}

bool SizesFormState::setIntermediateCount(int count) {
    if (count < 0 || count > MaxIntermediatePoints) {
        return false;
    }
    auto& points = values_.Polygon.Intermediate;
    if (count < intermediateCount()) {
        points.resize(static_cast<std::size_t>(count));
    }
    // New points start on the last remaining point, or on P1 when there is none, with radius 0.
    // The position is copied before the loop because push_back may move the vector's storage.
    // Going from 1 to 3 points puts points 2 and 3 on point 1.
    const Point start = points.empty() ? values_.Polygon.P1 : Point{points.back().X, points.back().Y};
    while (intermediateCount() < count) {
        points.push_back({start.X, start.Y, 0});
    }
    return true;
}

// Replaces the intermediate points by one arc between P1 and P4. For each point it takes the
// circle through P1, the point and P4, whose radius is a * b * c / (4 * area) with the area from
// Heron's formula, and averages the radii. P1 (0, 0), P4 (800, 0) and a point (400, 200) give an
// area of 80000 and a radius of 500. On failure the points and the top radius stay as they were.
std::optional<QString> SizesFormState::drawCircleThroughPoints() {
    const PolygonSizes& p = values_.Polygon;
    const auto dist = [](Point a, Point b) { return std::hypot(a.X - b.X, a.Y - b.Y); };
    const double c = dist(p.P1, p.P4);
    double sum = 0;
    for (const PolygonPoint& i : p.Intermediate) {
        const Point ip{i.X, i.Y};
        const double a = dist(p.P1, ip), b = dist(ip, p.P4);
        const double s = (a + b + c) / 2;
        const double area = std::sqrt(s * (s - a) * (s - b) * (s - c));
        // Points on one line have no circle: the area is zero (or not a number from rounding).
        if (!(area > 0)) {
            return QString::fromUtf8(CircleFailure);
        }
        sum += a * b * c / (4 * area);
    }
    double r = p.Intermediate.empty() ? 0 : sum / static_cast<double>(p.Intermediate.size());
    // A circle whose diameter is shorter than the chord P1-P4 cannot pass through both ends.
    // Having no intermediate points also ends at 0 and fails.
    if (!std::isfinite(r) || 2 * r < c) {
        r = 0;
    }
    if (r == 0) {
        return QString::fromUtf8(CircleFailure);
    }
    values_.Polygon.Intermediate.clear();
    values_.Polygon.TopRadius = RoundToInt(r);
    return std::nullopt;
}

// The height-first preference swaps height and width in the rectangle, the balcony block and the
// arch; the polygon's order is fixed.
std::vector<SizesField> SizesFormState::fieldOrder(int tag) const {
    const auto pair = [this](SizesField h, SizesField w) {
        return heightFirst_ ? std::vector<SizesField>{h, w} : std::vector<SizesField>{w, h};
    };
    std::vector<SizesField> out;
    const auto add = [&out](const std::vector<SizesField>& v) { out.insert(out.end(), v.begin(), v.end()); };
    switch (tag) {
    case TabRectangle:
        return pair(SizesField::RHeight, SizesField::RWidth);
    case TabBalcony:
        add(pair(SizesField::BLeftHeight, SizesField::BLeftWidth));
        add(pair(SizesField::BRightHeight, SizesField::BRightWidth));
        add(pair(SizesField::BDoorHeight, SizesField::BDoorWidth));
        return out;
    case TabArch:
        add(pair(SizesField::AHeight, SizesField::AWidth));
        out.push_back(SizesField::ARectHeight);
        return out;
    case TabPolygon:
        return {SizesField::MTopLeftX,    SizesField::MTopLeftY,     SizesField::MBottomLeftX,
                SizesField::MBottomLeftY, SizesField::MBottomRightX, SizesField::MBottomRightY,
                SizesField::MTopRightX,   SizesField::MTopRightY,    SizesField::MLeftRadius,
                SizesField::MRightRadius, SizesField::MBottomRadius, SizesField::MTopRadius,
                SizesField::MPointCount};
    case TabCircle:
        return {SizesField::KRadius};
    default:
        return {};
    }
}

QString SizesFormState::registryKey(int clientNumber) {
    return QStringLiteral("\\Software\\K\\Ramoset_") + QStringLiteral("1_") + QString::number(clientNumber);
}

void SizesFormState::loadOrder(const settings::Registry& registry, int clientNumber) {
    const QString key = registryKey(clientNumber);
    // Without the key or the value the current order stays.
    if (!registry.keyExists(key)) {
        return;
    }
    const auto stored = registry.readInteger(key, QStringLiteral("VS"));
    if (stored) {
        // The stored value says "width first" when it is not 0.
        heightFirst_ = *stored == 0;
    }
}

void SizesFormState::storeOrder(settings::Registry& registry, int clientNumber) const {
    // Inverse of the test in loadOrder(): 0 stands for height first.
    registry.writeString(registryKey(clientNumber), QStringLiteral("VS"),
                         heightFirst_ ? QStringLiteral("0") : QStringLiteral("1"));
}

SizesAcceptResult SizesFormState::accept(ModelGeometry& m, QSize picture) const {
    SizesAcceptResult result;
    // Starting from the current picture means that a refused construction hands back the size the
    // caller passed in, together with the message.
    result.Picture = picture;
    try {
        switch (activeTab_) {
        case TabRectangle:
            result.Picture = CreateRWM(m, values_.Rectangle);
            break;
        case TabPolygon:
            result.Picture = CreateMWM(m, values_.Polygon, picture);
            break;
        case TabBalcony:
            result.Picture = CreateBWM(m, values_.Balcony, picture);
            break;
        case TabArch:
            result.Arch = CreateAWM(m, values_.Arch, picture);
            result.Picture = result.Arch.Picture;
            break;
        case TabCircle:
            result.Picture = CreateKWM(m, values_.CircleRadius);
            break;
        default:
            result.Message = QStringLiteral("Неизвестный тип модели");
            return result;
        }
    } catch (const EGeometryInput& e) {
        result.Message = QString::fromUtf8(e.what());
        return result;
    }
    // Reached only when the builder has succeeded, so a refusal leaves the model type and
    // parameters alone.
    m.ModelType = activeTab_;
    result.Summary = RefreshModelParams(m, activeTab_, values_);
    result.Ok = true;
    return result;
}

void SizesFormState::cancel(ModelGeometry& m) {
    m.SizesCancelled = 1;
    m.EditorMode = 1;
}

namespace {

// Collects a tab's corners and edges, shifted to start at the top left. The circle, an unknown tag
// and an arch without positive width or rise yield an empty shape, which previewSize() answers
// with an empty size.
PreviewShape previewShape(const SizesFormValues& v, int tag) {
    PreviewShape s;
    switch (tag) {
    case TabRectangle:
        s.Width = v.Rectangle.Width;
        s.Height = v.Rectangle.Height;
        addBox(s, 0, s.Width, s.Height);
        break;
    case TabBalcony: {
        const BalconySizes& b = v.Balcony;
        double x = 0;
        const auto part = [&](double w, double h) {
            addBox(s, x, w, h);
            x += w;
            s.Height = std::max(s.Height, h);
        };
        if (b.hasLeft()) {
            part(b.LeftWidth, b.LeftHeight);
        }
        part(b.DoorWidth, b.DoorHeight);
        if (b.hasRight()) {
            part(b.RightWidth, b.RightHeight);
        }
        s.Width = x;
        break;
    }
    case TabPolygon: {
        const PolygonSizes& p = v.Polygon;
        const PolygonExtents e = GetGabars(p);
        s.Width = e.XMax - e.XMin;
        s.Height = e.YMax - e.YMin;
        // Shifts the left extent to 0 and flips y: with YMax = 1000 a point at y = 1000 lands at 0
        // and one at 0 lands at 1000.
        const auto at = [&e](Point q) { return Point{q.X - e.XMin, e.YMax - q.Y}; };
        const Point p1 = at(p.P1), p2 = at(p.P2), p3 = at(p.P3), p4 = at(p.P4);
        s.Points = {p1, p2, p3, p4};
        s.Edges = {{p1, p2, p.LeftRadius}, {p2, p3, p.BottomRadius}, {p3, p4, p.RightRadius}};
        if (p.Intermediate.empty()) {
            s.Edges.push_back({p4, p1, p.TopRadius});
        } else {
            std::vector<Point> in;
            for (const PolygonPoint& q : p.Intermediate) {
                in.push_back(at({q.X, q.Y}));
                s.Points.push_back(in.back());
            }
            // These edges run from left to right, while P4-P1 above and the last edge below start
            // at P4, hence the negated radii: a positive radius bulges up along the whole top
            // edge.
            s.Edges.push_back({p1, in.front(), -p.TopRadius});
            for (std::size_t k = 0; k + 1 < in.size(); ++k) {
                s.Edges.push_back({in[k], in[k + 1], -p.Intermediate[k].R});
            }
            s.Edges.push_back({p4, in.back(), p.Intermediate.back().R});
        }
        break;
    }
    case TabArch: {
        const ArchSizes& a = v.Arch;
        const double w = a.Width, h = a.RectHeight, archH = a.Height - h;
        if (!(w > 0) || !(archH > 0)) {
            return {};
        }
        s.Width = w;
        s.Height = a.Height;
        // Radius of the circular segment with chord w and rise archH: w = 1200 and archH = 300
        // give 1800000 / 2400 = 750. If the rise exceeds half the width, a half circle sits on
        // straight sides instead: archH = 800 gives r = 600 and side = 200, so the arc starts at
        // top = 600.
        double side = 0, r = (w * w + 4 * archH * archH) / (8 * archH);
        if (w / 2 < archH) {
            side = archH - w / 2;
            r = w / 2;
        }
        const double top = archH - side;
        s.Points = {{0, a.Height}, {w, a.Height}, {w, top}, {0, top}};
        s.Edges = {{{0, a.Height}, {w, a.Height}, 0},
                   {{w, a.Height}, {w, top}, 0},
                   {{0, a.Height}, {0, top}, 0},
                   {{w, top}, {0, top}, r}};
        if (a.SeamMullion && h > 0) {
            s.Edges.push_back({{0, archH}, {w, archH}, 0});
        }
        break;
    }
    default:
        break;
    }
    return s;
}

} // namespace

QSize SizesFormState::previewSize(int tag) const {
    if (tag == TabCircle) {
        return {200, 200};
    }
    const PreviewShape s = previewShape(values_, tag);
    // The longer side takes 180 pixels and a margin of 10 goes round it: 2000 by 1000 becomes 200
    // by 110. Zero sizes make the scale 0 and lead to an empty QSize.
    const double scale = std::max(s.Width / 180, s.Height / 180);
    if (!(scale > 0) || !std::isfinite(scale)) {
        return {};
    }
    return {RoundToInt(s.Width / scale) + 20, RoundToInt(s.Height / scale) + 20};
}

QSize SizesFormState::drawPreview(Canvas& canvas, int tag) const {
    const QSize size = previewSize(tag);
    if (size.isEmpty()) {
        return size;
    }
    canvas.fill(Qt::white);
    canvas.setPen({Qt::black, 1, Qt::SolidLine});
    const auto mark = [&canvas](double x, double y) {
        const int px = RoundToInt(x), py = RoundToInt(y);
        canvas.drawArc({px - 2, py - 2, px + 2, py + 2}, {px + 2, py}, {px + 2, py});
    };
    if (tag == TabCircle) {
        // The circle's preview is the same for any radius: two arcs between the same end points,
        // with radii of opposite sign, close it.
        mark(10, 100);
        mark(190, 100);
        DrawElipse(canvas, 10, 100, 190, 100, 90);
        DrawElipse(canvas, 10, 100, 190, 100, -90);
        return size;
    }
    const PreviewShape s = previewShape(values_, tag);
    // Must stay the same formula as in previewSize(), otherwise the drawing would not fit the
    // returned size. The empty-size check above has already ruled out a zero scale.
    const double scale = std::max(s.Width / 180, s.Height / 180);
    const auto px = [scale](Point p) { return Point{p.X / scale + 10, p.Y / scale + 10}; };
    for (const Point& p : s.Points) {
        const Point q = px(p);
        mark(q.X, q.Y);
    }
    for (const PreviewEdge& e : s.Edges) {
        const Point a = px(e.a), b = px(e.b);
        if (e.r == 0) {
            canvas.drawLine({RoundToInt(a.X), RoundToInt(a.Y)}, {RoundToInt(b.X), RoundToInt(b.Y)});
        } else {
            DrawElipse(canvas, a.X, a.Y, b.X, b.Y, e.r / scale);
        }
    }
    return size;
}

} // namespace geometry
