#include "constructionfile/constructiondata.h"

#include <algorithm>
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

geometry::BalconyWindows BalconyWindowsOf(const std::array<bool, 3>& radios) {
    if (radios[2] || (radios[0] && radios[1]))
        return geometry::BalconyWindows::Both;
    if (radios[0])
        return geometry::BalconyWindows::Left;
    if (radios[1])
        return geometry::BalconyWindows::Right;
    return geometry::BalconyWindows::None;
}

geometry::SizesFormValues SizesFormValuesOf(const ModelTypeSizes& s) {
    geometry::SizesFormValues form;
    form.Rectangle.Height = s.rectangle[0];
    form.Rectangle.Width = s.rectangle[1];

    geometry::PolygonSizes& p = form.Polygon;
    p.P1 = {double(s.polygon[0]), double(s.polygon[1])};
    p.P2 = {double(s.polygon[2]), double(s.polygon[3])};
    p.P3 = {double(s.polygon[4]), double(s.polygon[5])};
    p.P4 = {double(s.polygon[6]), double(s.polygon[7])};
    p.LeftRadius = s.polygon[9];
    p.RightRadius = s.polygon[10];
    p.BottomRadius = s.polygon[11];
    p.TopRadius = s.polygon[12];
    for (const std::array<int, 3>& point : s.points)
        p.Intermediate.push_back({double(point[0]), double(point[1]), double(point[2])});

    geometry::BalconySizes& b = form.Balcony;
    b.LeftHeight = s.balcony[0];
    b.LeftWidth = s.balcony[1];
    b.RightHeight = s.balcony[2];
    b.RightWidth = s.balcony[3];
    b.DoorHeight = s.balcony[4];
    b.DoorWidth = s.balcony[5];
    b.Windows = BalconyWindowsOf(s.balconyWindows);

    form.Arch = ArchSizesOf(s);
    form.CircleRadius = s.circleRadius;
    return form;
}

void SetSizesFormSideValues(ConstructionSideValues& side, const geometry::SizesFormValues& form,
                            int modelType) {
    const auto mm = [](double v) { return int(std::lround(v)); };
    ModelTypeSizes& s = side.sizes;
    s.rectangle = {mm(form.Rectangle.Height), mm(form.Rectangle.Width)};

    const geometry::PolygonSizes& p = form.Polygon;
    const int count = int(std::min<std::size_t>(p.Intermediate.size(), kMaxPolygonPoints));
    s.polygon = {mm(p.P1.X),        mm(p.P1.Y),         mm(p.P2.X),     mm(p.P2.Y), mm(p.P3.X),
                 mm(p.P3.Y),        mm(p.P4.X),         mm(p.P4.Y),     count,      mm(p.LeftRadius),
                 mm(p.RightRadius), mm(p.BottomRadius), mm(p.TopRadius)};
    s.points.clear();
    for (int k = 0; k < count; ++k) {
        const geometry::PolygonPoint& point = p.Intermediate[std::size_t(k)];
        s.points.push_back({mm(point.X), mm(point.Y), mm(point.R)});
    }

    const geometry::BalconySizes& b = form.Balcony;
    s.balcony = {mm(b.LeftHeight), mm(b.LeftWidth),  mm(b.RightHeight),
                 mm(b.RightWidth), mm(b.DoorHeight), mm(b.DoorWidth)};
    s.balconyWindows = {b.Windows == geometry::BalconyWindows::Left,
                        b.Windows == geometry::BalconyWindows::Right,
                        b.Windows == geometry::BalconyWindows::Both};

    if (modelType == geometry::TabArch)
        SetArchSideValues(side, form.Arch);
    s.circleRadius = mm(form.CircleRadius);
}

} // namespace catalogue
