// Without these, glyph and caption of the coloured button could be placed off centre or overlap.
#include "components/bitbtnlayout.h"

#include <gtest/gtest.h>

using namespace components;

// Every case shares one client, glyph and caption, so the expected points depend on layout, margin
// and spacing alone. Glyph left or right centres both vertically: (30 - 18) / 2 = 6 and (30 - 14)
// / 2 = 8.
TEST(BitBtnLayout, PlacesGlyphAndCaptionLikeTheClassicButton) {
    struct Case {
        const char* name;
        ButtonLayout layout;
        // A value of -1 asks for a computed gap. Centred: (100 - 18 - 4 - 30) / 2 = 24, caption at
        // 24 + 18 + 4 = 46. Even spread: (100 - 48) / 3 = 17 rounded down, caption at 17 + 18 + 17
        // = 52.
        int margin, spacing;
        QPoint glyph;
        QPoint text;
    };
    // Client 100 x 30, glyph 18 x 18, caption 30 x 14.
    const Case cases[] = {
        {"centred with spacing 4", ButtonLayout::GlyphLeft, -1, 4, {24, 6}, {46, 8}},
        {"even spread", ButtonLayout::GlyphLeft, -1, -1, {17, 6}, {52, 8}},
        {"margin 5", ButtonLayout::GlyphLeft, 5, 4, {5, 6}, {27, 8}},
        {"margin 5, spread", ButtonLayout::GlyphLeft, 5, -1, {5, 6}, {46, 8}},
        {"glyph right", ButtonLayout::GlyphRight, -1, 4, {58, 6}, {24, 8}},
        {"glyph top", ButtonLayout::GlyphTop, 2, 0, {41, 2}, {35, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlyphPlacement p = layoutGlyphAndCaption(QRect(0, 0, 100, 30), QSize(18, 18), QSize(30, 14),
                                                       c.layout, c.margin, c.spacing);
        EXPECT_EQ(p.glyphPos, c.glyph);
        EXPECT_EQ(p.textRect.topLeft(), c.text);
        EXPECT_EQ(p.textRect.size(), QSize(30, 14));
    }
}

TEST(BitBtnLayout, PressedButtonMovesBothByOnePixel) {
    const auto up = layoutGlyphAndCaption(QRect(0, 0, 100, 30), QSize(18, 18), QSize(30, 14),
                                          ButtonLayout::GlyphLeft, -1, 4);
    // Only the origin of the client rectangle differs, so positions must be counted from its top
    // left corner, not from zero.
    const auto down = layoutGlyphAndCaption(QRect(1, 1, 100, 30), QSize(18, 18), QSize(30, 14),
                                            ButtonLayout::GlyphLeft, -1, 4);
    EXPECT_EQ(down.glyphPos - up.glyphPos, QPoint(1, 1));
    EXPECT_EQ(down.textRect.topLeft() - up.textRect.topLeft(), QPoint(1, 1));
}

TEST(BitBtnLayout, NoCaptionCentresTheGlyphAlone) {
    // QSize() has width and height -1 and must count as no caption: (100 - 18) / 2 = 41. Adding
    // the spacing and that width would give (100 - 18 - 4 + 1) / 2 = 39.
    const auto p =
        layoutGlyphAndCaption(QRect(0, 0, 100, 30), QSize(18, 18), QSize(), ButtonLayout::GlyphLeft, -1, 4);
    EXPECT_EQ(p.glyphPos, QPoint(41, 6));
}

TEST(BitBtnLayout, KindsGiveResultsAndGlyphs) {
    EXPECT_EQ(bitBtnKindInfo(BitBtnKind::OK).modalResult, mrOk);
    EXPECT_TRUE(bitBtnKindInfo(BitBtnKind::OK).isDefault);
    EXPECT_EQ(bitBtnKindInfo(BitBtnKind::Cancel).modalResult, mrCancel);
    EXPECT_TRUE(bitBtnKindInfo(BitBtnKind::Cancel).isCancel);
    // EXPECT_STREQ compares characters, where EXPECT_EQ would compare two pointers.
    EXPECT_STREQ(bitBtnKindInfo(BitBtnKind::Retry).resource, "BBRETRY_K");
    EXPECT_EQ(bitBtnKindInfo(BitBtnKind::Close).modalResult, mrNone);
    EXPECT_STREQ(bitBtnKindInfo(BitBtnKind::Custom).resource, "");
}
