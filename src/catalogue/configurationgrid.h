#pragma once
// The small grid in which the user composes a standard model cell by cell, the configuration
// text it stands for, and the template picture of a configuration text.

#include "geometry/canvas.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace catalogue {

class ConfigurationGrid {
public:
    static constexpr int ColCount = 5;
    static constexpr int RowCount = 4;

    // The codes a cell can hold, without the empty one.
    static const QStringList& codes();

    const QString& cell(int col, int row) const { return cells_[size_t(row)][size_t(col)]; }
    // Writes `code` (empty clears) into every cell of the rectangle; unknown codes are refused.
    bool setCells(int left, int top, int right, int bottom, const QString& code);
    void clear();

    bool verticalMullions = false; // "вертикальные" chosen under "Цельные импоста при создании:"

    // The configuration text: only rows with cells, numbered from 1, "I" for continuous vertical
    // mullions when every non-empty row has the same number of cells (more than one).
    QString configurationText() const;

private:
    std::array<std::array<QString, ColCount>, RowCount> cells_;
};

// One cell of a parsed configuration text.
struct TemplateCell {
    int code = 0; // opening code: 16 fixed, 8 tilt, 4 "V", 1/2 turn, 9/10 tilt-turn
    bool door = false;
};

// The rows of a configuration text from the top; nullopt for a text outside the grammar.
std::optional<std::vector<std::vector<TemplateCell>>> parseTemplate(const QString& text);

// Row heights in millimetres counted from the bottom row.
int generatorRowHeight(int rowFromBottom);

// Draws the template picture of `text` for a picture box of `boxWidth` x `boxHeight`. Returns
// the picture size, or nullopt (nothing drawn) when the text is not a configuration text.
std::optional<QSize> templatePictureSize(const QString& text, int boxWidth, int boxHeight);
void drawTemplate(geometry::Canvas& canvas, const QString& text, QSize picture);
// The picture as an image; a null image for a text outside the grammar.
QImage vivodshablon(const QString& text, int boxWidth, int boxHeight);

} // namespace catalogue
