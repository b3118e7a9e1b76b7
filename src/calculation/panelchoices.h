#pragma once
// The construction panel's calculation choices as plain data. The panel owns one; the construction
// file fills it, and the calculation reads it. Profile systems, hardware and articles are kept as the
// stored keys and texts: matching them to the reference data is a separate step.

#include <QString>
#include <array>
#include <vector>

namespace panel {

// One of the three layers of an additional profile on a frame edge.
struct ProfileLayer {
    double length = 0;   // mm, filled by the calculation
    double width = 0;    // expansion profiles: W of the expansion profile list
    double addition = 0; // special profiles' addition
    int cornerRule = 0;  // 1 or 2
    QString article;     // the chosen article text
    QString description; // special profiles: OPISANIE of the special profile list
    QString lastText;

    bool operator==(const ProfileLayer&) const = default;
};

// An expansion or special profile placed on a frame edge (model units).
struct ProfileRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double typedLength = 0; // mm; 0 means the edge's own length
    std::array<ProfileLayer, 3> layers;
    bool inUse = false;

    bool operator==(const ProfileRecord&) const = default;
};

// A row of the construction's accessories (curkompl).
struct AccessoryRow {
    int PAR1 = 0, PAR2 = 0, COL = 0, TIP = 0;
    double MONT = 0, DEMONT = 0;
    QString SKSSIZE, NAME, MAT, ZDESC;
    int PAR3 = 0, SKP = 0, TN = 0;

    bool operator==(const AccessoryRow&) const = default;
};

// A row of the fictitious articles (curarticuls): which article stands for a profile kind.
struct FictitiousArticleRow {
    int PARENTTIP = 0;
    QString NART;
    int ARTICULID = 0;

    bool operator==(const FictitiousArticleRow&) const = default;
};

inline constexpr int kGroupCount = 6;
// The panel places profiles on at most this many edges; the calculation's tables are sized for it.
inline constexpr int kMaxProfileRecords = 1000;

struct PanelChoices {
    // Profile system and hardware by their keys in the global database.
    int profileSystemId = 0;
    int hardwareId = 0;

    // Item indexes of the panel's lists (-1: nothing chosen) and the texts that win over them.
    int glazingIndex = -1; // main glazing type
    QString glazingText;   // its text, e.g. "4-16-4"
    int laminationColourIndex = -1;
    int laminationSideIndex = -1; // "Наружная", "Внутренняя", "Двухсторонняя", optional fourth
    int trimPlacementIndex = -1;    // "по умолчанию", "белый/белый", ...
    int constructionKindIndex = -1; // rule parameter F
    int laminationKind = 1;         // 2 when the fourth side entry is chosen
    QString glazingVariantText;     // second glazing choice (glass suffix)

    double readinessDate = 0; // order header's readiness date, days since 30.12.1899

    std::vector<ProfileRecord> expansionProfiles;
    std::vector<ProfileRecord> specialProfiles;
    std::vector<AccessoryRow> accessories;
    std::vector<FictitiousArticleRow> articles;
    // Old files give the article texts without their kinds: they go to the panel's rows in order.
    bool articlesByPosition = false;

    int quantity = 1; // 1..10000
    // "Изделие", "Услуги", "Комплектующие", "Ламинат", "Отливы / козырьки", "Москитные сетки"; -100..100
    std::array<int, kGroupCount> discounts{};
    bool mountingAndDismounting = false; // "Монтаж/Демонтаж"
    bool mounting = false;               // "Монтаж"
    bool dismounting = false;            // "Демонтаж"
    bool costByLastReceipts = false;

    QString position;          // "Позиция"
    QString offerConditions;   // other conditions of the commercial offer
    QString drawingConditions; // other conditions of the drawing

    int mountingPercent = 0;    // "% монтажа"
    int dismountingPercent = 0; // "% демонтажа"

    int trimColourIndex = -1; // "Цвет накладок"
    QString trimColourText;

    // Mounting rates as typed: per m² and per running metre.
    QString mountingPerSquareMetre, dismountingPerSquareMetre, mountingPerMetre, dismountingPerMetre;

    int sealColourIndex = -1; // "Цвет уплотнителя"
    QString sealColourText;

    bool fictitiousFrame = false; // "Рама"
    bool fictitiousSash = false;  // "Створка"
    bool fictitiousBeads = false; // "Штапики"

    bool operator==(const PanelChoices&) const = default;
};

} // namespace panel
