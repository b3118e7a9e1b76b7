/*
 * Runs the order browser's commands on the selected orders or the current one. run() maps an
 * action name to a method. Changes of constructions are packed into a ConstructionRun and go
 * through runItems, which stores pending grid edits, runs the batch, rereads the grid and reports
 * the outcome; the other commands write the order rows, compare stocks or payments, or build
 * waybills. The methods share the offers data set, whose current row the selection walks use, and
 * the engine's header and switches, which local guards put back. Pending edits must be stored
 * before a batch, and the grid reread after it.
 */
#include "orderbatchactions.h"

#include "base/accesscheck.h"
#include "base/prompt.h"
#include "constructionfile/constructionfile.h"
#include "closehooks.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "panel/offertable.h"
#include "panel/orderheader.h"
#include "platform/fb/fb.h"
#include "waybillrun.h"

#include <QCoreApplication>

using catalogue::BatchSwitch;
using dataset::DataSet;

namespace orders {

namespace {

// One batch change of the constructions of orders: its question, switches and done message.
// Only the discounts go over the selected orders; a change of glazing, profiles, lamination or
// hardware is chosen for one order's constructions and must not rewrite other customers' orders
// that happen to be still selected in the grid.
struct ChangeRow {
    // True makes runChange take selectedOrders(), which falls back to the current order; false
    // takes the current order alone, whatever is selected.
    bool selected;
    // Compared whole with the action name, so a row answers to exactly one action.
    const char* action;
    const char* caption;
    const char* question;
    // Goes into askFirst: the first construction of the run shows the dialog and the later ones do
    // not.
    BatchSwitch ask;
    // Held for the whole run, so it covers the first construction, which asks, as well as those
    // after it.
    BatchSwitch apply;
    // Shown by runItems when no construction was left untouched; a stopped or failed run shows its
    // outcome text instead.
    const char* done;
};

// ChProfSysA and ChProfA ask with the same switch and differ in the one they apply, so the pair
// must be kept right in both rows. The texts are UTF-8 and have to be read with QString::fromUtf8.
const ChangeRow kChanges[] = {
    {true, "ChRedA", "Изменение скидок", "Изменить скидки?", BatchSwitch::BatchAskDiscounts,
     BatchSwitch::BatchApplyDiscounts, "Скидки изменены!"},
    {false, "ChPaneA", "Изменение стеклопакетов", "Изменить стеклопакеты?", BatchSwitch::BatchAskGlazing,
     BatchSwitch::BatchApplyGlazing, "Стеклопакеты изменены!"},
    {false, "ChProfSysA", "Изменение профильной системы",
     "Изменить профильную систему?\n\rМенеджер несет полную ответственность за неправильный подбор профилей при "
     "автозамене!",
     BatchSwitch::BatchAskProfileSystem, BatchSwitch::BatchApplyProfileSystem, "Профильная система изменена!"},
    {false, "ChProfA", "Изменение профилей", "Изменить профиля в заказе?", BatchSwitch::BatchAskProfileSystem,
     BatchSwitch::BatchApplyProfiles, "Профили изменены!"},
    {false, "ChLamA", "Изменение ламинации", "Изменить ламинацию?", BatchSwitch::BatchAskLamination,
     BatchSwitch::BatchApplyLamination, "Параметры ламинации изменены!"},
    {false, "ChFurnSysA", "Изменение фурнитуры",
     "Изменить фурнитуру?\nМенеджер несет полную ответственность за неправильный подбор фурнитуры при автозамене!",
     BatchSwitch::BatchAskHardware, BatchSwitch::BatchApplyHardware, "Фурнитура изменена!"},
};

// A missing field and a null one both give empty text, so callers can append to the result or test
// it with isEmpty() without a check of their own.
QString fieldText(const DataSet& ds, const QString& name) {
    const dataset::Field* f = ds.findField(name);
    return f && !f->isNull() ? f->asString() : QString();
}

} // namespace

OrderBatchActions::OrderBatchActions(Services s) : s_(std::move(s)) {}

// Null when there is no offer browser or it is of another type, so callers test the result before
// they touch its selection or panels.
OfferBrowserState* OrderBatchActions::browser() const {
    return dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser());
}

// 0 stands for no order, also when the offers data set does not exist; callers test for it before
// using the key.
long long OrderBatchActions::currentOrder() const {
    return s_.dm.offers ? currentOrderId(*s_.dm.offers) : 0;
}

