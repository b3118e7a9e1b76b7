// Without these, a mistyped size would reach the outline, the input order would be lost between
// sessions, and OK on an impossible shape would leave a half-built model.
#include "geometry/sizesform.h"
#include "platform/settings/registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace geometry;

// Each case gets a fresh form, so after refused input the expected value is the field's default:
// 1000 for RWidth, 2100 for BDoorHeight and 0 for MPointCount.
TEST(SizesForm, TypedValuesAcceptEitherSeparatorAndRefuseBadInput) {
    struct Case {
        SizesField field;
        const char* typed;
        bool accepted;
        double value; // the field afterwards
    };
    // Limits differ by field: 10001 is too much for BDoorHeight, while RWidth is tried just past
    // 100000. MPointCount takes whole numbers only, so "1,5" is refused there although the comma
    // is a valid separator in a size.
    const Case cases[] = {
        {SizesField::RWidth, "1250,5", true, 1250.5},
        {SizesField::RWidth, "1250.5", true, 1250.5},
        {SizesField::RWidth, " 900 ", true, 900},
        {SizesField::RWidth, "12a", false, 1000},
        {SizesField::RWidth, "", false, 1000},
        {SizesField::RWidth, "0", false, 1000},
        {SizesField::RWidth, "100001", false, 1000},
        {SizesField::BDoorHeight, "10001", false, 2100},
        {SizesField::KRadius, "10000", true, 10000},
        {SizesField::MTopLeftX, "-300", true, -300}, // corners have no limits
        {SizesField::MPointCount, "26", false, 0},
        {SizesField::MPointCount, "1,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SizesFormState form;
        const auto message = form.setField(c.field, QString::fromUtf8(c.typed));
        // setField returns a message on refusal and nothing on success, hence the negation.
        EXPECT_EQ(!message.has_value(), c.accepted);
        if (message) {
            EXPECT_FALSE(message->isEmpty());
        }
        // Checked after both outcomes, because refused text must leave the earlier value in place
        // instead of clearing or clamping it.
        EXPECT_DOUBLE_EQ(form.value(c.field), c.value);
    }
}

// The upper limit of ARectHeight is the current AHeight. 1600 is refused against 1500 and the
// field stays at 900; lowering AHeight to 800 then pulls the 900 down to 800 and moves the limit
// with it.
TEST(SizesForm, ArchHeightWithoutArchFollowsOverallHeight) {
    SizesFormState form;
    EXPECT_TRUE(form.setField(SizesField::ARectHeight, "1600").has_value()); // above 1500
    EXPECT_DOUBLE_EQ(form.value(SizesField::ARectHeight), 900);
    EXPECT_FALSE(form.setField(SizesField::AHeight, "800").has_value());
    EXPECT_DOUBLE_EQ(form.value(SizesField::ARectHeight), 800);
    ASSERT_TRUE(form.range(SizesField::ARectHeight).Max.has_value());
    EXPECT_DOUBLE_EQ(*form.range(SizesField::ARectHeight).Max, 800);
}

// The two setters report in opposite senses: setIntermediateCount returns true on success, while
// setPointField and setField return a message on failure. Points are numbered from 1.
TEST(SizesForm, IntermediatePointsShrinkAndGrowFromTheLastRemaining) {
    SizesFormState form;
    ASSERT_TRUE(form.setIntermediateCount(3));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_DOUBLE_EQ(form.intermediatePoint(n).X, 0); // the top-left corner
        EXPECT_DOUBLE_EQ(form.intermediatePoint(n).Y, 1000);
    }
    ASSERT_FALSE(form.setPointField(1, PointValue::X, "120").has_value());
    ASSERT_FALSE(form.setPointField(1, PointValue::Y, "1100,5").has_value());
    ASSERT_FALSE(form.setPointField(2, PointValue::X, "300").has_value());
    // Only three points exist, so writing to number 4 is an error and does not add a point.
    EXPECT_TRUE(form.setPointField(4, PointValue::X, "1").has_value());
    // Shrinking through the typed field drops points 2 and 3, including the 300 typed into point
    // 2. Growing again must therefore copy point 1 (120, 1100.5) and not bring the 300 back.
    ASSERT_FALSE(form.setField(SizesField::MPointCount, "1").has_value());
    EXPECT_EQ(form.intermediateCount(), 1);
    ASSERT_TRUE(form.setIntermediateCount(3));
    EXPECT_DOUBLE_EQ(form.intermediatePoint(1).X, 120);
    for (int n = 2; n <= 3; ++n) {
        EXPECT_DOUBLE_EQ(form.intermediatePoint(n).X, 120);
        EXPECT_DOUBLE_EQ(form.intermediatePoint(n).Y, 1100.5);
    }
    // A count of 26 is refused as a whole: the form keeps its three points and does not cut the
    // number down to the limit.
    EXPECT_FALSE(form.setIntermediateCount(26));
    EXPECT_EQ(form.intermediateCount(), 3);
}

