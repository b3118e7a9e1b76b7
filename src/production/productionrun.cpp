#include "productionrun.h"

#include "base/prompt.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"
#include "reports/scripttable.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace orders {

namespace {

const QString kGlassEntry = QStringLiteral("стеклопакеты");
const QString kLabelEntry = QStringLiteral("этикетки");

bool hasColumn(fb::Transaction& tr, const QString& table, const QString& column) {
    return fb::selectValue(tr,
                           QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? "
                                          "and trim(RDB$FIELD_NAME) = ?"),
                           {table, column})
        .has_value();
}

QString shortDate(const QDate& d) {
    return QLocale(QLocale::Russian).toString(d, QLocale::ShortFormat);
}

} // namespace

std::vector<OptProfileRow> LoadOptProfiles(fb::Transaction& global) {
    std::vector<OptProfileRow> rows;
    fb::Statement s(
        global,
        QStringLiteral(
            "select ID, NAME, ZLENGTH, PROFCODE, UNGROUP, UR, CT, P1, P2 from OPTPROFILES1 order by ID"));
    s.execute();
    while (s.next()) {
        OptProfileRow r;
        r.id = s.value(0).toLongLong();
        r.name = s.value(1).toString();
        r.zLength = s.value(2).toString();
        r.profCode = s.value(3).toString();
        r.unGroup = s.value(4).toInt();
        r.ur = s.value(5).toInt();
        r.ct = s.value(6).toInt();
        r.p1 = s.value(7).toDouble();
        r.p2 = s.value(8).toDouble();
        if (!r.name.isEmpty())
            rows.push_back(r);
    }
    s.close();
    return rows;
}

