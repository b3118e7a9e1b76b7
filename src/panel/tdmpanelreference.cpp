/*
 * Lets the construction panel read the data module's tables and choose rows in them, and passes
 * filter requests from the data module's side back to the panel. Table rows are copied into plain
 * structures, so callers hold no reference into a dataset. A table that is absent or closed gives
 * an empty result, so the panel can run before the database is open. passedArticles stores the
 * panel's choices, which articleChoice then hands out for filtering, and it keeps the last article
 * list read for reuse. attach registers the object with the data module, and the destructor
 * withdraws it.
 */
#include "panel/tdmpanelreference.h"

#include "data/datarules.h"

#include <algorithm>
#include <exception>

namespace panel {

namespace {

// Rows are read by index instead of by stepping the current record, so filling a list does not
// walk the user's selection through the table.
QStringList column(const dataset::DataSet* ds, const QString& field) {
    QStringList out;
    if (!ds || !ds->active())
        return out;
    const dataset::Field& f = ds->fieldByName(field);
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, f).toString();
    return out;
}

// With no current row the result is an invalid QVariant, which the callers' toInt and toString
// turn into 0 and an empty string. An ID of 0 can therefore mean that nothing is chosen.
QVariant current(const dataset::DataSet* ds, const QString& field) {
    if (!ds || !ds->active() || ds->isEmpty())
        return {};
    return ds->value(field);
}

double number(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// A column older databases may lack reads as empty.
QVariant optionalValue(const dataset::DataSet& ds, int row, const dataset::Field* f) {
    return f ? ds.valueAt(row, *f) : QVariant();
}

} // namespace

TdmPanelReference::TdmPanelReference(data::TDM& dm) : dm_(dm) {}

// The lists come through a callback that may be unset or return null. The list number is first
// translated to a group and a list inside it; a number without a translation, or a group beyond
// those loaded, gives an empty text.
QString TdmPanelReference::itemListEntry(int list, int item) const {
    const WaybillLists* lists = itemLists ? itemLists() : nullptr;
    const auto l = data::waybillItemList(list);
    if (!lists || !l || l->group >= int(lists->groups.size()))
        return {};
    return lists->groups[std::size_t(l->group)][std::size_t(l->list)].value(item);
}

// Withdraws the pointer that attach registered, which would otherwise dangle in the data module.
// The data module must therefore outlive this object.
TdmPanelReference::~TdmPanelReference() {
    dm_.setConstructionPanel(nullptr);
}

void TdmPanelReference::attach(ConstructionPanel* panel) {
    panel_ = panel;
    dm_.setConstructionPanel(panel ? this : nullptr);
}

int TdmPanelReference::profileSystemId() const {
    return current(dm_.profsys, QStringLiteral("ID")).toInt();
}
QString TdmPanelReference::profileSystemName() const {
    return current(dm_.profsys, QStringLiteral("PROFNAME")).toString();
}
double TdmPanelReference::profileSystemMont() const {
    return number(current(dm_.profsys, QStringLiteral("MONT")));
}
QString TdmPanelReference::hardwareName() const {
    return current(dm_.furn, QStringLiteral("FURN")).toString();
}
int TdmPanelReference::hardwareId() const {
    return current(dm_.furn, QStringLiteral("ID")).toInt();
}
QStringList TdmPanelReference::glazingTypeNames() const {
    return column(dm_.panetypes, QStringLiteral("NAME"));
}
QStringList TdmPanelReference::sealColourNames() const {
    return column(dm_.Utypes, QStringLiteral("NAME"));
}
QStringList TdmPanelReference::overlayColourNames() const {
    return column(dm_.FDecors, QStringLiteral("NAME"));
}

// Keeps two cases apart: nullopt means the table is absent or closed, an empty list means it is
// open but has no rows.
std::optional<QStringList> TdmPanelReference::laminationColourNames() const {
    if (!dm_.LamTypes || !dm_.LamTypes->active())
        return std::nullopt;
    return column(dm_.LamTypes, QStringLiteral("NAME"));
}

bool TdmPanelReference::throughColoured(const QString& colourName) const {
    const dataset::DataSet* ds = dm_.LamTypes;
    if (!ds || !ds->active())
        return false;
    const dataset::Field& name = ds->fieldByName(QStringLiteral("NAME"));
    const dataset::Field& value = ds->fieldByName(QStringLiteral("ZVALUE"));
    // The first row whose name matches, ignoring case, decides, even if a later row of the same
    // name holds another value. An unknown colour counts as not through-coloured.
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->valueAt(r, name).toString().compare(colourName, Qt::CaseInsensitive) == 0)
            return ds->valueAt(r, value).toInt() == 1;
    return false;
}

