#pragma once
// The order browser's ways into production: "Оптимизация раскроя профилей" opens the production
// window on the selected orders, "Коммерческая информация" the commercial information of them.
// Both recalculate the stored constructions through the session's construction panel.

#include "orders/offerbrowserstate.h"
#include "production/productionsource.h"

#include <QString>
#include <functional>

namespace base {
class AccessCheck;
}
namespace reports {
class ScriptRunner;
class TReportsF;
class ReportVariables;
} // namespace reports
namespace settings {
class Registry;
}

namespace panel {
class ProductionSession;
}
namespace components {
struct DictionaryServices;
}

namespace orders {

class ProductionWindows : public ProductionTransfer {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        base::AccessCheck& access;
        PanelProductionSource& source;
        ConstructionRecalculator* priced = nullptr; // the order's prices (commercial information)
        settings::Registry& registry;
        int clientNumber = 0;
        reports::ScriptRunner* scripts = nullptr;
        reports::TReportsF* reports = nullptr;
        reports::ReportVariables* reportVars = nullptr;
        QString workFolder;
        QString extRepFolder;
        // The session's production switch: while the window is open the panels' runs keep the
        // production data and cut images of every construction they read.
        panel::ProductionSession* production = nullptr;
    };
    explicit ProductionWindows(Services s) : s_(std::move(s)) {}

    void run(const QString& action) override;

    void MoveToManA();
    void CustInfoA();

    // The dictionary window the leftovers are shown in, and the colour names of the panels.
    void setLeftoverDictionary(components::DictionaryServices* dictionary, const QStringList* colours) {
        dictionary_ = dictionary;
        colours_ = colours;
    }

    // The selected orders in selection order (the current one when none is selected).
    std::vector<long long> selectedOrders();

private:
    QDate calendarDate();
    void markProcessed(const std::vector<long long>& ids);
    Services s_;
    components::DictionaryServices* dictionary_ = nullptr;
    const QStringList* colours_ = nullptr;
};

} // namespace orders