// Keys of the selected orders in the order of the walk. Unlike currentOrder, it needs the offers
// data set to exist.
std::vector<long long> OrderBatchActions::selectedOrders() const {
    std::vector<long long> ids;
    DataSet& o = *s_.dm.offers;
    if (OfferBrowserState* b = browser())
        forEachSelected(o, b->selection(), [&] { ids.push_back(currentOrderId(o)); });
    // With nothing selected the current row counts as the selection; the result stays empty only
    // when that row has no key either.
    if (ids.empty() && currentOrderId(o))
        ids.push_back(currentOrderId(o));
    return ids;
}

// Brings the browser up to date after a command wrote to the database. A nonzero orderId becomes
// the current row again; 0 leaves the cursor where the refresh puts it.
void OrderBatchActions::reread(long long orderId) {
    DataSet& o = *s_.dm.offers;
    if (o.active()) {
        // Pending edits are stored first, so that the refresh reads them back with the rest.
        if (o.changeCount() > 0)
            s_.dm.offersApplyUpdates();
        o.refresh();
        if (orderId)
            o.locate(QStringLiteral("ID"), orderId);
    }
    // Called directly, so it also happens while N70Click has taken the handler off the data set.
    s_.dm.ds_offersDataChange();
    // The order stays current, so its constructions are not read again by the line above; their
    // pictures and sums changed under them.
    DataSet& cs = *s_.dm.constructions;
    // Constructions with unsaved changes are left as they are; a refresh is done only when there
    // is nothing pending in them.
    if (cs.active() && cs.changeCount() == 0)
        cs.refresh();
}

// The prefix tests take whole groups: "ChPosRem" the numbering actions, "ZR" the reserve fields
// with their number. A name that no test knows ends in runChange, which finds no row for it and
// does nothing. The actions named in handles() belong to openStoredConstruction and have no branch
// here. Results of the methods are dropped.
void OrderBatchActions::run(const QString& action) {
    if (action == QStringLiteral("RecalcOfA"))
        RecalcOfA();
    else if (action == QStringLiteral("ChRedyDateA"))
        ChRedyDateA();
    else if (action.startsWith(QStringLiteral("ChPosRem")))
        positionTexts(action);
    else if (action.startsWith(QStringLiteral("ZR")) || action == QStringLiteral("N69") ||
             action == QStringLiteral("N72"))
        fillReserve(action);
    else if (action == QStringLiteral("N70"))
        N70Click();
    else if (action == QStringLiteral("MoveToOffersA"))
        MoveToOffersA();
    else if (action == QStringLiteral("MakeOfA"))
        MakeOfA();
    else if (action == QStringLiteral("TotNaklA"))
        TotNaklA();
    else if (action == QStringLiteral("TotNaklPA"))
        TotNaklPA();
    else if (action == QStringLiteral("ChStoreA"))
        ChStoreA();
    else if (action == QStringLiteral("CheckStoreA"))
        CheckStoreA();
    else if (action == QStringLiteral("ChPaysA"))
        ChPaysA();
    else if (action == QStringLiteral("ShowPays"))
        ShowPays();
    else
        runChange(action);
}

// The common path of the construction changes. Returns true when the whole run was done; an empty
// doneMessage makes a successful run silent.
bool OrderBatchActions::runItems(const ConstructionRun& run, const std::vector<long long>& orders,
                                 const QString& doneMessage) {
    // Taken before the run, so that reread can return to this row after the refresh.
    const long long current = currentOrder();
    // Pending edits of the grid are stored first: the run writes the same rows.
    if (s_.dm.offers->changeCount() > 0)
        s_.dm.offersApplyUpdates();
    // Owned here while BatchServices holds a bare pointer, so it has to outlive the run. Without a
    // factory the pointer is null and the run has no progress window.
    std::unique_ptr<BatchProgress> progress = s_.progress ? s_.progress() : nullptr;
    const std::vector<BatchItem> items = constructionsOf(s_.srv, s_.store, orders);
    BatchServices bs{s_.srv, s_.store, s_.engine, progress.get()};
    {
        // The block ends PanelsOff before reread, so the data change that reread triggers happens
        // with the guard gone. Without a browser an empty PanelSwitch takes its place.
        OfferBrowserState* b = browser();
        const PanelSwitch panels = b ? b->panels : PanelSwitch{};
        PanelsOff off(panels);
        last_ = runConstructionBatch(bs, run, items);
    }
    // Done after a stopped or failed run too, since the orders finished before that point are
    // already stored.
    reread(current);
    // A stop by the user is a warning, a failure an error; both texts tell which constructions
    // were changed.
    if (!last_.complete()) {
        (last_.stopped ? s_.prompt.warning(batchOutcomeText(last_)) : s_.prompt.error(batchOutcomeText(last_)));
        return false;
    }
    if (!doneMessage.isEmpty())
        s_.prompt.info(doneMessage);
    return true;
}

