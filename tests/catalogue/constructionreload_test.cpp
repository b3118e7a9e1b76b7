// Without these tests a bulk change could be asked on every construction, applied despite "no
// changes", leave its switches set for the next load, or a reopened construction be read wrongly.
#include "catalogue/constructionreload.h"

#include "constructionfile/streamcompression.h"
#include "constructionfile/constructionfixture.h"
#include "constructionfile/legacyfixture.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/inmemoryprovider.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace catalogue;
using Action = ConstructionPanelHost::Action;

// Records what the reloader asks of the panel and in which order. The tests own it and pass a
// plain pointer, so one panel can serve several loads and add up its records.
class FakePanel : public ConstructionPanelHost {
public:
    std::vector<Action> actions;
    int priceAsks = 0;
    // Plays the user filling in the prices. It runs inside askPrices, so the new values are in the
    // choices by the time the reloader reads them back.
    std::function<void()> onAskPrices;
    std::vector<std::pair<bool, bool>> releases;
    int counter = 41;
    bool silent = false;
    // The silent switch as it stood at each Raspr or PricPr. It is expected to be off again after
    // the load, so a check made then could not tell whether it had been on.
    std::vector<bool> silentDuringRefit;

    void run(Action a) override {
        actions.push_back(a);
        if (a == Action::Raspr || a == Action::PricPr)
            silentDuringRefit.push_back(silent);
        // Moves the counter from 41 to 46, so a load that fails to put it back is noticed.
        if (a == Action::ResulExecute)
            counter += 5;
    }
    void setSilentRefit(bool on) override { silent = on; }
    bool askPrices() override {
        ++priceAsks;
        if (onAskPrices)
            onAskPrices();
        return true;
    }
    // Knows a single article and ignores case, so the remembered "РАМА 70" still leads to 700.
    std::optional<int> findArticle(const QString& text) const override {
        if (text.compare(QStringLiteral("рама 70"), Qt::CaseInsensitive) == 0)
            return 700;
        return std::nullopt;
    }
    void release(bool recalculate, bool store) override { releases.emplace_back(recalculate, store); }
    int pieceCounter() const override { return counter; }
    void setPieceCounter(int v) override { counter = v; }
};

// What one load left behind, kept after its windows are freed.
struct LoadRecord {
    geometry::ModelGeometry model;
    panel::PanelChoices choices;
    ConstructionSideValues side;
    int editorShown = 0;
    // The sizes step: how often, with which model, keeping it; whether the user completed it.
    int atSizes = 0;
    int chosenModelId = -1;
    bool keepChosen = false;
    // Unlike the fields around it, this is set by the test before the load: it is the answer that
    // showEditorAtSizes gives.
    bool sizesDone = true;
    QString description;
};

class FakeWindows : public ReloadWindows {
public:
    // Only refers to the record and the panel: both belong to the test and must outlive the load.
    // The panel may be null, for a construction opened without one.
    FakeWindows(LoadRecord& record, FakePanel* panel) : r_(record), panel_(panel) {}
    geometry::ModelGeometry& model() override { return r_.model; }
    panel::PanelChoices& choices() override { return r_.choices; }
    ConstructionSideValues& side() override { return r_.side; }
    ConstructionPanelHost* panel() override { return panel_; }
    // Counts first, then lets onEditor change the record, as a user would while the editor is
    // open.
    void showEditor() override {
        ++r_.editorShown;
        if (onEditor)
            onEditor(r_);
    }
    bool showEditorAtSizes(int chosenModelId, bool keepChosenModel) override {
        ++r_.atSizes;
        r_.chosenModelId = chosenModelId;
        r_.keepChosen = keepChosenModel;
        return r_.sizesDone;
    }
    void setDescription(const QString& t) override { r_.description = t; }
    std::function<void(LoadRecord&)> onEditor;

private:
    LoadRecord& r_;
    FakePanel* panel_;
};

