// Without these tests a catalogue model could come back with its mullions in the wrong place, lose
// its opening codes, or a drawn model be stored with missing rows or over stale ones.
#include "catalogue/storedmodel.h"

#include "geometry/geometrykernel.h"
#include "geometry/sizesform.h"
#include "modelsdbfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace catalogue;
using geometry::ModelGeometry;

// Answers every size entry with the proposed value, or cancels from a given entry on.
class DefaultPrompt : public geometry::EditorPrompt {
public:
    // Kept in the order asked, so a test can check what was proposed for which mullion.
    std::vector<geometry::SizeRequest> requests;
    // How many entries are answered before cancelling; a negative value answers them all.
    int cancelAt = -1;
    QStringList errors;
    std::optional<int> askSize(const geometry::SizeRequest& r) override {
        requests.push_back(r);
        // The request is already recorded here, so the count includes the current one. With
        // cancelAt 0 the first entry gives 1 > 0 and is cancelled; with 2, two are answered and
        // the third is cancelled.
        if (cancelAt >= 0 && static_cast<int>(requests.size()) > cancelAt)
            return std::nullopt;
        // Taking the proposal as it stands means that the mullions land where the replay itself
        // wants them, which is what the tests compare.
        return r.Default;
    }
    void error(const QString& m) override { errors << m; }
};

// The rectangle's frame on a model cleared of any frame it held.
void rectangleOutline(ModelGeometry& m, double W, double H) {
    // The shared helper adds its nodes and segments to whatever the tables hold, so without this
    // clearing a second outline would be laid over the first. The line, cell and contour counts
    // are reset separately.
    m.ClearEditorTables();
    m.LineCount = 0;
    m.ModelCellCount = 0;
    m.ContourCount = 0;
    cataloguetest::rectangleOutline(m, W, H);
}

// Builds what reading the catalogue would give, without a database. Just the name, the cell count
// and the rows are filled in; the key, type and side flags keep their defaults.
StoredModel fromGenerated(const GeneratedModel& g) {
    StoredModel s;
    s.Row.NAME = g.Name;
    s.Row.COLSTV = g.COLSTV;
    s.Lines = g.Lines;
    s.Cells = g.Cells;
    return s;
}

TEST(ReplayStoredModel, TwoMullionsOfOneHeightProposeEqualThirds) {
    ModelGeometry generated;
    const auto g = GenerateModel(generated, QStringLiteral("1FOF"));
    ASSERT_TRUE(g);
    ModelGeometry m;
    // The outline has the size the generator uses for three 700 mm columns. With another size the
    // positions compared below would not match.
    rectangleOutline(m, 2100, 1500);
    DefaultPrompt prompt;
    ASSERT_TRUE(ReplayStoredModel(m, fromGenerated(*g), prompt));
    ASSERT_GE(prompt.requests.size(), 2u);
    // First mullion: a third of the whole edge; second: half of what is left of it.
    const auto& first = prompt.requests.front();
    // On a 2100 mm edge this means 700. Sizes are asked in whole numbers, hence the tolerance of
    // 1.
    EXPECT_NEAR(first.Default, first.Maximum / 3.0, 1.0);
    // Both mullions ask for the same number of sizes, so the middle of the list is the second
    // one's first request: index 1 of 2, or index 2 of 4. With 1400 mm left, half is again 700.
    const auto& second = prompt.requests[prompt.requests.size() / 2];
    EXPECT_NEAR(second.Default, second.Maximum / 2.0, 1.0);
    EXPECT_EQ(m.ModelCellCount, 3);
    EXPECT_EQ(m.LineCount, generated.LineCount);
    for (int i = 1; i <= m.LineCount; ++i) {
        SCOPED_TRACE(i);
        // Compared in model units, where the mullions stand at 700 / 13.125 = 53.33 and 106.67.
        EXPECT_NEAR(m.LineRecords[i].X1, generated.LineRecords[i].X1, 0.01);
    }
    // The stored opening codes come back on their cells.
    for (int cell = 1; cell <= 3; ++cell)
        EXPECT_EQ(m.OpeningCode[cell], generated.OpeningCode[cell]) << cell;
    EXPECT_EQ(m.SizesCancelled, 0);
    // The replay must not leave a drawing tool selected once it has finished.
    EXPECT_EQ(m.DrawTool, 0);
}

