#pragma once
// What the construction panel hands the calculation besides its plain choices: the profile values
// of the chosen system (filled when the panel applies its choices), the colour identifiers and the
// reference rows of the profile system. Plain data; the panel fills it, the calculation only reads.

#include "calculation/panelchoices.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace calc {

// Offsets and articles of the chosen profile system, in millimetres.
struct ProfileParams {
    QString FrameArticle;
    double FramePar1 = 0, FramePar2 = 0, FramePar3 = 0, FramePar4 = 0, FramePar5 = 0;

    QString ThresholdArticle;
    bool HasThreshold = false;
    double ThresholdPar4 = 0, ThresholdPar5 = 0;
    double ThresholdPar1Adj = 0, ThresholdPar3Adj = 0, ThresholdPar5Adj = 0;

    QString ImpostArticle;
    double ImpostPar1 = 0, ImpostPar2 = 0, ImpostPar3 = 0, ImpostPar4 = 0, ImpostPar5 = 0;

    QString InnerImpostArticle;
    double InnerImpostPar1 = 0, InnerImpostPar2 = 0, InnerImpostPar3 = 0, InnerImpostPar4 = 0;

    QString SashArticle;
    int SashProfileId = 0; // -1 for a fictitious sash, 0 when the system has none
    double SashPar1Frame = 0, SashPar1Impost = 0, SashPar1Threshold = 0;
    double SashPar2Frame = 0, SashPar2Impost = 0, SashPar2Threshold = 0;
    double SashPar3 = 0, SashPar3Frame = 0, SashPar3Impost = 0;

    QString ShtulpArticle;
    double ShtulpPar1 = 0, ShtulpPar1Sash1 = 0, ShtulpPar1Sash2 = 0, ShtulpPar1Sash3 = 0;
    int ShtulpMode = 0;
    double ShtulpPar3 = 0;

    QString SashAddOnArticle;
    int SashAddOnPar3 = 0; // the add-on profile's PAR3, rounded; 1 = it replaces the sash side

    QString SashBeadArticle;
    double SashBeadPar1 = 0, SashBeadPar2 = 0;
    QString FrameBeadArticle;
    double FrameBeadPar1 = 0, FrameBeadPar2 = 0;
    QString PanelFixedBeadArticle;
    double PanelFixedBeadPar1 = 0, PanelFixedBeadPar2 = 0;
    QString PanelSashBeadArticle;
    double PanelSashBeadPar1 = 0, PanelSashBeadPar2 = 0;
};

// Colour identifiers of the panel's lamination choices (rule parameters C, CT, CV, CN, M).
struct ColorIds {
    int C = 1;  // lamination colour, counted from 1
    int CT = 0; // lamination side, counted from 1; the fourth entry gives 3
    int CV = 0;
    int CN = 0;
    int M = 1; // 2 with the fourth side entry
    int LaminationCase = 1;
};

// Derives the colour identifiers from the panel's lamination and overlay choices.
ColorIds RefreshColorInfo(const panel::PanelChoices& choices);

// A row of the articles table (articuls / articuls1).
struct ArticleRow {
    int id = 0;
    QString ARTICUL;
    int PARENTTIP = 0;
    double PAR1 = 0, PAR2 = 0, PAR3 = 0, PAR4 = 0;
    QString PARENTSELF; // keys of compatible articles, each followed by ","
};

struct ProfileSystemRow {
    int id = 0;
    QString PROFNAME;
    double SV = 0;              // width used for the frame mitres
    std::optional<double> minr; // minimum bending radius, mm; absent in older databases
};

struct GlazingTypeRow {
    QString name;
    double W = 0;
};

// The reference data of the chosen profile system that the calculation reads.
struct CalcReference {
    ProfileSystemRow profileSystem;
    int hardwareId = 0;
    std::vector<ArticleRow> articles;
    std::vector<GlazingTypeRow> glazingTypes;
    int currentGlazingType = -1; // the row the glazing dataset stands on
    QStringList constructionKindNames;
    QStringList specialProfileNames;   // offered by the special-profile dialog
    QStringList expansionProfileNames; // offered by the expansion-profile dialog

    const ArticleRow* articleById(int id) const;
    const ArticleRow* articleByName(const QString& articul, int parentTip) const;
    // Rule-group prefix of the system: PROFNAME + "_".
    QString SysPrefix() const { return profileSystem.PROFNAME + u'_'; }
};

// What the panel knows that its plain choices do not carry.
struct PanelExtras {
    int glazingVariantIndex = -1; // second glazing choice (rule parameter GPT)
};

} // namespace calc
