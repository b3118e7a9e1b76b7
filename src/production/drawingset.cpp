#include "drawingset.h"

#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/orderbatch.h"
#include "orders/orderbatchactions.h"
#include "orders/orderdocuments.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"

#include <map>
#include <memory>

namespace orders {

namespace {

// The order made current in the browser's list for a part that works on the current order, and
// the order that was current made so again afterwards.
class CurrentOrder {
public:
    explicit CurrentOrder(dataset::DataSet& offers) : offers_(offers), saved_(currentOrderId(offers)) {}
    ~CurrentOrder() {
        if (saved_ && currentOrderId(offers_) != saved_)
            offers_.locate(QStringLiteral("ID"), saved_);
    }
    bool to(long long orderId) { return offers_.active() && offers_.locate(QStringLiteral("ID"), orderId); }

private:
    dataset::DataSet& offers_;
    long long saved_;
};

} // namespace

report::PreparedReport PrepareOrderGlassList(reports::TReportsF& centre, reports::ReportVariables& vars,
                                             const ProductionOrder& order,
                                             const std::vector<ProductionConstruction>& constructions,
                                             const PaneGrouping& grouping) {
    std::vector<OrderPane> panes;
    QString colour;
    for (std::size_t i = 0; i < constructions.size() && i < order.items.size(); ++i) {
        const ProductionConstruction& c = constructions[i];
        for (OrderPane p : c.panes) {
            p.orderText = QString::number(order.nonakl);
            p.orderNumber = order.nonakl;
            p.orderId = order.id;
            p.constructionId = order.items[i].id;
            p.position = c.position;
            p.positionNo = int(i) + 1;
            panes.push_back(std::move(p));
        }
        colour = c.colourName;
    }
    GroupEqualPanes(panes, grouping);
    std::vector<reports::ReportPaneEntry> rows;
    for (const OrderPane& p : panes) {
        if (p.quantity <= 0)
            continue; // merged into an equal unit
        reports::ReportPaneEntry e;
        e.text1 = p.barMark.isEmpty() ? p.name : p.name + u' ' + p.barMark;
        e.text2 = p.position;
        e.size1 = p.width;
        e.size2 = p.height;
        e.standard = p.rectangular ? 1 : 0;
        e.quantity = p.quantity;
        rows.push_back(e);
    }
    reports::HandlerDataSource source;
    source.setRowCount(QStringLiteral("panes_u1"), int(rows.size()));
    source.setHandler([&](const QString& name) -> std::optional<QString> {
        if (name.compare(QStringLiteral("Colorname"), Qt::CaseInsensitive) == 0)
            return colour;
        return reports::PanesGetValue(vars, rows, source.currentRow(QStringLiteral("panes_u1")), name);
    });
    return centre.Prepare(QStringLiteral("Panes"), source);
}

namespace {

// The parts of one set read the same constructions: each is recalculated once per set (the
// production run of the profile requisition included).
struct DrawingSetState : ProductionSource {
    explicit DrawingSetState(DrawingSetSources s) : sources(std::move(s)) {}
    DrawingSetSources sources;
    std::map<std::pair<long long, QByteArray>, ProductionConstruction> known;