TEST(ReplayStoredModel, FrameEdgesOnlyGoStraightToCellFinding) {
    ModelGeometry generated;
    const auto g = GenerateModel(generated, QStringLiteral("1O"));
    ASSERT_TRUE(g);
    for (const StoredLine& l : g->Lines)
        ASSERT_EQ(l.TYP, -1);
    ModelGeometry m;
    rectangleOutline(m, 700, 1500);
    DefaultPrompt prompt;
    ASSERT_TRUE(ReplayStoredModel(m, fromGenerated(*g), prompt));
    // The outline already holds the frame edges, so rows with TYP -1 place nothing and ask
    // nothing; the single cell is still found and gets its code.
    EXPECT_TRUE(prompt.requests.empty());
    EXPECT_EQ(m.ModelCellCount, 1);
    EXPECT_EQ(m.OpeningCode[1], generated.OpeningCode[1]);
    EXPECT_EQ(m.FixedAllowed[1], 1);
}

TEST(ReplayStoredModel, CancelledSizeEntryAbandonsTheModel) {
    ModelGeometry generated;
    const auto g = GenerateModel(generated, QStringLiteral("1FF"));
    ASSERT_TRUE(g);
    ModelGeometry m;
    rectangleOutline(m, 1400, 1500);
    DefaultPrompt prompt;
    // Cancels at the very first size, before any mullion has been placed.
    prompt.cancelAt = 0;
    EXPECT_FALSE(ReplayStoredModel(m, fromGenerated(*g), prompt));
    // The flag tells the caller that the model was given up, and no half-placed mullion stays
    // behind.
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(m.LineCount, 0);
}

TEST(ReplayStoredModel, LinesOnSashesSplitTheSashIntoNewCells) {
    ModelGeometry generated;
    const auto g = GenerateModel(generated, QStringLiteral("1FDO"));
    ASSERT_TRUE(g);
    // Checks the test's own input: unless the generator puts the door's panel line on the sash,
    // the rest would pass or fail for the wrong reason. Rows without NASTVOR count as not on a
    // sash.
    bool sashLine = false;
    for (const StoredLine& l : g->Lines)
        sashLine = sashLine || l.NASTVOR.value_or(0) != 0;
    ASSERT_TRUE(sashLine);
    ModelGeometry m;
    rectangleOutline(m, 1400, 1500);
    DefaultPrompt prompt;
    ASSERT_TRUE(ReplayStoredModel(m, fromGenerated(*g), prompt));
    EXPECT_EQ(m.ModelCellCount, 2);
    // ModelCellCount still counts the two sashes, while the parts that the inner line cuts out of
    // a sash are contours numbered after them. Code that walks the cells must choose the right one
    // of these two limits.
    EXPECT_GT(m.ContourCount, m.ModelCellCount);
    for (int cell = m.ModelCellCount + 1; cell <= m.ContourCount; ++cell) {
        EXPECT_EQ(m.OpeningCode[cell], geometry::OpeningFixed);
        EXPECT_EQ(m.FixedAllowed[cell], 1);
    }
    // The sash that carries the inner line may not become fixed.
    int blocked = 0;
    // Counts the sashes barred from being fixed. Exactly one is expected: the door with the inner
    // line is barred and its plain neighbour is not.
    for (int cell = 1; cell <= m.ModelCellCount; ++cell)
        blocked += m.FixedAllowed[cell] == 0;
    EXPECT_EQ(blocked, 1);
}

TEST(ReplayStoredModel, RowNamingMissingSegmentIsReportedNotPlaced) {
    StoredModel s;
    StoredLine bad;
    // The coordinates are good, a vertical line down the middle of the 160 x 160 outline. What is
    // wrong is the segments it names: the outline has just four, and 77 and 78 are not among them.
    bad.X1 = 80, bad.Y1 = 0, bad.X2 = 80, bad.Y2 = 160;
    bad.ID1 = 77, bad.ID2 = 78, bad.NASTVOR = 0;
    s.Lines.push_back(bad);
    ModelGeometry m;
    rectangleOutline(m, 1000, 1000);
    DefaultPrompt prompt;
    EXPECT_FALSE(ReplayStoredModel(m, s, prompt));
    EXPECT_EQ(prompt.errors.size(), 1);
    // A broken row ends the replay with the same flag as a cancelled size; the error message is
    // what tells the two apart.
    EXPECT_EQ(m.SizesCancelled, 1);
}

