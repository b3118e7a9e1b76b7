// Without these, cut images saved for the cutting equipment would decode to the wrong pixels, most
// easily where a colour byte of 0xC0 or above looks like a run count.
#include "reports/pcxwriter.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace reports;

namespace {

int get16(const QByteArray& b, int at) {
    return uchar(b[at]) | (uchar(b[at + 1]) << 8);
}

// A plain reader of what the writer makes: three planes of run-length encoded lines.
QImage decode(const QByteArray& pcx) {
    const int w = get16(pcx, 8) + 1;
    const int h = get16(pcx, 10) + 1;
    const int bytesPerLine = get16(pcx, 66);
    QImage img(w, h, QImage::Format_RGB888);
    qsizetype at = 128;
    for (int y = 0; y < h; ++y)
        for (int plane = 0; plane < 3; ++plane) {
            int x = 0;
            while (x < bytesPerLine) {
                int count = 1;
                uchar b = uchar(pcx[at++]);
                if ((b & 0xC0) == 0xC0) {
                    count = b & 0x3F;
                    b = uchar(pcx[at++]);
                }
                for (int k = 0; k < count; ++k, ++x)
                    if (x < w)
                        img.scanLine(y)[x * 3 + plane] = b;
            }
        }
    return img;
}

} // namespace

TEST(PcxWriter, PixelsSurviveTheRunLengthEncoding) {
    QImage img(101, 3, QImage::Format_RGB888);
    img.fill(QColor(0xC8, 0x10, 0xFF));
    img.setPixelColor(0, 0, QColor(0xC0, 0xC1, 0x3F));
    img.setPixelColor(100, 2, QColor(1, 2, 3));
    for (int x = 10; x < 90; ++x)
        img.setPixelColor(x, 1, QColor(x, 255 - x, 0xC0 + x % 3));
    const QByteArray pcx = encodePcx(img);
    ASSERT_GT(pcx.size(), 128);
    EXPECT_EQ(uchar(pcx[0]), 0x0A);
    EXPECT_EQ(pcx[2], 1);
    EXPECT_EQ(pcx[65], 3);
    EXPECT_EQ(get16(pcx, 66), 102); // lines are even
    EXPECT_EQ(decode(pcx), img);
}

TEST(PcxWriter, EmptyPictureIsNotWritten) {
    EXPECT_TRUE(encodePcx(QImage()).isEmpty());
    EXPECT_FALSE(savePcx(QImage(), QStringLiteral("/nonexistent/x.pcx")));
}