class ReloadTest : public ::testing::Test {
protected:
    // The same model, choices and side values each time, so a test can compare what was loaded
    // with fixture::everyChoice() directly.
    QByteArray stored() {
        return SaveModelToBytes(fixture::rectangleWithMullion(), fixture::everyChoice(),
                                fixture::sideValues(), {});
    }
    ReloadWindowsFactory factory(LoadRecord& record, FakePanel* panel,
                                 std::function<void(LoadRecord&)> onEditor = {}) {
        // The record is captured by reference and must live until the load ends; the panel pointer
        // and the callback are copied. Each call builds new windows over the same record.
        return [&record, panel, onEditor] {
            auto w = std::make_unique<FakeWindows>(record, panel);
            w->onEditor = onEditor;
            return w;
        };
    }
    // A load clears these switches when it ends, so this is called before each batch load. A load
    // without it behaves like a user's opening and shows the editor.
    void startBatchLoad() {
        batch.calcMode.batch = true;
        batch.flags.RecalcOnClose = true;
    }

    // Must stay above the reloader: members are built in order of declaration and the reloader is
    // given this object. Tests change it between loads, and the reloader sees the change.
    BatchState batch;
    ConstructionReloader reloader{batch};
};

TEST_F(ReloadTest, PlainAndCompressedModelLoadAlike) {
    const QByteArray compressed = stored();
    const QByteArray plain = InflateOrPlain(compressed);
    // If the stored bytes were not compressed, both loads would read the same input and the
    // comparison would prove nothing.
    ASSERT_NE(plain, compressed);
    LoadRecord a, b;
    startBatchLoad();
    reloader.load(compressed, factory(a, nullptr));
    startBatchLoad();
    reloader.load(plain, factory(b, nullptr));
    EXPECT_EQ(a.choices, b.choices);
    EXPECT_EQ(a.side, b.side);
    // The fixture's rectangle has one mullion, so one line and two cells.
    EXPECT_EQ(a.model.LineCount, 1);
    EXPECT_EQ(b.model.ModelCellCount, 2);
}

TEST_F(ReloadTest, LegacyItemLoadsButUserFileRefusesIt) {
    LoadRecord r;
    startBatchLoad();
    const ConstructionFileHeader h = reloader.load(fixture::legacyText(), factory(r, nullptr));
    EXPECT_TRUE(h.legacy);
    EXPECT_EQ(r.model.LineCount, 1);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("old.rmm"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fixture::legacyText());
    // Closing writes out the buffered bytes before the reloader opens the same file.
    f.close();
    LoadRecord refused;
    // Caught by hand, since EXPECT_THROW would check the type but not the message the user sees.
    try {
        reloader.openUserFile(name, factory(refused, nullptr));
        FAIL() << "a legacy file must be refused";
    } catch (const EConstructionFile& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kWrongFileFormatMessage));
    }
    // The refusal must come before the editor is shown.
    EXPECT_EQ(refused.editorShown, 0);
}

TEST_F(ReloadTest, UncompressedUserFileOpensInTheEditor) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("plain.rmm"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(InflateOrPlain(stored()));
    f.close();
    LoadRecord r;
    // No batch switches are set, so this is a user's opening and the editor must appear.
    reloader.openUserFile(name, factory(r, nullptr));
    EXPECT_EQ(r.editorShown, 1);
    EXPECT_EQ(r.choices, fixture::everyChoice());
}

