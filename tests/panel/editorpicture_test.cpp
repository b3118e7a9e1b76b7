// The geometry editor's picture of the model with the profile widths. Without these tests the
// editor could show mullions as thin lines whatever their profile, draw them at a width that does
// not follow the scale, or hand the editor a scale that puts the pointer beside the drawing.
#include "drawing/constructiondrawing.h"
#include "geometry/modelgeometry.h"
#include "panel/editorpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using geometry::ContourText;

// A frame of width x height mm at 10 mm a model unit, with one mullion across it.
geometry::ModelGeometry frameWithMullion(double widthMm, double heightMm, bool vertical) {
    geometry::ModelGeometry m;
    m.ModelScale = 10;
    m.CurveLow = 0;
    const double w = widthMm / 10, h = heightMm / 10;
    m.ContourX[0] = {ContourText(0), ContourText(w), ContourText(w), ContourText(0), ContourText(0)};
    m.ContourY[0] = {ContourText(0), ContourText(0), ContourText(h), ContourText(h), ContourText(0)};
    m.ContourArcs[0] = QStringList(5, QStringLiteral("0"));
    geometry::LineRecord l;
    if (vertical) {
        l.X1 = l.X2 = w / 2;
        l.Y1 = 0;
        l.Y2 = h;
    } else {
        l.Y1 = l.Y2 = h / 2;
        l.X1 = 0;
        l.X2 = w;
    }
    l.StartAngle = l.EndAngle = 90;
    m.AppendLine(l);
    return m;
}

calc::ProfileParams profile(double framePar5, double mullionPar5) {
    calc::ProfileParams p;
    p.FramePar5 = framePar5;
    p.ImpostPar5 = mullionPar5;
    return p;
}

struct Band {
    double across = 0; // pixels across the mullion
    double along = 0;  // pixels along it
};

// The black four-cornered band whose middle lies on the mullion's centre line.
std::optional<Band> mullionBand(const drawing::RecordingDrawCanvas& canvas, bool vertical, double centre) {
    for (const drawing::DrawPrimitive& p : canvas.ofKind(drawing::DrawPrimitive::Polygon)) {
        if (p.points.size() != 4 || p.pen.Color != QColor(Qt::black))
            continue;
        const auto [minX, maxX] = std::minmax_element(p.points.begin(), p.points.end(),
                                                      [](QPoint a, QPoint b) { return a.x() < b.x(); });
        const auto [minY, maxY] = std::minmax_element(p.points.begin(), p.points.end(),
                                                      [](QPoint a, QPoint b) { return a.y() < b.y(); });
        const double spanX = maxX->x() - minX->x(), spanY = maxY->y() - minY->y();
        const double middle = vertical ? (minX->x() + maxX->x()) / 2.0 : (minY->y() + maxY->y()) / 2.0;
        if (std::abs(middle - centre) <= 1 && (vertical ? spanY > spanX : spanX > spanY))
            return Band{vertical ? spanX : spanY, vertical ? spanY : spanX};
    }
    return std::nullopt;
}

struct Case {
    double widthMm, heightMm;
    bool vertical;
    double framePar5, mullionPar5;
};

class EditorPictureWidths : public ::testing::TestWithParam<Case> {};

TEST_P(EditorPictureWidths, MullionBandIsTwiceItsHalfProfileWidthAtTheScale) {
    const Case c = GetParam();
    geometry::ModelGeometry m = frameWithMullion(c.widthMm, c.heightMm, c.vertical);
    drawing::ConstructionDrawing d;
    drawing::RecordingDrawCanvas canvas;
    const QSize size = panel::editorPictureSize(m);
    canvas.bounds = size;
    const auto picture = panel::DrawEditorPicture(m, profile(c.framePar5, c.mullionPar5), d, canvas, size);
    ASSERT_TRUE(picture);
    // The sketch's size: three pixels a unit and 15 more; the model fills it inside the margins.
    const double w = c.widthMm / 10, h = c.heightMm / 10;
    EXPECT_EQ(size, QSize(int(w) * 3 + 15, int(h) * 3 + 15));
    const double m30 = 2 * panel::kEditorPictureMargin;
    EXPECT_NEAR(picture->scale, std::min((size.width() - m30) / w, (size.height() - m30) / h), 1e-9);
    EXPECT_EQ(picture->origin, QPoint(panel::kEditorPictureMargin, panel::kEditorPictureMargin));

    const double pixelsPerMm = picture->scale / m.ModelScale;
    const double centreMm = (c.vertical ? c.widthMm : c.heightMm) / 2;
    const double centre = centreMm * pixelsPerMm + panel::kEditorPictureMargin;
    const auto band = mullionBand(canvas, c.vertical, centre);
    ASSERT_TRUE(band) << "no mullion band at " << centre;
    // Each corner is rounded to a whole pixel: the width may be off by one at most.
    EXPECT_NEAR(band->across, 2 * c.mullionPar5 * pixelsPerMm, 1.0);
    // Its ends stop at the frame's inner edges.
    const double lengthMm = c.vertical ? c.heightMm : c.widthMm;
    EXPECT_NEAR(band->along, (lengthMm - 2 * c.framePar5) * pixelsPerMm, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EditorPictureWidths,
                         ::testing::Values(Case{2000, 1000, true, 60, 34}, Case{2000, 1000, true, 60, 40},
                                           Case{1400, 1400, true, 62, 42}, Case{1000, 1600, false, 60, 34},
                                           Case{1000, 1600, false, 70, 50}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return QStringLiteral("%1x%2%3Mullion%4")
                                 .arg(int(c.widthMm))
                                 .arg(int(c.heightMm))
                                 .arg(c.vertical ? QStringLiteral("Vertical") : QStringLiteral("Horizontal"))
                                 .arg(int(c.mullionPar5))
                                 .toStdString();
                         });

TEST(EditorPicture, WithoutFrameOrProfileWidthsTheEditorKeepsItsSketch) {
    geometry::ModelGeometry bare;
    bare.ModelScale = 10;
    drawing::ConstructionDrawing d;
    EXPECT_TRUE(panel::editorPictureSize(bare).isEmpty());
    EXPECT_FALSE(panel::DrawEditorPicture(bare, profile(60, 34), d));

    geometry::ModelGeometry m = frameWithMullion(2000, 1000, true);
    EXPECT_FALSE(panel::DrawEditorPicture(m, profile(0, 0), d)); // no system chosen yet
    const auto picture = panel::DrawEditorPicture(m, profile(60, 34), d);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(2000 / 10 * 3 + 15, 1000 / 10 * 3 + 15));
}

} // namespace
