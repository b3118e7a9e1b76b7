// Without these, frames, mullions, sashes, shtulps, bent pieces and beads would be cut to the wrong
// length or angle, a mullion on the threshold would be built, and labels would not match the pieces.
#include "calculation/calculationrun.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <tuple>

#include "calcmodels.h"

using namespace calc;
using calctest::CalcRun;
using calctest::rows;

namespace {

// Keeps the order of the cut list. The space after the article matters: it stops a shorter article
// from matching a longer one that begins with it, and since the match is at the start, "SB" does
// not pick up the "PSB" rows.
QStringList rowsOf(const CutList& cut, const QString& article) {
    QStringList out;
    for (const QString& r : rows(cut))
        if (r.startsWith(article + u' '))
            out << r;
    return out;
}

// Compares the whole article cell and starts at row 1, so row 0 is never read. Rows are joined in
// table order, which means an expected string checks the order of the rows as well as the labels
// in them.
QString labelsOf(const CutList& cut, const QString& article) {
    QStringList out;
    for (int r = 1; r < cut.rowCount(); ++r)
        if (cut.cell(CutList::ColArticle, r) == article)
            out << cut.cell(CutList::ColLabels, r);
    return out.join(u" | ");
}

// An empty result stands for a run that ended without EMathError, so comparing with QString()
// asserts success. Other exception types are not caught here and reach the test framework.
QString failure(CalculationRun& f) {
    try {
        f.FormActivate();
    } catch (const EMathError& e) {
        return e.message();
    }
    return {};
}

// 1000 x 1000 mm with a vertical mullion in the middle; both cells fixed.
void rectangleWithMullion(CalcRun& r) {
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}});
    r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
    // Coordinates are model units of 10 mm here, so 50 is 500 mm. As the first line added it is
    // LineRecords[1] and later Mullions[1], the indexes the tests use.
    r.model.line(50, 0, 50, 100);
}

} // namespace

// Each mitred end adds 60 mm: 1000 + 2 x 60 = 1120. Pieces with the same article, direction,
// lengths and angles merge, so four sides give two rows of quantity 2. The same sizes are expected
// again under the second article.
TEST(FramePieces, SquareFrameHasFourMitredSides) {
    CalcRun r;
    rectangleWithMullion(r);
    r->FormActivate();
    EXPECT_EQ(rowsOf(r->sg1, "R60"), (QStringList{"R60 - 1120 45 45 2", "R60 | 1120 45 45 2"}));
    EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_рама"),
              (QStringList{"DEMO 60_рама - 1120 45 45 2", "DEMO 60_рама | 1120 45 45 2"}));
    EXPECT_EQ(r->sg1.cell(CutList::ColFlag, 1), "1");
}

TEST(FramePieces, ThresholdShortensTheSidesThatMeetIt) {
    CalcRun r;
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r.model.m.ThresholdLine = {0, 100, 100, 100, 0};
    r->profile.HasThreshold = true;
    r->profile.ThresholdArticle = "P70";
    r->profile.FramePar2 = 10;
    r->profile.ThresholdPar5 = 20;
    r->flags.batch = true; // the fixed pane standing on the threshold only warns
    r->FormActivate();
    // The upright sides gain 60 at the mitred top and lose ThresholdPar5 at the square bottom:
    // 1000 + 60 - 20 = 1040. Angles are listed in the direction the contour runs, down on the
    // right and up on the left, so "45 90" and "90 45" stay separate rows although the lengths
    // agree.
    EXPECT_EQ(rowsOf(r->sg1, "R60"),
              (QStringList{"R60 - 1120 45 45 1", "R60 | 1040 45 90 1", "R60 | 1040 90 45 1"}));
    // The threshold takes the place of the bottom side and is cut square, shortened by FramePar2
    // at both ends: 1000 - 2 x 10 = 980.
    EXPECT_EQ(rowsOf(r->sg1, "P70"), (QStringList{"P70 - 980 90 90 1"}));
}

TEST(FramePieces, SidesOfTenMillimetresOrLessAreNotCut) {
    CalcRun r;
    // A notch of 1 mm in the top-right corner; without mitre additions its sides stay 1 mm long.
    r.model.frame({{0, 0}, {99.9, 0}, {99.9, 0.1}, {100, 0.1}, {100, 100}, {0, 100}});
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r->reference.profileSystem.SV = 0;
    r->flags.productionFlag = true;
    r->FormActivate();
    // The top runs from 0 to 99.9 units and the right side from 0.1 to 100, hence 999 mm; the
    // bottom and the left side keep 1000. Rows follow the contour, with the two notch sides left
    // out between the first and the second.
    EXPECT_EQ(rowsOf(r->sg1, "R60"), (QStringList{"R60 - 999 45 45 1", "R60 | 999 45 45 1",
                                                  "R60 - 1000 45 45 1", "R60 | 1000 45 45 1"}));
    // The notch sides take no identifier.
    EXPECT_EQ(r->PieceCounter, 4);
}

