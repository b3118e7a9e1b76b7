#pragma once
// Sorting a client dataset from a grid's titles, and the geometry of the buttons painted into the
// titles. Plain functions so that both run without a window.

#include "platform/dataset/dataset.h"

#include <QPoint>
#include <QRect>
#include <array>

namespace components {

// Pictures of the title buttons.
enum TitleButtonKind : int { TbSortUp = 0, TbSortDown = 1, TbSortNone = 2, TbSearch = 3, TbFix = 4 };

// The field(s) a column sorts by: for a lookup field "_X" the field X when the dataset has it,
// for another lookup field its key fields, for any other field its own name.
QString columnSortKey(const dataset::DataSet& ds, const QString& fieldName);
// Whether ";key;" occurs in ";indexFieldNames;".
bool indexContains(const QString& indexFieldNames, const QString& key);

// Result of a click on a title's sort button. Plain click: order by the column, or back to "id" when
// the dataset is already ordered by it. With Ctrl and a non-empty index: the column's key is added
// as a further key unless already part of the index. The current record is found again by its "id".
// A failed index change restores the old index. Returns the index that is in force afterwards.
QString sortByColumn(dataset::DataSet& ds, const QString& fieldName, bool ctrlDown);

// Field the field search uses for a column: a lookup field "_X" searches X when the dataset has it.
QString searchFieldOf(const dataset::DataSet& ds, const QString& fieldName);

// Title buttons sit at a 20-pixel pitch from the right edge of the title, position 1 rightmost; a
// button is shown only when the caption leaves it room.
struct TitleButtons {
    // Title cell as the view gives it; the buttons use it grown by one pixel on each side.
    QRect cell;
    int captionWidth = 0;
    // Button rectangle of position pos (1..3) or an empty rectangle when there is no room.
    QRect buttonRect(int pos) const;
    // Position (1..shown) of the button under the point, edges included; 0 for none.
    int hitTest(QPoint p, int shown = 2) const;
};

// Kinds shown at positions 1..3 for a column: position 1 tells whether the column is in the index.
std::array<int, 3> titleButtonKinds(const dataset::DataSet& ds, const QString& fieldName);

// Height of the title row from the text height of "Wg" in each column's title font.
int titleRowHeight(const std::vector<int>& textHeights);

} // namespace components
