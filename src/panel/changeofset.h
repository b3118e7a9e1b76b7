#pragma once
// The change-of-set dialog ("Изменение комплектации"): after a calculation the user removes
// profiles, hardware items or glazing units from what it produced; OK rebuilds the lists without
// them and the construction is repriced once.

#include "calculation/matlist.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace base {
class Prompt;
}

namespace panel {

// The calculation's lists the dialog works on.
struct ChangeOfSetLists {
    MaterialList* ConstrMatList = nullptr;
    MaterialList* SashMatList = nullptr;
    MaterialList* PMatList = nullptr;
    MaterialList* FurnMatList = nullptr;
    MaterialList* PaneMatList = nullptr; // the glazing units' materials, unit number in `mark`
    std::vector<std::array<QString, 4>>* glazingGrid = nullptr; // SG2: row 0 the header, units from 1
    int glazedCells = 0;                                        // glazing units of the construction
};

enum class ChangeOfSetSource { ConstrMatList = 1, SashMatList, PMatList, FurnMatList, GlazingGrid };

class ChangeOfSetState {
public:
    struct Item {
        int ID = 0;
        ChangeOfSetSource source = ChangeOfSetSource::ConstrMatList;
        int index = 0; // item of the list, or row of the grid
        int page = 1;  // 1 profiles, 2 hardware, 3 glazing units
        QString name;
        double znach = 0; // amount; a glazing unit's number
        double qty = 0;
    };

    explicit ChangeOfSetState(ChangeOfSetLists lists);

    // "Профили", "Фурнитура", "Стеклопакеты".
    void RadioButton1Click(int page);
    int page() const { return page_; }
    // The rows of the current page in their order.
    std::vector<const Item*> visible() const;
    const std::vector<Item>& items() const { return items_; }

    bool confirmDeletion = true; // "Подтверждение на удаление"
    // "Удалить" on visible row `row`; asks first when confirmation is on. False when nothing was deleted.
    bool BitBtn3Click(int row, base::Prompt& prompt);

    // OK: rebuilds the lists and the grid from the remaining rows; `reprice` then runs once.
    void BitBtn1Click(const std::function<void()>& reprice);

private:
    ChangeOfSetLists lists_;
    std::vector<Item> items_;
    int page_ = 1;
};

} // namespace panel