TEST(FramePieces, QuantityTwoLabelsEachFrameContour) {
    CalcRun r;
    // Index 0 holds the usual frame and cells count up from 1, so a second frame contour has to go
    // below 0, and the lower bound must be moved to -1 to take it in.
    r.model.m.CurveLow = -1;
    calctest::setContour(r.model.m, -1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    calctest::setContour(r.model.m, 0, {{200, 0}, {250, 0}, {250, 80}, {200, 80}});
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r->choices.quantity = 2;
    r->flags.productionFlag = true;
    r->FormActivate();
    // One label belongs to one copy of one contour: the contour at -1 gets R 1 and R 2, the one at
    // 0 gets R 3 and R 4. A row merges two equal sides in two copies, which makes four labels, and
    // these are listed in number order.
    EXPECT_EQ(labelsOf(r->sg1, "R60"),
              "R 1, R 1, R 2, R 2 | R 1, R 1, R 2, R 2 | R 3, R 3, R 4, R 4 | R 3, R 3, R 4, R 4");
    // Eight pieces of two copies each.
    EXPECT_EQ(r->PieceCounter, 16);
}

TEST(FramePieces, ThresholdInAModelThatCannotHaveOne) {
    for (bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        CalcRun r(2);
        r.model.rectangleFrame(100, 100);
        r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        r->profile.ThresholdArticle = "P70";
        r->flags.accessSlot0Granted = granted;
        const QString message =
            QString::fromUtf8("Внимание! Данная модель не позволяет рассчитать конструкцию с порогом!");
        // The text travels by one channel at a time. Without access it is thrown and no warning is
        // recorded; with access it becomes the single warning and the run goes through.
        EXPECT_EQ(failure(*r), granted ? QString() : message);
        EXPECT_EQ(r.prompt.warnings, granted ? QStringList{message} : QStringList{});
    }
}

TEST(BentPieces, SemicircleOfRadius500IsOneBlank) {
    CalcRun r(4);
    r.model.frame({{0, 50}, {100, 50}, {100, 100}, {0, 100}}, {-50, 0, 0, 0});
    r.model.cell({{0, 50}, {100, 50}, {100, 100}, {0, 100}}, geometry::OpeningFixed, false);
    r->FormActivate();
    // 500 x pi + 400, plus a mitre of 60 x cos 45 at each end (the arc meets the sides at 180).
    const double D = 60 * std::cos(M_PI / 4);
    const double L0 = 500 * M_PI + 400;
    // In figures the arc is 1970.8 + 2 x 42.4 = 2055.6. The upright sides get 42.4 at the square
    // end under the arc and 60 at the mitred bottom: 500 + 42.4 + 60 = 602.4. They differ in the
    // order of their angles and therefore do not merge.
    EXPECT_EQ(
        rowsOf(r->sg1, "R60"),
        (QStringList{QString("R60 ^ %1 90 90 1").arg(FormatTrimmed(L0 + 2 * D, 1)),
                     QString("R60 | %1 90 45 1").arg(FormatTrimmed(500 + D + 60, 1)), "R60 - 1120 45 45 1",
                     QString("R60 | %1 45 90 1").arg(FormatTrimmed(500 + D + 60, 1))}));
    // Three rows against the four of R60: the straight sides are listed under the second article
    // too, the arc is not.
    EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_рама").size(), 3);
    // Pins the reference figure itself, 1570.8 for the half circle plus the allowance of 400, so
    // that an edit of the formula above does not go unnoticed.
    EXPECT_NEAR(L0, 1970.8, 0.05);
}

TEST(BentPieces, LongArcIsSplitInTwoHalves) {
    CalcRun r(4);
    r.model.m.ModelScale = 26; // radius 50 units = 1300 mm
    r.model.frame({{0, 50}, {100, 50}, {100, 100}, {0, 100}}, {-50, 0, 0, 0});
    // Calls the bending step directly, without a full run, so the cut list holds nothing but what
    // this call adds and can be compared whole below.
    r->BentPiece({0, 50}, {100, 50}, -50, 180, 180, "R60", "1", true);
    const double D = 60 * std::cos(M_PI / 4);
    const double L0 = 1300 * M_PI + 400;
    // Guards the premise of the test: 1300 x pi + 400 = 4484.1. With a smaller scale or radius the
    // blank could fall under 4200 and the split would no longer be exercised.
    ASSERT_GT(L0, 4200);
    // Splitting costs another 400, shared by the halves: (4484.1 + 400) / 2 = 2442.0. Each half
    // then gets two end additions of 42.4, which gives 2526.9.
    const QString half = FormatTrimmed(D + D + (L0 + 400) / 2, 1);
    // Both halves have square inner ends here, so they merge.
    EXPECT_EQ(rows(r->sg1), (QStringList{"R60 ^ " + half + " 90 90 2"}));
}

TEST(BentPieces, MinimumRadiusOnlyWhenTheSystemHasIt) {
    // The arc has a radius of 50 units, 500 mm. It is refused only when it lies below the minimum:
    // 600 fails, while 500 and 499.99 pass, so equality is allowed. No minimum at all means no
    // check, and granted access turns the refusal into one warning.
    struct Case {
        std::optional<double> minr;
        bool granted;
        bool fails;
        int warnings;
    } cases[] = {
        {std::nullopt, false, false, 0}, {600.0, false, true, 0},   {600.0, true, false, 1},
        {500.0, false, false, 0},        {499.99, false, false, 0},
    };
    for (const Case& c : cases) {
        // The trace prints -1 for a system without a minimum radius.
        SCOPED_TRACE(c.minr.value_or(-1));
        CalcRun r(4);
        r->reference.profileSystem.minr = c.minr;
        r->flags.accessSlot0Granted = c.granted;
        bool failed = false;
        try {
            r->BentPiece({0, 50}, {100, 50}, -50, 180, 180, "R60", "1", true);
        } catch (const EMathError& e) {
            failed = true;
            EXPECT_EQ(e.message(), QString::fromUtf8("Невозможно согнуть дугу такого радиуса!"));
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(r.prompt.warnings.size(), c.warnings);
        // Sash pieces never check the radius.
        r->BentPiece({0, 50}, {100, 50}, -50, 180, 180, "S60", "", false);
    }
}

TEST(MullionPieces, LengthDependsOnWhatTheEndsMeet) {
    {
        CalcRun r;
        rectangleWithMullion(r);
        r->FormActivate();
        // Both ends meet the frame and lose 50 mm each: 1000 - 2 x 50 = 900.
        EXPECT_EQ(rowsOf(r->sg1, "I60"), (QStringList{"I60 | 900 90 90 1"}));
        EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_импост"), (QStringList{"DEMO 60_импост | 900 90 90 1"}));
        EXPECT_DOUBLE_EQ(r->Mullions[1].length, 900);
    }
    {
        // A horizontal mullion at 500 mm, and a vertical one of 1000 mm from it down to the frame.
        CalcRun r;
        r.model.rectangleFrame(100, 150);
        r.model.cell({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
        r.model.cell({{0, 50}, {50, 50}, {50, 150}, {0, 150}});
        r.model.cell({{50, 50}, {100, 50}, {100, 150}, {50, 150}});
        r.model.line(0, 50, 100, 50);
        r.model.line(50, 50, 50, 150);
        r->FormActivate();
        // The upright mullion starts on the other mullion and loses 40 there, then 50 at the
        // frame: 1000 - 40 - 50 = 910. The horizontal one has the frame at both ends and gets 900.
        EXPECT_EQ(rowsOf(r->sg1, "I60"), (QStringList{"I60 - 900 90 90 1", "I60 | 910 90 90 1"}));
        // The drawing copy is trimmed by the offsets.
        EXPECT_DOUBLE_EQ(r.model.m.LineRecords[2].DrawY1, 54);
        // In model units the same offsets are 4 and 5: the start moves from 50 to 54 and the end
        // from 150 back to 145. The difference, 91 units, agrees with the cut length of 910 mm.
        EXPECT_DOUBLE_EQ(r.model.m.LineRecords[2].DrawY2, 145);
    }
}

TEST(MullionPieces, SlantedEndTakesTheMitreOfTheProfileWidth) {
    CalcRun r;
    r.model.rectangleFrame(100, 100);
    r.model.cell({{0, 0}, {100, 0}, {100, 100}}, geometry::OpeningFixed, false);
    r.model.cell({{0, 0}, {100, 100}, {0, 100}}, geometry::OpeningFixed, false);
    r.model.line(0, 0, 100, 100);
    r.model.m.LineRecords[1].StartAngle = 45;
    // The end angle is given as 135 but the cut list is expected to show 45, the acute angle of
    // the same cut.
    r.model.m.LineRecords[1].EndAngle = 135;
    r->FormActivate();
    // G = 1000 x sqrt 2; each end: (2 x 50 - 80 x cos 45) / (2 x sin 45).
    const double end = (100 - 80 * std::cos(M_PI / 4)) / (2 * std::sin(M_PI / 4));
    // Each end takes (100 - 56.57) / 1.414 = 30.71 mm off, so the length is 1414.21 - 61.42 =
    // 1352.8. A diagonal piece is marked with a slash instead of a dash or a bar.
    EXPECT_EQ(rowsOf(r->sg1, "I60"),
              (QStringList{"I60 / " + FormatTrimmed(1000 * std::sqrt(2.0) - 2 * end, 1) + " 45 45 1"}));
}

TEST(MullionPieces, MullionOnTheThreshold) {
    // Mode 0 lets the check stop the run. Mode 1 grants access and mode 2 runs as a batch; either
    // one turns the check into a warning, so the cut list is worth reading in these two modes.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        CalcRun r;
        rectangleWithMullion(r);
        r.model.m.ThresholdLine = {0, 100, 100, 100, 0};
        r->profile.HasThreshold = true;
        r->profile.ThresholdArticle = "P70";
        r->profile.ThresholdPar4 = 30;
        r->flags.accessSlot0Granted = mode == 1;
        r->flags.batch = mode == 2;
        const QString message = QString::fromUtf8("Импост не может устанавливаться на порог!");
        EXPECT_EQ(failure(*r), mode == 0 ? message : QString());
        if (mode != 0) {
            // Both fixed panes stand on the threshold as well.
            const QString pane = QString::fromUtf8("Пакет не может устанавливаться на порог!");
            EXPECT_EQ(r.prompt.warnings, (QStringList{message, pane, pane}));
            // The bottom end takes the threshold's offset: 1000 - 50 - (50 - 20 + 30).
            EXPECT_EQ(rowsOf(r->sg1, "I60"), (QStringList{"I60 | 890 90 90 1"}));
        }
    }
}

TEST(MullionPieces, LineOverAPartitionPostIsNotCut) {
    CalcRun r;
    rectangleWithMullion(r);
    geometry::ExtraLine post;
    // Extra lines are given in millimetres and model lines in units of 10 mm, so 500 here and 50
    // in the helper are the same place. A mismatch of the units would leave the mullion uncovered
    // and it would be cut.
    post.X1 = 500, post.Y1 = 0, post.X2 = 500, post.Y2 = 1000;
    r.model.m.AppendExtraLine(post);
    r->FormActivate();
    EXPECT_TRUE(rowsOf(r->sg1, "I60").isEmpty());
}

TEST(MullionPieces, LabelsPerMullionAndCopy) {
    CalcRun r;
    r.model.rectangleFrame(150, 100);
    r.model.cell({{0, 0}, {50, 0}, {50, 100}, {0, 100}});
    r.model.cell({{50, 0}, {100, 0}, {100, 100}, {50, 100}});
    r.model.cell({{100, 0}, {150, 0}, {150, 100}, {100, 100}});
    r.model.line(50, 0, 50, 100);
    r.model.line(100, 0, 100, 100);
    r->choices.quantity = 2;
    r->flags.productionFlag = true;
    r->flags.ImpostNoBase = 10;
    r->FormActivate();
    // Numbers start after the base of 10 and run through the copies of one mullion before going on
    // to the next: 11 and 12, then 13 and 14. The two mullions are equally long, so their labels
    // end up in one row.
    EXPECT_EQ(labelsOf(r->sg1, "I60"), "I 11, I 12, I 13, I 14");
    EXPECT_EQ(r->Mullions[1].labels, "I 11, I 12");
    EXPECT_EQ(r->Mullions[2].labels, "I 13, I 14");
}

TEST(MullionPieces, InnerMullionOnASash) {
    CalcRun r;
    r.model.rectangleFrame(100, 140);
    r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTurnLeft);
    // Cleared for the sash cell that surrounds the two inner ones. The beads expected below, four
    // of each direction, are those of the two inner cells alone.
    r.model.m.FixedAllowed[1] = 0;
    r.model.cell({{0, 0}, {100, 0}, {100, 70}, {0, 70}}, geometry::OpeningFixed, true, true);
    r.model.cell({{0, 70}, {100, 70}, {100, 140}, {0, 140}}, geometry::OpeningFixed, true, true);
    const int l = r.model.line(0, 70, 100, 70);
    // Marks the line as standing on the sash. The piece is then expected under II60, with the sash
    // offsets of 35 mm at its ends instead of the frame's 50.
    r.model.m.LineRecords[l].NASTVOR = 1;
    r->FormActivate();
    // Both ends free on the sash: 1000 - 2 x SashPar3Frame.
    EXPECT_EQ(rowsOf(r->sg1, "II60"), (QStringList{"II60 - 930 90 90 1"}));
    EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_вн.импост"), (QStringList{"DEMO 60_вн.импост - 930 90 90 1"}));
    // The cells of the inner mullion get sash beads; along the inner mullion InnerImpostPar4.
    // Width 1000 - 2 x 60; heights 700 - 60 - 12.
    EXPECT_EQ(rowsOf(r->sg1, "SB"), (QStringList{"SB - 880 45 45 4", "SB | 628 45 45 4"}));
}

TEST(SashPieces, TurnTiltSashInsideTheFrame) {
    CalcRun r;
    r.model.rectangleFrame(100, 140);
    r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTilt | geometry::OpeningTurnLeft);
    r->FormActivate();
    // Unlike a frame side, the side of a rectangular sash gets no mitre addition although it is
    // cut at 45. Its length is the outer size: 1000 - 2 x 20 = 960 and 1400 - 2 x 20 = 1360, the
    // same figures as in the sash record.
    EXPECT_EQ(rowsOf(r->sg1, "S60"), (QStringList{"S60 - 960 45 45 2", "S60 | 1360 45 45 2"}));
    EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_створка"),
              (QStringList{"DEMO 60_створка - 960 45 45 2", "DEMO 60_створка | 1360 45 45 2"}));
    ASSERT_EQ(r->SashRecords.size(), 1u);
    EXPECT_DOUBLE_EQ(r->SashRecords[0].Height, 1360);
    EXPECT_DOUBLE_EQ(r->SashRecords[0].Width, 960);
    // Turn and tilt together give 3. The side of the hinges is not part of the value: the
    // right-hung tilting sash in the shtulp test gets 3 as well.
    EXPECT_EQ(r->SashRecords[0].OpeningFlags, 3);
    EXPECT_EQ(r->SashRecords[0].Cell, 1);
}