const OptProfileRow* FindOptProfile(const std::vector<OptProfileRow>& rows, const QString& name) {
    for (const OptProfileRow& r : rows)
        if (r.name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    for (const OptProfileRow& r : rows)
        if (name.contains(r.name))
            return &r;
    return nullptr;
}

QString ModelTypeName(int modelType) {
    switch (modelType) {
    case 0:
    case 3:
        return QStringLiteral("Прямоугольное");
    case 2:
        return QStringLiteral("Многоугольник");
    case 4:
        return QStringLiteral("Арочное");
    case 5:
        return QStringLiteral("Перегородка");
    case 6:
        return QStringLiteral("Круг");
    default:
        return QString();
    }
}

QString GroupKey(const ProductionConstruction& c) {
    return QStringList{c.systemName, c.constructionKind, ModelTypeName(c.modelType), c.laminationText}.join(
        QStringLiteral(" / "));
}

ProductionOrder LoadProductionOrder(fb::Transaction& tr, long long orderId) {
    ProductionOrder o;
    o.id = orderId;
    const bool withZres3 = hasColumn(tr, QStringLiteral("OFFERS"), QStringLiteral("ZRES3"));
    {
        fb::Statement s(
            // The customer is the order's client row, as the browser's lookup and the exports name it;
            // saving an order stores only CLIENTID.
            tr, QStringLiteral("select o.NONAKL, c.NAME, o.CONSTRUCTNAME, o.ZREADYD, ") +
                    (withZres3 ? QStringLiteral("o.ZRES3") : QStringLiteral("cast(null as varchar(10))")) +
                    QStringLiteral(" from OFFERS o left join CLIENTS c on c.ID = o.CLIENTID where o.ID = ?"));
        s.bind(0, orderId);
        s.execute();
        if (!s.next())
            throw std::runtime_error(QStringLiteral("Заказ %1 не найден.").arg(orderId).toStdString());
        o.nonakl = s.value(0).toInt();
        o.clientName = s.value(1).toString();
        o.constructName = s.value(2).toString();
        const QVariant ready = s.value(3);
        o.readyDate = ready.isNull() ? QString() : shortDate(ready.toDate());
        if (withZres3)
            o.zres3 = s.value(4).toString();
        s.close();
    }
    fb::Statement s(tr, QStringLiteral("select ID, MODEL from CONSTRUCTIONS where PID = ? order by ID"));
    s.bind(0, orderId);
    s.execute();
    while (s.next())
        o.items.push_back({s.value(0).toLongLong(), s.value(1).toByteArray()});
    s.close();
    return o;
}

// The piece row's cell column is a ", " list, one item for each piece of the row, that the job
// scripts hand out piece by piece: the text for a piece without a cell must be one item.
QString NoRackCellText(const QString& mark) {
    return mark == u"^" ? QStringLiteral("гнутая (вне ячеек)") : QStringLiteral("вне ячеек");
}

int ExtractProfiles(std::vector<matlist>& items, std::vector<bool>& taken, ProductionBatch& batch,
                    const OptProfileRow& row, const ExtractContext& ctx) {
    taken.resize(items.size(), false);
    int created = 0;
    const ProductionConstruction& c = *ctx.construction;
    for (size_t i = 0; i < items.size(); ++i) {
        const matlist& item = items[i];
        if (!(item.quantity > 0) || taken[i] || item.divisor != 1000 || !item.name.contains(row.name))
            continue;
        taken[i] = true;
        QString colour, side;
        if (row.ct == 1) {
            colour = c.colourName;
            if (!c.firstColour) {
                static const QString sides[] = {QStringLiteral("наружная"), QStringLiteral("внутренняя"),
                                                QStringLiteral("двухсторонняя")};
                if (c.laminationSide >= 0 && c.laminationSide < 3)
                    side = sides[c.laminationSide];
            }
        } else if (row.ct == 2) {
            colour = c.colourName;
            if (!c.firstColour && (c.laminationSide == 1 || c.laminationSide == 2))
                side = QStringLiteral("ламинация");
        }
        // The colour and side are values of the entry, compared as texts, never parsed.
        auto entry = std::find_if(batch.profiles.begin(), batch.profiles.end(), [&](const BatchProfile& p) {
            return p.name == item.name && p.side == side && p.colour == colour;
        });
        if (entry == batch.profiles.end()) {
            BatchProfile p;
            p.name = item.name;
            p.colour = colour;
            p.side = side;
            p.profile = row;
            p.stockLengths = StockLengths(row.cut());
            p.catalogueWaste = item.wastePercentage;
            batch.profiles.push_back(std::move(p));
            entry = batch.profiles.end() - 1;
            ++created;
        }
        BatchPieceRow r;
        if (ctx.order) {
            r.orderId = ctx.order->id;
            r.orderText = QString::number(ctx.order->nonakl);
            r.client = ctx.order->clientName;
            r.constructName = ctx.order->constructName;
            r.readyDate = ctx.order->readyDate;
        }
        r.row = int(entry->rows.size()) + 1;
        r.position = c.position;
        r.name = item.name;
        r.length = item.amount;
        r.quantity = int(std::lround(item.quantity));
        r.type = item.mark;
        r.ids = item.ids;
        r.cells = item.positions;
        if (r.ids.trimmed().isEmpty() && r.cells.trimmed().isEmpty() && c.pieceCounter > 0)
            r.cells = NoRackCellText(item.mark);
        r.angle1 = item.angle1;
        r.angle2 = item.angle2;
        r.lamination = c.laminationText;
        r.system = c.systemName;
        r.hardware = c.hardwareName;
        r.glazing = c.glazingText;
        if (!c.pieceMarks.isEmpty()) {
            QStringList directions, copies, components;
            for (const QString& part : r.ids.split(u',')) {
                const QString id = part.trimmed();
                if (id.isEmpty())
                    continue;
                const ProductionConstruction::PieceMarks marks = c.pieceMarks.value(id.toUpper());
                directions << marks.direction;
                copies << marks.copy;
                components << marks.components;
            }
            r.directions = directions.join(QStringLiteral(", "));
            r.copies = copies.join(QStringLiteral(", "));
            r.components = components.join(u'/');
        }
        entry->totalLength += std::max(1, r.quantity) * r.length;
        entry->rows.push_back(std::move(r));
    }
    return created;
}

void EstimateFigures(BatchProfile& p) {
    p.figures = {};
    p.figures.value[1] = p.totalLength / 1000.0;
    if (p.stockLengths.empty() || p.stockLengths.front() <= 0)
        return;
    const int L = p.stockLengths.front();
    const double bars = std::ceil((p.catalogueWaste / 100.0 + 1.0) * p.totalLength / L - 1e-9);
    p.figures.value[2] = bars;
    p.figures.value[3] = L / 1000.0 * bars;
    p.progressText = QString::number(bars);
}

ProductionRun::ProductionRun(Services s) : s_(std::move(s)) {}

ProductionConstruction ProductionRun::recalculate(const ProductionOrder& o, const ProductionOrder::Item& item,
                                                  int quantity, int pieceCounterFrom, bool groupOnly) {
    ProductionRequest r;
    r.groupOnly = groupOnly;
    r.model = item.model;
    r.orderId = o.id;
    r.constructionId = item.id;
    r.quantity = quantity;
    r.start = start_;
    r.pieceCounterFrom = pieceCounterFrom;
    return s_.source.recalculate(r);
}

void ProductionRun::ResreshOffers(const std::vector<ProductionOrder>& orders) {
    groups.clear();
    for (const ProductionOrder& o : orders)
        for (const ProductionOrder::Item& item : o.items) {
            const ProductionConstruction& c =
                known_.insert_or_assign(item.id, recalculate(o, item, 0, -1, true)).first->second;
            const QString key = GroupKey(c);
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.key == key; });
            if (g == groups.end()) {
                groups.push_back({key, 0, false});
                g = groups.end() - 1;
            }
            g->pieces += c.quantity;
            if (s_.processEvents)
                s_.processEvents();
        }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.key < b.key; });
}

void ProductionRun::openBatch(const QString& groupItem) {
    ProductionBatch b;
    b.number = int(batches.size()) + 1;
    const int dash = int(groupItem.indexOf(u'-'));
    b.groupText = oneJob ? QStringLiteral("*") : (dash > 0 ? groupItem.left(dash - 1) : groupItem);
    b.title = QStringLiteral("%1. %2 - 0 шт.").arg(b.number, 2, 10, QChar(u'0')).arg(b.groupText);
    batches.push_back(std::move(b));
    batchOpen_ = true;
    A_ = B_ = 0;
}

void ProductionRun::closeBatch() {
    A_ = B_ = 0;
    mullions_ = shtulps_ = 0;
    start_ = {};
    if (!batchOpen_)
        return;
    batchOpen_ = false;
    ProductionBatch& b = batches.back();
    GroupEqualPanes(b.panes, s_.paneGrouping);
    if (s_.batchClosed)
        s_.batchClosed(b);
}

