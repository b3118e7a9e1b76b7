#pragma once
// What happens to every construction when its panel is freed: the run's counters of pieces, area
// and units, the position text a numbering run asks for, the ready date, the materials a collecting
// run gathers, the write-back of a construction opened from an order, and the glazing-bar marks.
// Batch runs over stored orders reset what they read and read it afterwards.

#include "calculation/matlist.h"
#include "catalogue/constructionreload.h"
#include "orderconstructionstore.h"
#include "panel/offerbuffer.h"
#include "panel/panelclose.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace base {
class Prompt;
}
namespace data {
class TRMSRV;
}

namespace orders {

struct BatchCounters {
    int ProductCounter = 0;
    int AddedPieces = 0;
    int LastQuantity = 0;
    int LastConstructionKind = 0;
    double AreaCounter = 0;
    double OECounter = 0;
    double ConstructionOE = 0;
    int MullionCounter = 0;
    int ShtulpCounter = 0;
    std::vector<matlist> OrderMaterialTable;
};

// The closed construction as the panel and the sizes form leave it.
struct ClosedConstruction {
    int kind = 0;            // the panel's construction kind
    int quantity = 1;
    double pieceArea = 0;    // area of one piece, m²
    double oe = 0;           // its units
    int modelType = 0;       // 0 rectangle, 3 balcony block
    bool leftWindow = false; // balcony block: "Левое окно" or "Оба окна"
    bool rightWindow = false;
    int height = 0, width = 0; // the sizes form's
    bool productionFlag = false;
    int mullions = 0, shtulps = 0;
};

// Counts a closed construction (a 1 x odd placeholder position counts nothing outside production).
void countClosedConstruction(BatchCounters& c, const ClosedConstruction& k);

// Merges a construction's total material list into the order's table by material name and sorts
// the table by material ID.
void collectMaterials(std::vector<matlist>& table, const std::vector<matlist>& items);

// The position text of a numbering run: by pieces ("3 из 7", "4-5 из 7"), by ID, by row.
enum class PositionLabel { Range, Id, RecNo };
QString positionText(PositionLabel kind, const BatchCounters& c, int total, long long constructionId, int recNo,
                     int rowCount);

// The order the closed construction belongs to (the browser's current order and construction).
struct ClosingOrder {
    long long orderId = 0;
    long long constructionId = 0;
    int recNo = 0;    // the construction's row among the order's, from 1
    int rowCount = 0; // the order's constructions
    // The construction file as it was read for this edit: the write-back refuses to store over a
    // row whose file another user changed meanwhile. Empty: not checked.
    QByteArray readModel;
};

// A construction of an order that a run loads itself (a batch change, a single edit from the
// browser): where the close hooks write it back, and what became of it when its panel closed.
struct RunConstruction {
    ClosingOrder order;
    bool closed = false;                      // its panel was freed
    std::optional<StoredConstruction> priced; // what was priced (or, keeping the calculation, the model)
    bool written = false;                     // stored back into its order
    QString error;                            // the write-back failed: nothing of it was stored
};

// What happens when a construction panel is freed: the counters, the batch run's per-construction
// changes, the write-back of an order's construction and the glazing-bar marks. Every panel of the
// program calls close() as it goes.
class PanelCloseHooks {
public:
    struct Services {
        catalogue::BatchState& batch;
        BatchCounters& counters;
        base::Prompt& prompt;
        panel::OfferBuffer& buffer;
        // The order side; without it an order construction is counted but not written back.
        data::TRMSRV* srv = nullptr;
        DbConstructionStore* store = nullptr;
        std::function<ClosingOrder()> order;
        std::function<QString(long long orderId)> auditName;
        // After a write-back: the browser's rows show the stored values again.
        std::function<void(const ClosingOrder&)> written;
        std::function<bool()> productionFlag;
        // Whether a reader takes the calculation as the panel is freed (production, exports).
        std::function<bool()> calculationTaken = {};
    };
    explicit PanelCloseHooks(Services s) : s_(std::move(s)) {}

    // Inputs of the numbering and ready date runs.
    int BatchPositionTotal = 0;
    QDate BatchReadyDate;

    // The close sequence. A failed write-back raises after the counters were updated; while a run
    // construction is set, it is noted there instead.
    void close(panel::ClosingPanel& panel);

    // While a run loads one construction: the hooks take it (not the browser's current one) and note
    // what became of it. Null ends it.
    void setRunConstruction(RunConstruction* run) { run_ = run; }

private:
    void orderPart(panel::ClosingPanel& panel, const ClosingOrder& order);
    void writeBack(panel::ClosingPanel& panel, const ClosingOrder& order, StoredConstruction construction);

    Services s_;
    RunConstruction* run_ = nullptr;
};

} // namespace orders