TEST(SashPieces, SashAgainstAMullion) {
    CalcRun r;
    r.model.rectangleFrame(200, 140);
    r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTurnLeft);
    r.model.cell({{100, 0}, {200, 0}, {200, 140}, {100, 140}});
    r.model.line(100, 0, 100, 140);
    r->FormActivate();
    // The offset depends on what each side meets: 20 at the frame and 25 at the mullion, so the
    // width is 1000 - 20 - 25 = 955. Top and bottom both meet the frame, which leaves 1400 - 40 =
    // 1360.
    EXPECT_EQ(rowsOf(r->sg1, "S60"), (QStringList{"S60 - 955 45 45 2", "S60 | 1360 45 45 2"}));
}

TEST(SashPieces, FixedCellIsASashOnlyInASlidingSystemWithoutFrame) {
    for (double sv : {0.0, 60.0}) {
        SCOPED_TRACE(sv);
        CalcRun r;
        r.model.rectangleFrame(100, 140);
        r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}});
        // The cell itself is fixed, so its opening code cannot produce the sash. It comes from
        // this construction kind together with the system figure set below, and one changed figure
        // is enough to lose it.
        r->choices.constructionKindIndex = 5;
        r->reference.profileSystem.SV = sv;
        r->FormActivate();
        EXPECT_EQ(r->SashRecords.size(), sv == 0 ? 1u : 0u);
        EXPECT_EQ(rowsOf(r->sg1, "S60").size(), sv == 0 ? 2 : 0);
    }
}

