// Old order items must still open: a reader that loses its place in the token layout reads every later value
// into the wrong field.
#include "constructionfile/constructionfile.h"
#include "constructionfile/constructionfixture.h"
#include "constructionfile/legacyconstructionfile.h"
#include "constructionfile/legacyfixture.h"
#include "constructionfile/streamcompression.h"

#include <gtest/gtest.h>

using namespace catalogue;

namespace {
// What a load fills, kept together so that a test can compare the state before and after.
struct State {
    geometry::ModelGeometry m;
    panel::PanelChoices c;
    ConstructionSideValues s;
};

// Writes the state in the current format with fixed writer data, so two states can be compared
// through everything that format stores, the geometry included.
QByteArray fingerprint(const State& st) {
    TEnhStringList l;
    SaveModelToStringList(l, st.m, st.c, st.s, fixture::writerInfo());
    return l.Text();
}
} // namespace

// Loads the default old text and checks values from its first row to its last. The rows carry no
// names, so one token too many or too few would surface as wrong values further down.
TEST(LegacyConstructionFile, ReadsEveryRow) {
    State st;
    const QStringList warnings = LoadModelFromLegacyText(fixture::legacyText(), st.m, st.c, st.s);
    EXPECT_TRUE(warnings.isEmpty());

    EXPECT_EQ(st.s.pictureWidth, 600);
    EXPECT_EQ(st.m.ModelScale, 10);
    EXPECT_EQ(st.c.profileSystemId, 3);
    EXPECT_EQ(st.c.hardwareId, 2);
    EXPECT_EQ(st.c.glazingIndex, 1);

    ASSERT_EQ(st.c.expansionProfiles.size(), 1u);
    const auto& e = st.c.expansionProfiles[0];
    EXPECT_TRUE(e.inUse);
    EXPECT_EQ(e.Y1, 120);
    EXPECT_EQ(e.X2, 160);
    EXPECT_EQ(e.layers[0].length, 1600);
    EXPECT_EQ(e.layers[0].width, 30);
    EXPECT_EQ(e.layers[0].article, QStringLiteral("РП-30"));
    EXPECT_EQ(e.typedLength, 0);
    // The expansion profile's corner rule is the very last line of the text, far from the
    // profile's own row; the special profile's rule of 2 stands in its row.
    EXPECT_EQ(e.layers[0].cornerRule, 1); // row 47

    ASSERT_EQ(st.c.specialProfiles.size(), 1u);
    const auto& s = st.c.specialProfiles[0];
    EXPECT_EQ(s.layers[0].cornerRule, 2);
    EXPECT_EQ(s.layers[0].article, QStringLiteral("Ф-10"));
    EXPECT_EQ(s.layers[0].description, QStringLiteral("Фаска"));
    // The typed lengths are stored in their own rows, first the expansion profile's 0, then this
    // 1150.
    EXPECT_EQ(s.typedLength, 1150);        // row 38
    EXPECT_EQ(s.layers[0].addition, 12.5); // row 41

    ASSERT_EQ(st.c.accessories.size(), 1u);
    const auto& a = st.c.accessories[0];
    EXPECT_EQ(a.PAR1, 1600);
    EXPECT_EQ(a.MONT, 150);
    EXPECT_EQ(a.DEMONT, 0.5);
    EXPECT_EQ(a.SKSSIZE, QStringLiteral("300"));
    // Name, material and description share one token group split at underscores. The two
    // underscores after the material enclose an empty description.
    EXPECT_EQ(a.NAME, QStringLiteral("Подоконник 300"));
    EXPECT_EQ(a.MAT, QStringLiteral("ПВХ"));
    EXPECT_TRUE(a.ZDESC.isEmpty());

    EXPECT_EQ(st.m.t1.count(), 5);
    EXPECT_EQ(st.m.t.count(), 6);
    EXPECT_EQ(st.m.SegmentIdCounter, 5);
    EXPECT_EQ(st.m.NodeIdCounter, 6);
    ASSERT_EQ(st.m.LineCount, 1);
    EXPECT_EQ(st.m.LineRecords[1].X1, 80);
    EXPECT_EQ(st.m.LineRecords[1].Y2, 120);
    EXPECT_EQ(st.m.LineRecords[1].StartAngle, 90);
    EXPECT_EQ(st.m.LineRecords[1].StartFree, 1);
    ASSERT_EQ(st.m.ShprossCount, 1);
    EXPECT_EQ(st.m.ShprossLines[1].Width, 26);
    EXPECT_EQ(st.m.ShprossLines[1].Name, QStringLiteral("Шпросс 26")); // from the split-sash record
    // The threshold row is -1 -1 -2 -2, so X2 is its third number.
    EXPECT_EQ(st.m.ThresholdLine.X2, -2);
    EXPECT_EQ(st.m.ThresholdLine.Flag, 0);
    EXPECT_EQ(st.m.CurveLow, 0);
    EXPECT_EQ(st.m.ContourCount, 2);
    EXPECT_EQ(st.m.OpeningCode[2], 9);
    EXPECT_EQ(st.m.CellHasBars[1], 1);
    // Contours are read in the order 0, 1, 2, so the last one being right shows that the counted
    // lists before it were taken whole.
    EXPECT_EQ(st.m.ContourX[2], fixture::texts({"80", "160", "160", "80", "80"}));
    EXPECT_EQ(st.m.ContourAux[1].size(), 4);
    ASSERT_EQ(st.c.articles.size(), 2u);
    EXPECT_TRUE(st.c.articlesByPosition);
    EXPECT_EQ(st.c.articles[1].NART, QStringLiteral("Створка 58"));
    EXPECT_EQ(st.s.sizeText, QStringLiteral("1600x1200"));
    EXPECT_EQ(st.m.ModelType, 0);
    EXPECT_EQ(st.c.quantity, 2);
    // The six discounts come from two places: 5, 0, 0, 0 follow the quantity, while -3 and 0 stand
    // near the end of the text.
    EXPECT_EQ(st.c.discounts, (std::array<int, 6>{5, 0, 0, 0, -3, 0}));
    EXPECT_TRUE(st.m.ContourSnapshots[1].isEmpty());
    EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки"));
    EXPECT_EQ(st.s.sizes.rectangle, (std::array<int, 2>{1200, 1600}));
    // Capture points are numbered from 1, so index 8 is the last of the eight -1 rows.
    EXPECT_EQ(st.m.CapturePoints[8], -1);
    EXPECT_EQ(st.c.position, QStringLiteral("Кухня"));
    EXPECT_TRUE(st.c.offerConditions.isEmpty());
    EXPECT_EQ(st.c.drawingConditions, QStringLiteral("Вид изнутри"));
    EXPECT_EQ(st.s.area, 1.92);
    EXPECT_EQ(st.c.readinessDate, 46000.5);
    EXPECT_TRUE(st.c.mounting);
    EXPECT_FALSE(st.c.dismounting);
    EXPECT_EQ(st.c.glazingText, QStringLiteral("4-16-4"));
    EXPECT_EQ(st.c.laminationKind, 1);
    EXPECT_EQ(st.s.width, 1600);
    EXPECT_EQ(st.s.height, 1200);
    EXPECT_EQ(st.c.glazingVariantText, QStringLiteral("И"));
    EXPECT_EQ(st.s.storedGroupMarkups, (std::array<int, 6>{10, 0, 5, 0, 0, 0}));
}

