#pragma once
// Bulk changes of one field of the selected orders: status, order type, colour group and the
// reserve marks. Leaving a status that carries a password needs that password, asked at most once
// per status and run.

#include "browsercommon.h"

#include <map>

namespace base {
class AccessCheck;
class Prompt;
} // namespace base
namespace data {
class TDM;
}

namespace orders {

class OrderMarks {
public:
    OrderMarks(data::TDM& dm, base::Prompt& prompt, base::AccessCheck& access,
               const components::TBookmarkList& selection, PanelSwitch panels = {});

    // Each returns false when the user declined the question or no order was selected (then said so).
    bool ChStatusAClick(long long statusId);
    bool ChTypeClick(long long typeId);
    bool ChColorsClick(long long colourId);
    // Reserve marks 0 .. 2 append "*" to ZRes<n>; the other items have no handler.
    bool PR0Click(int reserve);

private:
    bool run(const QString& question, bool disablePanels, const std::function<void()>& perOrder);
    void setField(const QString& field, const QVariant& value, bool skipStatusCheck);

    data::TDM& dm_;
    base::Prompt& prompt_;
    base::AccessCheck& access_;
    const components::TBookmarkList& selection_;
    PanelSwitch panels_;
};

} // namespace orders
