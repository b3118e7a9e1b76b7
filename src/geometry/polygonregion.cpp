/*
 * Decides whether a pixel is inside a polygon by casting a ray to the right from its centre and
 * counting the edges it crosses, plain or signed by direction according to the fill mode.
 */
#include "geometry/polygonregion.h"

#include <cstddef>
#include <utility>

namespace geometry {

PolygonRegion::PolygonRegion(std::vector<QPoint> vertices, FillMode mode)
    : vertices_(std::move(vertices)), mode_(mode) {}

bool PolygonRegion::contains(int x, int y) const {
    const std::size_t n = vertices_.size();
    if (n < 3) {
        return false;
    }
    // Sample at the pixel centre; the half offsets keep the sample off every integer edge.
    const double px = x + 0.5;
    const double py = y + 0.5;
    int winding = 0;
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPoint& a = vertices_[i];
        const QPoint& b = vertices_[(i + 1) % n];
        // Horizontal edges are skipped here too, so the division below cannot be by zero.
        if ((a.y() <= py) == (b.y() <= py)) {
            continue;
        }
        const double t = (py - a.y()) / double(b.y() - a.y());
        const double cx = a.x() + t * (b.x() - a.x());
        if (cx > px) {
            ++crossings;
            winding += b.y() > a.y() ? 1 : -1;
        }
    }
    return mode_ == FillMode::Winding ? winding != 0 : (crossings % 2) == 1;
}

} // namespace geometry
