/*
 * Paints drawings through QPainter onto an image, measures text for layout, and records drawing
 * calls as a list of primitives. Pen, brush and font are kept as canvas state and are read when a
 * shape or text is drawn, so they must be set beforehand. The image and layout canvases both
 * measure through FontMeasure, whose results go into one store shared across the program under a
 * mutex. The recording canvas computes text sizes by arithmetic instead and copies its current
 * state into every primitive.
 */
#include "drawing/drawcanvas.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QRectF>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace drawing {

namespace {

// The angle is not carried into the font: turning is done by the painter, so extents are those of
// unturned text. A size of zero or less becomes 8 points, as Qt rejects non-positive point sizes.
QFont qfontOf(const DrawFont& f) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(f.Size > 0 ? f.Size : 8);
    return font;
}

// Fonts exist only inside a GUI application; without one (batch runs, calculation tests) text is
// left out of the picture rather than aborting the run.
bool fontsAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Extents measured so far, by font, resolution and text.
struct ExtentKey {
    FontMeasure::FontKey font;
    QString text;
    bool operator==(const ExtentKey&) const = default;
};

// Must hash no field that equality ignores, or equal keys could land in different buckets.
struct ExtentKeyHash {
    std::size_t operator()(const ExtentKey& k) const noexcept {
        return qHashMulti(0, k.font.family, k.font.pointSize, k.font.weight, k.font.italic, k.font.dpiX,
                          k.font.dpiY, k.text);
    }
};

struct Extents {
    std::mutex lock;
    std::unordered_map<ExtentKey, QSize, ExtentKeyHash> kept;
};

Extents& extents() {
    static Extents e;
    return e;
}

} // namespace

// The painter stays open on the image for the canvas's whole life, so the image must outlive the
// canvas.
ImageDrawCanvas::ImageDrawCanvas(QImage& image) : image_(image), painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    applyPen();
}

void ImageDrawCanvas::applyPen() {
    QPen qpen(pen_.Color, pen_.Width, pen_.Style);
    // Qt's default square cap would run a wide line half its width past both ends.
    qpen.setCapStyle(Qt::FlatCap);
    painter_.setPen(qpen);
}

void ImageDrawCanvas::setPen(const geometry::CanvasPen& pen) {
    pen_ = pen;
    applyPen();
}

void ImageDrawCanvas::fill(const QColor& color) {
    painter_.fillRect(image_.rect(), color);
}

void ImageDrawCanvas::drawLine(QPoint from, QPoint to) {
    painter_.drawLine(from, to);
}

