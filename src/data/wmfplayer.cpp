#include "data/wmfplayer.h"

#include "platform/text/text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace data {

namespace {

// Record functions.
enum : quint16 {
    EOF_ = 0x0000,
    SAVEDC = 0x001E,
    REALIZEPALETTE = 0x0035,
    CREATEPALETTE = 0x00F7,
    SETBKMODE = 0x0102,
    SETMAPMODE = 0x0103,
    SETROP2 = 0x0104,
    SETRELABS = 0x0105,
    SETPOLYFILLMODE = 0x0106,
    SETSTRETCHBLTMODE = 0x0107,
    SETTEXTCHAREXTRA = 0x0108,
    RESTOREDC = 0x0127,
    SELECTOBJECT = 0x012D,
    SETTEXTALIGN = 0x012E,
    DELETEOBJECT = 0x01F0,
    SETBKCOLOR = 0x0201,
    SETTEXTCOLOR = 0x0209,
    SETTEXTJUSTIFICATION = 0x020A,
    SETWINDOWORG = 0x020B,
    SETWINDOWEXT = 0x020C,
    SETVIEWPORTORG = 0x020D,
    SETVIEWPORTEXT = 0x020E,
    LINETO = 0x0213,
    MOVETO = 0x0214,
    SETMAPPERFLAGS = 0x0231,
    SELECTPALETTE = 0x0234,
    CREATEPENINDIRECT = 0x02FA,
    CREATEFONTINDIRECT = 0x02FB,
    CREATEBRUSHINDIRECT = 0x02FC,
    POLYGON = 0x0324,
    POLYLINE = 0x0325,
    ELLIPSE = 0x0418,
    INTERSECTCLIPRECT = 0x0416,
    RECTANGLE = 0x041B,
    SETPIXEL = 0x041F,
    TEXTOUT = 0x0521,
    POLYPOLYGON = 0x0538,
    ROUNDRECT = 0x061C,
    ESCAPE = 0x0626,
    EXTTEXTOUT = 0x0A32,
    ARC = 0x0817,
    PIE = 0x081A,
    CHORD = 0x0830,
    STRETCHDIB = 0x0F43,
};

// Fonts exist only within a GUI application; a batch run without one cannot draw text.
bool canDrawText() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QColor colorRef(quint32 c) {
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

struct PenObj {
    QPen pen;
};
struct BrushObj {
    QBrush brush;
};
struct FontObj {
    QFont font;
    int height = 0;
};
struct OtherObj {}; // palettes: they hold a slot and draw nothing
using GdiObject = std::variant<PenObj, BrushObj, FontObj, OtherObj>;

struct DcState {
    QPen pen{QColor(Qt::black), 0};
    QBrush brush{Qt::white};
    QFont font;
    int fontHeight = 12;
    QColor textColor{Qt::black};
    QColor bkColor{Qt::white};
    bool opaque = true;
    int textAlign = 0;
    Qt::FillRule fill = Qt::OddEvenFill;
    QPointF windowOrg;
    QSizeF windowExt;
    QPointF position;
    std::optional<QRectF> clip; // device coordinates
};

class Player {
public:
    Player(const QByteArray& b) : b_(b) {}

    QImage play(QString* error);
    qint64 work() const { return work_; }

private:
    qint16 s16(qsizetype at) const { return qint16(u16(at)); }
    quint16 u16(qsizetype at) const { return quint16(uchar(b_[at]) | (uchar(b_[at + 1]) << 8)); }
    quint32 u32(qsizetype at) const { return u16(at) | (quint32(u16(at + 2)) << 16); }

    QTransform transform() const;
    void apply(QPainter& p) const;
    // True when a figure with these logical bounds and the current pen stays within sizes the
    // painter can handle once the window's transform has scaled it.
    bool fits(const QRectF& logical, bool withPen = true) const;
    bool addObject(GdiObject o);
    void deleteObject(int slot);
    QString decodeText(qsizetype at, int length) const { return text::fromCp1251(b_.mid(at, length)); }
    bool drawText(QPainter& p, QPointF at, const QString& s);
    bool stretchDib(QPainter& p, qsizetype at, qsizetype end);
    void drawClosed(QPainter& p, const QPainterPath& figure);
    void drawOutline(QPainter& p, const QPainterPath& figure, bool charged = false);
    // Counts the work of painting within `device` (device coordinates) and of `points` points;
    // false, and nothing to be painted, once the picture has taken more than WorkLimit.
    bool charge(const QRectF& device, qint64 points = 0);
    // How far the current pen's outline reaches past a figure's points.
    static QMarginsF penReach(const QPen& pen);
    // Whether the pen is wider than WidePen on the device.
    bool widePen(const QPen& pen) const;
    QPolygonF points(qsizetype at, int count) const;

    const QByteArray& b_;
    QSize device_;
    DcState dc_;
    std::vector<DcState> saved_;
    std::map<int, GdiObject> objects_;
    // Slots below nextSlot_ freed by DELETEOBJECT; a new object takes the lowest of them, or
    // nextSlot_, without walking the table.
    std::set<int> freeSlots_;
    int nextSlot_ = 0;
    qint64 work_ = 0;
    bool overrun_ = false;
};

// The most pixels a picture is drawn on: 1024 x 1024, plenty for a picture shown in a field.
constexpr qint64 MaxPixels = qint64(1024) * 1024;
// The most drawing work a picture may take, in pixels painted (each figure counted by the part of
// its bounds on the picture, its outline by the bounds with the pen) plus the points of its
// figures. A picture of a few hundred bytes that asks for more is refused instead of taking seconds.
constexpr qint64 WorkLimit = MetafileWorkLimit;
static_assert(WorkLimit == 16 * MaxPixels);

// Device coordinates beyond this overflow the painter's fixed-point arithmetic long before any
// real picture needs them.
constexpr double DeviceLimit = 1 << 20;

QTransform Player::transform() const {
    QTransform t;
    const double sx = dc_.windowExt.width() != 0 ? device_.width() / dc_.windowExt.width() : 1.0;
    const double sy = dc_.windowExt.height() != 0 ? device_.height() / dc_.windowExt.height() : 1.0;
    t.scale(sx, sy);
    t.translate(-dc_.windowOrg.x(), -dc_.windowOrg.y());
    return t;
}

void Player::apply(QPainter& p) const {
    p.setTransform(transform());
    p.setPen(dc_.pen);
    p.setBrush(dc_.brush);
    if (dc_.clip) {
        p.setClipRect(transform().inverted().mapRect(*dc_.clip));
    } else {
        p.setClipping(false);
    }
}

bool Player::fits(const QRectF& logical, bool withPen) const {
    const QTransform t = transform();
    const QRectF device = t.mapRect(logical);
    const double limit = DeviceLimit;
    for (double v : {device.left(), device.right(), device.top(), device.bottom()})
        if (!std::isfinite(v) || std::abs(v) > limit)
            return false;
    if (withPen) {
        const double scale =
            std::max(std::abs(t.m11()) + std::abs(t.m21()), std::abs(t.m12()) + std::abs(t.m22()));
        if (dc_.pen.widthF() * scale > limit)
            return false;
    }
    return true;
}

bool Player::addObject(GdiObject o) {
    // A new object takes the lowest free slot of the table; slots are 16-bit numbers.
    int slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        if (nextSlot_ > 0xFFFF)
            return false;
        slot = nextSlot_++;
    }
    objects_[slot] = std::move(o);
    return true;
}

void Player::deleteObject(int slot) {
    if (objects_.erase(slot))
        freeSlots_.insert(slot);
}

QPolygonF Player::points(qsizetype at, int count) const {
    QPolygonF poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i)
        poly << QPointF(s16(at + 4 * i), s16(at + 4 * i + 2));
    return poly;
}

