#pragma once
// The combined waybill of an order and the manufacture mark: the profile-system families a waybill
// is printed for, the order of the waybill lines, the history of partial issues, and what the
// manufacture mark and the waybill write into the order row.

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace dataset {
class DataSet;
}

namespace orders {

// Eight groups of five lists; of a line, list 0 holds its key, list 1 its value, list 2 its count.
struct WaybillGroup {
    std::array<QStringList, 5> lists;
};
using WaybillLists = std::array<WaybillGroup, 8>;

inline const QString kWaybillStatusForbids =
    QStringLiteral("Стутус заказа не позволяет подгатавливать общую накладную!");
inline const QString kPrepareWaybill = QStringLiteral("Подготовить общюю накладную?");
inline const QString kOrdersMade = QStringLiteral("Заказ(ы) изготовлены.");

// The family of a construction: its profile system's name up to the first blank, in capitals.
QString WaybillFamilyKey(const QString& profileSystemName);
// The families of an order's constructions, one waybill each: the current construction's family
// first, then the others in the order they first occur. No constructions, no family.
QStringList WaybillFamilies(const QStringList& profileSystemNames, int currentIndex = 0);

// Lines of groups 1 to 4 in ascending order of their keys compared as stored bytes; a line's
// key, value and count move together, equal keys keep their order.
void SortWaybillLines(WaybillLists& lists);

// ---- The order row

// ZMAKE above 0: the order was made before and the user is asked whether to skip it.
bool WasManufactured(const dataset::DataSet& offers);
QString SkipManufacturedQuestion(const QString& orderNumber);
// The manufacture mark of the current order row: "*" appended to the reserve field when marking
// is configured (reserve < 0: none), ZMAKE + 1 when the table has it; posted.
void MarkManufactured(dataset::DataSet& offers, bool markAfterManufacture, int writeOffDateReserve);
// The waybill date into the configured reserve field (reserve < 0: none); posted.
void StampWaybillDate(dataset::DataSet& offers, int waybillDateReserve, const QDate& today);

// ---- History of partial issues

inline constexpr int kWaybillHistoryTables = 4; // tables 0..3 of the waybill lists
inline constexpr int kMaxWaybillIssues = 10;
inline const QString kIssueTooLarge = QStringLiteral("Выписываемое количество больше чем есть в наличии!");
inline const QString kIssueEmpty = QStringLiteral("Не возможно выписать нулевую накладную!");
inline const QString kClearWaybillHistory = QStringLiteral("Очистить историю накладных?");

// The key of an item's history row. Items 0..99 keep the stored (table + 1) * 100 + item; later
// items get keys from 500 on, interleaved by table, so no two items of an order ever share a key.
long long WaybillHistoryKey(int table, int item);
// Table and item of a key; nullopt for a key no item has.
std::optional<std::pair<int, int>> WaybillHistoryItem(long long key);
// The name and description ("Наименование", "Х-ка") of the item a key stands for: a product is
// named by its type and described by its size, any other item named by its key and described by
// its value. Empty for a key no listed item has.
std::pair<QString, QString> WaybillItemTexts(const WaybillLists& lists, long long key);

// Store goods (foam, sealant, metres) come in fractions: a quantity keeps three decimals, and
// quantities are compared and summed in thousandths so that 0.5 + 0.85 is exactly 1.35.
inline constexpr int kWaybillQuantityDecimals = 3;
// A quantity typed or listed with "," or "." as the separator; nullopt for anything else.
std::optional<double> ParseWaybillQuantity(QStringView text);
// The quantity as the waybill prints it: no trailing zeros, the given decimal separator.
QString WaybillQuantityText(double quantity, QChar separator = u'.');
inline const QString kIssueNotANumber = QStringLiteral("Выписываемое количество должно быть числом: \"%1\".");

struct WaybillHistoryRow {
    long long ID = 0, PID = 0, RID = 0;
    double zqty = 0;
    int CS = 0;                                // issues done
    std::array<double, kMaxWaybillIssues> i{}; // i1 .. i10
    bool isNew = false;                        // appended by this showing, not stored yet

    double issued() const; // issues 1..CS
    double* current();     // the column of this issue; null after ten issues
};

struct WaybillHistory {
    std::vector<WaybillHistoryRow> rows; // one per item of tables 0..3, in table and item order
    bool okEnabled = false;
};

// The rows of the order's items: stored ones found by key, missing ones appended with a key from
// newId; the column of this issue is filled with what is left to issue.
WaybillHistory PrepareWaybillHistory(const std::vector<WaybillHistoryRow>& stored, const WaybillLists& lists,
                                     long long orderId, const std::function<long long()>& newId);

struct WaybillIssue {
    QString error;        // shown; nothing is recorded and the window stays open
    bool partial = false; // some item is issued other than whole: the history is kept
};
// OK: checks the quantities of this issue, writes them into the waybill lists and counts the issue.
WaybillIssue RecordWaybillIssue(WaybillHistory& history, WaybillLists& lists);

} // namespace orders
