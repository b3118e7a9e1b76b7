/*
 * Turns the model's geometry, the passed articles and the lamination choices into the plain values
 * the construction panel works with. The functions share no changing state: what they alter is
 * passed in by reference, and RebuildProfileList works on copies before it replaces the caller's
 * rows. Rows and articles are matched by kind and name together, so equal names of different kinds
 * stay apart. After a new colour, applyColourChange has to run before LaminationText and
 * RefreshColorInfo, which read the side index it may correct.
 */
#include "panel/profilefilter.h"

#include "geometry/modelgeometry.h"

#include <algorithm>
#include <cmath>

namespace panel {

QString profileKindName(int kind) {
    static const std::array<QString, kProfileKindCount> names{
        QStringLiteral("профиль рамы"),
        QStringLiteral("профиль импоста в раме"),
        QStringLiteral("профиль створки"),
        QStringLiteral("штапик створчного остекления"),
        QStringLiteral("штапик глухого остекления"),
        QStringLiteral("профиль штульпа"),
        QStringLiteral("профиль импоста в створке"),
        QStringLiteral("порог"),
        QStringLiteral("штапик сендвич-плиты створочной"),
        QStringLiteral("расширитель"),
        QStringLiteral("стойка"),
        QStringLiteral("штапик сендвич-плиты глухой"),
        QStringLiteral("штапик остекления"),
        QStringLiteral("штапик сендвич-плиты"),
        QStringLiteral("профиль импоста")};
    return kind >= 0 && kind < kProfileKindCount ? names[std::size_t(kind)] : QString();
}

ProfileKindSet RequiredProfileKinds(const geometry::ModelGeometry& model, int constructionKind) {
    ProfileKindSet k;
    for (int v : {KindFrame, KindThreshold, KindSandwichSashBead, KindSandwichFixedBead, KindSandwichBead})
        k.set(std::size_t(v));
    if (model.ModelCellCount < model.ContourCount)
        k.set(KindInnerMullion);
    for (int cell = 1; cell <= model.ModelCellCount; ++cell) {
        // Cells are numbered from 1; the loop ends at the first number the per-cell arrays cannot
        // hold, so OpeningCode is not read past its end.
        if (!geometry::CellBytes::contains(cell))
            break;
        // Any of the four low bits makes the cell an opening one: code 5 asks for a sash and its
        // bead, code 0 or 16 for a fixed bead.
        if (model.OpeningCode[cell] & (1 | 2 | 4 | 8)) {
            k.set(KindSash).set(KindSashBead).set(KindGlazingBead);
        } else {
            k.set(KindFixedBead).set(KindGlazingBead);
        }
    }
    for (int i = 1; i <= model.LineCount; ++i) {
        const geometry::LineRecord& line = model.LineRecords[i];
        if (line.Shtulp)
            k.set(KindShtulp);
        else if (line.NASTVOR == 0)
            k.set(KindMullion).set(KindCombinedMullion);
        else
            k.set(KindInnerMullion).set(KindCombinedMullion);
    }
    // A partition (6) passes this test too, so it gets the expander as well as the post. The
    // threshold is already in the set from the first loop.
    if (constructionKind != kKindWindows && constructionKind != kKindSliding)
        k.set(KindThreshold).set(KindExpander);
    if (constructionKind == kKindPartition)
        k.set(KindPost);
    return k;
}

bool EqualiseTabVisible(const ProfileKindSet& kinds, int modelCellCount) {
    return (kinds.test(KindSashBead) && kinds.test(KindFixedBead)) || modelCellCount > 2;
}

namespace {

const Article* findArticle(const std::vector<Article>& list, const QString& name, int kind) {
    for (const Article& a : list)
        if (a.PARENTTIP == kind && a.ARTICUL == name)
            return &a;
    return nullptr;
}

void sortRows(std::vector<ProfileRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ProfileRow& a, const ProfileRow& b) { return a.ID < b.ID; });
}

} // namespace

// The first pass drops and refreshes rows, the second adds kinds and moves keys. With passed
// articles 3 and 8 of one kind and no row yet, 3 adds a row with ID and ARTICULID 3, then 8 finds
// that row and sets its ID to 8 while the article stays 3. The key thus ends as the ID of the
// kind's last passed article, which need not be the chosen one.
void RebuildProfileList(std::vector<ProfileRow>& rows, const std::vector<Article>& passed) {
    sortRows(rows);
    std::vector<ProfileRow> kept;
    for (ProfileRow row : rows) {
        const Article* a = findArticle(passed, row.NART, row.PARENTTIP);
        // Truncation and integer division catch PAR6 from 10 up to just below 20: 14.7 becomes 14
        // and then 1, while 9.9 gives 0 and 20 gives 2.
        if (!a || int(std::trunc(a->PAR6)) / 10 == 1)
            continue;
        row.ARTICULID = a->ID;
        kept.push_back(row);
    }
    for (const Article& a : passed) {
        auto it = std::find_if(kept.begin(), kept.end(),
                               [&](const ProfileRow& r) { return r.PARENTTIP == a.PARENTTIP; });
        if (it == kept.end()) {
            if (int(std::trunc(a.PAR6)) / 10 == 1)
                continue; // such articles never stand in the list
            kept.push_back({a.ID, a.PARENTTIP, a.ID, a.ARTICUL});
        } else {
            it->ID = a.ID;
        }
    }
    sortRows(kept);
    rows = std::move(kept);
}

