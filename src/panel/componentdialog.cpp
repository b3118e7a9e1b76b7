/*
 * Turns a catalogue row into the starting state of the component dialog, and the dialog's final
 * state into a construction row. PrepareComponentDialog sets limits, labels and visibility first,
 * then the allowed widths, then the defaults, because a default width selects an entry of the
 * width list already built. ComponentRowFrom reads the same visibility flags back, so a value left
 * in a hidden field does not reach the row. PlacedComponentRow does without this dialog state for
 * components tied to one sash or pane. Numbers held as text go through integerOf, which treats
 * unreadable text as absent.
 */
#include "panel/componentdialog.h"

#include "platform/text/text.h"

#include <cmath>

namespace panel {

namespace {

std::optional<int> integerOf(const QString& s) {
    const auto v = text::parseInteger(s.trimmed());
    // The range is checked before the narrowing, so a number too large for int counts as no number
    // instead of wrapping.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return std::nullopt;
    return int(*v);
}

} // namespace

bool placedOnSashOrPane(int tip) {
    return tip == 3 || tip == 4 || tip == 5 || tip == 6 || tip == 9;
}

AllowedWidths ParseAllowedWidths(const QString& wsizes) {
    AllowedWidths out;
    QString s = wsizes + QLatin1Char(',');
    s.remove(QLatin1Char(' '));
    const QStringList parts = s.split(QLatin1Char(','));
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        // The search starts at index 1 so that a leading minus stays part of the number: "-5" is a
        // single width, not a range.
        const int dash = int(part.indexOf(QLatin1Char('-'), 1));
        const int star = int(part.indexOf(QLatin1Char('*')));
        if (dash < 0 || star < 0) {
            if (const auto w = integerOf(part))
                out.widths.push_back(*w);
            continue;
        }
        const auto first = integerOf(part.left(dash));
        const auto last = integerOf(part.mid(dash + 1, star - dash - 1));
        const auto step = integerOf(part.mid(star + 1));
        if (!first || !last || !step)
            continue;
        // Such a step would never carry w past the last width. Widths already read from earlier
        // parts are dropped as well.
        if (*step <= 0) {
            out.widths.clear();
            out.error = QStringLiteral("Неверный шаг ширины в списке размеров комплектующей: ") + part;
            return out;
        }
        // w is wider than int so that adding the step near the int limit cannot overflow.
        // "700-900*100" gives 700, 800 and 900; a first width above the last gives none.
        for (long long w = *first; w <= *last; w += *step) {
            if (int(out.widths.size()) >= kMaxAllowedWidths) {
                out.widths.clear();
                out.error = QStringLiteral("Слишком много размеров в списке ширин комплектующей (более %1).")
                                .arg(kMaxAllowedWidths);
                return out;
            }
            out.widths.push_back(int(w));
        }
    }
    // Single widths are appended without a check of their own, so the total is checked once more
    // here.
    if (int(out.widths.size()) > kMaxAllowedWidths) {
        out.widths.clear();
        out.error = QStringLiteral("Слишком много размеров в списке ширин комплектующей (более %1).")
                        .arg(kMaxAllowedWidths);
    }
    return out;
}

// "1200-600--2" gives length 1200, width 600, no depth and count 2. The dash is the separator, so
// a negative default cannot be written.
std::array<std::optional<int>, 4> ParseDefaultValues(const QString& defvalues) {
    std::array<std::optional<int>, 4> out;
    const QStringList parts = (defvalues + QLatin1Char('-')).split(QLatin1Char('-'));
    for (std::size_t i = 0; i < out.size() && i < std::size_t(parts.size()); ++i)
        out[i] = integerOf(parts[qsizetype(i)]);
    return out;
}

