#pragma once
// Deleting orders and constructions from the order browser, with their side tables, waybill
// history, order totals and audit rows; and clearing the stored report data of orders.

#include "browsercommon.h"
#include "orderconstructionstore.h"

#include <QStringList>
#include <array>

namespace base {
class AccessCheck;
class Prompt;
} // namespace base
namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

class OrderDeletion {
public:
    OrderDeletion(data::TDM& dm, data::TRMSRV& srv, base::Prompt& prompt, base::AccessCheck& access,
                  ConstructionStore& store, const components::TBookmarkList& selection,
                  PanelSwitch panels = {});

    // The current order; asAction false (the bulk deletion) asks and reports nothing.
    bool DeleteA(bool asAction = true);
    bool DeleSelctOA();
    bool DeleteConstrA();
    bool ClearRepDataA();

private:
    QString auditName() const;
    // Reads the row's orders and constructions again after a committed change.
    void reread(long long orderId);
    bool statusRefuses(dataset::DataSet& ds);

    data::TDM& dm_;
    data::TRMSRV& srv_;
    base::Prompt& prompt_;
    base::AccessCheck& access_;
    ConstructionStore& store_;
    const components::TBookmarkList& selection_;
    PanelSwitch panels_;
};

} // namespace orders
