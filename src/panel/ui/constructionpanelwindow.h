#pragma once
// The construction panel's window: eight tabs over a ConstructionPanel, the wizard buttons and
// the summary's actions. It shows the state and calls its actions; errors of an action are shown
// and the window stays usable.

#include "panel/constructionpanel.h"

#include <QDialog>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QCheckBox;
class QLineEdit;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QPushButton;

namespace panel {

class ConstructionPanelWindow : public QDialog {
    Q_OBJECT
public:
    ConstructionPanelWindow(ConstructionPanel& state, base::Prompt& prompt, QWidget* parent = nullptr);

    // Shows the state's values again (after an action or a load).
    void refresh();

    QTabWidget* PageControl1 = nullptr;
    QPushButton *BitBtn20 = nullptr, *BitBtn19 = nullptr, *BitBtn2 = nullptr; // "Назад", "Дальше", "Выход"
    QPushButton *BitBtn11 = nullptr, *CPButton = nullptr,
                *BitBtn8 = nullptr; // "Чертёж", "Расчет цены", "Буфер"
    QComboBox *ComboBox1 = nullptr, *ComboBox7 = nullptr, *ComboBox5 = nullptr, *ComboBox9 = nullptr,
              *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr, *ComboBox8 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QTableWidget* DBGrid2 = nullptr;
    QTableWidget *ProfSysGrid = nullptr, *FurnGrid = nullptr; // the "Системы" tab
    QListWidget* ll1 = nullptr;                                // articles of the current profile row
    QMenu* PopupMenu1 = nullptr;                               // every glazing unit type
    QLabel *Panel3 = nullptr, *Label12 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLineEdit *Edit9 = nullptr, *Edit10 = nullptr, *Edit1 = nullptr, *Edit12 = nullptr;
    QLineEdit *ProfNameEdit = nullptr, *FurnEdit = nullptr; // read-only system and hardware of "Итог"
    QAction *SaveToBmpA = nullptr, *SaveToFileA = nullptr, *ChIntegrA = nullptr, *ChOpenTypes = nullptr,
            *CurrencyA = nullptr, *SettingsA = nullptr;

    // The order header panels borrowed from the header form.
    void MovePanelsToForm(QWidget* panelA, QWidget* panelB);
    // Where a tab's own widgets go: the additional profiles, the openings and equalisation, the
    // glazing-bar split and the components fill these; the summary's results go into Summary.
    QWidget* tabPlace(PanelTab tab) const;

    std::function<void()> onPriceDialog;    // "Расчет цены"
    std::function<void()> onBuffer;         // "Буфер"
    std::function<void()> onSaveToFile;     // "Сохранить конструкцию"
    std::function<void()> onSaveToBmp;      // "Сохранить рисунок"
    std::function<void()> onChangeSet;      // "Изменить комплектацию"
    std::function<void()> onChangeOpenings; // "Изменить открывания"
    std::function<void()> onCurrency;       // the main window's "Валюта"
    std::function<void()> onSettings;       // the main window's "Настройки"
    // Runs after every action and refresh, so that the owner shows what the action produced.
    std::function<void()> afterAction;

    // Runs an action with its errors shown, then refreshes.
    void run(const std::function<void()>& action);

private:
    void showTab();
    void buildMenu(QLayout* top);
    void refreshArticles();
    ConstructionPanel& state_;
    base::Prompt& prompt_;
    QWidget* summary_ = nullptr;
    std::array<QWidget*, kPanelTabCount> places_{};
    bool filling_ = false;
};

} // namespace panel
