// The panel's small dialogs and four tabs on screen: a button wired to the wrong result, a dialog
// that closes on a refused value, or a tab whose picture ignores a double click would leave the
// user with a window that does something else than it shows.
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/panelparttabs.h"
#include "panel/ui/pricegroupwindow.h"
#include "panelmodels.h"
#include "platform/settings/registry.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

// Clicks `button` of the next modal dialog once it is shown.
template <typename Dialog> void clickWhenShown(Dialog* dialog, QPushButton* Dialog::*button) {
    QTimer::singleShot(0, dialog, [dialog, button] { (dialog->*button)->click(); });
}

} // namespace

// Without it Enter in "Длина" would close the component dialog with half its values.
TEST(PanelPartWindows, ComponentDialogMovesOnWithEnterAndTakesItsValues) {
    ComponentDialogState d;
    ComponentCatalogueRow row;
    row.NAME = QStringLiteral("Подоконник");
    row.TIP = 1;
    row.MAXL = 6000;
    row.MAXW = 800;
    row.WSIZES = QStringLiteral("200,300");
    ASSERT_FALSE(PrepareComponentDialog(d, row, 1400));
    TKompF dialog(d);
    dialog.show();
    EXPECT_TRUE(dialog.ComboBox1->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.SpinEdit2->isVisibleTo(&dialog));
    dialog.SpinEdit1->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog.SpinEdit1, &enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(QApplication::focusWidget(), dialog.SpinEdit1);
    dialog.SpinEdit1->setValue(1250);
    dialog.ComboBox1->setCurrentIndex(1);
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const AccessoryRow r = ComponentRowFrom(d, row);
    EXPECT_EQ(r.PAR1, 1250);
    EXPECT_EQ(r.PAR2, 300);
}

// Without it "Без изменений" would set profiles, or the length keep the previous line's value.
TEST(PanelPartWindows, ProfileDialogAnswersByItsButtons) {
    std::vector<AdditionalProfileRow> rows{{QStringLiteral("РП 20"), 20, {}},
                                           {QStringLiteral("РП 40"), 40, {}}};
    TRasprF dialog(rows, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Расширительный профиль"));
    EXPECT_EQ(dialog.ComboBoxes[1]->itemText(0), QString()); // lists 2 and 3 start with "none"
    dialog.SpinEdit1->setValue(500);
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.SpinEdit1->value(), 0);
        dialog.ComboBoxes[1]->setCurrentIndex(2);
        dialog.SetButton->click();
    });
    ProfileDialogAnswer a = dialog.ask(1);
    EXPECT_EQ(a.result, ProfileDialogResult::Set);
    EXPECT_EQ(a.items[0], 1);
    EXPECT_EQ(a.items[1], 2);
    clickWhenShown(&dialog, &TRasprF::KeepButton);
    EXPECT_EQ(dialog.ask(-1).result, ProfileDialogResult::Keep);
    clickWhenShown(&dialog, &TRasprF::RemoveButton);
    EXPECT_EQ(dialog.ask(-1).result, ProfileDialogResult::Remove);
    TPricprF special(rows);
    EXPECT_EQ(special.Question->text(), QStringLiteral("Установить спец. профиль?"));
}