TEST(DrawnModelRows, PrefixesAndArcLabelAnchor) {
    // The type number picks the prefix of the proposed name. Type 5 has an empty one, so its
    // proposal has nothing before the number.
    const std::pair<int, const char*> prefixes[] = {{0, "П"}, {2, "М"}, {3, "ББ"},
                                                    {4, "А"}, {5, ""},  {6, "К"}};
    for (const auto& [type, prefix] : prefixes)
        EXPECT_EQ(ModelNamePrefix(type), QString::fromUtf8(prefix)) << type;

    // A half circle built by hand: an arc of radius 50 over a chord from 0 to 100, closed by the
    // straight chord. The three points give two edges, as the last repeats the first.
    ModelGeometry m;
    m.ModelType = 4;
    m.ModelScale = 10;
    m.CurveLow = 0;
    m.ContourX[0] = {"0", "100", "0"};
    m.ContourY[0] = {"50", "50", "50"};
    m.ContourArcs[0] = {"50", "0", "0"};
    m.ModelCellCount = 1;
    m.ContourX[1] = {"0", "100", "0"};
    m.ContourY[1] = {"50", "50", "50"};
    m.ContourArcs[1] = {"50", "0", "0"};
    m.CellIsOrthogonal[1] = 0;
    // Extra lines are held in millimetres, unlike the contours, so storing has to divide them by
    // the scale: 500 / 10 = 50 and 1000 / 10 = 100.
    geometry::ExtraLine post;
    post.X1 = 500, post.Y1 = 0, post.X2 = 500, post.Y2 = 1000;
    m.AppendExtraLine(post);

    const GeneratedModel rows = DrawnModelRows(m);
    // Two contour edges and the post; there are no mullions.
    ASSERT_EQ(rows.Lines.size(), 3u);
    EXPECT_EQ(rows.Lines[0].R, 50); // the arc edge keeps its radius
    EXPECT_EQ(rows.Lines[1].R, 0);
    EXPECT_EQ(rows.Lines[2].TYP, -1); // the post, in model units
    EXPECT_DOUBLE_EQ(rows.Lines[2].X1, 50);
    EXPECT_DOUBLE_EQ(rows.Lines[2].Y2, 100);
    ASSERT_EQ(rows.Cells.size(), 1u);
    // For this arched cell XL is the middle of the chord, not its left end as in a rectangular
    // cell.
    EXPECT_EQ(rows.Cells[0].XL, 50);
    // 50 + 3.33 is 53.33, stored as 53. YL and YR are equal because the row holds a point here,
    // not the two corners of a box.
    EXPECT_EQ(rows.Cells[0].YL, geometry::RoundToInt(50 + 10.0 / 3));
    EXPECT_EQ(rows.Cells[0].YL, rows.Cells[0].YR);
}

// Adds nothing to the fixture. The separate name gives these tests a suite with its own login, and
// the catalogue tables are emptied before each test.
class StoreDrawnModelTest : public cataloguetest::ModelsDatabaseTest {};

