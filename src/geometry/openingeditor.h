#pragma once
// State of "Изменение открываний": the list of cells, the current cell and the five toggle
// buttons whose sum is the cell's opening code (1 turn left, 2 turn right, 4 bottom-hung symbol,
// 8 tilt, 16 fixed). The window shows this state and paints it through a canvas.

#include "geometry/canvas.h"
#include "geometry/modelgeometry.h"

#include <QColor>
#include <QPoint>
#include <QStringList>
#include <array>

namespace geometry {

class OpeningEditorState {
public:
    // Buttons: 1..4 the opening bits (1 and 2 exclude each other, so do 4 and 8), 5 fixed.
    static constexpr int FixedButton = 5;

    explicit OpeningEditorState(ModelGeometry& m);

    // Fills the list, draws every cell and makes cell 1 current.
    void FormActivate(Canvas* canvas);
    QStringList items() const { return items_; }
    int selectedIndex() const { return selected_; }
    // Selects a list item and runs poschange; false for an index outside the list.
    bool select(int index, Canvas* canvas);
    // Stores the current cell's code from the buttons and loads the selected cell.
    void poschange(Canvas* canvas);

    bool down(int button) const { return down_.at(static_cast<std::size_t>(button - 1)); }
    bool enabled(int button) const { return button == FixedButton ? fixedEnabled_ : true; }
    // A click on a button (disabled buttons ignore it).
    void click(int button, Canvas* canvas);
    // The code the buttons show now.
    int buttonCode() const;

    void SpinUp(Canvas* canvas);
    void SpinDown(Canvas* canvas);
    // Double click on the picture: every cell under the point becomes current in turn.
    void doubleClickAt(QPoint pixel, Canvas* canvas);

    // "Готово": stores the current cell. Returns true when the editor switches from drawing to
    // saving (its main button becomes "Сохранить").
    bool done(Canvas* canvas);
    // Closing without "Готово" abandons a model that is not being calculated.
    void closedWithoutOk();

    // Draws the current cell with its symbols in `colour`.
    void RisovSost(Canvas& canvas, const QColor& colour) const;

private:
    void loadButtons(int cell);

    ModelGeometry& m_;
    QStringList items_;
    int selected_ = -1;
    std::array<bool, 5> down_{};
    bool fixedEnabled_ = true;
};

} // namespace geometry
