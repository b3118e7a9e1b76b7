#include "constructionfile/constructiondata.h"

#include <cmath>

namespace catalogue {

void SetArchSideValues(ConstructionSideValues& side, const geometry::ArchSizes& arch) {
    side.sizes.arch = {int(std::lround(arch.Height)), int(std::lround(arch.Width)),
                       int(std::lround(arch.RectHeight))};
    side.sizes.archSeamMullion = arch.SeamMullion;
    try {
        const geometry::ArchOutline values = geometry::ArchOutlineOf(arch);
        side.ArchSideExtension = values.ArchSideExtension;
        side.ArchSeamMullionY = values.ArchSeamMullionY;
        side.ArchHeight = values.ArchHeight;
    } catch (const geometry::EGeometryInput&) {
        // Sizes that make no arch built no arch either: nothing to carry.
    }
}

geometry::ArchSizes ArchSizesOf(const ModelTypeSizes& sizes) {
    geometry::ArchSizes arch;
    arch.Height = sizes.arch[0];
    arch.Width = sizes.arch[1];
    arch.RectHeight = sizes.arch[2];
    arch.SeamMullion = sizes.archSeamMullion;
    return arch;
}

} // namespace catalogue