// Without it the expansion and special profile dialogs opened where they first opened, however often
// the user moved them aside; and a place left on a larger monitor would open off the screen.
TEST(PanelPartWindows, ProfileDialogsOpenWhereTheyWereLeftAndStayOnTheScreen) {
    std::vector<AdditionalProfileRow> rows{{QStringLiteral("РП 20"), 20, {}}};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.ini"));
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const bool special : {false, true}) {
        SCOPED_TRACE(special);
        const QString key = QStringLiteral("\\Software\\K\\Vov\\") + program +
                            (special ? QStringLiteral("\\TPricprF") : QStringLiteral("\\TRasprF"));
        const QPoint left(special ? 140 : 90, 60);
        {
            settings::Registry registry(file);
            TRasprF dialog(rows, special, nullptr, &registry);
            dialog.show();
            dialog.move(left);
            QApplication::processEvents();
            dialog.close();
        }
        EXPECT_EQ(settings::Registry(file).readInteger(key, QStringLiteral("X")), left.x());
        {
            settings::Registry registry(file); // read again, as the next run of the program would
            TRasprF dialog(rows, special, nullptr, &registry);
            EXPECT_EQ(dialog.pos(), left);
            dialog.show();
            QApplication::processEvents();
            EXPECT_EQ(dialog.pos(), left);
        }
        // Left on a screen that is gone now, and half over the right edge of this one.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const QPoint stored : {QPoint(5000, 4000), QPoint(screen.right() - 60, screen.top() + 40)}) {
            settings::Registry registry(file);
            registry.writeInteger(key, QStringLiteral("X"), stored.x());
            registry.writeInteger(key, QStringLiteral("Y"), stored.y());
            TRasprF dialog(rows, special, nullptr, &registry);
            dialog.show();
            QApplication::processEvents();
            EXPECT_TRUE(screen.contains(dialog.frameGeometry().topLeft()));
            EXPECT_TRUE(screen.contains(dialog.geometry().bottomRight()));
        }
    }
    // A dialog without the settings keeps nothing.
    const QString key = QStringLiteral("\\Software\\K\\Vov\\") + program + QStringLiteral("\\TRasprF");
    const auto before = settings::Registry(file).readInteger(key, QStringLiteral("X"));
    TRasprF plain(rows, false);
    plain.show();
    plain.move(33, 44);
    plain.close();
    EXPECT_EQ(settings::Registry(file).readInteger(key, QStringLiteral("X")), before);
}

// Without it the split dialog would close with no bars, or the manual split lose its material.
TEST(PanelPartWindows, SplitDialogRefusesZeroCountsAndHandsOverManualSplit) {
    RecordingPrompt prompt;
    BarSplitDialogState state;
    BarMaterial m;
    m.NAME = QStringLiteral("шпросс 18мм");
    m.W = 18;
    state.materials = {m};
    {
        TRasbIn dialog(state, prompt);
        dialog.show();
        dialog.BitBtn1->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(prompt.errors.size(), 1);
        dialog.SpinEdit2->setValue(2);
        dialog.RadioButton3->setChecked(true);
        dialog.BitBtn1->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(state.vertical, 2);
        EXPECT_EQ(state.reference, BarReference::Smallest);
    }
    TRasbIn dialog(state, prompt);
    QString name;
    double width = 0;
    dialog.onManualSplit = [&](const QString& n, double w) {
        name = n;
        width = w;
    };
    dialog.show();
    dialog.BitBtn3->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(state.cancelled);
    EXPECT_EQ(name, QStringLiteral("шпросс 18мм"));
    EXPECT_EQ(width, 18);
}

// Without it the change-of-set dialog would delete the wrong row or reprice on Cancel.
TEST(PanelPartWindows, ChangeOfSetDialogDeletesTheCurrentRowAndRepricesOnOk) {
    MaterialList furn;
    for (const char* n : {"Ручка", "Петля"})
        furn.append().name = QString::fromUtf8(n);
    ChangeOfSetLists lists;
    lists.FurnMatList = &furn;
    RecordingPrompt prompt;
    int reprices = 0;
    {
        ChangeOfSetState state(lists);
        TChIntegrF dialog(state, prompt, [&] { ++reprices; });
        dialog.RadioButton2->setChecked(true);
        ASSERT_EQ(dialog.DBGrid1->rowCount(), 2);
        dialog.BitBtn2->click();
        EXPECT_EQ(reprices, 0);
        EXPECT_EQ(furn.count(), 1);
    }
    ChangeOfSetState state(lists);
    TChIntegrF dialog(state, prompt, [&] { ++reprices; });
    dialog.RadioButton2->setChecked(true);
    dialog.DBGrid1->setCurrentCell(1, 0);
    dialog.BitBtn3->click();
    EXPECT_EQ(prompt.questions.last(), QStringLiteral("Подтвердите удаление \"Петля\""));
    EXPECT_EQ(dialog.DBGrid1->rowCount(), 1);
    dialog.BitBtn1->click();
    EXPECT_EQ(reprices, 1);
    ASSERT_EQ(furn.count(), 0);
    EXPECT_EQ(furn[0].name, QStringLiteral("Ручка"));
}