    ProductionConstruction recalculate(const ProductionRequest& r) override {
        // A portion of a batch, or a construction numbered within one, is calculated as asked.
        const panel::ProductionStart none;
        if (r.quantity > 0 || r.pieceCounterFrom >= 0 || r.start.FrameNoBase != none.FrameNoBase ||
            r.start.SashNoBase != none.SashNoBase || r.start.ImpostNoBase != none.ImpostNoBase ||
            r.start.ShtulpNoBase != none.ShtulpNoBase)
            return sources.production.recalculate(r);
        const auto key = std::make_pair(r.orderId, r.model);
        auto it = known.find(key);
        if (it == known.end())
            it = known.emplace(key, sources.production.recalculate(r)).first;
        return it->second;
    }
    const ProductionConstruction& recalculated(const ProductionOrder& o, const ProductionOrder::Item& item) {
        ProductionRequest r;
        r.model = item.model;
        r.orderId = o.id;
        r.constructionId = item.id;
        recalculate(r);
        return known.at(std::make_pair(o.id, item.model));
    }
};

} // namespace

OrderPrinting::DrawingSetParts MakeDrawingSetParts(DrawingSetSources sources) {
    auto state = std::make_shared<DrawingSetState>(std::move(sources));
    DrawingSetSources* s = &state->sources;
    const auto headerOf = [state, s](long long orderId) { return orderReportHeaderOf(s->srv, &s->dm, orderId); };
    const auto orderOf = [state, s](long long orderId) {
        return LoadProductionOrder(s->srv.transaction(data::DbOffers), orderId);
    };
    OrderPrinting::DrawingSetParts parts;

    // The profile requisition of an order with laminated constructions: the production run of the
    // order with its first group, as the production window would make it.
    parts.profileRequest = [state, s, orderOf](const std::vector<long long>& ids, report::PreparedReport& into) {
        for (long long id : ids) {
            const ProductionOrder o = orderOf(id);
            bool laminated = false;
            for (const ProductionOrder::Item& item : o.items)
                if (!state->recalculated(o, item).firstColour) {
                    laminated = true;
                    break;
                }
            if (!laminated)
                continue;
            ProductionRun run({*state, s->prompt, s->profiles ? s->profiles() : std::vector<OptProfileRow>{},
                               nullptr});
            if (s->registry)
                LoadProductionSettings(run.settings, *s->registry, s->clientNumber);
            run.noMarkWarning = true; // a print asks nothing about the processed mark
            run.ResreshOffers({o});
            for (std::size_t g = 0; g < run.groups.size(); ++g)
                run.groups[g].checked = g == 0;
            run.process({o});
            reports::ReportVariables& vars = s->vars;
            ProfileRequisitionSource source(run.batches,
                                            [&vars](const QString& name) { return vars.value(name); });
            s->reports.AppendPreparedPages(into, s->reports.Prepare(QStringLiteral("ProfReq"), source));
        }
    };

    parts.waybill = [state, s](const std::vector<long long>& ids, report::PreparedReport& into) {
        if (!s->batches)
            return;
        CurrentOrder current(*s->dm.offers);
        for (long long id : ids)
            if (current.to(id))
                s->batches->TotNaklA(false, &into);
    };

    parts.glassList = [state, s, orderOf, headerOf](const std::vector<long long>& ids, report::PreparedReport& into) {
        const data::SettingsValues& cfg = s->dm.settings();
        const PaneGrouping grouping{cfg.CfgNeverGroupGlassUnits != 0, cfg.CfgNoGroupGlassUnits != 0,
                                    cfg.CfgNoSortGlassByFormula != 0};
        for (long long id : ids) {
            const ProductionOrder o = orderOf(id);
            std::vector<ProductionConstruction> constructions;
            for (const ProductionOrder::Item& item : o.items)
                constructions.push_back(state->recalculated(o, item));
            reports::OrderHeaderForPrint header(s->vars, headerOf(id));
            s->reports.AppendPreparedPages(into, PrepareOrderGlassList(s->reports, s->vars, o, constructions, grouping));
        }
    };

    parts.calculation = [state, s](const std::vector<long long>& ids, report::PreparedReport& into) {
        if (!s->documents)
            return;
        CurrentOrder current(*s->dm.offers);
        for (long long id : ids) {
            if (!current.to(id))
                continue;
            s->documents->OrderMaterialTable.clear();
            if (const auto pages = s->documents->CalculA(false))
                s->reports.AppendPreparedPages(into, *pages);
        }
    };

    parts.drawings = [state, s, orderOf, headerOf](const std::vector<long long>& ids, report::PreparedReport& into) {
        for (long long id : ids) {
            const ProductionOrder o = orderOf(id);
            std::vector<DrawingSheet> sheets;
            for (const ProductionOrder::Item& item : o.items) {
                DrawingSheet sheet = state->recalculated(o, item).drawing;
                sheet.orderId = o.id;
                sheet.constructionId = item.id;
                sheets.push_back(std::move(sheet));
            }
            if (!sheets.empty())
                s->reports.AppendPreparedPages(into, PrepareDrawingSheets(s->reports, s->vars, sheets, 0, headerOf));
        }
    };
    parts.finished = [state] { state->known.clear(); };
    return parts;
}

} // namespace orders