TEST_F(StoreDrawnModelTest, StoresRowsAndReadsThemBack) {
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, QStringLiteral("1FO")));
    m.ModelType = 0;
    int proposedId = 0;
    QString proposed;
    // The naming callback receives the row with its key and a proposed name already filled in, may
    // change the name, and returns true to go on. The first of the three flags is the one that
    // comes back below as ZRIGHT 1.
    ASSERT_TRUE(StoreDrawnModel(*session->RMSRV(), m, {true, false, false}, [&](ModelRow& row) {
        proposedId = row.ID;
        proposed = row.NAME;
        row.NAME = QStringLiteral("Моё окно");
        return true;
    }));
    // With type 0 and key 12, for example, the proposal would be "П12".
    EXPECT_EQ(proposed, QStringLiteral("П") + QString::number(proposedId));
    // The key shown while naming is the one the model is stored under, and the geometry takes it
    // over.
    EXPECT_EQ(m.ModelId, proposedId);
    // The catalogue keeps names in capitals, as its own rename does.
    EXPECT_EQ(m.ModelName, QStringLiteral("МОЁ ОКНО"));
    EXPECT_EQ(m.ModelSaved, 1);

    const auto back = ReadStoredModel(*session->RMSRV(), m.ModelId);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Row.NAME, QStringLiteral("МОЁ ОКНО"));
    EXPECT_EQ(back->Row.COLSTV, 2);
    EXPECT_EQ(back->Row.ZRIGHT, 1);
    EXPECT_EQ(back->Row.ZLEFT, 0);
    // The rows are worked out again from the same geometry, so a column lost or changed on its way
    // through the database shows up as a difference.
    const GeneratedModel expected = DrawnModelRows(m);
    ASSERT_EQ(back->Lines.size(), expected.Lines.size());
    for (std::size_t i = 0; i < expected.Lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(back->Lines[i].X1, expected.Lines[i].X1);
        EXPECT_EQ(back->Lines[i].TYP, expected.Lines[i].TYP);
        // Compares optional values, so a frame edge without a segment must come back without one,
        // not with 0.
        EXPECT_EQ(back->Lines[i].ID1, expected.Lines[i].ID1);
        EXPECT_EQ(back->Lines[i].NASTVOR, expected.Lines[i].NASTVOR);
    }
    ASSERT_EQ(back->Cells.size(), 2u);
    // Rows count from 0 and cells from 1, so row 1 belongs to cell 2.
    EXPECT_EQ(back->Cells[1].TIP, m.OpeningCode[2]);

    // The stored model replays onto a fresh outline.
    ModelGeometry again;
    // The outline must have the size of the "1FO" frame, 1400 x 1500, as the stored rows are in
    // units of that scale.
    rectangleOutline(again, 1400, 1500);
    DefaultPrompt prompt;
    ASSERT_TRUE(ReplayStoredModel(again, *back, prompt));
    EXPECT_EQ(again.ModelCellCount, 2);
    EXPECT_EQ(again.OpeningCode[2], m.OpeningCode[2]);
}

TEST_F(StoreDrawnModelTest, CancelledNamingStoresNothing) {
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, QStringLiteral("1FO")));
    // Returning false from the callback is the user's cancel. It must leave the geometry unsaved
    // and without a key, and no rows in the tables.
    EXPECT_FALSE(StoreDrawnModel(*session->RMSRV(), m, {}, [](ModelRow&) { return false; }));
    EXPECT_EQ(m.ModelId, 0);
    EXPECT_EQ(m.ModelSaved, 0);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
    EXPECT_EQ(countOf("select count(*) from LINII"), 0);
}

TEST_F(StoreDrawnModelTest, StaleRowsOfTheKeyAreReplaced) {
    // A step of 0 reads the generator without moving it, so adding 1 gives the key the next stored
    // model will get. It is read and not assumed, because emptying the tables does not reset a
    // generator.
    const int next = countOf("select gen_id(MODELI_ID, 0) from rdb$database") + 1;
    // Leftover rows under a key that no model has yet. If storing merely added its own rows, the
    // new model would be read back with this line and corner as well.
    exec("insert into LINII (ID, X1, Y1, X2, Y2, R, TYP, PARENTID) values (9999, 1, 2, 3, 4, 0, 0, ?)",
         {next});
    exec("insert into UGOLS (ID, NOUG, TIP, PARENTID) values (9999, 7, 16, ?)", {next});
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, QStringLiteral("1F")));
    ASSERT_TRUE(StoreDrawnModel(*session->RMSRV(), m, {}, [](ModelRow&) { return true; }));
    ASSERT_EQ(m.ModelId, next);
    EXPECT_EQ(countOf(QStringLiteral("select count(*) from LINII where ID = 9999")), 0);
    EXPECT_EQ(countOf(QStringLiteral("select count(*) from UGOLS where ID = 9999")), 0);
    // The one-sash model has a single cell, so a count of 2 would mean the stale corner row was
    // still there.
    EXPECT_EQ(countOf(QStringLiteral("select count(*) from UGOLS where PARENTID = %1").arg(next)), 1);
}