// Fields are looked up once before the loop rather than for each row. Null PAR values become 0,
// and the final sort gives the ID order that RebuildProfileList requires of its passed articles.
std::vector<Article> TdmPanelReference::readArticles(const dataset::DataSet& ds) {
    std::vector<Article> out;
    if (!ds.active())
        return out;
    const auto f = [&](const char* n) -> const dataset::Field& {
        return ds.fieldByName(QString::fromLatin1(n));
    };
    const dataset::Field &id = f("ID"), &art = f("ARTICUL"), &tip = f("PARENTTIP"), &p1 = f("PAR1"),
                         &p2 = f("PAR2"), &p3 = f("PAR3"), &p4 = f("PAR4"), &p5 = f("PAR5"), &p6 = f("PAR6");
    for (int r = 0; r < ds.recordCount(); ++r) {
        Article a;
        a.ID = ds.valueAt(r, id).toInt();
        a.ARTICUL = ds.valueAt(r, art).toString();
        a.PARENTTIP = ds.valueAt(r, tip).toInt();
        a.PAR1 = number(ds.valueAt(r, p1));
        a.PAR2 = number(ds.valueAt(r, p2));
        a.PAR3 = number(ds.valueAt(r, p3));
        a.PAR4 = number(ds.valueAt(r, p4));
        a.PAR5 = number(ds.valueAt(r, p5));
        a.PAR6 = number(ds.valueAt(r, p6));
        out.push_back(a);
    }
    std::stable_sort(out.begin(), out.end(), [](const Article& x, const Article& y) { return x.ID < y.ID; });
    return out;
}

// Answers from the view stored by the latest passedArticles call, not from the panel's present
// state.
data::PanelChoice TdmPanelReference::articleChoice() const {
    data::PanelChoice c;
    c.constructionKind = view_.constructionKind;
    c.laminationColour = view_.laminationColour;
    c.laminationCase = view_.laminationCase;
    c.glassIndex = view_.glassIndex;
    c.sealColour = view_.sealColour;
    c.allowedKinds = view_.allowedKinds;
    return c;
}

// The view is stored first, so a call to articleChoice made during filtering already gets the new
// choices. This happens even when the table is closed and the result is empty.
std::vector<Article> TdmPanelReference::passedArticles(const ConstructionPanelView& view) {
    view_ = view;
    dataset::DataSet* ds = dm_.articuls;
    if (!ds || !ds->active())
        return {};
    // Filtering has to come before the version check: a version raised by the filter then causes a
    // fresh read, whereas the reverse order could return the rows of the former filter.
    dm_.filterArticles();
    // The panel filters two or three times per construction with the same choices; the table is
    // read again only when its rows or values changed.
    if (!lastRead_ || lastRead_->table != ds || lastRead_->version != ds->version())
        lastRead_ = ReadArticles{ds, ds->version(), readArticles(*ds)};
    filterDone_ = true;
    return lastRead_->articles;
}

// Reads the table anew on each call; unlike passedArticles it keeps no copy, so repeated use costs
// a full pass and a sort.
std::vector<Article> TdmPanelReference::allArticles() {
    return dm_.articuls1 ? readArticles(*dm_.articuls1) : std::vector<Article>{};
}

std::vector<AdditionalProfileRow> TdmPanelReference::expansionProfileRows() {
    std::vector<AdditionalProfileRow> out;
    const dataset::DataSet* ds = dm_.t_rassh;
    if (!ds || !ds->active())
        return out;
    const dataset::Field& name = ds->fieldByName(QStringLiteral("NAME"));
    const dataset::Field& w = ds->fieldByName(QStringLiteral("W"));
    // ALLIGN and ZDSC are looked up with findField, which gives a null pointer for a missing
    // column; optionalValue then yields an empty value, so Allign becomes 0 and ZDSC an empty
    // text.
    const dataset::Field* allign = ds->findField(QStringLiteral("ALLIGN"));
    const dataset::Field* zdsc = ds->findField(QStringLiteral("ZDSC"));
    for (int r = 0; r < ds->recordCount(); ++r) {
        // The braces fill NAME, W and OPISANIE by position, so reordering the members of
        // AdditionalProfileRow would misplace values here and in specialProfileRows.
        AdditionalProfileRow row{ds->valueAt(r, name).toString(), number(ds->valueAt(r, w)), {}};
        row.Allign = optionalValue(*ds, r, allign).toInt();
        row.ZDSC = optionalValue(*ds, r, zdsc).toString();
        out.push_back(row);
    }
    return out;
}

