#pragma once
// The construction panels of a logged-in session as the program makes them: every per-model window
// gets a panel on the session's services, every freed panel runs the close hooks (counters, batch
// changes, the write-back into its order), and stored constructions are recalculated by the same
// panels without showing them. The main window and the tests that walk the program use this one
// piece, so that they recalculate exactly alike.

#include "catalogue/ui/modeleditorwindow.h"
#include "orders/bufferrecalculator.h"
#include "orders/closehooks.h"
#include "orders/orderconstructionstore.h"

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace geometry {
class ModelGeometry;
}
namespace report {
class PreparedReport;
}

namespace app {

class Session;

class SessionPanels {
public:
    struct Options {
        int clientNumber = 0;
        int buildNo = 0;
        QString referenceUpdate = QStringLiteral("N/A");
        // The main window's group discounts and markups, read by the panels at every pricing.
        const std::array<int, 6>* groupDiscounts = nullptr;
        const std::array<int, 6>* groupMarkups = nullptr;
        std::function<void()> currency; // "Валюта"
        std::function<void()> settings; // "Настройки"
        std::function<void()> viewBuffer; // the offer buffer window, the summary's "Буфер"
        std::function<void(const report::PreparedReport&)> showReport;
        std::function<QString(const QString& caption, const QString& filter)> saveFileName;
    };

    // The session must have its client data module.
    SessionPanels(Session& session, geometry::ModelGeometry& model, Options options);
    ~SessionPanels();
    SessionPanels(const SessionPanels&) = delete;
    SessionPanels& operator=(const SessionPanels&) = delete;

    catalogue::PerModelWindows& perModel() { return *perModel_; }
    orders::BufferRecalculator& recalculator() { return *recalculator_; }
    orders::PanelCloseHooks& closeHooks() { return *closeHooks_; }
    orders::BatchCounters& counters() { return counters_; }
    orders::DbConstructionStore& store() { return *store_; }

    // A run of many constructions begins or ends: what each panel keeps for the next one goes to
    // the settings file once, at the end.
    void setBatchRunning(bool running);

    // A stored construction (a buffer file's bytes) priced into the next buffer entry; false when
    // it could not be read (the user was told) or was not priced.
    bool loadIntoBuffer(const QByteArray& stored);
    // The same for a buffer file left by the previous run.
    bool loadFileIntoBuffer(const QString& path);

private:
    bool priceIntoBuffer(const std::function<void(catalogue::ConstructionReloader&)>& load);

    Session& session_;
    Options options_;
    bool batchRunning_ = false;
    std::map<long long, QString> auditNames_; // by order, while a batch runs
    orders::BatchCounters counters_;
    std::unique_ptr<orders::DbConstructionStore> store_;
    std::unique_ptr<orders::PanelCloseHooks> closeHooks_;
    std::unique_ptr<catalogue::PerModelWindows> perModel_;
    std::unique_ptr<orders::BufferRecalculator> recalculator_;
};

} // namespace app
