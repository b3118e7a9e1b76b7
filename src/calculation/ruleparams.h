#pragma once
// The construction-wide parameters every rule formula can use ([PSID], [GH1], [ZS] ...), built from
// the model, the sizes and the panel's choices at the start of every calculation run, and the
// values they derive from: the parts of the construction and the opening-sash area.

#include "calculation/calcsettings.h"
#include "calculation/profileparams.h"
#include "geometry/constructionsummary.h"
#include "geometry/modelgeometry.h"
#include "calculation/panelchoices.h"

#include <QStringList>
#include <vector>

namespace calc {

// One part of the construction, mm.
struct SubFrameSize {
    double Height = 0;
    double Width = 0;
    int Kind = 0; // the model type
};

// The partition dialog's sizes as the parts read them.
struct PartitionSizes {
    double SpinEdit1 = 0; // height
    double SpinEdit2 = 0; // width
    double SpinEdit4 = 0; // added to both
};

// The sizes of every tab of the sizes form and the summary derived from the outline.
struct ConstructionSizes {
    geometry::SizesFormValues form;
    PartitionSizes partition;
    geometry::ConstructionSummary summary;
    // The arch's own values (mm): straight side pieces under a half circle, the rise, and where
    // the seam mullion stands (-10 without one).
    double ArchSideExtension = 0;
    double ArchHeight = 0;
    double ArchSeamMullionY = -10;
};

// The parts by model type: one for most shapes, up to three for a balcony block (right window,
// door, left window), none for an unknown type.
std::vector<SubFrameSize> GetConstrInf(int modelType, const ConstructionSizes& sizes);

struct OpeningSashes {
    double area = 0; // m²
    int count = 0;
};
// Opening cells (any of bits 1, 2, 4, 8) and the sum of their contour areas.
OpeningSashes CalcSqrOtkr(const geometry::ModelGeometry& m);

struct RuleParamInputs {
    const panel::PanelChoices* choices = nullptr;
    PanelExtras extras;
    ColorIds colors;
    int sashProfileId = 0;
    const CalcReference* reference = nullptr;
    std::vector<SubFrameSize> parts;
    geometry::ConstructionSummary summary;
    double openingArea = 0;
    int modelType = 0;
    bool separateMontage = false;
    QChar separator = u'.';
};

// Clears both lists and fills them in the fixed order of the rule parameters.
void BuildRuleParams(const RuleParamInputs& in, QStringList& names, QStringList& values);

// Base-36 digits ("0"-"9", "A"-"Z"), left-padded with "0" to minWidth; no digits for v <= 0.
QString IntToBase36Padded(long long v, int minWidth);

} // namespace calc
