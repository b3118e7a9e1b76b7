/*
 * Matches the choices stored with a construction against the current reference data and records a
 * warning for a profile system, hardware or article that can't be found. The choices are changed
 * in place, ending with the resolved ids and the panel's article rows, while the result returns
 * the same ids with the warnings.
 */
#include "catalogue/choiceresolver.h"

#include <algorithm>

namespace catalogue {

namespace {

// The text decides first, even if the stored key belongs to another article. The key counts only
// when the text is unknown and it isn't 0, and the row then takes the reference's text for it. On
// false the row is untouched and keeps the panel's own article.
bool applyArticle(panel::FictitiousArticleRow& row, const panel::FictitiousArticleRow& stored,
                  const ReferenceData& reference) {
    if (const auto id = reference.articleIdByText(stored.NART)) {
        row.ARTICULID = *id;
        row.NART = stored.NART;
        return true;
    }
    if (stored.ARTICULID != 0) {
        if (const auto text = reference.articleTextById(stored.ARTICULID)) {
            row.ARTICULID = stored.ARTICULID;
            row.NART = *text;
            return true;
        }
    }
    return false;
}

} // namespace

ResolvedReferences ResolveChoices(panel::PanelChoices& choices, const ReferenceData& reference,
                                  int currentProfileSystemId, int currentHardwareId,
                                  std::vector<panel::FictitiousArticleRow> panelArticles) {
    ResolvedReferences out;

    // The stored id is tried first, then its new number, and last the current system stays. Only
    // that last case warns; a renumbered system is replaced silently.
    out.profileSystemId = currentProfileSystemId;
    if (reference.hasProfileSystem(choices.profileSystemId))
        out.profileSystemId = choices.profileSystemId;
    else if (const auto renumbered = reference.profileSystemByOldId(choices.profileSystemId))
        out.profileSystemId = *renumbered;
    else
        out.warnings.append(QStringLiteral("Профильная система %1 не найдена").arg(choices.profileSystemId));
    // Must follow the warning above, which quotes the stored id.
    choices.profileSystemId = out.profileSystemId;

    out.hardwareId = currentHardwareId;
    if (reference.hasHardware(choices.hardwareId))
        out.hardwareId = choices.hardwareId;
    else
        out.warnings.append(QStringLiteral("Фурнитура %1 не найдена").arg(choices.hardwareId));
    choices.hardwareId = out.hardwareId;

    for (auto& a : choices.accessories) {
        const auto row = reference.accessoryByName(a.NAME);
        // An accessory the reference doesn't know keeps its stored values, without a warning.
        if (!row)
            continue;
        a.TIP = row->TIP;
        a.ZDESC = row->ZDESC;
        a.MONT = row->MONT;
        a.DEMONT = row->DEMONT;
        a.SKSSIZE = row->SKSSIZE;
        a.SKP = row->SKP;
        a.TN = row->TN;
        // An empty material in the reference must not wipe out the stored one.
        if (!row->MAT.isEmpty())
            a.MAT = row->MAT;
    }

    auto notFound = [&out](const QString& text) {
        out.warnings.append(QStringLiteral("Артикул \"%1\" не найден").arg(text));
    };
    if (choices.articlesByPosition) {
        // Rows are paired by index up to the shorter list: with 5 panel rows and 7 stored ones,
        // the last 2 are ignored.
        const size_t n = std::min(panelArticles.size(), choices.articles.size());
        for (size_t k = 0; k < n; ++k) {
            panel::FictitiousArticleRow stored = choices.articles[k];
            stored.ARTICULID = 0; // old files carry no keys
            if (!applyArticle(panelArticles[k], stored, reference))
                notFound(stored.NART);
        }
    } else {
        for (const auto& stored : choices.articles) {
            // Takes the first panel row of that type, so of two stored rows with the same
            // PARENTTIP the later one that resolves wins.
            const auto row = std::find_if(panelArticles.begin(), panelArticles.end(),
                                          [&](const auto& r) { return r.PARENTTIP == stored.PARENTTIP; });
            if (row == panelArticles.end())
                continue;
            if (!applyArticle(*row, stored, reference))
                notFound(stored.NART);
        }
    }
    // The panel's rows replace the stored ones, including rows nothing matched. They now carry
    // types and keys, so the flag is cleared and a further call would match by PARENTTIP.
    choices.articles = std::move(panelArticles);
    choices.articlesByPosition = false;
    return out;
}

} // namespace catalogue