void TakeArticleForAllRows(std::vector<ProfileRow>& rows, const std::vector<Article>& articles,
                           const QString& articleName) {
    // A row takes the name only where an article of its own kind carries it: a frame article
    // must never land in the sash row because the names match.
    for (ProfileRow& row : rows) {
        for (const Article& a : articles) {
            if (a.ARTICUL == articleName && a.PARENTTIP == row.PARENTTIP) {
                row.NART = articleName;
                row.ARTICULID = a.ID;
                break;
            }
        }
    }
}

RulePrefixes rulePrefixes(const QString& profName, const QString& furnName) {
    return {profName + u'_' + furnName + u'_', profName + u'_', furnName + u'_'};
}

// Rounding first keeps a stored 1509.9999 from losing a percent. 1510 splits into remainder 10, a
// mounting share of 0.10, and quotient 15, a dismounting share of 0.15.
MountPercents mountPercents(double mont) {
    const long long m = std::llround(mont);
    return {double(m % 100) / 100.0, double(m / 100) / 100.0};
}

QString LaminationChoice::colourText() const {
    return colourIndex >= 0 && colourIndex < colourItems.size() ? colourItems[colourIndex] : QString();
}

QString LaminationText(const LaminationChoice& choice, const LaminationTexts& texts) {
    QString t = choice.colourText();
    // Item 0 gets no suffix, whatever the side. An unset side (-1) counts as the first, and
    // indexes from 3 on take the mass suffix, so the prefix array is read within its three
    // entries.
    if (choice.colourIndex >= 1) {
        const int side = choice.sideIndex < 0 ? 0 : choice.sideIndex;
        if (side <= 2)
            t += texts.sidePrefix[std::size_t(side)];
        else
            t += texts.massPrefix;
    }
    return t;
}

void applyColourChange(LaminationChoice& choice, bool throughColoured, const LaminationTexts& texts) {
    if (throughColoured) {
        if (choice.sideItems.size() == 3)
            choice.sideItems << texts.massPrefix;
        return;
    }
    if (choice.sideIndex == 3)
        choice.sideIndex = 2;
    while (choice.sideItems.size() > 3)
        choice.sideItems.removeLast();
}

ColourInfo RefreshColorInfo(const LaminationChoice& c, bool sashPar4Set, const QString& laminationText) {
    ColourInfo info;
    const int colour = c.colourIndex < 0 ? 0 : c.colourIndex;
    const int side = c.sideIndex < 0 ? 0 : c.sideIndex;
    info.LamColour = colour + 1;
    info.LamSide = side + 1;
    info.LamRuleSide = side + 1;
    info.LamMode = 1;
    if (side == 3) {
        info.LamMode = 2;
        info.LamSide = 3;
        info.LamRuleSide = 3;
    }
    // Exchanges 1 and 2 in the rule side alone; LamSide keeps the panel's choice, and 3 means both
    // sides, so it has nothing to exchange.
    if (sashPar4Set) {
        if (info.LamRuleSide == 1)
            info.LamRuleSide = 2;
        else if (info.LamRuleSide == 2)
            info.LamRuleSide = 1;
    }
    info.LamColourName = c.colourText();
    info.LamDescription = laminationText;
    switch (c.overlayIndex) {
    case 1:
        break;
    case 2:
        info.InnerOverlayLaminated = info.OuterOverlayLaminated = 1;
        break;
    case 3:
        info.OuterOverlayLaminated = 1;
        break;
    case 4:
        info.InnerOverlayLaminated = 1;
        break;
    // Derived from LamSide, so the sash exchange above has no effect here. With a colour other
    // than the first, side 1 laminates the outer overlay, 2 the inner and 3 both; the first colour
    // laminates neither.
    default:
        info.InnerOverlayLaminated = info.LamColour != 1 && info.LamSide != 1 ? 1 : 0;
        info.OuterOverlayLaminated = info.LamColour != 1 && info.LamSide != 2 ? 1 : 0;
        break;
    }
    info.LamSideCount = side < 2 ? 1 : 2;
    return info;
}

} // namespace panel
