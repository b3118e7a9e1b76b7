#include "panel/tdmpanelreference.h"

#include <algorithm>
#include <exception>

namespace panel {

namespace {

QStringList column(const dataset::DataSet* ds, const QString& field) {
    QStringList out;
    if (!ds || !ds->active())
        return out;
    const dataset::Field& f = ds->fieldByName(field);
    for (int r = 0; r < ds->recordCount(); ++r)
        out << ds->valueAt(r, f).toString();
    return out;
}

QVariant current(const dataset::DataSet* ds, const QString& field) {
    if (!ds || !ds->active() || ds->isEmpty())
        return {};
    return ds->value(field);
}

double number(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

TdmPanelReference::TdmPanelReference(data::TDM& dm) : dm_(dm) {}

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
QStringList TdmPanelReference::glazingTypeNames() const {
    return column(dm_.panetypes, QStringLiteral("NAME"));
}
QStringList TdmPanelReference::sealColourNames() const {
    return column(dm_.Utypes, QStringLiteral("NAME"));
}
QStringList TdmPanelReference::overlayColourNames() const {
    return column(dm_.FDecors, QStringLiteral("NAME"));
}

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
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->valueAt(r, name).toString().compare(colourName, Qt::CaseInsensitive) == 0)
            return ds->valueAt(r, value).toInt() == 1;
    return false;
}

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

std::vector<Article> TdmPanelReference::passedArticles(const ConstructionPanelView& view) {
    view_ = view;
    dataset::DataSet* ds = dm_.articuls;
    if (!ds || !ds->active())
        return {};
    ds->setFilter(QString());
    ds->setFiltered(false);
    ds->setFiltered(true);
    ds->refilter();
    std::vector<Article> out = readArticles(*ds);
    filterDone_ = true;
    return out;
}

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
    for (int r = 0; r < ds->recordCount(); ++r)
        out.push_back({ds->valueAt(r, name).toString(), number(ds->valueAt(r, w)), {}});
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
    for (int r = 0; r < ds->recordCount(); ++r)
        out.push_back(
            {ds->valueAt(r, name).toString(), number(ds->valueAt(r, w)), ds->valueAt(r, op).toString()});
    return out;
}

void TdmPanelReference::refilter() {
    for (dataset::DataSet* ds :
         {dm_.t_rassh, dm_.panetypes, dm_.Utypes, dm_.t_pricl, dm_.kompl, dm_.frst, dm_.scnd})
        if (ds && ds->active() && ds->filtered())
            ds->refilter();
    if (dm_.t_inners && dm_.t_inners->active()) {
        try {
            dm_.t_inners->setFilter(QStringLiteral("PID=0 OR PID=") + QString::number(profileSystemId()));
            dm_.t_inners->setFiltered(true);
        } catch (const std::exception&) {
            dm_.t_inners->setFiltered(false); // the bar list stays whole rather than empty
        }
    }
}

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
