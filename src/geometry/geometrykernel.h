#pragma once
// Predicates and constructions on points, segments, arcs and contours shared by the editor, the
// cell finder, the calculation and the drawing. Model units, Y downwards; directions are measured
// counter-clockwise as seen on the screen. Nothing here throws: a computation that cannot be made
// gives the documented fallback or an empty optional.

#include "geometry/modelgeometry.h"
#include "geometry/tolerance.h"

#include <optional>
#include <vector>
#include <utility>

namespace geometry {

struct Point {
    double X = 0;
    double Y = 0;
};

struct Segment {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    Point start() const { return {X1, Y1}; }
    Point end() const { return {X2, Y2}; }
    static Segment of(Point a, Point b) { return {a.X, a.Y, b.X, b.Y}; }
    bool operator==(const Segment&) const = default;
};

struct Box {
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// Offsets of the profile under an element, from the chosen profile system.
struct ProfileOffsets {
    double FramePar4 = 0;
    double ThresholdPar4 = 0;
    double ImpostPar4 = 0;
    double ShtulpPar1 = 0;
};

bool samePoint(Point a, Point b);

// --- Directions -------------------------------------------------------------------------------

// Direction of P->Q in degrees, [0, 360); empty for a zero-length segment.
std::optional<double> Direction(Point p, Point q);
// Polar angle of a point about a centre in radians, [0, 2*pi); empty when they coincide.
std::optional<double> PolarAngle(Point centre, Point p);

// --- Point and segment predicates -------------------------------------------------------------

// Both points lie on the segment (ends included). Test a single point by passing it twice.
bool Online(const Segment& s, Point q1, Point q2);
inline bool Online(const Segment& s, Point q) {
    return Online(s, q, q);
}
// The segments intersect; the point is not rounded.
bool HaveSame(const Segment& s1, const Segment& s2, Point& point);

// --- Constructions ----------------------------------------------------------------------------

// Intersection of two infinite lines, rounded; empty for (nearly) parallel lines.
std::optional<Point> GetLinesXY(const Segment& line1, const Segment& line2);
// Signed distance of a point from the line P1-P2, rounded. For P1 = P2 the distance to P1.
double LengthBV(Point p1, Point p2, Point point);
// Intersections of the line A*x + B*y + C = 0 with a circle; empty when they do not meet.
std::optional<std::pair<Point, Point>> GetOnLineRABC(double a, double b, double c, Point centre, double r);
std::optional<std::pair<Point, Point>> GetOnLineR(Point p1, Point p2, Point centre, double r);
// direction(second) - direction(first) in [-180, 180); pi when either has no length.
double AngleBetweenLines(const Segment& first, const Segment& second);
// The point at distance d from `from` in the screen direction direction(P->Q) + 180 deg + c
// (c in radians), rounded. `from` defaults to Q when both its coordinates are exactly 0.
// Empty when d is 0 or P = Q.
std::optional<Point> PointByAngle(const Segment& pq, double d, double c, Point from = {});
// Centre of the arc through P1 and P2 with signed radius R; for R > 0 it lies on the left of
// P1->P2 on the screen. A radius shorter than half the chord gives the midpoint.
Point GetArcCenter(Point p1, Point p2, double r);
// Unit direction of travel along the arc P1->P2 (signed radius R) at its point V.
Point ArcTangent(Point p1, Point p2, double r, Point v);
// Angle in degrees, 0..180, between the directions of two segments; 0 when either has no length.
double CrossingAngle(const Segment& a, const Segment& b);
// Swept angle in radians of the arc P1->P2 with signed radius R (counter-clockwise on the screen
// from P1 for R >= 0, from P2 for R < 0); startAngle and endAngle get the polar angles of P1 and P2.
double ArcA(Point p1, Point p2, double r, double* startAngle = nullptr, double* endAngle = nullptr);
// Extends a bounding box by an arc shrunk by `offset`.
void GetArcExtents(Box& box, double r, Point p1, Point p2, double offset);

// Profile edge end of a mullion M->J meeting the arc J->B (radius r) with offsets a and b in mm.
struct ArcCorrection {
    Point Result;
    Point ArcJointPoint; // the intersection with the shrunk circle, for the caller
};
std::optional<ArcCorrection> CorrectXYinArc(double modelScale, Point m, Point j, Point b, double r,
                                            double offsetA, double offsetB);
// The same with the arc given from A to J.
std::optional<ArcCorrection> CorrectXYinArcR(double modelScale, Point m, Point a, Point j, double r,
                                             double offsetA, double offsetB);

// 1 up, 3 down, 4 left, 2 right (vertical tested first), 5 slanted.
int GetProfType(const Segment& s);

// --- Contours of the model --------------------------------------------------------------------

// Vertex k (0-based) of contour c; empty when missing or not a number.
std::optional<Point> ContourVertex(const ModelGeometry& m, int contour, int k);
int ContourVertexCount(const ModelGeometry& m, int contour);
// The vertices of a contour in order, closed by the first again at the end; a missing vertex or one
// that is not a number stands at (0, 0).
std::vector<Point> ClosedContourVertices(const ModelGeometry& m, int contour);

bool OnImpost(const ModelGeometry& m, Point p);
bool OnShtulp(const ModelGeometry& m, Point p);
bool IsImpost(const ModelGeometry& m, int nastvor, int shtulp, const Segment& s);
// On an edge of frame contour `contour` (<= 0) or of any frame contour (> 0).
bool OnlineOnRama(const ModelGeometry& m, int contour, Point p);
// On an edge (its chord) of an opening cell.
bool OnlineOnStvorka(const ModelGeometry& m, Point p);
bool UgolInRama(const ModelGeometry& m, int cell, int contour, bool skip);
bool LineInRama(const ModelGeometry& m, int contour, bool skip, const Segment& s);
// Straight carrier of the frame edge or line (drawing copy) through the point.
std::optional<Segment> GetOnLine(const ModelGeometry& m, Point p);
// The tangent at P of the frame arc P lies on (not at its ends), as a short segment through P in
// the arc's direction of travel; empty when P is on no frame arc. A line ending on an arc meets it
// at the angle it makes with this tangent.
std::optional<Segment> FrameArcTangentAt(const ModelGeometry& m, Point p);
std::optional<Box> GetDimOfSTVORKA(const ModelGeometry& m, int cell);
double GetSO(const ModelGeometry& m, const Segment& s, const ProfileOffsets& offsets);
double GetMaxXX(const ModelGeometry& m);
double GetMaxXY(const ModelGeometry& m);

// --- Model edits ------------------------------------------------------------------------------

void CXInBase(ModelGeometry& m, double oldX, double newX);
void CYInBase(ModelGeometry& m, double oldY, double newY);
// Scales every coordinate found in the cell contours by new / old (all model tables follow).
void ResizeX(ModelGeometry& m, double oldWidth, double newWidth);
void ResizeY(ModelGeometry& m, double oldHeight, double newHeight);
void UpdateImpParams(ModelGeometry& m);

} // namespace geometry
