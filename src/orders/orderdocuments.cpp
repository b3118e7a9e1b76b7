/*
 * Carries out document commands for orders: material calculations, report scripts, document rows,
 * a certificate of completed work, and text and DXF exports. run() maps an action name to a
 * method, which takes snapshots of the selected orders or the current one and walks their
 * constructions through the store. Figures gather in shared members such as OrderMaterialTable,
 * OrderRepTable and ProductCounter, so a method has to clear them before it starts a new total.
 * The results leave as nested script tables, a workbook, dataset rows or a file. Two caches spare
 * a construction a second calculation within one action, and MakeDocsPosA needs ActA to have run
 * before it on the same object.
 */
#include "orderdocuments.h"
#include "platform/text/savefile.h"

#include "base/prompt.h"
#include "calculation/calculationrun.h"
#include "closehooks.h"
#include "geometry/modelgeometry.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orderbatch.h"
#include "orderfileexchange.h"
#include "panel/orderheader.h"
#include "pricing/money.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scripttable.h"
#include "reports/dxfwriter.h"
#include "waybill.h"
#include "reports/workbookviewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orders {

using script::Value;

namespace {

Value newTable() {
    return Value(script::Table{});
}

// Text form of a field for scripts and reports: a null gives an empty string, a date-time loses
// its time of day, and floating-point values go through text::formatNumber instead of QVariant's
// own conversion.
QString variantText(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return reports::reportDateText(v.toDate());
    case QMetaType::QDateTime:
        return reports::reportDateText(v.toDateTime().date());
    case QMetaType::Double:
    case QMetaType::Float:
        return text::formatNumber(v.toDouble());
    default:
        return v.toString();
    }
}

// Dates go to scripts as their text; numbers and texts as they are.
Value scriptValue(const QVariant& v) {
    // A null stays an empty Value here, unlike variantText, which turns it into an empty text.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return Value(variantText(v));
    return Value::fromVariant(v);
}

// "0.##"
QString shortMoney(double v) {
    // Two decimals are printed first, so the text has a point and the loop below stops there at
    // the latest: 12.50 becomes "12.5", and 100.00 becomes "100." and then "100", with the zeros
    // of the whole part untouched.
    QString t = QString::number(pricing::RoundTo2(v), 'f', 2);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    // A tiny negative amount can round to minus zero, which would otherwise come out as "-0".
    return t == QStringLiteral("-0") ? QStringLiteral("0") : t;
}

// handles() answers from this list while run() has its own chain of comparisons, so a new action
// has to be entered in both places.
const QStringList kHandled = {
    QStringLiteral("CalculA"),        QStringLiteral("CalcXlA"),      QStringLiteral("CalcXlPosA"),
    QStringLiteral("SpecA"),          QStringLiteral("SpecA1"),       QStringLiteral("MakeDocs"),
    QStringLiteral("MakeDocsPosA"),   QStringLiteral("Report1A"),     QStringLiteral("Report2A"),
    QStringLiteral("Report3A"),       QStringLiteral("Report4A"),     QStringLiteral("Report5A"),
    QStringLiteral("Report6A"),       QStringLiteral("OffersToExcelA"), QStringLiteral("OffersFromExcel"),
    QStringLiteral("ActA"),           QStringLiteral("CopyPricesToClipA"), QStringLiteral("FurnToXl"),
    QStringLiteral("TotalSA"),        QStringLiteral("ExpMCDU"),      QStringLiteral("ExpPaneDXFA"),
    QStringLiteral("MakeOfA_OD"),
};

} // namespace

// The sort is stable because rows are merged by name, not by id: two rows may share a material id,
// and they then keep the order in which they were first added.
void sortByMaterialId(std::vector<matlist>& table) {
    std::stable_sort(table.begin(), table.end(),
                     [](const matlist& a, const matlist& b) { return a.materialId < b.materialId; });
}

// Adds one material to a table that holds one row per name. The item is first reduced to a plain
// need, amount * quantity / divisor, so 2 * 3 / 6 adds 1. Items with a zero divisor or without a
// positive need are dropped, which keeps zero rows out of the table.
void mergeCalculationItem(std::vector<matlist>& table, const matlist& item) {
    if (item.divisor == 0)
        return;
    const double n = item.amount * item.quantity / item.divisor;
    // Written as a negation so that a NaN is refused too.
    if (!(n > 0))
        return;
    const auto row = std::find_if(table.begin(), table.end(), [&](const matlist& m) { return m.name == item.name; });
    if (row == table.end()) {
        matlist copy = item;
        // The need is now wholly in the amount, so the divisor becomes 1 and later code reads the
        // amount without dividing again.
        copy.amount = n;
        copy.divisor = 1;
        table.push_back(copy);
        return;
    }
    // The row keeps its own waste percentage, so the added need is converted to it and the amount
    // including waste stays correct. The cost becomes the average weighted by those amounts. With
    // a row of 10 at 0 % waste and cost 100, and an item of 10 at 20 % waste and cost 200, the
    // amount is 10 * 1.2 + 10 = 22 and the cost is (1000 + 2400) / 22, about 154.55.
    const double w0 = 1 + row->wastePercentage / 100, w1 = 1 + item.wastePercentage / 100;
    const double a0 = row->amount, c0 = row->costPrice;
    const double a = n * w1 / w0 + a0;
    row->costPrice = a == 0 ? c0 : (c0 * a0 * w0 + n * w1 * item.costPrice) / w0 / a;
    row->amount = a;
}

// Copies out of a finished calculation what the exports in this namespace read, so the result can
// be cached after the run itself is gone.
CalculatedConstruction calculatedFrom(const calc::CalculationRun& run) {
    CalculatedConstruction k;
    k.furniture = run.lists.FurnMatList.items();
    k.total = run.TotalMatList.items();
    const geometry::ModelGeometry& model = run.model;
    k.modelType = model.ModelType;
    // A negative index, meaning no choice, is taken as kind 0.
    k.kind = std::max(0, run.choices.constructionKindIndex);
    k.quantity = run.choices.quantity;
    // Counted as the construction's panel counts it when it closes.
    ClosedConstruction closed;
    closed.kind = k.kind;
    closed.quantity = k.quantity;
    closed.modelType = model.ModelType;
    closed.leftWindow = run.sizes.form.Balcony.hasLeft();
    closed.rightWindow = run.sizes.form.Balcony.hasRight();
    closed.height = int(std::lround(run.sizes.form.Rectangle.Height));
    closed.width = int(std::lround(run.sizes.form.Rectangle.Width));
    // The counters start empty, so after the call ProductCounter holds the count of this one
    // construction, not a running total.
    BatchCounters counters;
    countClosedConstruction(counters, closed);
    k.products = counters.ProductCounter;
    k.height = run.sizes.summary.Height;
    k.width = run.sizes.summary.Width;
    k.area = run.sizes.summary.Area;
    k.perimeter = run.sizes.summary.Perimeter;
    k.modelScale = model.ModelScale;
    // Cells are numbered from 1, so the vectors get one element more than there are cells and
    // element 0 stays 0: three cells give a size of 4. The max keeps a negative count from turning
    // into a huge unsigned size.
    k.openingCodes.assign(std::size_t(std::max(0, model.ModelCellCount)) + 1, 0);
    k.shtulpTypes.assign(k.openingCodes.size(), 0);
    for (int cell = 1; cell <= model.ModelCellCount; ++cell) {
        k.openingCodes[std::size_t(cell)] = model.OpeningCode[cell];
        k.shtulpTypes[std::size_t(cell)] = model.ShtulpType(cell);
    }
    // Units are read from index 1, and those without width or height are left out. The pane keeps
    // its index as its number, so the numbers may have gaps.
    const auto& units = run.glazing.GlazingUnits;
    for (std::size_t c = 1; c < units.size(); ++c)
        if (units[c].Width > 0 && units[c].Height > 0)
            k.panes.push_back({int(c), units[c].X1, units[c].Y1, units[c].X2, units[c].Y2});
    return k;
}

QString OrderSnapshot::text(const QString& name) const {
    return variantText(value(name));
}

OrderDocuments::OrderDocuments(Services s) : s_(std::move(s)) {}
OrderDocuments::~OrderDocuments() = default;

// The four listed actions work on full recalculations. Without the calculate service they are
// refused here, before calculated() would have to throw in the middle of the action.
bool OrderDocuments::handles(const QString& action) const {
    static const QStringList needCalculation = {QStringLiteral("FurnToXl"), QStringLiteral("TotalSA"),
                                                QStringLiteral("ExpMCDU"), QStringLiteral("ExpPaneDXFA")};
    if (needCalculation.contains(action) && !s_.calculate)
        return false;
    return kHandled.contains(action);
}

