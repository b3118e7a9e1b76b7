// Without these, a buffered construction could come back different from the one priced, a full
// buffer could overwrite entries, or writing back an order's construction could eat a buffer slot.
#include "constructionfile/constructionfixture.h"

#include "constructionfile/constructionfile.h"
#include "constructionfile/streamcompression.h"
#include "panel/offerbuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace panel;

namespace {

// The uncompressed text of one fixture construction. It serves both as the input of a buffer step
// and as the text expected after reading back, so any later save must use the same writer info to
// compare equal.
QByteArray constructionText() {
    catalogue::TEnhStringList l;
    catalogue::SaveModelToStringList(l, fixture::rectangleWithMullion(), fixture::everyChoice(),
                                     fixture::sideValues(), fixture::writerInfo());
    return l.Text();
}

// The folder is declared before the buffer because members are built in that order and the buffer
// takes its path. The input holds pointers to the lists, materials and report table beside it, so
// a test may still change those after SetUp.
struct BufferFixture : ::testing::Test {
    QTemporaryDir dir;
    OfferBuffer buffer{dir.path()};
    OfferValueLists lists;
    MaterialList mats;
    RepTable rep{};
    BufferEntryInput in;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Each list gets a text with its own index, so a list copied to the wrong place shows up
        // in the entry.
        for (int k = 0; k < kOfferListCount; ++k)
            lists.lists[std::size_t(k)] << QStringLiteral("list%1").arg(k);
        mats.append().name = QStringLiteral("профиль рамы");
        mats.append().name = QStringLiteral("армирование");
        rep[2][1] = 190;
        in.profSysId = 7;
        in.profSysName = QStringLiteral("Система 70");
        in.colourText = QStringLiteral("золотой дуб");
        in.discounts = {5, 0, 3, 10, 0, 0};
        in.markups = {1, 2, 3, 4, 5, 6};
        in.constructionFile = constructionText();
        in.lists = &lists;
        in.materials = &mats;
        in.reportValues = &rep;
    }

    // Counts the files on disk rather than asking the buffer, so that a file the buffer has lost
    // track of is still seen.
    int bufferFiles() const { return int(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files).size()); }
};

} // namespace

TEST_F(BufferFixture, EntryWrittenAndReadBackWithItsConstructionFile) {
    bool drawn = false;
    drawing::ConstructionDrawing drawing;
    // A scale that is neither the 0.8 used for the picture nor the 2.0 left afterwards, so that
    // both changes can be told from doing nothing.
    drawing.DrawScale = 1.5;
    in.drawing = &drawing;
    // The checks run inside the callback because the white background, the scale and the offset
    // must be in place before drawing starts; after the step the scale is a different one.
    in.drawPicture = [&](QImage& img) {
        drawn = true;
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_DOUBLE_EQ(drawing.DrawScale, 0.8);
        EXPECT_EQ(drawing.DrawOffsetX, 20);
    };
    const BufferStepResult r = buffer.bufferStep(in, false, false);
    EXPECT_EQ(r.outcome, BufferStepResult::Outcome::Buffered);
    EXPECT_EQ(r.slot, 1);
    EXPECT_EQ(r.message, "Конструкция занесена в буфер.");
    EXPECT_EQ(buffer.count(), 1);
    EXPECT_TRUE(drawn);
    // The step leaves the fixed scale 2.0, not the 1.5 set before it, so a caller must not expect
    // its own scale back.
    EXPECT_DOUBLE_EQ(drawing.DrawScale, 2.0);
    EXPECT_EQ(drawing.DrawOffsetY, 35);

    const Buf& e = buffer.slot(1);
    EXPECT_TRUE(e.used);
    EXPECT_EQ(e.picture.size(), QSize(193, 168));
    EXPECT_EQ(e.profSysId, 7);
    EXPECT_EQ(e.profSysName, "Система 70");
    EXPECT_EQ(e.colourText, "золотой дуб");
    EXPECT_EQ(e.discounts[3], 10);
    EXPECT_EQ(e.markups[5], 6);
    EXPECT_EQ(e.offerLists[8], QStringList{"list8"});
    EXPECT_TRUE(e.offerLists[9].isEmpty());
    // This is the index of the last material, not a count: two materials give 1. It is asserted
    // because the next line indexes the entry's materials.
    ASSERT_EQ(e.lastMaterial, 1);
    EXPECT_EQ(e.materials[1].name, "армирование");
    EXPECT_DOUBLE_EQ(e.reportValues[2][1], 190);

    // The record's stream and the file hold the same compressed bytes of the same construction.
    const QFileInfo fi(e.fileName);
    // Compared as folders, not as strings, so that two spellings of the same path do not fail the
    // test.
    EXPECT_EQ(QDir(fi.absolutePath()), QDir(dir.path()));
    EXPECT_TRUE(fi.fileName().startsWith("mod"));
    EXPECT_TRUE(fi.fileName().endsWith(".tmp"));
    QFile f(e.fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), e.model);
    EXPECT_TRUE(catalogue::HasZlibHeader(e.model));
    EXPECT_EQ(OfferBuffer::constructionFileOf(e), in.constructionFile);

    geometry::ModelGeometry m;
    panel::PanelChoices c;
    catalogue::ConstructionSideValues s;
    // The full round trip: the file is loaded into a model, choices and side values, and these are
    // saved as text again. Equality with the input shows that nothing was lost on the way.
    catalogue::LoadModelFromBytes(OfferBuffer::readBufferFile(e.fileName), m, c, s);
    catalogue::TEnhStringList again;
    catalogue::SaveModelToStringList(again, m, c, s, fixture::writerInfo());
    EXPECT_EQ(again.Text(), in.constructionFile);
}

