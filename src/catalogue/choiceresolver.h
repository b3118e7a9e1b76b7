#pragma once
// Matches the keys and texts a construction file stores to the reference data of this database:
// profile system (also by its old key after a renumbering), hardware, accessories and articles.
// Kept apart from reading, so the file format needs no database.

#include "calculation/panelchoices.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace catalogue {

// A row of the accessory catalogue (kompl) with the values that win over stored ones.
struct AccessoryCatalogueRow {
    int TIP = 0;
    QString ZDESC;
    double MONT = 0, DEMONT = 0;
    QString SKSSIZE;
    int SKP = 0, TN = 0;
    QString MAT;
};

// Answers from the reference datasets.
class ReferenceData {
public:
    virtual ~ReferenceData() = default;
    virtual bool hasProfileSystem(int id) const = 0;
    // The key of the profile system whose OLDID is oldId; nullopt also when the table has no OLDID.
    virtual std::optional<int> profileSystemByOldId(int oldId) const = 0;
    virtual bool hasHardware(int id) const = 0;
    virtual std::optional<int> articleIdByText(const QString& articul) const = 0;
    virtual std::optional<QString> articleTextById(int id) const = 0;
    virtual std::optional<AccessoryCatalogueRow> accessoryByName(const QString& name) const = 0;
};

struct ResolvedReferences {
    int profileSystemId = 0;
    int hardwareId = 0;
    QStringList warnings;
};

// Profile system and hardware that no longer exist fall back to the panel's current ones.
// Accessories still in the catalogue take its current values. The stored articles are applied to
// panelArticles (the panel's rows for the current profile system), which then become
// choices.articles; an article found neither by text nor by key leaves its row as it was.
ResolvedReferences ResolveChoices(panel::PanelChoices& choices, const ReferenceData& reference,
                                  int currentProfileSystemId, int currentHardwareId,
                                  std::vector<panel::FictitiousArticleRow> panelArticles);

} // namespace catalogue
