/*
 * Reads the whole MODELI table into a sorted list, derives from it the filtered list that callers
 * see, and keeps a cursor into that second list. The cursor is a plain index, so whatever rebuilds
 * the visible list first notes the current row's ID and then looks it up again. Renaming, deleting
 * and purging write to the database, commit and then reread everything instead of patching the
 * lists in memory. Nothing is loaded on construction, so the lists stay empty until the first
 * refresh. Loading by name searches the visible rows first and falls back on a generator passed in
 * by the caller.
 */
#include "catalogue/modelcatalogue.h"

#include "catalogue/modelgenerator.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <algorithm>

namespace catalogue {

namespace {

// A NULL column reads as 0, so rows with unset fields still load.
int intOf(const QVariant& v) {
    return v.isNull() ? 0 : v.toInt();
}
double realOf(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

const QString kStandardPrefixes[] = {QStringLiteral("1F"), QStringLiteral("1O"), QStringLiteral("1P"),
                                     QStringLiteral("1D")};

// A generated model is named by its configuration text; a user's model that only starts like one
// ("1FASAD") is the user's work and stays.
bool isStandardName(const QString& name) {
    return std::any_of(std::begin(kStandardPrefixes), std::end(kStandardPrefixes),
                       [&](const QString& p) { return name.startsWith(p); }) &&
           ParseModelConfiguration(name).has_value();
}

} // namespace

// Ignores letter case, so "1pol" and "1POL" compare as equal; callers that need a strict order
// must add a tie-break of their own.
bool catalogueNameLess(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

bool CatalogueFilter::accepts(const ModelRow& row) const {
    bool ok = true;
    // A name filter with empty text lets every name through, yet it still counts as active and so
    // blocks generation in resolveLoad.
    if (nameOn && !nameText.isEmpty()) {
        // Unlike the searches by name, the filter respects letter case: "1p" does not match
        // "1POL".
        ok = nameMode == NameMode::Contains ? row.NAME.contains(nameText, Qt::CaseSensitive)
                                            : row.NAME.startsWith(nameText, Qt::CaseSensitive);
    }
    if (sashOn)
        ok = ok && row.COLSTV == sashCount;
    return ok;
}

ModelCatalogue::ModelCatalogue(data::TRMSRV& server) : server_(server) {}

void ModelCatalogue::refresh() {
    std::optional<int> keep;
    // The ID is taken before the lists are rebuilt, since the pointer refers to an element of
    // visible_ and dies with it.
    if (const ModelRow* r = current())
        keep = r->ID;
    all_.clear();
    fb::Statement s(server_.transaction(data::DbModels),
                    QStringLiteral("select ID, NAME, TIP, COLSTV, TYP, ZRIGHT, ZLEFT from MODELI"));
    s.execute();
    while (s.next()) {
        ModelRow r;
        r.ID = intOf(s.value(0));
        r.NAME = s.value(1).toString();
        r.TIP = intOf(s.value(2));
        r.COLSTV = intOf(s.value(3));
        r.TYP = intOf(s.value(4));
        r.ZRIGHT = intOf(s.value(5));
        r.ZLEFT = intOf(s.value(6));
        all_.push_back(std::move(r));
    }
    // Names that differ only in letter case are ordered by ID, so their order stays the same from
    // one reread to the next.
    std::stable_sort(all_.begin(), all_.end(), [](const ModelRow& a, const ModelRow& b) {
        if (catalogueNameLess(a.NAME, b.NAME))
            return true;
        if (catalogueNameLess(b.NAME, a.NAME))
            return false;
        return a.ID < b.ID;
    });
    applyFilter(keep);
}

// The pointer is valid only until visible_ is next rebuilt; copy what is needed before a refresh
// or a filter change.
const ModelRow* ModelCatalogue::current() const {
    return current_ >= 0 && current_ < int(visible_.size()) ? &visible_[size_t(current_)] : nullptr;
}

// Out-of-range indexes are clamped: with three rows, 7 becomes 2 and -4 becomes 0. An empty list
// gives -1.
void ModelCatalogue::setCurrentIndex(int index) {
    if (visible_.empty())
        current_ = -1;
    else
        current_ = std::clamp(index, 0, int(visible_.size()) - 1);
}

void ModelCatalogue::setFilter(const CatalogueFilter& filter) {
    std::optional<int> keep;
    if (const ModelRow* r = current())
        keep = r->ID;
    filter_ = filter;
    applyFilter(keep);
}

void ModelCatalogue::applyFilter(std::optional<int> keepId) {
    visible_.clear();
    for (const ModelRow& r : all_)
        if (filter_.accepts(r))
            visible_.push_back(r);
    // The first row is the fallback when there is no ID to keep or its row no longer passes the
    // filter.
    current_ = visible_.empty() ? -1 : 0;
    if (keepId) {
        for (size_t i = 0; i < visible_.size(); ++i)
            if (visible_[i].ID == *keepId)
                current_ = int(i);
    }
}

void ModelCatalogue::findNearest(const QString& text) {
    if (visible_.empty())
        return;
    // The first name not less than the text is the nearest one only because visible_ keeps the
    // sorted order of all_.
    const auto it = std::find_if(visible_.begin(), visible_.end(),
                                 [&](const ModelRow& r) { return !catalogueNameLess(r.NAME, text); });
    // Past the last name the cursor stands on the last row.
    current_ = it == visible_.end() ? int(visible_.size()) - 1 : int(it - visible_.begin());
}

bool ModelCatalogue::locate(const QString& name) {
    for (size_t i = 0; i < visible_.size(); ++i) {
        if (visible_[i].NAME.compare(name, Qt::CaseInsensitive) == 0) {
            current_ = int(i);
            return true;
        }
    }
    return false;
}

// Queries by model ID alone, so it also works for a model the filter hides; the order by ID keeps
// the sequence of rows fixed.
std::vector<geometry::CatalogueLine> ModelCatalogue::lines(int modelId) const {
    std::vector<geometry::CatalogueLine> out;
    fb::Statement s(server_.transaction(data::DbModels),
                    QStringLiteral("select X1, Y1, X2, Y2, R from LINII where PARENTID = ? order by ID"));
    s.bind(0, modelId);
    s.execute();
    while (s.next())
        out.push_back({realOf(s.value(0)), realOf(s.value(1)), realOf(s.value(2)), realOf(s.value(3)),
                       realOf(s.value(4))});
    return out;
}

std::vector<geometry::CatalogueMark> ModelCatalogue::marks(int modelId) const {
    std::vector<geometry::CatalogueMark> out;
    fb::Statement s(server_.transaction(data::DbModels),
                    QStringLiteral("select XL, YL, XR, YR, TIP from UGOLS where PARENTID = ? order by ID"));
    s.bind(0, modelId);
    s.execute();
    while (s.next())
        out.push_back(
            {intOf(s.value(0)), intOf(s.value(1)), intOf(s.value(2)), intOf(s.value(3)), intOf(s.value(4))});
    return out;
}

// An empty text returns with neither a model nor an error, so callers must test modelId as well as
// error.
LoadDecision ModelCatalogue::resolveLoad(const QString& text, const Generator& generate) {
    LoadDecision d;
    if (text.isEmpty())
        return d;
    const int remembered = current_;
    if (!locate(text)) {
        // With a filter on, a failed search does not prove that the model is absent, as it may
        // only be hidden; generation is therefore refused.
        if (filtered()) {
            d.error =
                QStringLiteral("Для автоматического создания типовой модели необходимо выключить фильтр!");
            return d;
        }
        current_ = remembered;
        if (!generate || !generate(text)) {
            d.error = QStringLiteral("Неверная конфигурация для создания типовой модели!");
            return d;
        }
        d.generated = true;
        // The generator stores its model in the database, so the lists must be reread before the
        // new name can be found.
        refresh();
        if (!locate(text)) {
            d.error = QStringLiteral("Ошибка выбора модели!");
            return d;
        }
    }
    const ModelRow* r = current();
    if (!r || r->NAME.isEmpty()) {
        d.error = QStringLiteral("Ошибка выбора модели!");
        return d;
    }
    d.modelId = r->ID;
    return d;
}

bool ModelCatalogue::renameCurrent(const QString& name) {
    const ModelRow* r = current();
    if (!r || name.isEmpty())
        return false;
    // Checks all_ rather than the visible rows, so a name held by a hidden model is refused too.
    // Skipping the model's own ID allows a change of letter case alone.
    for (const ModelRow& other : all_)
        if (other.ID != r->ID && other.NAME.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    fb::Statement s(server_.transaction(data::DbModels),
                    QStringLiteral("update MODELI set NAME = ? where ID = ?"));
    s.bind(0, name);
    s.bind(1, r->ID);
    s.execute();
    commit();
    refresh();
    return true;
}

void ModelCatalogue::deleteCurrent() {
    const ModelRow* r = current();
    if (!r)
        return;
    // Both values are copied because the refresh below replaces the row and moves the cursor.
    const int id = r->ID;
    const int index = current_;
    {
        fb::Statement s(server_.transaction(data::DbModels),
                        QStringLiteral("delete from MODELI where ID = ?"));
        s.bind(0, id);
        s.execute();
    }
    // Runs before the commit, so the model and its line and corner rows go in one transaction.
    DeleteParents(id);
    commit();
    // Clearing the cursor leaves refresh no ID to look for. The old index is then clamped:
    // deleting the last of three rows (index 2) puts the cursor on index 1.
    current_ = -1;
    refresh();
    // The cursor moves to the row that followed the deleted one.
    setCurrentIndex(index);
}

// Does not commit; the caller has to, as deleteCurrent and purgeStandardModels do.
void ModelCatalogue::DeleteParents(int modelId) {
    fb::Transaction& tr = server_.transaction(data::DbModels);
    for (const char* sql : {"delete from LINII where PARENTID = ?", "delete from UGOLS where PARENTID = ?"}) {
        fb::Statement s(tr, QString::fromLatin1(sql));
        s.bind(0, modelId);
        s.execute();
    }
}

int ModelCatalogue::purgeStandardModels() {
    fb::Transaction& tr = server_.transaction(data::DbModels);
    int deleted = 0;
    // Goes through all_, so standard models hidden by the filter are deleted as well.
    for (const ModelRow& r : all_) {
        if (!isStandardName(r.NAME))
            continue;
        fb::Statement s(tr, QStringLiteral("delete from MODELI where ID = ?"));
        s.bind(0, r.ID);
        s.execute();
        DeleteParents(r.ID);
        ++deleted;
    }
    // Sweeps up rows whose model was already gone before this call; they do not add to the
    // returned count.
    for (const char* sql : {"delete from LINII where PARENTID not in (select ID from MODELI)",
                            "delete from UGOLS where PARENTID not in (select ID from MODELI)"}) {
        fb::Statement s(tr, QString::fromLatin1(sql));
        s.execute();
    }
    commit();
    refresh();
    return deleted;
}

void ModelCatalogue::commit() {
    try {
        // A retaining commit keeps the transaction open for the statements that follow. If it
        // fails, the changes are rolled back and the error passes on, so the caller's refresh is
        // skipped and the lists keep their earlier rows.
        server_.transaction(data::DbModels).commitRetaining();
    } catch (const fb::EDatabaseError&) {
        server_.transaction(data::DbModels).rollback();
        throw;
    }
}

} // namespace catalogue
