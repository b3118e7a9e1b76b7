// The panel over the shipped demo databases: if the article filter, the profile list or Apply read
// the reference data wrongly, a fresh installation could not calculate its first window.
#include "data/settingsrows.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/modelgeometry.h"
#include "panel/constructionpanel.h"
#include "panel/panelservices.h"
#include "pricing/pricegroupsettingsstore.h"
#include "panel/tdmpanelreference.h"
#include "platform/fb/fb.h"
#include "support/tempdb.h"
#include "demodatabases.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace panel;

namespace {

using paneltest::SilentPrompt;

class PanelOnDemoData : public ::testing::Test {
protected:
    void SetUp() override {
        data::createShippedDatabases(dir.path());
        srv = std::make_unique<data::TRMSRV>();
        srv->DbFolderGlobal = dir.path();
        srv->DbFolderOffers = dir.path();
        ASSERT_EQ(srv->Login("DEMO", "demo"), 0);
        dm = std::make_unique<data::TDM>(*srv, data::TDM::Services{prompt, {}, 0, 1});
        dm->DataModuleCreate();
        reference = std::make_unique<TdmPanelReference>(*dm);
    }

    std::unique_ptr<ConstructionPanel> makePanel(geometry::ModelGeometry& model) {
        PanelSettings s;
        s.constructionKindNames = dm->ConstrTypeNames();
        auto p =
            std::make_unique<ConstructionPanel>(model, s, ConstructionPanel::Services(prompt, *reference));
        reference->attach(p.get());
        p->FormCreate({});
        return p;
    }

    testsupport::TempFolder dir;
    SilentPrompt prompt;
    std::unique_ptr<data::TRMSRV> srv;
    std::unique_ptr<data::TDM> dm;
    std::unique_ptr<TdmPanelReference> reference;
};

geometry::ModelGeometry windowWithMullion() {
    geometry::ModelGeometry m;
    m.ModelScale = 1;
    m.ModelCellCount = 2;
    m.ContourCount = 2;
    m.OpeningCode[1] = 16;
    m.OpeningCode[2] = 9;
    m.AppendLine(geometry::LineRecord{});
    return m;
}

QStringList rowsText(const std::vector<ProfileRow>& rows) {
    QStringList s;
    for (const ProfileRow& r : rows)
        s << QStringLiteral("%1:%2").arg(r.PARENTTIP).arg(r.NART);
    return s;
}

} // namespace

TEST_F(PanelOnDemoData, FilterBuildsTheProfileListOfTheModel) {
    geometry::ModelGeometry model = windowWithMullion();
    auto panel = makePanel(model);
    EXPECT_EQ(panel->prefixes.SysPrefix, QStringLiteral("DEMO 60_"));
    EXPECT_EQ(panel->glazingItems.value(0), QStringLiteral("4-16-4"));
    EXPECT_EQ(rowsText(panel->profileRows),
              (QStringList{"0:D60-101 рама", "1:D60-201 импост", "2:D60-301 створка", "3:D60-401 штапик",
                           "4:D60-401 штапик", "8:D60-402 штапик сендвич", "11:D60-402 штапик сендвич",
                           "7:D60-600 без порога"}));

    // A partition adds its posts and the door kinds.
    panel->choices.constructionKindIndex = 6;
    panel->FilterP();
    QStringList kinds;
    for (const ProfileRow& r : panel->profileRows)
        kinds << QString::number(r.PARENTTIP);
    EXPECT_TRUE(kinds.contains(QStringLiteral("9")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("10")));
    // Only the doors and partitions get the real threshold: a window's mullion may stand on its frame.
    EXPECT_TRUE(rowsText(panel->profileRows).contains(QStringLiteral("7:D60-601 порог")));
}

