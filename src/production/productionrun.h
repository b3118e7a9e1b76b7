#pragma once
// The transfer of orders to production without its window: the group list of the chosen orders,
// the rack batches filled by the cell rule, the profile pieces of every batch grouped by profile
// name, colour and side with their bar estimates, the glazing units of each batch, and the cutting
// of every checked profile by the optimiser with its figures and the leftovers it takes and books.
// Stored constructions are recalculated through a ProductionSource; the window shows this state.

#include "drawingsheet.h"
#include "leftoverstore.h"
#include "orders/panelists.h"
#include "productionsettings.h"
#include "profilecutting.h"

#include "calculation/matlist.h"
#include "calculation/productiondata.h"
#include "panel/productionsession.h"
#include "platform/optimiser/optimiser.h"
#include "platform/report/reportengine.h"
#include "platform/script/value.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace fb {
class Database;
class Transaction;
} // namespace fb
namespace reports {
class SharedScriptValues;
}

namespace orders {

// A row of the optimised profiles (OptProfiles1).
struct OptProfileRow {
    long long id = 0;
    QString name; // occurs in the material names of the profile
    QString zLength;
    QString profCode;
    int unGroup = 0;
    int ur = 0;
    int ct = 0; // 1 colour with side, 2 colour with lamination mark
    double p1 = 0, p2 = 0;
    CutProfile cut() const { return {zLength, unGroup, ur}; }
};
std::vector<OptProfileRow> LoadOptProfiles(fb::Transaction& global);
// By name ignoring case, else the first row whose name occurs in `name`.
const OptProfileRow* FindOptProfile(const std::vector<OptProfileRow>& rows, const QString& name);

// What production reads of one recalculated construction.
struct ProductionConstruction {
    QString systemName;       // PROFNAME of its profile system
    QString constructionKind; // the construction type name
    int modelType = 0;
    QString laminationText;
    int quantity = 1;
    int frameCells = 1; // 1 − CurveLow
    int sashCells = 0;  // the sashes the calculation made
    QString colourName;
    bool firstColour = true; // the first (white) colour of the list
    int laminationSide = 0;  // 0 outer, 1 inner, 2 both (the panel's side list)
    QString position;
    QString hardwareName;
    QString glazingText;
    // ConstrMatList, PMatList, SashMatList and KomplMatList, in this order.
    std::array<std::vector<matlist>, 4> lists;
    std::vector<OrderPane> panes; // the order fields are filled when they are collected
    DrawingSheet drawing;         // its production drawing sheet

