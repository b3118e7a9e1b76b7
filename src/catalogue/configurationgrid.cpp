/*
 * Turns a grid of opening codes into a configuration text, and such a text into a picture.
 * configurationText writes the text; parseTemplate reads it back into rows of cells, and
 * templateGeometry adds sizes in millimetres. templatePictureSize and drawTemplate each parse the
 * text anew and share no state, so drawTemplate must get the size computed for the same text.
 * vivodshablon shows the order: size, image, drawing.
 */
#include "catalogue/configurationgrid.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace catalogue {

// The last seven codes are the first seven behind the prefix D, which parseTemplate reads as the
// door mark. None may end in a digit, because configurationText recognises an empty row by a
// trailing digit.
const QStringList& ConfigurationGrid::codes() {
    static const QStringList list{QStringLiteral("F"),    QStringLiteral("O"),   QStringLiteral("V"),
                                  QStringLiteral("PL"),   QStringLiteral("PP"),  QStringLiteral("POL"),
                                  QStringLiteral("POP"),  QStringLiteral("DF"),  QStringLiteral("DO"),
                                  QStringLiteral("DV"),   QStringLiteral("DPL"), QStringLiteral("DPP"),
                                  QStringLiteral("DPOL"), QStringLiteral("DPOP")};
    return list;
}

// The code is checked before anything is written, so a refused call leaves the grid as it was.
// Corners may come in either order and are pulled to the nearest edge: columns 3 to 9 fill columns
// 3 and 4.
bool ConfigurationGrid::setCells(int left, int top, int right, int bottom, const QString& code) {
    if (!code.isEmpty() && !codes().contains(code))
        return false;
    left = std::clamp(left, 0, ColCount - 1);
    right = std::clamp(right, 0, ColCount - 1);
    top = std::clamp(top, 0, RowCount - 1);
    bottom = std::clamp(bottom, 0, RowCount - 1);
    for (int r = std::min(top, bottom); r <= std::max(top, bottom); ++r)
        for (int c = std::min(left, right); c <= std::max(left, right); ++c)
            cells_[size_t(r)][size_t(c)] = code;
    return true;
}

void ConfigurationGrid::clear() {
    for (auto& row : cells_)
        row.fill(QString());
}

// Blank cells leave no trace, so the text keeps the order of the cells but not their columns. F
// and O in the top row, nothing in the second, V and V in the third and verticalMullions set give
// 1FO2VVI.
QString ConfigurationGrid::configurationText() const {
    QString text;
    int rowNo = 0;
    bool continuous = verticalMullions;
    int previous = 0;
    int nonEmptyRows = 0;
    for (int r = 0; r < RowCount; ++r) {
        const QChar digit = QChar(u'0' + rowNo);
        // A text still ending in the current number means that the previous row added no cell. The
        // number is reused, which keeps the numbering free of gaps.
        if (!(rowNo > 0 && text.endsWith(digit))) {
            ++rowNo;
            text += QChar(u'0' + rowNo);
        }
        int k = 0;
        for (int c = 0; c < ColCount; ++c) {
            const QString& code = cells_[size_t(r)][size_t(c)];
            if (!code.isEmpty()) {
                text += code;
                ++k;
            }
        }
        if (r == RowCount - 1 && k == 0)
            text.chop(1);
        // previous belongs to the last row that had cells, so empty rows in between do not disturb
        // the comparison.
        if (previous > 0 && k > 0 && k != previous)
            continuous = false;
        if (k == 1)
            continuous = false;
        if (k > 0) {
            previous = k;
            ++nonEmptyRows;
        }
    }
    if (nonEmptyRows == 0)
        return {};
    // A single row gets no I, however many cells it has.
    if (nonEmptyRows == 1)
        continuous = false;
    if (continuous && !text.isEmpty())
        text += u'I';
    return text;
}