// The article table is filtered once per FilterP, from whatever state a profile row's kind
// filter or an earlier run left it in: if the pass kept the kind's filter text, or skipped the
// pass when the table stood unfiltered, the panel would be offered one kind or every article.
TEST_F(PanelOnDemoData, ArticleFilterGivesTheSameArticlesWhateverStateItWasLeftIn) {
    geometry::ModelGeometry model = windowWithMullion();
    auto panel = makePanel(model);
    const auto ids = [](const std::vector<Article>& articles) {
        QList<int> out;
        for (const Article& a : articles)
            out << a.ID;
        return out;
    };
    const auto kinds = [](const std::vector<Article>& articles) {
        QSet<int> out;
        for (const Article& a : articles)
            out << a.PARENTTIP;
        return out;
    };
    const QList<int> fresh = ids(panel->passed);
    // Every kind of the window's profile list (frame 0, mullion 1, sash 2, beads 3, 4, 8, 11,
    // threshold 7) has its articles among those passed.
    for (int kind : {0, 1, 2, 3, 4, 7, 8, 11})
        EXPECT_TRUE(kinds(panel->passed).contains(kind)) << kind;
    dataset::DataSet& articuls = *dm->articuls;
    const struct {
        const char* name;
        bool set; // false: as the last pass left it
        QString text;
        bool filtered;
    } states[] = {
        {"a profile row's kind", true, QStringLiteral("PARENTTIP=2"), true},
        {"the kind's text, not filtered", true, QStringLiteral("PARENTTIP=2"), false},
        {"not filtered", true, QString(), false},
        {"filtered without a text", true, QString(), true},
        {"as the last pass left it", false, QString(), true},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        if (state.set) {
            articuls.setFiltered(false);
            articuls.setFilter(state.text);
            articuls.setFiltered(state.filtered);
        }
        panel->FilterP();
        EXPECT_EQ(ids(panel->passed), fresh);
        EXPECT_TRUE(articuls.filtered());
        EXPECT_TRUE(articuls.filter().isEmpty());
        // The table shows just the passed articles, its first row current.
        EXPECT_EQ(articuls.recordCount(), fresh.size());
        EXPECT_EQ(articuls.recNo(), 1);
    }
    // Moved since the last pass with the same choices: filtered again, its first row current.
    articuls.last();
    ASSERT_GT(articuls.recNo(), 1);
    panel->FilterP();
    EXPECT_EQ(articuls.recNo(), 1);
    EXPECT_EQ(ids(panel->passed), fresh);
    // Other choices after a pass: the rows of the new choices. A partition (kind 6) adds its posts
    // (kinds 9 and 10), which a window's filter does not let through.
    EXPECT_FALSE(kinds(panel->passed).contains(9));
    panel->choices.constructionKindIndex = 6;
    panel->FilterP();
    EXPECT_TRUE(kinds(panel->passed).contains(9));
    EXPECT_TRUE(kinds(panel->passed).contains(10));
    EXPECT_EQ(articuls.recordCount(), qsizetype(panel->passed.size()));
}

// The passed articles of a filter with the same choices are read once; an article changed in the
// table since, or other choices, must give the articles as they are now, never the ones read before.
TEST_F(PanelOnDemoData, PassedArticlesFollowAnEditedTableAndOtherChoices) {
    geometry::ModelGeometry model = windowWithMullion();
    auto panel = makePanel(model);
    const auto named = [&](const QString& text) {
        int n = 0;
        for (const Article& a : panel->passed)
            n += a.ARTICUL == text;
        return n;
    };
    ASSERT_EQ(named(QStringLiteral("D60-101 рама")), 1);
    const std::size_t before = panel->passed.size();
    panel->FilterP(); // the same choices: the same articles
    EXPECT_EQ(panel->passed.size(), before);
    EXPECT_EQ(named(QStringLiteral("D60-101 рама")), 1);

    // The frame article renamed in the table, with nothing else changed.
    dataset::DataSet& articuls = *dm->articuls;
    ASSERT_TRUE(articuls.locate(QStringLiteral("ARTICUL"), QStringLiteral("D60-101 рама")));
    articuls.edit();
    articuls.setValue(QStringLiteral("ARTICUL"), QStringLiteral("D60-101 рама новая"));
    articuls.post();
    panel->FilterP();
    EXPECT_EQ(panel->passed.size(), before);
    EXPECT_EQ(named(QStringLiteral("D60-101 рама")), 0);
    EXPECT_EQ(named(QStringLiteral("D60-101 рама новая")), 1);

    // A partition (kind 6) lets its posts (kinds 9 and 10) through as well: more articles than the
    // window's, the renamed frame among them.
    panel->choices.constructionKindIndex = 6;
    panel->FilterP();
    EXPECT_GT(panel->passed.size(), before);
    EXPECT_EQ(named(QStringLiteral("D60-101 рама новая")), 1);
}