std::vector<AdditionalProfileRow> TdmPanelReference::specialProfileRows() {
    std::vector<AdditionalProfileRow> out;
    const dataset::DataSet* ds = dm_.t_pricl;
    if (!ds || !ds->active())
        return out;
    const dataset::Field& name = ds->fieldByName(QStringLiteral("NAME"));
    const dataset::Field& w = ds->fieldByName(QStringLiteral("W"));
    const dataset::Field& op = ds->fieldByName(QStringLiteral("OPISANIE"));
    const dataset::Field* zres = ds->findField(QStringLiteral("ZRES"));
    const dataset::Field* rassh = ds->findField(QStringLiteral("RASSH"));
    const dataset::Field* zdsc = ds->findField(QStringLiteral("ZDSC"));
    for (int r = 0; r < ds->recordCount(); ++r) {
        AdditionalProfileRow row{ds->valueAt(r, name).toString(), number(ds->valueAt(r, w)),
                                 ds->valueAt(r, op).toString()};
        row.ZRES = number(optionalValue(*ds, r, zres));
        row.RASSH = optionalValue(*ds, r, rassh).toInt();
        row.ZDSC = optionalValue(*ds, r, zdsc).toString();
        out.push_back(row);
    }
    return out;
}

std::vector<BarMaterial> TdmPanelReference::barMaterials() {
    std::vector<BarMaterial> out;
    const dataset::DataSet* ds = dm_.t_inners;
    if (!ds || !ds->active())
        return out;
    // Here even the name is optional: a table lacking a column still yields one entry per row,
    // with 0 or an empty text in place of the missing value.
    const auto f = [ds](const char* n) { return ds->findField(QString::fromLatin1(n)); };
    const dataset::Field *name = f("NAME"), *w = f("W"), *ztype = f("ZTYPE"), *krest = f("KREST"),
                         *torc = f("TORC"), *duplex = f("DUPLEX"), *dkrest = f("DUPLEXKREST"),
                         *dtorc = f("DUPLEXTORC");
    for (int r = 0; r < ds->recordCount(); ++r) {
        BarMaterial m;
        m.NAME = optionalValue(*ds, r, name).toString();
        m.W = number(optionalValue(*ds, r, w));
        m.ZTYPE = optionalValue(*ds, r, ztype).toInt();
        m.KREST = number(optionalValue(*ds, r, krest));
        m.TORC = number(optionalValue(*ds, r, torc));
        m.DUPLEX = optionalValue(*ds, r, duplex).toInt();
        m.DUPLEXKREST = number(optionalValue(*ds, r, dkrest));
        m.DUPLEXTORC = number(optionalValue(*ds, r, dtorc));
        out.push_back(m);
    }
    return out;
}

std::vector<ComponentCatalogueRow> TdmPanelReference::componentCatalogue() {
    std::vector<ComponentCatalogueRow> out;
    const dataset::DataSet* ds = dm_.kompl;
    if (!ds || !ds->active())
        return out;
    // As with the bar materials, missing columns leave defaults in the row. Numbers go through
    // number(), so a null size or percentage reads as 0.
    const auto f = [ds](const char* n) { return ds->findField(QString::fromLatin1(n)); };
    const dataset::Field *name = f("NAME"), *zdesc = f("ZDESC"), *mat = f("MAT"), *tip = f("TIP"),
                         *maxw = f("MAXW"), *maxl = f("MAXL"), *mont = f("MONT"), *demont = f("DEMONT"),
                         *skssize = f("SKSSIZE"), *skp = f("SKP"), *tn = f("TN"), *wsizes = f("WSIZES"),
                         *defvalues = f("DEFVALUES"), *s1 = f("SNAME1"), *s2 = f("SNAME2"), *s3 = f("SNAME3");
    for (int r = 0; r < ds->recordCount(); ++r) {
        ComponentCatalogueRow c;
        c.NAME = optionalValue(*ds, r, name).toString();
        c.ZDESC = optionalValue(*ds, r, zdesc).toString();
        c.MAT = optionalValue(*ds, r, mat).toString();
        c.TIP = optionalValue(*ds, r, tip).toInt();
        c.MAXW = number(optionalValue(*ds, r, maxw));
        c.MAXL = number(optionalValue(*ds, r, maxl));
        c.MONT = number(optionalValue(*ds, r, mont));
        c.DEMONT = number(optionalValue(*ds, r, demont));
        c.SKSSIZE = optionalValue(*ds, r, skssize).toString();
        c.SKP = optionalValue(*ds, r, skp).toInt();
        c.TN = optionalValue(*ds, r, tn).toInt();
        c.WSIZES = optionalValue(*ds, r, wsizes).toString();
        c.defvalues = optionalValue(*ds, r, defvalues).toString();
        c.SName1 = optionalValue(*ds, r, s1).toString();
        c.SName2 = optionalValue(*ds, r, s2).toString();
        c.SName3 = optionalValue(*ds, r, s3).toString();
        out.push_back(c);
    }
    return out;
}