    // What a recalculation for production left (empty outside production).
    int mullionLines = 0, shtulpLines = 0; // lines of the model without and with the shtulp flag
    int pieceCounter = 0;                  // piece identifiers handed out
    calc::BaseProgramStore basePrograms;   // machining operations per bar
    std::vector<calc::ProductionItem> productionItems;
    // Per piece identifier (upper case): the piece's direction code, its copy number and the
    // components of its sash, as the cut images keep them.
    struct PieceMarks {
        QString direction, copy, components;
    };
    QHash<QString, PieceMarks> pieceMarks;
};

QString ModelTypeName(int modelType);
// "system / kind / model type / lamination".
QString GroupKey(const ProductionConstruction& c);

// One stored construction to recalculate for production.
struct ProductionRequest {
    QByteArray model;
    long long orderId = 0;
    long long constructionId = 0; // its piece identifiers start with this key
    int quantity = 0;             // > 0 replaces the stored quantity (a portion going into one batch)
    panel::ProductionStart start; // the position labels continue from these numbers
    int pieceCounterFrom = -1;    // >= 0: the identifiers continue after this number
    // Only what the group list reads (the group key, quantity, cells and position): calculated
    // without production data and cut images.
    bool groupOnly = false;
};

// Recalculates a stored construction for production. Raises the calculation's error.
class ProductionSource {
public:
    virtual ~ProductionSource() = default;
    virtual ProductionConstruction recalculate(const ProductionRequest& request) = 0;
};

// An order as production reads it.
struct ProductionOrder {
    long long id = 0;
    int nonakl = 0;
    QString clientName;
    QString constructName;
    QString readyDate;
    std::optional<QString> zres3; // absent when the table has no such field
    struct Item {
        long long id = 0;
        QByteArray model;
    };
    std::vector<Item> items;
};
ProductionOrder LoadProductionOrder(fb::Transaction& offers, long long orderId);

// One piece row of a profile entry (the columns of the job sheet).
struct BatchPieceRow {
    long long orderId = 0;
    int row = 0;
    QString orderText, position, name;
    double length = 0;
    int quantity = 0;
    QString type, ids, cells, client;
    double angle1 = 0, angle2 = 0;
    QString constructName, readyDate, lamination, system, hardware, glazing;
    // From the cut images of the ids: direction codes and copy numbers (", " between), and the
    // sash components ("/" between).
    QString directions, copies, components;
};

struct BatchProfile {
    QString name, colour, side;
    std::optional<OptProfileRow> profile;
    std::vector<int> stockLengths;
    double catalogueWaste = 0; // the material's waste percentage
    std::vector<BatchPieceRow> rows;
    double totalLength = 0; // mm
    ProfileFigures figures;
    bool checked = true;
    // After the cutting.
    bool cut = false;
    QString progressText; // "ProfCount": bars, or the progress while it is cut
    QString wasteText;    // "ProfRec"
    QString wasteHint;
    optimiser::Job job;
    optimiser::Result result;
    std::vector<QString> notCut; // pieces no stock bar can give
};

struct ProductionBatch {
    int number = 0;
    QString title; // "nn. group - N шт."
    QString groupText;
    int pieces = 0;
    long long firstOrderId = 0;
    QStringList orderNumbers;
    std::vector<long long> orderIds;
    std::vector<BatchProfile> profiles; // the optimised profiles; the fixed entries are added for scripts
    std::vector<OrderPane> panes;
    std::vector<DrawingSheet> drawings; // the drawing sheet of each portion, in batch order
    QString ordersLabel() const {
        return QStringLiteral("( ") + orderNumbers.join(QStringLiteral(", ")) + QStringLiteral(" )");
    }
};

// The key of an item: its profile entry (colour and side by the row's CT).
struct ExtractContext {
    const ProductionOrder* order = nullptr;
    const ProductionConstruction* construction = nullptr;
    QDate today;
};
// The cell text of a piece that gets neither identifier nor label in production: bent pieces
// ("^") and the pieces of sashes in arched or slanted cells are not placed in the rack cells, and
// the job sheet and labels say so instead of leaving the cell empty.
QString NoRackCellText(const QString& mark);
// Moves the items of `items` that belong to the profile row into the batch's entries; each item
// is taken once (by the first row that matches). Returns the entries it created.
int ExtractProfiles(std::vector<matlist>& items, std::vector<bool>& taken, ProductionBatch& batch,
                    const OptProfileRow& row, const ExtractContext& ctx);
// Figures 1..3 of an entry: metres of pieces, bars of the standard length with the catalogue
// waste, their metres.
void EstimateFigures(BatchProfile& p);

class ProductionRun {
public:
    struct Services {
        ProductionSource& source;
        base::Prompt& prompt;
        std::vector<OptProfileRow> profiles;
        LeftoverStore* leftovers = nullptr;       // none: no leftovers used or booked
        std::function<void()> processEvents = {}; // keeps the window alive between constructions
        std::function<void(ProductionBatch&)> batchClosed = {}; // writes the job workbook
        PaneGrouping paneGrouping = {};
        std::function<QDate()> today = {};
        std::function<QDateTime()> now = {}; // when a cutting is recorded with its orders
    };
    explicit ProductionRun(Services s);

    ProductionSettings settings;
    bool oneJob = false;           // "Кроить одним заданием"
    bool noMarkWarning = false;    // "Не предупреждать о пометке"
    bool useMadeLeftovers = false; // "исп. полученные остатки"
    int startBatch = 1;            // "Начальная партия"
    QDate calendarDate;            // the browser's calendar date