// Two models under one name: the catalogue could only ever open the first of them.
TEST_F(StoreDrawnModelTest, ANameTakenAlreadyIsRefusedAndAskedAgain) {
    ModelGeometry m;
    ASSERT_TRUE(GenerateModel(m, QStringLiteral("1FO")));
    // Stored as "ОКНО", the name that the next attempts run into.
    ASSERT_TRUE(StoreDrawnModel(*session->RMSRV(), m, {}, [](ModelRow& row) {
        row.NAME = QStringLiteral("Окно");
        return true;
    }));
    // The first two match the taken name once spaces are trimmed and letters capitalised; the
    // third is free. The callback takes one per call, so asking a fourth time would find the list
    // empty.
    QStringList typed{QStringLiteral(" окно "), QStringLiteral("ОКНО"), QStringLiteral("окно 2")};
    QStringList refusals;
    ModelGeometry second;
    ASSERT_TRUE(GenerateModel(second, QStringLiteral("1F")));
    ASSERT_TRUE(StoreDrawnModel(
        *session->RMSRV(), second, {},
        [&](ModelRow& row) {
            row.NAME = typed.takeFirst();
            return true;
        },
        [&](const QString& m) { refusals << m; }));
    EXPECT_EQ(refusals, (QStringList{"Такая модель уже существует!", "Такая модель уже существует!"}));
    EXPECT_EQ(second.ModelName, QStringLiteral("ОКНО 2"));
    EXPECT_EQ(countOf("select count(*) from MODELI where NAME = 'ОКНО'"), 1);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 2);

    // Without anyone to tell, a taken name is simply not stored.
    ModelGeometry third;
    ASSERT_TRUE(GenerateModel(third, QStringLiteral("1F")));
    // This callback gives the same taken name whenever it is asked. Without the refusal callback
    // the call has to give up after it, since asking again would go on for ever.
    EXPECT_FALSE(StoreDrawnModel(*session->RMSRV(), third, {}, [](ModelRow& row) {
        row.NAME = QStringLiteral("окно");
        return true;
    }));
    // A refused model keeps key 0, so it cannot be mistaken for a stored one.
    EXPECT_EQ(third.ModelId, 0);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 2);
}

// The generated model lands in the catalogue under its text, once.
TEST_F(StoreDrawnModelTest, GeneratedModelsAreStoredUnderTheirTextOnce) {
    // The catalogue's own implementation of the store that the generator tests replace with a
    // recorder.
    CatalogueModelStore store(*session->RMSRV());
    ModelGeometry m;
    ASSERT_TRUE(GenerateAndStoreModel(m, QStringLiteral("1POLF"), store));
    EXPECT_EQ(countOf("select count(*) from MODELI where NAME = '1POLF' and COLSTV = 2 and TIP = 0"), 1);
    EXPECT_GT(countOf("select count(*) from LINII"), 0);
    // One corner row per cell: POL and F make two.
    EXPECT_EQ(countOf("select count(*) from UGOLS"), 2);
    // The text is valid but its name is taken now, so the store refuses it; the next call fails
    // earlier, on the text itself. The final count shows that neither added a row.
    EXPECT_FALSE(GenerateAndStoreModel(m, QStringLiteral("1POLF"), store));
    EXPECT_FALSE(GenerateAndStoreModel(m, QStringLiteral("1FX"), store));
    EXPECT_EQ(countOf("select count(*) from MODELI"), 1);
}

} // namespace

// A balcony block keeps its windows in the catalogue row's ZLEFT and ZRIGHT, and reopening the model
// checks "Оба окна" only when both are 1: a block drawn with both windows must store both, or it
// comes back without its left window.
TEST(BalconySides, TheRowKeepsEachWindowTheBlockHasAndReopensWithThem) {
    using geometry::BalconyWindows;
    struct Case {
        BalconyWindows windows;
        bool zleft, zright;
    };
    // Both sets the two flags together; treating it as one side would lose a window.
    const Case cases[] = {{BalconyWindows::Left, true, false},
                          {BalconyWindows::Right, false, true},
                          {BalconyWindows::Both, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.windows));
        DrawnModelSides sides;
        SetBalconySides(sides, c.windows);
        EXPECT_EQ(sides.zleft, c.zleft);
        EXPECT_EQ(sides.zright, c.zright);

        geometry::SizesFormState reopened;
        // Type 3 is the balcony block, the type whose names start with "ББ". The flags go in as
        // left, then right; swapping them would turn Left into Right, while Both would still pass.
        reopened.SetByModelTIP(3, sides.zleft, sides.zright);
        EXPECT_EQ(reopened.balconyWindows(), c.windows);
    }
}