// Two sashes closing on a shtulp fixed to the left one: 1200 x 1400 mm.
void twoSashesWithShtulp(CalcRun& r) {
    r.model.rectangleFrame(120, 140);
    const int left = r.model.cell({{0, 0}, {60, 0}, {60, 140}, {0, 140}}, geometry::OpeningTurnLeft);
    const int right = r.model.cell({{60, 0}, {120, 0}, {120, 140}, {60, 140}},
                                   geometry::OpeningTilt | geometry::OpeningTurnRight);
    // The cells have to exist first, because the shtulp refers to them by the indexes cell
    // returned. The left one is passed first and carries the shtulp, which the tests read back as
    // flag 1 on SashRecords[0].
    r.model.shtulp(60, 0, 60, 140, left, right);
}

TEST(SashPieces, ShtulpOnTheFirstSash) {
    CalcRun r;
    twoSashesWithShtulp(r);
    r->flags.productionFlag = true;
    r->FormActivate();
    // Horizontal sides: 600 - 20 (frame) - 10 (shtulp); vertical ones 1400 - 2 x 20.
    EXPECT_EQ(rowsOf(r->sg1, "S60"), (QStringList{"S60 - 570 45 45 4", "S60 | 1360 45 45 4"}));
    EXPECT_EQ(rowsOf(r->sg1, "SH60"), (QStringList{"SH60 | 1355 90 90 1"}));
    EXPECT_EQ(labelsOf(r->sg1, "SH60"), "Z 1");
    // The shtulp is not cut as a mullion.
    EXPECT_TRUE(rowsOf(r->sg1, "I60").isEmpty());
    ASSERT_EQ(r->SashRecords.size(), 2u);
    EXPECT_EQ(r->SashRecords[0].ShtulpFlag, 1);
    // The glazing pass marks the sash that closes against the shtulp.
    EXPECT_EQ(r->SashRecords[1].ShtulpFlag, 2);
    EXPECT_EQ(r->SashRecords[1].OpeningFlags, 3);
    // One label per sash. The two sashes are equal in size, so each row holds two sides of both.
    EXPECT_EQ(labelsOf(r->sg1, "S60"), "S 1, S 1, S 2, S 2 | S 1, S 1, S 2, S 2");
}