// Each digit opens a new row whatever its value, and a D stays pending until the next cell takes
// it. 1FDO gives one row with the cells {16, false} and {8, true}.
std::optional<std::vector<std::vector<TemplateCell>>> parseTemplate(const QString& text) {
    std::vector<std::vector<TemplateCell>> rows(1); // row 0: cells before the first digit
    bool door = false;
    int i = 0;
    const int n = int(text.size());
    auto at = [&](int k) { return k < n ? text[k] : QChar(); };
    while (i < n) {
        const QChar ch = text[i];
        if (ch.isDigit()) {
            rows.emplace_back();
            ++i;
            continue;
        }
        int code = 0;
        int len = 1;
        switch (ch.unicode()) {
        case u'I':
            ++i;
            continue;
        case u'D':
            door = true;
            ++i;
            continue;
        case u'F':
            code = 16;
            break;
        case u'O':
            code = 8;
            break;
        case u'V':
            code = 4;
            break;
        // The combined codes are sums of bits, POL = 8 + 1 and POP = 8 + 2, so drawTemplate can
        // draw both symbols of such a cell.
        case u'P':
            if (at(i + 1) == u'L') {
                code = 1;
                len = 2;
            } else if (at(i + 1) == u'P') {
                code = 2;
                len = 2;
            } else if (at(i + 1) == u'O' && at(i + 2) == u'L') {
                code = 9;
                len = 3;
            } else if (at(i + 1) == u'O' && at(i + 2) == u'P') {
                code = 10;
                len = 3;
            } else {
                return std::nullopt;
            }
            break;
        default:
            return std::nullopt;
        }
        rows.back().push_back({code, door});
        door = false;
        i += len;
    }
    // Texts from the grid start with a digit: the leading row is empty and dropped.
    if (rows.front().empty())
        rows.erase(rows.begin());
    // Every remaining row has at least one cell, so the divisions by cell count and total height
    // in drawTemplate never meet a zero.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); }), rows.end());
    if (rows.empty())
        return std::nullopt;
    return rows;
}

int generatorRowHeight(int rowFromBottom) {
    return rowFromBottom == 0 ? 1500 : 700;
}

namespace {

struct TemplateGeometry {
    std::vector<std::vector<TemplateCell>> rows;
    int W = 0;
    int H = 0;
};

std::optional<TemplateGeometry> templateGeometry(const QString& text) {
    auto rows = parseTemplate(text);
    if (!rows)
        return std::nullopt;
    TemplateGeometry g;
    g.rows = std::move(*rows);
    size_t widest = 0;
    for (const auto& r : g.rows)
        widest = std::max(widest, r.size());
    g.W = int(widest) * 700;
    for (int k = 0; k < int(g.rows.size()); ++k)
        g.H += generatorRowHeight(k);
    return g;
}

// In the default rounding mode nearbyint sends halves to the even number, 2.5 to 2 and 3.5 to 4;
// lround then only converts.
int roundPx(double v) {
    return int(std::lround(std::nearbyint(v)));
}

} // namespace

std::optional<QSize> templatePictureSize(const QString& text, int boxWidth, int boxHeight) {
    const auto g = templateGeometry(text);
    if (!g || g->W <= 0 || g->H <= 0)
        return std::nullopt;
    // The longer side of the model takes the smaller box side less 10 pixels. 1FO2VV is 1400 wide
    // and 700 + 1500 = 2200 high; in a box of 110 by 150 it becomes 64 by 100 pixels.
    const int side = std::max(std::min(boxWidth, boxHeight) - 10, 1);
    int width = side;
    int height = side;
    if (g->H < g->W)
        height = roundPx(double(side) * g->H / g->W);
    else
        width = roundPx(double(side) * g->W / g->H);
    return QSize(width, height);
}