TEST_F(PanelOnDemoData, ApplyFillsTheProfileValuesFromTheDemoArticles) {
    geometry::ModelGeometry model = windowWithMullion();
    auto panel = makePanel(model);
    panel->Apply();
    const calc::ProfileParams& p = panel->profiles.params;
    EXPECT_EQ(p.FrameArticle, QStringLiteral("D60-101 рама"));
    EXPECT_EQ(p.FramePar4, 20);
    EXPECT_EQ(p.ImpostArticle, QStringLiteral("D60-201 импост"));
    EXPECT_EQ(p.ImpostPar4, 25);
    EXPECT_EQ(p.SashPar1Frame, 56 + 20);
    EXPECT_EQ(p.SashPar2Impost, 50 + 25);
    EXPECT_EQ(p.SashProfileId, 3);
    EXPECT_EQ(p.FrameBeadArticle, QStringLiteral("D60-401 штапик"));
    // A window stands on its frame: the threshold row holds the article without one (PAR1 = 0).
    EXPECT_FALSE(p.HasThreshold);
    EXPECT_EQ(p.ThresholdArticle, p.FrameArticle);
    EXPECT_EQ(p.ThresholdPar4, 20);
    // A door gets the demo threshold (PAR1 = 1).
    panel->choices.constructionKindIndex = 1;
    panel->FilterP();
    panel->Apply();
    EXPECT_TRUE(panel->profiles.params.HasThreshold);
    EXPECT_EQ(panel->profiles.params.ThresholdPar4, 30);
    EXPECT_EQ(panel->profiles.GlassName, QStringLiteral("4-16-4"));
    EXPECT_TRUE(prompt.warnings.isEmpty()) << prompt.warnings.join(u'\n').toStdString();
}

TEST_F(PanelOnDemoData, RateChangesAreAuditedAndCostRatesStored) {
    pricing::CurrencySettings currency;
    currency.DKurs = 40;
    pricing::CostRates rates{};
    data::SettingsTable userconfig = data::SettingsTable::userconfig(*srv);
    pricing::CurrencyDialogState d(currency, rates, true,
                                   {prompt,
                                    [&](const pricing::RateAudit& a) { logRateChange(*srv, a); },
                                    [&](const pricing::CostRates& r) { storeCostRates(userconfig, r); },
                                    {}});
    d.Edit3 = QStringLiteral("41,5");
    d.costEdits[0] = QStringLiteral("27.5");
    ASSERT_TRUE(d.BitBtn1Click());

    fb::Transaction& tr = srv->transaction(data::DbOffers);
    EXPECT_EQ(fb::selectValue(tr, "select count(*) from OFFERSSTAT where ZMAKE = 5")->toInt(), 2);
    EXPECT_EQ(
        fb::selectValue(tr, "select ZNEWINCRED from OFFERSSTAT where ZMAKE = 5 order by ID")->toString(),
        QStringLiteral("41.5"));

    data::SettingsTable again = data::SettingsTable::userconfig(*srv);
    const pricing::CostRates back = loadCostRates(again);
    EXPECT_EQ(back[0], 27.5);
    EXPECT_EQ(back[8], 0);
}