    struct Group {
        QString key;
        int pieces = 0;
        bool checked = false;
        QString item() const {
            return key + QStringLiteral(" - ") + QString::number(pieces) + QStringLiteral("шт.");
        }
    };
    std::vector<Group> groups;

    // The group list of the orders (every construction recalculated once).
    void ResreshOffers(const std::vector<ProductionOrder>& orders);
    // "Обработать": batches, pieces and panes. False when the user stopped it at a marked order,
    // or before it began (processed() stays false) at the orders already cut with leftovers booked.
    bool process(const std::vector<ProductionOrder>& orders);
    // The orders of the last process() that had been cut with leftovers booked before, and how
    // the user answered: go on with them, leave them out, or stop.
    std::vector<LeftoverStore::CutOrder> earlierCuts;
    enum class EarlierCutAnswer { None, GoOn, LeaveOut, Stop };
    EarlierCutAnswer earlierCutAnswer = EarlierCutAnswer::None;
    bool processed() const { return processed_; }
    std::vector<ProductionBatch> batches;
    // Orders that put pieces into a batch (for the processed mark).
    std::vector<long long> processedOrders;
    // Messages about constructions that could not go into a batch.
    QStringList refused;
    // Every portion's machining operations and production records, in the order they were made
    // (for the after-optimisation script).
    struct ProductionStore {
        std::vector<std::pair<QString, calc::BaseProgram>> programs;
        std::vector<calc::ProductionItem> items;
    };
    ProductionStore productionStore;
    // The production store as the after-optimisation script of every batch reads it (FV, PIDC, CS
    // and CSC): converted once for all the batches of the run, again only when the store changed.
    std::shared_ptr<reports::SharedScriptValues> productionStoreValues();

    // "Оптимизация": every checked profile of every batch. `wait` polls the worker until it ends
    // (returns false to cancel the run); `changed` is told after each profile.
    struct CutWaiter {
        std::function<bool(optimiser::Optimiser&, int batch, int profile)> wait;
        std::function<void(int batch, int profile)> changed = {};
        std::function<void(int batch)> batchDone = {}; // the after-optimisation script
    };
    // False when cancelled; the batches cut before keep their results and bookings, and the next
    // call cuts the batches that were not stored yet.
    bool optimise(const CutWaiter& waiter);
    bool optimised() const { return optimised_; }
    // Batches whose cutting is stored; the rest are cut by the next optimise().
    int batchesCut() const { return int(cutBatches_); }
    bool batchesLeftToCut() const { return processed_ && cutBatches_ < batches.size(); }

    // The job of one profile entry (with its stored leftovers when they are used).
    optimiser::Job jobFor(const ProductionBatch& b, const BatchProfile& p) const;

private:
    void closeBatch();
    void openBatch(const QString& groupItem);
    void addPortion(const ProductionOrder& o, const ProductionOrder::Item& item, ProductionConstruction c,
                    int k);
    std::vector<StoredLeftover> leftoversFor(const BatchProfile& p) const;
    ProductionConstruction recalculate(const ProductionOrder& o, const ProductionOrder::Item& item,
                                       int quantity, int pieceCounterFrom, bool groupOnly = false);

