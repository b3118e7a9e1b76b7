#pragma once
// Batch changes of stored orders from the order browser: each construction of the chosen orders is
// read back headless with the run's switches, changed, priced and written back into its order. An
// order's constructions and its sums are one transaction. A progress window shows the run and can
// stop it between constructions: the order being worked on is then stored with the constructions
// done so far and sums that are those of its stored constructions. A run failing at a construction
// keeps the orders finished before it and leaves that order and the rest as they were, and the
// user is told which were done.

#include "batchengine.h"
#include "browsercommon.h"
#include "catalogue/batchswitches.h"
#include "reports/reportvariables.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace base {
class AccessCheck;
class Prompt;
} // namespace base
namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

// One construction of a run.
struct BatchItem {
    long long orderId = 0;
    long long constructionId = 0;
    QString orderNumber; // NONAKL as text
    int position = 0;    // 1.. within its order
};

// The progress window of a run.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void start(const QString& caption, int count) {
        (void)caption;
        (void)count;
    }
    // Before construction `index` (0-based); false when the user stopped the run.
    virtual bool next(int index, const QString& text) = 0;
    virtual void finish() {}
};

struct BatchOutcome {
    std::vector<BatchItem> done;      // changed and stored
    std::vector<BatchItem> untouched; // left as they were
    bool stopped = false;
    QString error; // why the run ended early
    bool complete() const { return untouched.empty(); }
};
// What the user is told after a run that did not finish: which constructions were changed and which not.
QString batchOutcomeText(const BatchOutcome& outcome);

// One batch change over constructions.
struct ConstructionRun {
    QString caption; // of the progress window
    std::vector<catalogue::BatchSwitch> perLoad; // besides EditingOrderConstruction and BatchHeadless
    std::vector<catalogue::BatchSwitch> askFirst; // the first construction shows its dialog
    std::vector<catalogue::BatchSwitch> apply;    // held for the whole run
    bool showCalcWarnings = true;
    bool keepCalculation = false;    // only the construction file is stored again
    bool rebuildOrderTotals = false; // an order done whole gets the sums of its stored constructions
    std::optional<QDate> readyDate;  // the order header's ready date of every construction
    // The position text of each construction (numbering runs); empty: the stored one stays.
    std::function<QString(std::size_t index)> positionText;
};

struct BatchServices {
    data::TRMSRV& srv;
    DbConstructionStore& store;
    BatchEngine& engine;
    BatchProgress* progress = nullptr;
};

// The constructions of the orders, in order and in their stored order.
std::vector<BatchItem> constructionsOf(data::TRMSRV& srv, DbConstructionStore& store,
                                       const std::vector<long long>& orderIds);
// The order header values of a stored order, read by its key.
panel::OrderHeaderVars orderHeaderOf(data::TRMSRV& srv, long long orderId);
// The header of a stored order as its prints show it (client name through `dm` when given); empty
// when the order is gone.
reports::OrderReportHeader orderReportHeaderOf(data::TRMSRV& srv, const data::TDM* dm, long long orderId);
// Sets the order's sums to those of its stored constructions, in one transaction.
void rebuildOrderTotals(data::TRMSRV& srv, DbConstructionStore& store, long long orderId);

// Position texts of a numbering run over the constructions of one order, from their quantities:
// by pieces ("3 из 7", "4-5 из 7"), by construction ID, or by row ("2 из 5").
enum class PositionNumbering { Pieces, Id, Row };
QStringList positionTexts(PositionNumbering kind, const std::vector<BatchItem>& items, const std::vector<int>& quantities);

BatchOutcome runConstructionBatch(const BatchServices& s, const ConstructionRun& run,
                                  const std::vector<BatchItem>& items);

} // namespace orders