// Takes an old item the whole way: compressed text is loaded and reported as legacy, saved in the
// current format, and loaded again into an empty state that must equal the first.
TEST(LegacyConstructionFile, StoredItemIsRecognisedAndCanBeSavedInTheCurrentFormat) {
    QByteArray packed;
    CompressStream(fixture::legacyText(), packed);
    State st;
    const ConstructionFileHeader h = LoadModelFromBytes(packed, st.m, st.c, st.s);
    EXPECT_TRUE(h.legacy);
    EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки"));

    const QByteArray saved = SaveModelToBytes(st.m, st.c, st.s, fixture::writerInfo());
    State back;
    LoadModelFromBytes(saved, back.m, back.c, back.s);
    st.c.articlesByPosition = false; // the current format always names the article kinds
    EXPECT_EQ(back.c, st.c);
    // The choices were compared directly above; the fingerprint adds the geometry and the side
    // values.
    EXPECT_EQ(fingerprint(back), fingerprint(st));
}

// Replaces single parts of the default text with other layouts and checks the values read from
// them, then values stored further on. A fresh state is used per case, so nothing carries over
// from the one before.
TEST(LegacyConstructionFile, LayoutVariantsOfOldVersions) {
    struct Case {
        const char* what;
        fixture::LegacyParts parts;
    };
    fixture::LegacyParts split;
    // The same 19 numbers as in the default record, broken into rows of 3, 2, 12 and 2. Line
    // records are therefore read number by number, not line by line.
    split.lineRecords = QStringLiteral("80 0 80\n120 120\n0 90 90 1 1 0 0 0 0 0 0 0\n0 0\n");
    fixture::LegacyParts polygon;
    polygon.modelType = QStringLiteral("2");
    // The ninth number, 2, is the count of points. The first point's row ends after two values,
    // while the second has a third value, 5, followed by the last four polygon numbers.
    polygon.sizes = QStringLiteral("0 1000 0 0 500 0 500 500 2\n100 600\n200 700 5 1 2 3 4\n");
    fixture::LegacyParts balcony;
    balcony.modelType = QStringLiteral("3");
    balcony.sizes = QStringLiteral("1400 1200 1400 1200 2100 700 1 1\n");
    fixture::LegacyParts bars;
    // The first bar has its own name and the others have none. Of the two split-sash records, just
    // the second holds a name.
    bars.bars = QStringLiteral("3\n0 60 80 60 60 1 26 Ш1\n0 30 80 30 30 1 26\n0 90 80 90 90 1 26\n");
    bars.splitSash = QStringLiteral("2\n0 0 0 0 0 0 0 0 0 0 0 0 \n1 1 1 1 1 1 1 1 1 1 1 1 Шпросс 20\n");
    fixture::LegacyParts threshold;
    // With a count of 0 the threshold row follows at once, while the split-sash part still holds
    // its record.
    threshold.bars = QStringLiteral("0\n");
    fixture::LegacyParts partition;
    partition.modelType = QStringLiteral("5");
    // Type 5 has no sizes row here. Its numbers stand in a block much later, so the model type
    // read earlier has to decide which of the two is expected.
    partition.sizes = QString();
    partition.partition = QStringLiteral("3000\n2500\n3\n0\n1\n0\n1\n0\n1\n1000\n2000\n");

    const Case cases[] = {{"line records on several lines", split},
                          {"polygon with two values per point", polygon},
                          {"balcony with both windows", balcony},
                          {"bars named from split sashes", bars},
                          {"no bars", threshold},
                          {"partition", partition}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        State st;
        // A third value left over from before the load: the polygon case must keep this 77 where
        // its row gives two values.
        st.s.sizes.points = {{0, 0, 77}};
        ASSERT_NO_THROW(LoadModelFromLegacyText(fixture::legacyText(c.parts), st.m, st.c, st.s));
        EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки")); // still in step afterwards
        // The model name is stored before the sizes and the partition, so for those variants it is
        // this markup, stored after them, that shows the reader kept its place.
        EXPECT_EQ(st.s.storedGroupMarkups[2], 5);
        const QByteArray what(c.what);
        if (what.startsWith("line records")) {
            EXPECT_EQ(st.m.LineRecords[1].Y2, 120);
            EXPECT_EQ(st.m.LineRecords[1].Cell2, 0);
        } else if (what.startsWith("polygon")) {
            EXPECT_EQ(st.s.sizes.polygon[8], 2);
            ASSERT_EQ(st.s.sizes.points.size(), 2u);
            EXPECT_EQ(st.s.sizes.points[0], (std::array<int, 3>{100, 600, 77})); // third value unchanged
            EXPECT_EQ(st.s.sizes.points[1], (std::array<int, 3>{200, 700, 5}));
            EXPECT_EQ(st.s.sizes.polygon[12], 4);
        } else if (what.startsWith("balcony")) {
            EXPECT_EQ(st.s.sizes.balcony[4], 2100);
            // The row ends with two flags, yet three windows are expected to be set.
            EXPECT_EQ(st.s.sizes.balconyWindows, (std::array<bool, 3>{true, true, true}));
        } else if (what.startsWith("bars")) {
            ASSERT_EQ(st.m.ShprossCount, 3);
            EXPECT_EQ(st.m.ShprossLines[1].Name, QStringLiteral("Ш1"));
            // Bars 2 and 3 both receive the one name found in the split-sash records, although
            // there are three bars and two records; bar 1 keeps its own.
            EXPECT_EQ(st.m.ShprossLines[2].Name, QStringLiteral("Шпросс 20"));
            EXPECT_EQ(st.m.ShprossLines[3].Name, QStringLiteral("Шпросс 20"));
        } else if (what.startsWith("partition")) {
            EXPECT_EQ(st.m.ModelType, 5);
            EXPECT_EQ(st.s.sizes.partition[2], 3);
            EXPECT_EQ(st.s.sizes.posts, (std::vector<int>{1000, 2000}));
            EXPECT_EQ(st.s.sizes.partitionChecks, (std::array<bool, 3>{true, false, true}));
        }
    }
}

