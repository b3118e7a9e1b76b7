#pragma once
// Apply: the construction's profile list becomes the profile values that the calculation and the
// drawings read. Values of a kind are taken when its row is met, so a kind read before the kind it
// builds on uses that kind's values from the previous Apply, as the profile list's order says.

#include "calculation/profileparams.h"
#include "panel/profilefilter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace geometry {
class ModelGeometry;
}

namespace panel {

// What Apply leaves besides the calculation's profile values.
struct AppliedProfiles {
    calc::ProfileParams params;
    bool SashPar4Set = false;
    int ThresholdPresent = 0; // low byte of the threshold's PAR1
    double ExpanderPar3 = 0;  // rounded
    QString GlassName;        // main glazing text
    QString GlassKindName;    // glazing kind text
    int GlassKind = 1;        // glazing item index + 1, at most 3
};

struct ApplyInputs {
    const std::vector<ProfileRow>* rows = nullptr;     // sorted by ordering key
    const std::vector<Article>* articles = nullptr;    // passed articles of the system (articuls)
    const std::vector<Article>* allArticles = nullptr; // the whole article table (articuls1)
    bool fictitiousFrame = false, fictitiousSash = false, fictitiousBeads = false;
    int glazingIndex = -1;
    QString glazingText, glazingKindText;
};

// Fills `out` from the rows. Zero offsets are reported through `warn` and do not stop; a shtulp
// row before any sash row raises EMathError. Partition posts of the model get their article IDs
// (when a model is given).
void ApplyProfiles(const ApplyInputs& in, AppliedProfiles& out, geometry::ModelGeometry* model,
                   const std::function<void(const QString&)>& warn);

// "Внимание!\r\r<what>\r\rНеобходимо проверить размеры пакетов на чертеже!"
QString zeroOffsetWarning(const QString& what);

} // namespace panel
