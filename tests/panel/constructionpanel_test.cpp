// The panel's state and actions: a calculation that runs on every change (or never), a wizard that
// walks into hidden tabs, a Shift drawing that calculates before the access check, or markups
// priced without the grant would each surprise the user with wrong or unauthorised prices.
#include "base/errors.h"
#include "geometry/modelgeometry.h"
#include "panel/constructionpanel.h"
#include "platform/settings/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace panel;

namespace {

// Stands in for the dialogs: infos and warnings are kept in order for the tests to read back,
// errors are dropped, and a password request is refused by returning false.
class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, warnings;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString&) override {}
    // The reply to a yes/no question; it is read when the question is asked, so a test can change
    // it between two calls on the same panel.
    bool answer = true;
    bool question(const QString&) override { return answer; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Reference data held in memory, so these tests need no database. The vectors are public because
// tests fill them after the panel already exists.
class FakeReference : public PanelReference {
public:
    std::vector<Article> articles{{1, QStringLiteral("F"), 0, 48, 0, 48, 20, 42, 0},
                                  {2, QStringLiteral("M"), 1, 28, 24, 24, 25, 20, 0},
                                  {3, QStringLiteral("S"), 2, 56, 50, 8, 0, 0, 0},
                                  {5, QStringLiteral("B"), 4, 20, 24, 0, 0, 0, 0}};
    int profileSystemId() const override { return 1; }
    QString profileSystemName() const override { return QStringLiteral("DEMO 60"); }
    double profileSystemMont() const override { return 510; }
    QString hardwareName() const override { return QStringLiteral("DEMO"); }
    QStringList glazingTypeNames() const override {
        return {QStringLiteral("4-16-4"), QStringLiteral("4-10-4-10-4")};
    }
    QStringList sealColourNames() const override {
        return {QStringLiteral("черный"), QStringLiteral("серый")};
    }
    QStringList overlayColourNames() const override { return {QStringLiteral("белый")}; }
    std::optional<QStringList> laminationColourNames() const override {
        return QStringList{QStringLiteral("Дуб")};
    }
    bool throughColoured(const QString&) const override { return false; }
    // Filters by kind alone: PARENTTIP serves as the bit index into the view's allowedKinds, and
    // the order of the articles is kept.
    std::vector<Article> passedArticles(const ConstructionPanelView& v) override {
        std::vector<Article> out;
        for (const Article& a : articles)
            if (v.allowedKinds.test(std::size_t(a.PARENTTIP)))
                out.push_back(a);
        return out;
    }
    std::vector<Article> allArticles() override { return articles; }
    // Empty unless a test fills them, so the FilterP that FormCreate runs finds no profile rows to
    // rename to.
    std::vector<AdditionalProfileRow> expansions, specials;
    std::vector<AdditionalProfileRow> expansionProfileRows() override { return expansions; }
    std::vector<AdditionalProfileRow> specialProfileRows() override { return specials; }
};

// A panel over one fixed cell, with its calculation and access check replaced by stubs that log to
// events. The panel and the stubs refer to the other members, so panel is declared last and
// destroyed first; the captured this also means a fixture must not be copied or moved.
struct PanelFixture {
    geometry::ModelGeometry model;
    RecordingPrompt prompt;
    FakeReference reference;
    QStringList events;
    // The access stub reads this at each check, so a test can withdraw the grant and give it back
    // on the same panel.
    bool grantSlot4 = true;
    std::unique_ptr<ConstructionPanel> panel;

    PanelFixture() {
        model.ModelScale = 1;
        model.ModelCellCount = 1;
        model.ContourCount = 1;
        // Cells are numbered from 1; code 16 makes this one a fixed cell, which is why the wizard
        // has nothing to equalise and FormShow nothing to warn about until a test changes the
        // model.
        model.OpeningCode[1] = 16;
        PanelSettings s;
        s.constructionKindNames = {QStringLiteral("Окна и балконные двери"), QStringLiteral("Перегородка")};
        s.glazingKinds = {QStringLiteral("обычный")};
        // Logs the run and returns a single item of amount x quantity / divisor = 1500 x 1 / 1000
        // = 1.5 units: 100 x 1.5 = 150 for sale, 70 x 1.5 = 105 at cost. The tests below expect
        // these two figures.
        ConstructionPanel::Services services(prompt, reference, [this](ConstructionPanel&) {
            events << QStringLiteral("calc");
            MaterialList l;
            matlist& m = l.append();
            m.salePrice = 100;
            m.costPrice = 70;
            m.amount = 1500;
            m.quantity = 1;
            m.divisor = 1000;
            return l;
        });
        // Logs the slot before answering, so events shows whether a check came before or after a
        // calculation. Slots other than 4 are granted.
        services.checkAccess = [this](int slot) {
            events << QStringLiteral("access %1").arg(slot);
            return slot != 4 || grantSlot4;
        };
        panel = std::make_unique<ConstructionPanel>(model, s, services);
        // Sets up the lists, texts and profiles without calculating, so each test starts with an
        // empty event log.
        panel->FormCreate({QStringLiteral("поз. 1"), QStringLiteral("условия"), QStringLiteral("чертеж")});
    }
};

} // namespace

