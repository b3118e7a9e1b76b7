#pragma once
// The glazing units, panels and spare panes of many constructions in one list: production and the
// pane exports collect them construction by construction, merge equal units of an order and read
// the spare panes kept in the leftover pane workbook. The list grows as needed.

#include <QString>
#include <vector>

namespace orders {

struct OrderPane {
    QString name;      // the unit's glass formula, the fill material or the panel's name
    QString barMark;   // empty, or "шпросс" followed by "-" + name per glazing-bar component
    QString orderText; // NONAKL as text
    QString position;  // the construction's position text
    double width = 0;  // mm
    double height = 0; // mm
    bool rectangular = true;
    int orderNumber = 0;
    long long orderId = 0;
    long long constructionId = 0;
    int quantity = 0;   // 0: merged into another entry
    int positionNo = 0; // the construction's number in its order
};

// Which cells of a construction go into the list: plain glass units by default, panels (names
// with the Latin "p") or the cells with "н" that are no glass.
bool PaneCellTaken(const QString& name, bool panels, bool noGlass);

struct PaneGrouping {
    bool neverGroup = false; // CfgNeverGroupGlassUnits
    bool byPosition = false; // CfgNoGroupGlassUnits: units of different positions stay apart
    bool noSort = false;     // CfgNoSortGlassByFormula
};

// Merges equal rectangular units of one order (sizes rounded, also crosswise): the sum ends in
// the last of them, the others keep 0. Then the entries of each order are ordered by name,
// descending, in the places that order's entries hold.
void GroupEqualPanes(std::vector<OrderPane>& panes, const PaneGrouping& grouping);

// The spare panes of the workbook: from row 5 down while column 1 holds a text; name column 1,
// sizes columns 2 and 4, quantity column 5. A missing file gives nullopt (the list stays as it was).
// A damaged workbook raises the workbook's error.
std::vector<OrderPane> ReadLeftoverPanes(const QString& fileName, bool* found = nullptr);
// The stock list of glazing units in the EXTREP folder: ostpanes.xlsx when there is one, else the
// old workbook ostpanes.xls that installations keep.
QString LeftoverPanesFile(const QString& extrepFolder);

} // namespace orders
