/*
 * Moves column order, widths and the index order between a grid's columns and two stores. A load
 * reads the registry first and the override text second, so the text wins where both name a
 * column; a save writes the resulting columns to the registry alone. Both stores identify a column
 * by its field name, so an entry finds its column wherever that column now stands. Column moves go
 * through one helper, which shifts the dataset field along with the column.
 */
#include "gridlayout.h"

#include "platform/text/text.h"

#include <QDir>
#include <QFile>
#include <climits>

Q_LOGGING_CATEGORY(lcComponents, "ramoset.components")

namespace components {

namespace {

QString profileOf(const GridLayoutContext& ctx) {
    return ctx.profile ? ctx.profile() : QStringLiteral("-1");
}

// Moves the column and the field it shows to index i.
void moveColumnTo(TDBGridColumns& columns, int from, int to) {
    TKColumn* c = columns.GetColumn(from);
    if (!c)
        return;
    // The name is taken before the field moves: that move may already reorder the columns, and
    // then "from" can point at a different one.
    const QString name = c->FieldName();
    if (dataset::Field* f = c->GetField())
        c->dataSet()->moveField(*f, to);
    // Default columns follow the field order by themselves; find the column again.
    const int now = columns.indexOfField(name);
    columns.move(now >= 0 ? now : from, to);
}

} // namespace

QString gridLayoutKey(const QString& programName, const QString& formName, const QString& gridName,
                      const QString& profile) {
    return QStringLiteral("\\Software\\K\\Vov\\") + programName + u'\\' + formName + u'\\' + gridName +
           u'\\' + profile;
}

QString gridLayoutOverrideFile(const QString& formName, const QString& gridName) {
    return formName + u'_' + gridName + QStringLiteral(".ini");
}

std::optional<LayoutOverrideLine> parseLayoutOverrideLine(const QString& line) {
    if (line.startsWith(QStringLiteral("//")))
        return std::nullopt;
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        return LayoutOverrideLine{line, std::nullopt};
    LayoutOverrideLine l{line.left(comma), std::nullopt};
    // "NAME, 120" gives the name NAME and the width 120, "NAME,abc" only the name. The range test
    // keeps the cast to int from cutting a larger number. Only the width is trimmed, so a space
    // before the comma stays part of the name.
    if (const auto w = text::parseInteger(line.mid(comma + 1).trimmed()); w && *w >= INT_MIN && *w <= INT_MAX)
        l.width = int(*w);
    return l;
}

void GridLayout::loadFromRegistry(settings::Registry& reg, const QString& key, TDBGridColumns& columns) {
    try {
        if (!reg.keyExists(key))
            return;
        // Positions are filled from left to right. With columns A, B and stored P values A=1, B=0,
        // step 0 finds B at index 1 and moves it to 0, then step 1 finds A already at 1. A
        // position that no column holds changes nothing, and of two columns with the same position
        // the first one found is taken.
        const int n = columns.count();
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < columns.count(); ++j) {
                const auto p = reg.readInteger(key, u'P' + columns.GetColumn(j)->FieldName());
                if (p && *p == i) {
                    moveColumnTo(columns, j, i);
                    break;
                }
            }
        }
        for (int i = 0; i < columns.count(); ++i) {
            TKColumn* c = columns.GetColumn(i);
            if (const auto w = reg.readInteger(key, u'W' + c->FieldName()))
                c->SetWidth(*w);
        }
        dataset::DataSet* ds = columns.dataSet();
        if (!ds || !ds->active())
            return;
        // Keep the current record across the index change.
        const dataset::Field* id = ds->findField(QStringLiteral("id"));
        // Copied as text now, because the field's value follows the current record and the index
        // change may move that.
        const QString idText = id ? id->asString() : QString();
        // With no stored index an empty one is set, so an index already in force does not survive
        // the load.
        ds->setIndexFieldNames(reg.readString(key, QStringLiteral("Index")).value_or(QString()));
        if (id)
            ds->locate(id->name(), idText);
    } catch (const std::exception& e) {
        qCDebug(lcComponents) << "grid layout not fully loaded from" << key << e.what();
    }
}

void GridLayout::applyOverride(const QString& filePath, TDBGridColumns& columns) {
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    applyOverrideText(file.readAll(), columns, filePath);
}

void GridLayout::applyOverrideText(const QByteArray& bytes, TDBGridColumns& columns, const QString& filePath) {
    try {
        // Counts matched columns, not lines: for columns A, B the lines "B", "X", "A" put B at 0,
        // skip X and put A at 1.
        int counter = -1;
        for (const QByteArray& raw : bytes.split('\n')) {
            QString line = text::fromCp1251(raw);
            while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                line.chop(1);
            const auto l = parseLayoutOverrideLine(line);
            if (!l)
                continue;
            for (int j = 0; j < columns.count(); ++j) {
                TKColumn* c = columns.GetColumn(j);
                if (c->FieldName().toUpper() != l->name.toUpper())
                    continue;
                ++counter;
                moveColumnTo(columns, j, counter);
                // The width is set after the move, so the column is looked up at its new place.
                // The limit keeps the index in range when repeated names drive the counter past
                // the last column.
                if (l->width)
                    columns.GetColumn(std::min(counter, columns.count() - 1))->SetWidth(*l->width);
            }
        }
    } catch (const std::exception& e) {
        qCDebug(lcComponents) << "layout file" << filePath << "not fully applied:" << e.what();
    }
}

void GridLayout::saveToRegistry(settings::Registry& reg, const QString& key, const TDBGridColumns& columns) {
    try {
        for (int i = 0; i < columns.count(); ++i) {
            const TKColumn* c = columns.GetColumn(i);
            // The prefixes W and P must stay the same as in loadFromRegistry, which looks the
            // values up by them.
            reg.writeInteger(key, u'W' + c->FieldName(), c->Width());
            reg.writeInteger(key, u'P' + c->FieldName(), i);
        }
        if (const dataset::DataSet* ds = columns.dataSet())
            reg.writeString(key, QStringLiteral("Index"), ds->indexFieldNames());
        if (!reg.flush())
            qCDebug(lcComponents) << "grid layout not stored under" << key;
    } catch (const std::exception& e) {
        qCDebug(lcComponents) << "grid layout not stored under" << key << e.what();
    }
}

void GridLayout::load(const GridLayoutContext& ctx, TDBGridColumns& columns) {
    if (ctx.registry)
        loadFromRegistry(*ctx.registry, gridLayoutKey(ctx.programName, formName_, gridName_, profileOf(ctx)),
                         columns);
    applyOverride(QDir(ctx.currentFolder).filePath(gridLayoutOverrideFile(formName_, gridName_)), columns);
    loaded_ = true;
}

void GridLayout::save(const GridLayoutContext& ctx, const TDBGridColumns& columns) const {
    // Before a load the columns do not yet reflect the stored layout, and saving them would
    // overwrite it.
    if (!loaded_ || !ctx.registry)
        return;
    saveToRegistry(*ctx.registry, gridLayoutKey(ctx.programName, formName_, gridName_, profileOf(ctx)),
                   columns);
}

} // namespace components