TEST(ConstructionPanel, NewPanelStartsOnSystemsWithKeptTexts) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    EXPECT_EQ(p.currentTab, PanelTab::Systems);
    EXPECT_EQ(p.choices.quantity, 1);
    EXPECT_EQ(p.ExpansionProfileCount, 0);
    EXPECT_EQ(p.choices.position, QStringLiteral("поз. 1"));
    EXPECT_EQ(p.keptTexts().drawingConditions, QStringLiteral("чертеж"));
    EXPECT_FALSE(p.glazingKindVisible());
    EXPECT_TRUE(p.bufferButtonVisible);
    // The first of the reference's glazing types is preselected.
    EXPECT_EQ(p.choices.glazingText, QStringLiteral("4-16-4"));
    EXPECT_EQ(p.LaminationText, QStringLiteral("Белый"));
    // The profile system name and the hardware name, each followed by an underscore.
    EXPECT_EQ(p.prefixes.SysFurnPrefix, QStringLiteral("DEMO 60_DEMO_"));
    EXPECT_DOUBLE_EQ(p.mount.ProfileMountPercent, 0.10);
    EXPECT_EQ(p.profiles.params.FramePar4, 20); // FormCreate runs FilterP and Apply
    EXPECT_FALSE(p.ConstrCalculated);
    EXPECT_TRUE(f.events.isEmpty()); // and calculates nothing
}

TEST(ConstructionPanel, WizardSkipsTheHiddenEqualiseTabAndStopsAtTheEnds) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    // 1 steps back and 2 steps forward; stepping back from the first tab stays there.
    p.BitBtn19Click(1);
    EXPECT_EQ(p.currentTab, PanelTab::Systems);
    std::vector<PanelTab> walked;
    // More steps than there are tabs ahead, so the last ones press against the end and must leave
    // the panel on Summary.
    for (int i = 0; i < 10; ++i) {
        p.BitBtn19Click(2);
        walked.push_back(p.currentTab);
    }
    EXPECT_EQ(walked[2], PanelTab::AddProfiles);
    EXPECT_EQ(walked[3], PanelTab::Bars); // one fixed cell: no equalising
    EXPECT_EQ(walked.back(), PanelTab::Summary);
    p.BitBtn19Click(1);
    EXPECT_EQ(p.currentTab, PanelTab::Components);
}

