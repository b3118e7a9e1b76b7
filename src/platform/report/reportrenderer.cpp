/*
 * Draws prepared pages, laid out in millimetres, through a QPainter, and builds page images, PNG
 * files and PDF files on that single drawing path. paintPage hands each item to the helper for its
 * kind together with a factor k, device pixels per millimetre, by which the helper multiplies its
 * coordinates. renderPage paints on an image and feeds exportPng, while paintReport paints on a
 * paged device and feeds exportPdf; each derives k from its device's resolution. The measuring
 * functions build their fonts with the same fontFor as the painter when a GUI application exists,
 * and estimate from character counts otherwise. Failures to write or print leave as EReportError.
 */
#include "platform/report/reportrenderer.h"
#include "platform/text/savefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

namespace report {

namespace {

constexpr double kMmPerInch = 25.4;

QRectF scaled(const QRectF& r, double k) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Cancels the device's DPI out of the point size, so that text keeps its proportion to the page.
// With size 10 and 10 pixels per millimetre the text needs 35.3 pixels: on a 254 dpi device that
// is 10 points, on a 96 dpi device 26.5.
QFont fontFor(const FontSpec& spec, QPainter& painter, double pixelsPerMm) {
    QFont font(spec.family);
    // Point size on paper -> device pixels, expressed in the device's own points.
    const double devicePixels = spec.size / 72.0 * kMmPerInch * pixelsPerMm;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Qt accepts only point sizes above zero, hence the floor of 0.5; the inner max keeps a device
    // that reports 0 dpi from dividing by zero.
    font.setPointSizeF(std::max(0.5, devicePixels * 72.0 / std::max(1, dpi)));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    return font;
}

// The inner padding that keeps text off framed borders, each side, in millimetres.
constexpr double kTextPadMm = 0.5;

// Fill, text and frame are painted in this order, so the frame lies on top of both. The pen and
// font stay changed afterwards, which is why the helpers that draw with a pen set their own.
void paintText(const PreparedText& t, QPainter& painter, double k) {
    const QRectF r = scaled(t.rect, k);
    if (t.fill.isValid())
        painter.fillRect(r, t.fill);
    if (!t.text.isEmpty()) {
        painter.setFont(fontFor(t.font, painter, k));
        painter.setPen(t.color);
        Qt::Alignment a = t.align == HAlign::Center    ? Qt::AlignHCenter
                          : t.align == HAlign::Right   ? Qt::AlignRight
                          : t.align == HAlign::Justify ? Qt::AlignJustify
                                                       : Qt::AlignLeft;
        a |= t.valign == VAlign::Center   ? Qt::AlignVCenter
             : t.valign == VAlign::Bottom ? Qt::AlignBottom
                                          : Qt::AlignTop;
        QTextOption option(a);
        option.setWrapMode(t.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        // A little inner padding keeps text off framed borders.
        const double pad = kTextPadMm * k;
        // The clip and the rotation hold for the text alone. The frame is drawn after restore,
        // unturned and unclipped, so half of a thick border may fall outside the rectangle.
        painter.save();
        painter.setClipRect(r);
        if (t.rotation % 360 != 0) {
            // A turned text is laid out in a box of the turned size about the box's centre.
            const bool across = t.rotation % 180 != 0;
            painter.translate(r.center());
            // QPainter turns clockwise for positive angles, so the minus sign makes a positive
            // rotation run counterclockwise.
            painter.rotate(-t.rotation);
            // A box 20 wide and 60 high turned by 90 gets a layout box of 60 by 20 centred on the
            // origin, which covers the original 20 by 60 once rotated. An angle that is not a
            // multiple of 180 takes the swapped size.
            const QSizeF size = across ? r.size().transposed() : r.size();
            const QRectF box(QPointF(-size.width() / 2, -size.height() / 2), size);
            painter.drawText(box.adjusted(pad, 0, -pad, 0), t.text, option);
        } else {
            painter.drawText(r.adjusted(pad, 0, -pad, 0), t.text, option);
        }
        painter.restore();
    }
    if (t.frame) {
        QPen pen(t.frameColor.isValid() ? t.frameColor : QColor(Qt::black));
        // At least one device pixel, so thin frames stay visible: 0.1 mm at 96 dpi would be only
        // 0.38 pixels.
        pen.setWidthF(std::max(1.0, t.frameWidth * k));
        painter.setPen(pen);
        // The frame is a bit mask of sides, and each set bit draws its own edge.
        if (t.frame & FrameLeft)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (t.frame & FrameTop)
            painter.drawLine(r.topLeft(), r.topRight());
        if (t.frame & FrameRight)
            painter.drawLine(r.topRight(), r.bottomRight());
        if (t.frame & FrameBottom)
            painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

void paintImage(const PreparedImage& i, QPainter& painter, double k) {
    if (i.image.isNull())
        return;
    QRectF r = scaled(i.rect, k);
    if (i.keepAspect) {
        // The largest size of the picture's proportions that fits, then centred: a 200 by 100
        // picture in a 40 by 40 box becomes 40 by 20, with 10 free above and below.
        QSizeF s = QSizeF(i.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        r = QRectF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                   s.height());
    }
    painter.drawImage(r, i.image);
}

void paintLine(const PreparedLine& l, QPainter& painter, double k) {
    QPen pen(l.color);
    pen.setWidthF(std::max(1.0, l.width * k));
    painter.setPen(pen);
    painter.drawLine(l.p1 * k, l.p2 * k);
}

void paintBox(const PreparedBox& b, QPainter& painter, double k) {
    const QRectF r = scaled(b.rect, k);
    if (b.radius <= 0 && !b.frameColor.isValid()) {
        // Barcode bars: filled edge to edge, no pen widening them.
        if (b.fill.isValid())
            painter.fillRect(r, b.fill);
        return;
    }
    // Reached by boxes with a frame or rounded corners. Pen and brush are both changed here, and
    // restore keeps the brush from filling shapes drawn later.
    painter.save();
    if (b.frameColor.isValid()) {
        QPen pen(b.frameColor);
        pen.setWidthF(std::max(1.0, b.frameWidth * k));
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(b.fill.isValid() ? QBrush(b.fill) : QBrush(Qt::NoBrush));
    if (b.radius > 0)
        painter.drawRoundedRect(r, b.radius * k, b.radius * k);
    else
        painter.drawRect(r);
    painter.restore();
}

void paintSymbol(const PreparedSymbol& y, QPainter& painter, double k) {
    // One path for the whole symbol: touching modules join, no seam shows between them.
    QPainterPath path;
    // Under the default odd-even rule, overlapping bars would cancel out and leave holes; the
    // winding rule keeps them filled.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : y.bars)
        path.addRect(scaled(y.barOnPage(bar), k));
    painter.fillPath(path, y.color);
}

// QPageSize is given in portrait form and the orientation does the turning: a 297 by 210 page
// becomes 210 by 297 plus Landscape. Zero margins keep the painter's origin at the corner of the
// page, where item coordinates start.
QPageLayout layoutFor(const PreparedPage& page) {
    const bool landscape = page.size.width() > page.size.height();
    const QSizeF portrait = landscape ? page.size.transposed() : page.size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

// Items are painted in list order, so later ones cover earlier ones. The final branch takes
// whatever is left as a symbol, and std::get throws for another type, so a new kind of item needs
// its own branch before it.
void paintPage(const PreparedPage& page, QPainter& painter, double pixelsPerMm) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem& item : page.items) {
        if (const auto* t = std::get_if<PreparedText>(&item))
            paintText(*t, painter, pixelsPerMm);
        else if (const auto* i = std::get_if<PreparedImage>(&item))
            paintImage(*i, painter, pixelsPerMm);
        else if (const auto* l = std::get_if<PreparedLine>(&item))
            paintLine(*l, painter, pixelsPerMm);
        else if (const auto* b = std::get_if<PreparedBox>(&item))
            paintBox(*b, painter, pixelsPerMm);
        else
            paintSymbol(std::get<PreparedSymbol>(item), painter, pixelsPerMm);
    }
    painter.restore();
}

double wrappedTextHeight(const QString& text, const FontSpec& spec, double width) {
    if (text.isEmpty())
        return 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Fonts cannot be measured without a window system (a batch run): the lines are counted
        // with a generous average character width instead.
        const double mmPerPoint = kMmPerInch / 72.0;
        const double charWidth = 0.6 * spec.size * mmPerPoint;
        // At size 10 a character counts as 2.12 mm, so a box 60 mm wide holds 27 per line after
        // padding. The lower bound of 1 keeps the division below valid for very narrow boxes.
        const int perLine = std::max(1, int((width - 2 * kTextPadMm) / charWidth));
        int lines = 0;
        // Rounds up per paragraph, and an empty one still takes a line. With 27 per line, 50
        // characters make 2 lines, or 8.5 mm at size 10.
        for (const QString& paragraph : text.split(u'\n'))
            lines += std::max<int>(1, int((paragraph.size() + perLine - 1) / perLine));
        return lines * 1.2 * spec.size * mmPerPoint;
    }
    // Measured at 10 pixels to the millimetre; a narrower box than painted leaves room for the
    // devices whose hinting sets text a little wider.
    constexpr double k = 10;
    // Nothing is drawn on this image; it only supplies a resolution. 10000 dots per metre are 10
    // per millimetre, the same as k, so fontFor and the metrics agree on the scale.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(10000);
    device.setDotsPerMeterY(10000);
    QPainter painter(&device);
    const QFont font = fontFor(spec, painter, k);
    const QFontMetricsF metrics(font, &device);
    // A 60 mm box leaves 59 mm inside the padding and is measured as 572 pixels instead of 590.
    // The very tall rectangle below keeps height from limiting the result.
    const double inner = std::max(1.0, (width - 2 * kTextPadMm) * 0.97 * k);
    const QRectF r = metrics.boundingRect(QRectF(0, 0, inner, 1e7), Qt::TextWordWrap, text);
    return r.height() / k;
}

// Lines are split at line breaks and the widest counts. The result leaves out the padding that
// paintText takes from both sides, so a box of exactly this width is too narrow for the text.
double textWidth(const QString& text, const FontSpec& spec) {
    if (text.isEmpty())
        return 0;
    const QStringList lines = text.split(u'\n');
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qsizetype longest = 0;
        for (const QString& l : lines)
            longest = std::max(longest, l.size());
        return longest * 0.6 * spec.size * kMmPerInch / 72.0;
    }
    constexpr double k = 10;
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(10000);
    device.setDotsPerMeterY(10000);
    QPainter painter(&device);
    const QFontMetricsF metrics(fontFor(spec, painter, k), &device);
    double widest = 0;
    for (const QString& l : lines)
        widest = std::max(widest, metrics.horizontalAdvance(l));
    return widest / k;
}

QImage renderPage(const PreparedPage& page, double dpi) {
    const double k = dpi / kMmPerInch;
    // An A4 page at 96 dpi becomes 794 by 1123 pixels. The lower bound of 1 avoids a null image
    // for a page of no size.
    QImage image(qMax(1, qRound(page.size.width() * k)), qMax(1, qRound(page.size.height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels, so the background must be filled before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(page, painter, k);
    return image;
}

void paintReport(const PreparedReport& report, QPagedPaintDevice& device) {
    if (report.isEmpty())
        throw EReportError(QStringLiteral("В отчете нет страниц"));
    // The layout must be in place before begin, because that opens the first page.
    device.setPageLayout(layoutFor(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&device))
        throw EReportError(QStringLiteral("Не удается начать печать"));
    for (int p = 0; p < report.pageCount(); ++p) {
        const PreparedPage& page = report.pages[size_t(p)];
        if (p > 0) {
            // A changed layout applies to the page started next, so it is set before newPage.
            device.setPageLayout(layoutFor(page));
            device.newPage();
        }
        const double k = device.logicalDpiX() / kMmPerInch;
        paintPage(page, painter, k);
    }
    // Ending explicitly gives a result to check; the painter's destructor would drop it.
    if (!painter.end())
        throw EReportError(QStringLiteral("Печать не завершена"));
}

void exportPdf(const PreparedReport& report, const QString& fileName, int dpi) {
    if (report.isEmpty())
        throw EReportError(QStringLiteral("В отчете нет страниц"));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(
            QStringLiteral("Не удается записать файл %1: %2").arg(fileName, file.errorString()));
    {
        // The inner scope destroys the writer before the file is committed, so nothing is still
        // writing to it. If paintReport throws, the commit is never reached and QSaveFile discards
        // what was written.
        QPdfWriter writer(&file);
        writer.setResolution(dpi);
        writer.setCreator(QStringLiteral("Ramoset"));
        paintReport(report, writer);
    }
    QString reason;
    if (!text::commitSaveFile(file, &reason))
        throw EReportError(QStringLiteral("Не удается записать файл %1: %2").arg(fileName, reason));
}

// Each page is committed as its own file, so when a later page fails, the files of the earlier
// pages remain.
QStringList exportPng(const PreparedReport& report, const QString& fileName, double dpi) {
    if (report.isEmpty())
        throw EReportError(QStringLiteral("В отчете нет страниц"));
    const QFileInfo info(fileName);
    QStringList written;
    for (int p = 0; p < report.pageCount(); ++p) {
        QString name = fileName;
        if (p > 0) {
            const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
            // Page 2 of out/a.b.png becomes out/a.b_2.png, since completeBaseName drops only the
            // last suffix.
            name = info.path() + u'/' + info.completeBaseName() + u'_' + QString::number(p + 1) + suffix;
        }
        QSaveFile file(name);
        QString reason;
        // The steps stop at the first failure. Only the commit fills in the reason, so for the
        // other two it stays empty and trimmed removes the space left at the end of the message.
        if (!file.open(QIODevice::WriteOnly) ||
            !renderPage(report.pages[size_t(p)], dpi).save(&file, "PNG") ||
            !text::commitSaveFile(file, &reason))
            throw EReportError(QStringLiteral("Не удается записать файл %1 %2").arg(name, reason).trimmed());
        written << name;
    }
    return written;
}

} // namespace report
