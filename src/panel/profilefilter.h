#pragma once
// What the first three tabs of the construction panel decide: the profile kinds the model needs,
// the construction's profile list with one article per kind, the rule-group prefixes, the
// lamination text and colour numbers, and the mounting percentages of the profile system.

#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <vector>

namespace geometry {
class ModelGeometry;
}

namespace panel {

// Profile kinds (PARENTTIP of an article).
enum ProfileKind {
    KindFrame = 0,
    KindMullion = 1,
    KindSash = 2,
    KindSashBead = 3,
    KindFixedBead = 4,
    KindShtulp = 5,
    KindInnerMullion = 6,
    KindThreshold = 7,
    KindSandwichSashBead = 8,
    KindExpander = 9,
    KindPost = 10,
    KindSandwichFixedBead = 11,
    KindGlazingBead = 12,
    KindSandwichBead = 13,
    KindCombinedMullion = 14,
};
inline constexpr int kProfileKindCount = 15;

// The caption the panel shows for the current profile row's kind; empty for an unknown kind.
QString profileKindName(int kind);

using ProfileKindSet = std::bitset<256>;

// An article of the profile systems (ARTICULS).
struct Article {
    int ID = 0;
    QString ARTICUL;
    int PARENTTIP = 0;
    double PAR1 = 0, PAR2 = 0, PAR3 = 0, PAR4 = 0, PAR5 = 0, PAR6 = 0;
};

// A row of the construction's profile list (curarticuls): ID is the ordering key.
struct ProfileRow {
    int ID = 0;
    int PARENTTIP = 0;
    int ARTICULID = 0;
    QString NART; // article name

    bool operator==(const ProfileRow&) const = default;
};

// Construction kinds by item index of the kind list.
inline constexpr int kKindWindows = 0;   // "Окна и балконные двери"
inline constexpr int kKindSliding = 5;   // "Раздвижная система"
inline constexpr int kKindPartition = 6; // "Перегородка"

// The kinds the model needs: frame, threshold and sandwich beads always; sash and its bead for
// opening cells, fixed beads otherwise; mullion, shtulp and inner mullion by the model's lines;
// threshold and expander for doors; posts for partitions.
ProfileKindSet RequiredProfileKinds(const geometry::ModelGeometry& model, int constructionKind);

// The equalise tab is worth showing: both bead kinds needed, or more than two cells.
bool EqualiseTabVisible(const ProfileKindSet& kinds, int modelCellCount);

// Rows whose article left the passed list, or whose PAR6 div 10 is 1, are deleted; kept rows take
// the article's ID. Then every passed article (by ID) either adds the missing row of its kind or
// moves the existing row's ordering key to its ID. `passed` must be in ID order. The result is
// sorted by the ordering key.
void RebuildProfileList(std::vector<ProfileRow>& rows, const std::vector<Article>& passed);

// Every row takes the article named `articleName` when one of its kind exists (the article
// list's right double click); rows keep their ordering keys.
void TakeArticleForAllRows(std::vector<ProfileRow>& rows, const std::vector<Article>& articles,
                           const QString& articleName);

// Rule-group prefixes of the calculation.
struct RulePrefixes {
    QString SysFurnPrefix; // PROFNAME + "_" + FURN + "_"
    QString SysPrefix;     // PROFNAME + "_"
    QString FurnPrefix;    // FURN + "_"
};
RulePrefixes rulePrefixes(const QString& profName, const QString& furnName);

// MONT keeps dismounting * 100 + mounting, in percent.
struct MountPercents {
    double ProfileMountPercent = 0; // fraction: 0.10 for 10 %
    double ProfileDismountPercent = 0;
};
MountPercents mountPercents(double mont);

// Lamination choices of the panel: colour list (item 0 "Белый"), side list and overlay choice.
struct LaminationChoice {
    QStringList colourItems{QStringLiteral("Белый")};
    int colourIndex = 0;
    QStringList sideItems{QStringLiteral("Наружная"), QStringLiteral("Внутренняя"),
                          QStringLiteral("Двухсторонняя")};
    int sideIndex = 0;
    int overlayIndex =
        0; // "по умолчанию", "белый/белый", "ламинация/ламинация", "белый/ламинация", "ламинация/белый"

    QString colourText() const;
};

// The settings that name the lamination sides.
struct LaminationTexts {
    std::array<QString, 3> sidePrefix{QStringLiteral("Н"), QStringLiteral("В"), QStringLiteral("Д")};
    QString massPrefix = QStringLiteral(" в массе");
};

// The colour text, followed for a colour other than "Белый" by the side's suffix.
QString LaminationText(const LaminationChoice& choice, const LaminationTexts& texts);

// A colour change: a through-coloured colour offers the fourth side item; any other takes it away
// and a chosen fourth item falls back to "Двухсторонняя".
void applyColourChange(LaminationChoice& choice, bool throughColoured, const LaminationTexts& texts);

struct ColourInfo {
    int LamSide = 1;
    int LamColour = 1;
    int LamRuleSide = 1;
    int LamMode = 1;
    int InnerOverlayLaminated = 0;
    int OuterOverlayLaminated = 0;
    QString LamDescription;
    QString LamColourName;
    int LamSideCount = 1;
};

// The colour numbers of the calculation; sides exchange for a sash whose PAR4 is set.
ColourInfo RefreshColorInfo(const LaminationChoice& choice, bool sashPar4Set, const QString& laminationText);

// A placed additional profile whose name left the dialog's list takes the name of the row that
// matches it (special: by description, expansion: by width).
struct AdditionalProfileRow {
    QString NAME{};
    double W = 0;
    QString OPISANIE{}; // special profiles
    int Allign = 0;     // expansion profiles: how the profile lines up on its edge
    QString ZDSC{};     // the comment the offer and the waybill print
    double ZRES = 0;   // special profiles: the addition to the length
    int RASSH = 0;     // special profiles: the corner rule
};

} // namespace panel