TEST(ConstructionPanel, ChoicesMarkAndCalculatingActionsRecalculate) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    // The first call has no prices to reuse, so it calculates: the stub's single item gives 150.
    p.Resul();
    EXPECT_EQ(f.events, QStringList{QStringLiteral("calc")});
    EXPECT_TRUE(p.PricesCalculated);
    EXPECT_NEAR(p.totals.PriceTotal, 150, 1e-9);
    p.Resul(); // nothing changed: the totals stand
    EXPECT_EQ(f.events.size(), 1);
    // A changed choice only drops PricesCalculated; the work waits for the next Resul, which also
    // brings ConstructionQuantity to 3.
    p.SpinEdit1Change(3);
    EXPECT_FALSE(p.PricesCalculated);
    EXPECT_EQ(f.events.size(), 1); // the change alone does not calculate
    p.Resul();
    EXPECT_EQ(f.events.size(), 2);
    EXPECT_EQ(p.ConstructionQuantity, 3);

    p.SpinEdit1Change(3);
    // The earlier runs logged no access check, so the one for slot 0 comes from this flag. The
    // lists are compared in order, which proves that the check precedes the calculation.
    p.DrawingShiftClick = true;
    f.events.clear();
    p.Resul();
    EXPECT_EQ(f.events, (QStringList{QStringLiteral("access 0"), QStringLiteral("calc")}));
}

TEST(ConstructionPanel, MarkupsWithoutTheGrantStopThePricing) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    // One nonzero group markup is enough to make pricing ask for slot 4.
    p.priceRules.GroupMarkups[2] = 5;
    f.grantSlot4 = false;
    // The refusal leaves as an exception and the panel stays unpriced, so no later caller can take
    // half-made totals for valid ones.
    EXPECT_THROW(p.PrizeCC(), EMathError);
    EXPECT_FALSE(p.PricesCalculated);
    f.grantSlot4 = true;
    // The same panel prices normally once the grant is back. Prize reports the cost, 70 x 1.5 =
    // 105, which the markup leaves unchanged.
    p.Prize();
    EXPECT_EQ(f.prompt.infos.back(),
              QStringLiteral("Себестоимость данной конструкции: ") + pricing::formatMoneyValue(105));
}

TEST(ConstructionPanel, OrderConstructionHidesTheBufferButton) {
    PanelFixture f;
    // The flag is evaluated in FormCreate, so the form is created a second time; the empty text
    // list also replaces the position text from the fixture.
    f.panel->editingOrderConstruction = true;
    f.panel->FormCreate({});
    EXPECT_FALSE(f.panel->bufferButtonVisible);
    EXPECT_EQ(f.panel->choices.position, QString());
}

TEST(ConstructionPanel, SavingThePictureOverAFileNeedsConsent) {
    PanelFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bmp"));
    {
        // The question is asked only about an existing file, so one is made first; the inner scope
        // closes it before the panel gets the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    int saved = 0;
    // Counts the calls and reports success without writing, so saved shows whether the panel got
    // as far as saving.
    const auto save = [&](const QString&) { return ++saved, true; };
    // A refusal must end the action before the calculation as well as before the save.
    f.prompt.answer = false;
    EXPECT_FALSE(f.panel->SaveToBmpA(path, save));
    EXPECT_TRUE(f.events.isEmpty()); // nothing calculated
    EXPECT_EQ(saved, 0);
    f.prompt.answer = true;
    // With consent the unpriced panel is calculated once, and the success message follows the
    // save.
    EXPECT_TRUE(f.panel->SaveToBmpA(path, save));
    EXPECT_EQ(f.events, QStringList{QStringLiteral("calc")});
    EXPECT_EQ(f.prompt.infos.back(), QStringLiteral("Чертеж сохранен."));
}

TEST(ConstructionPanel, HeaderAndDiscountsComeBackWithTheNextPanel) {
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath(QStringLiteral("r.ini")));
    // Stored under client 5, the same number as services.clientNumber below; that is how
    // FormCreate finds the six discounts again.
    pricing::SaveRedict(registry, 5, {1, 2, 3, 4, 5, 6});
    OrderHeaderForm header;
    OrderHeaderVars vars;
    vars.NONAKL = QStringLiteral("77");
    vars.MENEGERNAME = QStringLiteral("Петрова");
    geometry::ModelGeometry model;
    model.ModelScale = 1;
    RecordingPrompt prompt;
    FakeReference reference;
    ConstructionPanel::Services services(prompt, reference);
    // The services take plain pointers to these locals, which are declared before the panel and so
    // outlive it.
    services.header = &header;
    services.headerVars = &vars;
    services.registry = &registry;
    services.clientNumber = 5;
    // A fixed clock makes the header's date predictable.
    services.today = [] { return QDate(2026, 12, 17); };
    int buffers = 0;
    services.viewBuffer = [&] { ++buffers; };
    ConstructionPanel p(model, {}, services);
    // Fills the header from the kept variables: the text "77" becomes the number in SpinEdit2, and
    // the manager's name comes back through GetTempFEdit44Text.
    p.FormCreate({});
    EXPECT_EQ(header.td1, QDate(2026, 12, 17));
    EXPECT_EQ(header.SpinEdit2, 77);
    EXPECT_EQ(p.GetTempFEdit44Text(), QStringLiteral("Петрова"));
    EXPECT_EQ(p.dialogDiscounts, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));

    header.Edit14 = QStringLiteral("555");
    // The opposite direction: the edited header is written back to the variables, and the buffer
    // view opens once.
    p.BitBtn8Click();
    EXPECT_EQ(vars.CUSTOMERTEL, QStringLiteral("555"));
    EXPECT_EQ(buffers, 1);
}