// How far past the picture a figure may reach before only its part near the picture is handed to
// the painter: the painter fills and strokes a figure reaching far past the picture a thousand
// times slower than one within it (a few figures of a 274-byte metafile took seconds).
constexpr double Reach = 4096;

// An outline wider than this on the device is filled without antialiasing. The antialiased filler
// slows with the square of the edges that meet on a row, and the outline of a wide pen overlaps
// itself everywhere (a 187-byte metafile took a minute); at this width its one-pixel edge is not
// seen.
constexpr double WidePen = 256;

bool Player::charge(const QRectF& device, qint64 points) {
    const QRectF on = device.intersected(QRectF(QPointF(0, 0), QSizeF(device_)));
    if (on.isValid())
        work_ += qint64(std::ceil(on.width())) * qint64(std::ceil(on.height()));
    work_ += points;
    if (work_ > WorkLimit)
        overrun_ = true;
    return !overrun_;
}

void Player::drawClosed(QPainter& p, const QPainterPath& figure) {
    apply(p);
    const QTransform t = transform();
    // The fill within the figure's bounds, the outline within them and the pen's reach.
    const bool filled = p.brush().style() != Qt::NoBrush, outlined = p.pen().style() != Qt::NoPen;
    if (!charge(filled ? t.mapRect(figure.controlPointRect()) : QRectF(), figure.elementCount()) ||
        !charge(outlined ? t.mapRect(figure.controlPointRect().marginsAdded(penReach(p.pen()))) : QRectF()))
        return;
    const QRectF picture(QPointF(0, 0), QSizeF(device_));
    const QRectF near = picture.adjusted(-Reach, -Reach, Reach, Reach);
    if (!widePen(p.pen()) &&
        near.contains(t.mapRect(figure.controlPointRect().marginsAdded(penReach(p.pen()))))) {
        p.drawPath(figure);
        return;
    }
    if (p.brush().style() != Qt::NoBrush) {
        const QPen pen = p.pen();
        p.setPen(Qt::NoPen);
        if (near.contains(t.mapRect(figure.controlPointRect()))) {
            p.drawPath(figure);
        } else {
            QPainterPath inside;
            inside.addRect(picture.adjusted(-2, -2, 2, 2));
            p.drawPath(t.inverted().map(t.map(figure).intersected(inside)));
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    drawOutline(p, figure, true);
}

namespace {

// The part of the segment a-b within r, or nothing (Liang and Barsky).
std::optional<QLineF> clipped(QPointF a, QPointF b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double pq[4][2] = {
        {-dx, a.x() - r.left()}, {dx, r.right() - a.x()}, {-dy, a.y() - r.top()}, {dy, r.bottom() - a.y()}};
    for (const auto& [pk, qk] : pq) {
        if (pk == 0) {
            if (qk < 0)
                return std::nullopt;
            continue;
        }
        const double u = qk / pk;
        if (pk < 0)
            t0 = std::max(t0, u);
        else
            t1 = std::min(t1, u);
        if (t0 > t1)
            return std::nullopt;
    }
    return QLineF(a + t0 * (b - a), a + t1 * (b - a));
}

} // namespace

bool Player::widePen(const QPen& pen) const {
    if (pen.style() == Qt::NoPen || pen.isCosmetic())
        return false;
    const QTransform t = transform();
    const double scale =
        std::max(std::abs(t.m11()) + std::abs(t.m21()), std::abs(t.m12()) + std::abs(t.m22()));
    return pen.widthF() * scale > WidePen;
}

QMarginsF Player::penReach(const QPen& pen) {
    // A mitred corner reaches out by up to the miter limit times half the pen's width.
    const double r = pen.style() == Qt::NoPen ? 0.0 : pen.widthF() * std::max(1.0, pen.miterLimit()) / 2 + 1;
    return QMarginsF(r, r, r, r);
}

void Player::drawOutline(QPainter& p, const QPainterPath& figure, bool charged) {
    // The pen of apply() is current and the brush is off. A figure whose outline stays near the
    // picture is stroked as it is. One reaching far past it, or drawn with a pen far wider than the
    // picture, is cut to the picture on the device first; a wide pen's outline is then made and cut
    // to the picture too. What shows is the same, except that dashes start afresh where a cut line
    // enters the picture.
    const QPen pen = p.pen();
    if (pen.style() == Qt::NoPen)
        return;
    const QTransform t = transform();
    if (!charged && !charge(t.mapRect(figure.controlPointRect().marginsAdded(penReach(pen))), figure.elementCount()))
        return;
    const QRectF picture(QPointF(0, 0), QSizeF(device_));
    const bool wide = widePen(pen);
    p.save();
    if (wide)
        p.setRenderHint(QPainter::Antialiasing, false);
    if (picture.adjusted(-Reach, -Reach, Reach, Reach)
            .contains(t.mapRect(figure.controlPointRect().marginsAdded(penReach(pen))))) {
        p.drawPath(figure);
        p.restore();
        return;
    }
    const bool cosmetic = pen.isCosmetic();
    const double width = cosmetic ? pen.widthF() : pen.widthF() * std::sqrt(std::abs(t.determinant()));
    const double margin = width * std::max(1.0, pen.miterLimit()) / 2 + 2;
    const QRectF near = picture.adjusted(-margin, -margin, margin, margin);
    QPainterPath cut;
    for (const QPolygonF& poly : t.map(figure).toSubpathPolygons()) {
        for (qsizetype i = 1; i < poly.size(); ++i) {
            const auto part = clipped(poly[i - 1], poly[i], near);
            if (!part)
                continue;
            if (cut.elementCount() == 0 || cut.currentPosition() != part->p1())
                cut.moveTo(part->p1());
            cut.lineTo(part->p2());
        }
    }
    QPen devicePen = pen;
    devicePen.setWidthF(width);
    p.resetTransform();
    if (cosmetic) {
        p.setPen(devicePen);
        p.drawPath(cut);
    } else {
        QPainterPath inside;
        inside.addRect(picture.adjusted(-2, -2, 2, 2));
        p.setPen(Qt::NoPen);
        p.setBrush(pen.brush());
        p.drawPath(QPainterPathStroker(devicePen).createStroke(cut).intersected(inside));
    }
    p.restore();
}

bool Player::drawText(QPainter& p, QPointF at, const QString& s) {
    // A glyph scaled far beyond the picture would be rasterised at that size: the font's height
    // and the text's extent are checked on the device first.
    const QTransform t = transform();
    const double fontHeight = std::max(1, std::abs(dc_.fontHeight));
    const double scale =
        std::max(std::abs(t.m22()) + std::abs(t.m12()), std::abs(t.m11()) + std::abs(t.m21()));
    if (!std::isfinite(fontHeight * scale) ||
        fontHeight * scale > 4.0 * std::max(device_.width(), device_.height()) + 64.0)
        return false;
    if (!fits(QRectF(at, QSizeF(1, 1)), false))
        return false;
    apply(p);
    QFont f = dc_.font;
    f.setPixelSize(int(fontHeight));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(s);
    if (!fits(QRectF(at.x() - w, at.y() - fm.height(), 2 * w + 1, 2 * fm.height() + 1), false))
        return false;
    double x = at.x(), y = at.y();
    switch (dc_.textAlign & 6) {
    case 2:
        x -= w;
        break; // right
    case 6:
        x -= w / 2;
        break; // centre
    default:
        break;
    }
    double top;
    switch (dc_.textAlign & 24) {
    case 8:
        top = y - fm.height();
        break; // bottom
    case 24:
        top = y - fm.ascent();
        break; // baseline
    default:
        top = y;
        break;
    }
    if (!charge(t.mapRect(QRectF(x, top, w, fm.height())), s.size()))
        return true; // refused by play() after the record
    if (dc_.opaque)
        p.fillRect(QRectF(x, top, w, fm.height()), dc_.bkColor);
    // Past the size the painter caches glyphs at, or stretched along one axis only, the text is
    // filled as outlines: the glyph rasteriser fails on such glyphs and the font engine then reads
    // a bitmap that was never made.
    if (fontHeight * scale > 64.0) {
        QPainterPath outline;
        outline.addText(QPointF(x, top + fm.ascent()), f, s);
        p.fillPath(outline, dc_.textColor);
    } else {
        p.setPen(dc_.textColor);
        p.drawText(QPointF(x, top + fm.ascent()), s);
    }
    if (dc_.textAlign & 1)
        dc_.position = QPointF(at.x() + w, at.y());
    return true;
}

bool Player::stretchDib(QPainter& p, qsizetype at, qsizetype end) {
    const quint32 rop = u32(at);
    const int srcH = s16(at + 6), srcW = s16(at + 8), ySrc = s16(at + 10), xSrc = s16(at + 12);
    const int destH = s16(at + 14), destW = s16(at + 16), yDest = s16(at + 18), xDest = s16(at + 20);
    const qsizetype dib = at + 22;
    if (rop != 0x00CC0020 || dib + 40 > end || u16(at + 4) != 0)
        return false; // only a plain copy of an RGB bitmap
    const quint32 headerSize = u32(dib);
    const int bpp = u16(dib + 14);
    const quint32 compression = u32(dib + 16);
    quint32 colours = u32(dib + 32);
    if (bpp <= 8 && colours == 0)
        colours = 1u << bpp;
    if (bpp > 8)
        colours = 0;
    const quint32 masks = compression == 3 && headerSize == 40 ? 12 : 0;
    QByteArray bmp("BM");
    const qsizetype size = end - dib;
    const quint32 offset = 14 + headerSize + masks + colours * 4;
    for (quint32 v : {quint32(14 + size), quint32(0), offset})
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xff));
    bmp.append(b_.mid(dib, size));
    const QImage img = QImage::fromData(bmp, "BMP");
    if (img.isNull() || !fits(QRectF(xDest, yDest, destW, destH).normalized(), false))
        return false;
    apply(p);
    if (!charge(transform().mapRect(QRectF(xDest, yDest, destW, destH).normalized())))
        return true; // refused by play() after the record
    p.drawImage(QRectF(xDest, yDest, destW, destH), img,
                QRectF(xSrc, img.height() - ySrc - srcH, srcW, srcH));
    return true;
}

