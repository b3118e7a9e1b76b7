#pragma once
// Pieces every action of the order browser shares: the messages, the bulk-run frame that keeps the
// window's panels disabled only while an action runs, and the walk over the selected orders.

#include "components/bookmarklist.h"
#include "platform/dataset/dataset.h"

#include <QString>
#include <functional>

namespace orders {

inline const QString kNoOrder = QStringLiteral("Заказ не выбран!");
inline const QString kNoConstruction = QStringLiteral("Конструкция не выбрана!");
inline const QString kConstructionGone = QStringLiteral("Конструкция не найдена: возможно, ее удалил другой пользователь.");
inline const QString kDone = QStringLiteral("Завершено.");
inline const QString kNothingSelected = QStringLiteral("Не выбрано ни одного заказа!");

// Switches the window's panels (Panel1 and Panel2); the window sets it, tests watch it.
using PanelSwitch = std::function<void(bool enabled)>;

// Disables the panels for its lifetime; they come back also when the action fails.
class PanelsOff {
public:
    explicit PanelsOff(const PanelSwitch& sw) : sw_(sw) {
        if (sw_)
            sw_(false);
    }
    ~PanelsOff() {
        if (sw_)
            sw_(true);
    }
    PanelsOff(const PanelsOff&) = delete;
    PanelsOff& operator=(const PanelsOff&) = delete;

private:
    const PanelSwitch& sw_;
};

// Keeps the data-change handler of a dataset detached for its lifetime, so that a walk over the
// orders does not re-read the constructions of every row; `after` runs once when it ends.
class DataChangeDetached {
public:
    DataChangeDetached(dataset::DataSet& ds, std::function<void()> after = {})
        : ds_(ds), saved_(std::move(ds.onDataChange)), after_(std::move(after)) {
        ds_.onDataChange = nullptr;
    }
    ~DataChangeDetached() {
        ds_.onDataChange = std::move(saved_);
        if (after_) {
            try {
                after_();
            } catch (...) {
                // The walk's own failure, if any, is the one the user sees.
            }
        }
    }
    DataChangeDetached(const DataChangeDetached&) = delete;
    DataChangeDetached& operator=(const DataChangeDetached&) = delete;

private:
    dataset::DataSet& ds_;
    std::function<void(dataset::DataSet&, const dataset::Field*)> saved_;
    std::function<void()> after_;
};

// Goes to each selected row in selection order and runs `step` there. Rows that disappeared since
// they were selected are skipped.
inline void forEachSelected(dataset::DataSet& ds, const components::TBookmarkList& selection,
                            const std::function<void()>& step) {
    for (int i = 0; i < selection.GetCount(); ++i) {
        if (!ds.gotoBookmark(selection.GetItem(i)))
            continue;
        step();
    }
}

// The order's ID, or 0 without a row.
long long currentOrderId(const dataset::DataSet& ds);

} // namespace orders