// Looks the action up in kChanges and runs that row. For "ChLamA" with order 15 current, the run
// covers the constructions of order 15, asks with BatchAskLamination and applies
// BatchApplyLamination. False for an unknown action, no order, a refused question or an incomplete
// run.
bool OrderBatchActions::runChange(const QString& action) {
    for (const ChangeRow& row : kChanges) {
        if (action != QLatin1String(row.action))
            continue;
        std::vector<long long> orders = row.selected ? selectedOrders() : std::vector<long long>{};
        if (!row.selected && currentOrder())
            orders.push_back(currentOrder());
        if (orders.empty()) {
            s_.prompt.error(kNoOrder);
            return false;
        }
        if (!s_.prompt.question(QString::fromUtf8(row.question)))
            return false;
        ConstructionRun run;
        run.caption = QString::fromUtf8(row.caption);
        run.askFirst = {row.ask};
        run.apply = {row.apply};
        return runItems(run, orders, QString::fromUtf8(row.done));
    }
    return false;
}

// Sets no switches of its own, so the constructions are changed by nothing but the new
// calculation. An empty selection ends it without a message, where runChange reports kNoOrder.
bool OrderBatchActions::RecalcOfA() {
    const std::vector<long long> orders = selectedOrders();
    if (orders.empty() || !s_.prompt.question(QStringLiteral("Пересчитать выделенные заказы?")))
        return false;
    ConstructionRun run;
    run.caption = QStringLiteral("Пересчет заказов");
    run.showCalcWarnings = false;
    // Each construction corrects the order's sums by its difference (its stored values are not
    // taken as zero), so a stopped run leaves them right; an order done whole is given the sums of
    // its stored constructions.
    run.rebuildOrderTotals = true;
    return runItems(run, orders, QStringLiteral("Операция выполена успешно"));
}

// Works on the current order alone. The date is typed and checked before the run starts, so a
// cancelled or wrong entry leaves the order unchanged.
bool OrderBatchActions::ChRedyDateA() {
    const long long order = currentOrder();
    if (!order || !s_.prompt.question(QStringLiteral("Изменить дату готовности?")))
        return false;
    const QDate today = s_.today ? s_.today() : QDate::currentDate();
    // No input service counts as a cancelled entry; today's date is offered as the default.
    const std::optional<QString> typed =
        s_.input ? s_.input(QStringLiteral("Ввод даты"), QStringLiteral("Введите дату готовности"),
                            panel::shortDateText(today))
                 : std::nullopt;
    if (!typed)
        return false;
    // Trimmed first, so blanks around the date do not make it wrong.
    const std::optional<QDate> date = panel::parseShortDate(typed->trimmed());
    if (!date) {
        s_.prompt.error(QStringLiteral("Неверно введена дата!"));
        return false;
    }
    ConstructionRun run;
    run.caption = QStringLiteral("Изменение даты готовности");
    // The switch goes to the engine at each load, while keepCalculation tells the run to store the
    // construction file alone. Both are set together, here and in positionTexts.
    run.perLoad = {BatchSwitch::BatchKeepCalculation};
    run.keepCalculation = true;
    run.readyDate = *date;
    return runItems(run, {order}, QStringLiteral("Дата готовности изменена."));
}

// Works out the position texts of all constructions up front, then hands them to the run by index.
// Prices and sums are not calculated again.
bool OrderBatchActions::positionTexts(const QString& action) {
    const std::vector<long long> orders = selectedOrders();
    if (orders.empty() || !s_.prompt.question(QStringLiteral("Изменить примечание?")))
        return false;
    // "ChPosRem1A" numbers by construction ID and "ChPosRem2A" by row; another name with the same
    // prefix falls to pieces.
    const PositionNumbering kind = action == QStringLiteral("ChPosRem1A")   ? PositionNumbering::Id
                                   : action == QStringLiteral("ChPosRem2A") ? PositionNumbering::Row
                                                                            : PositionNumbering::Pieces;
    // The pieces of each construction as stored, for the ranges.
    const std::vector<BatchItem> items = constructionsOf(s_.srv, s_.store, orders);
    std::vector<int> quantities;
    for (const BatchItem& item : items) {
        geometry::ModelGeometry model;
        panel::PanelChoices choices;
        catalogue::ConstructionSideValues side;
        // The load fills geometry and side values as well, but the quantity is the one thing used
        // here.
        try {
            catalogue::LoadModelFromBytes(s_.store.model(item.constructionId), model, choices, side);
        } catch (const std::exception&) {
            // The run itself reports a construction it cannot read.
        }
        // Stands outside the try, so a construction that fails to load still adds an entry;
        // otherwise the quantities after it would shift against items.
        quantities.push_back(choices.quantity);
    }
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    const QStringList texts = orders::positionTexts(kind, items, quantities);
    ConstructionRun run;
    run.caption = QStringLiteral("Изменение примечаний позиций");
    // The label switch must match the kind the texts were made for, so both are chosen from the
    // same value.
    run.perLoad = {kind == PositionNumbering::Pieces ? BatchSwitch::BatchPositionRangeLabel
                   : kind == PositionNumbering::Id   ? BatchSwitch::BatchPositionIdLabel
                                                     : BatchSwitch::BatchPositionRecNoLabel,
                   BatchSwitch::BatchKeepCalculation};
    run.keepCalculation = true;
    // Holds its own copy of the texts. The index counts over the list that runItems reads again,
    // so both reads must give the constructions in the same order. An index past the end gives an
    // empty text, which leaves the stored one in place.
    run.positionText = [texts](std::size_t i) { return texts.value(qsizetype(i)); };
    return runItems(run, orders, QStringLiteral("Примечание изменено."));
}