TEST(SashPieces, ShtulpModeOneReplacesTheSashSide) {
    CalcRun r;
    twoSashesWithShtulp(r);
    r->profile.ShtulpMode = 1;
    r->FormActivate();
    // Three upright sides are left of four, since the shtulp stands in for the one it replaces.
    // The horizontal sides keep the length they have without this mode.
    EXPECT_EQ(rowsOf(r->sg1, "S60"), (QStringList{"S60 - 570 45 45 4", "S60 | 1360 45 45 3"}));
    EXPECT_EQ(rowsOf(r->sg1, "SH60"), (QStringList{"SH60 | 1355 90 90 1"}));
    // The side still has its identifiers: 4 frame + 8 sash sides.
    EXPECT_EQ(r->PieceCounter, 12);
}

TEST(SashPieces, AddOnProfileWithParThreeReplacesTheFirstHorizontalSide) {
    for (int par3 : {0, 1}) {
        SCOPED_TRACE(par3);
        CalcRun r;
        r.model.rectangleFrame(100, 140);
        r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTurnLeft);
        r->profile.SashAddOnArticle = "ADD";
        r->profile.SashAddOnPar3 = par3;
        r->profile.SashPar3 = 5;
        r->FormActivate();
        // The add-on is the sash width less SashPar3 at both ends: 960 - 2 x 5 = 950, cut square.
        // It is listed in both cases; the flag decides only whether a sash side gives way to it.
        EXPECT_EQ(rowsOf(r->sg1, "ADD"), (QStringList{"ADD - 950 90 90 1"}));
        // When the first horizontal side is dropped, an upright side is the first sash piece to
        // reach the cut list, so the row order turns round as well as the quantity falling to 1.
        EXPECT_EQ(rowsOf(r->sg1, "S60"), par3 == 1
                                             ? (QStringList{"S60 | 1360 45 45 2", "S60 - 960 45 45 1"})
                                             : (QStringList{"S60 - 960 45 45 2", "S60 | 1360 45 45 2"}));
    }
}

TEST(SashPieces, LabelsOfTwoSashesInQuantityThree) {
    CalcRun r;
    r.model.rectangleFrame(200, 140);
    r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTurnLeft);
    r.model.cell({{100, 0}, {200, 0}, {200, 140}, {100, 140}}, geometry::OpeningTurnRight);
    r.model.line(100, 0, 100, 140);
    r->choices.quantity = 3;
    r->flags.productionFlag = true;
    r->FormActivate();
    // Two sashes in three copies make six labels. The sashes mirror each other and both measure
    // 955 by 1360, so they share rows, and each row holds two sides of all six: twelve entries.
    EXPECT_EQ(labelsOf(r->sg1, "S60"), "S 1, S 1, S 2, S 2, S 3, S 3, S 4, S 4, S 5, S 5, S 6, S 6 | "
                                       "S 1, S 1, S 2, S 2, S 3, S 3, S 4, S 4, S 5, S 5, S 6, S 6");
}

// Without this, the sash of a slanted cell was cut as big as the frame around it.
TEST(SashPieces, SlantedSashIsCutAlongItsOuterOutline) {
    CalcRun r;
    r.model.frame({{0, 0}, {100, 100}, {0, 100}});
    r.model.cell({{0, 0}, {100, 100}, {0, 100}}, geometry::OpeningTurnLeft, false);
    r->FormActivate();
    // The sash's outer outline lies 20 (FramePar4) inside every side of the 1000 x 1000 right
    // triangle: a similar triangle about the incentre. Inradius (1000 + 1000 - 1414.21) / 2 =
    // 292.89, so every side shrinks by (292.89 - 20) / 292.89 = 0.931716: legs 931.72,
    // hypotenuse 1317.64. Mitres as the frame's: 22.5 at the acute corners (addition
    // 42.4264 / sin 22.5° = 110.87), 45 at the right one (60).
    const double add225 = 60 * std::cos(M_PI / 4) / std::sin(M_PI / 8);
    const double inradius = (2000 - 1000 * std::sqrt(2.0)) / 2;
    const double shrink = (inradius - 20) / inradius;
    // Rounded, the hypotenuse is 1317.64 + 2 x 110.87 = 1539.4 and each leg 931.72 + 110.87 + 60 =
    // 1102.6. The legs have equal lengths but run in different directions, so nothing merges.
    EXPECT_EQ(rowsOf(r->sg1, "S60"),
              (QStringList{"S60 / " + FormatTrimmed(1000 * std::sqrt(2.0) * shrink + 2 * add225, 1) +
                               " 22.5 22.5 1",
                           "S60 - " + FormatTrimmed(1000 * shrink + add225 + 60, 1) + " 22.5 45 1",
                           "S60 | " + FormatTrimmed(1000 * shrink + add225 + 60, 1) + " 45 22.5 1"}));
    // A slanted sash adds rows to the cut list but no sash record, so code that reads SashRecords
    // cannot count on one entry for each sash cut.
    EXPECT_TRUE(r->SashRecords.empty());
}

