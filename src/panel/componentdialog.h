#pragma once
// Adding a catalogue component to the construction: the component dialog ("Комплектующие") with
// its limits, allowed widths and defaults taken from the catalogue row, and the construction row
// it makes on OK. Components fixed to one sash or pane go through the placement dialog instead.

#include "calculation/panelchoices.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace panel {

// A row of the component catalogue (kompl) as the panel reads it.
struct ComponentCatalogueRow {
    QString NAME, ZDESC, MAT;
    int TIP = 0;
    double MAXW = 0, MAXL = 0;
    double MONT = 0, DEMONT = 0;
    QString SKSSIZE; // a number as text; not every row holds one
    int SKP = 0, TN = 0;
    QString WSIZES;    // allowed widths: "600, 700-900*100"
    QString defvalues; // "length-width-depth-count"
    QString SName1, SName2, SName3;
};

// Components of these kinds are fixed to one sash or pane.
bool placedOnSashOrPane(int tip);

inline constexpr int kMaxAllowedWidths = 1000;

// The allowed widths of WSIZES: single widths and ranges "first-last*step". Elements that are not
// numbers are skipped; a range whose step is 0 or less, or a text giving more than
// kMaxAllowedWidths widths, is refused with the message in `error` and gives no widths.
struct AllowedWidths {
    std::vector<int> widths;
    QString error;
};
AllowedWidths ParseAllowedWidths(const QString& wsizes);

// The up to four defaults of defvalues (length, width, depth, count); a part that is not a number
// stays empty.
std::array<std::optional<int>, 4> ParseDefaultValues(const QString& defvalues);

// The component dialog's controls as the panel sets and reads them.
struct ComponentDialogState {
    QString caption = QStringLiteral("Комплектующие");
    QString itemText; // Panel3: the catalogue name, or the chosen material
    QString lengthLabel = QStringLiteral("Длина"), widthLabel = QStringLiteral("Ширина"),
            depthLabel = QStringLiteral("Глубина");
    bool lengthVisible = true, widthVisible = true, depthVisible = false;
    bool dataPanelVisible = false;    // Panel4
    bool chooseButtonVisible = false; // "Выбрать"
    int chooseTag = 0;                // 0 a material, 1 a glazing type
    int lengthMax = 100000, widthMax = 100000, depthMax = 100000;
    int length = 0, width = 0, depth = 0, count = 1;
    QStringList widthItems; // shown in place of the width field when not empty
    int widthItem = -1;

    bool widthListVisible() const { return !widthItems.isEmpty(); }
};

// Prepares the dialog for a catalogue row; `defaultLength` is the construction's width in mm.
// Returns the refusal message of a bad width list (the dialog then is not shown).
std::optional<QString> PrepareComponentDialog(ComponentDialogState& d, const ComponentCatalogueRow& row,
                                              int defaultLength);

// The construction row made from the dialog on OK.
AccessoryRow ComponentRowFrom(const ComponentDialogState& d, const ComponentCatalogueRow& row);

// The row of a component placed on sash or pane `place` (with the dialog's extra value).
AccessoryRow PlacedComponentRow(const ComponentCatalogueRow& row, int place, std::optional<int> extra);

// Whether the placement dialog shows its extra field: (SKSSIZE div 10) mod 10 is 1.
bool placementExtraVisible(const ComponentCatalogueRow& row);

} // namespace panel
