// Without these the catalogue could list models out of name order, let a filter hide the wrong
// rows, generate a model while a filter hides the typed one, or leave a deleted model's lines behind.
#include "catalogue/modelcatalogue.h"
#include "modelsdbfixture.h"

#include <gtest/gtest.h>

namespace {

// Runs ModelCatalogue against the database that the base fixture provides. Each test stores its
// models first, then builds a catalogue on the session's server and calls refresh(), which loads
// the rows and makes the first one current. Filters, searches, loads, renames and deletions then
// act on that list and its current row. Results are read from the visible rows, and for deletions
// also by counting what is left in MODELI, LINII and UGOLS.
class ModelCatalogueTest : public cataloguetest::ModelsDatabaseTest {
protected:
    // Keeps the order of the visible rows, so one comparison checks both sorting and filtering.
    static QStringList names(const catalogue::ModelCatalogue& c) {
        QStringList out;
        for (const auto& r : c.rows())
            out << r.NAME;
        return out;
    }
};

TEST_F(ModelCatalogueTest, ListsTheUsersModelsInNameOrder) {
    // The models go in out of name order, so a list in insertion order would fail.
    addModel("1FO", 2);
    addModel("ARCH", 1);
    addModel("1F", 1);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    EXPECT_EQ(names(c), (QStringList{"1F", "1FO", "ARCH"}));
    // Fatal on null, because the lines below dereference the current row.
    ASSERT_NE(c.current(), nullptr);
    EXPECT_EQ(c.current()->NAME, "1F");
    EXPECT_EQ(c.lines(c.current()->ID).size(), 1u);
    ASSERT_EQ(c.marks(c.current()->ID).size(), 1u);
    EXPECT_EQ(c.marks(c.current()->ID).front().TIP, 16);
}

TEST_F(ModelCatalogueTest, FiltersByNameAndSashCount) {
    addModel("1FO", 2);
    addModel("1F", 1);
    addModel("2F", 1);
    addModel("ARCH", 2);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    struct Case {
        const char* what;
        catalogue::CatalogueFilter filter;
        QStringList expected;
    };
    using Mode = catalogue::CatalogueFilter::NameMode;
    // A value counts only when its switch is on: the sash count 1 in the name cases does not hide
    // 1FO, which has 2. In "both", the name leaves 1F and 1FO, the count leaves 1FO and ARCH, and
    // only 1FO passes the two.
    const Case cases[] = {
        {"starts with 1F", {true, "1F", Mode::StartsWith, false, 1}, {"1F", "1FO"}},
        {"contains F", {true, "F", Mode::Contains, false, 1}, {"1F", "1FO", "2F"}},
        {"name filter is case-sensitive", {true, "f", Mode::Contains, false, 1}, {}},
        {"empty name text filters nothing",
         {true, "", Mode::StartsWith, false, 1},
         {"1F", "1FO", "2F", "ARCH"}},
        {"two cells", {false, "", Mode::StartsWith, true, 2}, {"1FO", "ARCH"}},
        {"both", {true, "1", Mode::StartsWith, true, 2}, {"1FO"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // One catalogue serves all cases, so each filter must replace the one before it and bring
        // hidden rows back without a refresh.
        c.setFilter(k.filter);
        EXPECT_EQ(names(c), k.expected);
        // The current row is null exactly when the filter shows nothing, so callers must check it
        // after filtering.
        EXPECT_EQ(c.current() == nullptr, k.expected.isEmpty());
    }
}

TEST_F(ModelCatalogueTest, FilteringKeepsTheCurrentModelWhenItStillShows) {
    addModel("1F", 1);
    addModel("1FO", 2);
    addModel("2FF", 2);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    // 2FF is chosen because 1FO comes first under the filter below; falling back to the first row
    // would therefore be noticed.
    ASSERT_TRUE(c.locate("2FF"));
    c.setFilter({false, "", catalogue::CatalogueFilter::NameMode::StartsWith, true, 2});
    EXPECT_EQ(c.current()->NAME, "2FF");
}

TEST_F(ModelCatalogueTest, SearchMovesToTheNearestNameAndLocateIgnoresCase) {
    addModel("1F", 1);
    addModel("1FO", 2);
    addModel("ARCH", 1);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    // "1FA" sorts between 1F and 1FO, and the search stops at the following name. A text beyond
    // the last name stops at the last row.
    c.findNearest("1FA");
    EXPECT_EQ(c.current()->NAME, "1FO");
    c.findNearest("ZZZ");
    EXPECT_EQ(c.current()->NAME, "ARCH");
    EXPECT_TRUE(c.locate("arch"));
    EXPECT_EQ(c.current()->NAME, "ARCH");
    // A failed locate leaves the current row where it was, and a longer name does not match its
    // beginning, 1FO.
    EXPECT_FALSE(c.locate("1FOO"));
    EXPECT_EQ(c.current()->NAME, "ARCH");
}

TEST_F(ModelCatalogueTest, LoadFindsAStoredNameInAnyCaseWithoutGenerating) {
    const int id = addModel("1FO", 2);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    int generated = 0;
    // The generator counts its calls and would report success, so a needless call shows up in the
    // counter.
    const auto d = c.resolveLoad("1fo", [&](const QString&) { return ++generated, true; });
    EXPECT_EQ(d.modelId, id);
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_EQ(generated, 0);
    EXPECT_FALSE(c.resolveLoad("", {}).modelId.has_value());
}

TEST_F(ModelCatalogueTest, LoadOfAMissingNameGeneratesItOnlyWithoutFilter) {
    addModel("ARCH", 1);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    QStringList asked;
    // The generator's contract: it stores the model itself and returns whether it did. resolveLoad
    // must then find the new row, ID 77, without the test calling refresh().
    auto generator = [&](const QString& text) {
        asked << text;
        if (text != "1FO")
            return false;
        exec("insert into MODELI (ID, NAME, TIP, COLSTV) values (77, '1FO', 0, 2)");
        return true;
    };
    // Either kind of filter alone must block generation. The name text is set in both rounds but
    // matters only while nameOn is set.
    for (const bool sashFilter : {true, false}) {
        SCOPED_TRACE(sashFilter ? "sash filter" : "name filter");
        catalogue::CatalogueFilter f;
        f.nameOn = !sashFilter;
        f.nameText = "A";
        f.sashOn = sashFilter;
        c.setFilter(f);
        const auto d = c.resolveLoad("1FO", generator);
        EXPECT_FALSE(d.modelId.has_value());
        EXPECT_EQ(d.error, "Для автоматического создания типовой модели необходимо выключить фильтр!");
    }
    // The refusal has to come before the generator is called, or a model would be stored despite
    // the error.
    EXPECT_TRUE(asked.isEmpty());
    c.setFilter({});
    auto bad = c.resolveLoad("1FX", generator);
    EXPECT_EQ(bad.error, "Неверная конфигурация для создания типовой модели!");
    // A name the generator rejects leaves the current model unchanged.
    EXPECT_EQ(c.current()->NAME, "ARCH");
    auto good = c.resolveLoad("1FO", generator);
    EXPECT_EQ(good.modelId, 77);
    EXPECT_TRUE(good.generated);
    EXPECT_EQ(asked, (QStringList{"1FX", "1FO"}));
}

TEST_F(ModelCatalogueTest, DeleteRemovesTheModelWithItsLinesAndCorners) {
    addModel("1F", 1);
    const int id = addModel("1FO", 2);
    addModel("ARCH", 1);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    ASSERT_TRUE(c.locate("1FO"));
    // The row after the deleted one becomes current, here ARCH and not 1F.
    c.deleteCurrent();
    EXPECT_EQ(names(c), (QStringList{"1F", "ARCH"}));
    EXPECT_EQ(c.current()->NAME, "ARCH");
    EXPECT_EQ(countOf(QString("select count(*) from LINII where PARENTID = %1").arg(id)), 0);
    EXPECT_EQ(countOf(QString("select count(*) from UGOLS where PARENTID = %1").arg(id)), 0);
    // One line remains for each of the two other models, so the deletion is limited to the given
    // PARENTID.
    EXPECT_EQ(countOf("select count(*) from LINII"), 2);
    // Down to nothing; deleting on an empty catalogue does nothing.
    c.deleteCurrent();
    // The call above removed ARCH, the last row, so the current row fell back to 1F, which goes
    // now.
    c.deleteCurrent();
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.current(), nullptr);
    c.deleteCurrent();
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
}

TEST_F(ModelCatalogueTest, PurgeRemovesStandardModelsAndOrphanRows) {
    // "1FASAD" and "1PROJECT" start like generated names but are the user's own models.
    for (const char* n : {"1F", "1OO", "1POL", "1DF", "ARCH", "2F", "1XF", "1FASAD", "1PROJECT"})
        addModel(n, 1);
    // No model has ID 999, so these two rows belong to nothing and the purge must take them too.
    exec("insert into LINII (ID, PARENTID) values (999, 999)");
    exec("insert into UGOLS (ID, PARENTID) values (999, 999)");
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    c.setFilter({true, "A", catalogue::CatalogueFilter::NameMode::StartsWith, false, 1});
    // The four are 1F, 1OO, 1POL and 1DF. The filter shows only ARCH at this point, so the purge
    // works on the stored models and not on the visible rows.
    EXPECT_EQ(c.purgeStandardModels(), 4);
    // The filter is kept after the purge.
    EXPECT_EQ(names(c), (QStringList{"ARCH"}));
    c.setFilter({});
    EXPECT_EQ(names(c), (QStringList{"1FASAD", "1PROJECT", "1XF", "2F", "ARCH"}));
    // Nine models with one line each plus the orphan make ten; four go with their models and one
    // as the orphan, leaving five. The corners add up the same way.
    EXPECT_EQ(countOf("select count(*) from LINII"), 5);
    EXPECT_EQ(countOf("select count(*) from UGOLS"), 5);
}

TEST_F(ModelCatalogueTest, RenameRefusesANameAnotherModelHas) {
    addModel("1F", 1);
    addModel("ARCH", 1);
    catalogue::ModelCatalogue c(*session->RMSRV());
    c.refresh();
    ASSERT_TRUE(c.locate("ARCH"));
    // "1f" differs from the stored 1F only in case and is still refused, in line with locate and
    // resolveLoad, which ignore case too.
    EXPECT_FALSE(c.renameCurrent("1f"));
    EXPECT_TRUE(c.renameCurrent("ARCH2"));
    EXPECT_EQ(names(c), (QStringList{"1F", "ARCH2"}));
    // The renamed model stays current after the list is updated.
    EXPECT_EQ(c.current()->NAME, "ARCH2");
}

} // namespace