TEST(SizesForm, CircleThroughPoints) {
    // Corners (0,1000) and (500,500): a point on one line with them has no circle.
    SizesFormState form;
    EXPECT_TRUE(form.drawCircleThroughPoints().has_value()); // no point at all
    // The point (250,750) lies halfway between the corners (0,1000) and (500,500), so all three
    // are on one line.
    form.setIntermediateCount(1);
    form.setPointField(1, PointValue::X, "250");
    form.setPointField(1, PointValue::Y, "750");
    const auto failed = form.drawCircleThroughPoints();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, QString::fromUtf8(SizesFormState::CircleFailure));
    // A failed attempt must change nothing: the typed point stays for the user to correct and no
    // radius is set.
    EXPECT_EQ(form.intermediateCount(), 1);
    EXPECT_DOUBLE_EQ(form.value(SizesField::MTopRadius), 0);

    // A point off the chord: the circumradius of the triangle, the points replaced by one arc.
    form.setField(SizesField::MTopRightY, "1000"); // chord from (0,1000) to (500,1000)
    form.setPointField(1, PointValue::Y, "1250");  // sagitta 250 over a 500 chord: R = 250
    ASSERT_FALSE(form.drawCircleThroughPoints().has_value());
    EXPECT_EQ(form.intermediateCount(), 0);
    // With half the chord c = 250 and sagitta h = 250, R = (c² + h²) / 2h = 125000 / 500 = 250,
    // which is a half circle.
    EXPECT_DOUBLE_EQ(form.value(SizesField::MTopRadius), 250);
}

TEST(SizesForm, InputOrderFollowsTheStoredChoice) {
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath("registry.ini"));
    SizesFormState first;
    first.loadOrder(registry, 7);
    EXPECT_FALSE(first.heightFirst()); // "Ширина-Высота" by default
    // Loading must not write: the key appears only once storeOrder has been called.
    EXPECT_FALSE(registry.keyExists(SizesFormState::registryKey(7)));
    EXPECT_EQ(first.fieldOrder(TabRectangle), (std::vector{SizesField::RWidth, SizesField::RHeight}));

    first.setHeightFirst(true);
    first.storeOrder(registry, 7);
    // The literal path pins the stored format: the client number 7 ends the key name, and height
    // first is kept as the text "0". Changing either would lose the choices already saved.
    EXPECT_EQ(registry.readString("\\Software\\K\\Ramoset_1_7", "VS"), QString("0"));

    // A new form over the same registry, so the height-first order can come only from what was
    // stored.
    SizesFormState next;
    next.loadOrder(registry, 7);
    EXPECT_TRUE(next.heightFirst());
    EXPECT_EQ(next.fieldOrder(TabRectangle), (std::vector{SizesField::RHeight, SizesField::RWidth}));
    // The swap happens inside each height and width pair. The sequence of the pairs, left window,
    // right window, door, stays as it is.
    EXPECT_EQ(next.fieldOrder(TabBalcony),
              (std::vector{SizesField::BLeftHeight, SizesField::BLeftWidth, SizesField::BRightHeight,
                           SizesField::BRightWidth, SizesField::BDoorHeight, SizesField::BDoorWidth}));
    EXPECT_EQ(next.fieldOrder(TabArch)[0], SizesField::AHeight);

    SizesFormState otherClient;
    otherClient.loadOrder(registry, 8);
    EXPECT_FALSE(otherClient.heightFirst());
}

TEST(SizesForm, CatalogueBalconyFixesTheWindowChoice) {
    struct Case {
        bool left, right;
        BalconyWindows expected;
    };
    // The flags say which windows the catalogue item has, and the form derives the choice from
    // them and then locks it.
    for (const Case c : {Case{true, false, BalconyWindows::Left}, Case{false, true, BalconyWindows::Right},
                         Case{true, true, BalconyWindows::Both}}) {
        SizesFormState form;
        form.SetByModelTIP(TabBalcony, c.left, c.right);
        EXPECT_EQ(form.visibleTabs(), std::vector<int>{TabBalcony});
        EXPECT_EQ(form.activeTab(), TabBalcony);
        EXPECT_EQ(form.balconyWindows(), c.expected);
        EXPECT_FALSE(form.balconyWindowsEnabled());
        // While the choice is locked the setter has no effect. The first two cases prove this,
        // since the third asks for the value it already holds.
        form.setBalconyWindows(BalconyWindows::Both);
        EXPECT_EQ(form.balconyWindows(), c.expected);
        EXPECT_EQ(form.leftWindowEnabled(), c.left);
    }
    SizesFormState loader;
    // The fourth argument frees the window choice again but not the tab: the form still refuses to
    // leave the balcony tab.
    loader.SetByModelTIP(TabBalcony, true, false, true);
    EXPECT_TRUE(loader.balconyWindowsEnabled());
    EXPECT_FALSE(loader.setActiveTab(TabRectangle));
}

