#pragma once
// "Изменение открываний": a view of OpeningEditorState with the cell picture, the list of cells,
// the five opening buttons and "Готово".

#include "geometry/openingeditor.h"

#include <QDialog>
#include <QImage>
#include <array>

class QLabel;
class QListWidget;
class QToolButton;

namespace geometry {

class OpeningEditorDialog : public QDialog {
    Q_OBJECT
public:
    OpeningEditorDialog(ModelGeometry& model, QWidget* parent = nullptr);

    OpeningEditorState& state() { return state_; }
    QListWidget* list() const { return list_; }
    QToolButton* button(int n) const { return buttons_.at(static_cast<std::size_t>(n - 1)); }
    const QImage& picture() const { return image_; }
    // True after "Готово" switched the editor to saving.
    bool switchedToSaving() const { return switched_; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void activate();
    void refresh();

    ModelGeometry& model_;
    OpeningEditorState state_;
    QImage image_;
    QLabel* view_ = nullptr;
    QListWidget* list_ = nullptr;
    std::array<QToolButton*, 5> buttons_{};
    bool switched_ = false;
    bool activated_ = false;
};

} // namespace geometry
