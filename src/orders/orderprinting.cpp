/*
 * Prints stored orders by copying their constructions into the negative slots of the offer buffer
 * and running a buffer window over those slots without showing it. A print of one order fills the
 * slots, holds the order's header in the report variables and passes the slot numbers to the
 * window in grouprep. Prints of several orders either join the pages of single prints or, for
 * labels, load the orders into one run of slots. The slots are shared, so a later load overwrites
 * an earlier one and pages to be kept must be taken out first. OfToBufA instead adds lasting
 * entries after the user's own.
 */
#include "orderprinting.h"
#include "platform/text/savefile.h"

#include "base/prompt.h"
#include "browsercommon.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orderbatch.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"
#include "reports/reportcentre.h"

#include <QFile>
#include <QSaveFile>
#include <map>

namespace orders {

namespace {

QString tooManyMessage(std::size_t count, int room) {
    return QStringLiteral("В заказе %1 конструкций: за один раз печатается не более %2.")
        .arg(count)
        .arg(room);
}

const QString kNoConstructions = QStringLiteral("В выбранных заказах нет конструкций.");

} // namespace

// Replaces the slot's offer lists and picture and marks it used. The other fields of the slot are
// not touched here and keep whatever they held before.
void OrderPrinting::LoadConstrToBuf(long long constructionId, int slot) {
    panel::Buf& e = s_.buffer.slot(slot);
    const ConstructionLists lists = s_.store.LoadConstructionLists(constructionId);
    // The loop covers ten lists while the store's lists are read from 0 to 8. The tenth is emptied
    // so that rows of an earlier print in the same slot can't show up in this one.
    for (int k = 0; k < 10; ++k)
        e.offerLists[std::size_t(k)] = k <= 8 ? lists[std::size_t(k)] : QStringList();
    e.picture = s_.store.picture(constructionId);
    e.used = true;
}

// Returns the slot numbers in the order in which the store gives the constructions; CustDocuments
// relies on that order to pair slots with IDs. An order without constructions gives an empty
// vector, not nullopt.
std::optional<std::vector<int>> OrderPrinting::OfferToBuf(long long orderId, int firstSlot) {
    const std::vector<long long> ids = s_.store.constructionIds(orderId);
    // From the default -248 there is room for 248 constructions, the last one in slot -1. The
    // count is tested before the first load, so a refused order leaves the slots as they were.
    const int room = -firstSlot; // printSlots firstSlot .. -1
    if (int(ids.size()) > room) {
        s_.prompt.error(tooManyMessage(ids.size(), room));
        return std::nullopt;
    }
    std::vector<int> printSlots;
    int slot = firstSlot;
    for (long long id : ids) {
        LoadConstrToBuf(id, slot);
        printSlots.push_back(slot++);
    }
    return printSlots;
}

// Builds a fresh window for each print, so grouprep and the print flags set by one caller don't
// carry over to the next.
BufferWindowState OrderPrinting::headlessWindow() {
    // The initialisers are positional: a change in the order of the members of Services has to be
    // repeated here.
    BufferWindowState::Services ws{s_.dm, s_.srv, s_.prompt, s_.buffer, s_.store, s_.printer, {},
                                   {},    {},     {},        {},        {},       {}};
    // The lambda holds the pointer and reads the currency when it is called, not when the window
    // is built. Without a session currency the rate callback stays unset.
    if (s_.currency)
        ws.rate = [c = s_.currency] { return BufferRate{c->Kurs, c->MultKurs, c->SVALStr}; };
    BufferWindowState w(std::move(ws));
    w.BufferPrintMode = false;
    return w;
}

// Gives null when there are no report variables or no order. Callers keep the result without
// testing it, because a print also runs without a header.
std::unique_ptr<reports::OrderHeaderForPrint> OrderPrinting::orderHeader(long long orderId) {
    if (!s_.vars || !orderId)
        return nullptr;
    // Firm, currencies and date as they are now; the order's own header goes over them.
    s_.vars->RebuildFixedBlock();
    return std::make_unique<reports::OrderHeaderForPrint>(*s_.vars, orderReportHeaderOf(s_.srv, &s_.dm, orderId));
}

// Common path for printing one order: load the slots, take the header, set up the window, then
// call run with it. The result is nullopt both when the order doesn't fit and when run reports
// failure.
std::optional<QByteArray> OrderPrinting::printOrder(long long orderId,
                                                    const std::function<bool(BufferWindowState&)>& run,
                                                    bool keepPages) {
    const auto printSlots = OfferToBuf(orderId);
    if (!printSlots)
        return std::nullopt;
    // Must stay a named local. The header is in the report variables only while this object lives,
    // so a discarded result would drop it before run starts.
    const auto header = orderHeader(orderId);
    BufferWindowState w = headlessWindow();
    w.SaveOfferPages = keepPages;
    w.grouprep = *printSlots;
    if (!run(w))
        return std::nullopt;
    // An empty array here still means success. Callers that don't want pages look at has_value(),
    // not at the content.
    return keepPages ? w.keptPages : QByteArray();
}

// With keepPages false a successful call returns an empty array, which must not be taken for a
// failure.
std::optional<QByteArray> OrderPrinting::ViewCurOfferA(bool keepPages) {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    return printOrder(
        orderId, [](BufferWindowState& w) { return w.BisnesOfferA(); }, keepPages);
}

// Takes the order by its ID, so it works for an order the browser doesn't stand on and gives no
// message for a missing current order.
std::optional<QByteArray> OrderPrinting::offerPages(long long orderId) {
    return printOrder(
        orderId, [](BufferWindowState& w) { return w.BisnesOfferA(); }, true);
}

// Prints the same grouped offer as ViewCurOfferA, but with the variant switched on around it.
bool OrderPrinting::ViewCurOffer1A() {
    if (s_.offerGroupVariant)
        s_.offerGroupVariant(true);
    // Switches the variant off again on return and also when the print throws. The return value is
    // computed before the destructor runs, so the whole print still sees the variant.
    struct Back {
        const std::function<void(bool)>& f;
        ~Back() {
            if (f)
                f(false);
        }
    } back{s_.offerGroupVariant};
    return ViewCurOfferA().has_value();
}

bool OrderPrinting::BSpecA() {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    return printOrder(
               orderId, [](BufferWindowState& w) { return w.SpecA(); }, false)
        .has_value();
}

bool OrderPrinting::GroupConstrA() {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    return printOrder(
               orderId, [](BufferWindowState& w) { return w.GroupConstrA(); }, false)
        .has_value();
}

// Goes through the steps of printOrder by hand because that function loads from the default slot,
// while this list starts at kFirstOrderPrintSlot and so has room for -kFirstOrderPrintSlot
// constructions.
bool OrderPrinting::ManListOfConstrA() {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    const auto printSlots = OfferToBuf(orderId, panel::kFirstOrderPrintSlot);
    if (!printSlots)
        return false;
    const auto header = orderHeader(orderId);
    BufferWindowState w = headlessWindow();
    w.grouprep = *printSlots;
    return w.ConstListA();
}

// Exchanges the session's currency values for the length of one offer print. Without session
// currencies there is nothing to exchange and the plain offer is printed.
bool OrderPrinting::ViewOffersPA() {
    if (!s_.currency)
        return ViewCurOfferA().has_value();
    pricing::CurrencySettings& c = *s_.currency;
    // A full copy, not a reference: it is what the guard below writes back, so it has to be taken
    // before the first assignment.
    const pricing::CurrencySettings saved = c;
    // The D values move into the matching fields before they are overwritten. With DKurs 40, Kurs
    // becomes 40 and DKurs 1; in the reverse order both would end up as 1.
    c.SVALStr = c.DSVALStr;
    c.Kurs = c.DKurs;
    c.MultKurs = c.DMultKurs;
    c.DKurs = 1.0;
    c.DMultKurs = true;
    switch (s_.baseCurrency) {
    case 0:
        c.DSVALStr = QStringLiteral("€");
        c.DSDSC = QStringLiteral("EURO");
        break;
    case 1:
        c.DSVALStr = QStringLiteral("$");
        c.DSDSC = QStringLiteral("USD");
        break;
    case 2:
        c.DSVALStr = QStringLiteral("грн.");
        c.DSDSC = QStringLiteral("UAH");
        break;
    // For another base currency the sign and the code stay as they were, though the rate is
    // already 1.
    default:
        break;
    }
    // The offer currency comes back whatever happens to the print.
    struct Restore {
        pricing::CurrencySettings& c;
        const pricing::CurrencySettings& saved;
        const std::function<void()>& reload;
        ~Restore() {
            // The saved values go back first and the reload comes after, so they still stand when
            // no reload function is set. The guard is declared after saved and is therefore
            // destroyed before it, which keeps the reference valid.
            c = saved;
            if (reload)
                reload();
        }
    } restore{c, saved, s_.reloadCurrency};
    return ViewCurOfferA().has_value();
}

// Prices the whole current order, or with single just the construction the browser stands on, and
// returns what the window's Button1Click yields. An order must be current in both cases.
std::optional<double> OrderPrinting::USDA(bool single) {
    const long long orderId = currentOrderId(*s_.dm.offers);
    // A zero rate is refused only when MultKurs is false. The test comes before the one for an
    // order, so with both problems the user sees the message about the rate.
    if (s_.currency && s_.currency->Kurs == 0) {
        if (!s_.currency->MultKurs) {
            s_.prompt.error(QStringLiteral("Неверный курс!"));
            return std::nullopt;
        }
    }
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    std::vector<long long> ids;
    if (single) {
        dataset::DataSet& cs = *s_.dm.constructions;
        if (!cs.active() || cs.isEmpty()) {
            s_.prompt.error(kNoConstruction);
            return std::nullopt;
        }
        ids.push_back(cs.value(QStringLiteral("ID")).toLongLong());
    } else {
        // An order without constructions ends the call without a message.
        ids = s_.store.constructionIds(orderId);
        if (ids.empty())
            return std::nullopt;
    }
    // The slots used are kLowestSlot + 1 to -1, one fewer than the negative range holds. If the
    // lowest slot were -500, there would be 499 places, from -499 up.
    if (int(ids.size()) > -panel::kLowestSlot - 1) {
        s_.prompt.error(tooManyMessage(ids.size(), -panel::kLowestSlot - 1));
        return std::nullopt;
    }
    BufferWindowState w = headlessWindow();
    w.SingleConstructionPrice = single;
    int slot = panel::kLowestSlot;
    for (long long id : ids) {
        // Raised before use, so kLowestSlot itself is never filled here.
        ++slot;
        LoadConstrToBuf(id, slot);
        w.grouprep.push_back(slot);
    }
    return w.Button1Click();
}

// Adds up the mounting cost from the stored lists of the order's constructions, without using the
// buffer or a window, and both shows and returns it.
std::optional<double> OrderPrinting::MontCostA() {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    double sum = 0;
    for (long long id : s_.store.constructionIds(orderId)) {
        const ConstructionLists lists = s_.store.LoadConstructionLists(id);
        // The length of list 1 sets the number of rows, because list 7 goes on after them with
        // area, width, height and pieces. With two rows and a list 7 of 100, 50, 3.2 and so on,
        // the sum takes 100 and 50 and stops. Entries that don't parse as a number add nothing.
        for (qsizetype i = 0; i < lists[1].size(); ++i)
            if (auto v = text::parseNumber(i < lists[7].size() ? lists[7][i] : QString()))
                sum += *v;
    }
    const QString sign = s_.baseCurrency == 0   ? QStringLiteral("€")
                         : s_.baseCurrency == 1 ? QStringLiteral("$")
                         : s_.baseCurrency == 2 ? QStringLiteral("грн.")
                                                : QString();
    s_.prompt.info(QStringLiteral("Стоимость монтажа: ") + text::formatNumber(sum, 2, u',') + u' ' + sign);
    return sum;
}

// Adds the current order to the user's buffer in one of two ways: through priceIntoBuffer when it
// is set, otherwise by copying what the store holds. Both stop at the first construction that
// fails, and the entries added until then stay.
bool OrderPrinting::OfToBufA() {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!s_.prompt.question(QStringLiteral("Занести заказ в буфер?")))
        return false;
    panel::OfferBuffer& b = s_.buffer;
    if (s_.priceIntoBuffer) {
        // Priced again: the entry carries the system, colour, discounts and markups of the panel,
        // so that an order saved from it again is whole.
        int position = 0;
        for (long long id : s_.store.constructionIds(orderId)) {
            ++position;
            // The room is tested before each construction because the count grows as the loop goes
            // on.
            if (b.count() >= panel::kOfferBufferCapacity) {
                s_.prompt.error(panel::OfferBuffer::fullMessage());
                return false;
            }
            if (!s_.priceIntoBuffer(orderId, s_.store.model(id))) {
                // The message names the construction by its place in the order, counted from 1,
                // not by its database ID.
                s_.prompt.error(QStringLiteral("Конструкция %1 заказа не занесена в буфер.").arg(position));
                return false;
            }
        }
        s_.prompt.info(QStringLiteral("Заказ в буфер!"));
        return true;
    }
    for (long long id : s_.store.constructionIds(orderId)) {
        if (b.count() >= panel::kOfferBufferCapacity) {
            s_.prompt.error(panel::OfferBuffer::fullMessage());
            return false;
        }
        // The entry is put together in a local, so a failure on the way leaves no half-filled slot
        // in the buffer.
        panel::Buf e;
        e.used = true;
        const ConstructionLists lists = s_.store.LoadConstructionLists(id);
        for (int k = 0; k <= 8; ++k)
            e.offerLists[std::size_t(k)] = lists[std::size_t(k)];
        e.picture = s_.store.picture(id);
        e.model = s_.store.model(id);
        e.materials = s_.store.LoadCalcRep(id);
        // Index of the last material, not their number: three materials give 2 and none gives -1.
        e.lastMaterial = int(e.materials.size()) - 1;
        e.reportValues = s_.store.LoadOffersRep(id);
        fb::Transaction& tr = s_.srv.transaction(data::DbOffers);
        if (auto v = fb::selectValue(tr, QStringLiteral("select PROFSYSNAME from CONSTRUCTIONS where ID = ?"),
                                     {id}))
            e.profSysName = v->toString();
        // The model is also written to a file when the buffer has a folder. This comes before the
        // entry is added, so a failed write doesn't raise the count.
        if (!b.folder().isEmpty()) {
            const QString name = b.newBufferFileName();
            if (const auto reason = text::saveWholeFile(name, e.model)) {
                s_.prompt.error(QStringLiteral("Не удалось записать файл буфера %1: %2").arg(name, *reason));
                return false;
            }
            e.fileName = name;
        }
        // The user's entries are numbered from 1: with a count of 0 the first goes to slot 1. The
        // count is raised after the slot is filled.
        const int k = b.count() + 1;
        b.slot(k) = std::move(e);
        b.setCount(k);
    }
    s_.prompt.info(QStringLiteral("Заказ в буфер!"));
    return true;
}