TEST(SizesForm, OkBuildsTheActiveOutline) {
    SizesFormState form;
    form.setField(SizesField::RWidth, "1600");
    form.setField(SizesField::RHeight, "1000");
    ModelGeometry m;
    // Starts from a type other than the rectangle's 0, so the check below shows that accept really
    // wrote it.
    m.ModelType = 4;
    const SizesAcceptResult r = form.accept(m, {493, 493});
    ASSERT_TRUE(r.Ok) << r.Message.toStdString();
    EXPECT_EQ(m.ModelType, 0);
    EXPECT_DOUBLE_EQ(m.ModelScale, 10);
    EXPECT_EQ(m.CurveLow, 0);
    EXPECT_EQ(m.ContourX[0].size(), 5);
    EXPECT_EQ(r.Summary.SizeText, "1600x1000");
    // The sizes are in millimetres and the area in square metres: 1600 x 1000 mm gives 1.6.
    EXPECT_DOUBLE_EQ(r.Summary.Area, 1.6);

    // The same model is built a second time, so accept must replace the earlier outline and its
    // type.
    ASSERT_TRUE(form.setActiveTab(TabCircle));
    ASSERT_TRUE(form.accept(m, {493, 493}).Ok);
    EXPECT_EQ(m.ModelType, 6);
}

TEST(SizesForm, RefusedOutlineLeavesTheModel) {
    SizesFormState form;
    form.setActiveTab(TabArch);
    // The field itself takes 1500, equal to the overall height. The shape is found impossible only
    // when accept tries to build it, which is the path this test needs.
    form.setField(SizesField::ARectHeight, "1500"); // no arch left above the rectangle
    ModelGeometry m;
    // A valid rectangle is built first so that there is a model to lose. The arch sizes stay in
    // the form while another tab is active.
    form.setActiveTab(TabRectangle);
    ASSERT_TRUE(form.accept(m, {}).Ok);
    const auto before = m.ContourX[0];
    const double scale = m.ModelScale;
    form.setActiveTab(TabArch);
    const SizesAcceptResult r = form.accept(m, {});
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Message.isEmpty());
    EXPECT_EQ(m.ModelType, 0);
    EXPECT_EQ(m.ContourX[0], before);
    EXPECT_DOUBLE_EQ(m.ModelScale, scale);
}

TEST(SizesForm, CancelAbandonsTheModel) {
    ModelGeometry m;
    // Called without a form object, since cancelling needs nothing but the model: it only has to
    // leave the flags that tell the rest of the editor to stop.
    SizesFormState::cancel(m);
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(m.EditorMode, 1);
}

TEST(SizesForm, PreviewFitsTheLargerExtentIn180Pixels) {
    SizesFormState form;
    form.setField(SizesField::RWidth, "1800");
    form.setField(SizesField::RHeight, "900");
    RecordingCanvas canvas;
    // The width leads: 1800 mm over 180 pixels is 10 mm per pixel, so 900 mm takes 90. A margin of
    // 10 pixels on each side makes 200 x 110.
    EXPECT_EQ(form.drawPreview(canvas, TabRectangle), QSize(200, 110));
    int lines = 0;
    for (const CanvasPrimitive& p : canvas.primitives) {
        // Only lines are held to the outline's corners, x at 10 or 190 and y at 10 or 100; other
        // primitives on the canvas are passed over.
        if (p.kind == CanvasPrimitive::Line) {
            ++lines;
            for (const QPoint q : {p.from, p.to}) {
                EXPECT_TRUE(q.x() == 10 || q.x() == 190);
                EXPECT_TRUE(q.y() == 10 || q.y() == 100);
            }
        }
    }
    EXPECT_EQ(lines, 4);
    // Door 700 beside the right window 1200: 1900 wide, 2100 high.
    EXPECT_EQ(form.previewSize(TabBalcony), QSize(RoundToInt(1900 / (2100.0 / 180)) + 20, 200));
    EXPECT_EQ(form.previewSize(TabCircle), QSize(200, 200));
}