// Before, "Изменить размеры" and "Изменить модель" opened the stored construction as "Редактировать"
// does: no sizes step, no other model; and a cancelled sizes step left a half-built model to store.
TEST_F(ReloadTest, SizeAndModelChangesOpenTheEditorAtItsSizesStep) {
    // The first three flags go in; the rest is expected: how often each editor call is made,
    // whether the model is kept, and whether the load counts as abandoned.
    struct Case {
        const char* name;
        bool editSizes, changeModel, sizesDone;
        int editor, atSizes;
        bool keep, abandoned;
    };
    const Case cases[] = {{"edit", false, false, true, 1, 0, false, false},
                          {"sizes", true, false, true, 0, 1, false, false},
                          {"model", true, true, true, 0, 1, true, false},
                          {"sizesCancelled", true, false, false, 0, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRecord r;
        r.sizesDone = c.sizesDone;
        // calcMode.batch stays off, so the "edit" case still shows the editor although
        // RecalcOnClose is set.
        batch.flags.RecalcOnClose = true;
        batch.flags.EditSizes = c.editSizes;
        batch.flags.ChangeModel = c.changeModel;
        batch.ChosenModelId = 42;
        bool abandoned = false;
        // The shared factory() would not do here: the test needs an object whose destructor runs
        // while the load is finishing.
        reloader.load(stored(), [&] {
            auto w = std::make_unique<FakeWindows>(r, nullptr);
            // What the close hooks see when the windows are freed.
            struct Watch : ReloadWindows {
                // The real fake does the work. panel() and setDescription() are not forwarded, so
                // the base class's versions answer for them.
                std::unique_ptr<FakeWindows> inner;
                BatchState& b;
                bool& abandoned;
                // A local struct cannot use the variables of the function around it, so the batch
                // state and the result flag are handed in as references.
                Watch(std::unique_ptr<FakeWindows> i, BatchState& s, bool& a) : inner(std::move(i)), b(s), abandoned(a) {}
                // Runs when the load frees its windows. EditorAbandoned must be set by then, or
                // whatever reacts to the closing would treat a cancelled sizes step as a finished
                // one.
                ~Watch() override { abandoned = b.flags.EditorAbandoned; }
                geometry::ModelGeometry& model() override { return inner->model(); }
                panel::PanelChoices& choices() override { return inner->choices(); }
                ConstructionSideValues& side() override { return inner->side(); }
                void showEditor() override { inner->showEditor(); }
                bool showEditorAtSizes(int id, bool keep) override { return inner->showEditorAtSizes(id, keep); }
            };
            return std::make_unique<Watch>(std::move(w), batch, abandoned);
        });
        EXPECT_EQ(r.editorShown, c.editor);
        EXPECT_EQ(r.atSizes, c.atSizes);
        if (c.atSizes) {
            EXPECT_EQ(r.chosenModelId, 42);
            EXPECT_EQ(r.keepChosen, c.keep);
        }
        // True just for the cancelled sizes step; a completed step or a plain edit must not be
        // marked.
        EXPECT_EQ(abandoned, c.abandoned);
        EXPECT_EQ(batch.ChosenModelId, 0); // cleared with the load's switches
        EXPECT_FALSE(batch.flags.EditSizes);
    }
}

TEST_F(ReloadTest, DamagedModelRaisesAndClearsTheSwitches) {
    LoadRecord r;
    startBatchLoad();
    batch.flags.Print = true;
    batch.apply.Prices = true;
    batch.apply.Resize = true;
    // The heading is followed by content that cannot be read. The switches must be cleared on this
    // path too, or the next construction opened would still be printed or resized.
    EXPECT_THROW(reloader.load(QByteArray("RAMOSET MODEL FILE\r\nxx\r\n"), factory(r, nullptr)),
                 EConstructionFile);
    EXPECT_FALSE(batch.flags.Print);
    EXPECT_FALSE(batch.flags.RecalcOnClose);
    EXPECT_FALSE(batch.calcMode.batch);
    EXPECT_FALSE(batch.apply.Resize);
    EXPECT_TRUE(batch.apply.Prices); // the run's choice stays for the next construction
}

TEST_F(ReloadTest, PricesAreAskedOnceAndAppliedToTheOthers) {
    FakePanel panel;
    LoadRecord first;
    // Covers the forms a rate can take: a decimal comma, a space between thousands, and no text at
    // all.
    panel.onAskPrices = [&first] {
        first.choices.discounts = {1, 2, 3, 4, 5, 6};
        first.choices.mountingPercent = 7;
        first.choices.dismountingPercent = 8;
        first.choices.mountingPerSquareMetre = QStringLiteral("12,5");
        first.choices.dismountingPerSquareMetre = QStringLiteral("3");
        first.choices.mountingPerMetre = QStringLiteral("1 000.25");
        first.choices.dismountingPerMetre = QString();
        first.choices.mounting = true;
        first.choices.costByLastReceipts = true;
    };
    batch.apply.Prices = true;
    startBatchLoad();
    // Only the first load asks; apply.Prices alone makes the later ones use the remembered answer.
    batch.flags.AskPrices = true;
    reloader.load(stored(), factory(first, &panel));
    EXPECT_EQ(panel.priceAsks, 1);
    // The six group discounts come first, then the mounting percentage 7 and the dismounting
    // percentage 8.
    EXPECT_EQ(batch.prices.spins, (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    // "12,5" is read as 12.5, "1 000.25" as 1000.25 and the missing text as 0.
    EXPECT_EQ(batch.prices.rates, (std::array<double, 4>{12.5, 3, 1000.25, 0}));

    // Two further loads, because the first of them could still use up or clear the remembered
    // prices.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        LoadRecord next;
        startBatchLoad();
        reloader.load(stored(), factory(next, &panel));
        EXPECT_EQ(panel.priceAsks, 1);
        EXPECT_EQ(next.choices.discounts, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(next.choices.mountingPercent, 7);
        EXPECT_EQ(next.choices.dismountingPercent, 8);
        // Rates are remembered as numbers and written back with a point and two decimals, so the
        // text "12,5" returns as "12.50".
        EXPECT_EQ(next.choices.mountingPerSquareMetre, QStringLiteral("12.50"));
        EXPECT_EQ(next.choices.mountingPerMetre, QStringLiteral("1000.25"));
        EXPECT_TRUE(next.choices.mounting);
        EXPECT_FALSE(next.choices.mountingAndDismounting);
        EXPECT_TRUE(next.choices.costByLastReceipts);
        // The construction's own discounts are kept aside before the remembered ones replace them.
        EXPECT_EQ(batch.StoredGroupDiscounts, fixture::everyChoice().discounts);
    }
}

TEST_F(ReloadTest, NoChangesAndBufferBlockTheRememberedChoices) {
    batch.apply.Glazing = true;
    batch.apply.Hardware = true;
    batch.apply.Lamination = true;
    batch.choices.glazingText = QStringLiteral("4-10-4-10-4");
    batch.choices.hardwareId = 77;
    batch.choices.laminationColourIndex = 5;
    // The first pass sets NoChanges, the second the buffer mode; either alone must keep the stored
    // values.
    for (int blocker = 0; blocker < 2; ++blocker) {
        SCOPED_TRACE(blocker);
        LoadRecord r;
        startBatchLoad();
        (blocker == 0 ? batch.flags.NoChanges : batch.calcMode.buffer) = true;
        reloader.load(stored(), factory(r, nullptr));
        EXPECT_EQ(r.choices.glazingText, fixture::everyChoice().glazingText);
        EXPECT_EQ(r.choices.hardwareId, fixture::everyChoice().hardwareId);
        EXPECT_EQ(r.choices.laminationColourIndex, fixture::everyChoice().laminationColourIndex);
    }
    // The same batch without a blocker. It shows that the earlier loads cleared the blocking
    // switches and did not lose the remembered choices; without it, a reloader that never applied
    // them would pass.
    LoadRecord applied;
    startBatchLoad();
    reloader.load(stored(), factory(applied, nullptr));
    EXPECT_EQ(applied.choices.glazingText, QStringLiteral("4-10-4-10-4"));
    EXPECT_EQ(applied.choices.hardwareId, 77);
    EXPECT_EQ(applied.choices.laminationColourIndex, 5);
}

TEST_F(ReloadTest, ProfilesAskedThroughTheEditorThenArticlesApplied) {
    FakePanel panel;
    batch.apply.ProfileSystem = true;
    batch.apply.Articles = true;
    LoadRecord first;
    startBatchLoad();
    // Makes the editor appear even in a batch load, so that the user's choice can be taken from
    // it.
    batch.flags.AskProfiles = true;
    reloader.load(
        stored(), factory(first, &panel, [](LoadRecord& r) {
            r.choices.profileSystemId = 9;
            r.choices.sealColourText = QStringLiteral("серый");
            r.choices.articles = {{0, QStringLiteral("РАМА 70"), 700}, {150, QStringLiteral("x"), 1}};
        }));
    EXPECT_EQ(first.editorShown, 1);
    EXPECT_EQ(batch.choices.profileSystemId, 9);
    // The remembered texts are indexed by article kind, so the row of kind 0 lands at index 0.
    EXPECT_EQ(batch.BatchArticleTexts[0], QStringLiteral("РАМА 70"));

    LoadRecord next;
    startBatchLoad();
    reloader.load(stored(), factory(next, &panel));
    // The second load uses the remembered answer and must not bring the editor up again.
    EXPECT_EQ(next.editorShown, 0);
    EXPECT_EQ(next.choices.profileSystemId, 9);
    EXPECT_EQ(next.choices.sealColourText, QStringLiteral("серый"));
    ASSERT_EQ(next.choices.articles.size(), 2u);
    // The remembered text is looked up through the panel's findArticle, which gives 700; the row
    // keeps the text as the user chose it, capitals included.
    EXPECT_EQ(next.choices.articles[0].ARTICULID, 700);
    EXPECT_EQ(next.choices.articles[0].NART, QStringLiteral("РАМА 70"));
    // No remembered text for this kind: the row stays.
    EXPECT_EQ(next.choices.articles[1], fixture::everyChoice().articles[1]);
}

TEST_F(ReloadTest, PriceMatrixSizeRescalesAndDropsGlazingBars) {
    FakePanel panel;
    LoadRecord r;
    startBatchLoad();
    // Set again for each resized construction, since the load clears it, unlike the other apply
    // choices.
    batch.apply.Resize = true;
    batch.BatchNewWidth = 1200;
    batch.BatchNewHeight = 1400;
    reloader.load(stored(), factory(r, &panel));
    // The longest side takes 160 model units, so 1400 / 160 = 8.75 mm a unit.
    EXPECT_DOUBLE_EQ(r.model.ModelScale, 8.75);
    EXPECT_EQ(r.model.ShprossCount, 0);
    // Height comes first in this array, then width, the reverse of the order in which the batch
    // sizes are set above.
    EXPECT_EQ(r.side.sizes.rectangle[0], 1400);
    EXPECT_EQ(r.side.sizes.rectangle[1], 1200);
    // Two refit actions in all, both with the panel silent, so a run over many sizes does not stop
    // for messages; the next check sees the silence lifted.
    EXPECT_EQ(panel.silentDuringRefit, (std::vector<bool>{true, true}));
    EXPECT_FALSE(panel.silent);
    EXPECT_FALSE(batch.apply.Resize);
}

TEST_F(ReloadTest, PrintingKeepsTheProductionCounterAndStoresPerFlags) {
    FakePanel panel;
    LoadRecord r;
    startBatchLoad();
    batch.flags.Print = true;
    batch.flags.NoStore = true;
    reloader.load(stored(), factory(r, &panel));
    // Shows that the step which raises the counter really ran; otherwise the unchanged 41 below
    // would prove nothing.
    EXPECT_NE(std::find(panel.actions.begin(), panel.actions.end(), Action::ResulExecute),
              panel.actions.end());
    EXPECT_EQ(panel.counter, 41);
    // Recalculated but not stored: NoStore turns off the second value only.
    EXPECT_EQ(panel.releases, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(r.editorShown, 0);

    LoadRecord user;
    // Print and RecalcOnClose were cleared by the load before, so this one opens the editor and
    // releases the panel without recalculating or storing.
    reloader.load(stored(), factory(user, &panel));
    EXPECT_EQ(user.editorShown, 1);
    EXPECT_EQ(panel.releases.back(), std::make_pair(false, false));
}

TEST_F(ReloadTest, QuantityReplacedOnlyWhenAsked) {
    LoadRecord r;
    startBatchLoad();
    batch.flags.SetQuantity = true;
    batch.BatchQuantity = 12;
    reloader.load(stored(), factory(r, nullptr));
    EXPECT_EQ(r.choices.quantity, 12);
    LoadRecord kept;
    startBatchLoad();
    // A quantity left over without SetQuantity must have no effect; the first load has already
    // cleared that switch.
    batch.BatchQuantity = 12;
    reloader.load(stored(), factory(kept, nullptr));
    EXPECT_EQ(kept.choices.quantity, fixture::everyChoice().quantity);
}

TEST(SaveConstructionFile, OverwriteDeclinedWritesNothing) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("m.rmm"));
    {
        // The inner block closes the file, so its content is on disk before the save looks at it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QStringList asked, infos, errors;
    // The three callbacks are the question, the information and the error, in that order. They
    // fill the lists by reference, so the lists must outlive the prompt.
    SaveFilePrompt p{[&](const QString& q) {
                         asked << q;
                         return false;
                     },
                     [&](const QString& m) { infos << m; }, [&](const QString& m) { errors << m; }};
    EXPECT_FALSE(SaveConstructionFile(name, fixture::rectangleWithMullion(), fixture::everyChoice(),
                                      fixture::sideValues(), {}, p));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Перезаписать файл?")});
    // A declined overwrite reports nothing, and the bytes read back below must still be the old
    // ones.
    EXPECT_TRUE(infos.isEmpty());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));

    // Now agrees to the overwrite, and no longer records the question.
    p.question = [](const QString&) { return true; };
    EXPECT_TRUE(SaveConstructionFile(name, fixture::rectangleWithMullion(), fixture::everyChoice(),
                                     fixture::sideValues(), {}, p));
    EXPECT_EQ(infos, QStringList{QStringLiteral("Модель сохранена.")});

    // The folder does not exist, so writing fails: the result is false and the reason goes to the
    // error callback rather than out as an exception.
    EXPECT_FALSE(SaveConstructionFile(dir.filePath(QStringLiteral("no/such/dir/m.rmm")),
                                      fixture::rectangleWithMullion(), fixture::everyChoice(),
                                      fixture::sideValues(), {}, p));
    ASSERT_EQ(errors.size(), 1);
    // Only the fixed beginning is compared; the text after the blank line is left open.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Ошибка сохранения файла!\n\n")));
}

} // namespace