QImage Player::play(QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const QString damaged = QStringLiteral("Метафайл WMF поврежден и не может быть показан.");
    const QString tooComplex = QStringLiteral("Метафайл WMF не может быть показан: рисовать его слишком долго. "
                                              "Сохраните рисунок в формате BMP или JPEG.");
    const QString tooLarge = QStringLiteral("Метафайл WMF не может быть показан: его фигуры после "
                                            "масштабирования выходят далеко за пределы рисунка.");
    if (b_.size() < 22 + 18 || u32(0) != 0x9AC6CDD7u)
        return fail(damaged);
    const int left = s16(6), top = s16(8), right = s16(10), bottom = s16(12);
    const int inch = u16(14) ? u16(14) : 1440;
    const double w = std::abs(right - left) * 96.0 / inch;
    const double h = std::abs(bottom - top) * 96.0 / inch;
    if (w < 0.5 || h < 0.5)
        return fail(damaged);
    // Pictures in fields are shown, not printed at poster size: no longer than 4096 pixels a side
    // and no more than MaxPixels in all.
    const double shrink =
        std::min({1.0, 4096.0 / std::max(w, h), std::sqrt(double(MaxPixels) / std::max(1.0, w * h))});
    device_ = QSize(std::max(1, int(std::lround(w * shrink))), std::max(1, int(std::lround(h * shrink))));
    dc_.windowOrg = QPointF(left, top);
    dc_.windowExt = QSizeF(right - left, bottom - top);

    const qsizetype headerWords = u16(22 + 2);
    qsizetype at = 22 + headerWords * 2;
    if (headerWords < 9 || at > b_.size())
        return fail(damaged);

    QImage img(device_, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return fail(damaged);
    img.fill(Qt::white);
    work_ = qint64(device_.width()) * device_.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const auto unsupported = [&](quint16 fn) {
        return fail(QStringLiteral("Метафайл WMF не может быть показан: в нем есть команда 0x%1, которую эта "
                                   "программа не рисует. Сохраните рисунок в формате BMP или JPEG.")
                        .arg(fn, 4, 16, QChar(u'0')));
    };

    while (at + 6 <= b_.size()) {
        if (overrun_)
            return fail(tooComplex);
        const qsizetype words = u32(at);
        const quint16 fn = u16(at + 4);
        if (fn == EOF_)
            break;
        if (words < 3 || words * 2 > b_.size() - at)
            return fail(damaged);
        const qsizetype prm = at + 6;
        const qsizetype end = at + words * 2;
        const qsizetype n = end - prm; // parameter bytes
        auto need = [&](qsizetype bytes) { return n >= bytes; };
        at = end;
        switch (fn) {
        case SETMAPMODE:
        case SETROP2:
        case SETRELABS:
        case SETSTRETCHBLTMODE:
        case SETTEXTCHAREXTRA:
        case SETTEXTJUSTIFICATION:
        case SETVIEWPORTORG:
        case SETVIEWPORTEXT:
        case SETMAPPERFLAGS:
        case SELECTPALETTE:
        case REALIZEPALETTE:
        case ESCAPE:
            break;
        case CREATEPALETTE:
            if (!addObject(OtherObj{}))
                return fail(damaged);
            break;
        case SETBKMODE:
            if (!need(2))
                return fail(damaged);
            dc_.opaque = u16(prm) == 2;
            break;
        case SETPOLYFILLMODE:
            if (!need(2))
                return fail(damaged);
            dc_.fill = u16(prm) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case SETTEXTALIGN:
            if (!need(2))
                return fail(damaged);
            dc_.textAlign = u16(prm);
            break;
        case SETBKCOLOR:
        case SETTEXTCOLOR:
            if (!need(4))
                return fail(damaged);
            (fn == SETBKCOLOR ? dc_.bkColor : dc_.textColor) = colorRef(u32(prm));
            break;
        case SETWINDOWORG:
            if (!need(4))
                return fail(damaged);
            dc_.windowOrg = QPointF(s16(prm + 2), s16(prm));
            break;
        case SETWINDOWEXT:
            if (!need(4))
                return fail(damaged);
            dc_.windowExt = QSizeF(s16(prm + 2), s16(prm));
            break;
        case SAVEDC:
            saved_.push_back(dc_);
            break;
        case RESTOREDC: {
            if (!need(2))
                return fail(damaged);
            const int which = s16(prm);
            const qsizetype depth = which < 0 ? qsizetype(saved_.size()) + which : which - 1;
            if (depth >= 0 && depth < qsizetype(saved_.size())) {
                dc_ = saved_[depth];
                saved_.resize(depth);
            }
            break;
        }
        case CREATEPENINDIRECT: {
            if (!need(10))
                return fail(damaged);
            const int style = u16(prm) & 0x0f;
            QPen pen(colorRef(u32(prm + 6)), std::max(0, int(s16(prm + 2))));
            const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                           Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
            pen.setStyle(style <= 6 ? styles[style] : Qt::SolidLine);
            if (!addObject(PenObj{pen}))
                return fail(damaged);
            break;
        }
        case CREATEBRUSHINDIRECT: {
            if (!need(8))
                return fail(damaged);
            const int style = u16(prm);
            const QColor c = colorRef(u32(prm + 2));
            QBrush brush(c);
            if (style == 1) {
                brush = Qt::NoBrush;
            } else if (style == 2) {
                const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
                const int hatch = u16(prm + 6);
                brush = QBrush(c, hatch < 6 ? hatches[hatch] : Qt::SolidPattern);
            } else if (style != 0) {
                return unsupported(fn); // pattern brushes
            }
            if (!addObject(BrushObj{brush}))
                return fail(damaged);
            break;
        }
        case CREATEFONTINDIRECT: {
            if (!need(18))
                return fail(damaged);
            FontObj f;
            f.height = s16(prm);
            const int weight = s16(prm + 8);
            f.font.setWeight(QFont::Weight(weight > 0 ? std::clamp(weight, 100, 900) : 400));
            f.font.setItalic(uchar(b_[prm + 10]) != 0);
            f.font.setUnderline(uchar(b_[prm + 11]) != 0);
            f.font.setStrikeOut(uchar(b_[prm + 12]) != 0);
            const QByteArray face = b_.mid(prm + 18, std::min<qsizetype>(32, n - 18));
            const qsizetype zero = face.indexOf('\0');
            f.font.setFamily(text::fromCp1251(zero >= 0 ? face.left(zero) : face));
            if (!addObject(f))
                return fail(damaged);
            break;
        }
        case SELECTOBJECT: {
            if (!need(2))
                return fail(damaged);
            const auto it = objects_.find(u16(prm));
            if (it == objects_.end())
                break; // stock objects and deleted ones leave the state as it is
            if (const auto* pen = std::get_if<PenObj>(&it->second))
                dc_.pen = pen->pen;
            else if (const auto* brush = std::get_if<BrushObj>(&it->second))
                dc_.brush = brush->brush;
            else if (const auto* font = std::get_if<FontObj>(&it->second)) {
                dc_.font = font->font;
                dc_.fontHeight = font->height;
            }
            break;
        }
        case DELETEOBJECT:
            if (!need(2))
                return fail(damaged);
            deleteObject(u16(prm));
            break;
        case MOVETO:
            if (!need(4))
                return fail(damaged);
            dc_.position = QPointF(s16(prm + 2), s16(prm));
            break;
        case LINETO: {
            if (!need(4))
                return fail(damaged);
            const QPointF to(s16(prm + 2), s16(prm));
            if (!fits(QRectF(dc_.position, to).normalized()))
                return fail(tooLarge);
            apply(p);
            p.setBrush(Qt::NoBrush);
            QPainterPath line(dc_.position);
            line.lineTo(to);
            drawOutline(p, line);
            dc_.position = to;
            break;
        }
        case RECTANGLE:
        case ELLIPSE:
        case INTERSECTCLIPRECT: {
            if (!need(8))
                return fail(damaged);
            const QRectF r(QPointF(s16(prm + 6), s16(prm + 4)), QPointF(s16(prm + 2), s16(prm)));
            if (fn == INTERSECTCLIPRECT) {
                const QRectF device = transform().mapRect(r.normalized());
                dc_.clip = dc_.clip ? dc_.clip->intersected(device) : device;
                break;
            }
            if (!fits(r.normalized()))
                return fail(tooLarge);
            QPainterPath figure;
            if (fn == RECTANGLE)
                figure.addRect(r.normalized());
            else
                figure.addEllipse(r.normalized());
            drawClosed(p, figure);
            break;
        }
        case ROUNDRECT: {
            if (!need(12))
                return fail(damaged);
            const QRectF r(QPointF(s16(prm + 10), s16(prm + 8)), QPointF(s16(prm + 6), s16(prm + 4)));
            if (!fits(r.normalized()))
                return fail(tooLarge);
            QPainterPath figure;
            figure.addRoundedRect(r.normalized(), s16(prm + 2) / 2.0, s16(prm) / 2.0);
            drawClosed(p, figure);
            break;
        }
        case SETPIXEL:
            if (!need(8))
                return fail(damaged);
            if (!fits(QRectF(s16(prm + 6), s16(prm + 4), 1, 1), false))
                return fail(tooLarge);
            apply(p);
            if (charge(transform().mapRect(QRectF(s16(prm + 6), s16(prm + 4), 1, 1))))
                p.fillRect(QRectF(s16(prm + 6), s16(prm + 4), 1, 1), colorRef(u32(prm)));
            break;
        case POLYGON:
        case POLYLINE: {
            if (!need(2))
                return fail(damaged);
            const int count = u16(prm);
            if (!need(2 + 4 * qsizetype(count)))
                return fail(damaged);
            const QPolygonF poly = points(prm + 2, count);
            if (!fits(poly.boundingRect()))
                return fail(tooLarge);
            if (fn == POLYGON) {
                QPainterPath figure;
                figure.setFillRule(dc_.fill);
                figure.addPolygon(poly);
                figure.closeSubpath();
                drawClosed(p, figure);
            } else {
                apply(p);
                p.setBrush(Qt::NoBrush);
                QPainterPath line;
                line.addPolygon(poly);
                drawOutline(p, line);
            }
            break;
        }
        case POLYPOLYGON: {
            if (!need(2))
                return fail(damaged);
            const int polys = u16(prm);
            if (!need(2 + 2 * qsizetype(polys)))
                return fail(damaged);
            QPainterPath path;
            path.setFillRule(dc_.fill);
            qsizetype pt = prm + 2 + 2 * qsizetype(polys);
            for (int i = 0; i < polys; ++i) {
                const int count = u16(prm + 2 + 2 * i);
                if (pt + 4 * qsizetype(count) > end)
                    return fail(damaged);
                path.addPolygon(points(pt, count));
                path.closeSubpath();
                pt += 4 * qsizetype(count);
            }
            if (!fits(path.boundingRect()))
                return fail(tooLarge);
            drawClosed(p, path);
            break;
        }
        case TEXTOUT: {
            if (!canDrawText())
                return unsupported(fn);
            if (!need(2))
                return fail(damaged);
            const int len = u16(prm);
            const qsizetype padded = (len + 1) / 2 * 2;
            if (!need(2 + padded + 4))
                return fail(damaged);
            const qsizetype xy = prm + 2 + padded;
            if (!drawText(p, QPointF(s16(xy + 2), s16(xy)), decodeText(prm + 2, len)))
                return fail(tooLarge);
            break;
        }
        case EXTTEXTOUT: {
            if (!canDrawText())
                return unsupported(fn);
            if (!need(8))
                return fail(damaged);
            const int len = u16(prm + 4);
            const int options = u16(prm + 6);
            const qsizetype textAt = prm + 8 + ((options & 0x0006) ? 8 : 0);
            if (textAt + len > end)
                return fail(damaged);
            QPointF pos(s16(prm + 2), s16(prm));
            if (dc_.textAlign & 1)
                pos = dc_.position;
            if (!drawText(p, pos, decodeText(textAt, len)))
                return fail(tooLarge);
            break;
        }
        case ARC:
        case PIE:
        case CHORD: {
            if (!need(16))
                return fail(damaged);
            const QRectF r =
                QRectF(QPointF(s16(prm + 14), s16(prm + 12)), QPointF(s16(prm + 10), s16(prm + 8)))
                    .normalized();
            if (r.width() <= 0 || r.height() <= 0)
                break;
            if (!fits(r))
                return fail(tooLarge);
            // The radial lines through the start and end points, as angles of the ellipse's own
            // parameter; the figure runs counter-clockwise from start to end.
            const auto angle = [&](double x, double y) {
                return std::atan2(-(y - r.center().y()) / r.height(), (x - r.center().x()) / r.width()) *
                       180.0 / M_PI;
            };
            const double start = angle(s16(prm + 6), s16(prm + 4));
            double sweep = angle(s16(prm + 2), s16(prm)) - start;
            while (sweep <= 0)
                sweep += 360.0;
            QPainterPath path;
            if (fn == PIE) {
                path.moveTo(r.center());
                path.arcTo(r, start, sweep);
                path.closeSubpath();
            } else {
                path.arcMoveTo(r, start);
                path.arcTo(r, start, sweep);
                if (fn == CHORD)
                    path.closeSubpath();
            }
            if (fn == ARC) {
                apply(p);
                p.setBrush(Qt::NoBrush);
                drawOutline(p, path);
            } else {
                drawClosed(p, path);
            }
            break;
        }
        case STRETCHDIB:
            if (!need(22) || !stretchDib(p, prm, end))
                return unsupported(fn);
            break;
        default:
            return unsupported(fn);
        }
    }
    p.end();
    if (overrun_)
        return fail(tooComplex);
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage playPlaceableMetafile(const QByteArray& bytes, QString* error, qint64* work) {
    Player player(bytes);
    QImage out = player.play(error);
    if (work)
        *work = player.work();
    return out;
}

} // namespace data
