// Without this, a half circle standing on its straight sides (the sizes form's default arch and a
// tall arch) showed a slanted stroke across the frame band at one springing, in the editor's
// picture and the panel's: the band's inner line only touches the shrunk arc there, rounding
// decided whether the crossing was found, and without it the corner was mitred at 45 degrees
// towards the far end of the arc's chord.
#include "drawingmodels.h"
#include "geometry/cellfinder.h"
#include "geometry/sizesform.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

using namespace drawing;
using namespace drawtest;

namespace {

geometry::ModelGeometry archModel(double width, double height, double rectHeight) {
    geometry::ModelGeometry m;
    geometry::SizesFormState form;
    form.setActiveTab(geometry::TabArch);
    EXPECT_FALSE(form.setField(geometry::SizesField::AWidth, QString::number(width)));
    EXPECT_FALSE(form.setField(geometry::SizesField::AHeight, QString::number(height)));
    EXPECT_FALSE(form.setField(geometry::SizesField::ARectHeight, QString::number(rectHeight)));
    form.setSeamMullion(false);
    const geometry::SizesAcceptResult accepted = form.accept(m, {493, 493});
    EXPECT_TRUE(accepted.Ok) << accepted.Message.toStdString();
    m.ModelCellCount = 0;
    geometry::FindUgols(m);
    m.ContourCount = m.ModelCellCount;
    for (int c = 1; c <= m.ContourCount; ++c) {
        m.OpeningCode[c] = geometry::OpeningFixed;
        m.FixedAllowed[c] = 1;
    }
    return m;
}

// Large enough for about a pixel per millimetre, so that even a narrow band is several pixels wide.
constexpr int kWidth = 1400, kHeight = 1700;

DrawConstructionOptions textless() {
    DrawConstructionOptions o = options(kWidth, kHeight);
    for (int& flag : o.flags)
        flag = 0;
    return o;
}

} // namespace

TEST(ArchSprings, FrameBandIsSquareAtBothSpringingsOfAHalfCircle) {
    struct Arch {
        const char* name;
        double width, height, rectHeight;
    } arches[] = {
        // Rise 600 = half the width: a half circle of R 600 on 900 of straight side.
        {"half circle 1200 x 1500 / 900", 1200, 1500, 900},
        // Rise 800 > 600: the same half circle on 700 + 200 of straight side.
        {"tall arch 1200 x 1500 / 700", 1200, 1500, 700},
    };
    // Frame widths on either side of the rounding: at the model scale of these arches (600 mm =
    // 64 units) 42 mm lost the left springing and 13 and 20 mm the right one.
    for (const Arch& a : arches) {
        SCOPED_TRACE(a.name);
        for (double fw : {13.0, 20.0, 42.0, 60.0}) {
            SCOPED_TRACE(fw);
            geometry::ModelGeometry m = archModel(a.width, a.height, a.rectHeight);
            double springY = 1e9, right = 0;
            for (int k = 0; k < geometry::ContourVertexCount(m, 0); ++k)
                if (const auto p = geometry::ContourVertex(m, 0, k)) {
                    springY = std::min(springY, p->Y);
                    right = std::max(right, p->X);
                }
            // Y runs down from the crown: the springings stand the radius below it.
            ASSERT_NEAR(springY * m.ModelScale, a.width / 2, 1e-6);
            ConstructionDrawing d;
            d.profile = demoProfile();
            d.profile.FramePar5 = fw;
            QImage drawn(kWidth, kHeight, QImage::Format_RGB32);
            ImageDrawCanvas canvas(drawn);
            d.DrawConstruction(m, canvas, textless());
            const double s = d.DrawScale;
            const int y0 = int(std::lround(springY * s + d.DrawOffsetY));
            const int band = int(std::floor(fw / m.ModelScale * s)); // the band's width in pixels
            ASSERT_GE(band, 4);
            // Below each springing the straight side's band is empty between its outer and inner
            // lines; the slanted stroke crossed it there.
            for (const auto& [side, outerX, inward] :
                 {std::tuple{"left", d.DrawOffsetX + 0.0, 1}, std::tuple{"right", d.DrawOffsetX + right * s, -1}}) {
                SCOPED_TRACE(side);
                int dark = 0;
                for (int y = y0 + 2; y <= y0 + band + 2; ++y)
                    for (int k = 2; k <= band - 2; ++k) {
                        const int x = int(std::lround(outerX)) + inward * k;
                        if (qGray(drawn.pixel(x, y)) < 128)
                            ++dark;
                    }
                EXPECT_EQ(dark, 0);
                // The band's end across the springing is level: dark all the way at the springing row.
                int across = 0;
                for (int k = 1; k < band; ++k)
                    for (int dy = -1; dy <= 1; ++dy)
                        if (qGray(drawn.pixel(int(std::lround(outerX)) + inward * k, y0 + dy)) < 128) {
                            ++across;
                            break;
                        }
                EXPECT_EQ(across, band - 1);
            }
        }
    }
}
