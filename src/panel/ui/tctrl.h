#pragma once
// The construction panel's window: eight tabs over a ConstructionPanel, the wizard buttons and
// the summary's actions. It shows the state and calls its actions; errors of an action are shown
// and the window stays usable.

#include "panel/constructionpanel.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QCheckBox;
class QLineEdit;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QPushButton;

namespace panel {

class TCtrl : public QDialog {
    Q_OBJECT
public:
    TCtrl(ConstructionPanel& state, app::Prompt& prompt, QWidget* parent = nullptr);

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
    QLabel *Panel3 = nullptr, *Label12 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLineEdit *Edit9 = nullptr, *Edit10 = nullptr, *Edit1 = nullptr, *Edit12 = nullptr;

    // The order header panels borrowed from the header form.
    void MovePanelsToForm(QWidget* panelA, QWidget* panelB);

    std::function<void()> onPriceDialog; // "Расчет цены"
    std::function<void()> onBuffer;      // "Буфер"

private:
    void run(const std::function<void()>& action);
    void showTab();
    ConstructionPanel& state_;
    app::Prompt& prompt_;
    QWidget* summary_ = nullptr;
    bool filling_ = false;
};

} // namespace panel
