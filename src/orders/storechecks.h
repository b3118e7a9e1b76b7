#pragma once
// The order browser's checks against the store database and the payments: whether the chosen
// stores hold what the selected orders need, whether each order was written off with one invoice
// per construction, and the variables of the payment and shortage report scripts.

#include "calculation/matlist.h"
#include "platform/script/value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace base {
class AccessCheck;
class Prompt;
} // namespace base
namespace components {
class TBookmarkList;
}
namespace data {
class TRMSRV;
}
namespace dataset {
class DataSet;
}

namespace orders {

inline const QString kEnoughMaterials = QStringLiteral("Материалов достаточно на складе.");
inline const QString kPrepareReport = QStringLiteral("Подготовить отчет?");
inline constexpr int kCompareStoreScript = 619;
inline const QString kCompareStoreFile = QStringLiteral("comparestore.txt");
inline constexpr int kComparePaysScript = 620;
inline const QString kComparePaysFile = QStringLiteral("comparepays.txt");
inline constexpr int kStoreAccessSlot = 1;
inline constexpr int kPaymentsAccessSlot = 2;

struct StoreEntry {
    long long id = 0;
    QString name;
    bool checked = true;
};

struct StockRow {
    long long materialId = 0;
    double quantity = 0; // on hand before the date
};

// What the checks ask of the store database.
class StoreDatabase {
public:
    virtual ~StoreDatabase() = default;
    // The stores (customers of type 0), in the database's order.
    virtual std::vector<StoreEntry> stores() = 0;
    // Per material the quantity on hand in the store before the date.
    virtual std::vector<StockRow> stockBefore(const QDate& date, long long storeId) = 0;
    // Invoices of the order number written to the customer of that name.
    virtual long long invoiceCount(const QString& orderNumber, const QString& clientName) = 0;
};

// The store database through the session's connection, every value bound as a parameter.
class DbStoreDatabase : public StoreDatabase {
public:
    explicit DbStoreDatabase(data::TRMSRV& srv) : srv_(srv) {}
    std::vector<StoreEntry> stores() override;
    std::vector<StockRow> stockBefore(const QDate& date, long long storeId) override;
    long long invoiceCount(const QString& orderNumber, const QString& clientName) override;

private:
    data::TRMSRV& srv_;
};

// The store choice of the availability check: every store, all checked at first; any number.
class StoreChoice {
public:
    void fill(std::vector<StoreEntry> stores);
    std::vector<StoreEntry>& stores() { return stores_; }
    const std::vector<StoreEntry>& stores() const { return stores_; }
    std::vector<long long> checkedIds() const;

private:
    std::vector<StoreEntry> stores_;
};

// The order material table after the comparison: each record's amount is what is still to be
// found (positive: short; zero or negative: covered). The stock on hand of every checked store is
// summed first and the record's minimum remainder is kept back once: need - stock + minimum.
std::vector<matlist> CompareWithStock(std::vector<matlist> needs,
                                      const std::vector<std::vector<StockRow>>& stores);
bool HasShortage(const std::vector<matlist>& compared);

// The shortage script's variables: QC and C[1..QC], each a ten-place array with 1 material ID,
// 2 name, 3 cost price, 4 sale price, 5 unit, 6 amount still to find, 7 material group.
std::vector<std::pair<QString, script::Value>> CompareStoreVariables(const std::vector<matlist>& compared);

// "Проверить наличие материалов" after the store choice: the comparison over the checked stores
// (stock before tomorrow). Returns the compared table.
std::vector<matlist> CheckMaterialAvailability(const std::vector<matlist>& needs, const StoreChoice& choice,
                                               StoreDatabase& store, const QDate& today);

// One selected order as the write-off check and the payment report read it.
struct OrderCheckRow {
    long long id = 0;
    QString NONAKL;
    QString ACTDATE; // as text
    QString clientName;
    QString CUSTOMERADDR;
    QString CUSTOMERTEL;
    double ZSUM = 0, PAY1 = 0, PAY2 = 0, PAY3 = 0;
    int constructionCount = 0;
};

// The selected orders in selection order, with the number of their constructions; rows that
// vanished since they were selected are left out.
std::vector<OrderCheckRow> ReadSelectedOrders(dataset::DataSet& offers,
                                              const components::TBookmarkList& selection, data::TRMSRV& srv);

// "Проверить склад": the store access is asked at every run; one message per order whose invoices
// do not match its constructions. Orders without a number are skipped. False when access was refused.
bool CheckStoreA(base::AccessCheck& access, base::Prompt& prompt, StoreDatabase& store,
                 const std::vector<OrderCheckRow>& orders);
QString WriteOffMismatchMessage(const QString& orderNumber, int constructions, long long invoices);

// The payment script's variables: CO and O[1..CO], each a twenty-place array with 1 ID, 2 NONAKL,
// 3 date, 4 client, 5 address, 6 telephone, 7 sum, 8..10 the three payments.
std::vector<std::pair<QString, script::Value>> ComparePaysVariables(const std::vector<OrderCheckRow>& orders);

// "Проверить оплаты": nothing without selected orders; otherwise asks and gives the variables to
// `run` (the script runner of slot 620). False when nothing was run.
bool ChPaysA(base::Prompt& prompt, const std::vector<OrderCheckRow>& orders,
             const std::function<void(const std::vector<std::pair<QString, script::Value>>&)>& run);

} // namespace orders