void TdmPanelReference::refilter() {
    // The hardware sets depend on the profile system; the chosen set stays chosen when it passes.
    if (dataset::DataSet* furn = dm_.furn; furn && furn->active()) {
        // The ID has to be taken before refiltering, which may leave the table on another row.
        const QVariant id = current(furn, QStringLiteral("ID"));
        if (furn->filtered())
            furn->refilter();
        // Moves back to the remembered set only if the current row has changed. If that set no
        // longer passes, locate finds nothing and the choice is whatever row the dataset stands
        // on.
        if (!id.isNull() && !furn->isEmpty() && current(furn, QStringLiteral("ID")) != id)
            furn->locate(QStringLiteral("ID"), id);
    }
    for (dataset::DataSet* ds :
         {dm_.t_rassh, dm_.panetypes, dm_.Utypes, dm_.t_pricl, dm_.kompl, dm_.frst, dm_.scnd})
        if (ds && ds->active() && ds->filtered())
            ds->refilter();
    if (dm_.t_inners && dm_.t_inners->active()) {
        try {
            // Rows with PID 0 belong to all systems. For system 7 the filter reads "PID=0 OR
            // PID=7"; with no system chosen the ID is 0, so just the common rows pass.
            dm_.t_inners->setFilter(QStringLiteral("PID=0 OR PID=") + QString::number(profileSystemId()));
            dm_.t_inners->setFiltered(true);
        } catch (const std::exception&) {
            dm_.t_inners->setFiltered(false); // the bar list stays whole rather than empty
        }
    }
}

QStringList TdmPanelReference::profileSystemNames() const {
    return column(dm_.profsys, QStringLiteral("PROFNAME"));
}

// Converts between the dataset's record numbers, which start at 1, and the panel's rows, which
// start at 0: record 3 is row 2. -1 means no row is current.
int TdmPanelReference::profileSystemRow() const {
    return dm_.profsys && dm_.profsys->active() && !dm_.profsys->isEmpty() ? dm_.profsys->recNo() - 1 : -1;
}

// A row outside the table, such as the -1 of an empty selection, is ignored and the current system
// stays.
void TdmPanelReference::chooseProfileSystemRow(int row) {
    if (dm_.profsys && dm_.profsys->active() && row >= 0 && row < dm_.profsys->recordCount())
        dm_.profsys->setRecNo(row + 1);
}

QStringList TdmPanelReference::hardwareNames() const {
    return column(dm_.furn, QStringLiteral("FURN"));
}

int TdmPanelReference::hardwareRow() const {
    return dm_.furn && dm_.furn->active() && !dm_.furn->isEmpty() ? dm_.furn->recNo() - 1 : -1;
}

void TdmPanelReference::chooseHardwareRow(int row) {
    if (dm_.furn && dm_.furn->active() && row >= 0 && row < dm_.furn->recordCount())
        dm_.furn->setRecNo(row + 1);
}

bool TdmPanelReference::chooseProfileSystemId(int id) {
    return dm_.profsys && dm_.profsys->active() && dm_.profsys->locate(QStringLiteral("ID"), id);
}

// False means either that the table is not open or that no row in it has this ID; a caller
// restoring a saved choice has to handle both.
bool TdmPanelReference::chooseHardwareId(int id) {
    return dm_.furn && dm_.furn->active() && dm_.furn->locate(QStringLiteral("ID"), id);
}

// The flag stops recursion: if the panel's filtering leads back here, the inner call returns at
// once and the outer one finishes the work. It is cleared on an exception too, since otherwise all
// later requests would be ignored. Without an attached panel nothing happens.
void TdmPanelReference::FilterP() {
    if (panel_ && !inFilter_) {
        inFilter_ = true;
        try {
            panel_->FilterP();
        } catch (...) {
            inFilter_ = false;
            throw;
        }
        inFilter_ = false;
    }
}

} // namespace panel
