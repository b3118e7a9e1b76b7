#include "closehooks.h"

#include "base/prompt.h"
#include "bufferrecalculator.h"
#include "writeback.h"
#include "constructionfile/constructionfile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orders {

void countClosedConstruction(BatchCounters& c, const ClosedConstruction& k) {
    c.LastConstructionKind = k.kind;
    const int before = c.ProductCounter;
    c.ProductCounter += k.quantity;
    c.AreaCounter += k.quantity * k.pieceArea;
    c.ConstructionOE = k.oe;
    c.OECounter += k.oe;
    // A balcony block is one product with its windows: the offer, the item sheet, the waybill
    // and the labels count it once, and so does every count of products made from this one.
    c.LastQuantity = k.quantity;
    c.AddedPieces = c.ProductCounter - before;
    if (k.modelType == 0 && k.height == 1 && k.width % 2 != 0 && !k.productionFlag) {
        c.ProductCounter -= k.quantity;
        c.OECounter -= k.oe;
        c.LastQuantity = 0;
        c.AddedPieces = 0;
        c.ConstructionOE = 0;
    }
    c.MullionCounter = k.mullions;
    c.ShtulpCounter = k.shtulps;
}

void collectMaterials(std::vector<matlist>& table, const std::vector<matlist>& items) {
    for (const matlist& item : items) {
        if (item.divisor == 0)
            continue;
        const double n = item.quantity * item.amount / item.divisor;
        if (!(n > 0))
            continue;
        auto row = std::find_if(table.begin(), table.end(), [&](const matlist& m) { return m.name == item.name; });
        if (row != table.end()) {
            row->amount += n;
        } else {
            matlist copy = item;
            copy.amount = n;
            copy.divisor = 1;
            table.push_back(copy);
        }
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const matlist& a, const matlist& b) { return a.materialId < b.materialId; });
}

QString positionText(PositionLabel kind, const BatchCounters& c, int total, long long constructionId, int recNo,
                     int rowCount) {
    switch (kind) {
    case PositionLabel::Range:
        if (c.AddedPieces == 1)
            return QStringLiteral("%1 из %2").arg(c.ProductCounter).arg(total);
        return QStringLiteral("%1-%2 из %3").arg(c.ProductCounter - c.AddedPieces + 1).arg(c.ProductCounter).arg(total);
    case PositionLabel::Id:
        return QString::number(constructionId);
    case PositionLabel::RecNo:
        return QStringLiteral("%1 из %2").arg(recNo).arg(rowCount);
    }
    return {};
}

} // namespace orders