// Lays the orders out one after another: orders with three and two constructions take slots -248
// to -246 and -245 to -244.
std::optional<std::vector<OrderPrinting::PrintRow>>
OrderPrinting::OfferSToBuf(const std::vector<long long>& orderIds) {
    constexpr int first = -248;
    std::vector<PrintRow> rows;
    for (long long orderId : orderIds)
        for (long long id : s_.store.constructionIds(orderId))
            rows.push_back({0, id, orderId});
    // The rows are gathered with slot 0 and counted over all the orders before anything is loaded,
    // so a refusal leaves the slots unchanged.
    if (int(rows.size()) > -first) {
        s_.prompt.error(tooManyMessage(rows.size(), -first));
        return std::nullopt;
    }
    int slot = first;
    for (PrintRow& r : rows) {
        r.slot = slot++;
        LoadConstrToBuf(r.constructionId, r.slot);
    }
    return rows;
}

void OrderPrinting::append(report::PreparedReport& collected, const QByteArray& packed) {
    if (packed.isEmpty())
        return;
    collected.append(reports::TReportsF::UnpackPreparedPages(packed));
}

std::optional<report::PreparedReport>
OrderPrinting::MainListOfConstr1A(const std::vector<long long>& orderIds) {
    if (orderIds.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    // Has to be a named local so that the panels stay off until the function returns.
    PanelsOff off(s_.panelsEnabled);
    report::PreparedReport collected;
    for (long long orderId : orderIds) {
        // An order without constructions has no list; the others still print.
        if (s_.store.constructionIds(orderId).empty())
            continue;
        // Each order loads from slot -248 again and overwrites the one before. That does no harm,
        // as the earlier pages are already in the collected report. The limit on constructions
        // therefore applies to each order, not to their sum.
        const auto pages = printOrder(
            orderId, [](BufferWindowState& w) { return w.ConstListA(); }, true);
        // One failed order gives up the whole list; the pages collected so far are not shown.
        if (!pages)
            return std::nullopt;
        append(collected, *pages);
    }
    if (collected.isEmpty()) {
        s_.prompt.error(kNoConstructions);
        return std::nullopt;
    }
    if (s_.showCollected)
        s_.showCollected(collected);
    return collected;
}

// The result has one element per row, in the order of the rows. The slots must already be loaded,
// since the lists are read from the buffer.
std::vector<BufferPrinter::LabelPieces> OrderPrinting::labelPieces(const std::vector<PrintRow>& rows) {
    // The pieces a construction counts, as stored with its lists (list 7 after the construction's
    // rows: area, width, height, pieces), and the sizes of its parts from its calculation; the
    // stored overall size when it cannot be recalculated here.
    std::vector<BufferPrinter::LabelPieces> out;
    // Keeps the headers already read, so an order with many constructions is looked up once.
    std::map<long long, reports::OrderReportHeader> headers;
    for (const PrintRow& row : rows) {
        const panel::Buf& e = s_.buffer.slot(row.slot);
        ConstructionLists lists;
        for (int k = 0; k <= 8; ++k)
            lists[std::size_t(k)] = e.offerLists[std::size_t(k)];
        const qsizetype n = lists[1].size();
        // A missing or unreadable entry counts as 0.
        const auto at = [&](qsizetype row) {
            return row < lists[7].size() ? text::parseNumber(lists[7][row]).value_or(0.0) : 0.0;
        };
        BufferPrinter::LabelPieces p;
        // A label for every part of every piece (a balcony block of 2 with its window has 4 frame
        // outlines): the labels take the parts in turn over that count.
        p.pieces = int(constructionTotals(lists).parts);
        p.products = int(constructionTotals(lists).quantity);
        if (s_.partSizes)
            p.parts = s_.partSizes(row.orderId, row.constructionId);
        // A row with order 0 leaves the number and the customer unset.
        if (row.orderId) {
            auto h = headers.find(row.orderId);
            if (h == headers.end())
                h = headers.emplace(row.orderId, orderReportHeaderOf(s_.srv, &s_.dm, row.orderId)).first;
            p.orderNumber = h->second.NONAKL;
            p.customer = h->second.ClientName;
        }
        // The pair is height, then width, as partSizes gives it. With n = 2 the list holds area at
        // 2, width at 3 and height at 4, so the pair is entries 4 and 3.
        if (p.parts.empty())
            p.parts.push_back({at(n + 2), at(n + 1)});
        out.push_back(std::move(p));
    }
    return out;
}

bool OrderPrinting::printLabels(const QString& templateName, const std::vector<PrintRow>& rows) {
    if (!s_.printer) {
        s_.prompt.error(QStringLiteral("Печать недоступна."));
        return false;
    }
    if (rows.empty()) {
        s_.prompt.error(kNoConstructions);
        return false;
    }
    // Slots and label pieces are matched by position, so both have to be built from the same rows
    // in the same order.
    std::vector<int> printSlots;
    for (const PrintRow& r : rows)
        printSlots.push_back(r.slot);
    s_.printer->printLabels(templateName, printSlots, labelPieces(rows), false);
    return true;
}

bool OrderPrinting::ConstrLabelsA(const std::vector<long long>& orderIds) {
    if (orderIds.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    PanelsOff off(s_.panelsEnabled);
    const auto rows = OfferSToBuf(orderIds);
    if (!rows)
        return false;
    // The labels carry the header of the order the browser stands on.
    const long long current = currentOrderId(*s_.dm.offers);
    // When no order is current, the first of the given orders supplies the header.
    const auto header = orderHeader(current ? current : orderIds.front());
    return printLabels(QStringLiteral("constrlabels"), *rows);
}

bool OrderPrinting::CustDocuments(bool withSender) {
    const long long orderId = currentOrderId(*s_.dm.offers);
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    const auto printSlots = OfferToBuf(orderId);
    if (!printSlots)
        return false;
    std::vector<PrintRow> rows;
    {
        const std::vector<long long> ids = s_.store.constructionIds(orderId);
        // The IDs are read a second time, after the slots were loaded. The double bound keeps the
        // pairing within both lists should their lengths differ.
        for (std::size_t i = 0; i < printSlots->size() && i < ids.size(); ++i)
            rows.push_back({(*printSlots)[i], ids[i], orderId});
    }
    const auto header = orderHeader(orderId);
    const QString templateName = withSender ? QStringLiteral("custdocuments") : QStringLiteral("custdocuments1");
    if (!s_.printer) {
        s_.prompt.error(QStringLiteral("Печать недоступна."));
        return false;
    }
    if (printSlots->empty()) {
        s_.prompt.error(kNoConstructions);
        return false;
    }
    // The additional documents are the firm's own template: without one there is nothing to show,
    // and an empty preview would look like a fault.
    const std::vector<BufferPrinter::LabelPieces> pieces = labelPieces(rows);
    // This first run, with true, is made for its returned pages, which are only counted. The
    // second run below, with false, uses the same slots and pieces.
    const report::PreparedReport pages = reports::TReportsF::UnpackPreparedPages(
        s_.printer->printLabels(templateName, *printSlots, pieces, true));
    if (pages.pageCount() == 0) {
        s_.prompt.warning(QStringLiteral("Дополнительные документы не заданы: шаблон \"%1\" пуст.").arg(templateName));
        return false;
    }
    s_.printer->printLabels(templateName, *printSlots, pieces, false);
    return true;
}

// Declining the question gives nullopt, while a set without a page gives an empty report after a
// warning, so callers should test both.
std::optional<report::PreparedReport> OrderPrinting::PrintOfferA(const std::vector<long long>& orderIds) {
    if (orderIds.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    if (!s_.prompt.question(QStringLiteral("Подготовить чертежи?")))
        return std::nullopt;
    PanelsOff off(s_.panelsEnabled);
    const data::SettingsValues& cfg = s_.dm.settings();
    const DrawingSetParts& parts = s_.drawingSet;
    // Calls finished on each way out from here, including the empty set and an exception. It isn't
    // reached when the question is declined. Being declared after the panels guard, it runs while
    // that guard still lives.
    struct Finished {
        const std::function<void()>& f;
        ~Finished() {
            if (f)
                f();
        }
    } finished{parts.finished};
    report::PreparedReport collected;
    // The parts run in the order of the calls below, which is also the order in which they get to
    // append their pages.
    const auto add =
        [&](bool wanted,
            const std::function<void(const std::vector<long long>&, report::PreparedReport&)>& part) {
            if (wanted && part)
                part(orderIds, collected);
        };
    add(cfg.CfgPrepareProfileRequest != 0, parts.profileRequest);
    add(cfg.CfgPrepareWaybill != 0, parts.waybill);
    add(cfg.CfgPrepareGlassList != 0, parts.glassList);
    add(cfg.CfgPrepareCalculation != 0, parts.calculation);
    // The drawings don't depend on a setting; they are left out only when no function was
    // supplied.
    add(true, parts.drawings);
    if (collected.isEmpty()) {
        s_.prompt.warning(QStringLiteral("Чертежи не подготовлены: нет ни одной страницы."));
        return collected;
    }
    if (s_.showCollected)
        s_.showCollected(collected);
    return collected;
}

} // namespace orders
