// The construction panel's smaller dialogs on the smallest screen the program is used on, 1024x768,
// each filled with the most it shows: a dialog that grows past the screen or pushes its OK button
// out of sight cannot be answered there, although its logic passes its own tests.
#include "panelrobot.h"

#include "catalogue/modelgenerator.h"
#include "panel/barsplit.h"
#include "panel/changeofset.h"
#include "panel/componentdialog.h"
#include "panel/componentplacement.h"
#include "pricing/currencysettings.h"
#include "panel/pricedialog.h"
#include "pricing/pricegroupsettings.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/currencywindow.h"
#include "panel/ui/pricewindow.h"
#include "panel/ui/pricegroupwindow.h"


namespace {

using paneltest::ScriptedPrompt;

// Every dialog with every optional row switched on and long lists.
struct Dialogs {
    // Members are destroyed in reverse order, so the prompt, currency and rates declared here
    // outlive the dialog states constructed from them further down.
    ScriptedPrompt prompt;
    pricing::CurrencySettings currency;
    pricing::CostRates rates{};
    // Held by pointer because this state takes its settings as a constructor argument, and those
    // are filled in first in the constructor body.
    std::unique_ptr<panel::PriceDialogState> price;
    std::unique_ptr<pricing::CurrencyDialogState> currencyDialog;
    panel::ComponentDialogState component;
    std::vector<panel::AdditionalProfileRow> profiles;
    MaterialList constrMats, sashMats, profileMats, furnMats, paneMats;
    std::vector<std::array<QString, 4>> grid;
    std::unique_ptr<panel::ChangeOfSetState> changeOfSet;
    geometry::ModelGeometry model;
    std::unique_ptr<panel::ComponentPlacementState> placement;
    pricing::PriceGroupSettingsState groups;
    std::array<int, 6> discounts{}, markups{};
    QString requisites;
    panel::BarSplitDialogState bars;

    Dialogs() {
        // The four mounting switches have to be set before the state is constructed from s on the
        // line after them.
        panel::PriceDialogSettings s;
        s.separateMontage = true;
        s.montageOnPricing = true;
        s.montageM2 = true;
        s.montageRm = true;
        // The actions are left empty: the test shows the window and measures it but presses
        // nothing in it.
        price = std::make_unique<panel::PriceDialogState>(s, currency, prompt, panel::PriceDialogState::Actions{});
        currencyDialog = std::make_unique<pricing::CurrencyDialogState>(
            currency, rates, true, pricing::CurrencyDialogState::Services{prompt, {}, {}, {}});
        component.depthVisible = true;
        component.dataPanelVisible = true;
        component.chooseButtonVisible = true;
        component.itemText = QStringLiteral("Подоконник ПВХ белый с длинным названием для проверки ширины");
        for (int i = 0; i < 40; ++i)
            profiles.emplace_back(QStringLiteral("Профиль %1").arg(i), 20 + i, QStringLiteral("Описание профиля %1").arg(i));
        // append() hands back the new entry, which is filled in place; the amounts run from 1000
        // to 1059.
        for (int i = 0; i < 60; ++i) {
            matlist& m = constrMats.append();
            m.name = QStringLiteral("Материал профиля с длинным названием %1").arg(i);
            m.amount = 1000 + i;
            m.quantity = 1;
        }
        // The grid gets its heading row of four cells and no data rows.
        grid.push_back({QStringLiteral("№"), QStringLiteral("Стеклопакет"), QStringLiteral("Ширина"),
                        QStringLiteral("Высота")});
        // The lists are passed by address, so this object must stay where it was built: a copied
        // or moved Dialogs would leave these pointers aimed at the old members. Of the five
        // material lists, constrMats alone has entries.
        changeOfSet = std::make_unique<panel::ChangeOfSetState>(
            panel::ChangeOfSetLists{&constrMats, &sashMats, &profileMats, &furnMats, &paneMats, &grid, 0});
        // The model has to be generated before the placement state is constructed from it, and
        // start() runs before a window is opened on that state.
        catalogue::GenerateModel(model, QStringLiteral("1POLPP"));
        placement = std::make_unique<panel::ComponentPlacementState>(model, 2);
        placement->start(QStringLiteral("Москитная сетка рамочная"), false, 3);
        // Six names, matching the six elements of the discounts and markups arrays handed to the
        // same window.
        groups.groupNames = {QStringLiteral("Изделие"), QStringLiteral("Услуги"), QStringLiteral("Комплектующие"),
                             QStringLiteral("Ламинация"), QStringLiteral("Прочее"), QStringLiteral("Доставка")};
        groups.mountingPagesVisible = true;
        for (int i = 0; i < 50; ++i)
            groups.components.push_back({i + 1, QStringLiteral("Комплектующее %1").arg(i), 0.05});
        // Name and number agree in each entry: i = 0 gives "8 мм" with 8.0, i = 19 gives "27 мм"
        // with 27.0.
        for (int i = 0; i < 20; ++i)
            bars.materials.push_back({QStringLiteral("Шпросс декоративный %1 мм").arg(8 + i), double(8 + i)});
        bars.material = 0;
    }
};

} // namespace

