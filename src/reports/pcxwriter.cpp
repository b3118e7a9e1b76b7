/*
 * Encodes an image as PCX bytes in memory and writes them to disk in one go. A 128-byte header
 * comes first, then every row as three separately packed lines of red, green and blue. An empty
 * result stands for a null image, which is how savePcx tells that there is nothing to write.
 */
#include "pcxwriter.h"
#include "platform/text/savefile.h"

#include <QSaveFile>

namespace reports {

namespace {

void put16(QByteArray& out, int at, int v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char((v >> 8) & 0xFF);
}

// A count byte carries its two top bits set and the run in the lower six, hence the limit of 63. A
// lone byte of 0xC0 or above would pass for a count, so it gets a count of 1: 0xC5 becomes C1 C5.
void encodeLine(QByteArray& out, const QByteArray& line) {
    qsizetype i = 0;
    while (i < line.size()) {
        const char b = line[i];
        qsizetype run = 1;
        while (i + run < line.size() && line[i + run] == b && run < 63)
            ++run;
        if (run > 1 || (uchar(b) & 0xC0) == 0xC0)
            out.append(char(0xC0 | run));
        out.append(b);
        i += run;
    }
}

} // namespace

QByteArray encodePcx(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    const int bytesPerLine = (w + 1) & ~1; // even, as readers expect
    QByteArray out(128, '\0');
    out[0] = char(0x0A); // ZSoft
    out[1] = char(5);    // version 3.0 and later
    out[2] = char(1);    // run-length encoding
    out[3] = char(8);    // bits per pixel and plane
    put16(out, 4, 0);
    put16(out, 6, 0);
    put16(out, 8, w - 1);
    put16(out, 10, h - 1);
    // Dots per metre to dots per inch, rounded: 3780 gives 96.
    const int dpi = rgb.dotsPerMeterX() > 0 ? int(rgb.dotsPerMeterX() * 0.0254 + 0.5) : 96;
    put16(out, 12, dpi);
    put16(out, 14, dpi);
    out[65] = char(3); // colour planes
    put16(out, 66, bytesPerLine);
    put16(out, 68, 1); // colour palette
    for (int y = 0; y < h; ++y) {
        const uchar* px = rgb.constScanLine(y);
        for (int plane = 0; plane < 3; ++plane) {
            QByteArray line(bytesPerLine, '\0');
            for (int x = 0; x < w; ++x)
                line[x] = char(px[x * 3 + plane]);
            encodeLine(out, line);
        }
    }
    return out;
}

bool savePcx(const QImage& image, const QString& path) {
    const QByteArray bytes = encodePcx(image);
    if (bytes.isEmpty())
        return false;
    // Written beside its place and renamed, so a failure never leaves a cut-off picture.
    return !text::saveWholeFile(path, bytes);
}

} // namespace reports
