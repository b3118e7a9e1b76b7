#pragma once
// The production window's values, kept under the current user's key of the client as decimal
// texts ("0"/"1" for flags), read when the window opens and written when it closes. The kerf,
// the smallest usable leftover and the forbidden waste band are ours: the original left them to
// its outside optimiser.

#include "profilecutting.h"

#include <QString>
#include <QStringList>

namespace settings {
class Registry;
}

namespace orders {

struct ProductionSettings {
    int CellCount = 25;    // "Количество ячеек"
    int DeltaCells = 2;    // "+/-  ячейки"
    bool ParOpt = false;   // "рез в два профиля"
    bool MarkOffers = false; // "пометить обработку"
    bool UseStock = false; // "использовать остатки"
    bool MakeStock = false; // "сформировать остатки"
    int DeltaStock = 100;  // "Шаг обрезков", 1..10000
    int CutKerf = 4;       // "Толщина реза", mm
    int MinStock = 300;    // "Мин. остаток", mm, at least one step
    int WasteBandFrom = 0; // "Запрещённые отходы от"
    int WasteBandTo = 0;   // "до"

    CuttingSettings cutting() const;
};

QString productionKey(int clientNumber);
// Reads what is stored; a value that is not a whole number keeps its default and is named in
// the returned messages (one per value), so the window can say so.
QStringList LoadProductionSettings(ProductionSettings& s, const settings::Registry& registry, int clientNumber);
void SaveProductionSettings(const ProductionSettings& s, settings::Registry& registry, int clientNumber);

} // namespace orders
