#pragma once
// The settings and session flags a calculation run reads, copied in by the caller so that the
// calculation depends on no database module.

#include <QString>
#include <array>

namespace calc {

struct SpecialPositionMark {
    QString label;   // S1 of the settings row
    QString pattern; // S2 of the settings row
    QString result;  // written by the run, read by the drawing
};

struct CalcSettings {
    int CfgArcLengthAddition = 400; // mm added to a bent blank
    int CfgMaxArcLength = 3800;     // longest blank the bending machine takes, mm
    int CfgDrawingFontSize = 8;
    bool CfgSeparateMontage = false;
    bool CfgPriceDebugMode = false;
    // Markups by model type; entry 11 is the markup for slanted cells in a model whose markup is 1.
    std::array<double, 12> CfgModelMarkup{1, 1, 1.5, 1, 1.5, 1, 1.5, 1, 1, 1, 1, 1};
    double CfgModelMarkup310() const { return CfgModelMarkup[11]; }
    std::array<SpecialPositionMark, 10> SpecialPositionMarks;
};

// Session flags and batch values that change how a run behaves.
struct CalcFlags {
    bool accessSlot0Granted = false; // some checks warn instead of failing
    bool batch = false;              // batch byte of CalcModeFlags: threshold checks only warn
    bool showCalcWarnings = true;
    bool productionFlag = false; // piece identifiers and labels are kept
    bool setQuantity = false;    // BatchFlags.SetQuantity: piece numbering continues
    int orderItemKey = 0;        // constructions.ID, prefix of the piece identifiers
    int FrameNoBase = 0, SashNoBase = 0, ImpostNoBase = 0, ShtulpNoBase = 0;
};

} // namespace calc