// Tells which actions open one stored construction for the user and so go to
// openStoredConstruction instead of run().
bool OrderBatchActions::handles(const QString& action) const {
    static const QStringList actions = {QStringLiteral("EditModelA"), QStringLiteral("ChSizeA"),
                                        QStringLiteral("ChModelA"), QStringLiteral("FixCPriceA")};
    return actions.contains(action);
}

// Opens the current construction for editing. It rereads the row, sets the engine's header and
// switches for the action and shows the model; storing is left to the close hooks. EditModelA adds
// no switch of its own, ChSizeA adds BatchEditSizes, ChModelA adds that and BatchChangeModel,
// FixCPriceA adds FixedPriceEdit.
void OrderBatchActions::openStoredConstruction(const QString& action) {
    DataSet& cs = *s_.dm.constructions;
    const long long orderId = currentOrder();
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return;
    }
    if (cs.isEmpty()) {
        s_.prompt.error(kNoConstruction);
        return;
    }
    // Kept before the refresh, because afterwards the cursor may stand on another row; the
    // construction is found again by this key.
    const long long constructionId = cs.value(QStringLiteral("ID")).toLongLong();
    try {
        // Another user may have changed the construction, or deleted it, since the browser read it.
        cs.refresh();
        // Not found means it was deleted meanwhile. The browser is reread before the message, so
        // the user sees the order as it now is.
        if (!cs.locate(QStringLiteral("ID"), constructionId)) {
            reread(orderId);
            s_.prompt.error(kConstructionGone);
            return;
        }
        const QByteArray model = cs.value(QStringLiteral("MODEL")).toByteArray();
        if (model.isEmpty()) {
            s_.prompt.error(QString::fromUtf8(catalogue::kEmptyModelMessage));
            return;
        }
        // "Изменить модель" draws the construction again from the model the user chooses,
        // "Изменить размеры" from its own.
        int chosenModel = 0;
        if (action == QStringLiteral("ChModelA")) {
            // A cancelled choice, or no chooser, returns here, before the engine's header or
            // switches are touched.
            const std::optional<int> chosen = s_.chooseModel ? s_.chooseModel() : std::nullopt;
            if (!chosen)
                return;
            chosenModel = *chosen;
        }
        // Carries the keys and the construction's place among those of the order, taken after the
        // locate so that recNo belongs to the right row. readModel is the model as it was when
        // this edit began.
        ClosingOrder order{orderId, constructionId, cs.recNo(), cs.recordCount(), {}};
        order.readModel = model;
        catalogue::BatchState& b = s_.engine.batch();
        // Puts the header back and clears the switches when the block is left, by an exception
        // too. The destructor runs before the catch handlers show their messages, so the engine is
        // already restored by then. The saved header is a copy and has to be taken before
        // setHeader.
        struct Back {
            OrderBatchActions& a;
            catalogue::BatchState& b;
            panel::OrderHeaderVars saved;
            ~Back() {
                a.s_.engine.setHeader(saved);
                b.FixedPriceEdit = false;
                b.clearAfterLoad();
            }
        } back{*this, b, s_.engine.header()};
        s_.engine.setHeader(orderHeaderOf(s_.srv, orderId));
        catalogue::SetSwitch(b, BatchSwitch::EditingOrderConstruction);
        if (action == QStringLiteral("ChSizeA") || action == QStringLiteral("ChModelA"))
            catalogue::SetSwitch(b, BatchSwitch::BatchEditSizes);
        if (action == QStringLiteral("ChModelA"))
            catalogue::SetSwitch(b, BatchSwitch::BatchChangeModel);
        if (action == QStringLiteral("FixCPriceA"))
            catalogue::SetSwitch(b, BatchSwitch::FixedPriceEdit);
        // Stays 0 for the actions other than ChModelA, so no earlier choice is carried over.
        b.ChosenModelId = chosenModel;
        // Shown to the user; the close hooks ask and write the construction back.
        s_.engine.recalculate(model, order);
    } catch (const catalogue::EConstructionFile& e) {
        s_.prompt.error(e.message());
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    // Reached after an error as well, since the construction may have been stored before it. The
    // rereading refreshes the constructions, so the edited one is located once more.
    reread(orderId);
    s_.dm.constructions->locate(QStringLiteral("ID"), constructionId);
}

