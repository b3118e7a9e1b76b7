/*
 * Lets the user change the opening code of each model cell through five toggle buttons, and paints
 * the current cell with its symbols. Selecting, spinning and double clicking go through poschange,
 * which writes the buttons into OpeningCode for the cell being left and then loads the cell being
 * entered. A click changes only the button state, so an edit reaches the model at the next
 * poschange, which done also runs. FormActivate has to come first, because it fills the list that
 * select checks its index against. Where the canvas is passed as a pointer it may be null: the
 * state changes in the same way and nothing is painted.
 */
#include "geometry/openingeditor.h"

#include "geometry/arcdrawing.h"
#include "geometry/geometrykernel.h"
#include "geometry/polygonregion.h"

#include <algorithm>

namespace geometry {

namespace {

// Three pixels per model unit plus a margin of 5: x = 160 lands on pixel 485. Drawing and hit
// testing share this mapping, so they have to change together.
QPoint pixel(double x, double y) {
    return {RoundToInt(x * 3 + 5), RoundToInt(y * 3 + 5)};
}

} // namespace

OpeningEditorState::OpeningEditorState(ModelGeometry& m) : m_(m) {}

void OpeningEditorState::FormActivate(Canvas* canvas) {
    // The buttons hold no cell yet: storing them would overwrite the code of the cell left current
    // by the cell finder.
    m_.CurrentCell = 0;
    items_.clear();
    for (int c = 1; c <= m_.ModelCellCount; ++c) {
        items_ << QStringLiteral("Стеклопакет №") + QString::number(c);
    }
    // Visiting each cell paints it once; poschange repaints the cell just left in black, so only
    // the last one is still red after the loop. Each visit also writes back the code it loaded,
    // reduced to the five button bits.
    for (int i = 0; i < items_.size(); ++i) {
        select(i, canvas);
    }
    // Moves the highlight to cell 1. With an empty list select refuses and CurrentCell stays 0.
    select(0, canvas);
}

bool OpeningEditorState::select(int index, Canvas* canvas) {
    if (index < 0 || index >= items_.size()) {
        return false;
    }
    selected_ = index;
    poschange(canvas);
    return true;
}

// Button b + 1 carries bit b: buttons 1 and 4 down give 1 + 8 = 9.
int OpeningEditorState::buttonCode() const {
    int code = 0;
    for (int b = 0; b < 5; ++b) {
        code += down_[static_cast<std::size_t>(b)] ? 1 << b : 0;
    }
    return code;
}

void OpeningEditorState::loadButtons(int cell) {
    fixedEnabled_ = m_.FixedAllowed[cell] == 1;
    const int code = m_.OpeningCode[cell];
    for (int b = 0; b < 5; ++b) {
        down_[static_cast<std::size_t>(b)] = (code & (1 << b)) != 0;
    }
}

void OpeningEditorState::poschange(Canvas* canvas) {
    // The black repaint has to happen before loadButtons, because RisovSost reads CurrentCell and
    // the buttons, which still describe the cell being left.
    if (m_.CurrentCell != 0) {
        if (canvas) {
            RisovSost(*canvas, Qt::black);
        }
        m_.OpeningCode[m_.CurrentCell] = static_cast<byte>(buttonCode());
    }
    if (selected_ < 0) {
        m_.CurrentCell = 0;
        return;
    }
    m_.CurrentCell = selected_ + 1;
    loadButtons(m_.CurrentCell);
    if (canvas) {
        RisovSost(*canvas, QColor(255, 0, 0));
    }
}

void OpeningEditorState::click(int button, Canvas* canvas) {
    if (button < 1 || button > 5 || !enabled(button)) {
        return;
    }
    auto& state = down_[static_cast<std::size_t>(button - 1)];
    state = !state;
    if (button == FixedButton) {
        if (state) {
            std::fill(down_.begin(), down_.begin() + 4, false);
        }
    } else {
        if (state) {
            // 1 and 2 share a group, so do 4 and 8.
            const int partner = button % 2 == 1 ? button + 1 : button - 1;
            // Button 3 is odd, so its partner is 4; button 4 gives 3.
            down_[static_cast<std::size_t>(partner - 1)] = false;
        }
        // Both pressing and releasing an opening button lift the fixed one.
        down_[FixedButton - 1] = false;
        // A cell that may not be fixed always opens.
        if (!fixedEnabled_ && std::none_of(down_.begin(), down_.begin() + 4, [](bool d) { return d; })) {
            // If button 1 is the only one down, releasing it presses it again and the code stays
            // 1.
            down_[0] = true;
        }
    }
    if (canvas && m_.CurrentCell != 0) {
        RisovSost(*canvas, QColor(255, 0, 0));
    }
}

void OpeningEditorState::SpinUp(Canvas* canvas) {
    // At either end of the list the index stays put but poschange still runs, so edited buttons
    // are stored even then.
    if (selected_ > 0) {
        --selected_;
    }
    poschange(canvas);
}

void OpeningEditorState::SpinDown(Canvas* canvas) {
    if (selected_ + 1 < items_.size()) {
        ++selected_;
    }
    poschange(canvas);
}

void OpeningEditorState::doubleClickAt(QPoint at, Canvas* canvas) {
    for (int c = 1; c <= m_.ModelCellCount; ++c) {
        std::vector<QPoint> polygon;
        const int n = ContourVertexCount(m_, c);
        for (int k = 0; k < n; ++k) {
            if (const auto p = ContourVertex(m_, c, k)) {
                polygon.push_back(pixel(p->X, p->Y)); // the cells as they are drawn
            }
        }
        // The polygon holds only vertices, so an arc edge counts as its chord. When several cells
        // contain the point, the highest numbered one stays current.
        if (PolygonRegion(polygon).contains(at)) {
            select(c - 1, canvas);
        }
    }
}

bool OpeningEditorState::done(Canvas* canvas) {
    poschange(canvas);
    // poschange has just painted the cell in the highlight colour; black leaves the finished
    // picture without a highlight.
    if (canvas && m_.CurrentCell != 0) {
        RisovSost(*canvas, Qt::black);
    }
    if (m_.EditorMode == 0) {
        m_.EditorMode = 2;
        return true;
    }
    return false;
}

void OpeningEditorState::closedWithoutOk() {
    if (m_.EditorMode != 1) {
        m_.SizesCancelled = 1;
        m_.EditorMode = 1;
    }
}

void OpeningEditorState::RisovSost(Canvas& canvas, const QColor& colour) const {
    const int cell = m_.CurrentCell;
    const int n = ContourVertexCount(m_, cell);
    if (cell == 0 || n < 2) {
        return;
    }
    std::vector<Point> v;
    for (int k = 0; k < n; ++k) {
        const auto p = ContourVertex(m_, cell, k);
        if (!p) {
            // One unreadable vertex cancels the whole drawing, so no partial contour appears.
            return;
        }
        v.push_back(*p);
    }
    const QStringList& arcs = m_.ContourArcs[cell];
    // A missing or unreadable radius counts as 0, a straight edge.
    const auto radius = [&arcs](int k) { return k < arcs.size() ? ContourValue(arcs[k]).value_or(0) : 0.0; };
    const int corners = n - 1; // the closing vertex repeats the first
    Point centre;
    for (int k = 0; k < corners; ++k) {
        centre.X += v[static_cast<std::size_t>(k)].X / corners;
        centre.Y += v[static_cast<std::size_t>(k)].Y / corners;
    }
    if (corners == 2) {
        // Two corners joined by arcs: the centre moves into the bulge.
        for (int k = 0; k < corners; ++k) {
            // An edge running left to right with a negative radius gives r = -1 and d = -1, so the
            // centre rises by 20 / 3 units, which is 20 pixels.
            const double r = radius(k) >= 0 ? 1 : -1;
            const double d =
                v[static_cast<std::size_t>(k + 1)].X >= v[static_cast<std::size_t>(k)].X ? -1 : 1;
            centre.Y -= 20.0 / 3 * r * d;
        }
    }
    const auto pen = [&canvas](const QColor& c, int width, Qt::PenStyle style) {
        canvas.setPen({c, width, style});
    };
    const QColor off = Qt::white;
    const QPoint c = pixel(centre.X, centre.Y);
    if (fixedEnabled_) {
        // Released symbols are drawn in white instead of being skipped, which wipes the strokes
        // left from an earlier button state.
        pen(down_[4] ? colour : off, 1, Qt::DotLine);
        canvas.drawLine({c.x() - 10, c.y()}, {c.x() + 10, c.y()});
        canvas.drawLine({c.x(), c.y() - 10}, {c.x(), c.y() + 10});
    }
    Box box{v[0].X, v[0].Y, v[0].X, v[0].Y};
    for (const Point& p : v) {
        box = {std::min(box.MinX, p.X), std::min(box.MinY, p.Y), std::max(box.MaxX, p.X),
               std::max(box.MaxY, p.Y)};
    }
    // Symbols fill the bounding box only where the cell is known to be rectangular; elsewhere they
    // get a 40 unit square around the centre.
    if (!(m_.ModelType == 0 || m_.ModelType == 3 || m_.CellIsOrthogonal[cell] == 1)) {
        box = {centre.X - 20, centre.Y - 20, centre.X + 20, centre.Y + 20};
    }
    const double midX = (box.MinX + box.MaxX) / 2, midY = (box.MinY + box.MaxY) / 2;
    // `b` is the apex of the symbol, `a` and `e` the ends of its base: turn left has its base on
    // the left edge and its apex in the middle of the right one.
    const auto symbol = [&](bool on, Point a, Point b, Point e) {
        pen(on ? colour : off, 1, Qt::DotLine);
        canvas.drawLine(pixel(a.X, a.Y), pixel(b.X, b.Y));
        canvas.drawLine(pixel(b.X, b.Y), pixel(e.X, e.Y));
    };
    symbol(down_[0], {box.MinX, box.MinY}, {box.MaxX, midY}, {box.MinX, box.MaxY});
    symbol(down_[1], {box.MaxX, box.MinY}, {box.MinX, midY}, {box.MaxX, box.MaxY});
    symbol(down_[2], {box.MinX, box.MinY}, {midX, box.MaxY}, {box.MaxX, box.MinY});
    symbol(down_[3], {box.MinX, box.MaxY}, {midX, box.MinY}, {box.MaxX, box.MaxY});
    // The contour comes last, so it covers white strokes that end on its edges.
    pen(colour, 2, Qt::SolidLine);
    for (int k = 0; k + 1 < n; ++k) {
        const Point a = v[static_cast<std::size_t>(k)], b = v[static_cast<std::size_t>(k + 1)];
        const double r = radius(k);
        if (r == 0) {
            canvas.drawLine(pixel(a.X, a.Y), pixel(b.X, b.Y));
        } else {
            // The radius needs the same factor 3 as the coordinates, but not the margin.
            DrawElipse(canvas, a.X * 3 + 5, a.Y * 3 + 5, b.X * 3 + 5, b.Y * 3 + 5, r * 3);
        }
    }
}

} // namespace geometry