// Without it the placement dialog would accept a sash the component does not fit.
TEST(PanelPartWindows, PlacementDialogPicksByDoubleClickAndRefusesWrongSashes) {
    geometry::ModelGeometry m;
    sashesInARow(m, 120, 100, {50});
    m.OpeningCode[1] = 16;
    m.OpeningCode[2] = 8;
    RecordingPrompt prompt;
    ComponentPlacementState state(m, 2);
    state.start(QStringLiteral("Ручка"), false, 2);
    TSetStvKomplF dialog(state, prompt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Установка Ручка"));
    dialog.show();
    dialog.BitBtn1->click(); // number 1 is a fixed cell
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("На эту створку невозможно установить!")});
    dialog.Image4->onDoubleClick(QPoint(5 + 90, 5 + 50));
    EXPECT_EQ(dialog.SpinEdit1->value(), 2);
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state.number, 2);
}

// Without it a wrong amount would close the settings with half of them applied.
TEST(PanelPartWindows, SettingsDialogStaysOpenOnAWrongAmountAndAppliesOnOk) {
    std::array<int, 6> discounts{}, markups{};
    QString requisites = QStringLiteral("старые");
    pricing::PriceGroupSettingsState state;
    state.FormCreate({QStringLiteral("Изделие"), {}, {}, {}, {}, {}}, discounts, markups, requisites, true, 0,
                     {}, {}, {{1, QStringLiteral("Отлив"), 1}});
    RecordingPrompt prompt;
    PriceGroupWindow dialog(state, {&discounts, &markups, &requisites, nullptr, {}}, prompt);
    dialog.show();
    EXPECT_TRUE(dialog.groups[0]->isVisible());
    EXPECT_FALSE(dialog.groups[2]->isVisible());
    dialog.r[0]->setValue(15);
    dialog.Memo2->setPlainText(QStringLiteral("новые"));
    dialog.Spinedit3->setText(QStringLiteral("двенадцать"));
    dialog.BitBtn1->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(discounts[0], 0);
    EXPECT_EQ(requisites, QStringLiteral("старые"));
    dialog.Spinedit3->setText(QStringLiteral("12,5"));
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(discounts[0], 15);
    EXPECT_EQ(requisites, QStringLiteral("новые"));
}

// Without it the tabs' pictures would not pick, or their buttons run nothing.
TEST(PanelPartWindows, TabsRunThePanelsActions) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.reference.expansions = {{QStringLiteral("РП 20"), 20, {}}};
    int profileDialogs = 0;
    p.services.askAddProfile = [&](bool, const std::vector<AdditionalProfileRow>&, int, const ProfileLine&,
                                   int) {
        ++profileDialogs;
        return ProfileDialogAnswer{ProfileDialogResult::Set, {0, 0, 0}, 0};
    };
    ComponentCatalogueRow sill;
    sill.NAME = QStringLiteral("Подоконник");
    sill.TIP = 1;
    sill.MAXL = 6000;
    p.services.askComponent = [](ComponentDialogState&) { return true; };
    p.make();

    EqualiseTab equalise(*p.panel, p.prompt);
    equalise.shown();
    equalise.Image1->onDoubleClick(QPoint(5 + 20, 5 + 50));
    EXPECT_EQ(p.panel->CellSelected[1], 1);
    EXPECT_TRUE(equalise.SpeedButtons[0]->isChecked()); // the cell opens to the left
    equalise.NormalizeButton->click();                  // one pick only
    EXPECT_EQ(p.prompt.errors.last(), QStringLiteral("Не выбраны створки !"));

    BarsTab bars(*p.panel, p.prompt);
    bars.shown();
    EXPECT_EQ(p.panel->CellSelected[1], 0);
    bars.RasbButton->click(); // no bar materials: nothing happens
    EXPECT_EQ(p.model.ShprossCount, 0);

    AddProfilesTab profiles(*p.panel, p.prompt);
    profiles.RasprButton->click();
    EXPECT_EQ(profileDialogs, 4);
    EXPECT_EQ(p.panel->choices.expansionProfiles.size(), 4u);

    ComponentsTab components(*p.panel, p.prompt);
    EXPECT_EQ(components.DBGrid3->rowCount(), 0);
    p.panel->BitBtn13Click(sill);
    components.refresh();
    ASSERT_EQ(components.DBGrid4->rowCount(), 1);
    components.DBGrid4->setCurrentCell(0, 0);
    components.BitBtn14->click();
    EXPECT_EQ(components.DBGrid4->rowCount(), 0);
}