// Writes the reserve fields of the selected orders. "ZR" with a number appends the typed text to
// that field; "N69" puts the text into ZRes2 where ZRes0 and ZRes1 are both filled; "N72" puts the
// MANDATA date there and needs no text. False when there is no browser or no row, or when the user
// declines.
bool OrderBatchActions::fillReserve(const QString& action) {
    DataSet& o = *s_.dm.offers;
    OfferBrowserState* b = browser();
    if (!b || o.isEmpty())
        return false;
    if (!s_.prompt.question(QStringLiteral("Продолжить?")))
        return false;
    QString text;
    if (action != QStringLiteral("N72")) {
        const std::optional<QString> typed =
            s_.input ? s_.input(QStringLiteral("Ввод текста"), QStringLiteral("Введите текст для заплнения"), {})
                     : std::nullopt;
        // Cancelling ends the command, but an empty text is accepted: it appends nothing for "ZR"
        // and clears ZRes2 for "N69".
        if (!typed)
            return false;
        text = *typed;
    }
    if (o.changeCount() > 0)
        s_.dm.offersApplyUpdates();
    PanelsOff off(b->panels);
    forEachSelected(o, b->selection(), [&] {
        if (action.startsWith(QStringLiteral("ZR"))) {
            // The part after "ZR" is the field's number: "ZR3" gives ZRes3. A row set without that
            // field is skipped.
            const QString field = QStringLiteral("ZRes") + action.mid(2);
            if (!o.findField(field))
                return;
            o.edit();
            // Joined without a separator: "A" in the field and "B" typed give "AB".
            o.fieldByName(field).setValue(fieldText(o, field) + text);
            o.post();
            s_.dm.offersApplyUpdates(); // each row is stored at once
        } else if (action == QStringLiteral("N69")) {
            if (fieldText(o, QStringLiteral("ZRes0")).isEmpty() || fieldText(o, QStringLiteral("ZRes1")).isEmpty())
                return;
            o.edit();
            o.fieldByName(QStringLiteral("ZRes2")).setValue(text);
            o.post();
        } else {
            // A null or missing MANDATA empties ZRes2, so a date from an earlier run does not stay
            // behind.
            const dataset::Field* made = o.findField(QStringLiteral("MANDATA"));
            o.edit();
            o.fieldByName(QStringLiteral("ZRes2"))
                .setValue(made && !made->isNull() ? made->value().toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                  : QString());
            o.post();
        }
    });
    // Stores the rows of "N69" and "N72", which were only posted during the walk.
    s_.dm.offersApplyUpdates();
    s_.prompt.info(kDone);
    return true;
}

// Switches the grid's data change handler off and on. While it is off, moving between orders does
// not call ds_offersDataChange; switching it on calls it once, to catch up with the row that is
// current by then.
void OrderBatchActions::N70Click() {
    DataSet& o = *s_.dm.offers;
    if (o.onDataChange) {
        o.onDataChange = nullptr;
        return;
    }
    o.onDataChange = [this](DataSet&, const dataset::Field*) { s_.dm.ds_offersDataChange(); };
    s_.dm.ds_offersDataChange();
}

