#include "ordermarking.h"

#include "base/prompt.h"
#include "browsercommon.h"
#include "data/tdm.h"
#include "platform/text/text.h"

namespace orders {

void TMrkState::BitBtn3Click(const QString& input) {
    QString t = input + u',';
    t.remove(u' ');
    while (t.contains(QStringLiteral(",,")))
        t.replace(QStringLiteral(",,"), QStringLiteral(","));
    QStringList pieces = t.split(u',');
    pieces.removeLast(); // after the closing comma
    lines << pieces;
}

void TMrkState::BitBtn2Click() {
    if (prompt_.question(QStringLiteral("Очистить список заказов?")))
        lines.clear();
}

void TMrkState::BitBtn4Click(data::TDM& dm, components::TBookmarkList& selection, bool appendMode) {
    dataset::DataSet& o = *dm.offers;
    const DataChangeDetached detached(o, [&dm] { dm.ds_offersDataChange(); });
    if (!appendMode)
        selection.Clear();
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        // Numbers are whole; a line that is not one matches no order.
        const std::optional<long long> number = text::parseInteger(line);
        if (number && o.locate(QStringLiteral("NONAKL"), *number))
            selection.SetCurrentRowSelected(true);
        else
            prompt_.warning(QStringLiteral("Заказ №") + line + QStringLiteral(" не найден!"));
    }
}

} // namespace orders
