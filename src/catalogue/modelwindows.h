#pragma once
// What the catalogue needs of the per-model windows (geometry editor, sizes form, construction
// panel ...): open one catalogue model, or draw a new one. The windows live only for one call.

#include <QString>

namespace catalogue {

struct ModelRow;

class ModelWindows {
public:
    virtual ~ModelWindows() = default;
    // Shows the geometry editor modally on the stored model and frees the windows afterwards.
    virtual void openModel(const ModelRow& model) = 0;
    // Shows the geometry editor modally on an empty model; the editor stores what the user saves.
    virtual void newModel() = 0;
};

} // namespace catalogue
