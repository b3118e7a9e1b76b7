/*
 * Drives a browser of stored orders: filtering, planning totals and load chart, row colours and
 * selection, menus, edits of an order's client or maker, and the launch of named actions. The
 * constructor takes over the shared data module's order-type filter and registers the object
 * there, and the destructor undoes both. Most work goes through the shared offers dataset, so
 * methods that change its filter or sort, or walk its rows to add them up, note the current
 * order's ID first and return to it afterwards. Filter methods store their settings and then have
 * the rows filtered again. Actions come from one static table: it decides at construction what is
 * enabled, and runDelegated later hands a name to the first subsystem that takes it.
 */
#include "offerbrowserstate.h"

#include "base/prompt.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QLoggingCategory>
#include <array>
#include <cmath>
#include <map>

Q_LOGGING_CATEGORY(lcOffers, "ramoset.offers")

using dataset::DataSet;
using dataset::Field;

namespace orders {

// Gives 0 for a closed or empty dataset, a missing ID field and a null ID alike; callers take 0 as
// "no row to return to". It reads any dataset with an ID field, so the constructions go through it
// too.
long long currentOrderId(const DataSet& ds) {
    if (!ds.active() || ds.isEmpty())
        return 0;
    const Field* f = ds.findField(QStringLiteral("ID"));
    return f && !f->isNull() ? f->asLargeInt() : 0;
}

namespace {

// A missing field and a null value both come back as empty text, so a caller cannot tell the two
// apart.
QString fieldText(const DataSet& ds, const char* name) {
    const Field* f = ds.findField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString() : QString();
}

// `decimals` places and a point; a sum that rounds to zero shows no sign.
QString fixedNumber(double v, int decimals) {
    QString s = text::formatNumber(v, decimals, u'.');
    // The sign goes when every other character is a zero or the point. "-0.000" has 6 characters
    // and 4 zeros, 6 - 2 = 4, so it becomes "0.000"; "-0.5" has 1 zero where 2 are needed and
    // keeps its sign. Without a point only the sign is subtracted: "-0" has 1 zero, 2 - 1 = 1.
    if (s.startsWith(u'-') && s.count(u'0') == s.size() - (s.contains(u'.') ? 2 : 1))
        s.remove(0, 1);
    return s;
}

QColor fromDelphiColour(const QVariant& v) {
    // Stored as Delphi TColor: $00BBGGRR.
    const long long c = v.toLongLong();
    // Red sits in the lowest byte, the reverse of the usual RGB order: 0xFF8000 gives red 0, green
    // 128, blue 255. Bits above the third byte are ignored.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// Planning filters compare with this text as well as captions showing it, so a change of format
// here also changes what MonthCalendar1Click asks the dataset for.
QString shortDate(QDate d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Both sums go through fixedNumber, so a tiny negative rest such as -0.0004 in the area is shown
// as 0.000.
QString totalsLine(long long quantity, double area, double oe) {
    // The area with three decimals and a point, as the order's totals and printouts show it.
    return QString::number(quantity) + QStringLiteral(" шт.  -  ") + fixedNumber(area, 3) +
           QStringLiteral(" м.кв. ") + fixedNumber(oe, 1) + QStringLiteral(" о.е.");
}

std::pair<QDate, QDate> monthBefore(QDate day) {
    // Starting from day 1 makes the result independent of the day given: 15 March 2024 gives 1
    // February, and the end, one month on less a day, is 29 February, leap years included.
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

OfferBrowserState::OfferBrowserState(data::TDM& dm, data::TRMSRV& srv, base::Prompt& prompt,
                                     BrowserOptions& options, int viewMode, BrowserSubsystems subsystems)
    : dm_(dm), srv_(srv), prompt_(prompt), options_(options), viewMode_(viewMode),
      savedZTypeFilter_(dm.OffersZTypeFilter), subsystems_(subsystems) {
    // The initialiser list has already copied the previous filter into savedZTypeFilter_;
    // overwriting it earlier would leave the destructor nothing to restore.
    dm_.OffersZTypeFilter = viewMode_;
    selection_.setDataSet(dm_.offers);
    dm_.setOfferBrowser(this);
    // Comes last because it reads viewMode_ and subsystems_. The enabled flags are worked out here
    // once, so the subsystems must be able to answer handles() by now.
    buildActions();
}

// The data module holds a plain pointer to this object, so it is cleared before the object goes;
// the order-type filter gets back the value it had before this browser was built.
OfferBrowserState::~OfferBrowserState() {
    dm_.setOfferBrowser(nullptr);
    dm_.OffersZTypeFilter = savedZTypeFilter_;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void OfferBrowserState::FormCreate() {
    // The chart settings come from the options and go back in FormDestroy, except byManufacture:
    // that one is the inverse of ViewByReady and is stored by MonthCalendar1Click.
    chartValue = options_.ViewQTY;
    chartFromToday = options_.StartFromCurrent != 0;
    chartDays = options_.ShowPDays;
    byManufacture = options_.ViewByReady == 0;
    refilterKeeping();
    const QDate t = now();
    dt1 = QDate(t.year(), t.month(), 1);
    // The last day of the current month: for April, 1 May less one day is 30 April. dateRange
    // gives out both ends while the period is shown.
    dt2 = dt1.addMonths(1).addDays(-1);
    MonthCalendar1 = t;
    const QStringList names = workshops();
    // The first workshop is preselected. With none listed the name stays empty, which
    // MonthCalendar1Click reads as "every workshop".
    workshop = names.isEmpty() ? QString() : names.front();
}

void OfferBrowserState::FormShow() {
    if (dm_.offers->active())
        dm_.offers->last();
    if (dm_.constructions->active())
        dm_.ConstructionsFirst();
}

void OfferBrowserState::FormClose() {
    // Closed during the 1 April pause: the orders' filter must not stay "nothing".
    restoreRowsAfterJoke();
    dm_.offersApplyUpdates();
}

void OfferBrowserState::FormDestroy() {
    // Values other than 1 (pieces) and 2 (area) are stored as 0, which loadChart shows as units.
    options_.ViewQTY = chartValue == 1 ? 1 : chartValue == 2 ? 2 : 0;
    options_.StartFromCurrent = chartFromToday ? 1 : 0;
    options_.ShowPDays = chartDays;
}

// Best effort: a null ID or a closed list does nothing, and the result of the search is not
// checked, since the order may have been filtered out. No standard exception leaves the search,
// which CalcOfParams relies on to get its controls enabled again.
void OfferBrowserState::backToOrder(const QVariant& id) {
    if (id.isNull() || !dm_.offers->active())
        return;
    try {
        dm_.offers->locate(QStringLiteral("ID"), id);
    } catch (const std::exception&) {
        // A row that is gone is not an error here.
    }
}

void OfferBrowserState::refilterKeeping() {
    DataSet& o = *dm_.offers;
    if (!o.active())
        return;
    // The ID must be read before the filter is touched, because switching it can move the current
    // row.
    const long long id = currentOrderId(o);
    o.setFiltered(false);
    // Off and on again makes the dataset choose its rows anew after the filter settings in the
    // data module have changed. The filter is left on, whatever it was before.
    o.setFiltered(true);
    if (id != 0)
        backToOrder(id);
}

// ---------------------------------------------------------------------------------------------
// Filters

std::optional<std::pair<QDate, QDate>> OfferBrowserState::dateRange() const {
    // A hidden period means no limit by date; dt1 and dt2 keep their values and count again once
    // it is shown.
    if (!periodShown_)
        return std::nullopt;
    return std::make_pair(dt1, dt2);
}

std::optional<QString> OfferBrowserState::searchText() const {
    // Like the period, the search text counts while its panel is shown; an empty text in a shown
    // panel is still returned as a value.
    if (!sortPanelShown_)
        return std::nullopt;
    return Edit2;
}

void OfferBrowserState::ShowHideFilter(int tag) {
    // Mode and visibility must both be set before OffersFilterApply, which reads the field name
    // and filters the rows again at once.
    dm_.OffersFilterMode = tag;
    periodShown_ = !periodShown_;
    OffersFilterApply();
}

void OfferBrowserState::OffersFilterApply() {
    // Just the part before the first asterisk is looked up as a field: "A*B" gives "A", and a name
    // without an asterisk is taken whole. If no such field exists, the caption keeps its former
    // text.
    const QString name = dm_.GetOfFiltName().section(u'*', 0, 0);
    if (const Field* f = dm_.offers->findField(name))
        panel5Caption = QStringLiteral(" Фильтр по полю: ") + f->displayLabel();
    refilterKeeping();
}

void OfferBrowserState::BitBtn21Click() {
    // Goes by dt1 alone, and the new range is a whole month: 15 March to 20 April 2024 becomes 1
    // to 29 February. Further calls step back a month each.
    std::tie(dt1, dt2) = monthBefore(dt1);
    OffersFilterApply();
}

void OfferBrowserState::N124Click() {
    sortPanelShown_ = !sortPanelShown_;
    OffersFilterApply();
}

void OfferBrowserState::MakeFiltOnSortA(const std::optional<QString>& value) {
    // No value leaves the present filter untouched; an empty string is a value and is applied.
    if (!value)
        return;
    // Value and field must both be in place before refilterKeeping runs the filter.
    dm_.OffersFilterValue = *value;
    // Sorted by several fields ("NoText;NONAKL") the filter goes by the first: the whole text is
    // no field name, and the filter would quietly keep every order.
    dm_.OffersFilterField = dm_.offers->indexFieldNames().section(u';', 0, 0).trimmed();
    refilterKeeping();
}

// ---------------------------------------------------------------------------------------------
// Planning panel

QStringList OfferBrowserState::workshops() const {
    QStringList names;
    DataSet& m = *dm_.mans;
    if (!m.active())
        return names;
    // Rows are read by number, so the current workshop record stays where it is.
    for (int row = 0; row < m.recordCount(); ++row)
        names << m.valueAt(row, m.fieldByName(QStringLiteral("NAME"))).toString();
    return names;
}

// Lists the chosen day's orders on the planning panel by building a filter text, then recounts the
// totals and returns to the former order and construction.
void OfferBrowserState::MonthCalendar1Click() {
    if (!planningVisible)
        return;
    options_.ViewByReady = byManufacture ? 0 : 1;
    DataSet& o = *dm_.offers;
    // Both IDs are taken before the search and the filter below, which can move the current rows.
    const long long order = currentOrderId(o);
    const long long construction = currentOrderId(*dm_.constructions);
    // The workshop by its name. An order no workshop was given (none lists its profile system, as
    // with the shipped workshops) is listed under each, like the load chart counts it; with no
    // workshop chosen the day's orders of every workshop are listed. "MANID=NULL" alone holds for no
    // order, so such a day always looked empty.
    QVariant manId;
    dataset::LocateOptions opts;
    opts.caseInsensitive = true;
    const bool chosen = !workshop.trimmed().isEmpty();
    if (chosen && dm_.mans->locate(QStringLiteral("NAME"), workshop, opts))
        manId = dm_.mans->value(QStringLiteral("ID"));
    // The same choice of field is made in loadChart; the two must agree, or a click on a bar would
    // list other orders than the bar counted.
    const QString field = byManufacture ? QStringLiteral("MANDATA") : QStringLiteral("ZREADYD");
    QString filter = field + QStringLiteral("='") + shortDate(MonthCalendar1) + u'\'';
    // For workshop 4 and 5 March 2024 the text becomes MANDATA='05.03.2024' and (MANID=4 or MANID
    // is null). A chosen name that is not found leaves manId null, so just the orders without a
    // workshop are listed.
    if (chosen)
        filter += manId.isNull() ? QStringLiteral(" and MANID is null")
                                 : QStringLiteral(" and (MANID=%1 or MANID is null)").arg(manId.toLongLong());
    o.setFilter(filter);
    o.setFiltered(true);
    panel10Caption = u' ' + shortDate(MonthCalendar1) + QStringLiteral(" - ") + workshop;
    // Must follow the filter: the totals are added up over the rows the dataset then holds.
    CalcOfParams();
    if (order != 0)
        backToOrder(order);
    // The construction comes last, once its order is current again; it is sought among the
    // constructions loaded at that moment.
    if (construction != 0 && dm_.constructions->active())
        dm_.constructions->locate(QStringLiteral("ID"), construction);
}

// Adds up pieces, area and units over the rows of the filtered list, writes them to Label8 and
// lets the load chart be redrawn.
void OfferBrowserState::CalcOfParams() {
    if (!planningVisible)
        return;
    DataSet& o = *dm_.offers;
    if (!o.active())
        return;
    const long long order = currentOrderId(o);
    const long long construction = currentOrderId(*dm_.constructions);
    long long quantity = 0;
    double area = 0, oe = 0;
    {
        // Change handling is detached for this block alone, so the return to the current row at
        // its end is still covered, while the construction is sought and the chart redrawn after
        // it has ended.
        const DataChangeDetached detached(o);
        o.disableControls();
        try {
            // Each of the three fields may be missing from the dataset; its sum then stays 0
            // instead of raising an error.
            const Field* q = o.findField(QStringLiteral("ZQTY"));
            const Field* s = o.findField(QStringLiteral("ZSQR"));
            const Field* e = o.findField(QStringLiteral("OE"));
            for (int row = 0; row < o.recordCount(); ++row) {
                if (q)
                    quantity += o.valueAt(row, *q).toLongLong();
                if (s)
                    area += o.valueAt(row, *s).toDouble();
                if (e)
                    oe += o.valueAt(row, *e).toDouble();
            }
        } catch (...) {
            // disableControls needs its matching enableControls on the failing path too, or the
            // grid would stay frozen after an error.
            o.enableControls();
            throw;
        }
        // Done while the controls are still disabled, so the grid does not show the move.
        // backToOrder swallows standard exceptions, so the enabling below is reached after a
        // failed search.
        if (order != 0)
            backToOrder(order);
        o.enableControls();
    }
    if (construction != 0 && dm_.constructions->active())
        dm_.constructions->locate(QStringLiteral("ID"), construction);
    Label8 = totalsLine(quantity, area, oe);
    // The chart costs a database query, so it is asked for just while its page is open and a
    // handler is set.
    if (loadPageActive && chartChanged)
        chartChanged();
}

// Returns one entry per day for chartDays days. One grouped query brings the sums, and the loop
// then walks the calendar, so days without orders get an entry too.
std::vector<LoadBar> OfferBrowserState::loadChart() {
    std::vector<LoadBar> bars;
    if (!planningVisible)
        return bars;
    // chartClick works out the same start to turn a bar's number back into a date; change both
    // together.
    const QDate start = chartFromToday ? now() : MonthCalendar1;
    const int days = chartDays;
    const QString field = byManufacture ? QStringLiteral("MANDATA") : QStringLiteral("ZREADYD");
    // Orders only, never calculations; the dates are bound, the field is one of two fixed names.
    const QString sql = QStringLiteral("select sum(zqty), sum(zsqr), sum(oe), cast(%1 as date) from offers "
                                       "where (ztype=0 or ztype is null) and %1>=? and %1<? "
                                       "group by 4 order by 4")
                            .arg(field);
    std::map<QDate, std::array<double, 3>> sums;
    fb::Transaction& tr = srv_.transaction(data::DbOffers);
    fb::Statement st(tr, sql);
    // The bounds are midnights and the upper one is exclusive, so a stored time of day does not
    // push an order out of its day.
    st.bind(0, QDateTime(start, QTime(0, 0)));
    st.bind(1, QDateTime(start.addDays(days + 1), QTime(0, 0)));
    st.execute();
    while (st.next()) {
        // The date may arrive as a date with time or as a plain date; both are brought to QDate,
        // as the map is searched by QDate below.
        const QVariant day = st.value(3);
        const QDate d = day.typeId() == QMetaType::QDateTime ? day.toDateTime().date() : day.toDate();
        sums[d] = {st.value(0).toDouble(), st.value(1).toDouble(), st.value(2).toDouble()};
    }
    static const char* const weekdays[] = {"пн  ", "вт  ", "ср  ", "чт  ", "пт  ", "сб  ", "вс  "};
    for (int k = 1; k <= days; ++k) {
        LoadBar b;
        b.x = k;
        // Bars count from 1, and bar 1 is the start day itself: with a start of 10 March, bar 3 is
        // 12 March.
        b.day = start.addDays(k - 1);
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus 1. Friday 1 March 2024
        // gives index 4 and the label "пт  1.3".
        b.label = QString::fromUtf8(weekdays[b.day.dayOfWeek() - 1]) + QString::number(b.day.day()) + u'.' +
                  QString::number(b.day.month());
        b.colour = b.day.dayOfWeek() == 7   ? QColor(Qt::red)
                   : b.day.dayOfWeek() == 6 ? QColor(Qt::yellow)
                                            : QColor(Qt::green);
        const auto it = sums.find(b.day);
        // Two kinds of empty day are kept apart: a day with no orders gets a bar of height 0,
        // while a day whose orders add up to no pieces gets hasBar = false, even if it has area or
        // units.
        if (it == sums.end()) {
            b.value = 0;
        } else if (it->second[0] > 0) {
            // Pieces are shown as they are, area is rounded to two decimals (12.346 gives 12.35)
            // and units to one (7.26 gives 7.3).
            b.value = chartValue == 1   ? it->second[0]
                      : chartValue == 2 ? std::round(it->second[1] * 100) / 100
                                        : std::round(it->second[2] * 10) / 10;
        } else {
            b.hasBar = false;
        }
        bars.push_back(b);
    }
    return bars;
}

void OfferBrowserState::chartClick(int x) {
    const QDate start = chartFromToday ? now() : MonthCalendar1;
    // The reverse of the numbering in loadChart. When the chart does not start from today, the
    // clicked day also becomes the start of the next chart.
    MonthCalendar1 = start.addDays(x - 1);
    MonthCalendar1Click();
}

// ---------------------------------------------------------------------------------------------
// Grid

CellColours OfferBrowserState::cellColours(int row, int column) const {
    // The row's colours come from one record of the colour table, sought by the manager's name
    // first and by the order's own colour ID second.
    CellColours c;
    DataSet& o = *dm_.offers;
    DataSet& colours = *dm_.Colors;
    if (!o.findField(QStringLiteral("Color")) || !colours.active())
        return c;
    const QString manager = o.findField(QStringLiteral("MENEGERNAME"))
                                ? o.valueAt(row, o.fieldByName(QStringLiteral("MENEGERNAME"))).toString()
                                : QString();
    const QVariant colourId = o.valueAt(row, o.fieldByName(QStringLiteral("Color")));
    const Field& name = colours.fieldByName(QStringLiteral("Name"));
    const Field& id = colours.fieldByName(QStringLiteral("ID"));
    const Field* bc = colours.findField(QStringLiteral("BC"));
    const Field* fc = colours.findField(QStringLiteral("FC"));
    std::optional<int> found;
    // The first record with the manager's name wins, whatever the case of its letters. An empty
    // manager is not compared, otherwise it would match a colour record without a name.
    for (int r = 0; r < colours.recordCount() && !found; ++r)
        if (!manager.isEmpty() &&
            colours.valueAt(r, name).toString().compare(manager, Qt::CaseInsensitive) == 0)
            found = r;
    // The order's own colour counts when the manager has no record, so a manager's colour
    // overrides it.
    if (!found && !colourId.isNull())
        for (int r = 0; r < colours.recordCount() && !found; ++r)
            if (colours.valueAt(r, id).toLongLong() == colourId.toLongLong())
                found = r;
    if (found) {
        // Background and font are set separately; a column missing from the table leaves that
        // colour at its default.
        if (bc)
            c.background = fromDelphiColour(colours.valueAt(*found, *bc));
        if (fc)
            c.font = fromDelphiColour(colours.valueAt(*found, *fc));
    }
    // Column 0 is left out, so a selected row keeps its plain first cell.
    if (column > 0 && selection().rowSelected(row))
        c.highlight = true;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Selection helpers and list

void OfferBrowserState::SelectOBeforeA() {
    DataSet& o = *dm_.offers;
    // The walk moves the current record row by row; change handling is detached so that it does
    // not run at each step.
    const DataChangeDetached detached(o, [this] { dm_.ds_offersDataChange(); });
    selection().Clear();
    while (true) {
        // Marked before the test for the end, so both the starting row and the first row are
        // included: from row 3 it marks 3, 2 and 1, and the list stays on row 1.
        selection().SetCurrentRowSelected(true);
        if (o.recNo() <= 1)
            break;
        o.prior();
    }
}

void OfferBrowserState::SelectOAfterA() {
    DataSet& o = *dm_.offers;
    const DataChangeDetached detached(o, [this] { dm_.ds_offersDataChange(); });
    selection().Clear();
    while (true) {
        // The mirror of the walk upwards: from row 8 of 10 it marks 8, 9 and 10 and stays on the
        // last row. On an empty list the test below ends the loop after one pass.
        selection().SetCurrentRowSelected(true);
        if (o.recNo() >= o.recordCount())
            break;
        o.next();
    }
}

void OfferBrowserState::CancelSort() {
    selection().Clear();
    DataSet& o = *dm_.offers;
    // Read before the sort changes, so the same order can be made current in the new sequence.
    const long long id = currentOrderId(o);
    o.setIndexFieldNames(QStringLiteral("ID"));
    if (id != 0)
        backToOrder(id);
}

void OfferBrowserState::ShowHideIDA() {
    if (Field* f = dm_.offers->findField(QStringLiteral("ID")))
        f->setVisible(!f->visible());
}

void OfferBrowserState::RefreshA() {
    dm_.constructions->refresh();
    // A refresh refused because of pending changes: apply them, drop what cannot be applied, again.
    for (DataSet* ds : {dm_.Clients, dm_.offers.get()}) {
        try {
            ds->refresh();
        } catch (const std::exception&) {
            // A result above 0 means some changes could not be stored; these are dropped, since
            // they would block the next refresh as well. If that refresh fails too, its exception
            // leaves the method, and neither the totals nor the message follow.
            if (ds->applyUpdates() > 0)
                ds->cancelUpdates();
            ds->refresh();
        }
    }
    CalcOfParams();
    prompt_.info(QStringLiteral("Данные успешно обновлены."));
}

// ---------------------------------------------------------------------------------------------
// Menus and actions

std::vector<MenuItem> OfferBrowserState::statusMenu() const {
    // Statuses come first, then a separator, then order types. The IDs come from two tables and
    // may coincide, so an entry's side of the separator is what tells which table it belongs to.
    std::vector<MenuItem> items;
    auto add = [&](DataSet& ds) {
        if (!ds.active())
            return;
        const Field& id = ds.fieldByName(QStringLiteral("ID"));
        const Field& name = ds.fieldByName(QStringLiteral("Name"));
        for (int r = 0; r < ds.recordCount(); ++r)
            items.push_back({ds.valueAt(r, id).toLongLong(), ds.valueAt(r, name).toString(), false, {}});
    };
    add(*dm_.status);
    // Added even when one of the tables is closed and contributes no entries.
    items.push_back({0, QStringLiteral("-"), true, {}});
    add(*dm_.offertype);
    return items;
}

std::vector<MenuItem> OfferBrowserState::colourMenu() const {
    std::vector<MenuItem> items;
    DataSet& ds = *dm_.Colors;
    if (!ds.active())
        return items;
    const Field& id = ds.fieldByName(QStringLiteral("ID"));
    const Field& name = ds.fieldByName(QStringLiteral("Name"));
    // The colour column is optional; without it each entry gets white.
    const Field* bc = ds.findField(QStringLiteral("BC"));
    for (int r = 0; r < ds.recordCount(); ++r)
        items.push_back({ds.valueAt(r, id).toLongLong(), ds.valueAt(r, name).toString(), false,
                         bc ? fromDelphiColour(ds.valueAt(r, *bc)) : QColor(Qt::white)});
    return items;
}

std::vector<std::pair<int, QString>> OfferBrowserState::reserveMenu(const QString& verb) const {
    std::vector<std::pair<int, QString>> items;
    // The window has five marking items (0 .. 4).
    for (int n = 0; n <= 4; ++n)
        if (const Field* f = dm_.offers->findField(QStringLiteral("ZRes%1").arg(n)))
            items.emplace_back(n, verb + u' ' + f->displayLabel());
    return items;
}

// Copies the current order's header as text; null fields come out empty. The order itself is not
// changed.
OfferBrowserState::OrderHeaderValues OfferBrowserState::LoadParFOf() const {
    const DataSet& o = *dm_.offers;
    OrderHeaderValues v;
    v.ACTDATE = fieldText(o, "ACTDATE");
    v.NONAKL = fieldText(o, "NONAKL");
    v.NoText = fieldText(o, "NoText");
    v.NOBILL = fieldText(o, "NOBILL");
    v.CUSTOMERTEL = fieldText(o, "CUSTOMERTEL");
    v.CUSTOMERADDR = fieldText(o, "CUSTOMERADDR");
    v.ClientID = fieldText(o, "ClientID");
    v.MENEGERNAME = fieldText(o, "MENEGERNAME");
    if (o.findField(QStringLiteral("CONSTRUCTNAME")))
        v.CONSTRUCTNAME = fieldText(o, "CONSTRUCTNAME");
    return v;
}

std::optional<ChosenClient> chosenClient(data::TDM& dm, long long clientId) {
    DataSet* c = dm.Clients;
    // The search is also what puts Clients on the right row: the phone and the address below are
    // taken without passing an ID. The dataset stays on that client afterwards.
    if (clientId <= 0 || !c || !c->active() || !c->locate(QStringLiteral("ID"), clientId))
        return std::nullopt;
    return ChosenClient{int(clientId), fieldText(*c, "TEL"), dm.GetClientAddr()};
}

bool OfferBrowserState::hasPicker(const QString& fieldName) {
    // Compared in upper case, so the spelling of the field name does not matter.
    const QString upper = fieldName.toUpper();
    return upper == QStringLiteral("_CLIENTNAME") || upper == QStringLiteral("MNAME");
}

// Enters a chosen client in the current order, together with type, phone and address. Returns
// false, with the order untouched, for an ID that is not positive, an empty list or an unknown
// client.
bool OfferBrowserState::clientPicked(long long clientId) {
    DataSet& o = *dm_.offers;
    DataSet& c = *dm_.Clients;
    if (clientId <= 0 || o.isEmpty() || !c.locate(QStringLiteral("ID"), clientId))
        return false;
    o.edit();
    try {
        o.setValue(QStringLiteral("ClientID"), clientId);
        // Not every offers dataset has this field; where it exists, the order takes over the
        // client's type, even a null one.
        if (o.findField(QStringLiteral("OfferTypeId")))
            o.setValue(QStringLiteral("OfferTypeId"), c.value(QStringLiteral("CTYPEID")));
        const QString tel = fieldText(c, "TEL");
        // A client without a phone does not wipe out the one already entered in the order; the
        // address below is treated the same way.
        if (!tel.isEmpty())
            o.setValue(QStringLiteral("CUSTOMERTEL"), tel);
        const QString addr = dm_.GetClientAddr();
        if (!addr.isEmpty())
            o.setValue(QStringLiteral("CUSTOMERADDR"), addr);
        o.post();
    } catch (...) {
        // Leaves edit mode and drops the half-filled values before the error goes on to the
        // caller; otherwise the order would stay open with part of the client's data.
        o.cancel();
        throw;
    }
    return true;
}

bool OfferBrowserState::makerPicked(long long makerId) {
    DataSet& o = *dm_.offers;
    // Unlike a client, the maker is not looked up first: a positive ID is written as given.
    if (makerId <= 0 || o.isEmpty())
        return false;
    o.edit();
    try {
        o.setValue(QStringLiteral("makerid"), makerId);
        o.post();
    } catch (...) {
        o.cancel();
        throw;
    }
    return true;
}

void OfferBrowserState::leaveProduction(data::TDM& dm, long long rememberedOrder) {
    DataSet& o = *dm.offers;
    // The filter is cleared before the search, because it may be hiding the very order to return
    // to. Without a remembered order the list stays where it is.
    o.setFilter(QString());
    o.setFiltered(false);
    if (rememberedOrder != 0) {
        try {
            o.locate(QStringLiteral("ID"), rememberedOrder);
        } catch (const std::exception&) {
            // The order may be gone; staying where the list is is fine.
        }
    }
}

bool OfferBrowserState::FormActivate(bool& firstActivation) {
    // The flag belongs to the caller and is cleared at the first call, whatever the date. The
    // result is therefore true at most once per flag, and just when that first activation falls on
    // 1 April.
    const bool first = firstActivation;
    firstActivation = false;
    const QDate t = now();
    return first && t.month() == 4 && t.day() == 1;
}

void OfferBrowserState::hideRowsForJoke() {
    DataSet& o = *dm_.offers;
    // The real filter must be saved before it is replaced. A second call without a restore in
    // between would save "1=2" as the filter to come back to.
    jokeSaved_ = std::make_pair(o.filter(), o.filtered());
    // A condition that holds for no row, so the list looks empty while the orders stay untouched.
    o.setFilter(QStringLiteral("1=2"));
    o.setFiltered(true);
}

void OfferBrowserState::restoreRowsAfterJoke() {
    if (!jokeSaved_)
        return;
    DataSet& o = *dm_.offers;
    o.setFilter(jokeSaved_->first);
    o.setFiltered(jokeSaved_->second);
    // Marks the pause as over, so a further call, such as the one in FormClose, does nothing and
    // does not move the current row.
    jokeSaved_.reset();
    o.last();
}

// The pointer leads into actions_ and is valid until buildActions fills that list again. An
// unknown name gives null.
const BrowserAction* OfferBrowserState::action(const QString& name) const {
    for (const BrowserAction& a : actions_)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Hands the action to the first subsystem that takes it and returns whether one did. The order of
// the checks matters, since one name may be accepted by several. Apart from the batch actions the
// chain goes by names and handles(), not by the table's runner, so a changed runner in kActions
// may need a change here too.
bool OfferBrowserState::runDelegated(const QString& name) {
    const BrowserAction* a = action(name);
    if (!a || !a->enabled)
        return false;
    // Reading order files is how an empty list gets its first orders.
    if (name == QStringLiteral("LoadOfferA") && subsystems_.orderFiles) {
        subsystems_.orderFiles->run(name);
        return true;
    }
    // What follows works on existing orders, so an empty list stops here with a message; a
    // disabled or unknown action was refused above without one.
    if (dm_.offers->isEmpty()) {
        prompt_.error(kNoOrder);
        return false;
    }
    if (subsystems_.batches && isBatchAction(name)) {
        subsystems_.batches->run(name);
        return true;
    }
    // These four work on a stored construction, so the order must have one. Other names the editor
    // handles skip this check and are taken just below.
    static const QStringList editorActions = {QStringLiteral("EditModelA"), QStringLiteral("ChSizeA"),
                                              QStringLiteral("ChModelA"), QStringLiteral("FixCPriceA")};
    if (editorActions.contains(name) && subsystems_.editor && subsystems_.editor->handles(name)) {
        if (dm_.constructions->isEmpty()) {
            prompt_.error(kNoConstruction);
            return false;
        }
        subsystems_.editor->openStoredConstruction(name);
        return true;
    }
    if (subsystems_.editor && subsystems_.editor->handles(name)) {
        subsystems_.editor->openStoredConstruction(name);
        return true;
    }
    if ((name == QStringLiteral("AddConstA") || name == QStringLiteral("OfToBufA")) && subsystems_.buffer) {
        subsystems_.buffer->run(name);
        return true;
    }
    if ((name == QStringLiteral("SaveOffersA") || name == QStringLiteral("LoadOfferA")) &&
        subsystems_.orderFiles) {
        subsystems_.orderFiles->run(name);
        return true;
    }
    static const QStringList printActions = {
        QStringLiteral("ViewCurOfferA"), QStringLiteral("ViewCurOffer1A"), QStringLiteral("ViewOffersPA"),
        QStringLiteral("USDA"),          QStringLiteral("USDCA"),          QStringLiteral("BSpecA"),
        QStringLiteral("MontCostA"),     QStringLiteral("ManListOfConstrA"), QStringLiteral("GroupConstrA"),
        QStringLiteral("MainListOfConstr1A"), QStringLiteral("ConstrLabelsA"), QStringLiteral("CustDocuments"),
        QStringLiteral("CustDocuments1"), QStringLiteral("PrintOfferA")};
    // Without a manufacture subsystem these two are not refused but fall through to the steps
    // below, as far as production; buildActions enables them on the same terms.
    if ((name == QStringLiteral("MoveToManA") || name == QStringLiteral("CustInfoA")) &&
        subsystems_.manufacture) {
        subsystems_.manufacture->run(name);
        return true;
    }
    if (printActions.contains(name) && subsystems_.printing) {
        subsystems_.printing->run(name);
        return true;
    }
    // Asked before production, which takes whatever reaches it and would leave the documents
    // subsystem nothing.
    if (subsystems_.documents && subsystems_.documents->handles(name)) {
        subsystems_.documents->run(name);
        return true;
    }
    // The last resort: it gets each enabled name that nothing above has taken, without being asked
    // whether it handles it.
    if (subsystems_.production) {
        subsystems_.production->run(name);
        return true;
    }
    return false;
}

} // namespace orders

namespace orders {

namespace {

// Who runs an action.
enum class Runner { Here, Editor, Buffer, Production, Manufacture, OrderFiles, Printing, Batch, Missing, NoHandler };

// One action as plain data. The name is the key that action() and runDelegated compare exactly,
// and the runner settles in buildActions whether the action is enabled.
struct ActionRow {
    const char* name;
    const char* caption;
    int tag;
    Runner runner;
};

// clang-format off
const ActionRow kActions[] = {
    {"ViewCurOfferA", "Просмотр", 0, Runner::Printing},
    {"ViewCurOffer1A", "Просмотр 1", 0, Runner::Printing},
    {"ViewOffersPA", "Для производства", 0, Runner::Printing},
    {"USDA", "$", 0, Runner::Printing},
    {"USDCA", "$", 0, Runner::Printing},
    {"EUROA", "€", 0, Runner::Production},
    {"BSpecA", "Спецификация", 0, Runner::Printing},
    {"MontCostA", "Стоимость монтажа", 0, Runner::Printing},
    {"TotalSA", "Инфо", 0, Runner::Missing},
    {"TotWeightA", "Вес", 0, Runner::NoHandler},
    {"DeleteA", "Удалить", 0, Runner::Here},
    {"DeleSelctOA", "Удалить выделенные заказы", 0, Runner::Here},
    {"DeleteConstrA", "Удалить", 0, Runner::Here},
    {"ClearRepDataA", "Очистить данные отчета", 0, Runner::Here},
    {"EditModelA", "Редактировать", 0, Runner::Editor},
    {"ChSizeA", "Изменить размеры", 0, Runner::Editor},
    {"ChModelA", "Изменить модель", 0, Runner::Editor},
    {"FixCPriceA", "Редактировать с фиксацией цены", 0, Runner::Editor},
    {"AddConstA", "Добавить из буфера", 0, Runner::Buffer},
    {"RecalcOfA", "Пересчитать", 0, Runner::Batch},
    {"ChRedA", "Изменить скидки", 0, Runner::Batch},
    {"ChPaneA", "Изменить стеклопакет", 0, Runner::Batch},
    {"ChProfSysA", "Изменить профильную систему", 0, Runner::Batch},
    {"ChProfA", "Изменить профили", 0, Runner::Batch},
    {"ChFurnSysA", "Изменить фурнитуру", 0, Runner::Batch},
    {"ChLamA", "Изменить ламинацию", 0, Runner::Batch},
    {"OfToBufA", "В буфер", 0, Runner::Buffer},
    {"SaveOffersA", "Сохранить", 0, Runner::OrderFiles},
    {"LoadOfferA", "Загрузить", 0, Runner::OrderFiles},
    {"MoveToOffersA", "", 0, Runner::Batch},
    {"CancelSort", "Отменить сортировку", 0, Runner::Here},
    {"RefreshA", "Обновить", 0, Runner::Here},
    {"SelectOfA", "Выделить заказы", 0, Runner::Here},
    {"SelectOBeforeA", "Выделить заказы до", 0, Runner::Here},
    {"SelectOAfterA", "Выделить заказы после", 0, Runner::Here},
    {"ShowHideIDA", "Показать/спрятать ID", 0, Runner::Here},
    {"ShowHideFilter", "Спрятать/показать период по дате", 0, Runner::Here},
    {"MakeFiltOnSortA", "Задать фильтр", 0, Runner::Here},
    {"ShowPays", "Проплаты", 0, Runner::Batch},
    {"ChPaysA", "Проверить оплаты", 0, Runner::Batch},
    {"ChStoreA", "Проверить наличие материалов", 0, Runner::Batch},
    {"CheckStoreA", "Проверить склад", 0, Runner::Batch},
    {"ChkSumOfOfficeA", "Заказы по офисам", 0, Runner::Missing},
    {"MakeOfA", "Изготовить", 1, Runner::Batch},
    {"MakeOfA_OD", "Изготовить одним документом", 1, Runner::Production},
    {"ActA", "Акт выполненных работ", 0, Runner::Production},
    {"TotNaklA", "Общая накладная", 1, Runner::Batch},
    {"TotNaklPA", "Общая накладная +", 1, Runner::Batch},
    {"CalculA", "Печать", 1, Runner::Production},
    {"CalcXlA", "Калькуляция в Excel", 1, Runner::Production},
    {"CalcXlPosA", "Калькуляция в Excel по позициям", 1, Runner::Production},
    {"SpecA", "Спецификация", 1, Runner::Production},
    {"SpecA1", "Спецификация1", 1, Runner::Production},
    {"MakeDocs", "Подготовить документы", 1, Runner::Production},
    {"MakeDocsPosA", "Подготовить документы по позициям", 1, Runner::Production},
    {"Report1A", "Отчет №1", 100, Runner::Production},
    {"Report2A", "Отчет №2", 200, Runner::Production},
    {"Report3A", "Отчет №3", 300, Runner::Production},
    {"Report4A", "Отчет №4", 400, Runner::Production},
    {"Report5A", "Отчет №5", 500, Runner::Production},
    {"Report6A", "Отчет №6", 600, Runner::Production},
    {"StpView", "Стеклопакеты в Excel", 1, Runner::Production},
    {"SPanelsExportA", "Сендвичи в Excel", 1, Runner::Production},
    {"NOPanesExpA", "Нет стеклопакетов в Excel", 1, Runner::Production},
    {"FurnToXl", "Фурнитура в Excel", 1, Runner::Production},
    {"StvShowA", "Створки в Excel", 1, Runner::Production},
    {"OptA", "Список профилей в Excel", 1, Runner::Production},
    {"OffersToExcelA", "Заказы в Excel", 0, Runner::Production},
    {"OffersFromExcel", "Заказы из Excel", 0, Runner::Production},
    {"ExpMCDU", "Экспорт MCDU", 1, Runner::Production},
    {"ExpPaneDXFA", "Экспорт пакетов в DXF", 1, Runner::Production},
    {"CustInfoA", "Коммерческая информация", 1, Runner::Manufacture},
    {"MoveToManA", "Оптимизация раскроя профилей", 1, Runner::Manufacture},
    {"PrintOfferA", "Подготовить чертежи", 1, Runner::Printing},
    {"MainListOfConstr1A", "Список изделий выделенных заказов", 1, Runner::Printing},
    {"ManListOfConstrA", "Список изделий", 0, Runner::Printing},
    {"ConstrLabelsA", "Этикетки на изделия", 1, Runner::Printing},
    {"GroupConstrA", "Сборка", 0, Runner::Printing},
    {"CustDocuments", "Дополнительные документы", 0, Runner::Printing},
    {"CustDocuments1", "Дополнительные документы 2", 0, Runner::Printing},
    {"ChPosRemA", "Изменить примечание позиций (Количество)", 0, Runner::Batch},
    {"ChPosRem1A", "Изменить примечание позиций (ID)", 0, Runner::Batch},
    {"ChPosRem2A", "Изменить примечание позиций (Позиции)", 0, Runner::Batch},
    {"ChRedyDateA", "Изменить готовность", 0, Runner::Batch},
    {"AutoReadyA", "Автоматическое планирование", 0, Runner::Here},
    {"MakePriceXYA", "Сформировать матрицу цен", 0, Runner::Production},
    {"CopyPricesToClipA", "Цены в буфер обмена", 0, Runner::Production},
    {"Of1A", "Заявка на подоконники", 0, Runner::Production},
    {"Of2A", "Заявка на отливы и козырьки", 0, Runner::Production},
    {"Of3A", "Заявка на москитные сетки", 0, Runner::Production},
    {"Of4A", "Комбинированная заявка", 0, Runner::NoHandler},
    {"SOffersA", "Заказ", 1, Runner::Here},
    {"SDocumentA", "Документы", 2, Runner::Here},
    {"SManufactA", "Производство", 3, Runner::Here},
    {"SCalcA", "Калькуляции", 4, Runner::Here},
    {"STotalA", "Отчеты", 5, Runner::Here},
    {"SInternalA", "Служебные", 6, Runner::Here},
    {"SReqA", "Заявки", 7, Runner::Here},
    {"SExpA", "Экспорт", 8, Runner::Here},
    {"SConstrA", "Конструкции", 9, Runner::Here},
    {"StatusA", "Статус", 10, Runner::Here},
    {"ColorsA", "Группы", 11, Runner::Here},
    {"LoadParFOf", "LoadParFOf", 0, Runner::Here},
    {"ModelSizesA", "Размеры по группам моделей", 0, Runner::Missing},
};
// clang-format on

} // namespace

// Takes the batch actions straight from the table, so a row given Runner::Batch is routed to the
// batches without a change in runDelegated. The comparison is case-sensitive.
bool isBatchAction(const QString& name) {
    for (const ActionRow& row : kActions)
        if (row.runner == Runner::Batch && name == QLatin1String(row.name))
            return true;
    return false;
}

void OfferBrowserState::buildActions() {
    actions_.clear();
    const QString missing = QStringLiteral("Недоступно: эта часть программы ещё не подключена.");
    for (const ActionRow& row : kActions) {
        BrowserAction a;
        a.name = QString::fromLatin1(row.name);
        a.caption = QString::fromUtf8(row.caption);
        a.tag = row.tag;
        switch (row.runner) {
        case Runner::Here:
            // Run by the browser itself, so no subsystem is needed and the flag keeps its default.
            break;
        case Runner::Editor:
            // Having an editor is not enough: it must also handle this very name.
            a.enabled = subsystems_.editor != nullptr && subsystems_.editor->handles(a.name);
            break;
        case Runner::Buffer:
            a.enabled = subsystems_.buffer != nullptr;
            break;
        case Runner::Production:
            a.enabled = subsystems_.production != nullptr;
            break;
        case Runner::Manufacture:
            // Production is the fallback: runDelegated passes the name on to it when there is no
            // manufacture subsystem. Printing below follows the same rule.
            a.enabled = subsystems_.manufacture != nullptr || subsystems_.production != nullptr;
            break;
        case Runner::OrderFiles:
            a.enabled = subsystems_.orderFiles != nullptr;
            break;
        case Runner::Printing:
            a.enabled = subsystems_.printing != nullptr || subsystems_.production != nullptr;
            break;
        case Runner::Batch:
            a.enabled = subsystems_.batches != nullptr;
            break;
        case Runner::Missing:
            a.enabled = false;
            break;
        case Runner::NoHandler:
            a.enabled = false;
            // Set here so that the general "not connected" hint further down, which fills in empty
            // hints, does not replace it.
            a.hint = QStringLiteral("Действие ничего не выполняет.");
            break;
        }
        // Stands after the switch on purpose: a documents subsystem that handles the name enables
        // the action even where its own runner is absent.
        if (subsystems_.documents && subsystems_.documents->handles(a.name))
            a.enabled = true;
        if (!a.enabled && a.hint.isEmpty())
            a.hint = missing;
        // One action serves both directions. In the order view it is captioned as a move to
        // calculations, in the calculation view as a move to orders, and in other views it is
        // hidden. The table's empty caption is replaced here.
        if (a.name == QStringLiteral("MoveToOffersA")) {
            a.visible = viewMode_ == ViewOrders || viewMode_ == ViewCalculations;
            a.caption = viewMode_ == ViewOrders ? QStringLiteral("Перенести в просчеты")
                                                : QStringLiteral("Перенести в заказы");
        }
        // No menu S7 exists: the action is on no control.
        if (a.name == QStringLiteral("SReqA") || a.name == QStringLiteral("LoadParFOf"))
            a.visible = false;
        // Reached by a gesture on the bottom panel, from no menu.
        if (a.name == QStringLiteral("ModelSizesA"))
            a.visible = false;
        actions_.push_back(a);
    }
}

} // namespace orders
