#pragma once
// The geometry editor's drawing area and its dialogs: the size entry "Введите размер в мм.", the
// shtulp question "Установка штульпа", and a prompt that shows them. The view maps its pixels to
// model units (3 pixels a unit) and hands every action to LinePlacer.

#include "geometry/editorpicture.h"
#include "geometry/editorprompt.h"
#include "geometry/lineplacer.h"

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QLabel;

namespace components {
class FormPlacement;
}
namespace settings {
class Registry;
}

namespace geometry {

class SizeEntryDialog : public QDialog {
    Q_OBJECT
public:
    // With a placement the window opens where it was left last time.
    SizeEntryDialog(const SizeRequest& request, QWidget* parent = nullptr,
                    const components::FormPlacement* placement = nullptr);
    QLineEdit* edit() const { return edit_; }
    int value() const { return state_.value(); }
    void accept() override;
    void done(int result) override;

private:
    SizeEntryState state_;
    const components::FormPlacement* placement_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

class ShtulpDialog : public QDialog {
    Q_OBJECT
public:
    ShtulpDialog(bool leftPossible, bool rightPossible, QWidget* parent = nullptr);
    ShtulpSide choice() const { return choice_; }

private:
    ShtulpSide choice_ = ShtulpNone;
};

// Answers the editor with the dialogs above and message boxes.
class DialogEditorPrompt : public EditorPrompt {
public:
    // The registry (when given) keeps where the size entry was left.
    explicit DialogEditorPrompt(QWidget* parent, settings::Registry* registry = nullptr,
                                QString programName = QStringLiteral("Ramoset"));
    ~DialogEditorPrompt() override;
    std::optional<int> askSize(const SizeRequest& request) override;
    void error(const QString& message) override;
    ShtulpSide chooseShtulp(const Segment& line, bool leftPossible, bool rightPossible) override;

private:
    QWidget* parent_;
    std::unique_ptr<components::FormPlacement> placement_;
};

class EditorView : public QWidget {
    Q_OBJECT
public:
    EditorView(LinePlacer& placer, EditorPrompt& prompt, QWidget* parent = nullptr);

    // Model point under a pixel of the view, and back.
    Point toModel(QPoint pixel) const;
    QPoint toPixel(Point p) const;
    // The sketch as painted: segments, placed lines in their colour, the candidate.
    QImage sketch() const;

    // The model's picture with profile widths, from whoever can draw it; none: the sketch.
    std::function<std::optional<EditorPicture>()> render;
    // Draws the picture again now (the model or its profiles changed).
    void refreshPicture();
    // The picture shown, when it is current for the model; null: the sketch is shown.
    const EditorPicture* picture() const;

signals:
    void captionChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint origin() const;
    // What the picture was drawn from; a model that changed since shows the sketch until redrawn.
    std::array<int, 5> modelKey() const;

    LinePlacer& placer_;
    EditorPrompt& prompt_;
    QTimer rotate_;
    std::optional<EditorPicture> picture_;
    std::array<int, 5> pictureKey_{};
};

// The editor's tool panel: the line tools and undo. The slanted tool asks its angle; a text that
// is not a whole number keeps the angle it had.
class EditorTools : public QWidget {
    Q_OBJECT
public:
    EditorTools(LinePlacer& placer, QWidget* parent = nullptr);
    // Asks the slanted tool's angle; tests replace it.
    std::function<std::optional<QString>()> askAngle;

signals:
    void changed();

private:
    LinePlacer& placer_;
};

} // namespace geometry