void ProductionRun::addPortion(const ProductionOrder& o, const ProductionOrder::Item& item,
                               ProductionConstruction c, int k) {
    ProductionBatch& b = batches.back();
    if (b.firstOrderId == 0)
        b.firstOrderId = o.id;
    const QString number = QString::number(o.nonakl);
    if (!b.orderNumbers.contains(number))
        b.orderNumbers << number;
    if (std::find(b.orderIds.begin(), b.orderIds.end(), o.id) == b.orderIds.end())
        b.orderIds.push_back(o.id);
    if (std::find(processedOrders.begin(), processedOrders.end(), o.id) == processedOrders.end())
        processedOrders.push_back(o.id);
    int positionNo = 0;
    for (size_t i = 0; i < o.items.size(); ++i)
        if (o.items[i].id == item.id)
            positionNo = int(i) + 1;
    for (OrderPane p : c.panes) {
        p.orderText = number;
        p.orderNumber = o.nonakl;
        p.orderId = o.id;
        p.constructionId = item.id;
        p.position = c.position;
        p.positionNo = positionNo;
        b.panes.push_back(std::move(p));
    }
    // The portion's production data go to the run's store, read after the optimisation.
    for (int i = 0; i < c.basePrograms.keys.size() && size_t(i) < c.basePrograms.programs.size(); ++i)
        productionStore.programs.emplace_back(c.basePrograms.keys[i], c.basePrograms.programs[size_t(i)]);
    productionStore.items.insert(productionStore.items.end(), c.productionItems.begin(),
                                 c.productionItems.end());
    DrawingSheet sheet = c.drawing;
    sheet.orderId = o.id;
    sheet.constructionId = item.id;
    b.drawings.push_back(std::move(sheet));
    b.pieces += k;
    b.title =
        QStringLiteral("%1. %2 - %3 шт.").arg(b.number, 2, 10, QChar(u'0')).arg(b.groupText).arg(b.pieces);
    ExtractContext ctx{&o, &c, s_.today ? s_.today() : QDate::currentDate()};
    std::array<std::vector<bool>, 4> taken;
    for (const OptProfileRow& row : s_.profiles)
        for (size_t l = 0; l < c.lists.size(); ++l)
            ExtractProfiles(c.lists[l], taken[l], b, row, ctx);
    for (BatchProfile& p : b.profiles)
        EstimateFigures(p);
}

QStringList EarlierCutButtons() {
    return {QStringLiteral("Продолжить"), QStringLiteral("Без этих заказов"), QStringLiteral("Отмена")};
}