TEST(ConstructionPanel, WarnsAboutSlantedSashesWithoutHardware) {
    PanelFixture f;
    // An opening sash in a right-angled cell is the case without a warning; below, only the
    // orthogonal flag changes, so the warning is due to the slant alone.
    f.model.CellIsOrthogonal[1] = 1;
    f.model.OpeningCode[1] = 9;
    f.panel->FormShow();
    EXPECT_TRUE(f.panel->warningLabel.isEmpty());
    f.model.CellIsOrthogonal[1] = 0;
    f.panel->FormShow();
    EXPECT_EQ(f.panel->warningLabel,
              QStringLiteral("Внимание! Расчет непрямоугольных створок производится без фурнитуры!"));
    f.model.OpeningCode[1] = 16; // a fixed cell needs no hardware
    // FormShow works the label out anew at each call, so a warning from an earlier showing is
    // cleared.
    f.panel->FormShow();
    EXPECT_TRUE(f.panel->warningLabel.isEmpty());
    // Before, a trapezoid drawn without ever opening "Открывания" (code 0) was warned about too.
    f.model.OpeningCode[1] = 0;
    f.panel->FormShow();
    EXPECT_TRUE(f.panel->warningLabel.isEmpty());
    // Code 9 in the slanted cell warned above; with the setting off the same model must stay
    // silent.
    f.panel->settings.warnSashWithoutFittings = false;
    f.model.OpeningCode[1] = 9;
    f.panel->FormShow();
    EXPECT_TRUE(f.panel->warningLabel.isEmpty());
}

