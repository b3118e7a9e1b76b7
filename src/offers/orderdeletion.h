#pragma once
// Deleting orders and constructions from the order browser, with their side tables, waybill
// history, order totals and audit rows; and clearing the stored report data of orders.

#include "browsercommon.h"

#include <QStringList>
#include <array>

namespace app {
class AccessCheck;
class Prompt;
} // namespace app
namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace offers {

// The ten offer value lists of a construction (list 9 is never stored).
using ConstructionLists = std::array<QStringList, 10>;

// What deletion needs of the order construction store.
class ConstructionStore {
public:
    virtual ~ConstructionStore() = default;
    // Deletes the construction's rows of tables, tablesc, offersrep, offersrepd and calcrep.
    virtual void DeleteConstructionData(long long constructionId) = 0;
    // The stored lists of the current construction row: tables, then tablesc, then c0..c8 win.
    virtual ConstructionLists LoadConstructionLists(long long constructionId) = 0;
};

// The store on the offers database, with bound parameters.
class DbConstructionStore : public ConstructionStore {
public:
    DbConstructionStore(data::TDM& dm, data::TRMSRV& srv) : dm_(dm), srv_(srv) {}
    void DeleteConstructionData(long long constructionId) override;
    ConstructionLists LoadConstructionLists(long long constructionId) override;

private:
    data::TDM& dm_;
    data::TRMSRV& srv_;
};

// A stored list: zlib over cp1251 lines ended by CR LF.
QStringList decodeStoredList(const QByteArray& stored);

// Sum, area and pieces of a construction from its lists; unreadable values count 0.
struct ConstructionTotals {
    double sum = 0;
    double area = 0;
    long long quantity = 0;
};
ConstructionTotals constructionTotals(const ConstructionLists& lists);

class OrderDeletion {
public:
    OrderDeletion(data::TDM& dm, data::TRMSRV& srv, app::Prompt& prompt, app::AccessCheck& access,
                  ConstructionStore& store, const components::TBookmarkList& selection,
                  PanelSwitch panels = {});

    // The current order; asAction false (the bulk deletion) asks and reports nothing.
    bool DeleteA(bool asAction = true);
    bool DeleSelctOA();
    bool DeleteConstrA();
    bool ClearRepDataA();

private:
    QString auditName() const;
    bool statusRefuses(dataset::DataSet& ds);

    data::TDM& dm_;
    data::TRMSRV& srv_;
    app::Prompt& prompt_;
    app::AccessCheck& access_;
    ConstructionStore& store_;
    const components::TBookmarkList& selection_;
    PanelSwitch panels_;
};

} // namespace offers