// Runs one action by name; an unknown name does nothing. The report actions carry their number as
// the seventh character: "Report4A" yields "4" and calls ReportA(4).
void OrderDocuments::run(const QString& action) {
    // Constructions may have been changed and stored since the last action, so a cached
    // recalculation is not carried over into this one.
    recalculated_.clear();
    if (action == QStringLiteral("CalculA"))
        CalculA(true);
    else if (action == QStringLiteral("CalcXlA"))
        CalcXlA(606, true);
    else if (action == QStringLiteral("SpecA"))
        SpecA(622);
    else if (action == QStringLiteral("SpecA1"))
        SpecA(623);
    else if (action == QStringLiteral("CalcXlPosA"))
        CalcXlPosA();
    else if (action == QStringLiteral("MakeDocs"))
        MakeDocs();
    else if (action == QStringLiteral("MakeDocsPosA"))
        MakeDocsPosA();
    else if (action.startsWith(QStringLiteral("Report")))
        ReportA(action.mid(6, 1).toInt());
    else if (action == QStringLiteral("OffersToExcelA"))
        OffersToExcelA();
    else if (action == QStringLiteral("OffersFromExcel"))
        OffersFromExcel();
    else if (action == QStringLiteral("ActA"))
        ActA();
    else if (action == QStringLiteral("CopyPricesToClipA"))
        CopyPricesToClipA();
    else if (action == QStringLiteral("FurnToXl"))
        FurnToXl();
    else if (action == QStringLiteral("TotalSA"))
        TotalSA(true);
    else if (action == QStringLiteral("ExpMCDU"))
        ExpMCDU();
    else if (action == QStringLiteral("ExpPaneDXFA"))
        ExpPaneDXFA();
    else if (action == QStringLiteral("MakeOfA_OD"))
        MakeOfA_OD();
    recalculated_.clear();
    calculated_.clear();
}

// ---------------------------------------------------------------------------------------------
// Orders and constructions

namespace {

// Copies the values of the dataset's current row, so the snapshot stays valid when the cursor
// moves on. Keys are upper-case field names, and direct lookups in fields must use that form.
OrderSnapshot snapshotOf(const dataset::DataSet& o) {
    OrderSnapshot s;
    s.id = currentOrderId(o);
    for (int i = 0; i < o.fieldCount(); ++i) {
        const dataset::Field& f = o.field(i);
        s.fields.insert(f.name().toUpper(), f.value());
    }
    return s;
}

} // namespace

// Gives nothing when the dataset is closed, is empty or stands on a row whose order id is 0;
// callers take that as "no order".
std::optional<OrderSnapshot> OrderDocuments::currentOrder() const {
    dataset::DataSet& o = *s_.dm.offers;
    if (!o.active() || o.isEmpty() || currentOrderId(o) == 0)
        return std::nullopt;
    return snapshotOf(o);
}

// Returns the selected orders, or the current order when nothing is selected, so an empty result
// means there is no order to work on at all. Callers get copies and may move the dataset while
// they go through them.
std::vector<OrderSnapshot> OrderDocuments::selectedOrders() const {
    std::vector<OrderSnapshot> out;
    dataset::DataSet& o = *s_.dm.offers;
    if (!o.active())
        return out;
    const long long current = currentOrderId(o);
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser())) {
        // The guard covers both the walk and the return to the first row, since both move the
        // cursor of the dataset that the browser shows.
        DataChangeDetached quiet(o);
        forEachSelected(o, b->selection(), [&] { out.push_back(snapshotOf(o)); });
        // Visiting the selection leaves the cursor on another row, so the order the user stood on
        // is located again by its id.
        if (current != 0)
            o.locate(QStringLiteral("ID"), current);
    }
    if (out.empty())
        if (auto c = currentOrder())
            out.push_back(*c);
    return out;
}

// Gives a default switch when there is no order browser, so the methods can build their PanelsOff
// guard the same way in either case.
PanelSwitch OrderDocuments::panels() const {
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()))
        return b->panels;
    return {};
}

bool OrderDocuments::ask(const QString& question) const {
    return s_.prompt.question(question);
}

// Counts pieces from the stored lists, without recalculating the construction.
int OrderDocuments::storedPieces(long long constructionId) {
    return int(constructionTotals(s_.store.LoadConstructionLists(constructionId)).quantity);
}

// Recalculates a construction that has no stored rows, at most once until the cache is cleared.
// The reference points into the cache, so it must not be kept across a clear of recalculated_.
// Without the recalculation services it throws, naming the construction and the order.
const StoredConstruction& OrderDocuments::recalculated(const OrderSnapshot& order, long long constructionId) {
    if (const auto it = recalculated_.find(constructionId); it != recalculated_.end())
        return it->second;
    if (!s_.recalc || !s_.model)
        throw std::runtime_error(QStringLiteral("Конструкция %1 заказа № %2 сохранена без расчета, а пересчитать "
                                                "её здесь нельзя.")
                                     .arg(constructionId)
                                     .arg(order.text(QStringLiteral("NONAKL")))
                                     .toStdString());
    // The right side is evaluated before the map element is created, so a recalculation that
    // throws leaves no empty entry that a later call would take for a result.
    return recalculated_[constructionId] = s_.recalc->recalculate(s_.model(constructionId), order.id);
}

// Adds one construction's materials to OrderMaterialTable and its pieces to ProductCounter, on top
// of what is there, so the caller decides what is totalled by when it clears them. Rows stored in
// CALCREP are preferred; without them the construction is recalculated. Either way the table is
// left sorted by material id.
void OrderDocuments::GetCalculationOfConstr(const OrderSnapshot& order, long long constructionId) {
    std::vector<std::pair<int, double>> rows;
    try {
        fb::Statement q(s_.srv.transaction(data::DbOffers),
                        QStringLiteral("select GID, ZVALUE from CALCREP where PID = ? order by GID"));
        q.bind(0, constructionId);
        q.execute();
        while (q.next())
            rows.emplace_back(q.value(0).toInt(), q.value(1).toDouble());
    } catch (const std::exception&) {
        rows.clear(); // an unreadable table counts as no rows: the construction is recalculated
    }
    if (recalculateAll_)
        rows.clear(); // the materials as the construction calculates now, not as it was stored
    if (rows.empty()) {
        const StoredConstruction& c = recalculated(order, constructionId);
        // lastMaterial is an index, not a count, and is held to the size of the vector. With no
        // materials the result is -1 or less and the loop does not run.
        const int last = std::min<int>(c.lastMaterial, int(c.materials.size()) - 1);
        for (int i = 0; i <= last; ++i)
            mergeCalculationItem(OrderMaterialTable, c.materials[std::size_t(i)]);
        // The pieces come from the lists just recalculated, to match the materials added above,
        // and not from the stored ones.
        ProductCounter += int(constructionTotals(c.lists).quantity);
        sortByMaterialId(OrderMaterialTable);
        return;
    }
    // Prepared once and executed again for each id, hence the close at the end of the loop body
    // before the next bind.
    fb::Statement goods(s_.srv.transaction(data::DbGlobal),
                        QStringLiteral("select MAT_NAME, NAME, EDIZM, ZGROUP, MATGROUP, ARTICUL, MINREC, MAT_TYPE, "
                                       "GOODP_O5 from GOODS where ID = ?"));
    for (const auto& [gid, value] : rows) {
        matlist m;
        // A stored row has just an id and an amount. Quantity and divisor are set to 1 so that the
        // formula in mergeCalculationItem leaves the amount unchanged unless GOODS supplies a
        // divisor.
        m.materialId = gid;
        m.amount = value;
        m.quantity = 1;
        m.divisor = 1;
        goods.bind(0, gid);
        goods.execute();
        if (goods.next()) {
            // MAT_NAME goes first and NAME fills in when it is empty. The choice matters for the
            // totals too, because rows are merged by this name.
            m.name = goods.value(0).toString().isEmpty() ? goods.value(1).toString() : goods.value(0).toString();
            m.unit = goods.value(2).toString();
            m.ZGroup = goods.value(3).toInt();
            m.group = goods.value(4).toString();
            m.article = goods.value(5).toString();
            m.minimumRemainder = goods.value(6).toDouble();
            // The stored amount is divided by MAT_TYPE: 12 with a MAT_TYPE of 6 counts as 2. A
            // null means no division, whereas a 0 makes mergeCalculationItem drop the row.
            m.divisor = goods.value(7).isNull() ? 1 : goods.value(7).toDouble();
            m.salePrice = goods.value(8).toDouble();
        } else {
            // An id not found in GOODS still gets a line, with the id in its name, so the amount
            // is not lost and two unknown materials do not merge into one.
            m.name = QStringLiteral("Материал %1").arg(gid);
        }
        goods.close();
        mergeCalculationItem(OrderMaterialTable, m);
    }
    // Read from its rows the construction is not loaded, but its pieces still count.
    ProductCounter += storedPieces(constructionId);
    sortByMaterialId(OrderMaterialTable);
}