// The first record has a letter among its numbers and is too short. The reader must drop it,
// return one warning instead of throwing, and resume at the next record, whose name still reaches
// the bar.
TEST(LegacyConstructionFile, UnreadableSplitSashRecordWarnsAndGoesOn) {
    fixture::LegacyParts p;
    p.splitSash = QStringLiteral("2\n0 0 x 0\n0 0 0 0 0 0 0 0 0 0 0 0 Шпросс 26\n");
    State st;
    const QStringList warnings = LoadModelFromLegacyText(fixture::legacyText(p), st.m, st.c, st.s);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Конструкция сохранена старой версией программы. Разбытые створки "
                                          "будут считаться неправильно!"));
    EXPECT_EQ(st.m.ShprossLines[1].Name, QStringLiteral("Шпросс 26"));
    EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки"));
}

// A load that throws must leave the geometry, choices and side values as they were, so values have
// to be collected apart and handed over at the end.
TEST(LegacyConstructionFile, CutOrDamagedTextIsRefusedUntouched) {
    const QByteArray full = fixture::legacyText();
    std::vector<QByteArray> inputs;
    // Cuts the text after each line end but the final one. The last row is "1" with CR LF, three
    // bytes, so the limit of size - 3 still admits the cut just before it: even that single
    // missing row must be refused.
    for (qsizetype at = full.indexOf('\n'); at >= 0 && at < full.size() - 3; at = full.indexOf('\n', at + 1))
        inputs.push_back(full.left(at + 1));
    QByteArray badCount = full;
    // The pattern includes the start of the first segment row, so that it hits the segment count
    // and not another 5. If the fixture's rows change and the pattern no longer matches, the text
    // stays intact, loads without a throw, and the test fails.
    badCount.replace("\r\n5\r\n1 0 0 160", "\r\n-5\r\n1 0 0 160");
    inputs.push_back(badCount);
    QByteArray badReal = full;
    // Real numbers in the old format use a point; a comma must be refused, not cut off to 46000.
    badReal.replace("46000.5", "46000,5");
    inputs.push_back(badReal);
    QByteArray tooManyLines = full;
    // Announces 1001 line records where one follows.
    tooManyLines.replace("\r\n1\r\n80 0 80", "\r\n1001\r\n80 0 80");
    inputs.push_back(tooManyLines);

    for (const QByteArray& in : inputs) {
        SCOPED_TRACE(in.right(30).toStdString());
        State st;
        // Both values differ from those in the text, so a load that stored part of its result
        // before failing would show.
        st.m.ModelName = QStringLiteral("прежняя");
        st.c.quantity = 7;
        const QByteArray fp = fingerprint(st);
        const panel::PanelChoices c = st.c;
        EXPECT_THROW(LoadModelFromLegacyText(in, st.m, st.c, st.s), EConstructionFile);
        EXPECT_EQ(fingerprint(st), fp);
        EXPECT_EQ(st.c, c);
    }
}

// Text that is neither format must end in an exception, not in an empty model. The first input is
// caught by hand because its message is checked too; FAIL covers the path where nothing is thrown.
TEST(LegacyConstructionFile, ForeignTextIsNotTakenForAnOldFile) {
    State st;
    try {
        LoadModelFromBytes("<html>", st.m, st.c, st.s);
        FAIL();
    } catch (const EConstructionFile& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный формат файла!"));
    }
    // The opening words of a model file alone are not enough, and neither is an empty input.
    EXPECT_THROW(LoadModelFromBytes("RAMOSET MODEL FILE \r\n5\r\n", st.m, st.c, st.s), EConstructionFile);
    EXPECT_THROW(LoadModelFromBytes(QByteArray(), st.m, st.c, st.s), EConstructionFile);
}