// The state is already partly filled when a width list is refused, so the caller has to discard it
// then.
std::optional<QString> PrepareComponentDialog(ComponentDialogState& d, const ComponentCatalogueRow& row,
                                              int defaultLength) {
    d.itemText = row.NAME;
    d.lengthMax = int(row.MAXL);
    d.lengthVisible = row.MAXL > 0;
    if (!row.SName1.isEmpty())
        d.lengthLabel = row.SName1;
    if (!row.SName2.isEmpty())
        d.widthLabel = row.SName2;
    if (!row.SName3.isEmpty())
        d.depthLabel = row.SName3;
    d.length = std::max(0, defaultLength);
    d.widthVisible = row.MAXW > 0;
    if (row.MAXW > 0)
        d.widthMax = int(row.MAXW);
    if (const auto depth = integerOf(row.SKSSIZE)) {
        d.depthVisible = *depth > 0;
        if (*depth > 0)
            d.depthMax = *depth;
        d.dataPanelVisible = row.TIP == 2 && *depth == -1;
    }
    // This overrides the visibility derived from the limits above. A width list is not affected,
    // since widthListVisible looks at the items alone.
    if (row.TIP != 1 && row.TIP != 8) {
        d.lengthVisible = false;
        d.widthVisible = false;
    }
    d.chooseButtonVisible = row.TIP == 7 || row.TIP == 8;
    d.chooseTag = row.TIP == 8 ? 1 : 0;

    const AllowedWidths widths = ParseAllowedWidths(row.WSIZES);
    if (!widths.error.isEmpty())
        return widths.error;
    d.widthItems.clear();
    for (int w : widths.widths)
        d.widthItems << QString::number(w);
    d.widthItem = d.widthItems.isEmpty() ? -1 : 0;

    const auto defaults = ParseDefaultValues(row.defvalues);
    if (defaults[0])
        d.length = *defaults[0];
    // A default missing from the width list leaves the first item selected.
    if (defaults[1]) {
        d.width = *defaults[1];
        const int i = int(d.widthItems.indexOf(QString::number(*defaults[1])));
        if (i >= 0)
            d.widthItem = i;
    }
    if (defaults[2])
        d.depth = *defaults[2];
    if (defaults[3])
        d.count = *defaults[3];
    // The cap comes last because the construction's width and the catalogue default can both
    // exceed it: 3000 with MAXL 2500 becomes 2500.
    if (d.lengthMax > 0)
        d.length = std::min(d.length, d.lengthMax);
    return std::nullopt;
}

AccessoryRow ComponentRowFrom(const ComponentDialogState& d, const ComponentCatalogueRow& row) {
    AccessoryRow r;
    r.NAME = row.TIP == 7 || row.TIP == 8 ? d.itemText : row.NAME;
    if (row.TIP == 8)
        r.ZDESC = d.itemText;
    if (d.lengthVisible)
        r.PAR1 = d.length;
    if (d.widthListVisible())
        r.PAR2 = integerOf(d.widthItems.value(d.widthItem)).value_or(0);
    else if (d.widthVisible)
        r.PAR2 = d.width;
    if (d.depthVisible)
        r.PAR3 = d.depth;
    // Must follow the width handling, since a negative MAXL replaces whatever PAR2 took from the
    // dialog.
    if (row.MAXL < 0)
        r.PAR2 = int(row.MAXL);
    r.COL = d.count;
    r.TIP = row.TIP;
    if (r.MAT.isEmpty())
        r.MAT = row.MAT;
    if (r.ZDESC.isEmpty())
        r.ZDESC = row.ZDESC;
    r.MONT = row.MONT;
    r.DEMONT = row.DEMONT;
    r.SKSSIZE = row.SKSSIZE;
    r.SKP = row.SKP;
    r.TN = row.TN;
    return r;
}

// PAR1 carries the number of the sash or pane here, not a length, and the count is fixed at 1.
AccessoryRow PlacedComponentRow(const ComponentCatalogueRow& row, int place, std::optional<int> extra) {
    AccessoryRow r;
    r.NAME = row.NAME;
    r.PAR1 = place;
    if (extra)
        r.PAR2 = *extra;
    r.COL = 1;
    r.TIP = row.TIP;
    r.MAT = row.MAT;
    r.ZDESC = row.ZDESC;
    r.DEMONT = row.DEMONT;
    r.MONT = row.MONT;
    r.SKSSIZE = row.SKSSIZE;
    r.SKP = row.SKP;
    r.TN = row.TN;
    return r;
}

bool placementExtraVisible(const ComponentCatalogueRow& row) {
    const auto v = integerOf(row.SKSSIZE);
    // 12 and 112 both have 1 as their tens digit and show the field; 21 does not.
    return v && (*v / 10) % 10 == 1;
}

} // namespace panel
