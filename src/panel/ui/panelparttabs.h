#pragma once
// Four tabs of the construction panel as standalone widgets: "Доп. профили", "Уравнять",
// "Шпроссы" and "Комплектующие". Each shows the panel's state and runs its actions; an action's
// error is shown and the tab stays usable. The panel window calls shown() when the tab is opened.

#include "panel/constructionpanel.h"
#include "panel/ui/panelpartdialogs.h"

#include <QWidget>
#include <functional>

class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace panel {

// Runs a panel action and shows what it raises; false when it failed.
bool runPanelAction(base::Prompt& prompt, const std::function<void()>& action);

class AddProfilesTab : public QWidget {
    Q_OBJECT
public:
    AddProfilesTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent = nullptr);
    void shown();   // TabSheet4Show
    void Vvedris(); // redraws both pictures
    // The line a question is about, drawn in red on its picture (black again once answered).
    void markLine(bool special, const ProfileLine& line, bool red);

    QLabel *Image2 = nullptr, *Image3 = nullptr;
    QPushButton *RasprButton = nullptr, *PricPrButton = nullptr; // "Расширительный", "Спец. профиль"

private:
    ConstructionPanel& panel_;
    base::Prompt& prompt_;
};

class EqualiseTab : public QWidget {
    Q_OBJECT
public:
    EqualiseTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent = nullptr);
    void shown(); // TabSheet5Show
    void redraw();

    CellPictureLabel* Image1 = nullptr;
    QWidget* OpeningPanel = nullptr; // the hidden opening buttons
    std::array<QToolButton*, 6> SpeedButtons{};
    QPushButton* NormalizeButton = nullptr; // "Уравнять"

private:
    ConstructionPanel& panel_;
    base::Prompt& prompt_;
};

class BarsTab : public QWidget {
    Q_OBJECT
public:
    BarsTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent = nullptr);
    void shown(); // TabSheet8Show
    void redraw();

    CellPictureLabel* Image4 = nullptr;
    QPushButton *RasbButton = nullptr, *CancelBarsButton = nullptr; // "Разбить", "Отменить все шпроссы"

private:
    ConstructionPanel& panel_;
    base::Prompt& prompt_;
};

class ComponentsTab : public QWidget {
    Q_OBJECT
public:
    ComponentsTab(ConstructionPanel& panel, base::Prompt& prompt, QWidget* parent = nullptr);
    void shown(); // reads the catalogue of the chosen system
    void refresh();

    QTableWidget *DBGrid3 = nullptr, *DBGrid4 = nullptr;  // catalogue, the construction's components
    QPushButton *BitBtn13 = nullptr, *BitBtn14 = nullptr; // "Добавить", "Удалить"

private:
    ConstructionPanel& panel_;
    base::Prompt& prompt_;
    std::vector<ComponentCatalogueRow> catalogue_;
};

// The four tabs placed into the panel window: `place` gives the widget (with a layout) each tab's
// content goes into; a tab's shown() runs when `tabs` switches to it.
struct PanelPartTabs {
    AddProfilesTab* addProfiles = nullptr;
    EqualiseTab* equalise = nullptr;
    BarsTab* bars = nullptr;
    ComponentsTab* components = nullptr;
    // Redraws every tab after the construction changed elsewhere.
    void refresh();
};
PanelPartTabs placePanelPartTabs(QTabWidget* tabs, const std::function<QWidget*(PanelTab)>& place,
                                 ConstructionPanel& panel, base::Prompt& prompt);

} // namespace panel
