#pragma once
// The order browser's documents, reports and exports that work from what is stored for the
// constructions of an order (their material rows, report values and offer lists): the calculation
// printout, the calculation and item-sheet workbooks, the document rows, the report scripts,
// the order list, the certificate of completed work with its per-position documents and the
// price line. A construction stored without its side rows is recalculated for them.

#include "browsercommon.h"
#include "calculation/matlist.h"
#include "offerbrowserstate.h"
#include "orderconstructionstore.h"
#include "panel/offertable.h"
#include "platform/report/preparedreport.h"
#include "platform/script/value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace reports {
class TReportsF;
class ScriptRunner;
struct ScriptRun;
} // namespace reports
namespace workbook {
class Workbook;
}
namespace calc {
class CalculationRun;
}
namespace panel {
struct OrderHeaderVars;
}

namespace orders {

class ConstructionRecalculator;

// Adds a construction's material to an order's summed table by name: a new name is appended with
// its net amount (amount x quantity / divisor) and divisor 1; a name already there takes the
// amount with the waste of the item over the waste of the row, and the cost is averaged by amount.
void mergeCalculationItem(std::vector<matlist>& table, const matlist& item);
// Material ID ascending; equal IDs keep their order.
void sortByMaterialId(std::vector<matlist>& table);

// The amount of a construction: line (lines of list 1) - 1 of list 8; a text that is not a number
// raises with its message.
double constructionAmount(const ConstructionLists& lists);

// One order as the actions read it: its ID and the field values of its row.
struct OrderSnapshot {
    long long id = 0;
    QVariantMap fields; // field names in capitals
    QVariant value(const QString& name) const { return fields.value(name.toUpper()); }
    QString text(const QString& name) const;
};

// What a recalculation of a stored construction shows beyond what is stored: its hardware, its
// total material list, its cells and glazing units, its sizes.
struct CalculatedConstruction {
    StoredConstruction stored;
    std::vector<matlist> furniture; // FurnMatList
    std::vector<matlist> total;     // TotalMatList
    int modelType = 0;
    int kind = 0;     // construction kind index
    int quantity = 1; // pieces
    // The products it counts for (ProductCounter): its pieces; a balcony block with its windows is one.
    int products = 1;
    double height = 0, width = 0; // mm
    double area = 0, perimeter = 0; // of one piece: m², m
    double modelScale = 1;
    std::vector<int> openingCodes; // by cell, index 0 unused
    std::vector<int> shtulpTypes;  // by cell
    struct Pane {
        int cell = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // model units
    };
    std::vector<Pane> panes; // cells with a glazing unit
};

// What a finished calculation run shows of its construction (the stored part is left empty).
CalculatedConstruction calculatedFrom(const calc::CalculationRun& run);

// The report values of an order: rows are report positions 1..10, columns values 1..20.
using OrderReportTable = panel::RepTable;

class OrderDocuments : public OrderDocumentActions {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        ConstructionStore& store;
        std::function<bool(int slot)> checkAccess{};
        reports::TReportsF* reports = nullptr;
        reports::ScriptRunner* scripts = nullptr;
        std::function<void(const report::PreparedReport&)> showReport{};
        // Recalculates a construction stored without its material rows or report values.
        ConstructionRecalculator* recalc = nullptr;
        // The stored model of a construction (for the recalculation).
        std::function<QByteArray(long long constructionId)> model{};
        // Where the certificate's template "act.xlsx" is looked for and where workbooks go.
        QString extrepFolder{};
        // Shows a workbook saved at path (the program's workbook viewer).
        std::function<void(const workbook::Workbook&, const QString& path)> showWorkbook{};
        // The text put on the clipboard.
        std::function<void(const QString&)> clipboard{};
        // Recalculates a stored construction headless and reports what the run showed.
        std::function<CalculatedConstruction(long long orderId, long long constructionId)> calculate{};
        // A file name to write to; empty when the user cancelled.
        std::function<QString(const QString& caption, const QString& filter)> saveFileName{};
        // The offer currency: rate and whether it multiplies.
        std::function<std::pair<double, bool>()> offerCurrency{};
        // The order header the recalculations start from: each order's own while the report
        // scripts read its constructions, the user's own again afterwards.
        panel::OrderHeaderVars* header = nullptr;
    };
    explicit OrderDocuments(Services s);
    ~OrderDocuments() override;

    bool handles(const QString& action) const override;
    void run(const QString& action) override;

    // ---- The actions (a sender: the user started it from the menu)
    // "Печать": the calculation template of the current order; the prepared report, shown when
    // withSender. nullopt when the user declined or there is no order.
    std::optional<report::PreparedReport> CalculA(bool withSender = true);
    // "Калькуляция в Excel" (606), "Спецификация" (622), "Спецификация1" (623).
    bool CalcXlA(int tag, bool askFirst);
    bool SpecA(int tag);
    // "Калькуляция в Excel по позициям".
    bool CalcXlPosA();
    bool MakeDocs();
    // "Изготовить одним документом": each selected order's calculation made from its constructions
    // calculated afresh, then the order marked as made.
    bool MakeOfA_OD();
    // "Отчет №1" .. "Отчет №6".
    bool ReportA(int n);
    bool OffersToExcelA();
    bool OffersFromExcel();
    // "Акт выполненных работ": the workbook it made; nullopt when it did not run.
    std::optional<QString> ActA();
    bool MakeDocsPosA();
    std::optional<QString> CopyPricesToClipA();
    // "Фурнитура в Excel".
    bool FurnToXl();
    // "Инфо": the totals text; shown with a sender.
    std::optional<QString> TotalSA(bool withSender = true);
    // "Экспорт MCDU" and "Экспорт пакетов в DXF": the file written, nullopt when nothing was.
    std::optional<QString> ExpMCDU();
    std::optional<QString> ExpPaneDXFA();

    // ---- What the actions gather (read by tests)
    std::vector<matlist> OrderMaterialTable;
    OrderReportTable OrderRepTable{};
    int ProductCounter = 0;
    QStringList workList; // the profile systems of the order read last
    // The product amounts of the last certificate by order and construction.
    std::map<std::pair<long long, long long>, double> ActPositionAmounts;
    // Variables of the last script run (for tests).
    std::vector<std::pair<QString, script::Value>> lastScriptInput;

    // The constructions' materials and report values, from their side rows or recalculated.
    void GetCalculationOfConstr(const OrderSnapshot& order, long long constructionId);
    void GetRepDataOfConstr(const OrderSnapshot& order, long long constructionId);

    // The selected orders in selection order (the current one when none is selected).
    std::vector<OrderSnapshot> selectedOrders() const;
    std::optional<OrderSnapshot> currentOrder() const;

private:
    bool ask(const QString& question) const;
    const CalculatedConstruction& calculated(const OrderSnapshot& order, long long constructionId);
    QString fileToWrite(const QString& caption, const QString& filter);
    bool runScript(reports::ScriptRun& run);
    PanelSwitch panels() const;
    const StoredConstruction& recalculated(const OrderSnapshot& order, long long constructionId);
    int storedPieces(long long constructionId);
    script::Value calculationEntry(const OrderSnapshot& first, double quantity, double area,
                                   const QString& numbers, bool full) const;

    Services s_;
    bool recalculateAll_ = false; // GetCalculationOfConstr recalculates even stored constructions
    // Recalculations of this action by construction, so that a construction is run once.
    std::map<long long, StoredConstruction> recalculated_;
    std::map<long long, CalculatedConstruction> calculated_;
};

} // namespace orders
