#include "ordermarks.h"

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "data/tdm.h"

using dataset::DataSet;
using dataset::Field;

namespace orders {

OrderMarks::OrderMarks(data::TDM& dm, base::Prompt& prompt, base::AccessCheck& access,
                       const components::TBookmarkList& selection, PanelSwitch panels)
    : dm_(dm), prompt_(prompt), access_(access), selection_(selection), panels_(std::move(panels)) {}

bool OrderMarks::run(const QString& question, bool disablePanels, const std::function<void()>& perOrder) {
    // "Завершено." after changing nothing would tell the user the orders were changed.
    if (selection_.GetCount() == 0) {
        prompt_.error(kNothingSelected);
        return false;
    }
    if (!prompt_.question(question))
        return false;
    DataSet& o = *dm_.offers;
    // What is pending and cannot be applied must not ride along with these changes.
    if (o.changeCount() > 0 && o.applyUpdates() > 0)
        o.cancelUpdates();
    {
        const PanelSwitch none;
        const PanelsOff off(disablePanels ? panels_ : none);
        forEachSelected(o, selection_, perOrder);
    }
    prompt_.info(kDone);
    return true;
}

void OrderMarks::setField(const QString& field, const QVariant& value, bool skipStatusCheck) {
    DataSet& o = *dm_.offers;
    o.edit();
    o.setValue(field, value);
    if (skipStatusCheck)
        dm_.StatusCheckSkip = true;
    try {
        o.post();
    } catch (...) {
        dm_.StatusCheckSkip = false;
        o.cancel();
        throw;
    }
    dm_.offersApplyUpdates();
}

bool OrderMarks::ChStatusAClick(long long statusId) {
    // Grants of this run, one per status left.
    std::map<long long, bool> granted;
    DataSet& o = *dm_.offers;
    DataSet& status = *dm_.status;
    return run(QStringLiteral("Изменить статус?"), true, [&] {
        const Field& current = o.fieldByName(QStringLiteral("StatusID"));
        // An order already in the chosen status needs neither a password nor a change.
        if (!current.isNull() && current.asLargeInt() == statusId)
            return;
        {
            access_.AccessGrantedFlags()[0] = 0;
            QString password, name;
            long long currentId = 0;
            if (!current.isNull() && status.active()) {
                currentId = current.asLargeInt();
                const QVariantList row =
                    status.lookup(QStringLiteral("ID"), currentId, QStringLiteral("Name;PSW")).toList();
                if (row.size() == 2) {
                    name = row[0].toString();
                    password = row[1].toString();
                }
            }
            if (!password.isEmpty()) {
                if (!granted.contains(currentId))
                    granted[currentId] =
                        access_.CheckAccess(0, QStringLiteral("Смена статуса ") + name, password);
                if (!granted[currentId])
                    return; // the order keeps its status
            }
        }
        setField(QStringLiteral("StatusID"), statusId, true);
    });
}

bool OrderMarks::ChTypeClick(long long typeId) {
    return run(QStringLiteral("Изменить тип?"), true,
               [&] { setField(QStringLiteral("OfferTypeId"), typeId, false); });
}

bool OrderMarks::ChColorsClick(long long colourId) {
    return run(QStringLiteral("Изменить цвет заказов?"), true,
               [&] { setField(QStringLiteral("Color"), colourId, false); });
}

bool OrderMarks::PR0Click(int reserve) {
    if (reserve < 0 || reserve > 2)
        return false;
    const QString field = QStringLiteral("ZRes%1").arg(reserve);
    if (!dm_.offers->findField(field))
        return false;
    return run(QStringLiteral("Продолжить?"), false, [&] {
        const Field& f = dm_.offers->fieldByName(field);
        setField(field, (f.isNull() ? QString() : f.asString()) + u'*', false);
    });
}

} // namespace orders
