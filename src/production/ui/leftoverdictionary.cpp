#include "leftoverdictionary.h"

#include "base/prompt.h"
#include "components/ui/dictionarywindow.h"
#include "components/ui/datagrid.h"
#include "data/tdm.h"
#include "production/leftoveredits.h"
#include "platform/dataset/dataset.h"

#include <QCursor>
#include <QMenu>

namespace orders {

QStringList LeftoverSides() {
    return {QStringLiteral("внутренняя"), QStringLiteral("наружная"), QStringLiteral("двухсторонняя"),
            QStringLiteral("ламинация")};
}

namespace {

// Puts the picked colour or side into the current leftover row.
void pickInto(dataset::DataSet& leftovers, const QString& field, const QStringList& choices,
              QWidget* parent) {
    if (choices.isEmpty() || !leftovers.active())
        return;
    QMenu menu(parent);
    for (const QString& c : choices)
        menu.addAction(c);
    const QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (leftovers.state() != dataset::DataSetState::Edit &&
        leftovers.state() != dataset::DataSetState::Insert)
        leftovers.edit();
    leftovers.setValue(field, chosen->text());
    leftovers.post();
}

// The grid's columns as the user knows them; the keys stay hidden.
void labelLeftoverColumns(dataset::DataSet& ds) {
    const std::pair<const char*, const char*> labels[] = {{"ZVALUE", "Длина, мм"}, {"ZQTY", "Кол-во"},
                                                          {"COLORNAME", "Цвет"},   {"SIDENAME", "Тип"},
                                                          {"ZREM", "Примечание"},  {"P_ID", "Профиль"}};
    for (const auto& [name, label] : labels)
        if (dataset::Field* f = ds.findField(QString::fromLatin1(name)))
            f->setDisplayLabel(QString::fromUtf8(label));
    for (const char* key : {"ID", "PID"})
        if (dataset::Field* f = ds.findField(QString::fromLatin1(key)))
            f->setVisible(false);
}

} // namespace

std::optional<long long> PickLeftoverHistory(components::DictionaryServices& services, data::TDM& dm,
                                             base::Prompt& prompt, QWidget* parent) {
    dataset::DataSet* states = dm.OstProfilesHistory;
    dataset::DataSet* rows = dm.OstProfilesProfiles;
    if (!states || !rows)
        return std::nullopt;
    try {
        // The states are saved past the datasets: read them again.
        for (dataset::DataSet* ds : {states, rows}) {
            if (ds->active())
                ds->refresh();
            else
                ds->open();
        }
        labelLeftoverColumns(*rows);
        // The chosen state is the folder, not a saved row: a state saved when the table was empty
        // has no rows to pick and is restored all the same.
        bool accepted = false;
        components::ShowDictionary(services, states, rows, false, nullptr, QString(), {}, false,
                                   QStringLiteral("История остатков"), nullptr, false, parent, true, &accepted);
        if (!accepted || !states->active() || states->isEmpty())
            return std::nullopt;
        return states->fieldByName(QStringLiteral("ID")).value().toLongLong();
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void ShowLeftoverDictionary(components::DictionaryServices& services, data::TDM& dm, base::Prompt& prompt,
                            const std::vector<OptProfileRow>& profiles, const QStringList& colours,
                            QWidget* parent) {
    dataset::DataSet* leftovers = dm.ostprofiles;
    if (!leftovers)
        return;
    try {
        // Changes nobody stored are dropped; the cutting stores its own directly, so the rows are
        // read again.
        if (leftovers->active()) {
            leftovers->cancelUpdates();
            leftovers->refresh();
        } else {
            leftovers->open();
        }
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
        return;
    }

    labelLeftoverColumns(*leftovers);

    // The folders: one per optimised profile, all at the top level.
    dataset::DataSet folders(QStringLiteral("optprofiles"));
    folders.addField(dataset::FieldDef{QStringLiteral("ID"), dataset::FieldType::Integer});
    folders.addField(dataset::FieldDef{QStringLiteral("PID"), dataset::FieldType::Integer});
    folders.addField(dataset::FieldDef{QStringLiteral("NAME"), dataset::FieldType::String});
    folders.createDataSet();
    for (const OptProfileRow& p : profiles)
        folders.appendRecord({p.id, 0, p.name});
    folders.first();
    // A leftover added in the grid belongs to the profile shown, as the data module keys it.
    dataset::DataSet* optProfiles = dm.OptProfiles1;
    folders.afterScroll = [optProfiles](dataset::DataSet& f) {
        if (optProfiles && optProfiles->active() && !f.isEmpty())
            optProfiles->locate(QStringLiteral("ID"), f.fieldByName(QStringLiteral("ID")).value());
    };

    const QStringList sides = LeftoverSides();
    auto edit = [&services, leftovers, &colours, sides] {
        auto* frm = qobject_cast<components::DictionaryWindow*>(services.context.DictFormInstance.data());
        if (!frm)
            return;
        const dataset::Field* f = frm->DBGrid1->SelectedField();
        if (!f)
            return;
        if (f->name().compare(QStringLiteral("COLORNAME"), Qt::CaseInsensitive) == 0)
            pickInto(*leftovers, f->name(), colours, frm);
        else if (f->name().compare(QStringLiteral("SIDENAME"), Qt::CaseInsensitive) == 0)
            pickInto(*leftovers, f->name(), sides, frm);
    };
    try {
        // Each profile's folder lists its own leftovers from the start: listed under the first
        // folder, every leftover looked like one of the first profile.
        components::ShowDictionary(services, &folders, leftovers, true, nullptr,
                                   QStringLiteral("ostprofiles"), edit, false, QStringLiteral("Остатки"),
                                   nullptr, false, parent, true);
        StoreLeftoverEdits(*leftovers, prompt, profiles);
    } catch (const std::exception& e) {
        prompt.error(QString::fromUtf8(e.what()));
    }
}

} // namespace orders
