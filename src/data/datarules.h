#pragma once
// The run-time rules of the client datasets as plain decisions: order-status permissions, delete
// guards, the record filters of reference tables, keys on post and small calculated texts. The
// dataset events call these with the values of the current rows; nothing here reads a dataset.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <bitset>
#include <optional>
#include <vector>

namespace data {

class TRMSRV;

// "," + value + "," within "," + list + ",": membership in a comma-separated list of integers.
bool listContains(const QString& list, long long value);

// ---- Order-status permissions ----

inline const QString kStatusRefusal = QStringLiteral("Стутус заказа не позволяет производить изменения!");

enum class StatusDataSet { Offers, Constructions, Other };
enum StatusCheckKind : int { CheckPost = 1, CheckDelete = 2, CheckInsert = 3 };

// Lock columns of a status row; nullopt for a column the status table does not have.
struct StatusFlags {
    std::optional<int> I1; // 1: no change of the order at all
    std::optional<int> I2; // 1: the order cannot be deleted
    std::optional<int> I3; // 1: its constructions cannot be changed
};

// Whether a status lets the change through. No status row (an order whose status ID is unknown)
// locks nothing.
bool statusPermits(const std::optional<StatusFlags>& status, StatusDataSet dataSet, int kind);

// The status the check uses: the user's own status when he has one, else the order's.
long long statusIdToCheck(long long orderStatusId, long long currentUserStatusId);

// One status check with its one-pass bypasses: the main window's skip flag or a dataset tag of 1
// let the change through without looking; either way both are reset, so the next change is
// checked again. Returns true when the change may go on.
bool passStatusCheck(bool& skipFlag, int& dataSetTag, const std::optional<StatusFlags>& status,
                     StatusDataSet dataSet, int kind);

// ---- Delete guards ----

enum class DeleteGuard { Client, Maker, Order, Accessory };

// Why a delete is refused, or nullopt when it may go on. usage: orders of the client or fitter,
// constructions of the order; accessories are never deleted through the filtered catalogue.
std::optional<QString> deleteRefusal(DeleteGuard guard, long long usage);

// How many rows still use a client, fitter or order (bound by ID).
long long countOrdersOfClient(TRMSRV& srv, long long clientId);
long long countOrdersOfMaker(TRMSRV& srv, long long makerId);
long long countConstructionsOfOrder(TRMSRV& srv, long long orderId);

// The name of the audit row written when an order is deleted.
QString deletedOrderLogName(const QString& noNakl, const QString& noText, const QString& clientName,
                            const QString& computerName);

// ---- Keys on post ----

// An ID that is empty or 0 gets a key from the generator.
bool needsKey(const QVariant& id);

// ---- Record filters ----

// Hardware sets: an empty PID keeps the decision made so far.
bool furnFilterAccepts(bool acceptedSoFar, const QString& pid, long long profileSystemId);

// Special and expansion profiles, seal colours, glazing unit types: PID empty, "0" or naming the
// profile system.
bool profileSystemListAccepts(const QString& pid, long long profileSystemId);

// Accessories in the current folder: those of the profile system, or those of every system.
bool komplcatFilterAccepts(const QString& sPid, long long pid, long long currentFolderId,
                           long long profileSystemId);

// Requisite rows: CONSTRPID lists construction kinds, PID lists profile systems, then after a
// "-" hardware sets. An empty list accepts everything.
bool frstFilterAccepts(bool acceptedSoFar, const QString& constrPid, const QString& pid, int constructionKind,
                       long long profileSystemId, long long furnId);

// What the construction panel has chosen, as the article filter needs it.
struct PanelChoice {
    int constructionKind = 0;             // item index of the construction kind
    int laminationColour = 0;             // item index of the lamination colour
    int laminationCase = 1;               // 1 normal, 2 the special two-sided case
    int glassIndex = 0;                   // item index of the main glazing
    std::optional<long long> glassTypeId; // glazing unit type named like the main glazing
    std::optional<int> glassWidth;        // its thickness W
    int sealColour = 0;                   // item index of the seal colour
    long long profileSystemId = 0;
    std::bitset<256> allowedKinds; // article kinds the panel's filter lets through

    bool operator==(const PanelChoice&) const = default;
};

struct ArticleRow {
    QString PARENT1;  // lists A-B-C
    QString PARENT2;  // lists D-E-F-G
    QString PARENTID; // profile systems, "-" for any
    int PARENTTIP = 0;
};

bool articulsFilterAccepts(bool acceptedSoFar, const ArticleRow& article, const PanelChoice& choice);

// ---- Order filter ----

// Field the date range filters on: ACTDATE; ZREADYD in mode 2; in mode 3 the first index field.
QString offerFilterFieldName(int offersFilterMode, const QString& indexFieldNames);

// A date shown as text (cut at the first "*"), within from..to, both inclusive; a text that is not
// a date is outside.
bool offerDateInRange(const QString& fieldText, QDate from, QDate to);

// Case-insensitive "contains", as the order filter and search compare.
bool textContains(const QString& fieldText, const QString& value);

// ---- Calculated texts ----

// CITY + ", " + ADDR, then " " + house and ", кв. " + flat.
QString clientAddress(const QString& city, const QString& addr, const QString& n, const QString& o);

// Caption of an article kind for the panel.
QString articleKindCaption(int kind);

// The key (RID) of a waybill history row: (table + 1)·100 + item for the first hundred items of a
// table; later items get keys from 500 on, interleaved by table, so no two items share a key.
inline constexpr int kWaybillHistoryTables = 4;
long long waybillHistoryKey(int table, int item);

// Which item lists of the panel name a waybill history row. The panel's item lists hold the
// combined waybill's groups from list 22 on, five lists per group (key, value, count, ...); the
// product table (table 0) is named by its value (the product type) and described by its key (the
// size), every other table the other way round.
struct WaybillHistoryItem {
    int nameList = 0;
    int descriptionList = 0;
    int item = 0;
    int table = 0;
};
std::optional<WaybillHistoryItem> waybillHistoryItem(long long rid);

inline constexpr int kFirstWaybillItemList = 22;
// Group and list within the group of a panel item list number; nullopt below the waybill's lists.
struct WaybillItemList {
    int group = 0;
    int list = 0;
};
std::optional<WaybillItemList> waybillItemList(int number);

// Changed-field marks: save the texts of a row, then mark what differs in the same row.
class FieldDifferences {
public:
    void save(const QStringList& texts) { saved_ = texts; }
    // Marks the fields whose text differs when the first field (the key) matches the saved one;
    // otherwise clears every mark. Then saves the texts.
    const std::vector<bool>& mark(const QStringList& texts);
    const std::vector<bool>& marks() const { return marks_; }

private:
    QStringList saved_;
    std::vector<bool> marks_;
};

} // namespace data
