#pragma once
// What the drawing routines paint on: an image through QPainter, or a recorder that keeps the
// primitives so that tests and previews can check what was drawn without comparing pixels.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <vector>

namespace geometry {

struct CanvasPen {
    QColor Color{Qt::black};
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
    bool operator==(const CanvasPen&) const = default;
};

// Bounding box of a circle or ellipse in whole pixels, right and bottom being the far edges.
struct ArcBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const ArcBox&) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void setPen(const CanvasPen& pen) = 0;
    virtual CanvasPen pen() const = 0;
    // The whole canvas in one colour.
    virtual void fill(const QColor& color) = 0;
    virtual void drawLine(QPoint from, QPoint to) = 0;
    // The part of the ellipse in `box` from the radial through `start` counter-clockwise on the
    // screen to the radial through `end`; equal radials give the whole ellipse.
    virtual void drawArc(const ArcBox& box, QPoint start, QPoint end) = 0;
    virtual void setBrush(const QColor& color) = 0;
    virtual QColor brush() const = 0;
    // Filled with the brush, outlined with the pen.
    virtual void drawPolygon(const std::vector<QPoint>& points) = 0;
    // False for a canvas that only lays a drawing out: shapes it would paint need not be worked
    // out pixel by pixel.
    virtual bool paints() const { return true; }
};

// Paints on an image that outlives the canvas; no antialiasing, so lines land on whole pixels.
class ImageCanvas : public Canvas {
public:
    explicit ImageCanvas(QImage& image);
    void setPen(const CanvasPen& pen) override;
    CanvasPen pen() const override { return pen_; }
    void fill(const QColor& color) override;
    void drawLine(QPoint from, QPoint to) override;
    void drawArc(const ArcBox& box, QPoint start, QPoint end) override;
    void setBrush(const QColor& color) override { brush_ = color; }
    QColor brush() const override { return brush_; }
    void drawPolygon(const std::vector<QPoint>& points) override;

private:
    QImage& image_;
    QPainter painter_;
    CanvasPen pen_;
    QColor brush_{Qt::white};
};

struct CanvasPrimitive {
    enum Kind { Fill, Line, Arc, Polygon };
    Kind kind = Line;
    CanvasPen pen;
    QColor color;               // Fill; Polygon: the brush
    QPoint from, to;            // Line; Arc: the start and end radial points
    ArcBox box;                 // Arc
    std::vector<QPoint> points; // Polygon
};

class RecordingCanvas : public Canvas {
public:
    std::vector<CanvasPrimitive> primitives;

    void setPen(const CanvasPen& pen) override { pen_ = pen; }
    CanvasPen pen() const override { return pen_; }
    void fill(const QColor& color) override;
    void drawLine(QPoint from, QPoint to) override;
    void drawArc(const ArcBox& box, QPoint start, QPoint end) override;
    void setBrush(const QColor& color) override { brush_ = color; }
    QColor brush() const override { return brush_; }
    void drawPolygon(const std::vector<QPoint>& points) override;

private:
    CanvasPen pen_;
    QColor brush_{Qt::white};
};

} // namespace geometry