void drawTemplate(geometry::Canvas& canvas, const QString& text, QSize picture) {
    const auto g = templateGeometry(text);
    if (!g)
        return;
    const int width = picture.width();
    const int height = picture.height();
    const int bw = width + 10;
    const int bh = height + 10;
    canvas.fill(Qt::white);
    const geometry::CanvasPen solid{Qt::black, 2, Qt::SolidLine};
    canvas.setPen(solid);
    canvas.drawLine({5, 5}, {bw - 4, 5});
    canvas.drawLine({bw - 4, 5}, {bw - 4, bh - 4});
    canvas.drawLine({bw - 4, bh - 4}, {5, bh - 4});
    canvas.drawLine({5, bh - 4}, {5, 5});

    const int rowCount = int(g->rows.size());
    for (int s = 0; s < rowCount; ++s) {
        // Heights are counted from the bottom row; text rows run from the top.
        int above = 0;
        for (int t = 0; t < s; ++t)
            above += generatorRowHeight(rowCount - 1 - t);
        const int own = generatorRowHeight(rowCount - 1 - s);
        // Both edges come from running sums, so neighbouring rows share a pixel line and rounding
        // does not add up. At 100 pixels high, 1FO2VV has its rows at 5 to 37 and 37 to 105.
        const int top = roundPx(double(above) / g->H * height) + 5;
        const int bottom = roundPx(double(above + own) / g->H * height) + 5;
        canvas.setPen(solid);
        canvas.drawLine({5, bottom}, {bw - 5, bottom});
        const auto& cells = g->rows[size_t(s)];
        const int n = int(cells.size());
        for (int v = 1; v <= n; ++v) {
            const TemplateCell& cell = cells[size_t(v - 1)];
            const int left = roundPx(double(width) / n * (v - 1)) + 5;
            const int right = roundPx(double(width) / n * v) + 5;
            canvas.setPen(solid);
            canvas.drawLine({right, top}, {right, bottom});
            const int panel = top + (bottom - top) * 2 / 3;
            if (cell.door)
                canvas.drawLine({left, panel}, {right, panel});
            const int midX = (left + right) / 2;
            if (cell.code == 16) {
                canvas.setPen({Qt::black, 1, Qt::SolidLine});
                auto cross = [&](int cx, int cy) {
                    canvas.drawLine({cx - 5, cy - 5}, {cx + 5, cy + 5});
                    canvas.drawLine({cx + 5, cy - 5}, {cx - 5, cy + 5});
                };
                if (cell.door) {
                    cross(midX, (top + panel) / 2);
                    cross(midX, (panel + bottom) / 2);
                } else {
                    cross(midX, (top + bottom) / 2);
                }
                continue;
            }
            canvas.setPen({Qt::black, 1, Qt::DotLine});
            const int midY = (top + bottom) / 2;
            // Each bit draws two lines that meet at the middle of one side: 1 right, 2 left, 8
            // top, 4 bottom. Code 9 therefore shows the symbols of 8 and 1 together.
            if (cell.code & 1) {
                canvas.drawLine({left, top}, {right, midY});
                canvas.drawLine({right, midY}, {left, bottom});
            }
            if (cell.code & 2) {
                canvas.drawLine({right, top}, {left, midY});
                canvas.drawLine({left, midY}, {right, bottom});
            }
            if (cell.code & 8) {
                canvas.drawLine({left, bottom}, {midX, top});
                canvas.drawLine({midX, top}, {right, bottom});
            }
            if (cell.code & 4) {
                canvas.drawLine({left, top}, {midX, bottom});
                canvas.drawLine({midX, bottom}, {right, top});
            }
        }
    }
}

QImage vivodshablon(const QString& text, int boxWidth, int boxHeight) {
    const auto size = templatePictureSize(text, boxWidth, boxHeight);
    if (!size)
        return {};
    // The 10 extra pixels hold the margin of 5 that drawTemplate adds on each side. A new QImage
    // has undefined pixels, which the white fill there overwrites.
    QImage image(size->width() + 10, size->height() + 10, QImage::Format_RGB32);
    geometry::ImageCanvas canvas(image);
    drawTemplate(canvas, text, *size);
    return image;
}

} // namespace catalogue
