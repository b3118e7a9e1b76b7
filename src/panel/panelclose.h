#pragma once
// The construction panel as it is being freed: what the program's close hooks read of the closed
// construction and the few things they may still ask of the panel (a position text, a ready date,
// the offer priced into the order's edit slot, the glazing-bar marks). The hooks themselves belong
// to the orders; the panel only calls them.

#include "calculation/matlist.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <vector>

namespace panel {

class ClosingPanel {
public:
    // The closed construction as the panel and its sizes leave it.
    struct Facts {
        int kind = 0;            // the construction kind's item index
        int quantity = 1;
        double pieceArea = 0;    // m² of one piece
        double oe = 0;           // the construction's units
        int modelType = 0;       // 0 rectangle, 3 balcony block, ...
        bool leftWindow = false; // balcony block: "Левое окно" or "Оба окна"
        bool rightWindow = false;
        int height = 0, width = 0; // the sizes form's, mm
        int mullions = 0, shtulps = 0;
    };

    virtual ~ClosingPanel() = default;
    virtual Facts facts() const = 0;
    // The position text ("Позиция").
    virtual void setPositionText(const QString& text) = 0;
    // The order header's ready date.
    virtual void setReadyDate(const QDate& date) = 0;
    // Prices the construction into the order's edit slot of the offer buffer, calculating it first
    // when needed. Throws when it cannot.
    virtual void offerIntoEditSlot() = 0;
    // The construction file as it stands, compressed as orders store it.
    virtual QByteArray storedModel() const = 0;
    // The total material list of the last calculation.
    virtual std::vector<matlist> totalMaterials() const = 0;
    // The construction's components (names as the component list holds them).
    virtual std::vector<QString> componentNames() const = 0;
    // Adds a component row "FIX" carrying the fixed price.
    virtual void addFixComponent(int col) = 0;
    // Every cell of the model gets its glazing-bar mark.
    virtual void markAllCellsWithBars() = 0;
    // The price dialog's six discounts and the six markups in force.
    virtual std::array<int, 6> discounts() const = 0;
    virtual std::array<int, 6> markups() const = 0;
    // The markups the construction file held when it was loaded.
    virtual std::array<int, 6> loadedMarkups() const = 0;
    virtual QString profileSystemName() const = 0;
    virtual QString hardwareName() const = 0;
    virtual QString colourText() const = 0;
};

} // namespace panel