// Moves the selected orders to the other list by setting ZTYPE: 0 from the calculations view, 1
// from another view. It needs a real selection; the current row alone is not enough. True when at
// least one order was moved.
bool OrderBatchActions::MoveToOffersA() {
    DataSet& o = *s_.dm.offers;
    OfferBrowserState* b = browser();
    if (!b || b->selection().GetCount() == 0)
        return false;
    if (!s_.prompt.question(QStringLiteral("Подтвердите выполнение операции.")))
        return false;
    const int mode = b->viewMode();
    // The keys first: a moved row leaves the filtered list, and the walk must not lose its place.
    std::vector<long long> ids;
    forEachSelected(o, b->selection(), [&] { ids.push_back(currentOrderId(o)); });
    if (o.changeCount() > 0)
        s_.dm.offersApplyUpdates();
    PanelsOff off(b->panels);
    int moved = 0;
    for (long long id : ids) {
        fb::Transaction& tr = s_.srv.transaction(data::DbOffers);
        // Read by key from the database, not from the grid, because the log entry needs the values
        // as stored now.
        fb::Statement q(tr, QStringLiteral("select NONAKL, NOTEXT, ZSUM, CLIENTID from OFFERS where ID = ?"));
        q.bind(0, id);
        q.execute();
        if (!q.next())
            continue; // deleted meanwhile by someone else
        const QString number = q.value(0).isNull() ? QString() : q.value(0).toString();
        const QString noText = q.value(1).isNull() ? QString() : q.value(1).toString();
        const double sum = q.value(2).toDouble();
        const QString client = s_.dm.GetClientName(q.value(3));
        // Opened and committed per order, so the orders before a failing one keep their move.
        OffersWrite w(s_.srv);
        // The log text joins number, NOTEXT, client and computer: "125", "B", "Smirnov" and "PC1"
        // give "125 B Smirnov :PC1". Null parts become empty but keep their spaces.
        s_.srv.LogOfferChange(int(id), mode, data::AuditProduction, {}, {}, {}, {},
                              number + u' ' + noText + u' ' + client + QStringLiteral(" :") + s_.computerName, sum,
                              false);
        fb::execute(w.tr(), QStringLiteral("update OFFERS set ZTYPE = ? where ID = ?"),
                    {mode == ViewCalculations ? 0 : 1, id});
        w.commit();
        ++moved;
    }
    // The selection is cleared because its rows have left the list, and 0 is passed since there is
    // no order to return to.
    b->selection().Clear();
    reread(0);
    s_.prompt.info(QStringLiteral("Выполнено."));
    return moved > 0;
}

// Marks the selected orders, or the current one if none is selected, as made. The marks are
// collected in the data set and stored together after the loop.
bool OrderBatchActions::MakeOfA() {
    DataSet& o = *s_.dm.offers;
    OfferBrowserState* b = browser();
    if (!b)
        return false;
    // Cleared right before the check, so that a grant left from an earlier command does not stand
    // in the flag.
    s_.access.AccessGrantedFlags()[1] = 0;
    if (!s_.access.CheckAccess(1))
        return false;
    const auto& cfg = s_.dm.settings();
    std::vector<long long> orders;
    forEachSelected(o, b->selection(), [&] { orders.push_back(currentOrderId(o)); });
    if (orders.empty() && currentOrder())
        orders.push_back(currentOrder());
    PanelsOff off(b->panels);
    for (long long id : orders) {
        // Lets windows repaint and react during a long list. The row is then found by its key,
        // because the cursor may have moved, and an order no longer in the list is passed over.
        QCoreApplication::processEvents();
        if (!o.locate(QStringLiteral("ID"), id))
            continue;
        // Asked only for an order already made, and the question is about skipping: yes leaves the
        // order alone, no marks it again.
        if (WasManufactured(o) && s_.prompt.question(SkipManufacturedQuestion(fieldText(o, QStringLiteral("NONAKL")))))
            continue;
        // The panel's manufacture action has nothing of its own to do: the mark changes the order row only.
        MarkManufactured(o, cfg.CfgMarkAfterManufacture != 0, cfg.CfgWriteOffDateReserve);
    }
    s_.dm.offersApplyUpdates();
    s_.prompt.info(kOrdersMade);
    return true;
}