namespace {

TEST_F(ReloadTest, OrderItemIsReadFromItsModelField) {
    // Two records: the first holds a stored model, the second an empty blob.
    auto provider = std::make_shared<dataset::InMemoryProvider>(
        QStringLiteral("constructions"),
        std::vector<dataset::FieldDef>{{QStringLiteral("ID"), dataset::FieldType::Integer, 0, true, true},
                                       {QStringLiteral("MODEL"), dataset::FieldType::Blob}},
        std::vector<std::vector<QVariant>>{{1, stored()}, {2, QByteArray()}});
    dataset::DataSet items;
    items.setProvider(provider);
    items.open();
    LoadRecord r;
    startBatchLoad();
    // The data set stands on its first record after opening, so this reads ID 1.
    reloader.LoadConstructionFrombase(items, true, factory(r, nullptr));
    EXPECT_EQ(r.choices, fixture::everyChoice());
    EXPECT_FALSE(batch.calcMode.batch);

    // Moves to the record with the empty model, which must be refused like a damaged one, with the
    // switches cleared as well.
    items.next();
    LoadRecord empty;
    startBatchLoad();
    EXPECT_THROW(reloader.LoadConstructionFrombase(items, false, factory(empty, nullptr)), EConstructionFile);
    EXPECT_FALSE(batch.flags.RecalcOnClose);
}

} // namespace
