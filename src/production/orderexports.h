#pragma once
// The order browser's exports that recalculate the constructions of the chosen orders and hand
// what they find to a stored script: the glazing units, sandwich panels and cells without units,
// the sashes, the profile pieces, the request sheets for accessories and the price matrix; and
// the office sheet of orders and the price message in the base currency.

#include "orders/browsercommon.h"
#include "exportsource.h"
#include "orders/offerbrowserstate.h"
#include "orders/orderdocuments.h"
#include "orders/panelists.h"
#include "platform/script/value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace pricing {
struct CurrencySettings;
}
namespace reports {
class ScriptRunner;
struct ScriptRun;
} // namespace reports
namespace workbook {
class Workbook;
}
namespace settings {
class Registry;
}

namespace orders {

// ---- Pure rules (tested alone)

// The prefixes of a request setting: ",," count as one ",", the texts between the commas in
// order; a setting that begins with "," gives an empty first prefix, which matches every name.
QStringList RequestPrefixes(const QString& setting);
// Whether the beginning of `name`, in capitals, is the prefix.
bool MatchesRequestPrefix(const QString& name, const QString& prefix);

// One request row: name, size (empty for goods without size), quantity, order number.
struct RequestRow {
    QString name, size;
    double quantity = 0;
    QString order;
};
// The lines of groups 2 (with size) and 3 (without) of the request's lists, each once per prefix
// it matches.
// orders2 and orders3 hold the order number of each line of groups 2 and 3.
std::vector<RequestRow> RequestRows(const panel::WaybillLists& lists, const QStringList& orders2,
                                    const QStringList& orders3, const QStringList& prefixes);

// A sash of an order as the sash export lists it.
struct SashEntry {
    double width = 0, height = 0; // mm, the sash less 40
    QString opening;              // the opening text of its cell
    int quantity = 0;
    QString hardware;
    bool withHardware = true;
};
QString SashOpeningText(int openingCode);
// Equal sashes of one order (same hardware and opening, sizes rounded equal directly or crosswise,
// both with hardware) are added up in the last of them; the others keep 0.
void MergeSashEntries(std::vector<SashEntry>& entries);

// "a*b" of a price matrix order's remark: both integers above 1.
std::optional<std::pair<int, int>> PriceMatrixSteps(const QString& remark);
// Size step k (1..n) between the first and the last size, rounded.
int PriceMatrixSize(double first, double last, int n, int k);

// The office of a client (1..offices), 5 for a client named after none and without "(", nothing
// for a client whose name has "(" but no office: such an order is not counted.
std::optional<int> OfficeOfClient(const QString& clientName, const QStringList& offices);

// The four offices of the office sheet: the values "Office1" .. "Office4" of the firm's settings key
// (an installation names its offices there; a missing one stays empty and takes no order).
QStringList OfficeNames(const settings::Registry& registry, int clientNumber);

// The model-size sheets: the group (1..10, its worksheet) whose model names hold this exact name;
// nothing for a model of no group.
std::optional<int> ModelSizeGroup(const QString& modelName);
// The first row of every group's sheet.
constexpr int kModelSizeFirstRow = 6;

class BatchEngine;

class OrderExports : public OrderDocumentActions {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        ConstructionStore& store;
        ExportSource* source = nullptr;
        // Prices stored constructions as waybill runs (the request sheets read their lines).
        BatchEngine* engine = nullptr;
        // The stored model of a construction.
        std::function<QByteArray(long long constructionId)> model{};
        reports::ScriptRunner* scripts = nullptr;
        // The chosen orders (the current one when none is chosen) and the current one.
        std::function<std::vector<OrderSnapshot>()> selectedOrders{};
        std::function<std::optional<OrderSnapshot>()> currentOrder{};
        // Asked every time (a remembered grant does not count).
        std::function<bool(int slot)> checkAccess{};
        QString extrepFolder{}; // the spare panes' workbook and the office sheet
        QString workFolder{};   // CURDIR of the pane scripts
        std::function<void(const workbook::Workbook&, const QString& path)> showWorkbook{};
        // The four offices of the office sheet.
        std::function<QStringList()> officeNames{};
        // "$": the order's price message; the rate it reads is the extra currency's.
        pricing::CurrencySettings* currency = nullptr;
        std::function<void()> priceMessage{};
        std::function<void()> processEvents{};
    };
    explicit OrderExports(Services s) : s_(std::move(s)) {}

    bool handles(const QString& action) const override;
    void run(const QString& action) override;

    // The panes of the chosen orders (of the current one with currentOnly: grouped and returned,
    // no script). nullopt when it did not run.
    std::optional<std::vector<OrderPane>> ExportPanes(int tag, const QString& question, const QString& fileName,
                                                      bool noGlass, bool panels, bool currentOnly = false);
    bool StvShowA();
    bool OptA();
    // "Заявка на ..." 1..3.
    bool MakeExtOffer(int request);
    // The sheet written, nullopt when it did not run.
    std::optional<QString> ChkSumOfOfficeA();
    // The sizes of the chosen orders' constructions, one worksheet per model group ("ModelSizesA").
    // A construction that cannot be recalculated is left out and named in one message at the end.
    // The workbook's file, nullopt when it did not run.
    std::optional<QString> ModelSizeSheets();
    bool MakePriceXYA();
    void EUROA();

    // Variables of the last script run (for tests).
    std::vector<std::pair<QString, script::Value>> lastScriptInput;

private:
    // The chosen orders; none (and the user told so) when there is no order.
    std::vector<OrderSnapshot> chosenOrders() const;
    bool ask(const QString& question) const;
    bool runScript(reports::ScriptRun& run);
    PanelSwitch panels() const;
    ExportConstruction recalc(long long orderId, long long constructionId, const ExportRequest& request = {});
    void idle() const;

    Services s_;
};

// Several document subsystems behind the browser's one: an action goes to the first that runs it.
class DocumentActionList : public OrderDocumentActions {
public:
    explicit DocumentActionList(std::vector<OrderDocumentActions*> parts) : parts_(std::move(parts)) {}
    bool handles(const QString& action) const override;
    void run(const QString& action) override;

private:
    std::vector<OrderDocumentActions*> parts_;
};

} // namespace orders