// Sums the materials of the selected orders and compares them with the chosen stores. True means
// the comparison was done, not that the materials suffice. withSender affects only the message
// that there is enough.
bool OrderBatchActions::ChStoreA(bool withSender) {
    OfferBrowserState* b = browser();
    if (!b || !s_.storeDb)
        return false;
    PanelsOff off(b->panels);
    StoreChoice choice;
    // Filled before the dialog, which works on this same object; the user's choice is read from it
    // afterwards.
    choice.fill(s_.storeDb->stores());
    if (!s_.chooseStores || !s_.chooseStores(choice))
        return false;
    // What the orders need: their constructions' material lists, summed.
    std::vector<long long> orders;
    forEachSelected(*s_.dm.offers, b->selection(), [&] { orders.push_back(currentOrderId(*s_.dm.offers)); });
    std::vector<matlist> needs;
    {
        // Prepared once for the whole check: every construction and every material reads through them.
        fb::Statement q(s_.srv.transaction(data::DbOffers),
                        QStringLiteral("select GID, ZVALUE from CALCREP where PID = ? order by GID"));
        // GOODS is read through the transaction of the reference database, CALCREP through that of
        // the orders.
        fb::Statement g(
            s_.srv.transaction(data::DbGlobal),
            QStringLiteral(
                "select NAME, EDIZM, MATGROUP, GOODP_O5, GOODP_IN, MINREC from GOODS where ID = ?"));
        for (long long orderId : orders) {
            QCoreApplication::processEvents();
            for (long long id : s_.store.constructionIds(orderId)) {
                q.bind(0, id);
                q.execute();
                std::vector<matlist> items;
                while (q.next()) {
                    matlist m;
                    m.materialId = q.value(0).toInt();
                    // Both factors are 1, so ZVALUE alone gives the amount.
                    m.quantity = 1;
                    m.divisor = 1;
                    m.amount = q.value(1).toDouble();
                    items.push_back(m);
                }
                // Names, units, prices and the minimum remainder from the goods of the reference data.
                for (matlist& m : items) {
                    g.bind(0, m.materialId);
                    g.execute();
                    if (g.next()) {
                        m.name = g.value(0).toString();
                        m.unit = g.value(1).toString();
                        m.group = g.value(2).toString();
                        m.salePrice = g.value(3).toDouble();
                        m.costPrice = g.value(4).toDouble();
                        m.minimumRemainder = g.value(5).toDouble();
                    }
                    // A material missing from GOODS or without a name is listed by its number, 417
                    // as "417", so a shortage of it can still be told apart.
                    if (m.name.isEmpty())
                        m.name = QString::number(m.materialId);
                }
                // Added construction by construction, so needs holds the sum over all the orders
                // at the end of the loop.
                collectMaterials(needs, items);
            }
        }
    }
    const QDate today = s_.today ? s_.today() : QDate::currentDate();
    const std::vector<matlist> compared = CheckMaterialAvailability(needs, choice, *s_.storeDb, today);
    if (!HasShortage(compared)) {
        if (withSender)
            s_.prompt.info(kEnoughMaterials);
        return true;
    }
    // The report gets the whole comparison, not just the materials that fall short.
    if (s_.runScript)
        s_.runScript(kCompareStoreScript, kCompareStoreFile, CompareStoreVariables(compared));
    return true;
}

// Reads the selected rows and leaves the check to the free function of the same name; without the
// qualifier the method would call itself.
bool OrderBatchActions::CheckStoreA() {
    OfferBrowserState* b = browser();
    if (!b || !s_.storeDb)
        return false;
    const std::vector<OrderCheckRow> rows = ReadSelectedOrders(*s_.dm.offers, b->selection(), s_.srv);
    return orders::CheckStoreA(s_.access, s_.prompt, *s_.storeDb, rows);
}

bool OrderBatchActions::ChPaysA() {
    OfferBrowserState* b = browser();
    if (!b)
        return false;
    DataSet& o = *s_.dm.offers;
    std::vector<OrderCheckRow> rows;
    {
        // Detached so that walking the selection does not load the constructions and panels of
        // every row passed. The return stands inside the block, so both guards last until the
        // comparison and its report are finished.
        DataChangeDetached detached(o, [this] { s_.dm.ds_offersDataChange(); });
        PanelsOff off(b->panels);
        rows = ReadSelectedOrders(o, b->selection(), s_.srv);
        return orders::ChPaysA(s_.prompt, rows, [this](const auto& vars) {
            if (s_.runScript)
                s_.runScript(kComparePaysScript, kComparePaysFile, vars);
        });
    }
}

// Flips the visibility of each payment column by its own state and skips missing ones. The access
// check applies to hiding as well as showing.
bool OrderBatchActions::ShowPays() {
    if (!s_.access.CheckAccess(kPaymentsAccessSlot))
        return false;
    for (const char* name : {"PAY1", "PAY2", "PAY3"})
        if (dataset::Field* f = s_.dm.offers->findField(QString::fromLatin1(name)))
            f->setVisible(!f->visible());
    return true;
}

bool OrderBatchActions::TotNaklPA() {
    // The extra goods lists are open only for this waybill: the panels' runs read them while open.
    std::vector<DataSet*> opened;
    for (DataSet* ds : {s_.dm.othergoods1, s_.dm.othergoods2})
        if (ds && !ds->active()) {
            try {
                // Recorded after open() succeeds, so a list that failed to open is not closed
                // later.
                ds->open();
                opened.push_back(ds);
            } catch (const std::exception&) {
                // A database without the list has no extra goods to show.
            }
        }
    // Closes the lists opened here, on an exception from TotNaklA too; those that were open before
    // stay open.
    struct Close {
        std::vector<DataSet*>& ds;
        ~Close() {
            for (DataSet* d : ds)
                d->close();
        }
    } close{opened};
    return TotNaklA();
}

