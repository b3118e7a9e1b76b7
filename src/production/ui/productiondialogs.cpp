#include "production/ui/productiondialogs.h"

#include "panel/productionsession.h"

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "data/trmsrv.h"
#include "production/ui/leftoverdictionary.h"
#include "orders/orderbatch.h"
#include "production/ui/productionwindow.h"
#include "production/ui/commercialinfowindow.h"
#include "platform/fb/fb.h"

#include <QApplication>

namespace orders {

void ProductionWindows::run(const QString& action) {
    if (action == QStringLiteral("MoveToManA"))
        MoveToManA();
    else if (action == QStringLiteral("CustInfoA"))
        CustInfoA();
}

std::vector<long long> ProductionWindows::selectedOrders() {
    std::vector<long long> ids;
    dataset::DataSet& o = *s_.dm.offers;
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()))
        forEachSelected(o, b->selection(), [&] { ids.push_back(currentOrderId(o)); });
    if (ids.empty() && currentOrderId(o))
        ids.push_back(currentOrderId(o));
    return ids;
}

QDate ProductionWindows::calendarDate() {
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()); b && b->MonthCalendar1.isValid())
        return b->MonthCalendar1;
    return QDate::currentDate();
}

void ProductionWindows::markProcessed(const std::vector<long long>& ids) {
    fb::Transaction tr(s_.srv.database(data::DbOffers));
    tr.start();
    try {
        for (long long id : ids)
            fb::execute(tr,
                        QStringLiteral("update OFFERS set ZRES3 = coalesce(ZRES3, '') || '*' where ID = ?"),
                        {id});
        tr.commit();
    } catch (...) {
        tr.rollback();
        throw;
    }
    s_.dm.offers->refresh();
}

void ProductionWindows::MoveToManA() {
    const std::vector<long long> ids = selectedOrders();
    if (ids.empty()) {
        s_.prompt.error(kNoOrder);
        return;
    }
    if (!s_.prompt.question(QStringLiteral("Обработать заказы?")))
        return;
    std::vector<ProductionOrder> orders;
    for (long long id : ids)
        orders.push_back(LoadProductionOrder(s_.srv.transaction(data::DbOffers), id));
    LeftoverStore leftovers(s_.srv.database(data::DbOffers));
    ProductionWindowServices ws{s_.prompt, s_.source, s_.registry, s_.clientNumber};
    ws.profiles = LoadOptProfiles(s_.srv.transaction(data::DbGlobal));
    ws.leftovers = &leftovers;
    ws.scripts = s_.scripts;
    ws.reports = s_.reports;
    ws.reportVars = s_.reportVars;
    ws.store = &s_.srv.database(data::DbStore);
    ws.global = &s_.srv.transaction(data::DbGlobal);
    ws.checkAccess = [this](int slot) { return s_.access.CheckAccess(slot); };
    ws.workFolder = s_.workFolder;
    ws.extRepFolder = s_.extRepFolder;
    ws.calendarDate = calendarDate();
    const data::SettingsValues& cfg = s_.dm.settings();
    ws.paneGrouping = {cfg.CfgNeverGroupGlassUnits != 0, cfg.CfgNoGroupGlassUnits != 0,
                       cfg.CfgNoSortGlassByFormula != 0};
    ws.markProcessed = [this](const std::vector<long long>& done) { markProcessed(done); };
    // Firm 3 keeps a store customer per workshop, named after the order's workshop number.
    const dataset::Field* workshop = s_.dm.offers->findField(QStringLiteral("NOBILL"));
    ws.workshop = WorkshopName(s_.clientNumber, workshop && !workshop->isNull() && workshop->value().toLongLong() != 0
                                                    ? workshop->asString()
                                                    : QString());
    ws.saveLabels = cfg.CfgSaveLabelsOnOptimisation != 0;
    if (dictionary_)
        ws.showLeftovers = [this, profiles = ws.profiles] {
            ShowLeftoverDictionary(*dictionary_, s_.dm, s_.prompt, profiles, colours_ ? *colours_ : QStringList(),
                                   QApplication::activeWindow());
        };
    if (panel::ProductionSession* production = s_.production)
        ws.cutImage = [production](const QString& id) { return production->markedDrawing(id); };
    ws.drawingVariant = cfg.CfgUseDrawingFormOnOptimisation;
    ws.orderHeader = [this](long long orderId) { return orderReportHeaderOf(s_.srv, &s_.dm, orderId); };
    struct ProductionOpen {
        panel::ProductionSession* p;
        ~ProductionOpen() {
            if (p)
                p->end();
        }
    } open{s_.production};
    if (s_.production)
        s_.production->begin(panel::productionSettingsFrom(cfg), s_.dm.GMGS);
    ProductionWindow window(std::move(ws), QApplication::activeWindow());
    if (dictionary_)
        window.pickHistory = [this, &window](const std::vector<LeftoverStore::HistoryEntry>&) {
            return PickLeftoverHistory(*dictionary_, s_.dm, s_.prompt, &window);
        };
    window.ResreshOffers(std::move(orders));
    window.exec();
}

