#pragma once
// Point-in-polygon on whole pixels, the way a filled polygon region answers it: a pixel belongs to
// the region when its centre lies inside the polygon, so the right and bottom borders of a
// rectangle are outside. Callers that need the border test it separately.

#include <QPoint>
#include <vector>

namespace geometry {

enum class FillMode { Alternate, Winding };

class PolygonRegion {
public:
    PolygonRegion(std::vector<QPoint> vertices, FillMode mode = FillMode::Alternate);
    bool contains(int x, int y) const;
    bool contains(const QPoint& p) const { return contains(p.x(), p.y()); }

private:
    std::vector<QPoint> vertices_;
    FillMode mode_;
};

} // namespace geometry