QString EarlierCutQuestion(const std::vector<LeftoverStore::CutOrder>& cuts) {
    QStringList lines;
    for (const LeftoverStore::CutOrder& c : cuts) {
        QString line = QStringLiteral("заказ %1 — %2")
                           .arg(c.nonakl)
                           .arg(c.when.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        if (!c.historyName.isEmpty())
            line += QStringLiteral(" (остатки до раскроя: \"%1\" в \"История остатков\")").arg(c.historyName);
        lines << line;
    }
    return QStringLiteral("Эти заказы уже раскроены с формированием остатков:\n") + lines.join(u'\n') +
           QStringLiteral("\n\nПри новом раскрое их остатки будут добавлены в \"Остатки\" еще раз.\n"
                          "\"Продолжить\" — раскроить все заказы, \"Без этих заказов\" — только остальные, "
                          "\"Отмена\" — не раскраивать.");
}

bool ProductionRun::process(const std::vector<ProductionOrder>& allOrders) {
    earlierCuts.clear();
    earlierCutAnswer = EarlierCutAnswer::None;
    std::vector<ProductionOrder> orders = allOrders;
    // Orders cut once with leftovers booked would book every leftover again: the user decides.
    if (settings.MakeStock && s_.leftovers) {
        std::vector<long long> ids;
        for (const ProductionOrder& o : orders)
            ids.push_back(o.id);
        earlierCuts = s_.leftovers->cutOrders(ids);
        if (!earlierCuts.empty()) {
            switch (s_.prompt.choice(EarlierCutQuestion(earlierCuts), EarlierCutButtons())) {
            case 0:
                earlierCutAnswer = EarlierCutAnswer::GoOn;
                break;
            case 1:
                earlierCutAnswer = EarlierCutAnswer::LeaveOut;
                std::erase_if(orders, [&](const ProductionOrder& o) {
                    return std::any_of(earlierCuts.begin(), earlierCuts.end(),
                                       [&](const LeftoverStore::CutOrder& c) { return c.orderId == o.id; });
                });
                break;
            default:
                earlierCutAnswer = EarlierCutAnswer::Stop;
                return false;
            }
        }
    }
    processed_ = true;
    cutBatches_ = 0;
    historyId_ = 0;
    optimised_ = false;
    nonakl_.clear();
    for (const ProductionOrder& o : orders)
        nonakl_[o.id] = o.nonakl;
    batches.clear();
    processedOrders.clear();
    refused.clear();
    productionStore = {};
    storeValues_.reset();
    start_ = {};
    mullions_ = shtulps_ = 0;
    batchOpen_ = false;
    const int C = settings.CellCount;
    const int D = settings.DeltaCells;
    bool anyChecked = false;
    for (const Group& g : groups)
        anyChecked = anyChecked || g.checked;
    if (!anyChecked)
        for (Group& g : groups)
            g.checked = true;
    if (oneJob && groups.empty())
        groups.push_back({QString(), 0, true});

    // The group list recalculated every construction once for its key.
    auto keyed = [&](const ProductionOrder& o, const ProductionOrder::Item& item) -> ProductionConstruction& {
        auto it = known_.find(item.id);
        if (it == known_.end())
            it = known_.emplace(item.id, recalculate(o, item, 0, -1, true)).first;
        return it->second;
    };

    for (const Group& g : groups) {
        if (!g.checked)
            continue;
        const QString groupItem = g.item();
        A_ = B_ = C; // the group's first construction always opens a new batch
        for (const ProductionOrder& o : orders) {
            if (o.zres3 && o.zres3->endsWith(u'*') && !noMarkWarning &&
                !s_.prompt.question(QStringLiteral("Внимание! Заказ %1 помечен как обработанный! Продолжить?")
                                        .arg(o.nonakl))) {
                closeBatch();
                return false;
            }
            for (const ProductionOrder::Item& item : o.items) {
                const ProductionConstruction& key = keyed(o, item);
                if (!oneJob && !groupItem.startsWith(GroupKey(key) + QStringLiteral(" - ")))
                    continue;
                const int F = key.frameCells;
                const int S = key.sashCells;
                if (!PieceFitsEmptyBatch(C, D, F, S)) {
                    refused << QStringLiteral(
                                   "Заказ %1, позиция \"%2\": изделию нужно %3 ячеек, партия вмещает "
                                   "не более %4. Изделие в партии не включено.")
                                   .arg(o.nonakl)
                                   .arg(key.position)
                                   .arg(std::max(F, S))
                                   .arg(C + D);
                    continue;
                }
                // Calculated for production once it is known which batch it goes into: whole, with
                // the numbering of the open batch where it fits there; a portion of another
                // quantity, or one going into a new batch, with its own numbering, its piece
                // identifiers going on from the portion before.
                int counter = 0;
                int R = key.quantity;
                bool split = false;
                while (R > 0) {
                    const int k = batchOpen_ ? BatchQuantity(R, A_, B_, C, D, F, S) : 0;
                    if (k == 0) {
                        closeBatch();
                        openBatch(groupItem);
                        split = true;
                        continue;
                    }
                    R -= k;
                    ProductionConstruction portion;
                    try {
                        portion = k != key.quantity || split ? recalculate(o, item, k, counter)
                                                             : recalculate(o, item, 0, -1);
                    } catch (...) {
                        // A batch opened for this construction alone is not left behind empty.
                        if (batches.back().pieces == 0) {
                            batches.pop_back();
                            batchOpen_ = false;
                        }
                        throw;
                    }
                    counter = portion.pieceCounter;
                    A_ += k * F;
                    B_ += k * S;
                    mullions_ += k * portion.mullionLines;
                    shtulps_ += k * portion.shtulpLines;
                    addPortion(o, item, std::move(portion), k);
                    start_ = {A_, B_, mullions_, shtulps_};
                    split = true;
                    if (s_.processEvents)
                        s_.processEvents();
                }
            }
        }
        if (oneJob)
            break;
    }
    closeBatch();
    return true;
}

std::vector<StoredLeftover> ProductionRun::leftoversFor(const BatchProfile& p) const {
    if (!s_.leftovers || !settings.UseStock || !p.profile)
        return {};
    std::vector<StoredLeftover> rows = s_.leftovers->load(p.profile->id, p.colour, p.side);
    if (useMadeLeftovers)
        return rows;
    // What this run booked waits for a later run.
    for (const Booked& b : booked_) {
        if (b.profileId != p.profile->id || b.colour != p.colour || b.side != p.side)
            continue;
        int hide = b.bars;
        for (auto it = rows.rbegin(); it != rows.rend() && hide > 0; ++it)
            if (it->length == b.length) {
                const int h = std::min(hide, it->quantity);
                it->quantity -= h;
                hide -= h;
            }
    }
    std::erase_if(rows, [](const StoredLeftover& l) { return l.quantity <= 0; });
    return rows;
}

optimiser::Job ProductionRun::jobFor(const ProductionBatch& b, const BatchProfile& p) const {
    (void)b;
    std::vector<CutPiece> pieces;
    for (const BatchPieceRow& r : p.rows)
        pieces.push_back({int(std::lround(r.length)), std::max(1, r.quantity), r.row});
    const CutProfile profile = p.profile ? p.profile->cut() : CutProfile{};
    return MakeCuttingJob(pieces, profile, leftoversFor(p), settings.cutting());
}

bool ProductionRun::optimise(const CutWaiter& waiter) {
    optimised_ = true;
    const bool stock = s_.leftovers && (settings.UseStock || settings.MakeStock);
    // The state before the run is saved once: going on after a stop keeps the same restore point.
    if (stock && cutBatches_ == 0)
        historyId_ = s_.leftovers->saveHistory(
            shortDate(calendarDate) + QStringLiteral("-") + QString::number(startBatch), calendarDate);
    // Every checked profile of a batch is cut by a worker of its own, all of them at once. A job
    // depends only on the leftovers stored for its profile, colour and side, so a batch none of
    // whose stock is still to be changed by a batch before it is cut ahead: while one batch's
    // after-optimisation script runs, the batches after it are being cut. Without stored
    // leftovers in use every batch is free to go ahead; with them, a batch waits for the batches
    // before it that cut the same stock, and starts once their leftover changes and bookings are
    // stored. The optimiser's limit counts its own work, so cutting side by side or ahead leaves
    // every plan as it was.
    struct Started {
        std::vector<StoredLeftover> stored;
        std::unique_ptr<optimiser::Optimiser> worker;
    };
    using StockKey = std::tuple<long long, QString, QString>;
    const bool stockShared = s_.leftovers && settings.UseStock;
    const auto stockOf = [&](size_t bi) {
        std::set<StockKey> keys;
        for (const BatchProfile& p : batches[bi].profiles)
            if (p.checked && p.profile)
                keys.emplace(p.profile->id, p.colour, p.side);
        return keys;
    };
    // Jobs started and not yet taken: the look-ahead stops at a few rounds of the processors.
    const size_t aheadLimit =
        std::max<size_t>(8, 4 * size_t(std::max(1u, std::thread::hardware_concurrency())));
    // The batches started and not stored yet. A stop or a failure ends every worker started
    // ahead; their batches are cut again by the next call.
    struct Ahead {
        std::map<size_t, std::vector<std::optional<Started>>> batches;
        ~Ahead() {
            for (auto& [bi, here] : batches)
                for (auto& st : here)
                    if (st)
                        st->worker->cancel();
        }
    } ahead;
    auto& started = ahead.batches;
    size_t nextToStart = cutBatches_;
    size_t waiting = 0; // jobs started and not taken yet
    const auto startBatch = [&](size_t bi) {
        std::vector<std::optional<Started>>& here = started[bi];
        here.resize(batches[bi].profiles.size());
        for (size_t pi = 0; pi < here.size(); ++pi) {
            BatchProfile& p = batches[bi].profiles[pi];
            if (!p.checked)
                continue;
            here[pi] = Started{leftoversFor(p), std::make_unique<optimiser::Optimiser>()};
            p.job = jobFor(batches[bi], p);
            // A cut of no width puts the pieces end to end: every one comes out short by the
            // saw's width. The run goes on; the user is to mend the setting.
            if (p.job.settings.kerf == 0)
                s_.prompt.error(
                    QStringLiteral("В параметрах оптимизации толщина реза равна нулю !\n\n"
                                   "Раскрой будет неверный !\n\nИзмените параметры оптимизации! "));
            here[pi]->worker->start(p.job);
            ++waiting;
        }
    };
    // Starts the batch being cut (current) if it is not yet, and the batches after it that are free
    // to go ahead.
    const auto startAhead = [&](size_t current) {
        // The stock still to be changed by the batches started and not stored yet.
        std::set<StockKey> held;
        if (stockShared)
            for (size_t i = current; i < nextToStart; ++i)
                held.merge(stockOf(i));
        while (nextToStart < batches.size()) {
            std::set<StockKey> mine = stockShared ? stockOf(nextToStart) : std::set<StockKey>{};
            if (nextToStart > current &&
                (waiting >= aheadLimit ||
                 std::any_of(mine.begin(), mine.end(), [&](const StockKey& k) { return held.count(k) > 0; })))
                break;
            held.merge(mine);
            startBatch(nextToStart++);
        }
    };
    for (size_t bi = cutBatches_; bi < batches.size(); ++bi) {
        ProductionBatch& b = batches[bi];
        startAhead(bi);
        std::vector<LeftoverStore::BatchChange> changes;
        std::vector<Booked> bookedHere;
        for (size_t pi = 0; pi < b.profiles.size(); ++pi) {
            BatchProfile& p = b.profiles[pi];
            if (!p.checked)
                continue;
            Started& st = *started[bi][pi];
            const std::vector<StoredLeftover>& stored = st.stored;
            optimiser::Optimiser& worker = *st.worker;
            if (!waiter.wait(worker, int(bi), int(pi)))
                return false; // the workers started are stopped on the way out
            p.result = worker.result();
            --waiting;
            if (!worker.error().isEmpty())
                throw std::runtime_error(worker.error().toStdString());
            const CutProfile profile = p.profile ? p.profile->cut() : CutProfile{};
            const CuttingOutcome out = ReadCuttingResult(p.job, p.result, profile, stored, settings.cutting(),
                                                         p.totalLength / 1000.0);
            p.figures = out.figures;
            p.cut = true;
            p.progressText = QString::number(out.bars);
            p.wasteText = text::formatNumber(out.wastePercent, 2) + QStringLiteral(" %");
            p.wasteHint = text::formatNumber(out.wasteKeepingPercent, 2) + QStringLiteral(" %");
            p.notCut.clear();
            for (int i : p.result.notCut) {
                const optimiser::Piece& piece = p.job.pieces[size_t(i)];
                p.notCut.push_back(
                    QStringLiteral("%1: деталь %2 мм длиннее любого хлыста").arg(p.name).arg(piece.length));
            }
            if (p.profile && stock) {
                LeftoverStore::BatchChange change;
                change.profileId = p.profile->id;
                change.colour = p.colour;
                change.side = p.side;
                if (settings.UseStock)
                    change.takes = out.takes;
                if (settings.MakeStock) {
                    change.bookings = out.bookings;
                    for (const LeftoverBooking& bk : out.bookings)
                        bookedHere.push_back({p.profile->id, p.colour, p.side, bk.length, bk.bars});
                }
                changes.push_back(std::move(change));
            }
            if (waiter.changed)
                waiter.changed(int(bi), int(pi));
        }
        // The batch's leftover changes are stored together or not at all, with the orders they
        // were booked for.
        if (stock && !changes.empty()) {
            LeftoverStore::CutRecord record{historyId_, s_.now ? s_.now() : QDateTime::currentDateTime(), {}};
            for (const long long id : b.orderIds)
                record.orders.emplace_back(id, nonakl_.count(id) ? nonakl_.at(id) : 0);
            s_.leftovers->apply(changes, record);
        }
        booked_.insert(booked_.end(), bookedHere.begin(), bookedHere.end());
        cutBatches_ = bi + 1;
        started.erase(bi);
        if (waiter.batchDone) {
            if (bi + 1 < batches.size())
                startAhead(bi + 1);
            waiter.batchDone(int(bi));
        }
    }
    return true;
}

script::Value ProfileSheet(const BatchProfile& p, const QString& today) {
    script::Value sheet;
    sheet.reserve(p.rows.size() + 1);
    sheet.set(0, 1, p.name);
    QStringList orders;
    for (const BatchPieceRow& r : p.rows)
        if (!orders.contains(r.orderText))
            orders << r.orderText;
    sheet.set(0, 2, today + QStringLiteral(" - ") + orders.join(QStringLiteral(", ")));
    for (size_t l = 0; l < p.stockLengths.size(); ++l)
        sheet.set(0, 11 + static_cast<long long>(l), p.stockLengths[l]);
    sheet.set(0, 21, p.colour);
    sheet.set(0, 22, p.side);
    for (const BatchPieceRow& r : p.rows) {
        script::Value row;
        row.reserve(22);
        row.set(0, r.orderId);
        row.set(1, r.row);
        row.set(2, r.orderText);
        row.set(3, r.position);
        row.set(4, r.name);
        row.set(5, r.length);
        row.set(6, r.quantity);
        row.set(7, r.type);
        row.set(8, r.ids);
        row.set(9, r.cells);
        row.set(11, r.client);
        row.set(12, r.angle1);
        row.set(13, r.angle2);
        row.set(14, r.constructName);
        row.set(15, r.readyDate);
        row.set(16, r.lamination);
        row.set(17, r.system);
        row.set(18, r.hardware);
        row.set(19, r.glazing);
        row.set(20, r.directions);
        row.set(21, r.copies);
        row.set(22, r.components);
        sheet.set(r.row, row);
    }
    return sheet;
}

PaneVariables LoadPanesToVariants(const std::vector<OrderPane>& panes, const std::vector<OrderPane>& spare) {
    PaneVariables v;
    for (const OrderPane& pane : panes) {
        if (pane.quantity <= 0)
            continue;
        ++v.QP;
        script::Value row;
        row.reserve(11);
        row.set(-1, pane.constructionId);
        row.set(0, pane.orderId);
        row.set(1, v.QP);
        row.set(2, pane.orderText);
        row.set(3, pane.rectangular ? pane.name : pane.name + QStringLiteral("-нестандарт"));
        row.set(4, std::llround(pane.width));
        row.set(6, std::llround(pane.height));
        row.set(7, pane.quantity);
        row.set(9, pane.barMark);
        row.set(10, pane.position);
        row.set(11, pane.positionNo);
        v.RC.set(v.QP, row);
    }
    for (const OrderPane& pane : spare) {
        ++v.QO;
        script::Value row;
        row.set(1, pane.name);
        row.set(2, pane.width);
        row.set(3, pane.height);
        row.set(4, pane.quantity);
        v.RCO.set(v.QO, row);
    }
    return v;
}

std::vector<std::pair<QString, script::Value>> BeforeOptimVariables(const ProductionBatch& b,
                                                                    const std::vector<OrderPane>& spare) {
    script::Value prrc, qpr;
    const int n = int(b.profiles.size()) + 2;
    for (int e = 0; e < 2; ++e) {
        script::Value sheet;
        sheet.set(0, 1, e == 0 ? kGlassEntry : kLabelEntry);
        prrc.set(e + 1, sheet);
        qpr.set(e + 1, 0);
    }
    const QString today = shortDate(QDate::currentDate());
    for (size_t i = 0; i < b.profiles.size(); ++i) {
        const BatchProfile& p = b.profiles[i];
        prrc.set(static_cast<long long>(i) + 3, ProfileSheet(p, today));
        qpr.set(static_cast<long long>(i) + 3, int(p.rows.size()));
    }
    const PaneVariables panes = LoadPanesToVariants(b.panes, spare);
    return {{QStringLiteral("Q"), n},          {QStringLiteral("PRRC"), prrc},
            {QStringLiteral("QPR"), qpr},      {QStringLiteral("QP"), panes.QP},
            {QStringLiteral("QO"), panes.QO},  {QStringLiteral("RC"), panes.RC},
            {QStringLiteral("RCO"), panes.RCO}};
}

std::vector<std::pair<QString, script::Value>> AfterOptimVariables(const ProductionBatch& b) {
    script::Value ors, irs;
    const int n = int(b.profiles.size()) + 2;
    irs.set(1, 0);
    irs.set(2, 0);
    ors.set(1, script::Table{});
    ors.set(2, script::Table{});
    for (size_t i = 0; i < b.profiles.size(); ++i) {
        const BatchProfile& p = b.profiles[i];
        const long long at = static_cast<long long>(i) + 3;
        irs.set(at, p.checked && p.cut ? 1 : 0);
        script::Value cv;
        if (p.checked && p.cut) {
            cv.set(1, int(p.job.pieces.size()));
            int bars = 0;
            script::Value barList, pieces;
            for (const optimiser::Pattern& pattern : p.result.patterns) {
                const optimiser::StockBar& stock = p.job.stock[size_t(pattern.stock)];
                script::Value pieceSlots;
                int count = 0;
                for (int piece : pattern.pieces) {
                    const optimiser::Piece& jp = p.job.pieces[size_t(piece)];
                    script::Value pieceSlot;
                    pieceSlot.set(1, jp.reference);
                    pieceSlot.set(2, QString());
                    pieceSlot.set(3, jp.length);
                    pieceSlots.set(++count, pieceSlot);
                }
                for (int q = 0; q < pattern.quantity; ++q) {
                    ++bars;
                    script::Value bar;
                    bar.set(1, stock.length);
                    bar.set(2, pattern.doubleCut ? 2 : 1);
                    bar.set(3, std::max(0, pattern.remainder));
                    bar.set(4, stock.mark);
                    barList.set(bars, bar);
                    script::Value entry;
                    entry.set(1, count);
                    entry.set(2, pieceSlots);
                    pieces.set(bars, entry);
                }
            }
            cv.set(2, bars);
            cv.set(3, barList);
            cv.set(4, p.name);
            cv.set(5, pieces);
            if (p.profile) {
                cv.set(6, p.profile->profCode);
                cv.set(7, p.profile->ur);
                cv.set(8, p.profile->p1);
                cv.set(9, p.profile->p2);
            }
        }
        ors.set(at, cv);
    }
    return {{QStringLiteral("PC"), n},
            {QStringLiteral("ORS"), ors},
            {QStringLiteral("PN"), QString()},
            {QStringLiteral("IRS"), irs}};
}

std::vector<std::pair<QString, script::Value>>
ProductionStoreVariables(const ProductionRun::ProductionStore& store) {
    script::Value fv = script::Table{}, cs = script::Table{};
    long long n = 0;
    for (const auto& [key, program] : store.programs) {
        script::Value entry, pairs;
        entry.set(1, key);
        entry.set(2, program.direction);
        long long count = 0;
        for (int i = 0; i < program.names.size(); ++i) {
            script::Value pair;
            pair.set(1, program.names[i]);
            pair.set(2, text::parseNumber(program.positions.value(i)).value_or(0.0));
            pairs.set(++count, pair);
        }
        entry.set(3, pairs);
        entry.set(4, count);
        fv.set(++n, entry);
    }
    const long long pidc = n;
    n = 0;
    for (const calc::ProductionItem& item : store.items) {
        script::Value entry, ids;
        long long count = 0;
        for (const QString& id : item.ids)
            ids.set(++count, id);
        entry.set(1, count);
        entry.set(2, ids);
        entry.set(3, item.colour1);
        entry.set(4, item.colour2);
        entry.set(5, item.verticalValue);
        entry.set(6, item.horizontalValue);
        entry.set(7, item.text);
        cs.set(++n, entry);
    }
    return {{QStringLiteral("FV"), fv},
            {QStringLiteral("PIDC"), pidc},
            {QStringLiteral("CS"), cs},
            {QStringLiteral("CSC"), n}};
}

std::shared_ptr<reports::SharedScriptValues> ProductionRun::productionStoreValues() {
    const std::pair<size_t, size_t> size{productionStore.programs.size(), productionStore.items.size()};
    if (!storeValues_ || storeValuesOf_ != size) {
        storeValues_ =
            std::make_shared<reports::SharedScriptValues>(ProductionStoreVariables(productionStore));
        storeValuesOf_ = size;
    }
    return storeValues_;
}

QString WorkshopName(int clientNumber, const QString& workshopNumber) {
    QString name = QStringLiteral("Цех");
    if (clientNumber == 3)
        name += workshopNumber.trimmed();
    return name;
}

ProfileRequisitionSource::ProfileRequisitionSource(const std::vector<ProductionBatch>& batches,
                                                   std::function<std::optional<QString>(const QString&)> more)
    : more_(std::move(more)) {
    for (const ProductionBatch& b : batches)
        if (std::any_of(b.profiles.begin(), b.profiles.end(),
                        [](const BatchProfile& p) { return p.checked; }))
            batches_.push_back(&b);
}

QString ProfileRequisitionSource::caption(const BatchProfile& p) {
    QString c = p.name;
    if (!p.colour.isEmpty() || !p.side.isEmpty())
        c += QStringLiteral(" (") + QStringList{p.colour, p.side}.join(u' ').trimmed() + QStringLiteral(")");
    return c;
}

void ProfileRequisitionSource::startReport(report::ReportRun&) {
    batch_ = nullptr;
    profile_ = nullptr;
}

int ProfileRequisitionSource::rowCount(const QString& dataset) {
    if (dataset.compare(QStringLiteral("profreq_u1"), Qt::CaseInsensitive) == 0)
        return int(batches_.size());
    if (dataset.compare(QStringLiteral("profreq_u2"), Qt::CaseInsensitive) == 0 && batch_)
        return int(std::count_if(batch_->profiles.begin(), batch_->profiles.end(),
                                 [](const BatchProfile& p) { return p.checked; }));
    return 0;
}

void ProfileRequisitionSource::moveTo(const QString& dataset, int row) {
    if (dataset.compare(QStringLiteral("profreq_u1"), Qt::CaseInsensitive) == 0) {
        batch_ = row >= 0 && row < int(batches_.size()) ? batches_[size_t(row)] : nullptr;
        profile_ = nullptr;
    } else if (dataset.compare(QStringLiteral("profreq_u2"), Qt::CaseInsensitive) == 0 && batch_) {
        profile_ = nullptr;
        int n = -1;
        for (const BatchProfile& p : batch_->profiles)
            if (p.checked && ++n == row) {
                profile_ = &p;
                break;
            }
    }
}

std::optional<QString> ProfileRequisitionSource::value(const QString& name) {
    const QString n = name.toUpper();
    if (n == QStringLiteral("NOOFFERS") && batch_)
        return batch_->orderNumbers.join(QStringLiteral(", "));
    if (n == QStringLiteral("NOOFFERS")) {
        // The title, before any batch is current: the orders of every batch of the requisition.
        QStringList all;
        for (const ProductionBatch* b : batches_)
            for (const QString& number : b->orderNumbers)
                if (!all.contains(number))
                    all << number;
        return all.join(QStringLiteral(", "));
    }
    if (n == QStringLiteral("C1") && profile_)
        return caption(*profile_);
    if (n.size() == 2 && n[0] == u'C' && n[1] >= u'2' && n[1] <= u'9' && profile_) {
        const double v = profile_->figures.value[n[1].digitValue() - 1];
        return text::formatNumber(std::round(v * 1000) / 1000);
    }
    if (n == QStringLiteral("LDSC"))
        return batch_ ? batch_->title : QString();
    return more_ ? more_(name) : std::nullopt;
}

WriteOffResult WriteOffProfiles(fb::Database& store, fb::Transaction& global,
                                const std::vector<ProductionBatch>& batches, const QDate& today,
                                const QString& workshop) {
    WriteOffResult r;
    const auto customer = [&](const QString& name) -> std::optional<long long> {
        fb::Transaction tr(store, fb::Transaction::Mode::ReadOnly);
        tr.start();
        const auto id = fb::selectValue(
            tr, QStringLiteral("select first 1 ID from CUSTOMERS where upper(NAME) = upper(?) order by ID"),
            {name});
        tr.commit();
        if (!id || id->isNull())
            return std::nullopt;
        return id->toLongLong();
    };
    int number = 0;
    for (const ProductionBatch& b : batches) {
        ++number;
        std::vector<const BatchProfile*> checked;
        for (const BatchProfile& p : b.profiles)
            if (p.checked)
                checked.push_back(&p);
        if (checked.empty())
            continue;
        const auto to = customer(workshop);
        if (!to) {
            r.error = QStringLiteral("Цех \"%1\" не найден! Конструкция не списана!").arg(workshop);
            return r;
        }
        const auto from = customer(QStringLiteral("Склад"));
        if (!from) {
            r.error = QStringLiteral("Склад \"Склад\" не найден! Конструкция не списана!");
            return r;
        }
        // The material and its cost price from the reference database.
        struct Line {
            long long material;
            double qty, price;
        };
        std::vector<Line> lines;
        for (const BatchProfile* p : checked) {
            fb::Statement s(
                global,
                QStringLiteral(
                    "select first 1 ID, GOODP_IN from GOODS where upper(MAT_NAME) = upper(?) order by ID"));
            s.bind(0, p->name);
            s.execute();
            if (s.next())
                lines.push_back({s.value(0).toLongLong(), p->figures.value[3], s.value(1).toDouble()});
            s.close();
        }
        fb::Transaction tr(store);
        tr.start();
        try {
            const long long invoice = fb::generatorNext(tr, QStringLiteral("INVOICES_ID"));
            double sum = 0;
            for (const Line& l : lines)
                sum += l.qty * l.price;
            fb::execute(
                tr,
                QStringLiteral("insert into INVOICES (ID, ZNO, ZDATE, TOI, FROMI, ZTYPE, REMARK, ZSUM) "
                               "values (?, '-1', ?, ?, ?, 0, ?, ?)"),
                {invoice, today, *to, *from, shortDate(today) + QStringLiteral("-") + QString::number(number),
                 sum});
            for (const Line& l : lines)
                fb::execute(
                    tr, QStringLiteral("insert into INOUT (ID, I_PID, G_ID, ZQTY, P) values (?, ?, ?, ?, ?)"),
                    {fb::generatorNext(tr, QStringLiteral("INOUT_ID")), invoice, l.material, l.qty, l.price});
            tr.commit();
        } catch (...) {
            tr.rollback();
            throw;
        }
        ++r.invoices;
    }
    return r;
}

bool RestoreLeftoverHistory(LeftoverStore& store, base::Prompt& prompt, long long historyId,
                            const QString& saveName, const QDate& date) {
    if (!prompt.question(QStringLiteral("Восстановить остатки из истории?")))
        return false;
    if (prompt.question(QStringLiteral("Сохранить текущие остатки?")))
        store.saveHistory(saveName, date);
    store.restoreHistory(historyId);
    prompt.info(QStringLiteral("Остатки восстановлены."));
    return true;
}

} // namespace orders