TEST_F(BufferFixture, EachEntryGetsItsOwnFile) {
    buffer.bufferStep(in, false, false);
    buffer.bufferStep(in, false, false);
    EXPECT_EQ(buffer.count(), 2);
    EXPECT_NE(buffer.slot(1).fileName, buffer.slot(2).fileName);
    EXPECT_EQ(bufferFiles(), 2);
}

// A picture that failed to draw after the file was written left an orphan file that the next
// start offered to reload as a construction nobody had buffered.
TEST_F(BufferFixture, APictureThatFailsLeavesNoFileAndNoSlot) {
    drawing::ConstructionDrawing drawing;
    in.drawing = &drawing;
    // The exception must reach the caller, but only after the step has removed its file, left the
    // slot unused and set the drawing's scale and offset again.
    in.drawPicture = [](QImage&) { throw std::runtime_error("drawing failed"); };
    EXPECT_THROW(buffer.bufferStep(in, false, false), std::runtime_error);
    EXPECT_EQ(bufferFiles(), 0);
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_FALSE(buffer.slot(1).used);
    // The drawing's own scale is back for the panel.
    EXPECT_DOUBLE_EQ(drawing.DrawScale, 2.0);
    EXPECT_EQ(drawing.DrawOffsetX, 35);
}

TEST_F(BufferFixture, FullBufferKeepsItsEntries) {
    // Moves the counter without writing entries, so the next step takes 250, the last slot for new
    // entries, and the folder holds one file at the end instead of 250.
    buffer.setCount(249);
    const BufferStepResult last = buffer.bufferStep(in, false, false);
    EXPECT_EQ(last.slot, 250);
    EXPECT_EQ(buffer.count(), 250);
    // Both flags take the same value, which covers the ordinary step and the one loaded for the
    // buffer. The latter is quiet on success, yet a full buffer must still be reported.
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        const BufferStepResult r = buffer.bufferStep(in, batch, batch);
        EXPECT_EQ(r.outcome, BufferStepResult::Outcome::Full);
        EXPECT_EQ(r.message, "Буфер переполнен!");
        EXPECT_EQ(buffer.count(), 250);
    }
    EXPECT_EQ(bufferFiles(), 1);
}

TEST_F(BufferFixture, WriteBackGoesToTheEditSlotQuietly) {
    // The second argument alone selects the edit slot 251: the count does not move, no file is
    // written and no message is given.
    const BufferStepResult r = buffer.bufferStep(in, true, false);
    EXPECT_EQ(r.outcome, BufferStepResult::Outcome::WrittenBack);
    EXPECT_EQ(r.slot, 251);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_TRUE(buffer.slot(251).fileName.isEmpty());
    EXPECT_EQ(bufferFiles(), 0);
    // The entry has no file name, so the construction must come from the bytes held in the entry
    // itself.
    EXPECT_EQ(OfferBuffer::constructionFileOf(buffer.slot(251)), in.constructionFile);

    // Even a full buffer takes the write-back.
    buffer.setCount(250);
    EXPECT_EQ(buffer.bufferStep(in, true, false).slot, 251);
}

TEST_F(BufferFixture, LoadedForTheBufferTakesANewSlotQuietly) {
    // With the third argument also set, the entry takes the next ordinary slot and gets a file, as
    // in an interactive step, but without the message.
    const BufferStepResult r = buffer.bufferStep(in, true, true);
    EXPECT_EQ(r.slot, 1);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(bufferFiles(), 1);
}

TEST_F(BufferFixture, ScratchAndPrintSlotsExist) {
    // Slots run from -251 to 253. Each one is given its own number as text, so two numbers sharing
    // one entry at the ends would show below.
    for (int s : {-251, -250, -1, 0, 251, 252, 253}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(buffer.slot(s).used);
        buffer.slot(s).colourText = QString::number(s);
    }
    EXPECT_EQ(buffer.slot(-250).colourText, "-250");
    EXPECT_EQ(buffer.slot(253).colourText, "253");
    EXPECT_THROW(buffer.slot(254), EOfferBuffer);
    EXPECT_THROW(buffer.slot(-252), EOfferBuffer);
}

