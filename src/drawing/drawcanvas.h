#pragma once
// The canvas the construction drawings paint on: the geometry canvas (pens, brush, lines, arcs,
// polygons) plus text with a size and a turn angle. The image canvas paints with QPainter;
// the recording canvas keeps every primitive, with fixed text metrics so tests do not depend on
// the fonts installed.

#include "geometry/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <optional>
#include <vector>

namespace drawing {

struct DrawFont {
    int Size = 8;  // points
    int Angle = 0; // tenths of a degree, counter-clockwise on the screen
    bool operator==(const DrawFont&) const = default;
};

class DrawCanvas : public geometry::Canvas {
public:
    virtual void setFont(const DrawFont& font) = 0;
    virtual DrawFont font() const = 0;
    virtual QSize textExtent(const QString& text) const = 0;
    // Text with its unturned top-left corner at `topLeft`, turned about that corner.
    virtual void drawText(QPoint topLeft, const QString& text) = 0;
    // The paintable area in pixels; empty when the canvas has no bounds.
    virtual QSize area() const { return {}; }
};

// Font metrics as a paint device gives them, made once per font.
class FontMeasure {
public:
    explicit FontMeasure(const QPaintDevice* device) : device_(device) {}
    const QFontMetrics& of(const DrawFont& font) const;
    // Width and height of the text; empty without a GUI application, which alone has fonts.
    // The drawings measure the same few texts (sizes, captions) over and over: an extent once
    // measured for a font, a resolution and a text is kept for the whole program, shared by
    // every canvas and thread.
    QSize extent(const DrawFont& font, const QString& text) const;
    // Extents kept, for tests; the store is emptied once it holds ExtentsKept of them.
    static std::size_t extentsKept();
    static constexpr std::size_t ExtentsKept = 4096;
    // What a measured extent depends on besides the text: the font's family, size, weight and
    // slant, and the device's resolution.
    struct FontKey {
        QString family;
        int pointSize = 0;
        int weight = 0;
        bool italic = false;
        int dpiX = 0, dpiY = 0;
        bool operator==(const FontKey&) const = default;
    };

private:
    const QPaintDevice* device_;
    mutable std::optional<QFontMetrics> metrics_;
    mutable DrawFont font_;
    mutable std::optional<DrawFont> keyFont_; // the font key_ is for
    mutable FontKey key_;
};

class ImageDrawCanvas : public DrawCanvas {
public:
    explicit ImageDrawCanvas(QImage& image);
    void setPen(const geometry::CanvasPen& pen) override;
    geometry::CanvasPen pen() const override { return pen_; }
    void fill(const QColor& color) override;
    void drawLine(QPoint from, QPoint to) override;
    void drawArc(const geometry::ArcBox& box, QPoint start, QPoint end) override;
    void setBrush(const QColor& color) override;
    QColor brush() const override { return brush_; }
    void drawPolygon(const std::vector<QPoint>& points) override;
    void setFont(const DrawFont& font) override;
    DrawFont font() const override { return font_; }
    QSize textExtent(const QString& text) const override;
    void drawText(QPoint topLeft, const QString& text) override;
    QSize area() const override { return image_.size(); }

private:
    void applyPen();
    QImage& image_;
    QPainter painter_;
    FontMeasure measure_{&image_};
    geometry::CanvasPen pen_;
    QColor brush_{Qt::white};
    DrawFont font_;
};

// Lays a drawing out without painting it: the pass computes every position and text size as on an
// image of `size`, and nothing is drawn. For the passes whose result is the model's drawing copies
// or a picture painted over afterwards.
class LayoutDrawCanvas : public DrawCanvas {
public:
    explicit LayoutDrawCanvas(QSize size);
    LayoutDrawCanvas(const LayoutDrawCanvas&) = delete;
    LayoutDrawCanvas& operator=(const LayoutDrawCanvas&) = delete;
    void setPen(const geometry::CanvasPen& pen) override { pen_ = pen; }
    geometry::CanvasPen pen() const override { return pen_; }
    void fill(const QColor&) override {}
    void drawLine(QPoint, QPoint) override {}
    void drawArc(const geometry::ArcBox&, QPoint, QPoint) override {}
    void setBrush(const QColor& color) override { brush_ = color; }
    QColor brush() const override { return brush_; }
    void drawPolygon(const std::vector<QPoint>&) override {}
    bool paints() const override { return false; }
    void setFont(const DrawFont& font) override { font_ = font; }
    DrawFont font() const override { return font_; }
    // Measured as on an image canvas of the same resolution.
    QSize textExtent(const QString& text) const override;
    void drawText(QPoint, const QString&) override {}
    QSize area() const override { return size_; }

private:
    QSize size_;
    QImage device_; // a pixel of the images' format and resolution, for the font metrics
    FontMeasure measure_{&device_};
    geometry::CanvasPen pen_;
    QColor brush_{Qt::white};
    DrawFont font_;
};

struct DrawPrimitive {
    enum Kind { Fill, Line, Arc, Polygon, Text };
    Kind kind = Line;
    geometry::CanvasPen pen;
    QColor brush;
    QColor color; // Fill
    QPoint from, to;
    geometry::ArcBox box;
    std::vector<QPoint> points; // Polygon
    QString text;               // Text, drawn at `from`
    DrawFont font;
};

class RecordingDrawCanvas : public DrawCanvas {
public:
    std::vector<DrawPrimitive> primitives;
    QSize bounds; // what area() reports: the image the drawing is laid out for

    QSize area() const override { return bounds; }

    void setPen(const geometry::CanvasPen& pen) override { pen_ = pen; }
    geometry::CanvasPen pen() const override { return pen_; }
    void fill(const QColor& color) override;
    void drawLine(QPoint from, QPoint to) override;
    void drawArc(const geometry::ArcBox& box, QPoint start, QPoint end) override;
    void setBrush(const QColor& color) override { brush_ = color; }
    QColor brush() const override { return brush_; }
    void drawPolygon(const std::vector<QPoint>& points) override;
    void setFont(const DrawFont& font) override { font_ = font; }
    DrawFont font() const override { return font_; }
    // Width: 0.6 of the size per character, height: 4/3 of the size (points taken as pixels).
    QSize textExtent(const QString& text) const override;
    void drawText(QPoint topLeft, const QString& text) override;

    std::vector<DrawPrimitive> ofKind(DrawPrimitive::Kind kind) const;

private:
    DrawPrimitive make(DrawPrimitive::Kind kind) const;
    geometry::CanvasPen pen_;
    QColor brush_{Qt::white};
    DrawFont font_;
};

} // namespace drawing