TEST(DialogFit, TheConstructionPanelsSmallerDialogsFitTheSmallestScreen) {
    Dialogs d;
    // Factories instead of finished windows: each dialog is built at its turn in the loop and
    // destroyed at the end of that pass, so they do not pile up on the screen. The lambdas capture
    // d by reference, which is why d is declared first.
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>()>>> dialogs{
        {"price dialog", [&] { return std::make_unique<panel::PriceWindow>(*d.price, d.prompt); }},
        {"currency dialog", [&] { return std::make_unique<panel::CurrencyWindow>(*d.currencyDialog); }},
        {"component dialog", [&] { return std::make_unique<panel::TKompF>(d.component); }},
        {"expansion profile dialog", [&] { return std::make_unique<panel::TRasprF>(d.profiles, false); }},
        {"special profile proposal", [&] { return std::make_unique<panel::TPricprF>(d.profiles); }},
        {"change of set",
         [&] { return std::make_unique<panel::TChIntegrF>(*d.changeOfSet, d.prompt, [] {}); }},
        {"component placement",
         [&] { return std::make_unique<panel::TSetStvKomplF>(*d.placement, d.prompt); }},
        {"price group settings",
         [&] {
             return std::make_unique<panel::PriceGroupWindow>(
                 d.groups,
                 pricing::PriceGroupSettingsState::Targets{
                     &d.discounts, &d.markups, &d.requisites, nullptr, {}},
                 d.prompt);
         }},
        {"glazing-bar split", [&] { return std::make_unique<panel::TRasbIn>(d.bars, d.prompt); }},
    };
    // Findings are gathered over all the dialogs and judged once at the end, so one that does not
    // fit does not hide the next.
    QStringList problems;
    for (const auto& [what, make] : dialogs) {
        SCOPED_TRACE(what.toStdString());
        std::unique_ptr<QDialog> dialog = make();
        // A dialog's layout settles when it is shown and its events are processed, so both come
        // before the measuring.
        dialog->show();
        QApplication::processEvents();
        problems << paneltest::fitProblems(*dialog, what);
        // Every page of a dialog with pages fits as well.
        for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) {
                // A tab widget shows just its current page, so each page is brought forward and
                // laid out before it is measured. A dialog without tabs skips this loop, having
                // been measured above.
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                problems << paneltest::fitProblems(*dialog, what + QStringLiteral(", page ") + tabs->tabText(i));
            }
        dialog->hide();
    }
    problems.removeDuplicates();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

int main(int argc, char** argv) {
    // Declared first so that the folder is removed last, after the application is gone. The screen
    // is set up before QApplication because Qt picks its platform and screens while that object is
    // constructed.
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
