/*
 * Carries out the canvas drawing calls in two ways: one class paints straight into an image
 * through QPainter, the other appends a primitive per call to a list, in drawing order. In both, a
 * pen or brush set earlier is state that later calls pick up, so it must be set before the shape
 * it is meant for.
 */
#include "geometry/canvas.h"

#include <QPen>
#include <QRectF>
#include <cmath>
#include <numbers>

namespace geometry {

ImageCanvas::ImageCanvas(QImage& image) : image_(image), painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    // Hands the default pen to the painter, so that pen() and the painter agree from the start.
    setPen(pen_);
}

void ImageCanvas::setPen(const CanvasPen& pen) {
    pen_ = pen;
    QPen qpen(pen.Color, pen.Width, pen.Style);
    // Qt's default square cap would run a wide line half its width past its ends.
    qpen.setCapStyle(Qt::FlatCap);
    painter_.setPen(qpen);
}

void ImageCanvas::fill(const QColor& color) {
    painter_.fillRect(image_.rect(), color);
}

void ImageCanvas::drawLine(QPoint from, QPoint to) {
    painter_.drawLine(from, to);
}

void ImageCanvas::drawArc(const ArcBox& box, QPoint start, QPoint end) {
    const double cx = (box.Left + box.Right) / 2.0;
    const double cy = (box.Top + box.Bottom) / 2.0;
    // Screen angles grow counter-clockwise, so y is taken upwards.
    const auto angleOf = [cx, cy](QPoint p) {
        return std::atan2(cy - p.y(), p.x() - cx) * 180 / std::numbers::pi;
    };
    const double from = angleOf(start);
    double span = angleOf(end) - from;
    // Both angles lie within ±180, so one turn brings the span into (0, 360]. From the top (90) to
    // the right (0) gives -90, hence 270 through the left and bottom; equal angles give 360.
    if (span <= 0) {
        span += 360;
    }
    const QRectF rect(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
    // QPainter takes angles in sixteenths of a degree: 270 becomes 4320.
    painter_.drawArc(rect, static_cast<int>(std::nearbyint(from * 16)),
                     static_cast<int>(std::nearbyint(span * 16)));
}

void ImageCanvas::drawPolygon(const std::vector<QPoint>& points) {
    painter_.setBrush(brush_);
    painter_.drawPolygon(points.data(), int(points.size()));
    // The painter holds a brush only during this call; brush_ keeps the colour for the next
    // polygon.
    painter_.setBrush(Qt::NoBrush);
}

void RecordingCanvas::fill(const QColor& color) {
    CanvasPrimitive p;
    p.kind = CanvasPrimitive::Fill;
    p.pen = pen_;
    p.color = color;
    primitives.push_back(p);
}

void RecordingCanvas::drawLine(QPoint from, QPoint to) {
    CanvasPrimitive p;
    p.kind = CanvasPrimitive::Line;
    p.pen = pen_;
    p.from = from;
    p.to = to;
    primitives.push_back(p);
}

void RecordingCanvas::drawArc(const ArcBox& box, QPoint start, QPoint end) {
    CanvasPrimitive p;
    p.kind = CanvasPrimitive::Arc;
    p.pen = pen_;
    p.box = box;
    p.from = start;
    p.to = end;
    primitives.push_back(p);
}

void RecordingCanvas::drawPolygon(const std::vector<QPoint>& points) {
    CanvasPrimitive p;
    p.kind = CanvasPrimitive::Polygon;
    p.pen = pen_;
    p.color = brush_;
    // Copied, because the caller's outline may be a cache slot that is later overwritten.
    p.points = points;
    primitives.push_back(p);
}

} // namespace geometry
