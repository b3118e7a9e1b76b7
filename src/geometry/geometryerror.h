#pragma once
// Refusal of sizes or points that describe no construction (a zero extent, an arch without height,
// coincident corners). what() is UTF-8 text for the user; nothing has been changed when it is thrown.

#include <stdexcept>

namespace geometry {

class EGeometryInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace geometry
