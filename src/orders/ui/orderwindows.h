#pragma once
// What the order browser hands to the buffer window, the order files and the order prints, put
// together from the session's services for as long as the main window runs.

#include "orders/bufferwindowstate.h"
#include "orders/offerbrowserstate.h"
#include "orders/orderfileexchange.h"
#include "orders/orderprinting.h"
#include "orders/reportbufferprinter.h"

#include <memory>

class QWidget;

namespace components {
struct DictionaryServices;
}
namespace panel {
class OrderHeaderWindow;
}
namespace reports {
class TReportsF;
class ReportVariables;
} // namespace reports

namespace orders {

class OrderWindows : public OfferBufferWindow, public OrderFiles, public OrderPrints {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        panel::OfferBuffer& buffer;
        reports::TReportsF& reports;
        reports::ReportVariables& vars;
        pricing::CurrencySettings* currency = nullptr;
        std::function<void()> reloadCurrency;
        panel::OrderHeaderVars* header = nullptr; // the order header the panels share
        std::function<int()> viewMode;
        std::function<void(int)> setViewMode;
        ConstructionRecalculator* recalc = nullptr;
        // "Справочник" of the order header: the client dictionary; the key picked or -1.
        std::function<long long(QWidget* parent)> pickClient;
        // Height and width of each part of a stored construction, recalculated without being shown.
        std::function<std::vector<std::pair<double, double>>(long long orderId, long long constructionId,
                                                             const QByteArray& model)>
            partSizes{};
        // Shows prepared pages; the report preview when not given.
        std::function<void(const report::PreparedReport&)> showReport{};
        // "В буфер" prices each construction through the construction panel.
        std::function<bool(long long orderId, const QByteArray& model)> priceIntoBuffer{};
    };
    explicit OrderWindows(Services s);
    ~OrderWindows() override;

    // The main window's "Буфер".
    void showBuffer(QWidget* parent);

    // OfferBufferWindow, OrderFiles, OrderPrints
    void run(const QString& action) override;

    DbConstructionStore& store() { return *store_; }
    OrderPrinting& printing() { return *printing_; }
    OrderFileExchange& files() { return *files_; }

    // The browser's selected orders in selection order, else the current one.
    std::vector<long long> selectedOrders();

    // What the buffer window works with: the header form's values become the shared order
    // header, and its own prints read them.
    BufferWindowState::Services bufferServices(panel::OrderHeaderForm& form);

private:
    void runBufferWindow(QWidget* parent, bool append);

    Services s_;
    std::unique_ptr<DbConstructionStore> store_;
    std::unique_ptr<ReportBufferPrinter> printer_;
    std::unique_ptr<OrderPrinting> printing_;
    std::unique_ptr<OrderFileExchange> files_;
};

} // namespace orders