// Adds one construction's report values to OrderRepTable and its profile system name to workList.
// Stored OFFERSREP rows are used when there are any, otherwise a recalculation. Like
// GetCalculationOfConstr it does not clear, so ReportA can total an order while ActA takes
// constructions singly.
void OrderDocuments::GetRepDataOfConstr(const OrderSnapshot& order, long long constructionId) {
    std::vector<std::tuple<int, int, double>> rows;
    try {
        fb::Statement q(s_.srv.transaction(data::DbOffers),
                        QStringLiteral("select RID, CID, ZVALUE from OFFERSREP where PID = ?"));
        q.bind(0, constructionId);
        q.execute();
        while (q.next())
            rows.emplace_back(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble());
    } catch (const std::exception&) {
        // A failed read may have left part of the rows behind; they are dropped so that the
        // recalculation below replaces them as a whole.
        rows.clear();
    }
    if (rows.empty()) {
        const StoredConstruction& c = recalculated(order, constructionId);
        for (std::size_t r = 0; r < OrderRepTable.size(); ++r)
            for (std::size_t col = 0; col < OrderRepTable[r].size(); ++col)
                OrderRepTable[r][col] += c.reportValues[r][col];
        // workList keeps distinct names in the order they were first met; a construction without a
        // name adds nothing.
        if (!c.profSysName.isEmpty() && !workList.contains(c.profSysName))
            workList << c.profSysName;
        return;
    }
    const std::optional<QVariant> name = fb::selectValue(
        s_.srv.transaction(data::DbOffers), QStringLiteral("select PROFSYSNAME from CONSTRUCTIONS where ID = ?"),
        {constructionId});
    if (name && !name->toString().isEmpty() && !workList.contains(name->toString()))
        workList << name->toString();
    // RID and CID count from 1 and the table from 0, so RID 1, CID 18 lands in [0][17]. Rows that
    // point outside the table are ignored.
    for (const auto& [rid, cid, value] : rows)
        if (rid >= 1 && rid <= int(OrderRepTable.size()) && cid >= 1 && cid <= int(OrderRepTable[0].size()))
            OrderRepTable[std::size_t(rid - 1)][std::size_t(cid - 1)] += value;
}

// Common last step of the script commands. The result is true when the script ran and gave a
// value; a missing script service is reported to the user and gives false.
bool OrderDocuments::runScript(reports::ScriptRun& run) {
    // Kept before any check, so the prepared input can be inspected even when the script cannot be
    // run.
    lastScriptInput = run.in;
    if (!s_.scripts) {
        s_.prompt.error(QStringLiteral("Сценарии отчетов недоступны."));
        return false;
    }
    return s_.scripts->run(run).has_value();
}

// ---------------------------------------------------------------------------------------------
// Calculation and item sheets

std::optional<report::PreparedReport> OrderDocuments::CalculA(bool withSender) {
    // Works on the current order, not on the selection. With withSender the user is asked first
    // and sees the pages; without it nothing is asked and the pages are saved to the report work
    // stream, which is how MakeOfA_OD uses this method.
    const std::optional<OrderSnapshot> order = currentOrder();
    if (!order) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    if (withSender && !ask(QStringLiteral("Подготовить калькуляцию?")))
        return std::nullopt;
    // Thrown and not merely shown, so that a run over several orders in MakeOfA_OD stops in its
    // handler before the order is marked.
    if (!s_.reports)
        throw std::runtime_error("Отчеты недоступны.");
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    OrderMaterialTable.clear();
    ProductCounter = 0;
    for (long long c : s_.store.constructionIds(order->id))
        GetCalculationOfConstr(*order, c);

    // This print reads only its own four variables.
    reports::ReportVariables vars;
    vars.add(QStringLiteral("WindCount"), QString::number(ProductCounter));
    vars.add(QStringLiteral("NoNakl"), order->text(QStringLiteral("NONAKL")));
    vars.add(QStringLiteral("Dat"), order->text(QStringLiteral("ACTDATE")));
    vars.add(QStringLiteral("NoText"), order->text(QStringLiteral("NOTEXT")));
    std::vector<reports::ReportMaterialRow> rows;
    for (const matlist& m : OrderMaterialTable)
        rows.push_back({m.name, m.amount, m.wastePercentage, m.materialId, m.unit, m.group, m.article});
    reports::HandlerDataSource data;
    data.setRowCount(QStringLiteral("calculation_u1"), int(rows.size()));
    // The handler refers to the local variables and rows, so Prepare has to be called while they
    // are alive. The row source name must be the same in setRowCount, in currentRow and in the
    // report template.
    data.setHandler([&](const QString& name) {
        return reports::calculationGetValue(vars, rows, data.currentRow(QStringLiteral("calculation_u1")), name);
    });
    report::PreparedReport pages = s_.reports->Prepare(QStringLiteral("calculation"), data);
    if (withSender) {
        if (s_.showReport)
            s_.showReport(pages);
    } else {
        // The slot is assigned, not appended to, so it holds the calculation of the last order
        // prepared.
        s_.reports->ReportWorkStreams[reports::TReportsF::WorkStream] = pages.save();
    }
    return pages;
}

// Makes the calculation of each selected order from fresh figures and marks the order as
// manufactured. The marks are set in the dataset one by one and applied together after the loop,
// or in the handler if something fails.
bool OrderDocuments::MakeOfA_OD() {
    if (s_.checkAccess && !s_.checkAccess(1))
        return false;
    dataset::DataSet& o = *s_.dm.offers;
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    const auto& cfg = s_.dm.settings();
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    const long long current = currentOrderId(o);
    // Puts back the recalculation flag and the user's row on any way out, including an exception.
    // It is declared after the panels guard and so is destroyed before it: the cursor has returned
    // by the time that guard ends.
    struct Back {
        dataset::DataSet& o;
        long long id;
        bool& recalculateAll;
        ~Back() {
            recalculateAll = false;
            if (id)
                o.locate(QStringLiteral("ID"), id);
        }
    } back{o, current, recalculateAll_};
    try {
        for (const OrderSnapshot& order : orders) {
            // Pending events are handled before the row is located, so if they move the cursor the
            // locate below still puts it on the right order.
            QCoreApplication::processEvents();
            // An order that can no longer be found is passed over without a message, and the rest
            // are still made.
            if (!o.locate(QStringLiteral("ID"), order.id))
                continue;
            // The question offers to skip an order that was already made, so a yes leaves it out
            // and a no makes it again.
            if (WasManufactured(o) && s_.prompt.question(SkipManufacturedQuestion(order.text(QStringLiteral("NONAKL")))))
                continue;
            // The order's calculation, every construction calculated afresh, is its one document.
            OrderMaterialTable.clear();
            // The flag makes GetCalculationOfConstr disregard the stored rows, and the emptied
            // cache makes recalculated() compute instead of returning an earlier result. Both are
            // needed for figures that are really new.
            recalculateAll_ = true;
            recalculated_.clear();
            // CalculA reads the dataset's current order, so it depends on the successful locate
            // above.
            CalculA(false);
            recalculateAll_ = false;
            MarkManufactured(o, cfg.CfgMarkAfterManufacture != 0, cfg.CfgWriteOffDateReserve);
        }
    } catch (const std::exception& e) {
        // What was marked before the failure stays marked.
        s_.dm.offersApplyUpdates();
        s_.prompt.error(QString::fromUtf8(e.what()));
        return false;
    }
    s_.dm.offersApplyUpdates();
    s_.prompt.info(kOrdersMade);
    return true;
}

// Builds one CALC element from what OrderMaterialTable holds now. The numeric keys are the
// agreement with the scripts: moving one changes what a script reads. Key 2 is left unset, and the
// short form omits key 8 and the material columns 6 to 10.
Value OrderDocuments::calculationEntry(const OrderSnapshot& first, double quantity, double area,
                                       const QString& numbers, bool full) const {
    Value e = newTable();
    e.set(1, Value(first.text(QStringLiteral("NOACT"))));
    e.set(3, scriptValue(first.value(QStringLiteral("ACTDATE"))));
    e.set(4, Value(quantity));
    // Scripts get the last index, not the number of rows, and the materials are keyed from 0 to
    // match: three materials give 2, and an empty table gives -1.
    const int last = int(OrderMaterialTable.size()) - 1;
    e.set(5, Value(last));
    Value materials = newTable();
    for (int i = 0; i <= last; ++i) {
        const matlist& m = OrderMaterialTable[std::size_t(i)];
        Value r = newTable();
        r.set(1, Value(m.materialId));
        r.set(2, Value(m.amount));
        r.set(3, Value(m.wastePercentage));
        r.set(4, Value(m.ZGroup));
        r.set(5, Value(m.name));
        if (full) {
            r.set(6, Value(m.costPrice));
            r.set(7, Value(m.salePrice));
            r.set(8, Value(m.unit));
            r.set(9, Value(m.group));
            r.set(10, Value(m.article));
        }
        materials.set(i, r);
    }
    e.set(6, materials);
    // The callers end each order number with a comma and a space, so the last pair is cut off
    // here.
    e.set(7, Value(numbers.endsWith(QStringLiteral(", ")) ? numbers.chopped(2) : numbers));
    if (full)
        e.set(8, Value(area));
    return e;
}