TEST(GlazingBeads, FixedCellInsideTheFrame) {
    for (double par1 : {0.0, 1.0}) {
        SCOPED_TRACE(par1);
        CalcRun r;
        r.model.rectangleFrame(100, 80);
        r.model.cell({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
        r->profile.FrameBeadPar1 = par1;
        r->profile.FrameBeadPar2 = 20;
        r->FormActivate();
        // A bead loses 15 mm at each frame side: 1000 - 30 = 970 and 800 - 30 = 770. With
        // FrameBeadPar1 at 1 the ends become square and FrameBeadPar2 comes off once per piece,
        // not per end: 970 - 20 = 950.
        const QStringList expected = par1 == 0 ? QStringList{"FB - 970 45 45 2", "FB | 770 45 45 2"}
                                               : QStringList{"FB - 950 90 90 2", "FB | 750 90 90 2"};
        EXPECT_EQ(rowsOf(r->sg1, "FB"), expected);
        EXPECT_EQ(rowsOf(r->sg1, "DEMO 60_штапик").size(), 2);
        EXPECT_EQ(r->sg1.cell(CutList::ColFlag, r->sg1.rowCount() - 1), "1");
    }
}

TEST(GlazingBeads, CellsBesideAMullionAndPanels) {
    CalcRun r;
    rectangleWithMullion(r);
    // Changes the second cell after the helper built it as fixed, so that one model holds a frame
    // bead and a sash bead case side by side.
    r.model.m.OpeningCode[2] = geometry::OpeningTurnRight;
    // The component names cell 2 and fills it with a panel, which moves its beads from the SB
    // article to PSB. The check that no SB row exists makes sure the cell is not given both.
    r->choices.accessories = {calctest::accessory(2, 4, {}, "Сэндвич p24")};
    r->FormActivate();
    // Fixed cell: 500 - 15 - 10, 1000 - 30.
    EXPECT_EQ(rowsOf(r->sg1, "FB"), (QStringList{"FB - 475 45 45 2", "FB | 970 45 45 2"}));
    // Panel in a sash: 500 - 60 - 65, 1000 - 120.
    EXPECT_EQ(rowsOf(r->sg1, "PSB"), (QStringList{"PSB - 375 45 45 2", "PSB | 880 45 45 2"}));
    EXPECT_TRUE(rowsOf(r->sg1, "SB").isEmpty());
}

TEST(GlazingBeads, ShtulpSidesAndFictitiousBeads) {
    CalcRun r;
    twoSashesWithShtulp(r);
    // The name contains a space, yet rowsOf still finds it because the whole article is compared
    // as a prefix. Such beads are expected in the cut list like real ones.
    r->profile.SashBeadArticle = "фиктивный штапик";
    r->FormActivate();
    // 600 - 60 (frame) - 50 (shtulp), 1400 - 120.
    EXPECT_EQ(rowsOf(r->sg1, "фиктивный штапик"),
              (QStringList{"фиктивный штапик - 490 45 45 4", "фиктивный штапик | 1280 45 45 4"}));
}

TEST(MullionPieces, EndAlongItsBaseEdgeIsCutSquare) {
    CalcRun r;
    rectangleWithMullion(r);
    // At 180 the sine is 0, and a mitre computed by dividing by it would have no finite length.
    // The end must be taken as square instead, which leaves the 900 of an ordinary mullion.
    r.model.m.LineRecords[1].StartAngle = 180;
    r.model.m.LineRecords[1].EndAngle = 90;
    r->FormActivate();
    EXPECT_EQ(rowsOf(r->sg1, "I60"), (QStringList{"I60 | 900 90 90 1"}));
}

namespace {

// Keeps what the run would hand to production, in call order, so tests can check the sequence by
// index. The run uses it through a plain pointer, so it must outlive FormActivate.
struct Recorder : PieceRecorder {
    struct Program {
        QString article, id;
        int copy;
        geometry::Segment first, second;
        double length;
        int onSash, mullion;
    };
    std::vector<Program> programs;
    std::vector<std::tuple<int, QString, QString, int, bool>> records;
    QStringList images;
    int cleared = 0;
    void MakeBaseProgsForRama(const QString& article, const QString& id, int copy,
                              const geometry::Segment& first, const geometry::Segment& second, double length,
                              int onSash, int mullion) override {
        programs.push_back({article, id, copy, first, second, length, onSash, mullion});
    }
    void AddIDToCntrs(int index, const QString& id, const QString& article, int length,
                      bool horizontal) override {
        records.emplace_back(index, id, article, length, horizontal);
    }
    void MakeCutImage(int kind, const QString& id) override { images << IntegerText(kind) + ":" + id; }
    // Has to return the true number: the sash sides are numbered on from it. After eight frame
    // records the first sash record gets 9.
    int productionRecordCount() const override { return int(records.size()); }
    void ClearProductionData() override {
        // The counter is kept while the lists are emptied, so a test can still see how often the
        // run cleared its data.
        ++cleared;
        programs.clear();
        records.clear();
        images.clear();
    }
};

} // namespace

TEST(PieceProduction, EveryCopyGetsItsIdentifierProgramAndRecord) {
    CalcRun r;
    r.model.rectangleFrame(200, 140);
    r.model.cell({{0, 0}, {100, 0}, {100, 140}, {0, 140}}, geometry::OpeningTurnLeft);
    r.model.cell({{100, 0}, {200, 0}, {200, 140}, {100, 140}});
    r.model.line(100, 0, 100, 140);
    Recorder rec;
    r->recorder = &rec;
    r->choices.quantity = 2;
    // Gives the identifiers their prefix: 36 is "10" in base 36, and piece 1 follows as "01",
    // which makes 1001.
    r->flags.orderItemKey = 36;
    r->FormActivate();
    EXPECT_EQ(rec.cleared, 1);
    // 4 frame sides, 1 mullion and 4 sash sides, two copies each.
    ASSERT_EQ(rec.programs.size(), 18u);
    const auto& top = rec.programs[0];
    EXPECT_EQ(top.article, "R60");
    EXPECT_EQ(top.id, "1001");
    EXPECT_EQ(top.copy, 0);
    EXPECT_DOUBLE_EQ(top.first.X2, 200);
    EXPECT_DOUBLE_EQ(top.length, 2120);
    EXPECT_EQ(rec.programs[1].id, "1002");
    EXPECT_EQ(rec.programs[1].copy, 1);
    // The second copy has its own identifier and program but a length of 0; the cut length, 2000 +
    // 2 x 60 = 2120, is passed with the first copy only.
    EXPECT_DOUBLE_EQ(rec.programs[1].length, 0);

    // Copies of one side come one after another, so four frame sides take programs 0 to 7, the
    // mullion 8 and 9, and the sash starts at 10.
    const auto& mullion = rec.programs[8];
    EXPECT_EQ(mullion.article, "I60");
    EXPECT_EQ(mullion.mullion, 1);
    EXPECT_DOUBLE_EQ(mullion.first.Y1, 0);
    EXPECT_DOUBLE_EQ(mullion.second.Y1, 5); // trimmed by FramePar1
    EXPECT_DOUBLE_EQ(mullion.second.Y2, 135);

    const auto& sashTop = rec.programs[10];
    EXPECT_EQ(sashTop.article, "S60");
    EXPECT_EQ(sashTop.onSash, 1);
    EXPECT_DOUBLE_EQ(sashTop.second.X1, 2);    // 20 mm from the frame
    EXPECT_DOUBLE_EQ(sashTop.second.X2, 97.5); // 25 mm from the mullion

    // Frame pieces: the frame's element numbers; sash sides continue after the records made so far.
    ASSERT_EQ(rec.records.size(), 16u);
    EXPECT_EQ(std::get<0>(rec.records[0]), 1);
    EXPECT_EQ(std::get<0>(rec.records[1]), 2);
    // The record holds the side without its mitre additions, 2000, where the program for the same
    // piece has 2120. Eight frame and eight sash records make the 16; the mullion adds none.
    EXPECT_EQ(std::get<3>(rec.records[0]), 2000);
    EXPECT_TRUE(std::get<4>(rec.records[0]));
    EXPECT_EQ(std::get<0>(rec.records[8]), 9);
    EXPECT_EQ(std::get<0>(rec.records[9]), 10);
    EXPECT_EQ(std::get<2>(rec.records[8]), "S60");
    EXPECT_EQ(std::get<3>(rec.records[8]), 955);
    EXPECT_EQ(rec.images.first(), "1:1001");
    // The number before the colon tells the kinds of piece apart: 1 frame, 2 mullion, 3 sash.
    // Pieces are counted in base 36, so the ninth, the first mullion copy, ends in 09 and the
    // eleventh, the first sash side, in 0B.
    EXPECT_TRUE(rec.images.contains("2:1009"));
    EXPECT_TRUE(rec.images.contains("3:100B"));
}

TEST(PartitionPosts, OffsetsOfSashesBeadsAndMullionsAtAnInnerPost) {
    CalcRun r;
    r.model.rectangleFrame(200, 100);
    r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    r.model.cell({{100, 0}, {200, 0}, {200, 100}, {100, 100}}, geometry::OpeningTurnRight);
    r.model.line(100, 0, 100, 100); // the post's own line is not cut as a mullion
    geometry::ExtraLine post;
    post.X1 = 1000, post.Y1 = 0, post.X2 = 1000, post.Y2 = 1000;
    // Ties the post to the article with key 5, whose figures 40, 30, 20 and 35 are read as PAR1 to
    // PAR4.
    post.ArticleKey = 5;
    r.model.m.AppendExtraLine(post);
    r->reference.articles = {{5, "POST", 0, 40, 30, 20, 35, {}}};
    r->FormActivate();
    EXPECT_TRUE(rowsOf(r->sg1, "I60").isEmpty());
    // Fixed cell: the post's PAR3 + (ImpostPar5 - ImpostPar3) = 25 on its right.
    EXPECT_EQ(rowsOf(r->sg1, "FB"), (QStringList{"FB - 960 45 45 2", "FB | 970 45 45 2"}));
    // Sash: the post's PAR4 = 35 at the side along it; its bead PAR3 + (SashPar1Impost - ImpostPar3) = 80.
    EXPECT_EQ(rowsOf(r->sg1, "S60"), (QStringList{"S60 - 945 45 45 2", "S60 | 960 45 45 2"}));
    EXPECT_EQ(rowsOf(r->sg1, "SB"), (QStringList{"SB - 860 45 45 2", "SB | 880 45 45 2"}));
}

TEST(PartitionPosts, MullionEndOnAPost) {
    for (int outer = 0; outer < 2; ++outer) {
        SCOPED_TRACE(outer);
        CalcRun r;
        r.model.rectangleFrame(200, 100);
        r.model.line(100, 0, 100, 100);
        r.model.line(0, 50, 100, 50);
        r.model.cell({{100, 0}, {200, 0}, {200, 100}, {100, 100}});
        geometry::ExtraLine post;
        post.X1 = 1000, post.Y1 = 0, post.X2 = 1000, post.Y2 = 1000;
        post.ArticleKey = 5;
        post.Outer = geometry::byte(outer);
        r.model.m.AppendExtraLine(post);
        r->reference.articles = {{5, "POST", 0, 45, 30, 20, 35, {}}};
        // Enters the offset at the post even though this model sets no threshold line, so a change
        // of this parameter also moves mullions that are nowhere near a threshold.
        r->profile.ThresholdPar4 = 5;
        r->FormActivate();
        // The end on the post: P + (ImpostPar2 - ThresholdPar4), P = PAR2 inside, PAR1 for an outer post.
        const double off2 = (outer ? 45 : 30) + (40 - 5);
        // An inner post gives 30 + 35 = 65 and a length of 1000 - 50 - 65 = 885; an outer one
        // gives 45 + 35 = 80 and 870. The line under the post itself is not cut, so one row
        // remains.
        EXPECT_EQ(rowsOf(r->sg1, "I60"),
                  (QStringList{"I60 - " + FormatTrimmed(1000 - 50 - off2, 1) + " 90 90 1"}));
    }
}

TEST(PieceRows, EmptyArticleEndsTheRunUnlessAccessIsGranted) {
    for (bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        CalcRun r;
        r.model.rectangleFrame(100, 100);
        r.model.cell({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        r->profile.FrameArticle.clear();
        r->profile.ThresholdArticle.clear();
        r->flags.accessSlot0Granted = granted;
        const QString message = QString::fromUtf16(kEmptyArticleMessage);
        EXPECT_EQ(failure(*r), granted ? QString() : message);
        // The flag stays false when the error ends the run, so a half-filled cut list is not taken
        // for a finished calculation.
        EXPECT_EQ(r->ConstrCalculated, granted);
        if (granted) {
            EXPECT_EQ(r.prompt.warnings.size(), 4); // once per piece, before it merges
            // With no article the row text begins with the separating space, and that space is all
            // rowsOf looks for when it is given an empty name.
            EXPECT_EQ(rowsOf(r->sg1, ""), (QStringList{" - 1120 45 45 2", " | 1120 45 45 2"}));
        }
    }
}

// --- Checks by position and impossible lengths -----------------------------------------------------

// Without this, a mullion far above the threshold was refused whenever the frame's and the
// threshold's pane offsets happened to be equal.
TEST(MullionPieces, OnlyAMullionStandingOnTheThresholdIsRefused) {
    struct Case {
        const char* name;
        bool onThreshold;
    };
    for (const Case& c : {Case{"horizontal mullion 1500 mm above the threshold", false},
                          Case{"vertical mullion ending on the threshold", true}}) {
        SCOPED_TRACE(c.name);
        CalcRun r;
        r.model.rectangleFrame(100, 200);
        if (c.onThreshold) {
            r.model.cell({{0, 0}, {50, 0}, {50, 200}, {0, 200}}, geometry::OpeningTurnLeft);
            r.model.cell({{50, 0}, {100, 0}, {100, 200}, {50, 200}}, geometry::OpeningTurnRight);
            r.model.line(50, 0, 50, 200);
        } else {
            r.model.cell({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
            r.model.cell({{0, 50}, {100, 50}, {100, 200}, {0, 200}}, geometry::OpeningTurnLeft);
            // The line lies at 500 mm and the threshold at 2000, so neither end of the mullion
            // touches it. The other case runs down to 2000 and must be refused.
            r.model.line(0, 50, 100, 50);
        }
        r.model.m.ThresholdLine = {0, 200, 100, 200, 0};
        r->profile.HasThreshold = true;
        r->profile.ThresholdArticle = "P70";
        // Equal to the frame's: a free end's offset then equals "standing on the threshold".
        r->profile.ThresholdPar4 = r->profile.FramePar4;
        const QString message = QString::fromUtf8("Импост не может устанавливаться на порог!");
        EXPECT_EQ(failure(*r), c.onThreshold ? message : QString());
    }
}

// Without this, a cell narrower than its offsets gave a bead of -5 mm and a mullion end of 0.0001°
// a mullion of -5.7 km, and both went into the cut list.
TEST(PieceLengths, ImpossibleLengthsStopTheRunNamingThePiece) {
    {
        CalcRun r;
        rectangleWithMullion(r);
        // By the mitre formula for slanted ends, (100 - 80 x cos a) / (2 x sin a), this angle
        // takes about 20 / 0.0000035 = 5.7 million mm off one end.
        r.model.m.LineRecords[1].StartAngle = 0.0001;
        r.model.m.LineRecords[1].DrawStartAngle = 0.0001;
        r.model.m.LineRecords[1].CalcX1 = 50, r.model.m.LineRecords[1].CalcY1 = 0;
        r.model.m.LineRecords[1].CalcX2 = 50, r.model.m.LineRecords[1].CalcY2 = 100;
        const QString e = failure(*r);
        // The message has to name the kind of piece and its number, since that is how the user
        // finds the line to correct.
        EXPECT_TRUE(e.contains(QString::fromUtf8("импост 1"))) << e.toStdString();
        EXPECT_FALSE(r->ConstrCalculated);
    }
    {
        // A fixed cell 20 mm wide: 20 - 15 - 10 leaves a bead of -5 mm.
        CalcRun r;
        r.model.rectangleFrame(100, 100);
        r.model.cell({{0, 0}, {98, 0}, {98, 100}, {0, 100}});
        r.model.cell({{98, 0}, {100, 0}, {100, 100}, {98, 100}});
        r.model.line(98, 0, 98, 100);
        r->profile.ImpostPar2 = 0;
        r->profile.ImpostPar1 = 0;
        const QString e = failure(*r);
        // The first cell leaves 980 - 25 = 955 mm for its bead and passes, so the message must
        // point to cell 2.
        EXPECT_TRUE(e.contains(QString::fromUtf8("штапик ячейки 2"))) << e.toStdString();
    }
    {
        // A mullion of today's figures passes.
        CalcRun r;
        rectangleWithMullion(r);
        EXPECT_EQ(failure(*r), QString());
    }
}

// Without this, key 1 with piece 1297 and key 37 with piece 1 got one identifier, and one piece's
// cut images replaced the other's.
TEST(PieceIdentifiers, UniqueForAnyKeyAndPieceNumber) {
    QSet<QString> seen;
    int made = 0;
    // The keys sit on both sides of the places where a base 36 number gains a digit: 35 and 36,
    // 1295 and 1296, and 46657, just above 36 cubed.
    for (int key : {0, 1, 35, 36, 37, 1295, 1296, 46657}) {
        const QString code = IntToBase36Padded(key, 1);
        // Goes one by one past 1295, where two digits stop being enough, then in steps of 97 up to
        // 50000, beyond 46656 where a fourth digit begins.
        for (int piece = 1; piece <= 50000; piece += piece < 3000 ? 1 : 97) {
            seen.insert(CalculationRun::PieceIdentifier(code, piece));
            ++made;
        }
    }
    // The set drops repeats, so equal counts mean that no two pairs of key and piece share an
    // identifier.
    EXPECT_EQ(seen.size(), made);
    // Simply joined, both would read 1101: "1" with 1297 as "101", and "11" with 1 as "01".
    EXPECT_NE(CalculationRun::PieceIdentifier("1", 1297), CalculationRun::PieceIdentifier("11", 1));
    // Identifiers of up to 1295 pieces stay as they were.
    EXPECT_EQ(CalculationRun::PieceIdentifier("1", 1), "101");
    EXPECT_EQ(CalculationRun::PieceIdentifier("1", 1295), "1ZZ");
}
