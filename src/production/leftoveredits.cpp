#include "leftoveredits.h"

#include "base/prompt.h"
#include "leftoverstore.h"
#include "platform/dataset/dataset.h"

#include <QStringList>

namespace orders {

namespace {

// A field's whole number; an empty value counts as none (0).
long long wholeOf(const dataset::Field* f) {
    return f && !f->isNull() ? f->value().toLongLong() : 0;
}

QString typedOf(const dataset::Field* f) {
    return f && !f->isNull() ? f->value().toString() : QStringLiteral("не указано");
}

QString profileName(const std::vector<OptProfileRow>& profiles, const dataset::Field* pid) {
    const long long id = wholeOf(pid);
    for (const OptProfileRow& p : profiles)
        if (p.id == id)
            return p.name;
    return QStringLiteral("профиль %1").arg(id);
}

} // namespace

int StoreLeftoverEdits(dataset::DataSet& ds, base::Prompt& prompt,
                       const std::vector<OptProfileRow>& profiles) {
    if (!ds.active())
        return 0;
    const dataset::Field* length = ds.findField(QStringLiteral("ZVALUE"));
    const dataset::Field* bars = ds.findField(QStringLiteral("ZQTY"));
    const dataset::Field* pid = ds.findField(QStringLiteral("PID"));

    // A row added and left empty is nothing the user meant to keep; one with a length is posted so
    // that it is checked with the others.
    if (ds.state() == dataset::DataSetState::Edit || ds.state() == dataset::DataSetState::Insert) {
        if (length && !length->isNull())
            ds.post();
        else
            ds.cancel();
    }

    // Every row is looked at, also those a filter hides.
    QStringList leftOut;
    {
        const bool wasFiltered = ds.filtered();
        const auto at = ds.bookmark();
        ds.disableControls();
        struct Restore {
            dataset::DataSet& ds;
            bool wasFiltered;
            std::optional<dataset::Bookmark> at;
            ~Restore() {
                if (wasFiltered)
                    ds.setFiltered(true);
                if (!(at && ds.bookmarkValid(*at) && ds.gotoBookmark(*at)))
                    ds.first();
                ds.enableControls();
            }
        } restore{ds, wasFiltered, at};
        if (wasFiltered)
            ds.setFiltered(false);

        std::vector<dataset::Bookmark> refused;
        for (ds.first(); !ds.eof(); ds.next()) {
            const dataset::UpdateStatus status = ds.updateStatus();
            if (status != dataset::UpdateStatus::Inserted && status != dataset::UpdateStatus::Modified)
                continue;
            if (LeftoverStorable(wholeOf(length), wholeOf(bars)))
                continue;
            if (const auto b = ds.bookmark())
                refused.push_back(*b);
            leftOut << QStringLiteral("%1: длина %2, кол-во %3")
                           .arg(profileName(profiles, pid), typedOf(length), typedOf(bars));
        }
        for (dataset::Bookmark b : refused)
            if (ds.gotoBookmark(b))
                ds.revertRecord();
    }

    if (ds.applyUpdates() > 0) {
        QStringList messages;
        for (const dataset::ReconcileError& e : ds.lastApplyErrors())
            messages << e.message;
        prompt.error(QStringLiteral("Не все изменения остатков сохранены:\n") + messages.join(u'\n'));
    }
    if (!leftOut.isEmpty())
        prompt.warning(QStringLiteral("Остатки с длиной или количеством не больше нуля не сохранены:\n") +
                       leftOut.join(u'\n'));
    return int(leftOut.size());
}

} // namespace orders