namespace orders {

namespace {

QString joined(const std::array<int, 6>& values) {
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(u' ');
}

// The reading runs recalculate a construction of an order but never store it back.
bool readingRun(const catalogue::BatchState& b) {
    const catalogue::BatchFlags& f = b.flags;
    return f.NoStore || f.ReadOnlyRun || f.Waybill || f.CollectMaterials || b.calcMode.buffer;
}

} // namespace

void PanelCloseHooks::close(panel::ClosingPanel& panel) {
    catalogue::BatchState& b = s_.batch;
    const catalogue::BatchFlags& f = b.flags;
    if (f.ModelLoadFailed)
        return;

    const panel::ClosingPanel::Facts facts = panel.facts();
    ClosedConstruction k;
    k.kind = facts.kind;
    k.quantity = facts.quantity;
    k.pieceArea = facts.pieceArea;
    k.oe = facts.oe;
    k.modelType = facts.modelType;
    k.leftWindow = facts.leftWindow;
    k.rightWindow = facts.rightWindow;
    k.height = facts.height;
    k.width = facts.width;
    k.productionFlag = s_.productionFlag && s_.productionFlag();
    k.mullions = facts.mullions;
    k.shtulps = facts.shtulps;
    countClosedConstruction(s_.counters, k);

    if (f.SetReadyDate && BatchReadyDate.isValid())
        panel.setReadyDate(BatchReadyDate);

    const bool orderConstruction = f.RecalcOnClose && !f.EditorAbandoned;
    bool save = false;
    const ClosingOrder order = !orderConstruction ? ClosingOrder{}
                               : run_             ? run_->order
                               : s_.order         ? s_.order()
                                                  : ClosingOrder{};
    if (orderConstruction)
        // A run priced into the buffer was asked about by whoever started it: asking here again
        // would put the same question twice. A construction closed as it was read has nothing to
        // save, and a question about it would only invite storing it again.
        save = b.calcMode.batch || b.calcMode.buffer ||
               ((b.FixedPriceEdit || !catalogue::SameConstruction(order.readModel, panel.storedModel())) &&
                s_.prompt.question(QStringLiteral("Сохранить изменения в заказе?")));
    if (run_)
        run_->closed = true;
    if (save) {
        if (!run_) {
            orderPart(panel, order);
        } else {
            // The run tells what became of its construction itself, after the panel is gone.
            try {
                orderPart(panel, order);
            } catch (const std::exception& e) {
                run_->error = QString::fromUtf8(e.what());
                run_->priced.reset();
                run_->written = false;
            }
        }
    }

    for (const QString& name : panel.componentNames())
        if (name.toUpper().contains(QStringLiteral("ШПРОСС"))) {
            panel.markAllCellsWithBars();
            break;
        }
}

void PanelCloseHooks::orderPart(panel::ClosingPanel& panel, const ClosingOrder& order) {
    const catalogue::BatchState& b = s_.batch;
    const catalogue::BatchFlags& f = b.flags;
    // Several numbering switches: the last one wins. A run that worked the texts out per order
    // gave them to the read already.
    if (!b.BatchPositionText) {
        if (f.PositionRangeLabel)
            panel.setPositionText(positionText(PositionLabel::Range, s_.counters, BatchPositionTotal, 0, 0, 0));
        if (f.PositionIdLabel)
            panel.setPositionText(positionText(PositionLabel::Id, s_.counters, 0, order.constructionId, 0, 0));
        if (f.PositionRecNoLabel)
            panel.setPositionText(positionText(PositionLabel::RecNo, s_.counters, 0, 0, order.recNo, order.rowCount));
    }
    // A construction loaded for the buffer was priced into it when its load ended. One read for
    // its calculation (production, exports) was calculated and taken as its panel was freed and
    // has not changed since: its price would go nowhere, and pricing it would calculate it (with
    // every cut image) a second time.
    const bool calculationTaken =
        f.ReadOnlyRun && !run_ && !f.CollectMaterials && s_.calculationTaken && s_.calculationTaken();
    if (!f.KeepCalculation && !b.calcMode.buffer && !calculationTaken)
        panel.offerIntoEditSlot();
    if (f.CollectMaterials)
        collectMaterials(s_.counters.OrderMaterialTable, panel.totalMaterials());
    const bool writes = !readingRun(b);
    if (b.calcMode.buffer || (!writes && !run_))
        return;
    StoredConstruction c;
    c.orderId = order.orderId;
    if (f.KeepCalculation) {
        c.model = panel.storedModel();
    } else {
        const panel::Buf& e = s_.buffer.slot(panel::kOrderEditSlot);
        if (!e.used)
            throw std::runtime_error("Конструкция не пересчитана: изменения в заказе не сохранены.");
        c = storedFromEntry(e, order.orderId);
    }
    if (writes)
        writeBack(panel, order, std::move(c));
    else if (run_)
        run_->priced = std::move(c);
}

void PanelCloseHooks::writeBack(panel::ClosingPanel& panel, const ClosingOrder& order, StoredConstruction construction) {
    if (!s_.srv || !s_.store || order.orderId <= 0 || order.constructionId <= 0)
        throw std::runtime_error("Конструкция не сохранена в заказе: заказ не выбран.");
    const catalogue::BatchState& b = s_.batch;
    const catalogue::BatchFlags& f = b.flags;
    WriteBackInput in;
    in.orderId = order.orderId;
    in.constructionId = order.constructionId;
    in.addedPieces = s_.counters.AddedPieces;
    in.rebuildTotals = f.RebuildTotals;
    in.keepStoredModel = f.KeepStoredModel;
    in.keepCalculation = f.KeepCalculation;
    in.readModel = order.readModel;
    in.firstRow = order.recNo == 1;
    in.profName = panel.profileSystemName();
    in.furnName = panel.hardwareName();
    in.colorName = panel.colourText();
    in.oldDiscounts = joined(b.StoredGroupDiscounts);
    in.oldMarkups = joined(panel.loadedMarkups());
    in.newDiscounts = joined(panel.discounts());
    in.newMarkups = joined(panel.markups());
    in.auditName = s_.auditName ? s_.auditName(order.orderId) : QString();
    in.construction = std::move(construction);
    if (b.FixedPriceEdit && !f.KeepCalculation) {
        // The construction keeps the price it was sold at: the amount the order stored for it.
        const ConstructionLists old = s_.store->LoadConstructionLists(order.constructionId);
        QStringList& amount = in.construction.lists[8];
        if (!old[8].isEmpty() && !amount.isEmpty())
            amount.last() = old[8].last();
        const std::vector<QString> names = panel.componentNames();
        if (std::find(names.begin(), names.end(), QStringLiteral("FIX")) == names.end()) {
            bool ok = false;
            const double price = old[4].size() > 5 ? QString(old[4][5]).replace(u',', u'.').toDouble(&ok) : 0;
            if (ok)
                panel.addFixComponent(int(std::lround(100 * price)));
        }
    }
    writeBackConstruction(*s_.srv, *s_.store, in);
    if (run_) {
        run_->priced = std::move(in.construction);
        run_->written = true;
    } else if (s_.written) {
        // A run rereads the browser once at its end.
        s_.written(order);
    }
    if (!b.calcMode.batch)
        s_.prompt.info(QStringLiteral("Изменения сохранены!"));
}

} // namespace orders