// Sends the calculation of the selected orders to a script chosen by tag. SpecA shares it under
// its own tags and passes askFirst as false, having put its question itself.
bool OrderDocuments::CalcXlA(int tag, bool askFirst) {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (askFirst && !ask(QStringLiteral("Подготовить калькуляцию?")))
        return false;
    const bool ungroup = ask(QStringLiteral("Разгруппировать?"));
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    Value calc = newTable();
    int k = 0;
    std::size_t next = 0;
    while (next < orders.size()) {
        OrderMaterialTable.clear();
        ProductCounter = 0;
        double quantity = 0, area = 0;
        QString numbers;
        const OrderSnapshot& first = orders[next];
        // A yes to ungrouping ends this loop after one order, otherwise it takes the remaining
        // ones together. Three selected orders thus give three entries or a single one; the joint
        // entry carries the NOACT and date of the first order and the numbers of all three.
        do {
            const OrderSnapshot& o = orders[next++];
            // Quantity and area are summed from the order rows themselves, not from the
            // constructions read below.
            quantity += o.value(QStringLiteral("ZQTY")).toDouble();
            area += o.value(QStringLiteral("ZSQR")).toDouble();
            numbers += o.text(QStringLiteral("NONAKL")) + QStringLiteral(", ");
            for (long long c : s_.store.constructionIds(o.id))
                GetCalculationOfConstr(o, c);
        } while (!ungroup && next < orders.size());
        calc.set(++k, calculationEntry(first, quantity, area, numbers, true));
    }
    reports::ScriptRun run;
    run.tag = tag;
    // The override file is looked up under the name the installations give the slot.
    const reports::BuiltInScript* builtIn = reports::ScriptTable::builtIn(tag);
    run.fileName = QString::fromLatin1(builtIn ? builtIn->fileName : "calculation.txt");
    run.registration = reports::RegisterLibrary;
    run.in = {{QStringLiteral("QC"), Value(k)}, {QStringLiteral("CALC"), calc}};
    return runScript(run);
}

bool OrderDocuments::SpecA(int tag) {
    if (selectedOrders().empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!ask(QStringLiteral("Подготовить спецификацию?")))
        return false;
    if (s_.checkAccess && !s_.checkAccess(0))
        return false;
    return CalcXlA(tag, false);
}