void ProductionWindows::CustInfoA() {
    const std::vector<long long> ids = selectedOrders();
    if (ids.empty()) {
        s_.prompt.error(kNoOrder);
        return;
    }
    if (!s_.prompt.question(QStringLiteral("Показать информацию?")))
        return;
    if (!s_.access.CheckAccess(0))
        return;
    if (!s_.priced) {
        s_.prompt.error(QStringLiteral("Пересчет конструкций заказа недоступен."));
        return;
    }
    const std::vector<OptProfileRow> profiles = LoadOptProfiles(s_.srv.transaction(data::DbGlobal));
    panel::RepTable orderRep{};
    ProductionBatch found;
    QStringList numbers;
    for (long long id : ids) {
        const ProductionOrder o = LoadProductionOrder(s_.srv.transaction(data::DbOffers), id);
        numbers << QString::number(o.nonakl);
        for (const ProductionOrder::Item& item : o.items) {
            StoredConstruction stored;
            ProductionConstruction c = s_.source.recalculatePriced(item.model, o.id, *s_.priced, stored);
            for (size_t r = 0; r < orderRep.size(); ++r)
                for (size_t k = 0; k < orderRep[r].size(); ++k)
                    orderRep[r][k] += stored.reportValues[r][k];
            ExtractContext ctx{&o, &c, QDate::currentDate()};
            std::array<std::vector<bool>, 4> taken;
            for (const OptProfileRow& row : profiles)
                for (size_t l = 0; l < c.lists.size(); ++l)
                    ExtractProfiles(c.lists[l], taken[l], found, row, ctx);
            QApplication::processEvents();
        }
    }
    QStringList positions;
    for (const data::ReportPosition& p : s_.dm.settings().ReportPositions)
        positions << p.texts[0];
    fb::Transaction& global = s_.srv.transaction(data::DbGlobal);
    const auto goods = [&global](const QString& name) {
        GoodsFigures g;
        fb::Statement s(global, QStringLiteral("select first 1 GOODP_IN, MAT_RECYCLERS from GOODS "
                                               "where upper(MAT_NAME) = upper(?) order by ID"));
        s.bind(0, name);
        s.execute();
        if (s.next()) {
            g.price = s.value(0).toDouble();
            g.waste = s.value(1).toDouble();
        }
        s.close();
        return g;
    };
    ProductionSettings ps;
    LoadProductionSettings(ps, s_.registry, s_.clientNumber);
    CommercialInfo info;
    std::vector<CommercialCutting::Profile> jobs;
    FillCommercialInfo(info, orderRep, positions, found, goods, ps.cutting().kerf, jobs);
    CommercialInfoWindow window(std::move(info), std::move(jobs), QApplication::activeWindow());
    window.setWindowTitle(QStringLiteral("Заказы: ") + numbers.join(QStringLiteral(", ")));
    window.exec();
}

} // namespace orders
