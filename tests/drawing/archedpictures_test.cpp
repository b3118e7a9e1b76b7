// Without this, filling the arched frame and sash bands as one polygon instead of stroke by stroke
// could leave glazing bar ends showing inside a band, or erase them beyond it, in the pictures the
// offers and the production drawing print. The kept pictures were drawn with the strokes: 10,001
// lines, each from a point of the outer arc to the matching point of the strip arc.
#include "drawingmodels.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace drawing;
using namespace drawtest;

namespace {


// Glazing bars across the whole outline: the bands drawn over them erase their ends, so the
// pictures show exactly how far each band's fill reaches.
inline void addBars(Model& r, double top, double bottom) {
    const std::vector<std::array<double, 4>> bars{
        {50, top - 10, 50, bottom}, {0, top + 10, 100, top + 10}, {0, top - 5, 100, bottom}, {100, top - 5, 0, bottom}};
    for (const auto& b : bars) {
        geometry::ShprossLine& l = r.m.ShprossLines[++r.m.ShprossCount];
        l.X1 = b[0];
        l.Y1 = b[1];
        l.X2 = b[2];
        l.Y2 = b[3];
        l.Width = 24;
    }
}

struct ArchedCase {
    const char* name;
    std::function<Model()> make;
};

inline std::vector<ArchedCase> archedCases() {
    return {
        // 1000 mm wide, a semicircular top of radius 500 mm over a 1000 mm high straight part, with
        // a tilt sash of the same outline.
        {"semicircle-sash",
         [] {
             Model r(4);
             const std::vector<Point> outline{{0, 50}, {100, 50}, {100, 150}, {0, 150}};
             setContour(r.m, 0, outline, {-50, 0, 0, 0});
             const int c = r.cell(outline, geometry::OpeningTilt, false);
             setContour(r.m, c, outline, {-50, 0, 0, 0});
             addBars(r, 0, 150);
             return r;
         }},
        // The same top given from its other end with a positive radius, and a turn sash.
        {"semicircle-reversed",
         [] {
             Model r(4);
             const std::vector<Point> outline{{100, 50}, {0, 50}, {0, 150}, {100, 150}};
             setContour(r.m, 0, outline, {50, 0, 0, 0});
             const int c = r.cell(outline, geometry::OpeningTurnLeft, false);
             setContour(r.m, c, outline, {50, 0, 0, 0});
             addBars(r, 0, 150);
             return r;
         }},
        // A flat segment: a rise of 200 mm over 1000 mm, radius (500^2 + 200^2) / (2 x 200) = 725 mm.
        {"segment-fixed",
         [] {
             Model r(4);
             const std::vector<Point> outline{{0, 20}, {100, 20}, {100, 120}, {0, 120}};
             setContour(r.m, 0, outline, {-72.5, 0, 0, 0});
             const int c = r.cell(outline, geometry::OpeningFixed, false);
             setContour(r.m, c, outline, {-72.5, 0, 0, 0});
             addBars(r, 0, 120);
             return r;
         }},
    };
}


QString keptPicture(const QString& name) {
    return QStringLiteral(RAMOSET_SOURCE_DIR "/tests/drawing/pictures/") + name + QStringLiteral(".png");
}

DrawConstructionOptions textless() {
    // Without dimensions and labels: no text, whose pixels depend on the fonts installed.
    DrawConstructionOptions o = options();
    for (int& flag : o.flags)
        flag = 0;
    return o;
}

QImage drawnPicture(const ArchedCase& c) {
    Model r = c.make();
    ConstructionDrawing d;
    d.profile = demoProfile();
    QImage drawn(660, 460, QImage::Format_RGB32);
    ImageDrawCanvas canvas(drawn);
    d.DrawConstruction(r.m, canvas, textless());
    return drawn;
}

// The bands alone, white on black: the polygons filled in their own pen colour.
QImage bandMask(const ArchedCase& c) {
    Model r = c.make();
    ConstructionDrawing d;
    d.profile = demoProfile();
    RecordingDrawCanvas recorded;
    recorded.bounds = QSize(660, 460);
    d.DrawConstruction(r.m, recorded, textless());
    QImage mask(660, 460, QImage::Format_RGB32);
    mask.fill(Qt::black);
    ImageDrawCanvas canvas(mask);
    canvas.setPen({Qt::white, 1, Qt::SolidLine});
    canvas.setBrush(Qt::white);
    for (const DrawPrimitive& p : recorded.ofKind(DrawPrimitive::Polygon))
        if (p.brush == p.pen.Color && p.points.size() > 4)
            canvas.drawPolygon(p.points);
    return mask;
}

bool inMask(const QImage& mask, int x, int y) {
    return mask.rect().contains(x, y) && mask.pixel(x, y) == qRgb(255, 255, 255);
}

TEST(ArchedPictures, BandsDifferFromTheStrokesOnlyWhereTheStrokesMissedAPixel) {
    for (const ArchedCase& c : archedCases()) {
        SCOPED_TRACE(c.name);
        const QImage drawn = drawnPicture(c);
        const QImage kept = QImage(keptPicture(QString::fromLatin1(c.name))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(kept.size(), drawn.size());
        const QImage mask = bandMask(c);
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) == kept.pixel(x, y))
                    continue;
                ++differing;
                SCOPED_TRACE(QStringLiteral("%1,%2").arg(x).arg(y).toStdString());
                // Inside a band the strokes left a gap or, at the strip arc, their flat ends left
                // their last pixels unpainted; the polygon paints them.
                if (inMask(mask, x, y)) {
                    EXPECT_EQ(drawn.pixel(x, y), qRgb(255, 255, 255));
                    continue;
                }
                // Outside, only beside the band: a stroke's first step could cut a pixel off the
                // outer arc.
                bool beside = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        beside = beside || inMask(mask, x + dx, y + dy);
                EXPECT_TRUE(beside);
            }
        // Each band's outline runs along some 900 pixels; a handful of them differ.
        EXPECT_LE(differing, 10);
    }
}

// A worked pixel. The semicircle's picture has DrawScale 8/3 px per unit (its 1000 x 1500 mm fit
// into 600 x 400 px: 1500 / 400 = 3.75 mm per px, ModelScale 10 / 3.75) and the arc's centre
// (50, 50) units lands on (163.33, 163.33) px. The sash band runs from 50 - 20 mm / 10 = 48 units
// (128 px) in to its strip at 50 - 100 mm / 10 = 40 units (106.67 px). Pixel (139, 60) lies
// sqrt(24.33^2 + 103.33^2) = 106.16 px from the centre: a pixel of the strip arc, where strokes
// ended. Their flat ends left it unpainted, so a glazing bar's outline showed through; the strip
// line the painter draws afterwards passes beside it. The band's polygon paints its own outline.
TEST(ArchedPictures, StripPixelTheStrokesLeftIsNowPainted) {
    const ArchedCase c = archedCases().front();
    ASSERT_STREQ(c.name, "semicircle-sash");
    const QImage kept = QImage(keptPicture(QStringLiteral("semicircle-sash"))).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(kept.pixel(139, 60), qRgb(0, 0, 0));
    EXPECT_EQ(drawnPicture(c).pixel(139, 60), qRgb(255, 255, 255));
    EXPECT_NEAR(std::hypot(139 - 163.33, 60 - 163.33), 106.67, 0.71); // within half a pixel's diagonal
}

} // namespace
