#pragma once
// Prepared pages: what a template gave for one set of values, as positioned primitives in page
// millimetres. Pages of several reports are appended into one, saved, loaded and rendered.

#include "platform/report/reporttemplate.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <variant>
#include <vector>

namespace report {

struct PreparedText {
    QRectF rect;
    QString text;
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    quint8 frame = 0;
    double frameWidth = 0.2;
    QColor color = Qt::black;
    QColor fill;
    QColor frameColor = Qt::black;
    int rotation = 0; // degrees counter-clockwise
    bool operator==(const PreparedText&) const = default;
};

struct PreparedImage {
    QRectF rect;
    QImage image;
    bool keepAspect = true;
    bool operator==(const PreparedImage&) const = default;
};

struct PreparedLine {
    QPointF p1, p2;
    double width = 0.2;
    QColor color = Qt::black;
    bool operator==(const PreparedLine&) const = default;
};

// A filled box, with or without a frame and rounded corners: a bar of a barcode, a shape.
struct PreparedBox {
    QRectF rect;
    QColor fill;       // invalid: not filled
    QColor frameColor; // invalid: no frame
    double frameWidth = 0.2;
    double radius = 0; // of the corners, millimetres
    bool operator==(const PreparedBox&) const = default;
};

// A barcode symbol as one item: its dark modules in module units, scaled into the page and turned
// about its box there. One item however many modules, so a sheet of labels stays small.
struct PreparedSymbol {
    QRectF box;               // on the page, as the turned symbol takes it
    QSizeF module{1, 1};      // millimetres per module across and down the unturned symbol
    std::vector<QRectF> bars; // in modules from the unturned symbol's top left corner
    int rotation = 0;         // degrees counter-clockwise: 0, 90, 180, 270
    QColor color = Qt::black;
    // Where a bar lies on the page.
    QRectF barOnPage(const QRectF& bar) const;
    bool operator==(const PreparedSymbol&) const = default;
};

// A rectangle of the unturned box (from its top left corner) turned about `box` on the page.
QRectF turnedInBox(const QRectF& box, int rotation, const QRectF& r);

using PreparedItem = std::variant<PreparedText, PreparedImage, PreparedLine, PreparedBox, PreparedSymbol>;

struct PreparedPage {
    QSizeF size{210, 297};
    std::vector<PreparedItem> items; // in painting order
    bool operator==(const PreparedPage&) const = default;
};

class PreparedReport {
public:
    std::vector<PreparedPage> pages;

    bool isEmpty() const { return pages.empty(); }
    int pageCount() const { return int(pages.size()); }
    void clear() { pages.clear(); }
    // Adds the other report's pages after this one's.
    void append(const PreparedReport& other);

    // The page model as bytes (uncompressed; callers that store it compress it).
    QByteArray save() const;
    // Raises EReportError on bytes that are not a page model of ours or are cut short.
    static PreparedReport load(const QByteArray& bytes);

    bool operator==(const PreparedReport&) const = default;
};

} // namespace report