// Without it the tabs would sit outside the panel window, or opening a tab keep stale picks.
TEST(PanelPartWindows, PlacedTabsFillTheirPlacesAndRunTheirShownHandlers) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.make();
    QTabWidget tabs;
    std::array<QWidget*, kPanelTabCount> places{};
    for (int i = 0; i < kPanelTabCount; ++i) {
        places[std::size_t(i)] = new QWidget;
        new QVBoxLayout(places[std::size_t(i)]);
        tabs.addTab(places[std::size_t(i)], panelTabCaption(PanelTab(i)));
    }
    const PanelPartTabs t = placePanelPartTabs(
        &tabs, [&](PanelTab tab) { return places[std::size_t(tab)]; }, *p.panel, p.prompt);
    EXPECT_EQ(t.equalise->parentWidget(), places[std::size_t(PanelTab::Equalise)]);
    EXPECT_EQ(t.components->parentWidget(), places[std::size_t(PanelTab::Components)]);
    p.panel->CellSelected[1] = 1;
    tabs.setCurrentIndex(int(PanelTab::Equalise));
    EXPECT_EQ(p.panel->CellSelected[1], 0);
    p.panel->CellSelected[2] = 1;
    tabs.setCurrentIndex(int(PanelTab::Bars));
    EXPECT_EQ(p.panel->CellSelected[2], 0);
}

// Before, "Дальше" onto "Доп. профили" asked about the bottom edge before the tab was on screen, and
// no question showed which edge it was about.
TEST(PanelPartWindows, ProfileProposalWaitsForTheTabAndShowsItsEdgeInRed) {
    Panel p;
    sashesInARow(p.model, 120, 100, {50});
    p.model.ThresholdLine = {0, 100, 120, 100, 0}; // the bottom edge
    p.reference.specials = {{QStringLiteral("Подставочный 30"), 30, {}}};
    PanelPartTabs t;
    // The bottom edge's middle (60, 100) in the picture: round(60 x 105 / 160) + 25 = 39 + 25 = 64,
    // round(100 x 105 / 160) + 25 = 66 + 25 = 91.
    const QPoint middle(64, 91);
    int asked = 0;
    QColor atQuestion;
    p.services.markAddProfileLine = [&t](bool special, const ProfileLine& l, bool red) {
        t.addProfiles->markLine(special, l, red);
    };
    p.services.askAddProfile = [&](bool special, const std::vector<AdditionalProfileRow>&, int,
                                   const ProfileLine&, int) {
        ++asked;
        EXPECT_TRUE(special);
        atQuestion = t.addProfiles->Image3->pixmap().toImage().pixelColor(middle);
        return ProfileDialogAnswer{}; // "Без изменений"
    };
    p.make();
    QTabWidget tabs;
    std::array<QWidget*, kPanelTabCount> places{};
    for (int i = 0; i < kPanelTabCount; ++i) {
        places[std::size_t(i)] = new QWidget;
        new QVBoxLayout(places[std::size_t(i)]);
        tabs.addTab(places[std::size_t(i)], panelTabCaption(PanelTab(i)));
    }
    t = placePanelPartTabs(
        &tabs, [&](PanelTab tab) { return places[std::size_t(tab)]; }, *p.panel, p.prompt);

    tabs.setCurrentIndex(int(PanelTab::AddProfiles));
    EXPECT_EQ(asked, 0); // not before the tab is painted
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(atQuestion, QColor(Qt::red));
    EXPECT_EQ(t.addProfiles->Image3->pixmap().toImage().pixelColor(middle), QColor(Qt::black)); // answered

    // Walked past with "Дальше": the tab that was never looked at asks nothing.
    tabs.setCurrentIndex(int(PanelTab::Systems));
    tabs.setCurrentIndex(int(PanelTab::AddProfiles));
    tabs.setCurrentIndex(int(PanelTab::Equalise));
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
}
