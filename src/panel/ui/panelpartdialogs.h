#pragma once
// The construction panel's small dialogs: components ("Комплектующие"), expansion and special
// profiles, the glazing-bar split ("Параметры разбивки"), the change of set ("Изменение
// комплектации") and the component placement ("Установка ..."). Each shows its state object and
// calls its methods; what the panel does with the answers is the panel's.

#include "panel/constructionpanel.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace data {
class TDM;
}
namespace settings {
class Registry;
}

namespace panel {

// A picture that reports double clicks in its own pixels.
class CellPictureLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void(QPoint)> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The cells of the model with their opening marks, picked cells in red; with `bars` the glazing
// bars and the straight model lines as well.
QImage drawCellPicture(const geometry::ModelGeometry& m, const CellPicks& picks, bool bars);

class TKompF : public QDialog {
    Q_OBJECT
public:
    // `choose` picks a material (tag 0) or a glazing type (tag 1); nullopt when nothing was picked.
    TKompF(ComponentDialogState& state, std::function<std::optional<QString>(int tag)> choose = {},
           QWidget* parent = nullptr);

    QLabel *Panel3 = nullptr, *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *SpinEdit3 = nullptr, *SpinEdit4 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QWidget* Panel4 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr; // OK, "Отмена", "Выбрать"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take();
    ComponentDialogState& state_;
    std::function<std::optional<QString>(int)> choose_;
};

// "Расширительный профиль"; with `special` the special profile dialog "Спец. профиль".
class TRasprF : public QDialog {
    Q_OBJECT
public:
    // With a registry the dialog opens where the user left it last time.
    TRasprF(const std::vector<AdditionalProfileRow>& rows, bool special, QWidget* parent = nullptr,
            settings::Registry* registry = nullptr);

    // Shows the dialog modally with list 1 preset to `preset`; the answer of the pressed button.
    ProfileDialogAnswer ask(int preset);

    std::array<QComboBox*, 3> ComboBoxes{};
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Question = nullptr;
    QPushButton *SetButton = nullptr, *RemoveButton = nullptr, *KeepButton = nullptr;

private:
    ProfileDialogResult result_ = ProfileDialogResult::Keep;
};

class TPricprF : public TRasprF {
    Q_OBJECT
public:
    explicit TPricprF(const std::vector<AdditionalProfileRow>& rows, QWidget* parent = nullptr,
                      settings::Registry* registry = nullptr)
        : TRasprF(rows, true, parent, registry) {}
};

class TRasbIn : public QDialog {
    Q_OBJECT
public:
    TRasbIn(BarSplitDialogState& state, base::Prompt& prompt, QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr; // OK, "Отмена", "Ручная разбивка"
    // "Ручная разбивка": the chosen material's name and width for the editor's manual bars.
    std::function<void(const QString& name, double width)> onManualSplit;

private:
    void take();
    BarSplitDialogState& state_;
    base::Prompt& prompt_;
};

class TChIntegrF : public QDialog {
    Q_OBJECT
public:
    TChIntegrF(ChangeOfSetState& state, base::Prompt& prompt, std::function<void()> reprice,
               QWidget* parent = nullptr);

    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Подтверждение на удаление"
    QPushButton *BitBtn3 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr; // "Удалить", OK, Cancel

    void refresh();

private:
    ChangeOfSetState& state_;
    base::Prompt& prompt_;
    std::function<void()> reprice_;
};

class TSetStvKomplF : public QDialog {
    Q_OBJECT
public:
    TSetStvKomplF(ComponentPlacementState& state, base::Prompt& prompt, QWidget* parent = nullptr);

    CellPictureLabel* Image4 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

private:
    ComponentPlacementState& state_;
    base::Prompt& prompt_;
};

// The component dialog's "Выбрать" over the client data module: a material of the store's goods
// (tag 0) or a glazing type (tag 1), picked from their names.
std::function<std::optional<QString>(int tag)> chooseFromReference(data::TDM& dm,
                                                                   std::function<QWidget*()> parent);

// Puts the dialogs above behind the panel's services. `parent` gives the window they open over;
// `choose` is the component dialog's picker; `manualSplit` runs when the split dialog hands over
// to the editor's manual bars.
void installPanelPartDialogs(ConstructionPanel::Services& services, base::Prompt& prompt,
                             std::function<QWidget*()> parent,
                             std::function<std::optional<QString>(int tag)> choose = {},
                             std::function<void(const QString&, double)> manualSplit = {},
                             settings::Registry* registry = nullptr);

} // namespace panel