void ImageDrawCanvas::drawArc(const geometry::ArcBox& box, QPoint start, QPoint end) {
    const double cx = (box.Left + box.Right) / 2.0;
    const double cy = (box.Top + box.Bottom) / 2.0;
    // Screen angles grow counter-clockwise, so y is taken upwards.
    const auto angleOf = [cx, cy](QPoint p) { return std::atan2(cy - p.y(), p.x() - cx) * 180 / M_PI; };
    const double from = angleOf(start);
    double span = angleOf(end) - from;
    // The arc runs counter-clockwise from start to end. With a box from (0, 0) to (100, 100),
    // start (50, 0) is at 90 degrees and end (100, 50) at 0, so the span of -90 becomes 270. Equal
    // angles give a full turn.
    if (span <= 0)
        span += 360;
    const QRectF rect(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
    painter_.setBrush(Qt::NoBrush);
    // QPainter takes angles in sixteenths of a degree, so 270 degrees is passed as 4320.
    painter_.drawArc(rect, static_cast<int>(std::nearbyint(from * 16)),
                     static_cast<int>(std::nearbyint(span * 16)));
}

void ImageDrawCanvas::setBrush(const QColor& color) {
    brush_ = color;
}

void ImageDrawCanvas::drawPolygon(const std::vector<QPoint>& points) {
    painter_.setBrush(brush_);
    painter_.drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
    painter_.setBrush(Qt::NoBrush);
}

void ImageDrawCanvas::setFont(const DrawFont& font) {
    font_ = font;
}

const QFontMetrics& FontMeasure::of(const DrawFont& font) const {
    // The returned reference lasts only until a call with a different font replaces the metrics.
    if (!metrics_ || !(font_ == font)) {
        metrics_.emplace(qfontOf(font), device_);
        font_ = font;
    }
    return *metrics_;
}

QSize FontMeasure::extent(const DrawFont& font, const QString& text) const {
    if (!fontsAvailable())
        return {};
    // Rebuilt only when the font changes. The angle is not part of the key, so texts differing
    // only in their turn share an entry.
    if (!keyFont_ || !(*keyFont_ == font)) {
        const QFont f = qfontOf(font);
        // The metrics take the device's vertical resolution; the horizontal one is named too.
        key_ = {f.family(),
                f.pointSize(),
                f.weight(),
                f.italic(),
                device_ ? device_->logicalDpiX() : 0,
                device_ ? device_->logicalDpiY() : 0};
        keyFont_ = font;
    }
    ExtentKey key{key_, text};
    Extents& e = extents();
    {
        // The lock covers only the shared map and is released while measuring. Two threads may
        // then measure the same text; the second emplace leaves the first entry in place.
        const std::lock_guard<std::mutex> hold(e.lock);
        if (const auto it = e.kept.find(key); it != e.kept.end())
            return it->second;
    }
    const QFontMetrics& m = of(font);
    const QSize measured(m.horizontalAdvance(text), m.height());
    const std::lock_guard<std::mutex> hold(e.lock);
    // The store is emptied whole rather than trimmed. Callers hold copies of the sizes, so
    // clearing invalidates nothing they use.
    if (e.kept.size() >= ExtentsKept)
        e.kept.clear();
    e.kept.emplace(std::move(key), measured);
    return measured;
}

std::size_t FontMeasure::extentsKept() {
    Extents& e = extents();
    const std::lock_guard<std::mutex> hold(e.lock);
    return e.kept.size();
}

QSize ImageDrawCanvas::textExtent(const QString& text) const {
    return measure_.extent(font_, text);
}

void ImageDrawCanvas::drawText(QPoint topLeft, const QString& text) {
    if (!fontsAvailable())
        return;
    // Saving and restoring brings back the line pen and the unturned coordinates for the next
    // shape.
    painter_.save();
    painter_.setFont(qfontOf(font_));
    painter_.setPen(pen_.Color);
    painter_.translate(topLeft);
    // QPainter turns clockwise for positive degrees, hence the sign: an Angle of 900 becomes -90.
    // Translating first makes the top-left corner the pivot.
    painter_.rotate(-font_.Angle / 10.0);
    // QPainter places text by its baseline, so it is lowered by the ascent to put its top at the
    // corner.
    painter_.drawText(QPoint(0, measure_.of(font_).ascent()), text);
    painter_.restore();
}

LayoutDrawCanvas::LayoutDrawCanvas(QSize size) : size_(size), device_(1, 1, QImage::Format_RGB32) {}

QSize LayoutDrawCanvas::textExtent(const QString& text) const {
    return measure_.extent(font_, text);
}

// Later pen, brush or font changes do not affect primitives already recorded.
DrawPrimitive RecordingDrawCanvas::make(DrawPrimitive::Kind kind) const {
    DrawPrimitive p;
    p.kind = kind;
    p.pen = pen_;
    p.brush = brush_;
    p.font = font_;
    return p;
}

void RecordingDrawCanvas::fill(const QColor& color) {
    DrawPrimitive p = make(DrawPrimitive::Fill);
    p.color = color;
    primitives.push_back(p);
}

void RecordingDrawCanvas::drawLine(QPoint from, QPoint to) {
    DrawPrimitive p = make(DrawPrimitive::Line);
    p.from = from;
    p.to = to;
    primitives.push_back(p);
}

void RecordingDrawCanvas::drawArc(const geometry::ArcBox& box, QPoint start, QPoint end) {
    DrawPrimitive p = make(DrawPrimitive::Arc);
    p.box = box;
    p.from = start;
    p.to = end;
    primitives.push_back(p);
}

void RecordingDrawCanvas::drawPolygon(const std::vector<QPoint>& points) {
    DrawPrimitive p = make(DrawPrimitive::Polygon);
    p.points = points;
    primitives.push_back(p);
}

QSize RecordingDrawCanvas::textExtent(const QString& text) const {
    // Uses the same fallback of 8 as the real fonts. At size 10, four characters give 24 by 13.
    const int size = font_.Size > 0 ? font_.Size : 8;
    return {static_cast<int>(std::lround(text.size() * size * 0.6)),
            static_cast<int>(std::lround(size * 4.0 / 3.0))};
}

void RecordingDrawCanvas::drawText(QPoint topLeft, const QString& text) {
    DrawPrimitive p = make(DrawPrimitive::Text);
    p.from = topLeft;
    p.text = text;
    primitives.push_back(p);
}

// Returns copies in the order they were drawn.
std::vector<DrawPrimitive> RecordingDrawCanvas::ofKind(DrawPrimitive::Kind kind) const {
    std::vector<DrawPrimitive> out;
    for (const auto& p : primitives)
        if (p.kind == kind)
            out.push_back(p);
    return out;
}

} // namespace drawing
