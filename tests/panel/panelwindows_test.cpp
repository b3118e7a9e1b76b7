// The panel's windows: a button wired to the wrong action, a hidden tab shown, or a dialog that
// closes on a bad rate would leave the user with a window that lies about the construction.
#include "geometry/modelgeometry.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/currencywindow.h"
#include "panel/ui/pricewindow.h"
#include "panel/ui/orderheaderwindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace panel;

namespace {

// Nothing waits for a user here: info and error texts are kept for comparison, warnings are
// dropped, a question is answered yes and a password request is refused.
class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, errors;
    void info(const QString& m) override { infos << m; }
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Fixed reference data for one profile system. The two glazing names differ, so a test can see
// which entry a combo box index picked.
class OneSystem : public PanelReference {
public:
    int profileSystemId() const override { return 1; }
    QString profileSystemName() const override { return QStringLiteral("S"); }
    double profileSystemMont() const override { return 0; }
    QString hardwareName() const override { return QStringLiteral("H"); }
    QStringList glazingTypeNames() const override {
        return {QStringLiteral("4-16-4"), QStringLiteral("4-10-4-10-4")};
    }
    QStringList sealColourNames() const override { return {QStringLiteral("черный")}; }
    QStringList overlayColourNames() const override { return {}; }
    // nullopt means there is no colour table at all, and the panel then falls back on its built-in
    // colours, counted as 12 in the first test.
    std::optional<QStringList> laminationColourNames() const override { return std::nullopt; }
    bool throughColoured(const QString&) const override { return false; }
    std::vector<Article> passedArticles(const ConstructionPanelView&) override {
        return {{1, QStringLiteral("F"), 0, 1, 1, 1, 20, 1, 0}};
    }
    std::vector<Article> allArticles() override { return {}; }
    std::vector<AdditionalProfileRow> expansionProfileRows() override { return {}; }
    std::vector<AdditionalProfileRow> specialProfileRows() override { return {}; }
};

} // namespace

TEST(PanelWindows, ConstructionPanelWalksTheStateAndMarksChanges) {
    geometry::ModelGeometry model;
    model.ModelScale = 1;
    model.ModelCellCount = 1;
    model.ContourCount = 1;
    // Cells count from 1. A single fixed cell (code 16) leaves nothing to equalise, so the
    // Equalise tab is expected to be hidden.
    model.OpeningCode[1] = 16;
    RecordingPrompt prompt;
    OneSystem ref;
    int calculations = 0;
    // A counter stands in for the calculation and returns an empty material list. It captures by
    // reference, so calculations must outlive state.
    ConstructionPanel state(model, {}, ConstructionPanel::Services(prompt, ref, [&](ConstructionPanel&) {
                                ++calculations;
                                return MaterialList{};
                            }));
    state.FormCreate({});
    ConstructionPanelWindow w(state, prompt);
    EXPECT_EQ(w.ComboBox2->count(), 12); // the built-in colours without a colour table
    EXPECT_FALSE(w.PageControl1->isTabVisible(int(PanelTab::Equalise)));
    // One click has to move both the state and the visible tab; checking only one would miss a
    // window that disagrees with its state.
    w.BitBtn19->click();
    EXPECT_EQ(state.currentTab, PanelTab::Glazing);
    EXPECT_EQ(w.PageControl1->currentIndex(), int(PanelTab::Glazing));
    w.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(state.choices.glazingText, QStringLiteral("4-10-4-10-4"));
    w.BitBtn11->click();
    EXPECT_EQ(calculations, 1);
    EXPECT_TRUE(state.PricesCalculated);
    // Changing the glazing after a calculation only marks the prices as stale. The count stays at
    // 1, because a new calculation needs its own button press.
    w.ComboBox1->setCurrentIndex(0);
    EXPECT_FALSE(state.PricesCalculated);
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(w.Edit9->text(), QStringLiteral("Белый"));
}

