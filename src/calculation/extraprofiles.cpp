// Expansion and special profiles on the outer sides: cut lengths with the corner additions where
// profiles of perpendicular sides meet, one cut-list row per profile.
#include "calculation/glazing.h"
#include "calculation/calculationrun.h"

#include <cmath>

namespace calc {

using namespace geometry;

namespace {

bool horizontal(const panel::ProfileRecord& r) {
    return cmp(r.Y1, r.Y2);
}
bool vertical(const panel::ProfileRecord& r) {
    return cmp(r.X1, r.X2);
}

} // namespace

// Sets the length of each layer in three passes: base length, widths summed per direction, then
// corner additions. The lengths are assigned afresh and the sums are local, so a second call does
// not add the corners twice.
void DrawRasExecute(CalculationRun& f) {
    const double scale = f.model.ModelScale;
    // A typed length replaces the measured one outright. Otherwise the drawn distance is scaled to
    // real size, and only special profiles get their layer's own addition.
    auto lengths = [scale](std::vector<panel::ProfileRecord>& records, bool special) {
        for (panel::ProfileRecord& r : records) {
            if (!r.inUse)
                continue;
            for (panel::ProfileLayer& layer : r.layers)
                layer.length = r.typedLength != 0 ? r.typedLength
                                                  : std::hypot(r.X1 - r.X2, r.Y1 - r.Y2) * scale +
                                                        (special ? layer.addition : 0);
        }
    };
    lengths(f.choices.expansionProfiles, false);
    lengths(f.choices.specialProfiles, true);

    // Total widths of the horizontal (H) and vertical (V) profiles, kept separately for each layer
    // position and taken over both lists. Slanted profiles count in neither. The sums must be
    // complete before the next loop uses them.
    std::array<double, 3> H{}, V{};
    for (const auto* records : {&f.choices.expansionProfiles, &f.choices.specialProfiles})
        for (const panel::ProfileRecord& r : *records) {
            // A typed length is no reason to skip here: such a profile still takes up width that
            // its neighbours have to cover.
            if (!r.inUse)
                continue;
            for (std::size_t j = 0; j < 3; ++j) {
                if (r.layers[j].article.isEmpty())
                    continue;
                if (horizontal(r))
                    H[j] += r.layers[j].width;
                else if (vertical(r))
                    V[j] += r.layers[j].width;
            }
        }
    for (auto* records : {&f.choices.expansionProfiles, &f.choices.specialProfiles})
        for (panel::ProfileRecord& r : *records) {
            // A typed length is final and gets no corner addition.
            if (!r.inUse || r.typedLength != 0)
                continue;
            for (std::size_t j = 0; j < 3; ++j) {
                panel::ProfileLayer& layer = r.layers[j];
                if (layer.article.isEmpty())
                    continue;
                // Rule 1 lengthens a vertical profile by the horizontal widths of the same layer,
                // rule 2 a horizontal one by the vertical widths. With horizontal layers 40 and 60
                // wide, a vertical layer of 1400 under rule 1 becomes 1500.
                if (layer.cornerRule == 1 && vertical(r))
                    layer.length += H[j];
                else if (layer.cornerRule == 2 && horizontal(r))
                    layer.length += V[j];
            }
        }
}

// The lengths have to be worked out first, because the rows below only copy them. Special profiles
// are listed before expansion profiles.
void CalcPriclProfiles(CalculationRun& f) {
    DrawRasExecute(f);
    CutList& cut = f.sg1;
    for (const auto* records : {&f.choices.specialProfiles, &f.choices.expansionProfiles})
        for (const panel::ProfileRecord& r : *records) {
            if (!r.inUse)
                continue;
            for (const panel::ProfileLayer& layer : r.layers) {
                // Each named layer gets a row of its own, so one profile can fill several rows; a
                // layer without an article is left out.
                if (layer.article.isEmpty())
                    continue;
                const QString mark = vertical(r)     ? QStringLiteral("|")
                                     : horizontal(r) ? QStringLiteral("-")
                                                     : QStringLiteral("/");
                const int row = cut.appendRow();
                cut.setCell(CutList::ColNumber, row, IntegerText(cut.rowCount()));
                cut.setCell(CutList::ColArticle, row, layer.article);
                cut.setCell(CutList::ColType, row, QStringLiteral("0"));
                cut.setCell(CutList::ColMark, row, mark);
                // The list's separator is passed on because FormatTrimmed would otherwise write a
                // point.
                cut.setCell(CutList::ColLength, row, FormatTrimmed(layer.length, 3, cut.separator));
                cut.setCell(CutList::ColAngle1, row, QStringLiteral("90"));
                cut.setCell(CutList::ColAngle2, row, QStringLiteral("90"));
                cut.setCell(CutList::ColQuantity, row, QStringLiteral("1"));
            }
        }
}

} // namespace calc