// Builds one waybill for each profile family of the current order. asked turns on the question and
// the history; with keep the prepared reports are appended to it instead of being shown. False
// when the order's status forbids it or the user declines.
bool OrderBatchActions::TotNaklA(bool asked, report::PreparedReport* keep) {
    DataSet& o = *s_.dm.offers;
    const long long orderId = currentOrder();
    if (!orderId) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    // I4 equal to 1 in the order's status row forbids the waybill. An order with no status, or
    // with one not in the table, passes.
    if (DataSet* st = s_.dm.status; st && st->active() && st->findField(QStringLiteral("I4"))) {
        const QVariant status = o.value(QStringLiteral("StatusID"));
        if (!status.isNull() && st->locate(QStringLiteral("ID"), status) &&
            st->value(QStringLiteral("I4")).toInt() == 1) {
            s_.prompt.error(kWaybillStatusForbids);
            return false;
        }
    }
    if (asked && !s_.prompt.question(kPrepareWaybill))
        return false;
    OfferBrowserState* b = browser();
    const PanelSwitch panels = b ? b->panels : PanelSwitch{};
    PanelsOff off(panels);
    const auto& cfg = s_.dm.settings();
    // Stamped and stored before the header is read from the database below, so that the header
    // already holds the new date.
    StampWaybillDate(o, cfg.CfgWaybillDateReserve, s_.today ? s_.today() : QDate::currentDate());
    if (o.changeCount() > 0)
        s_.dm.offersApplyUpdates();

    // Every construction is read once, without being stored, for its goods and its family.
    const std::vector<BatchItem> items = constructionsOf(s_.srv, s_.store, {orderId});
    // The header is put back on every way out, including the early return when the history dialog
    // is refused.
    struct Back {
        BatchEngine& e;
        panel::OrderHeaderVars saved;
        ~Back() { e.setHeader(saved); }
    } back{s_.engine, s_.engine.header()};
    s_.engine.setHeader(orderHeaderOf(s_.srv, orderId));
    std::vector<std::pair<QString, WaybillLists>> families;
    // The current construction's family comes first, when the current construction is one of this
    // order's (the browser's list may still show another order's).
    const long long currentConstruction =
        s_.dm.constructions->isEmpty() ? 0 : s_.dm.constructions->value(QStringLiteral("ID")).toLongLong();
    // The panel's offer run of each construction adds its goods to the construction's own lines.
    struct Read {
        long long id = 0;
        StoredConstruction c;
        panel::WaybillLists lines;
    };
    std::vector<Read> read;
    for (const BatchItem& item : items) {
        QCoreApplication::processEvents();
        WaybillRead r = readWaybillLines(
            s_.engine, s_.store.model(item.constructionId),
            ClosingOrder{orderId, item.constructionId, item.position, int(items.size()), {}});
        // A construction that gave no result is left out, so read may be shorter than items.
        if (r.construction)
            read.push_back({item.constructionId, std::move(*r.construction), std::move(r.lines)});
    }
    QStringList names;
    int current = 0;
    for (const Read& r : read) {
        // names grows in step with read, so its size is the index of this construction. With the
        // current one third, current becomes 2; if it belongs to another order, current stays 0
        // and the first construction's family leads.
        if (r.id == currentConstruction)
            current = int(names.size());
        names << r.c.profSysName;
    }
    const QStringList order = WaybillFamilies(names, current);
    for (const QString& family : order) {
        panel::WaybillLists lines;
        // Compared by key, not by raw profile system name, so names with the same key share a
        // waybill.
        for (const Read& r : read)
            if (WaybillFamilyKey(r.c.profSysName) == family)
                addWaybillLines(lines, r.lines);
        WaybillLists lists = waybillListsOf(lines);
        // Sorted before the history is prepared, so that history and waybill work from the same
        // lines in the same order.
        SortWaybillLines(lists);
        if (asked && cfg.CfgKeepWaybillHistory) {
            WaybillHistory history = PrepareWaybillHistory(loadWaybillHistory(s_.srv, orderId), lists, orderId,
                                                           [this] { return s_.srv.GenIdOffers(QStringLiteral("TNHistory")); });
            // Refusing stops the remaining families as well; waybills already shown for earlier
            // families are not taken back. Without the dialog service the result is the same.
            if (!s_.waybillHistory || !s_.waybillHistory(history, lists))
                return false;
            bool partial = false;
            // One matching row is enough to store the history. A row with CS 1, i[0] 5 and zqty 5
            // does not match; with i[0] 3 it does, and so does a row with CS 2.
            for (const WaybillHistoryRow& r : history.rows)
                partial = partial || r.CS > 1 || (r.CS == 1 && r.i[0] != r.zqty);
            if (partial)
                storeWaybillHistory(s_.srv, history);
        }
        // keep decides alone: when it is given nothing is shown, even if there is no service to
        // prepare the report.
        if (keep) {
            if (s_.prepareWaybill)
                keep->append(s_.prepareWaybill(family, lists, orderId));
        } else if (s_.showWaybill) {
            s_.showWaybill(family, lists, orderId);
        }
    }
    return true;
}

} // namespace orders