TEST(PanelWindows, CurrencyDialogStaysOpenOnABadRate) {
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    pricing::CostRates rates{};
    // The state writes an accepted rate back into c, so c has to outlive the dialog and can be
    // read directly at the end.
    pricing::CurrencyDialogState state(c, rates, false, {prompt, {}, {}, {}});
    CurrencyWindow d(state);
    // The dialog is never shown, so isVisible would be false for each child. isVisibleTo asks
    // whether the panel would appear once its parent does.
    EXPECT_FALSE(d.costPanel->isVisibleTo(&d));
    d.Edit1->setText(QStringLiteral("abc"));
    d.BitBtn1Click();
    // 0 is the result of a dialog that nobody has accepted; it shows that the bad rate did not
    // close the window.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("Неверный курс!")});
    // A decimal comma is accepted: "8,5" is stored as 8.5.
    d.Edit1->setText(QStringLiteral("8,5"));
    d.BitBtn1Click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(c.Kurs, 8.5);
}

TEST(PanelWindows, PriceDialogHidesUnnamedGroups) {
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    // Only the action that supplies the price is set, to 12.5; the other actions stay empty
    // because this path does not need them.
    PriceDialogState state(PriceDialogSettings{}, c, prompt, {{}, [] { return 12.5; }, {}, {}, {}, {}});
    PriceWindow d(state, prompt);
    EXPECT_TRUE(d.Spins[0]->isVisibleTo(&d));
    // Index 4 is the fifth group, which has no name in the default settings, while the first group
    // has one.
    EXPECT_FALSE(d.Spins[4]->isVisibleTo(&d));
    d.BitBtn2->click();
    // The check stops at 12 because the decimal separator after it follows the default locale,
    // which this test does not set.
    EXPECT_TRUE(prompt.infos.back().startsWith(QStringLiteral("Цена данной конструкции: 12")));
}

TEST(PanelWindows, OrderHeaderPanelsCarryTheHeader) {
    OrderHeaderForm form;
    form.assemblers = {{4, QStringLiteral("Иванов")}};
    form.edit44 = QStringLiteral("Менеджер 1");
    // The form holds the assembler's key, not the name: 4 is looked up in assemblers when the
    // controls are filled and again when the name is saved.
    form.edit7Key = 4;
    OrderHeaderWindow t(form);
    t.toControls();
    EXPECT_EQ(t.edit7->currentText(), QStringLiteral("Иванов"));
    t.Edit14->setText(QStringLiteral("555"));
    // SaveOfparamsToVars works on the form, so text typed into the window has to be brought back
    // first.
    t.fromControls();
    OrderHeaderVars vars;
    form.SaveOfparamsToVars(vars);
    EXPECT_EQ(vars.CUSTOMERTEL, QStringLiteral("555"));
    EXPECT_EQ(vars.MENEGERNAME, QStringLiteral("Менеджер 1"));
    EXPECT_EQ(vars.CONSTRUCTNAME, QStringLiteral("Иванов"));
}

// Before, the header's "Справочник" button did nothing; a client without a telephone must not wipe
// the one typed.
TEST(PanelWindows, HeaderDictionaryButtonTakesThePickedClient) {
    OrderHeaderForm form;
    OrderHeaderWindow t(form);
    t.clients = [] { return std::vector<std::pair<int, QString>>{{3, QStringLiteral("Петров")}}; };
    t.toControls();
    // Typed after toControls, which would otherwise put the form's own telephone over it.
    t.Edit14->setText(QStringLiteral("555"));
    // The picker gives key, telephone and address. The telephone is empty on purpose: it must
    // leave 555 in place while the address is still taken.
    t.pickClient = [] { return std::optional{std::tuple{3, QString(), QStringLiteral("ул. Лесная 1")}}; };
    // findChild without a name returns the first button found under PanelA, so adding another
    // button there could change which one is clicked.
    auto* button = t.PanelA->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    button->click();
    // The picker returned only key 3; the name shown comes from the clients list.
    EXPECT_EQ(t.Edit8->currentText(), QStringLiteral("Петров"));
    EXPECT_EQ(t.Edit14->text(), QStringLiteral("555"));
    EXPECT_EQ(t.Edit11->text(), QStringLiteral("ул. Лесная 1"));
}
