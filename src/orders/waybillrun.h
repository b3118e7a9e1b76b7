#pragma once
// The combined waybill of an order as the browser makes it: the lines of each construction of a
// profile-system family, the stored history of partial issues, and the prepared report.

#include "closehooks.h"
#include "orderconstructionstore.h"
#include "panel/orderheader.h"
#include "reports/reportvariables.h"
#include "waybill.h"

#include "panel/offertable.h"

#include <QString>
#include <optional>
#include <vector>

namespace data {
class TRMSRV;
}
namespace panel {
struct WaybillLists;
}
namespace report {
class PreparedReport;
}
namespace reports {
class TReportsF;
class ReportVariables;
} // namespace reports

namespace orders {

class BatchEngine;

// A line is found again by key and value and its count grows.
void addWaybillLine(WaybillLists& lists, int group, const QString& key, const QString& value, double count);
// The construction itself (group 0, in pieces) and its goods: fittings and other pieces (groups 1
// and 2), everything measured otherwise (group 4, which no partial issue counts).
void addWaybillConstruction(WaybillLists& lists, const StoredConstruction& c, int position, int quantity);

// The lines one construction's waybill run added, added in turn to the family's lines.
void addWaybillLines(panel::WaybillLists& family, const panel::WaybillLists& construction);
// One stored construction read as a waybill run (priced, never written back): the lines its offer
// run adds, and what it stores; nothing when it was not read.
struct WaybillRead {
    std::optional<StoredConstruction> construction;
    panel::WaybillLists lines;
};
WaybillRead readWaybillLines(BatchEngine& engine, const QByteArray& model, const ClosingOrder& order);

// The family's lines as the waybill and its issue history keep them.
WaybillLists waybillListsOf(const panel::WaybillLists& lines);

// The order's issue history rows.
std::vector<WaybillHistoryRow> loadWaybillHistory(data::TRMSRV& srv, long long orderId);
// Stores the rows after an issue (new rows inserted, the others updated), in one transaction.
void storeWaybillHistory(data::TRMSRV& srv, const WaybillHistory& history);
void clearWaybillHistory(data::TRMSRV& srv, long long orderId);

// The report "totnakl" of one family of the order.
report::PreparedReport prepareWaybill(reports::TReportsF& centre, reports::ReportVariables& vars,
                                      const WaybillLists& lists, const QString& family,
                                      const reports::OrderReportHeader& header);

} // namespace orders