TEST(OfferBuffer, UnwritableFolderLeavesTheCountAlone) {
    QTemporaryDir dir;
    // The folder is never created, so writing the file fails before an entry may be counted or
    // marked as used.
    OfferBuffer buffer(dir.filePath("missing/folder"));
    BufferEntryInput in;
    in.constructionFile = "RAMOSET MODEL FILE\r\n";
    EXPECT_THROW(buffer.bufferStep(in, false, false), EOfferBuffer);
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_FALSE(buffer.slot(1).used);
}

TEST(OfferBuffer, MoveInBufAAsksAndAlwaysClearsTheBufferMode) {
    OfferModeFlags flags;
    flags.OfferMode = 1;
    int runs = 0;
    // A refusal must change nothing: the action does not run and the offer mode stays 1.
    EXPECT_FALSE(MoveInBufA(
        flags, [](const QString&) { return false; }, [&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(flags.OfferMode, 1);

    QString asked;
    EXPECT_TRUE(MoveInBufA(
        flags,
        [&](const QString& q) {
            asked = q;
            return true;
        },
        [&] {
            // The buffer mode is set only while the action runs, and the offer mode is already
            // cleared by then. Afterwards the buffer mode is 0 again.
            EXPECT_EQ(flags.BufferMode, 1);
            EXPECT_EQ(flags.OfferMode, 0);
            ++runs;
        }));
    EXPECT_EQ(asked, "Занести конструкцию в буфер?");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(flags.BufferMode, 0);

    // The action throws here, and the buffer mode must still be cleared, or later runs would go on
    // buffering.
    EXPECT_THROW(MoveInBufA(
                     flags, [](const QString&) { return true; }, [] { throw EOfferBuffer("x"); }),
                 EOfferBuffer);
    EXPECT_EQ(flags.BufferMode, 0);
}

TEST_F(BufferFixture, OfferRunForTheBufferKeepsTheTableAndPrice) {
    OfferInputs offer;
    offer.priceTotal = 500;
    offer.spins[1] = 10;
    RepTable constrRep{}, orderRep{};
    // Both flags are set on purpose: together they mean a construction loaded for the buffer,
    // which goes to slot 1, while the write-back flag alone would choose slot 251.
    OfferModeFlags flags;
    flags.BufferMode = 1;
    flags.OrderWriteBack = 1;
    const OfferRunResult r = KomPred(buffer, flags, true, offer, constrRep, orderRep, {}, in);
    ASSERT_TRUE(r.buffered);
    EXPECT_EQ(r.buffered->slot, 1); // loaded for the buffer: a new slot, not the edit slot
    EXPECT_EQ(flags.BufferMode, 0);
    EXPECT_EQ(flags.OrderWriteBack, 0);
    // 500 less the 10 % of spin 1 is 450. The same figure must appear in the entry's lists and
    // report table, which come from this run and not from the fixture's input.
    EXPECT_DOUBLE_EQ(r.run.ConstructionPrice, 450);
    const Buf& e = buffer.slot(1);
    EXPECT_EQ(e.offerLists[8].last(), "450.00");
    EXPECT_DOUBLE_EQ(e.reportValues[0][1], 450);
    EXPECT_EQ(buffer.bufferFiles(), QStringList{e.fileName});
}

TEST_F(BufferFixture, FailedOfferRunBuffersNothing) {
    OfferInputs offer;
    // A negative discount needs the grant, and the callback below refuses it, so the run fails
    // before anything is buffered.
    offer.spins[2] = -1;
    RepTable constrRep{}, orderRep{};
    OfferModeFlags flags;
    flags.BufferMode = 1;
    flags.OrderWriteBack = 1;
    EXPECT_THROW(KomPred(
                     buffer, flags, false, offer, constrRep, orderRep, [](int) { return false; }, in),
                 EOfferError);
    // The write-back flag is cleared on failure too; left set, it would steer the next run. Slot
    // 251 is checked as well as the count because a write-back does not change the count.
    EXPECT_EQ(flags.OrderWriteBack, 0);
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_FALSE(buffer.slot(251).used);
    EXPECT_EQ(bufferFiles(), 0);
}

TEST_F(BufferFixture, PriceOnlyRunLeavesTheBufferAlone) {
    OfferInputs offer;
    offer.priceTotal = 10;
    RepTable constrRep{}, orderRep{};
    // With the flags at their defaults the run only prices, and its optional buffer result stays
    // empty.
    OfferModeFlags flags;
    const OfferRunResult r = KomPred(buffer, flags, false, offer, constrRep, orderRep, {}, in);
    EXPECT_FALSE(r.buffered);
    EXPECT_EQ(buffer.count(), 0);
}