    Services s_;
    bool processed_ = false;
    bool optimised_ = false;
    size_t cutBatches_ = 0;     // batches whose results and leftovers are stored
    long long historyId_ = 0;   // the leftovers saved before the run's first cutting
    std::map<long long, int> nonakl_; // of the orders processed
    bool batchOpen_ = false;
    int A_ = 0, B_ = 0;
    int mullions_ = 0, shtulps_ = 0; // line counters of the open batch
    panel::ProductionStart start_;   // handed to the next recalculation
    // Bars booked by this run, by profile, colour, side and length: hidden from later batches
    // unless the run may use what it makes.
    struct Booked {
        long long profileId;
        QString colour, side;
        int length;
        int bars;
    };
    std::vector<Booked> booked_;
    std::map<long long, ProductionConstruction> known_; // by construction ID, as stored
    std::shared_ptr<reports::SharedScriptValues> storeValues_;
    std::pair<size_t, size_t> storeValuesOf_; // the store's programs and items when they were made
};

// The profile requisition ("Заявка на профиль") over the batches: profreq_u1 the batches with a
// checked profile, profreq_u2 the checked profiles of the current batch; c1 the profile's caption,
// c2..c9 its figures 1..8, NoOffers the batch's order numbers. Other names go to `more`.
class ProfileRequisitionSource : public report::ReportDataSource {
public:
    ProfileRequisitionSource(const std::vector<ProductionBatch>& batches,
                             std::function<std::optional<QString>(const QString&)> more = {});
    // Each preparation (a template prepared twice too) starts before any batch.
    void startReport(report::ReportRun& run) override;
    std::optional<QString> value(const QString& name) override;
    int rowCount(const QString& dataset) override;
    void moveTo(const QString& dataset, int row) override;

    static QString caption(const BatchProfile& p);

private:
    std::vector<const ProductionBatch*> batches_;
    std::function<std::optional<QString>(const QString&)> more_;
    const ProductionBatch* batch_ = nullptr;
    const BatchProfile* profile_ = nullptr;
};

// "Списать со склада": one store invoice from "Склад" to the workshop per batch with a checked
// profile, a line per checked profile with the metres of its bars (figure 3) at the material's cost
// price. Each batch's invoice is one transaction. Returns the invoices written; a missing workshop
// or store ends it with `error` set (the invoices already written stay).
struct WriteOffResult {
    int invoices = 0;
    QString error;
};
WriteOffResult WriteOffProfiles(fb::Database& store, fb::Transaction& global,
                                const std::vector<ProductionBatch>& batches, const QDate& today,
                                const QString& workshop = QStringLiteral("Цех"));

// The question asked before orders already cut with leftovers booked are cut again, and its
// answers in the order of the buttons: go on, leave those orders out, stop.
QString EarlierCutQuestion(const std::vector<LeftoverStore::CutOrder>& cuts);
QStringList EarlierCutButtons();

// "История остатков": after "Восстановить остатки из истории?" the current table may be kept
// first (under `saveName`), then it is replaced by the chosen saved state in one transaction.
// True when it was restored.
bool RestoreLeftoverHistory(LeftoverStore& store, base::Prompt& prompt, long long historyId,
                            const QString& saveName, const QDate& date);

// The job sheet of one profile entry: row 0 the name, the date and order numbers, the stock lengths
// from column 11, colour and side in 21 and 22; then one row per piece.
script::Value ProfileSheet(const BatchProfile& p, const QString& today);

// The panes of a list as the pane scripts read them: RC rows 1..QP of the entries with a quantity
// (-1 construction, 0 order, 1 row, 2 order text, 3 formula, 4 and 6 sizes, 7 pieces, 9 remark,
// 10 position, 11 position number), RCO rows 1..QO of the spare panes.
struct PaneVariables {
    int QP = 0, QO = 0;
    script::Value RC, RCO;
};
PaneVariables LoadPanesToVariants(const std::vector<OrderPane>& panes, const std::vector<OrderPane>& spare);

// Script variables of a batch: Q, PRRC and QPR (the fixed entries "стеклопакеты" and "этикетки"
// first), QP and RC of its panes, QO and RCO of the spare panes.
std::vector<std::pair<QString, script::Value>> BeforeOptimVariables(const ProductionBatch& b,
                                                                    const std::vector<OrderPane>& spare);
// ORS, IRS and PC of a cut batch; FV, PIDC, CS and CSC of the run's production store.
std::vector<std::pair<QString, script::Value>> AfterOptimVariables(const ProductionBatch& b);
std::vector<std::pair<QString, script::Value>>
ProductionStoreVariables(const ProductionRun::ProductionStore& store);

// The store customer the profiles are written off to: "Цех", for firm 3 followed by the workshop
// number of the order header.
QString WorkshopName(int clientNumber, const QString& workshopNumber);

} // namespace orders