// Like CalcXlA, but with one entry per construction, so there is nothing to group and no question
// about it.
bool OrderDocuments::CalcXlPosA() {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!ask(QStringLiteral("Подготовить калькуляцию?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    Value calc = newTable();
    int k = 0;
    QString numbers;
    for (const OrderSnapshot& o : orders) {
        numbers += o.text(QStringLiteral("NONAKL")) + QStringLiteral(", ");
        for (long long c : s_.store.constructionIds(o.id)) {
            // Cleared for each construction, so the materials of one position do not merge into
            // the next and ProductCounter is the quantity of this position.
            OrderMaterialTable.clear();
            ProductCounter = 0;
            GetCalculationOfConstr(o, c);
            calc.set(++k, calculationEntry(o, ProductCounter, 0, numbers, false));
        }
    }
    reports::ScriptRun run;
    run.tag = 606;
    run.fileName = QStringLiteral("calculation.txt");
    run.registration = reports::RegisterLibrary;
    run.in = {{QStringLiteral("QC"), Value(k)}, {QStringLiteral("CALC"), calc}};
    return runScript(run);
}

// ---------------------------------------------------------------------------------------------
// Document rows

namespace {

// Edits the documents row of the key or appends one; the caller fills and posts it.
void documentRow(dataset::DataSet& d, data::TRMSRV& srv, long long key) {
    // Looking the key up first means that preparing the same documents again updates the row
    // instead of adding a second one.
    if (d.locate(QStringLiteral("NOOFFER"), key)) {
        d.edit();
        return;
    }
    // The number is taken before append, so a failure throws while no unfinished new row is open
    // in the dataset.
    const long long id = srv.GenIdOffers(QStringLiteral("documents"));
    if (id < 0)
        throw std::runtime_error("Не удалось получить номер документа.");
    d.append();
    d.setValue(QStringLiteral("ID"), id);
}

void fillDocument(dataset::DataSet& d, const OrderSnapshot& order, long long key, double sum, int pieces) {
    // Finishes the edit or append that documentRow began; the two must be called in pairs. An
    // order whose NOACT is 0 or not a number leaves NOBILL as it is.
    const long long act = order.value(QStringLiteral("NOACT")).toLongLong();
    if (act != 0 && d.value(QStringLiteral("NOBILL")).toLongLong() != act)
        d.setValue(QStringLiteral("NOBILL"), act);
    d.setValue(QStringLiteral("NOOFFER"), key);
    d.setValue(QStringLiteral("ZSUM"), sum);
    d.setValue(QStringLiteral("qtyconstr"), pieces);
    d.post();
}

} // namespace

// The amount stands in list 8 at the position of the last entry of list 1: with six entries in
// list 1 it is lists[8][5]. A missing or blank text counts as 0, but a text that is not a number
// throws, so a damaged amount does not pass into a total as zero.
double constructionAmount(const ConstructionLists& lists) {
    const qsizetype at = lists[1].size() - 1;
    const QString t = at >= 0 && at < lists[8].size() ? lists[8][at] : QString();
    if (t.trimmed().isEmpty())
        return 0;
    const std::optional<double> v = text::parseNumber(t);
    if (!v)
        throw std::runtime_error(QStringLiteral("\"%1\" не является числом.").arg(t).toStdString());
    return *v;
}

// Writes one documents row per order, with the sum and pieces of its constructions. Orders are
// posted one after another, so when a later one throws over its amount, the rows before it have
// already been posted.
bool OrderDocuments::MakeDocs() {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!ask(QStringLiteral("Подготовить документы?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    dataset::DataSet& d = *s_.dm.documents;
    for (const OrderSnapshot& o : orders) {
        double sum = 0;
        int pieces = 0;
        for (long long c : s_.store.constructionIds(o.id)) {
            const ConstructionLists lists = s_.store.LoadConstructionLists(c);
            sum += constructionAmount(lists);
            pieces += int(constructionTotals(lists).quantity);
        }
        // The key is the order number alone; MakeDocsPosA builds larger keys so that its rows
        // stand beside this one.
        const long long key = o.value(QStringLiteral("NONAKL")).toLongLong();
        documentRow(d, s_.srv, key);
        fillDocument(d, o, key, sum, pieces);
    }
    s_.dm.ConstructionsFirst();
    s_.prompt.info(QStringLiteral("Документы подготовлены!"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Report scripts

bool OrderDocuments::ReportA(int n) {
    // run() takes the number from the action name, and toInt gives 0 for anything but a digit, so
    // such names end here.
    if (n < 1 || n > 6)
        return false;
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!ask(QStringLiteral("Подготовить отчет?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    // A construction recalculated for its report values takes its own order's header; the user's
    // header comes back however the report ends.
    struct KeepHeader {
        panel::OrderHeaderVars* header;
        panel::OrderHeaderVars saved;
        ~KeepHeader() {
            if (header)
                *header = saved;
        }
    } keep{s_.header, s_.header ? *s_.header : panel::OrderHeaderVars{}};
    Value rep = newTable();
    int k = 0;
    for (const OrderSnapshot& o : orders) {
        // Set before the constructions are read, because GetRepDataOfConstr may have to
        // recalculate one of them.
        if (s_.header)
            *s_.header = orderHeaderOf(s_.srv, o.id);
        // Table and names start afresh for each order, as the report has one element per order.
        OrderRepTable = {};
        workList.clear();
        const std::vector<long long> constructions = s_.store.constructionIds(o.id);
        for (long long c : constructions)
            GetRepDataOfConstr(o, c);
        // The other cells are sums over the constructions, but this one is sent as an average: 30,
        // 60 and 90 from three constructions give 60. The check avoids a division by zero for an
        // order without constructions.
        if (!constructions.empty())
            OrderRepTable[0][17] /= double(constructions.size());
        Value e = newTable();
        e.set(0, Value(o.id));
        e.set(1, Value(o.text(QStringLiteral("NONAKL"))));
        e.set(2, Value(o.text(QStringLiteral("_CLIENTNAME"))));
        Value table = newTable();
        for (std::size_t r = 0; r < OrderRepTable.size(); ++r) {
            Value row = newTable();
            // Script rows and columns count from 1, so the averaged cell [0][17] is row 1, column
            // 18 for the script.
            for (std::size_t c = 0; c < OrderRepTable[r].size(); ++c)
                row.set(static_cast<long long>(c + 1), Value(OrderRepTable[r][c]));
            table.set(static_cast<long long>(r + 1), row);
        }
        e.set(3, table);
        e.set(4, Value(o.text(QStringLiteral("CUSTOMERADDR"))));
        e.set(5, Value(int(workList.size())));
        Value texts = newTable();
        for (int i = 0; i < workList.size(); ++i)
            texts.set(i + 1, Value(workList[i]));
        e.set(6, texts);
        const char* fields[] = {"PAY1", "PAY2", "PAY3", "ACTDATE", "OS", "OSDATE", "ON", "ONDATE", "ZREADYD",
                                "MENEGERNAME", "ZREM", "ZRES0", "ZRES1", "ZRES2", "ZRES3", "ZRES4", "ZRES5"};
        // Fields have fixed places from 7 on: PAY1 is 7, ACTDATE is 10 and ZRES5 is 23. The place
        // advances even when the dataset lacks a field, otherwise the fields after it would shift
        // for the script.
        int place = 7;
        for (const char* f : fields) {
            const QString name = QString::fromLatin1(f);
            // Date fields are recognised by name and sent as text, so an unset date arrives as an
            // empty text and not as an empty value.
            if (o.fields.contains(name))
                e.set(place, name.contains(QStringLiteral("DATE")) || name == QStringLiteral("ZREADYD")
                                 ? Value(o.text(name))
                                 : scriptValue(o.value(name)));
            ++place;
        }
        rep.set(++k, e);
    }
    const data::SettingsValues& settings = s_.dm.settings();
    Value rn = newTable(), kwork = newTable(), ri = newTable();
    for (int i = 0; i < 10; ++i) {
        const auto& p = settings.ReportPositions[std::size_t(i)];
        rn.set(i + 1, Value(p.texts[0]));
        kwork.set(i + 1, Value(p.coef));
        ri.set(i + 1, Value(p.texts[1]));
    }
    reports::ScriptRun run;
    // The script tags lie in two ranges: reports 1 to 3 use 607 to 609, and reports 4 to 6 use 625
    // to 627.
    run.tag = n <= 3 ? 606 + n : 621 + n;
    run.fileName = QStringLiteral("report%1.txt").arg(n);
    run.registration = reports::RegisterLibrary | reports::RegisterOffers;
    run.in = {{QStringLiteral("RN"), rn},   {QStringLiteral("KWork"), kwork},
              {QStringLiteral("RI"), ri},   {QStringLiteral("REP"), rep},
              {QStringLiteral("QO"), Value(k)}, {QStringLiteral("RepCount"), Value(10)}};
    // The done message only after a report that was made.
    if (!runScript(run))
        return false;
    s_.prompt.info(QStringLiteral("Отчет подготовлен."));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Order list

bool OrderDocuments::OffersToExcelA() {
    // Sends the order list to a script in two forms: OFF with a fixed set of columns and OFFFull
    // with the dataset's fields in their own order. With no order it stops without a message.
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty())
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    const dataset::DataSet& offers = *s_.dm.offers;
    Value off_ = newTable(), full = newTable();
    Value flags = newTable(), labels = newTable();
    for (int i = 0; i < offers.fieldCount(); ++i) {
        flags.set(i + 1, Value(offers.field(i).visible()));
        labels.set(i + 1, Value(offers.field(i).displayLabel()));
    }
    // OFFFull carries its description in front of the data: row -1 holds the visibility flags and
    // row 0 the labels, so the orders start at row 1 in both tables.
    full.set(-1, flags);
    full.set(0, labels);
    int k = 0;
    for (const OrderSnapshot& o : orders) {
        ++k;
        QStringList systems;
        int pieces = 0;
        for (long long c : s_.store.constructionIds(o.id)) {
            pieces += storedPieces(c);
            const std::optional<QVariant> name =
                fb::selectValue(s_.srv.transaction(data::DbOffers),
                                QStringLiteral("select PROFSYSNAME from CONSTRUCTIONS where ID = ?"), {c});
            // Each system name is listed once per order, in the order of the constructions,
            // however many of them use it.
            if (name && !name->toString().isEmpty() && !systems.contains(name->toString()))
                systems << name->toString();
        }
        Value e = newTable();
        e.set(1, Value(o.text(QStringLiteral("ACTDATE"))));
        e.set(2, Value(o.text(QStringLiteral("_CLIENTNAME"))));
        e.set(3, Value(o.text(QStringLiteral("MENEGERNAME"))));
        e.set(4, scriptValue(o.value(QStringLiteral("NONAKL"))));
        e.set(5, Value(o.text(QStringLiteral("CUSTOMERADDR"))));
        e.set(6, Value(o.text(QStringLiteral("ZREADYD"))));
        e.set(7, Value(pieces));
        e.set(8, Value(int(systems.size())));
        Value names = newTable();
        for (int i = 0; i < systems.size(); ++i)
            names.set(i + 1, Value(systems[i]));
        e.set(9, names);
        e.set(10, scriptValue(o.value(QStringLiteral("NOBILL"))));
        e.set(11, Value(o.text(QStringLiteral("CONSTRUCTNAME"))));
        off_.set(k, e);
        Value all = newTable();
        // Goes through the fields in the same order as the flags and labels above, so column i
        // means the same field in each row.
        for (int i = 0; i < offers.fieldCount(); ++i)
            all.set(i + 1, Value(o.text(offers.field(i).name())));
        full.set(k, all);
    }
    reports::ScriptRun run;
    run.tag = 613;
    run.fileName = QStringLiteral("oftoexcel.txt");
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("QO"), Value(k)},
              {QStringLiteral("OFF"), off_},
              {QStringLiteral("OFFFull"), full},
              {QStringLiteral("CFields"), Value(offers.fieldCount())}};
    return runScript(run);
}

// The script gets no input values; the selection is checked just to make sure there is an order.
bool OrderDocuments::OffersFromExcel() {
    if (selectedOrders().empty())
        return false;
    reports::ScriptRun run;
    run.tag = 621;
    run.fileName = QStringLiteral("offromexcel.txt");
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    return runScript(run);
}

// ---------------------------------------------------------------------------------------------
// Certificate of completed work and the per-position documents

namespace {

// A GOODS id that is not found has the price 0, so the certificate is still made.
double goodsPrice(data::TRMSRV& srv, int id) {
    const std::optional<QVariant> v = fb::selectValue(srv.transaction(data::DbGlobal),
                                                      QStringLiteral("select GOODP_O from GOODS where ID = ?"), {id});
    return v ? v->toDouble() : 0;
}

// Moves every cell from row `from` down by `rows` (the template's lines below the table).
void shiftDown(workbook::Sheet& sheet, int from, int rows) {
    if (rows <= 0)
        return;
    // The cells are copied out, then cleared, then written. Old and new places overlap, so with a
    // shift of 3 the cell of row 10 would otherwise overwrite row 13 before that one was moved; it
    // also avoids changing the sheet while going through its cells.
    std::vector<std::pair<workbook::CellRef, workbook::Cell>> moved;
    for (const auto& [ref, cell] : sheet.cells())
        if (ref.row >= from)
            moved.emplace_back(ref, cell);
    for (const auto& [ref, cell] : moved)
        sheet.clearCell(ref.row, ref.col);
    for (const auto& [ref, cell] : moved)
        sheet.cellForEdit(ref.row + rows, ref.col) = cell;
}

} // namespace

// Collects the lines and totals first and touches the table area of the template afterwards,
// because the number of lines decides how far the template's lower part must move. As a side
// effect it fills ActPositionAmounts for MakeDocsPosA. The result is the path of the saved
// workbook.
std::optional<QString> OrderDocuments::ActA() {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    if (!ask(QStringLiteral("Сформировать акт выполненных работ?")))
        return std::nullopt;
    QString templatePath;
    // The old workbook act.xls that installations keep, or an .xlsx made from it (which wins).
    for (const char* name : {"act.xls", "ACT.XLS", "act.xlsx", "ACT.xlsx", "act.XLSX"})
        if (QFileInfo(QDir(s_.extrepFolder).filePath(QString::fromLatin1(name))).isFile())
            templatePath = QDir(s_.extrepFolder).filePath(QString::fromLatin1(name));
    if (templatePath.isEmpty()) {
        s_.prompt.error(QStringLiteral("Не найден шаблон акта выполненных работ %1.")
                            .arg(QDir(s_.extrepFolder).filePath(QStringLiteral("act.xlsx"))));
        return std::nullopt;
    }
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    workbook::Workbook wb = workbook::Workbook::load(templatePath);
    workbook::Sheet& sheet = wb.sheet(1);
    // The template tells in A1 at which row the table begins. Text or an empty cell converts to 0
    // and is reported as a missing number.
    int r = int(sheet.value(1, 1).toDouble());
    if (r < 1) {
        s_.prompt.error(QStringLiteral("В ячейке A1 шаблона акта нет номера первой строки."));
        return std::nullopt;
    }
    // A1 has been read by now, so the first three cells of column A are emptied and do not appear
    // in the finished certificate.
    for (int row = 1; row <= 3; ++row)
        sheet.clearCell(row, 1);

    const auto [rate, multiply] = s_.offerCurrency ? s_.offerCurrency() : std::pair<double, bool>{1.0, true};
    // The currency rate either multiplies or divides: 40 with multiply false gives a factor of
    // 0.025. A zero rate is taken as 1 to avoid dividing by zero.
    const double f = multiply ? rate : (rate == 0 ? 1.0 : 1 / rate);
    // Prices on the certificate are converted and also divided by 1.2: an amount of 240 for 2
    // pieces at a rate of 1 gives a unit price of 100.
    const double g = f / 1.2;
    const double d = goodsPrice(s_.srv, 16001), p = goodsPrice(s_.srv, 16002);
    const data::SettingsValues& settings = s_.dm.settings();

    struct Line {
        QString name;
        double q = 0;
        double price = 0;
        QString unit = QStringLiteral("шт");
    };
    std::vector<Line> lines;
    // Amounts from an earlier certificate are dropped, so MakeDocsPosA accepts just the
    // constructions of this one.
    ActPositionAmounts.clear();
    int k = 0;
    double s = 0, m = 0, dowels = 0, foam = 0;
    for (const OrderSnapshot& o : orders)
        for (long long c : s_.store.constructionIds(o.id)) {
            // The K number runs on through the orders, so it is unique within the certificate even
            // though each order has its own positions.
            ++k;
            // Values are wanted per construction here, so the table is emptied before each one.
            OrderRepTable = {};
            GetRepDataOfConstr(o, c);
            for (int i = 1; i <= 10; ++i) {
                const auto& v = OrderRepTable[std::size_t(i - 1)];
                const double q = v[0];
                // A row without quantity gives no line; the check also protects the divisions by q
                // below.
                if (!(q > 0))
                    continue;
                const QString position = settings.ReportPositions[std::size_t(i - 1)].texts[0];
                Line line;
                // Row 1 is told apart by its K number, the other rows by the two sizes in columns
                // 11 and 12.
                line.name = i == 1 ? position + QStringLiteral(" K") + QString::number(k)
                                   : position + u' ' + text::formatNumber(v[10]) + u'*' + text::formatNumber(v[11]);
                line.q = q;
                // The unit price is rounded before it is multiplied, as in the sheet's own formula
                // of quantity times price, so the totals written below agree with the visible
                // lines.
                line.price = pricing::RoundTo2(v[1] / q * g);
                s += line.q * line.price;
                if (i == 1)
                    ActPositionAmounts[{o.id, c}] += line.price * q;
                lines.push_back(line);
                if (v[3] > 0) {
                    Line mount;
                    mount.name = QStringLiteral("монтаж ") + position + QStringLiteral(" K") + QString::number(k);
                    mount.q = q;
                    mount.price = i != 1 ? pricing::RoundTo2(v[3] / q * g)
                                         : pricing::RoundTo2((v[3] / q - d - std::sqrt(v[5]) * p * 0.48) * g);
                    m += mount.q * mount.price;
                    if (i == 1) {
                        dowels += 2 * q;
                        // Foam per piece is the root of v[5] times 0.48. The same share is taken
                        // out of the mounting price of row 1 above, because foam is charged on a
                        // line of its own: with v[5] = 4 and 3 pieces it is 0.96 each and 2.88
                        // together.
                        foam += std::sqrt(v[5]) * 0.48 * q;
                    }
                    lines.push_back(mount);
                }
            }
        }
    lines.push_back({QStringLiteral("Дюбель"), dowels, pricing::RoundTo2(d * g)});
    s += dowels * lines.back().price;
    // Foam is charged in whole units, the next whole number above the need: 2.88 gives 3, exactly
    // 3 gives 4, and a need of 0 gives 1.
    foam = std::floor(foam) + 1;
    lines.push_back({QStringLiteral("Пена (750мл)"), foam, pricing::RoundTo2(p * g)});
    s += foam * lines.back().price;

    // Room is made before the lines are written; otherwise they would overwrite what the template
    // has below the table.
    shiftDown(sheet, r, int(lines.size()));
    for (const Line& line : lines) {
        sheet.setValue(r, 2, line.name);
        sheet.merge({{r, 2}, {r, 4}});
        sheet.setValue(r, 6, line.unit);
        sheet.setValue(r, 7, line.q);
        sheet.setValue(r, 8, line.price);
        // Row 15 gets "G15*H15", so the amount follows if someone edits quantity or price in the
        // sheet.
        sheet.setFormula(r, 9, QStringLiteral("G%1*H%1").arg(r));
        ++r;
    }
    // r has moved on to the row after the last line, where the shifted part of the template
    // begins. The total with mounting goes there, and the one without it, which still includes
    // dowels and foam, two rows lower.
    sheet.setValue(r, 9, pricing::RoundTo2(m + s));
    sheet.setValue(r + 2, 9, pricing::RoundTo2(s));
    // Evaluates the new formulas, so the saved file holds their results and not just the formula
    // texts.
    wb.recalculate();
    const QString path = reports::saveForViewing(wb, s_.extrepFolder, QStringLiteral("act"));
    if (s_.showWorkbook)
        s_.showWorkbook(wb, path);
    return path;
}

// Writes one documents row per construction of the current order. The amounts are those the last
// ActA left in memory, so the certificate has to be made first and by the same object.
bool OrderDocuments::MakeDocsPosA() {
    const std::optional<OrderSnapshot> order = currentOrder();
    if (!order) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    const std::vector<long long> constructions = s_.store.constructionIds(order->id);
    // Amounts come only from a certificate made for these very constructions.
    for (long long c : constructions)
        if (!ActPositionAmounts.count({order->id, c})) {
            s_.prompt.error(QStringLiteral("Сначала сформируйте акт выполненных работ по заказу № %1.")
                                .arg(order->text(QStringLiteral("NONAKL"))));
            return false;
        }
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    dataset::DataSet& d = *s_.dm.documents;
    int n = 0;
    for (long long c : constructions) {
        ++n;
        // The key joins the order number and the position: order 123, position 2 gives 12310002.
        // It depends on the order in which the store lists the constructions, and a repeated run
        // finds the same rows as long as that order stays the same.
        const long long key = order->value(QStringLiteral("NONAKL")).toLongLong() * 100000 + n + 10000;
        documentRow(d, s_.srv, key);
        fillDocument(d, *order, key, ActPositionAmounts[{order->id, c}], storedPieces(c));
    }
    s_.dm.ConstructionsFirst();
    s_.prompt.info(QStringLiteral("Документы подготовлены!"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Price line

std::optional<QString> OrderDocuments::CopyPricesToClipA() {
    const std::optional<OrderSnapshot> order = currentOrder();
    if (!order) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    if (!ask(QStringLiteral("Скопировать строку цен в буфер обмена?")))
        return std::nullopt;
    const auto [rate, multiply] = s_.offerCurrency ? s_.offerCurrency() : std::pair<double, bool>{1.0, true};
    // The same currency factor as in ActA, but without the division by 1.2.
    const double f = multiply ? rate : (rate == 0 ? 1.0 : 1 / rate);
    QStringList prices;
    // A construction without an amount contributes "0", so the number and order of the prices
    // still match the constructions.
    for (long long c : s_.store.constructionIds(order->id))
        prices << shortMoney(constructionAmount(s_.store.LoadConstructionLists(c)) * f);
    const QString line = prices.join(u' ');
    if (s_.clipboard)
        s_.clipboard(line);
    s_.prompt.info(QStringLiteral("Строка успешно скопирована в буфер обмена"));
    return line;
}

// ---------------------------------------------------------------------------------------------
// Exports that read a construction's recalculation

const CalculatedConstruction& OrderDocuments::calculated(const OrderSnapshot& order, long long constructionId) {
    // This cache is separate from recalculated_ because it holds the full result with furniture,
    // cells and panes. An order exported by several loops of one action is thus calculated once.
    if (const auto it = calculated_.find(constructionId); it != calculated_.end())
        return it->second;
    if (!s_.calculate)
        throw std::runtime_error(QStringLiteral("Конструкцию %1 заказа № %2 здесь нельзя пересчитать.")
                                     .arg(constructionId)
                                     .arg(order.text(QStringLiteral("NONAKL")))
                                     .toStdString());
    // As in recalculated(), a calculation that throws leaves no entry in the map.
    return calculated_[constructionId] = s_.calculate(order.id, constructionId);
}

// An empty result means that nothing is to be written: there is no file dialog, it was cancelled,
// or the user declined to overwrite. Callers then stop without a message.
QString OrderDocuments::fileToWrite(const QString& caption, const QString& filter) {
    const QString name = s_.saveFileName ? s_.saveFileName(caption, filter) : QString();
    if (name.isEmpty())
        return {};
    if (QFileInfo::exists(name) && !ask(QStringLiteral("Перезаписать существующий файл?")))
        return {};
    return name;
}

// Lists the hardware of the selected orders from full recalculations; the stored material rows are
// not used.
bool OrderDocuments::FurnToXl() {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return false;
    }
    if (!ask(QStringLiteral("Показать фурнитуру?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    QString numbers;
    OrderMaterialTable.clear();
    for (const OrderSnapshot& o : orders) {
        numbers += o.text(QStringLiteral("NONAKL")) + QStringLiteral(", ");
        for (long long c : s_.store.constructionIds(o.id)) {
            for (const matlist& item : calculated(o, c).furniture) {
                // A zero divisor gives a need of 0, so the item is skipped by the next check.
                const double v = item.divisor == 0 ? 0 : item.quantity * item.amount / item.divisor;
                if (!(v > 0))
                    continue;
                const auto row = std::find_if(OrderMaterialTable.begin(), OrderMaterialTable.end(),
                                              [&](const matlist& m) { return m.name == item.name; });
                if (row != OrderMaterialTable.end()) {
                    // Only the amounts are added. The waste and prices of the first item with this
                    // name stay, unlike in mergeCalculationItem, which averages the cost.
                    row->amount += v;
                } else {
                    matlist copy = item;
                    copy.amount = v;
                    copy.quantity = 1;
                    OrderMaterialTable.push_back(copy);
                }
            }
        }
    }
    sortByMaterialId(OrderMaterialTable);
    Value rc = newTable();
    int qc = 0;
    for (const matlist& m : OrderMaterialTable) {
        if (!(m.amount > 0))
            continue;
        Value r = newTable();
        r.set(1, Value(m.materialId));
        r.set(2, Value(m.name));
        r.set(3, Value(m.amount));
        r.set(4, Value(m.ZGroup));
        r.set(5, Value(m.costPrice));
        r.set(6, Value(m.salePrice));
        r.set(7, Value(m.article));
        rc.set(++qc, r);
    }
    reports::ScriptRun run;
    run.tag = 601;
    run.fileName = QStringLiteral("FurnToExcel.txt");
    run.registration = reports::RegisterLibrary;
    run.in = {{QStringLiteral("QC"), Value(qc)},
              {QStringLiteral("NOOFFERS"), Value(numbers.chopped(std::min<qsizetype>(2, numbers.size())))},
              {QStringLiteral("RC"), rc}};
    return runScript(run);
}

// Sums up orders as readable text: totals first, then counts by model type and kind, then the same
// for each profile system with areas. With withSender it covers the selection and shows the text,
// otherwise it takes the current order and just returns it.
std::optional<QString> OrderDocuments::TotalSA(bool withSender) {
    std::vector<OrderSnapshot> orders;
    if (withSender)
        orders = selectedOrders();
    else if (auto c = currentOrder())
        orders.push_back(*c);
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    // Indexed by modelType, so the order of the names matters and the empty entry holds the place
    // of type 1.
    static const QStringList typeNames = {QStringLiteral("Прямоугольное"), QString(),
                                          QStringLiteral("Многоугольник"), QStringLiteral("Балконный блок"),
                                          QStringLiteral("Арочное"),       QStringLiteral("Перегородка"),
                                          QStringLiteral("Круг")};
    const QStringList kindNames = s_.dm.settings().ConstrTypeNames;
    struct Counts {
        std::map<int, int> byType, byKind;
        std::map<int, double> areaByType, areaByKind;
    };
    Counts all;
    std::map<QString, Counts> bySystem;
    // The map sorts its systems by name; this list remembers the order in which they were met, and
    // the text follows it.
    QStringList systems;
    double area = 0, perimeter = 0, weight = 0, sum = 0;
    ProductCounter = 0;
    for (const OrderSnapshot& o : orders)
        for (long long c : s_.store.constructionIds(o.id)) {
            const CalculatedConstruction& k = calculated(o, c);
            // Counts go by the pieces of the recalculated lists, while areas and perimeters are
            // multiplied by the construction's own quantity.
            const int n = int(constructionTotals(k.stored.lists).quantity);
            ProductCounter += n;
            area += k.quantity * k.area;
            perimeter += k.quantity * k.perimeter;
            all.byType[k.modelType] += n;
            all.byKind[k.kind] += n;
            const QString system = k.stored.profSysName;
            if (!systems.contains(system))
                systems << system;
            Counts& sc = bySystem[system];
            sc.byType[k.modelType] += n;
            sc.byKind[k.kind] += n;
            sc.areaByType[k.modelType] += k.quantity * k.area;
            sc.areaByKind[k.kind] += k.quantity * k.area;
            const ConstructionLists lists = s_.store.LoadConstructionLists(c);
            // The weight is the last but one entry of list 1, with its final four characters cut
            // off before parsing: of an eight-character text the first four are read. A list that
            // is too short, or a text that is not a number, adds 0.
            const qsizetype r = lists[1].size();
            if (r - 2 >= 0 && r - 2 < lists[1].size())
                weight += text::parseNumber(lists[1][r - 2].chopped(std::min<qsizetype>(4, lists[1][r - 2].size())))
                              .value_or(0);
            sum += constructionAmount(lists);
        }
    // The lower limits serve just the two price divisions; the area and perimeter printed are the
    // real sums.
    const double areaForPrice = area < 0.001 ? 0.001 : area;
    const double perimeterForPrice = perimeter < 0.001 ? 0.001 : perimeter;
    const auto num = [](double v, int d) { return QString::number(v, 'f', d); };
    const auto area3 = [](double v) {
        QString t = QString::number(v, 'f', 3);
        // Checking for the point ends the trimming once it has been removed: 2.500 becomes "2.5"
        // and 10.000 becomes "10", not "1".
        while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.')))
            t.chop(1);
        return t;
    };
    QStringList lines{QStringLiteral("Количество заказов: %1").arg(orders.size()),
                      QStringLiteral("Стоимость: ") + num(sum, 2),
                      QStringLiteral("Площадь: ") + num(area, 3) + QStringLiteral(" м2"),
                      QStringLiteral("Периметр: ") + num(perimeter, 3) + QStringLiteral(" м.п."),
                      QStringLiteral("Вес: ") + num(weight, 3) + QStringLiteral(" кг."),
                      QStringLiteral("Количество конструкций: %1 шт.").arg(ProductCounter),
                      QStringLiteral("Стоимость метра квадратного: ") + num(sum / areaForPrice, 2),
                      QStringLiteral("Стоимость метра погонного: ") + num(sum / perimeterForPrice, 2),
                      QString()};
    // A kind or type beyond the known names is shown as its number, which also covers a settings
    // list shorter than the kinds in use.
    const auto kindName = [&](int k) { return k >= 0 && k < kindNames.size() ? kindNames[k] : QString::number(k); };
    const auto typeName = [&](int t) { return t >= 0 && t < typeNames.size() ? typeNames[t] : QString::number(t); };
    for (const auto& [t, n] : all.byType)
        if (n)
            lines << typeName(t) + QStringLiteral(" - %1 шт.").arg(n);
    lines << QStringLiteral("-");
    for (const auto& [k, n] : all.byKind)
        if (n)
            lines << kindName(k) + QStringLiteral(" - %1 шт.").arg(n);
    for (const QString& system : systems) {
        const Counts& sc = bySystem[system];
        lines << QString() << system + u':';
        // The lookups with at() find their keys because counts and areas of a system are filled
        // side by side in the loop above.
        for (const auto& [t, n] : sc.byType)
            if (n)
                lines << typeName(t) + QStringLiteral(" - %1 шт. ").arg(n) + area3(sc.areaByType.at(t)) +
                             QStringLiteral(" м.кв.");
        lines << QStringLiteral("-");
        for (const auto& [k, n] : sc.byKind)
            if (n)
                lines << kindName(k) + QStringLiteral(" - %1 шт. ").arg(n) + area3(sc.areaByKind.at(k)) +
                             QStringLiteral(" м.кв.");
    }
    // Lines are separated by a carriage return alone, and the caller receives the same text that
    // is shown.
    const QString message = lines.join(u'\r');
    if (withSender)
        s_.prompt.info(message);
    return message;
}

// Writes the current order as a text file with one block per construction: a header of named
// values, then material ids with quantities. The text is built in memory first, so a failing
// calculation leaves the chosen file untouched.
std::optional<QString> OrderDocuments::ExpMCDU() {
    const std::optional<OrderSnapshot> order = currentOrder();
    if (!order) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    const QString name = fileToWrite(QStringLiteral("Экспорт MCDU"), QStringLiteral("TXT files (*.txt)"));
    if (name.isEmpty())
        return std::nullopt;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    const QString separator = QStringLiteral("//") + QString(196, u'-');
    // The separator follows the user's locale. It is declared in each block's header and used for
    // the numbers in that block, so both must come from this one value.
    const QChar decimal = QLocale().decimalPoint().isEmpty() ? u'.' : QLocale().decimalPoint().front();
    QStringList out{QStringLiteral("&ENCODING = WINDOWS-1251"), separator};
    for (long long c : s_.store.constructionIds(order->id)) {
        const CalculatedConstruction& k = calculated(*order, c);
        QString article = QStringLiteral("ОкПр"), product = QStringLiteral("Окно прямоугольное");
        // The three checks overrule one another in turn: the shape chooses between the window
        // articles, any other kind replaces that with the door, and kind 5 replaces both. A model
        // of type 4 with kind 5 is therefore exported as "РазС".
        if (k.modelType != 0 && k.modelType != 3) {
            article = QStringLiteral("ОкНП");
            product = QStringLiteral("Окно непрямоугольное");
        }
        if (k.kind != 0) {
            article = QStringLiteral("ДвФс");
            product = QStringLiteral("Дверь фасадная");
        }
        if (k.kind == 5) {
            article = QStringLiteral("РазС");
            product = QStringLiteral("Раздвижная система");
        }
        // Each cell may add one suffix, in cell order, and a shtulp type takes precedence over the
        // opening code. A window "ОкПр" with codes 16 and 9 becomes "ОкПр-1-3"; other codes add
        // nothing.
        for (std::size_t cell = 1; cell < k.openingCodes.size(); ++cell) {
            const int code = k.openingCodes[cell];
            if (cell < k.shtulpTypes.size() && k.shtulpTypes[cell] != 0)
                article += QStringLiteral("-5");
            else if (code == 16)
                article += QStringLiteral("-1");
            else if (code == 1 || code == 2)
                article += QStringLiteral("-2");
            else if (code == 9 || code == 10)
                article += QStringLiteral("-3");
            else if (code == 8)
                article += QStringLiteral("-4");
        }
        // value() gives an empty text when the list has no second entry, so the note line is then
        // simply blank.
        const QString position = k.stored.lists[0].value(1);
        out << QStringLiteral("&НАЧАЛО БЛОКА") << QStringLiteral("&date format = DD.MM.YYYY HH:NN")
            << QStringLiteral("&time format = HH:NN") << QStringLiteral("&decimal separator = ") + decimal
            << QStringLiteral("&field separator = |")
            << QStringLiteral("&НОМЕР ДОКУМЕНТА = ") + order->text(QStringLiteral("NONAKL"))
            << QStringLiteral("&ДАТА ДОКУМЕНТА = ") + order->text(QStringLiteral("ACTDATE")) + QStringLiteral(" 00:00")
            << QStringLiteral("&ТИП ДОКУМЕНТА = ЗАКАЗ КЛИЕНТА")
            << QStringLiteral("&КЛИЕНТ = ") + order->text(QStringLiteral("_CLIENTNAME"))
            << QStringLiteral("&АДРЕС КЛИЕНТА = ") + order->text(QStringLiteral("CUSTOMERADDR"))
            << QStringLiteral("&АРТИКУЛ = ") + article << QStringLiteral("&ИЗДЕЛИЕ = ") + product
            << QStringLiteral("&ВЫСОТА  = %1").arg(qRound(k.height))
            << QStringLiteral("&ШИРИНА  = %1").arg(qRound(k.width))
            << QStringLiteral("&ПЛОЩАДЬ = ") + text::formatNumber(k.area, -1, decimal)
            << QStringLiteral("&КОЛВО   = %1").arg(k.products) << QStringLiteral("&ПРИМЕЧАНИЕ = ") + position
            << QStringLiteral("&field type=TEXT") << QStringLiteral("&СПИСОК ПОЛЕЙ = LINE_PLU_ID, LINE_QUAN")
            << QStringLiteral("&data begin");
        // Quantities are per product; a construction that counts no products is exported as one.
        const int pieces = std::max(1, k.products);
        for (const matlist& m : k.total) {
            // Need including waste, shared among the products: amount 6, quantity 2, divisor 3, 10
            // % waste and 2 products give 1.1 * 6 * 2 / 3 / 2 = 2.2. A zero divisor writes 0 but
            // keeps the material's line.
            const double q = m.divisor == 0 ? 0 : (1 + m.wastePercentage / 100) * m.amount * m.quantity / m.divisor / pieces;
            out << QString::number(m.materialId) + u'|' + text::formatNumber(q, -1, decimal);
        }
        out << QStringLiteral("&data end") << QStringLiteral("&block end") << separator;
    }
    // The bytes have to be Windows-1251, as the first line of the file declares.
    QByteArray bytes;
    for (const QString& line : out)
        bytes += text::toCp1251(line) + "\r\n";
    // A returned reason means the write failed; throwing here keeps the success message below from
    // appearing.
    if (const auto reason = text::saveWholeFile(name, bytes))
        throw std::runtime_error(QStringLiteral("Ошибка ввода-вывода: не удалось записать файл %1: %2")
                                     .arg(name, *reason)
                                     .toStdString());
    s_.prompt.info(QStringLiteral("Заказ сохранен в файл."));
    return name;
}

// Draws the panes of the selected orders into one DXF file, one order below another. Drawing
// begins while orders are still being calculated, so a failure on a later construction comes after
// the file was begun.
std::optional<QString> OrderDocuments::ExpPaneDXFA() {
    const std::vector<OrderSnapshot> orders = selectedOrders();
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    const QString name = fileToWrite(QStringLiteral("Экспорт пакетов в DXF"), QStringLiteral("DXF files (*.dxf)"));
    if (name.isEmpty())
        return std::nullopt;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    reports::DxfWriter dxf;
    try {
        dxf.DxfBegin(name);
        // Despite its name this is an offset along Y: it starts at 0 and goes down after each
        // order.
        double x0 = 0;
        for (const OrderSnapshot& o : orders) {
            double mx = 0;
            for (long long c : s_.store.constructionIds(o.id)) {
                const CalculatedConstruction& k = calculated(o, c);
                const double s = k.modelScale;
                for (const CalculatedConstruction::Pane& p : k.panes) {
                    dxf.DxfPolyline(false, 0.1);
                    // The first corner is repeated as the fifth vertex, which brings the outline
                    // back to its start.
                    const std::pair<double, double> corners[] = {
                        {p.x1, p.y1}, {p.x1, p.y2}, {p.x2, p.y2}, {p.x2, p.y1}, {p.x1, p.y1}};
                    // Coordinates are scaled, rounded to a whole number and divided by 10, and Y
                    // is turned to run downwards. With a scale of 2 and x0 at -1500, the point
                    // (250, 100) is written as (50, -170).
                    for (const auto& [x, y] : corners)
                        dxf.DxfVertex(double(qRound(x * s)) / 10, (x0 - double(qRound(y * s))) / 10);
                    dxf.DxfSeqEnd();
                    mx = std::max(mx, p.y2 * s);
                }
                // The next order starts below the lowest pane of this one with a gap of 1000
                // before the division by 10: from 0 with a lowest edge of 1400 it moves to -2400.
                x0 = x0 - mx - 1000;
            }
        }
        dxf.DxfEnd();
    } catch (const reports::EInOutError& e) {
        // Passed on as std::runtime_error, the type the other methods here throw, so callers need
        // not know the writer's own exception.
        throw std::runtime_error(e.message().toStdString());
    }
    s_.prompt.info(QStringLiteral("Файл сохранен."));
    return name;
}

} // namespace orders