TEST_F(PanelOnDemoData, LatestStoreReceiptGivesTheCost) {
    fb::Transaction& tr = srv->transaction(data::DbStore);
    fb::execute(tr, "insert into INVOICES (ID, ZDATE, TOI) values (9001, '2026-01-10', 1)");
    fb::execute(tr, "insert into INVOICES (ID, ZDATE, TOI) values (9002, '2026-03-10', 1)");
    fb::execute(tr, "insert into INVOICES (ID, ZDATE, TOI) values (9003, '2026-05-10', 3)");
    fb::execute(tr, "insert into INOUT (ID, I_PID, G_ID, ZQTY, P) values (9001, 9001, 77, 1, 10)");
    fb::execute(tr, "insert into INOUT (ID, I_PID, G_ID, ZQTY, P) values (9002, 9002, 77, 1, 12.5)");
    fb::execute(tr, "insert into INOUT (ID, I_PID, G_ID, ZQTY, P) values (9003, 9003, 77, 1, 99)");
    tr.commitRetaining();
    const pricing::ReceiptCost receipts = latestReceipts(*srv);
    EXPECT_EQ(receipts(77), 12.5); // the newest receipt into the store, not the brigade's
    EXPECT_FALSE(receipts(78));
}

// Without it the settings' OK would write MONT into one profile system only, leave the settings
// rows as they were, or the bar and component lists of the demo system would come back empty.
TEST_F(PanelOnDemoData, PriceGroupSettingsWriteTheFirmsValues) {
    pricing::DatabasePriceGroupSettingsStore store(*srv, dm.get(), &dm->settings());
    store.setProfileSystemsMont(1510);
    store.writeMountingMoney({true, 12.5, 3}, {false, 0, 0});
    fb::Transaction& tr = srv->transaction(data::DbGlobal);
    EXPECT_EQ(fb::selectValue(tr, QStringLiteral("select count(*) from PROFSYS where MONT <> 1510"))->toInt(),
              0);
    EXPECT_GT(fb::selectValue(tr, QStringLiteral("select count(*) from PROFSYS"))->toInt(), 0);
    data::SettingsTable t = data::SettingsTable::userconfig(*srv);
    const data::SettingsRow* m2 = t.find(14);
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->I[0].value_or(-1), 1);
    EXPECT_DOUBLE_EQ(m2->F[0].value_or(0), 12.5);
    EXPECT_EQ(t.find(18)->I[0].value_or(-1), 0);
    EXPECT_EQ(dm->settings().CfgMontageM2.flag, 1);

    EXPECT_FALSE(reference->barMaterials().empty());
    EXPECT_FALSE(reference->componentCatalogue().empty());
}

// The waybill history's "Наименование" and "Х-ка" came back empty from the panel whatever the
// combined waybill had collected; now the history rows read the lines being collected.
TEST_F(PanelOnDemoData, WaybillHistoryRowsReadTheLinesTheWaybillCollects) {
    geometry::ModelGeometry model = windowWithMullion();
    auto p = makePanel(model);
    WaybillLists lines;
    lines.add(0, QStringLiteral("1200x1400"), QStringLiteral("Окно (дверь)"), 2);
    lines.add(3, QStringLiteral("Пена монтажная"), QString(), 1.5);
    const WaybillLists* collecting = nullptr;
    reference->itemLists = [&collecting] { return collecting; };

    const auto row = [&](int rid) {
        dm->TNHistory->append();
        dm->TNHistory->setValue("RID", rid);
        const QStringList texts{dm->TNHistory->value("name").toString(), dm->TNHistory->value("DSC").toString()};
        dm->TNHistory->cancel();
        return texts;
    };
    EXPECT_EQ(row(100), (QStringList{"", ""})); // no waybill is being collected
    collecting = &lines;
    // Product 100: the type names it, the size describes it; goods 400 (table 3, item 0) the other way.
    EXPECT_EQ(row(100), (QStringList{"Окно (дверь)", "1200x1400"}));
    EXPECT_EQ(row(400), (QStringList{"Пена монтажная", ""}));
    EXPECT_EQ(row(101), (QStringList{"", ""})); // no second product
    reference->attach(nullptr);
}
