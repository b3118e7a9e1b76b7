#include "platform/report/reportexports.h"

#include "platform/report/reportrenderer.h"
#include "platform/report/reporttemplate.h"
#include "platform/text/savefile.h"

#include <QBuffer>
#include <QtEndian>
#include <zlib.h>

namespace report {

namespace {

QString mm(double v) {
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

QString colour(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QString pngData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString textBox(const PreparedText& t) {
    QString style = QStringLiteral("left:%1;top:%2;width:%3;height:%4;font-family:'%5';font-size:%6pt;color:%7;")
                        .arg(mm(t.rect.x()), mm(t.rect.y()), mm(t.rect.width()), mm(t.rect.height()),
                             t.font.family.toHtmlEscaped())
                        .arg(t.font.size)
                        .arg(colour(t.color));
    if (t.font.bold)
        style += QStringLiteral("font-weight:bold;");
    if (t.font.italic)
        style += QStringLiteral("font-style:italic;");
    style += t.align == HAlign::Center  ? QStringLiteral("text-align:center;")
             : t.align == HAlign::Right   ? QStringLiteral("text-align:right;")
             : t.align == HAlign::Justify ? QStringLiteral("text-align:justify;")
                                          : QString();
    style += t.valign == VAlign::Center   ? QStringLiteral("justify-content:center;")
             : t.valign == VAlign::Bottom ? QStringLiteral("justify-content:flex-end;")
                                          : QString();
    if (!t.wrap)
        style += QStringLiteral("white-space:nowrap;");
    if (t.fill.isValid())
        style += QStringLiteral("background:%1;").arg(colour(t.fill));
    const QString border = QStringLiteral("%1 solid #000;").arg(mm(t.frameWidth));
    if (t.frame & FrameLeft)
        style += QStringLiteral("border-left:") + border;
    if (t.frame & FrameTop)
        style += QStringLiteral("border-top:") + border;
    if (t.frame & FrameRight)
        style += QStringLiteral("border-right:") + border;
    if (t.frame & FrameBottom)
        style += QStringLiteral("border-bottom:") + border;
    QString body = t.text.toHtmlEscaped();
    body.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<div class=\"t\" style=\"%1\"><span>%2</span></div>\n").arg(style, body);
}

// Whole or not at all: on a full disk the previous file stays and the export says it failed.
void writeFile(const QString& fileName, const QByteArray& bytes) {
    if (const auto reason = text::saveWholeFile(fileName, bytes))
        throw EReportError(text::saveFailedMessage(fileName, *reason));
}

// ---- TIFF

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void set32(QByteArray& out, qsizetype at, quint32 v) {
    qToLittleEndian(v, out.data() + at);
}

QByteArray deflated(const QByteArray& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw EReportError(QStringLiteral("Не удается сжать страницу TIFF"));
    out.resize(qsizetype(size));
    return out;
}

} // namespace

QByteArray htmlOfReport(const PreparedReport& report, const QString& title) {
    if (report.isEmpty())
        throw EReportError(QStringLiteral("В отчете нет страниц"));
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                       "<style>\nbody{background:#888;margin:0;padding:8px}\n"
                       ".p{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden}\n"
                       ".t{position:absolute;box-sizing:border-box;display:flex;flex-direction:column;"
                       "overflow:hidden;line-height:1.15}\n"
                       ".i{position:absolute;object-fit:contain}\n.l{position:absolute;left:0;top:0}\n"
                       "@media print{body{background:#fff;padding:0}.p{margin:0;page-break-after:always}}\n"
                       "</style>\n</head>\n<body>\n")
                       .arg(title.toHtmlEscaped());
    for (const PreparedPage& page : report.pages) {
        html += QStringLiteral("<div class=\"p\" style=\"width:%1;height:%2\">\n")
                    .arg(mm(page.size.width()), mm(page.size.height()));
        QString lines;
        for (const PreparedItem& item : page.items) {
            if (const auto* t = std::get_if<PreparedText>(&item)) {
                html += textBox(*t);
            } else if (const auto* i = std::get_if<PreparedImage>(&item)) {
                if (!i->image.isNull())
                    html += QStringLiteral("<img class=\"i\" alt=\"\" style=\"left:%1;top:%2;width:%3;height:%4;%5\" "
                                           "src=\"%6\">\n")
                                .arg(mm(i->rect.x()), mm(i->rect.y()), mm(i->rect.width()), mm(i->rect.height()),
                                     i->keepAspect ? QString() : QStringLiteral("object-fit:fill;"),
                                     pngData(i->image));
            } else if (const auto* l = std::get_if<PreparedLine>(&item)) {
                lines += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                                        "stroke-width=\"%6\"/>")
                             .arg(l->p1.x())
                             .arg(l->p1.y())
                             .arg(l->p2.x())
                             .arg(l->p2.y())
                             .arg(colour(l->color))
                             .arg(l->width);
            } else if (const auto* b = std::get_if<PreparedBox>(&item)) {
                lines += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                                        "fill=\"%6\" stroke=\"%7\" stroke-width=\"%8\"/>")
                             .arg(b->rect.x())
                             .arg(b->rect.y())
                             .arg(b->rect.width())
                             .arg(b->rect.height())
                             .arg(b->radius)
                             .arg(b->fill.isValid() ? colour(b->fill) : QStringLiteral("none"))
                             .arg(b->frameColor.isValid() ? colour(b->frameColor) : QStringLiteral("none"))
                             .arg(b->frameColor.isValid() ? b->frameWidth : 0.0);
            } else if (const auto* y = std::get_if<PreparedSymbol>(&item)) {
                // The symbol as one path of its bars.
                QString d;
                for (const QRectF& bar : y->bars) {
                    const QRectF r = y->barOnPage(bar);
                    d += QStringLiteral("M%1 %2h%3v%4h%5z")
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height())
                             .arg(-r.width());
                }
                lines += QStringLiteral("<path d=\"%1\" fill=\"%2\"/>").arg(d, colour(y->color));
            }
        }
        if (!lines.isEmpty())
            html += QStringLiteral("<svg class=\"l\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">%5</svg>\n")
                        .arg(mm(page.size.width()), mm(page.size.height()))
                        .arg(page.size.width())
                        .arg(page.size.height())
                        .arg(lines);
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

void exportHtml(const PreparedReport& report, const QString& fileName, const QString& title) {
    writeFile(fileName, htmlOfReport(report, title));
}

QByteArray tiffOfReport(const PreparedReport& report, double dpi) {
    if (report.isEmpty())
        throw EReportError(QStringLiteral("В отчете нет страниц"));
    QByteArray out("II*\0", 4);
    qsizetype nextIfdAt = out.size();
    put32(out, 0); // the first directory's place, filled below
    for (const PreparedPage& page : report.pages) {
        const QImage image = renderPage(page, dpi).convertToFormat(QImage::Format_RGB888);
        QByteArray raw;
        raw.reserve(qsizetype(image.width()) * image.height() * 3);
        for (int y = 0; y < image.height(); ++y)
            raw.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 3);
        const QByteArray strip = deflated(raw);
        // Data first, then what the directory points to, then the directory itself.
        const quint32 stripAt = quint32(out.size());
        out += strip;
        if (out.size() % 2)
            out += '\0';
        const quint32 bitsAt = quint32(out.size());
        put16(out, 8);
        put16(out, 8);
        put16(out, 8);
        const quint32 resolutionAt = quint32(out.size());
        put32(out, quint32(std::lround(dpi)));
        put32(out, 1);
        set32(out, nextIfdAt, quint32(out.size()));
        struct Entry {
            quint16 tag, type;
            quint32 count, value;
        };
        const Entry entries[] = {
            {256, 4, 1, quint32(image.width())},  // width
            {257, 4, 1, quint32(image.height())}, // length
            {258, 3, 3, bitsAt},                  // 8 bits per sample
            {259, 3, 1, 8},                       // deflate
            {262, 3, 1, 2},                       // RGB
            {273, 4, 1, stripAt},
            {277, 3, 1, 3}, // samples per pixel
            {278, 4, 1, quint32(image.height())},
            {279, 4, 1, quint32(strip.size())},
            {282, 5, 1, resolutionAt},
            {283, 5, 1, resolutionAt},
            {296, 3, 1, 2}, // inches
        };
        put16(out, quint16(std::size(entries)));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.type == 3 && e.count == 1) { // a short sits in the first two bytes
                put16(out, quint16(e.value));
                put16(out, 0);
            } else {
                put32(out, e.value);
            }
        }
        nextIfdAt = out.size();
        put32(out, 0);
    }
    return out;
}

void exportTiff(const PreparedReport& report, const QString& fileName, double dpi) {
    writeFile(fileName, tiffOfReport(report, dpi));
}

MailCommand mailWithAttachment(const QString& attachment, const QString& subject) {
    return {QStringLiteral("xdg-email"), {QStringLiteral("--subject"), subject, QStringLiteral("--attach"), attachment}};
}

} // namespace report
