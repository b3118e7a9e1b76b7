// Stored constructions must read back exactly as written, refuse what they cannot read, and never half-load a
// damaged file into the model.
#include "constructionfile/constructionfile.h"
#include "constructionfile/constructionfixture.h"
#include "constructionfile/streamcompression.h"
#include "platform/text/text.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace catalogue;
using Kind = EConstructionFile::Kind;

namespace {

// Line of each section's field count in the fixture's file (0-based).
constexpr int kHeader = 1, kPicture = 7, kMain = 11, kExpansionC = 27, kExpansionN = 28, kSpecialC = 54,
              kSpecialN = 55, kAccessoriesC = 84, kAccessoriesN = 85, kSegmentsC = 99, kSegmentsN = 100,
              kNodesN = 147, kLinesC = 166, kLinesN = 167, kBarsN = 188, kThreshold = 196, kCells = 202,
              kArticlesN = 281, kIdentity = 288, kCaptureIds = 292, kCapturePoints = 305, kQuantity = 314,
              kSnapshot1 = 326, kSnapshot2 = 327, kSizes = 328, kTexts = 331, kExtraN = 340, kMarkups = 341,
              kMountingPercent = 348, kTrimColour = 351, kMountingRates = 354, kSealColour = 359,
              kFictitious = 362, kLineCount = 366;

// What a save takes and a load fills, kept together so that a test can compare the whole target
// before and after a read.
struct State {
    geometry::ModelGeometry m;
    panel::PanelChoices c;
    ConstructionSideValues s;
};

State fixtureState() {
    return {fixture::rectangleWithMullion(), fixture::everyChoice(), fixture::sideValues()};
}

// A state that differs from the fixture everywhere a read could leave a mark.
State otherState() {
    // A default-made state would not do as the target of a refused read: a load that wrote a
    // default over a default would leave no trace to find.
    State st;
    st.m.ModelScale = 3;
    st.m.ModelName = QStringLiteral("прежняя");
    st.m.LineCount = 0;
    st.c.quantity = 9;
    st.c.mountingPercent = 11;
    st.c.dismountingPercent = 12;
    st.c.trimColourIndex = 4;
    st.c.trimColourText = QStringLiteral("дуб");
    st.c.mountingPerSquareMetre = QStringLiteral("1");
    st.c.sealColourIndex = 3;
    st.c.sealColourText = QStringLiteral("серый");
    st.c.fictitiousFrame = true;
    st.s.pictureWidth = 1;
    return st;
}

// Gives the uncompressed lines, one value a line, in which the k constants above are indexes. The
// separator is the decimal sign the writer puts into reals and into the header.
QStringList fileLines(const State& st, QChar sep = u'.') {
    TEnhStringList l;
    SaveModelToStringList(l, st.m, st.c, st.s, fixture::writerInfo(sep));
    return l.Lines();
}

// Lets whole models be compared: no test compares the geometry with ==, so two states count as
// equal in geometry when they write the same bytes. Only what the writer stores is covered.
QByteArray fingerprint(const State& st) {
    TEnhStringList l;
    SaveModelToStringList(l, st.m, st.c, st.s, fixture::writerInfo());
    return l.Text();
}

// Adds the lines one by one without joining and splitting them, so each keeps the index the test
// gave it.
TEnhStringList listOf(const QStringList& lines) {
    TEnhStringList l;
    for (const QString& s : lines)
        l.Add(s);
    return l;
}

// Reads lines into a copy of before; expects the refusal and that nothing changed.
void expectRefused(const QStringList& lines, Kind kind) {
    State st = otherState();
    // Taken before the load, since the load works on st itself and not on a copy.
    const QByteArray fp = fingerprint(st);
    const panel::PanelChoices c = st.c;
    const ConstructionSideValues s = st.s;
    try {
        LoadModelFromStringList(listOf(lines), st.m, st.c, st.s);
        // Not fatal, so the checks below still tell whether the wrongly accepted file changed the
        // state.
        ADD_FAILURE() << "read did not fail";
    } catch (const EConstructionFile& e) {
        EXPECT_EQ(int(e.kind()), int(kind)) << e.message().toStdString();
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(fingerprint(st), fp);
    // The fingerprint alone would miss a change that the writer evens out: a lamination kind of 3
    // is written as 1, so a move from 1 to 3 would give the same text.
    EXPECT_EQ(st.c, c);
    EXPECT_EQ(st.s, s);
}

QByteArray golden() {
    QFile f(QStringLiteral(RAMOSET_TEST_DATA "/rectangle_mullion.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString t = QString::fromUtf8(f.readAll());
    // The data file is UTF-8 and must have bare LF line ends; a CR already there would be doubled.
    // The stored form has CR LF and code page 1251.
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text::toCp1251(t);
}

} // namespace

TEST(ConstructionFile, GoldenTextOfRectangleWithMullion) {
    const State st = fixtureState();
    TEnhStringList l;
    SaveModelToStringList(l, st.m, st.c, st.s, fixture::writerInfo());
    // Fatal, because with a line more or less the byte comparison below would only report one long
    // difference.
    ASSERT_EQ(l.Count(), kLineCount);
    EXPECT_EQ(l.Text(), golden());
}

TEST(ConstructionFile, FixtureLinesAreWhereTheTestsExpectThem) {
    const QStringList l = fileLines(fixtureState());
    const std::pair<int, const char*> at[] = {
        {kHeader, "5"},        {kPicture, "3"},     {kMain, "15"},           {kExpansionC, "1"},
        {kExpansionN, "25"},   {kSpecialN, "28"},   {kAccessoriesN, "13"},   {kSegmentsC, "5"},
        {kSegmentsN, "9"},     {kNodesN, "3"},      {kLinesC, "1"},          {kLinesN, "19"},
        {kBarsN, "7"},         {kThreshold, "5"},   {kCells, "3"},           {kArticlesN, "3"},
        {kIdentity, "3"},      {kCaptureIds, "12"}, {kCapturePoints, "8"},   {kQuantity, "11"},
        {kSnapshot1, "0"},     {kSnapshot2, "0"},   {kSizes, "2"},           {kTexts, "7"},
        {kExtraN, "10"},       {kMarkups, "6"},     {kMountingPercent, "2"}, {kTrimColour, "2"},
        {kMountingRates, "4"}, {kSealColour, "2"},  {kFictitious, "3"},      {kSpecialC, "1"},
        {kAccessoriesC, "1"},
    };
    for (const auto& [line, text] : at)
        EXPECT_EQ(l[line], QString::fromLatin1(text)) << "line " << line;
}

TEST(ConstructionFile, WriteInflateReadWriteGivesIdenticalBytes) {
    for (QChar sep : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        const State st = fixtureState();
        const QByteArray first = SaveModelToBytes(st.m, st.c, st.s, fixture::writerInfo(sep));
        QByteArray plain;
        DecompressStream(first, plain);
        if (sep == u',') {
            // 1,92 is the area and 0,25 a layer width: both must carry the separator of the file,
            // not that of the machine.
            EXPECT_TRUE(plain.contains("\r\n1,92\r\n"));
            EXPECT_TRUE(plain.contains("\r\n0,25\r\n"));
        }

        State back; // a machine where "." is the only separator anyone uses
        const ConstructionFileHeader h = LoadModelFromBytes(first, back.m, back.c, back.s);
        EXPECT_EQ(h.separator, sep);
        EXPECT_EQ(h.buildNumber, 424);
        EXPECT_EQ(h.statusText(), QStringLiteral(" Модель сохранена: сборка 424 обновление № 15.03.2024"));
        EXPECT_EQ(back.m.ModelScale, 10);
        EXPECT_EQ(back.c.expansionProfiles[0].layers[1].width, 0.25);
        EXPECT_EQ(back.c, st.c);
        // The writer takes the markups from its writer info and not from the side values, so the
        // read gives those of the writer info. They are set back on the next line so that all the
        // other side values can be compared at once.
        EXPECT_EQ(back.s.storedGroupMarkups, fixture::writerInfo().groupMarkups);
        back.s.storedGroupMarkups = st.s.storedGroupMarkups;
        EXPECT_EQ(back.s, st.s);
        // The fixture's five segments and six nodes: node lines run from 148 to 165, which is 18
        // lines at three a node.
        EXPECT_EQ(back.m.SegmentIdCounter, 5);
        EXPECT_EQ(back.m.NodeIdCounter, 6);

        // Byte equality holds only if nothing was lost, rounded or reordered in the read, and it
        // needs the same separator as the first write.
        const QByteArray second = SaveModelToBytes(back.m, back.c, back.s, fixture::writerInfo(sep));
        EXPECT_EQ(second, first);
    }
}

TEST(ConstructionFile, ContourTextsReadWithTheFileSeparatorAreKeptWithPoint) {
    State st = fixtureState();
    // Contour coordinates are texts in the model, not numbers, so nothing turns their separator as
    // a side effect of parsing; writer and reader have to replace it themselves.
    st.m.ContourX[1] = fixture::texts({"0", "80.5", "80.5", "0", "0"});
    QStringList lines = fileLines(st, u',');
    // Makes sure the file really has a comma here; without it the comparison at the end would
    // prove nothing.
    ASSERT_TRUE(lines.contains(QStringLiteral("80,5")));
    State back;
    LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
    EXPECT_EQ(back.m.ContourX[1], st.m.ContourX[1]);
}

TEST(ConstructionFile, RefusesNewerSectionVersion) {
    // Here a section's field count also serves as its version. Only the field counts are listed: a
    // record count raised by one would be more data, not a newer format.
    const int sections[] = {
        kHeader,          kPicture,       kMain,          kExpansionN, kSpecialN,  kAccessoriesN, kSegmentsN,
        kNodesN,          kLinesN,        kBarsN,         kThreshold,  kCells,     kArticlesN,    kIdentity,
        kCaptureIds,      kCapturePoints, kQuantity,      kSizes,      kTexts,     kExtraN,       kMarkups,
        kMountingPercent, kTrimColour,    kMountingRates, kSealColour, kFictitious};
    for (int at : sections) {
        SCOPED_TRACE(at);
        QStringList lines = fileLines(fixtureState());
        // One above the known count is the nearest newer version, so this also catches a reader
        // that only refuses counts far too large.
        lines[at] = QString::number(lines[at].toInt() + 1);
        expectRefused(lines, Kind::NewerVersion);
    }
    QStringList lines = fileLines(fixtureState());
    // Handled apart because this count is 0 for an absent snapshot and 3 for a stored one. Adding
    // one to the fixture's 0 would not get past 3; 4 is the first newer value.
    lines[kSnapshot1] = QStringLiteral("4");
    expectRefused(lines, Kind::NewerVersion);
}

TEST(ConstructionFile, NewerVersionMessageIsTheProgramsOwn) {
    QStringList lines = fileLines(fixtureState());
    // One more than the 19 fields a line record has.
    lines[kLinesN] = QStringLiteral("20");
    State st;
    try {
        LoadModelFromStringList(listOf(lines), st.m, st.c, st.s);
        FAIL();
    } catch (const EConstructionFile& e) {
        EXPECT_TRUE(e.newerVersion());
        EXPECT_EQ(e.message(), QStringLiteral("Файл сохранен более новой версией! Обновите программу!"));
    }
}

TEST(ConstructionFile, ReadsOlderSectionVersions) {
    struct Older {
        const char* name;
        int nLine;
        int firstField; // first line of the only record, or of the fields
        int oldN;
        int newN;
    } cases[] = {
        {"expansion 12", kExpansionN, kExpansionN + 1, 12, 25},
        {"expansion 22", kExpansionN, kExpansionN + 1, 22, 25},
        {"special 13", kSpecialN, kSpecialN + 1, 13, 28},
        {"special 25", kSpecialN, kSpecialN + 1, 25, 28},
        {"accessories 11", kAccessoriesN, kAccessoriesN + 1, 11, 13},
        {"accessories 12", kAccessoriesN, kAccessoriesN + 1, 12, 13},
        {"quantity 10", kQuantity, kQuantity + 1, 10, 11},
        {"capture ids 10", kCaptureIds, kCaptureIds + 1, 10, 12},
        {"capture points 0", kCapturePoints, kCapturePoints + 1, 0, 8},
        {"markups 5", kMarkups, kMarkups + 1, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = fileLines(fixtureState());
        lines[c.nLine] = QString::number(c.oldN);
        // Newer versions add their fields at the end, so an older file is made by cutting the
        // tail. For expansion 12 the count becomes 12 and the 13 lines from 29 + 12 = 41 on go,
        // which leaves the first twelve fields and the next section right after them.
        lines.remove(c.firstField + c.oldN, c.newN - c.oldN);

        State st = otherState();
        // Stands in the place of the record to be read, with values the fixture does not have, so
        // that it shows which fields the read leaves alone.
        panel::ProfileRecord kept;
        kept.layers[1].width = 0.77;
        kept.layers[2].cornerRule = 5;
        kept.layers[1].lastText = QStringLiteral("stale");
        st.c.expansionProfiles = {kept};
        st.c.specialProfiles = {kept};
        // False beforehand, so that a file of ten quantity fields, which lacks this one, can be
        // seen to leave it.
        st.c.costByLastReceipts = false;
        st.m.CaptureIds[11] = 42;
        ASSERT_NO_THROW(LoadModelFromStringList(listOf(lines), st.m, st.c, st.s));

        const auto& e = st.c.expansionProfiles[0];
        const auto& s = st.c.specialProfiles[0];
        EXPECT_EQ(e.layers[0].article, QStringLiteral("РП-30"));
        EXPECT_EQ(s.layers[0].description, QStringLiteral("Фаска"));
        // Unlike the widths, lastText must not survive: it is emptied whether or not the file has
        // the field, so the stale text set above is gone in every case.
        EXPECT_TRUE(e.layers[1].lastText.isEmpty());
        EXPECT_TRUE(s.layers[1].lastText.isEmpty());
        if (QByteArray(c.name) == "expansion 12") {
            EXPECT_EQ(e.layers[1].width, 0.77); // absent fields keep what the record had
            EXPECT_EQ(e.layers[2].cornerRule, 5);
            EXPECT_TRUE(e.layers[2].lastText.isEmpty());
        }
        if (QByteArray(c.name) == "special 13") {
            EXPECT_EQ(s.layers[1].width, 0.77);
        }
        if (QByteArray(c.name) == "accessories 11") {
            // Accessories follow another rule than profiles: a field the file lacks becomes 0
            // instead of keeping an earlier value.
            EXPECT_EQ(st.c.accessories[0].SKP, 0);
        }
        if (QByteArray(c.name) == "accessories 12") {
            // With twelve fields SKP is in the file and only TN, the thirteenth, is missing.
            EXPECT_EQ(st.c.accessories[0].SKP, 1);
            EXPECT_EQ(st.c.accessories[0].TN, 0);
        }
        if (QByteArray(c.name) == "quantity 10") {
            EXPECT_FALSE(st.c.costByLastReceipts);
            EXPECT_TRUE(st.c.mounting);
        }
        if (QByteArray(c.name) == "capture ids 10") {
            // Ten ids leave the last two of the twelve untouched.
            EXPECT_EQ(st.m.CaptureIds[11], 42);
        }
        if (QByteArray(c.name) == "markups 5") {
            // Five markups were read, and the sixth becomes 0.
            EXPECT_EQ(st.s.storedGroupMarkups, (std::array<int, 6>{10, 0, 5, 0, 0, 0}));
        }
    }
}

TEST(ConstructionFile, ArticlesWithoutKeysStillRead) {
    QStringList lines = fileLines(fixtureState());
    lines[kArticlesN] = QStringLiteral("2");
    lines.removeAt(kArticlesN + 3);
    // The key of the second article was at + 6; the removal above moved it up to + 5.
    lines.removeAt(kArticlesN + 5);
    State st;
    LoadModelFromStringList(listOf(lines), st.m, st.c, st.s);
    ASSERT_EQ(st.c.articles.size(), 2u);
    EXPECT_EQ(st.c.articles[1].NART, QStringLiteral("Створка 58"));
    EXPECT_EQ(st.c.articles[1].ARTICULID, 0);
    // The name comes from a later section, so it reads correctly only if the shorter articles took
    // exactly two lines each.
    EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки"));
}

TEST(ConstructionFile, MissingTailKeepsWhatThePanelHad) {
    // Each cut falls exactly where one of the optional last sections begins, so that section and
    // those after it are absent.
    for (int end : {kMountingPercent, kTrimColour, kMountingRates, kSealColour, kFictitious}) {
        SCOPED_TRACE(end);
        QStringList lines = fileLines(fixtureState());
        lines = lines.mid(0, end);
        State st = otherState();
        const panel::PanelChoices before = st.c;
        ASSERT_NO_THROW(LoadModelFromStringList(listOf(lines), st.m, st.c, st.s));
        EXPECT_EQ(st.m.ModelName, QStringLiteral("Окно 2 створки"));
        const panel::PanelChoices full = fixture::everyChoice();
        // A section is in the cut file if it begins before the cut. With the cut at 354, the
        // percent (348) and the trim colour (351) come from the file, while the mounting rates and
        // the seal colour keep the earlier values.
        const auto& expect = [&](int section) { return end > section ? full : before; };
        EXPECT_EQ(st.c.mountingPercent, expect(kMountingPercent).mountingPercent);
        EXPECT_EQ(st.c.trimColourText, expect(kTrimColour).trimColourText);
        EXPECT_EQ(st.c.mountingPerSquareMetre, expect(kMountingRates).mountingPerSquareMetre);
        EXPECT_EQ(st.c.sealColourText, expect(kSealColour).sealColourText);
        // This section is the last one, so every cut in the list removes it.
        EXPECT_EQ(st.c.fictitiousFrame, before.fictitiousFrame);
    }
}

TEST(ConstructionFile, LinesAfterTheLastKnownSectionAreLeftAlone) {
    QStringList lines = fileLines(fixtureState());
    // Looks like one more section with its own count of 2, as a later version might add at the
    // end. It is ignored, whereas a higher count within a known section is refused.
    lines << "2"
          << "future"
          << "values";
    State st;
    EXPECT_NO_THROW(LoadModelFromStringList(listOf(lines), st.m, st.c, st.s));
    // The last value of the last known section, so the extra lines did not stop the read early.
    EXPECT_TRUE(st.c.fictitiousBeads);
}

TEST(ConstructionFile, TruncatedFilesAreRefusedUntouched) {
    const QStringList full = fileLines(fixtureState());
    // A file cut at one of these lines lacks only optional sections and reads without error, as
    // MissingTailKeepsWhatThePanelHad shows.
    const std::set<int> complete = {kMountingPercent, kTrimColour, kMountingRates,
                                    kSealColour,      kFictitious, kLineCount};
    for (int end = 0; end < kLineCount; ++end) {
        if (complete.count(end))
            continue;
        SCOPED_TRACE(end);
        // With no lines at all there is no first line to recognise the file by. From one line on
        // it is known as a construction file, so the same cut counts as damage. The loop covers
        // 361 cuts, many of them inside a record.
        expectRefused(full.mid(0, end), end == 0 ? Kind::WrongFormat : Kind::Damaged);
    }
}

TEST(ConstructionFile, DamagedValuesAreRefusedUntouched) {
    // The first two cases spoil the line that identifies the file, so they end in WrongFormat;
    // later lines give Damaged. A count of 20 for the expansion profiles is refused although it is
    // below 25, since only certain older counts are known. In the second text for a real, the last
    // character is the letter O.
    struct Case {
        const char* what;
        int line;
        const char* text;
        Kind kind;
    } cases[] = {
        {"magic with a blank", 0, "RAMOSET MODEL FILE ", Kind::WrongFormat},
        {"foreign first line", 0, "<?xml", Kind::WrongFormat},
        {"empty separator", 3, "", Kind::Damaged},
        {"digit as separator", 3, "5", Kind::Damaged},
        {"text for an integer", kPicture + 1, "шестьсот", Kind::Damaged},
        {"text for a real", kPicture + 3, "1O", Kind::Damaged},
        {"other separator", kPicture + 3, "10,5", Kind::Damaged},
        {"integer too large", kMain + 1, "99999999999", Kind::Damaged},
        {"unknown older count", kExpansionN, "20", Kind::Damaged},
        {"zero header count", kHeader, "0", Kind::Damaged},
        {"negative record count", kExpansionC, "-1", Kind::Damaged},
        {"too many profiles", kExpansionC, "1001", Kind::Damaged},
        {"too many line records", kLinesC, "1001", Kind::Damaged},
        {"records beyond the file", kAccessoriesC, "2000000000", Kind::Damaged},
        {"too many segments", kSegmentsC, "10001", Kind::Damaged},
        {"byte out of range", kLinesN + 9, "256", Kind::Damaged},
        {"opening code out of range", kCells + 4, "-1", Kind::Damaged},
        {"contour count out of range", kCells + 3, "1001", Kind::Damaged},
        {"cell count above contours", kCells + 2, "3", Kind::Damaged},
        {"frame contour out of range", kCells + 1, "-1001", Kind::Damaged},
        {"contour text", kCells + 12, "x", Kind::Damaged},
        {"contour list too long", kCells + 11, "100000", Kind::Damaged},
        {"snapshot count", kSnapshot1, "2", Kind::Damaged},
        {"older rectangle count", kSizes, "1", Kind::Damaged},
        {"optional section count", kTrimColour, "1", Kind::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that exactly one line is wrong.
        QStringList lines = fileLines(fixtureState());
        // UTF-8, because one of the texts is Cyrillic.
        lines[c.line] = QString::fromUtf8(c.text);
        expectRefused(lines, c.kind);
    }
}

TEST(ConstructionFile, DamagedStoredBytesAreNotReadAsText) {
    const State st = fixtureState();
    QByteArray z = SaveModelToBytes(st.m, st.c, st.s, fixture::writerInfo());
    // Changes a byte in the middle and leaves the start alone, so the bytes still look compressed
    // and the error has to show while they are unpacked. Falling back to reading them as plain
    // text would give WrongFormat instead.
    z[z.size() / 2] = char(z[z.size() / 2] ^ 0x21);
    State target = otherState();
    const QByteArray fp = fingerprint(target);
    try {
        LoadModelFromBytes(z, target.m, target.c, target.s);
        FAIL();
    } catch (const EConstructionFile& e) {
        EXPECT_EQ(int(e.kind()), int(Kind::Damaged));
    }
    EXPECT_EQ(fingerprint(target), fp);
}

TEST(ConstructionFile, PlainStoredTextIsReadToo) {
    State st;
    // The golden bytes are not compressed: the loader tells the two forms apart itself.
    LoadModelFromBytes(golden(), st.m, st.c, st.s);
    EXPECT_EQ(st.c, fixture::everyChoice());
}

// Stored bytes are read in place, split as TEnhStringList splits them: any line end, mixed or
// missing after the last line, gives the construction the CR LF text gives (before, a line end
// taken wrongly shifts every later value).
TEST(ConstructionFile, StoredTextReadsTheSameWithEveryLineEnd) {
    const QByteArray crlf = golden();
    // The two chopped(2) calls below rely on this to remove one line end and no text.
    ASSERT_TRUE(crlf.endsWith("\r\n"));
    State expected;
    // Read through the line list, the other way into the reader, so the in-place split of the
    // bytes is measured against a separate one.
    LoadModelFromStringList(TEnhStringList::FromText(crlf), expected.m, expected.c, expected.s);
    ASSERT_EQ(expected.c, fixture::everyChoice());

    QByteArray lf = crlf, cr = crlf, mixed;
    lf.replace("\r\n", "\n");
    cr.replace("\r\n", "\r");
    // The last CR LF is cut off first, or the split would add an empty line at the end. The CR
    // left on each other line is removed in the loop.
    QList<QByteArray> lines = crlf.chopped(2).split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A lone CR before an empty line ended by LF would read as one CR LF.
        const bool emptyNext = i + 1 < lines.size() && lines[i + 1].isEmpty();
        mixed += lines[i] + (i % 3 == 2 && emptyNext ? "\r\n" : ends[i % 3]);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"CR LF", crlf},
        {"LF", lf},
        {"CR", cr},
        {"mixed", mixed},
        {"no end after the last line", crlf.chopped(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State st;
        LoadModelFromBytes(c.bytes, st.m, st.c, st.s);
        EXPECT_EQ(st.c, expected.c);
        EXPECT_EQ(st.s, expected.s);
        // The choices and side values are compared directly above; this adds the geometry.
        EXPECT_EQ(fingerprint(st), fingerprint(expected));
    }
}

TEST(ConstructionFile, TextWithLineBreakDoesNotShiftLaterValues) {
    State st = fixtureState();
    // The file holds one value a line, so a break inside a text would push every later value one
    // line down. The writer turns a break into a single blank, and CR LF counts as one break.
    st.c.position = QStringLiteral("Кухня,\r\nокно 2");
    st.m.ModelName = QStringLiteral("a\nb");
    State back;
    LoadModelFromStringList(listOf(fileLines(st)), back.m, back.c, back.s);
    EXPECT_EQ(back.c.position, QStringLiteral("Кухня, окно 2"));
    EXPECT_EQ(back.m.ModelName, QStringLiteral("a b"));
    EXPECT_EQ(back.c.offerConditions, st.c.offerConditions);
    // Area and beads are stored after the texts and would be wrong or refused if a line had been
    // added.
    EXPECT_EQ(back.s.area, 1.92);
    EXPECT_EQ(back.c.fictitiousBeads, true);
}

TEST(ConstructionFile, WriterStoresLoadedContoursAndLeavesModelAlone) {
    State st = fixtureState();
    geometry::ContourSnapshot& snap = st.m.ContourSnapshots[1];
    // With a count of 1 the lists at 0, the frame, and at 1, the only cell, are in use; those at 2
    // stay empty.
    snap.Count = 1;
    // Differs from the model's own value of 1, so the file shows which of the two was written.
    snap.Flag1 = 0;
    snap.X = {fixture::texts({"1", "2", "1"}), fixture::texts({"3", "4", "3"}), QStringList()};
    snap.Y = {fixture::texts({"5", "6", "5"}), fixture::texts({"7", "8", "7"}), QStringList()};
    snap.Arcs = {fixture::texts({"0", "0", "0"}), fixture::texts({"0", "0", "0"}), QStringList()};
    snap.Aux = {QStringList(), fixture::texts({"90", "90"}), QStringList()};
    // A copy, to prove that the save put the snapshot's contours into the file without passing
    // them through the model.
    const QStringList modelX0 = st.m.ContourX[0];

    const QStringList lines = fileLines(st);
    EXPECT_EQ(st.m.ContourX[0], modelX0); // the model keeps the calculation's contours
    EXPECT_EQ(st.m.CellIsOrthogonal[1], 1);

    State back;
    LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
    // After a reload the snapshot's contours are also the model's, since they were written in the
    // place of contours 0 and 1.
    EXPECT_EQ(back.m.ContourX[0], snap.X[0]);
    EXPECT_EQ(back.m.ContourY[1], snap.Y[1]);
    // Contour 2 lies beyond the snapshot's count, so the model's own went into the file.
    EXPECT_EQ(back.m.ContourX[2], st.m.ContourX[2]);
    // The orthogonal flag follows the contours: the snapshot's 0 replaced the model's 1.
    EXPECT_EQ(back.m.CellIsOrthogonal[1], 0);
    EXPECT_EQ(back.m.ContourSnapshots[1].Count, 1);
    EXPECT_EQ(back.m.ContourSnapshots[1].X[1], snap.X[1]);
    EXPECT_EQ(back.m.ContourSnapshots[1].Aux[1], snap.Aux[1]);
    EXPECT_TRUE(back.m.ContourSnapshots[2].isEmpty());
}

TEST(ConstructionFile, FileWithoutSnapshotClearsOneLeftFromAnEarlierModel) {
    State st;
    // Had this stayed after the load, the next save would prefer it to the contours just read and
    // write those of the earlier model.
    st.m.ContourSnapshots[1].X[0] = fixture::texts({"9", "9"});
    LoadModelFromStringList(listOf(fileLines(fixtureState())), st.m, st.c, st.s);
    EXPECT_TRUE(st.m.ContourSnapshots[1].isEmpty());
}

TEST(ConstructionFile, SegmentsEnlargeTheEditorPicture) {
    State st = fixtureState();
    // The end at 199.6 counts as 200, and 3 x 200 + 10 = 610 is the width needed. For the height 3
    // x 150 + 5 = 455 is enough below 500, so that stays.
    st.m.t1.append({6, 200, 0, 199.6, 150.5, 0, 0, 0});
    State back;
    // Starts from 0, so the width checked below comes from the load and not from an earlier
    // picture.
    back.s.pictureWidth = 0;
    LoadModelFromStringList(listOf(fileLines(st)), back.m, back.c, back.s);
    EXPECT_EQ(back.s.pictureWidth, 610);  // 3 x 200 + 10
    EXPECT_EQ(back.s.pictureHeight, 500); // 3 x 150 + 5 fits into 500
    EXPECT_EQ(back.m.SegmentIdCounter, 6);
}

TEST(ConstructionFile, SizesOfEachModelType) {
    struct Case {
        int type;
        QStringList sizeLines; // the section as written
    };
    ModelTypeSizes polygon;
    // The ninth value, 4, is the number of intermediate points and has to agree with the points
    // list below.
    polygon.polygon = {0, 1000, 0, 0, 500, 0, 500, 500, 4, 0, 0, 0, 250};
    polygon.points = {{100, 600, 0}, {200, 700, 10}, {300, 700, 0}, {400, 600, -5}};
    ModelTypeSizes partition;
    // The third value is the number of bays. One bay has no posts; the three bays of partition3
    // need two between them.
    partition.partition = {3000, 2500, 1, 0};
    partition.partitionChecks = {true, false, true};
    ModelTypeSizes partition3 = partition;
    partition3.partition[2] = 3;
    partition3.posts = {1000, 2000};
    ModelTypeSizes balcony;
    balcony.balcony = {1400, 1200, 1400, 1200, 2100, 700};
    balcony.balconyWindows = {false, true, false};
    ModelTypeSizes arch;
    arch.arch = {1500, 1200, 900};
    ModelTypeSizes circle;
    circle.circleRadius = 500;

    const std::pair<int, ModelTypeSizes> cases[] = {{2, polygon},         {5, partition}, {5, partition3},
                                                    {3, balcony},         {4, arch},      {6, circle},
                                                    {1, ModelTypeSizes{}}};
    for (const auto& [type, sizes] : cases) {
        SCOPED_TRACE(type);
        State st = fixtureState();
        st.m.ModelType = type;
        st.s.sizes = sizes;
        const QStringList lines = fileLines(st);
        // Кухня is the first text, and the count of the texts section stands one line before it,
        // hence the - 1. For the fixture's own type: 332 - 1 - 328 = 3 lines, a count and two
        // sizes. The start does not move, as the sizes change nothing above them.
        const QStringList section = lines.mid(kSizes, lines.indexOf(QStringLiteral("Кухня")) - 1 - kSizes);
        switch (type) {
        case 2:
            // The count and 13 values, then the 3 for the fields of a point and 4 x 3 = 12
            // numbers.
            ASSERT_EQ(section.size(), 1 + 13 + 1 + 12);
            EXPECT_EQ(section[0], "13");
            EXPECT_EQ(section[14], "3");
            EXPECT_EQ(section.last(), "-5");
            break;
        case 5:
            // The field count grows with the bays: 1 + 8 = 9 without posts, 3 + 8 = 11 with two,
            // so the section has 10 or 12 lines.
            EXPECT_EQ(section[0], QString::number(sizes.partition[2] + 8));
            EXPECT_EQ(section.size(), 1 + 9 + qsizetype(sizes.posts.size()));
            break;
        case 1:
            EXPECT_TRUE(section.isEmpty()); // texts follow the snapshots directly
            break;
        default:
            break;
        }
        State back;
        LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
        // Type 1 writes no sizes section, so there is nothing to compare for it.
        if (type != 1) {
            EXPECT_EQ(back.s.sizes, sizes);
        }
        // Holds for every type, and shows that the reader found the right end of a section whose
        // length varies.
        EXPECT_EQ(fileLines(back), lines);
    }
}

TEST(ConstructionFile, SavedThroughTheFileSystem) {
    QTemporaryDir dir;
    const QString name = dir.filePath("model.rmm");
    const State st = fixtureState();
    SaveModelToFile(name, st.m, st.c, st.s, fixture::writerInfo());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    State back;
    LoadModelFromBytes(f.readAll(), back.m, back.c, back.s);
    EXPECT_EQ(back.c, st.c);
    // The folder does not exist, so opening the target fails. That is an error of the compressed
    // stream, not of the construction, hence the other exception type.
    EXPECT_THROW(SaveModelToFile(dir.filePath("none/x.rmm"), st.m, st.c, st.s, fixture::writerInfo()),
                 ECompressionError);
}

TEST(ConstructionFile, ModelWithoutAValidNumberIsNotSaved) {
    State st = fixtureState();
    // NaN has no text that the reader would accept as a real, so the save has to stop.
    st.c.expansionProfiles[0].X1 = std::numeric_limits<double>::quiet_NaN();
    TEnhStringList l;
    EXPECT_THROW(SaveModelToStringList(l, st.m, st.c, st.s, fixture::writerInfo()), EConstructionFile);
    QTemporaryDir dir;
    const QString name = dir.filePath("model.rmm");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    EXPECT_THROW(SaveModelToFile(name, st.m, st.c, st.s, fixture::writerInfo()), EConstructionFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content survives only because the values are turned into text before the target file
    // is touched.
    EXPECT_EQ(f.readAll(), "old");
}

TEST(ConstructionFile, WhatCouldNotBeReadIsNotWritten) {
    // The writer keeps to the limits of the reader: 1001 profiles are also refused as Damaged when
    // read. Otherwise a save could succeed and leave a file that cannot be opened.
    struct Case {
        const char* what;
        std::function<void(State&, ConstructionFileWriterInfo&)> change;
    } cases[] = {
        {"digit separator", [](State&, ConstructionFileWriterInfo& i) { i.separator = u'5'; }},
        {"too many profiles",
         [](State& st, ConstructionFileWriterInfo&) { st.c.expansionProfiles.resize(1001); }},
        {"polygon points",
         [](State& st, ConstructionFileWriterInfo&) {
             st.m.ModelType = 2;
             // The number of intermediate points, which also decides how many points are written.
             st.s.sizes.polygon[8] = 26;
         }},
        {"partition bays",
         [](State& st, ConstructionFileWriterInfo&) {
             st.m.ModelType = 5;
             st.s.sizes.partition[2] = -1;
         }},
        {"contour numbering", [](State& st, ConstructionFileWriterInfo&) { st.m.ModelCellCount = 3; }},
        {"line count beyond the table",
         [](State& st, ConstructionFileWriterInfo&) { st.m.LineCount = 1001; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        State st = fixtureState();
        ConstructionFileWriterInfo info = fixture::writerInfo();
        c.change(st, info);
        TEnhStringList l;
        // A failed save must leave the caller's list as it was, neither emptied nor partly filled.
        l.Add(QStringLiteral("kept"));
        EXPECT_THROW(SaveModelToStringList(l, st.m, st.c, st.s, info), EConstructionFile);
        EXPECT_EQ(l.Lines(), QStringList{QStringLiteral("kept")});
    }
}

TEST(ConstructionFile, OversizedStoredDataIsRefused) {
    QByteArray lines;
    // One byte over the limit.
    lines.fill('\n', kMaxConstructionFileSize + 1);
    QByteArray bomb;
    CompressStream(QByteArray("RAMOSET MODEL FILE\r\n") + lines, bomb);
    // Equal bytes pack so well that the stored size says nothing about the unpacked one. The limit
    // must therefore be applied to the output of the unpacking.
    ASSERT_LT(bomb.size(), 100000);
    State st;
    EXPECT_THROW(LoadModelFromBytes(bomb, st.m, st.c, st.s), EConstructionFile);
    EXPECT_THROW(LoadModelFromBytes(lines, st.m, st.c, st.s), EConstructionFile);
}

TEST(ConstructionFile, SnapshotSectionLayout) {
    State st = fixtureState();
    geometry::ContourSnapshot& snap = st.m.ContourSnapshots[1];
    snap.Count = 2;
    snap.Flag1 = 1;
    snap.Flag2 = 0;
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k);
        // The first digit tells the kind of list, 1 for X, 2 for Y, 3 for arcs and 4 for Aux, and
        // the second the contour, so 21 below is the Y list of contour 1.
        snap.X[size_t(k)] = {"1" + n};
        snap.Y[size_t(k)] = {"2" + n};
        snap.Arcs[size_t(k)] = {"3" + n};
        snap.Aux[size_t(k)] = {"4" + n}; // the frame's is never written
    }
    const QStringList lines = fileLines(st);
    // The field count 3, the snapshot's count 2 and the two flags come first. Each list follows
    // with its length, here 1, before its text. Contour 0 has three lists, contours 1 and 2 have
    // four, so 40 does not appear.
    const QStringList expected = {
        "3", "2",  "1", "0",  "1", "10", "1", "20", "1", "30", "1", "11", "1", "21",
        "1", "31", "1", "41", "1", "12", "1", "22", "1", "32", "1", "42", "0"}; // and snapshot 2 is empty
    // Contours 0..2 are written from the snapshot too: 42 lines fewer than the fixture's before it.
    const int at = kSnapshot1 - 42;
    // Checks the shift of 42 on a line whose value is known, before it is used to find the
    // snapshot.
    ASSERT_EQ(lines[kQuantity - 42], "11");
    EXPECT_EQ(lines.mid(at, expected.size()), expected);
}

TEST(ConstructionFile, ModelWithoutSegmentsKeepsCountersAtZero) {
    State st = fixtureState();
    st.m.ClearEditorTables();
    const QStringList lines = fileLines(st);
    // An empty table still writes its field count, so the version check works without any records.
    EXPECT_EQ(lines.mid(kSegmentsC, 4), (QStringList{"0", "9", "0", "3"}));
    State back;
    // Left over from an earlier model. With no records to count from, the load has to reset the
    // counters and empty the node table instead of keeping them.
    back.m.SegmentIdCounter = 17;
    back.m.NodeIdCounter = 4;
    back.m.t.append({4, 1, 1});
    LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
    EXPECT_EQ(back.m.SegmentIdCounter, 0);
    EXPECT_EQ(back.m.NodeIdCounter, 0);
    EXPECT_TRUE(back.m.t.empty());
}

// Without this, reals were written with fifteen digits: 1.9599999999999989 came back as 1.96, and a
// construction saved and loaded again was not the one that was saved.
TEST(ConstructionFile, EveryRealRestoresExactly) {
    for (QChar sep : {QChar(u'.'), QChar(u',')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        State st = fixtureState();
        // Needs seventeen digits. One third, below, has no exact decimal form at all, so it comes
        // back equal only if enough digits are written.
        st.m.ModelScale = 1.9599999999999989;
        st.m.LineRecords[1].StartAngle = 1.0 / 3;
        st.s.width = 1234.5678901234567;
        st.c.readinessDate = 45000.123456789012;
        const QByteArray first = SaveModelToBytes(st.m, st.c, st.s, fixture::writerInfo(sep));
        QByteArray plain;
        DecompressStream(first, plain);
        // Looks at the text itself, so that a loss in writing is told apart from a loss in
        // reading.
        EXPECT_TRUE(plain.contains(
            (QStringLiteral("\r\n1") + sep + QStringLiteral("9599999999999989\r\n")).toLatin1()));
        State back;
        LoadModelFromBytes(first, back.m, back.c, back.s);
        EXPECT_EQ(back.m.ModelScale, 1.9599999999999989);
        EXPECT_EQ(back.m.LineRecords[1].StartAngle, 1.0 / 3);
        EXPECT_EQ(back.s.width, 1234.5678901234567);
        EXPECT_EQ(back.c.readinessDate, 45000.123456789012);
        EXPECT_EQ(SaveModelToBytes(back.m, back.c, back.s, fixture::writerInfo(sep)), first);
    }
}

// Without this, a file written with fifteen digits would no longer read, or read to other values.
TEST(ConstructionFile, FilesOfFifteenDigitsStillRead) {
    QStringList lines = fileLines(fixtureState());
    // The line of the model scale, the same field in which the test above stores the longer
    // number.
    lines[kPicture + 3] = QStringLiteral("1.96");
    State back;
    LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
    EXPECT_EQ(back.m.ModelScale, 1.96);
    // Written again it is the same text: values of up to fifteen digits keep their form.
    EXPECT_EQ(fileLines(back)[kPicture + 3], QStringLiteral("1.96"));
}

// Without this, a lamination kind of 3 read from a damaged file (or left by a caller) was written back
// as 3, a value the format does not have; quantities and discounts likewise outside their boxes.
TEST(ConstructionFile, WriterWritesOnlyValuesTheFormatDefines) {
    {
        QStringList lines = fileLines(fixtureState());
        // The line of the lamination kind. The value is not refused as damage: the read replaces
        // it with 1, so the next save is already correct.
        lines[kMain + 8] = QStringLiteral("3");
        State back;
        LoadModelFromStringList(listOf(lines), back.m, back.c, back.s);
        EXPECT_EQ(back.c.laminationKind, 1);
        EXPECT_EQ(fileLines(back)[kMain + 8], QStringLiteral("1"));
    }
    State st = fixtureState();
    st.c.laminationKind = 3;
    // These values come from the caller and not from a file, so the writer has to bring them into
    // range itself: 0 pieces become 1 and a discount of 250 becomes 100.
    st.c.quantity = 0;
    st.c.discounts[0] = 250;
    const QStringList lines = fileLines(st);
    EXPECT_EQ(lines[kMain + 8], QStringLiteral("1"));
    EXPECT_EQ(lines[kQuantity + 1], QStringLiteral("1"));
    EXPECT_EQ(lines[kQuantity + 2], QStringLiteral("100"));
    // A valid kind passes unchanged, so the 1 above is a correction and not a constant.
    st.c.laminationKind = 2;
    EXPECT_EQ(fileLines(st)[kMain + 8], QStringLiteral("2"));
}

// The sizes form's values of every tab go into the side values a file is written with and come back
// from them field by field; a tab left out (the balcony block's door and windows, the polygon's
// corners) was written as zeros and reopened as a construction of 0 x 0.
TEST(ConstructionFile, SizesFormValuesOfEveryTabSurviveTheFile) {
    // The numbers within a tab mostly differ from one another, so two fields exchanged on the way
    // to the file or back would show.
    geometry::SizesFormValues form;
    form.Rectangle = {1300, 1500};
    form.Polygon.P1 = {0, 1600};
    form.Polygon.P2 = {0, 0};
    form.Polygon.P3 = {1400, 0};
    form.Polygon.P4 = {1400, 1200};
    form.Polygon.LeftRadius = 1;
    form.Polygon.RightRadius = 2;
    form.Polygon.BottomRadius = 3;
    form.Polygon.TopRadius = 900;
    form.Polygon.Intermediate = {{500, 1500, 0}, {900, 1400, -800}};
    form.Balcony = {geometry::BalconyWindows::Right, 1000, 1300, 700, 2100, 1200, 1400};
    form.Arch = {1400, 1600, 1200, false};
    form.CircleRadius = 600;
    for (int type : {geometry::TabRectangle, geometry::TabPolygon, geometry::TabBalcony, geometry::TabArch,
                     geometry::TabCircle}) {
        SCOPED_TRACE(type);
        State st = fixtureState();
        st.m.ModelType = type;
        // Emptied so that the sizes in the file can only come from the form and not from the
        // fixture.
        st.s.sizes = {};
        // Form to side values here, file in between, and SizesFormValuesOf for the way back: a
        // field missing in either conversion fails the comparison for its tab.
        SetSizesFormSideValues(st.s, form, type);
        State back;
        LoadModelFromStringList(listOf(fileLines(st)), back.m, back.c, back.s);
        const geometry::SizesFormValues read = SizesFormValuesOf(back.s.sizes);
        // Only the tab of the model type is in the file.
        switch (type) {
        case geometry::TabRectangle:
            EXPECT_EQ(read.Rectangle.Width, 1300);
            EXPECT_EQ(read.Rectangle.Height, 1500);
            break;
        case geometry::TabPolygon: {
            const geometry::PolygonSizes& p = read.Polygon;
            EXPECT_EQ((std::array<double, 8>{p.P1.X, p.P1.Y, p.P2.X, p.P2.Y, p.P3.X, p.P3.Y, p.P4.X, p.P4.Y}),
                      (std::array<double, 8>{0, 1600, 0, 0, 1400, 0, 1400, 1200}));
            EXPECT_EQ((std::array<double, 4>{p.LeftRadius, p.RightRadius, p.BottomRadius, p.TopRadius}),
                      (std::array<double, 4>{1, 2, 3, 900}));
            ASSERT_EQ(p.Intermediate.size(), 2u);
            // The second point is the one checked: its radius is negative, and it reads correctly
            // only if the first took exactly three values.
            EXPECT_EQ(p.Intermediate[1].X, 900);
            EXPECT_EQ(p.Intermediate[1].Y, 1400);
            EXPECT_EQ(p.Intermediate[1].R, -800);
            break;
        }
        case geometry::TabBalcony: {
            const geometry::BalconySizes& b = read.Balcony;
            EXPECT_EQ(b.Windows, geometry::BalconyWindows::Right);
            EXPECT_EQ((std::array<double, 6>{b.LeftWidth, b.LeftHeight, b.DoorWidth, b.DoorHeight, b.RightWidth,
                                             b.RightHeight}),
                      (std::array<double, 6>{1000, 1300, 700, 2100, 1200, 1400}));
            break;
        }
        case geometry::TabArch:
            EXPECT_EQ(read.Arch.Width, 1400);
            EXPECT_EQ(read.Arch.Height, 1600);
            EXPECT_EQ(read.Arch.RectHeight, 1200);
            // Rise 1600 - 1200 = 400 of a 1400 arch.
            EXPECT_DOUBLE_EQ(back.s.ArchHeight, 400);
            break;
        case geometry::TabCircle:
            EXPECT_EQ(read.CircleRadius, 600);
            break;
        }
    }
    // The window choice of the three radio buttons; a file with both side buttons checked (as the
    // older reader leaves it) means both windows.
    const std::pair<std::array<bool, 3>, geometry::BalconyWindows> radios[] = {
        {{true, false, false}, geometry::BalconyWindows::Left},
        {{false, true, false}, geometry::BalconyWindows::Right},
        {{false, false, true}, geometry::BalconyWindows::Both},
        {{true, true, true}, geometry::BalconyWindows::Both},
        {{false, false, false}, geometry::BalconyWindows::None}};
    for (const auto& [checked, windows] : radios)
        EXPECT_EQ(BalconyWindowsOf(checked), windows);
}
