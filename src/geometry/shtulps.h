#pragma once
// Shtulps and the hinge check on the found cells. A shtulp is the mullion where the handle sides of
// two turning sashes meet, carried by one of them; two sashes hinged on one mullion cannot be made.

#include "geometry/editorprompt.h"
#include "geometry/modelgeometry.h"

namespace geometry {

// Recomputes every shtulp from scratch, asking the user for each qualifying line. Both sashes
// tilting leaves the line a mullion without asking.
void SetupShtulp(ModelGeometry& m, EditorPrompt& prompt);

// Reports every line on which two sashes have their hinges. Returns false (and abandons the
// model) when there is one.
bool CheckPOS(ModelGeometry& m, EditorPrompt& prompt);

} // namespace geometry
