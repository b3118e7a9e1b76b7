#pragma once
// The production window "Оптимизация раскроя профилей": the group list of the chosen orders, the
// window's settings, the batches with their profiles and figures, and the cutting of the checked
// profiles with its progress. The run itself is the state's (orders/productionrun).

#include "production/productionrun.h"
#include "platform/report/preparedreport.h"
#include "reports/reportvariables.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

namespace base {
class Prompt;
}
namespace fb {
class Database;
class Transaction;
} // namespace fb
namespace reports {
class ScriptRunner;
class TReportsF;
class ReportVariables;
} // namespace reports
namespace settings {
class Registry;
}

namespace orders {

struct ProductionWindowServices {
    base::Prompt& prompt;
    ProductionSource& source;
    settings::Registry& registry;
    int clientNumber = 0;
    std::vector<OptProfileRow> profiles = {};
    LeftoverStore* leftovers = nullptr;
    reports::ScriptRunner* scripts = nullptr; // the stored scripts; none: no workbooks
    reports::TReportsF* reports = nullptr;    // the requisition template; none: no requisition
    reports::ReportVariables* reportVars = nullptr;
    QString workFolder = {};   // with its trailing separator
    QString extRepFolder = {}; // where the spare pane workbook is kept
    QDate calendarDate = {};   // the order browser's calendar date
    PaneGrouping paneGrouping = {};
    std::function<void(const std::vector<long long>&)> markProcessed = {}; // "пометить обработку"
    fb::Database* store = nullptr;                  // the store database; none: no write-off
    fb::Transaction* global = nullptr;              // the materials of the write-off
    std::function<bool(int slot)> checkAccess = {}; // the access check of the write-off
    QString workshop = QStringLiteral("Цех");        // the store customer the profiles go to
    bool saveLabels = false; // "Сохранять этикетки при оптимизации": label files after the cutting
    std::function<QImage(const QString&)> cutImage = {}; // the marked drawing of a piece identifier
    std::function<void()> showLeftovers = {};             // "Остатки": the leftover dictionary
    int drawingVariant = 0; // CfgUseDrawingFormOnOptimisation: the firm's drawing template variant
    std::function<reports::OrderReportHeader(long long orderId)> orderHeader = {}; // on each sheet
};

class ProductionWindow : public QDialog {
    Q_OBJECT
public:
    ProductionWindow(ProductionWindowServices services, QWidget* parent = nullptr);
    ~ProductionWindow() override;

    ProductionRun& run() { return *run_; }
    // Fills the group list from the orders (every construction recalculated once).
    void ResreshOffers(std::vector<ProductionOrder> orders);
    // "Обработать" and, afterwards, "Оптимизация".
    void BitBtn1Click();
    void cancelCutting() { cancelled_ = true; }
    // Closing (the title bar, Esc, "Закрыть") while the profiles are cut stops the cutting as
    // "Прервать" does; the window closes once the batches cut so far are stored.
    void reject() override;

    QPushButton* BitBtn1 = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* BitBtn5 = nullptr;     // "Заявка на профиль"
    QPushButton* MakeStoreA = nullptr;  // "Списать со склада"
    QPushButton* OstHistoryA = nullptr; // "История остатков"
    QPushButton* BitBtn4 = nullptr;     // "Остатки"
    void OstHistoryAExecute();
    // Picks a saved state of the leftovers; nullopt when cancelled. A list dialog by default.
    std::function<std::optional<long long>(const std::vector<LeftoverStore::HistoryEntry>&)> pickHistory;
    void MakeStoreAExecute();
    // The requisition's pages as "Заявка на профиль" prepares them (also without showing them).
    std::optional<report::PreparedReport> prepareRequisition();
    std::function<void(const report::PreparedReport&)> showReport; // the report preview by default
    // The label pages of a cut profile as they are saved (also without the label file).
    std::optional<report::PreparedReport> prepareLabels(int batch, int profile);
    // The drawing sheets of a batch (1-based), and the button that shows them.
    std::optional<report::PreparedReport> batchDrawings(int batch);
    void ShowDraftAExecute(int batch);
    QSpinBox *CellCount = nullptr, *DeltaCells = nullptr, *DeltaStock = nullptr, *StartBatch = nullptr,
             *CutKerf = nullptr, *MinStock = nullptr, *WasteBandFrom = nullptr, *WasteBandTo = nullptr;
    QCheckBox *ParOpt = nullptr, *MarkOffers = nullptr, *UseStock = nullptr, *MakeStock = nullptr,
              *UseMadeStock = nullptr, *OneJob = nullptr, *NoMarkWarning = nullptr;
    // One per group before processing.
    std::vector<QCheckBox*> groupBoxes;
    // Per batch and profile after processing: ProfName, ProfQty, ProfCount, ProfRec.
    struct ProfileRow {
        QCheckBox* name = nullptr;
        QLabel *qty = nullptr, *count = nullptr, *rec = nullptr;
    };
    std::vector<std::vector<ProfileRow>> profileRows;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void readSettings();
    void takeSettings();
    void showGroups();
    void showBatches();
    void process();
    void optimise();
    void runBeforeOptim(ProductionBatch& b);
    void runAfterOptim(int batch);
    void saveLabels(int batch);
    void showSavedLabels(const QString& file);
    void openWorkbook(int batch);
    QString batchFile(int batch) const;
    // The job workbooks of the batches are written in the background while the next batch is made;
    // an action ends when they are written, with what failed told.
    void tellWrites();
    std::optional<std::map<QString, script::Value>>
    runScript(int tag, const QString& file, std::vector<std::pair<QString, script::Value>> in,
              const QStringList& out, const ProductionBatch* batch = nullptr,
              std::shared_ptr<reports::SharedScriptValues> shared = {});

    ProductionWindowServices s_;
    std::unique_ptr<ProductionRun> run_;
    std::vector<ProductionOrder> orders_;
    std::vector<OrderPane> sparePanes_;
    QWidget* settingsPanel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool cancelled_ = false;
    bool cutting_ = false;
    bool closeWhenStopped_ = false;
};

} // namespace orders