TEST(ConstructionPanel, PlacedProfilesThatLeftTheListsAreRenamed) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    // The special profile is found again by its description, ignoring case; the expansion profile
    // by its width of 30.
    f.reference.specials = {
        {QStringLiteral("Соединитель 90 new"), 0, QStringLiteral("соединитель под углом 90")}};
    f.reference.expansions = {{QStringLiteral("Расширитель 30 new"), 30, {}}};
    // These arrays count entries from 1 and slots from 0, while choices.specialProfiles counts
    // from 0: entry 1 here is record 0 there.
    p.SpecialProfileCount = 1;
    p.SpecialProfileArray[1].Used = true;
    p.SpecialProfileArray[1].Name[0] = QStringLiteral("Соединитель 90");
    p.SpecialProfileArray[1].Description[0] = QStringLiteral("СОЕДИНИТЕЛЬ ПОД УГЛОМ 90");
    p.ExpansionProfileCount = 2;
    p.ExpansionProfileArray[1].Used = true;
    p.ExpansionProfileArray[1].Name[1] = QStringLiteral("Расширитель 30");
    p.ExpansionProfileArray[1].Width[1] = 30;
    // Its width of 30 would match too; only the unset Used flag keeps this entry from being
    // renamed.
    p.ExpansionProfileArray[2].Name[0] = QStringLiteral("unused");
    p.ExpansionProfileArray[2].Width[0] = 30;
    // Copies the arrays into the stored choices, so that the test can see FilterP update both
    // copies.
    p.pushProfileArrays(); // as the placing leaves them
    p.FilterP();
    EXPECT_EQ(p.SpecialProfileArray[1].Name[0], QStringLiteral("Соединитель 90 new"));
    // The stored records the calculation and the construction file read follow.
    EXPECT_EQ(p.choices.specialProfiles[0].layers[0].article, QStringLiteral("Соединитель 90 new"));
    EXPECT_EQ(p.ExpansionProfileArray[1].Name[1], QStringLiteral("Расширитель 30 new"));
    EXPECT_EQ(p.ExpansionProfileArray[2].Name[0], QStringLiteral("unused")); // not placed: left alone
}

// Before, a special profile without a description (and an expansion profile of width 0) was put into
// the empty slots of every placed entry at each FilterP, then drawn and priced as if chosen.
TEST(ConstructionPanel, EmptySlotsStayEmptyWhenProfilesAreRenamed) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    // An empty description and a width of 0 are also what an untouched slot holds, so matching on
    // these values alone would fill slots 1 and 2.
    f.reference.specials = {{QStringLiteral("Спец без описания"), 0, {}}};
    f.reference.expansions = {{QStringLiteral("Расширитель 0"), 0, {}}};
    p.SpecialProfileCount = 1;
    p.SpecialProfileArray[1].Used = true;
    p.SpecialProfileArray[1].Name[0] = QStringLiteral("Спец без описания");
    p.ExpansionProfileCount = 1;
    p.ExpansionProfileArray[1].Used = true;
    p.ExpansionProfileArray[1].Name[0] = QStringLiteral("Расширитель 0");
    p.pushProfileArrays();
    // The second run works on what the first one left, so a name slipped into an empty slot, or a
    // lost one in slot 0, would show up in either pass.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        p.FilterP();
        for (std::size_t slot : {1u, 2u}) {
            EXPECT_TRUE(p.SpecialProfileArray[1].Name[slot].isEmpty());
            EXPECT_TRUE(p.ExpansionProfileArray[1].Name[slot].isEmpty());
        }
        EXPECT_EQ(p.SpecialProfileArray[1].Name[0], QStringLiteral("Спец без описания"));
    }
}

TEST(ConstructionPanel, PriceDialogButtonsPriceThisPanel) {
    PanelFixture f;
    ConstructionPanel& p = *f.panel;
    pricing::CurrencySettings currency;
    // The dialog reaches the panel only through these actions, so its clicks show up in the
    // panel's own event log.
    PriceDialogState dialog(PriceDialogSettings{}, currency, f.prompt,
                            p.priceDialogActions([] { return false; }));
    dialog.BitBtn2Click();
    EXPECT_EQ(f.events, QStringList{QStringLiteral("calc")});
    EXPECT_EQ(f.prompt.infos.back(),
              QStringLiteral("Цена данной конструкции: ") + pricing::formatMoneyValue(150));
    dialog.BitBtn2Click(); // nothing changed: no new calculation
    EXPECT_EQ(f.events.size(), 1);
    dialog.CheckBox2 = true;
    // The box is set before its handler runs, as on a real click; the handler then invalidates the
    // prices, and the click after it calculates again.
    dialog.CheckBox2Click(); // "Монтаж" ticked: the next price recalculates
    dialog.BitBtn2Click();
    EXPECT_EQ(f.events.size(), 2);
}
