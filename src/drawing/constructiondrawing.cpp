#include "drawing/constructiondrawing.h"

#include "geometry/geometrykernel.h"

namespace drawing {

using namespace geometry;

void ConstructionDrawing::DrawConstruction(ModelGeometry& m, Image, const DrawConstructionOptions&) {
    PrepareLineCopies(m);
}

void PrepareLineCopies(ModelGeometry& m) {
    UpdateImpParams(m);
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        l.DrawX1 = l.X1;
        l.DrawY1 = l.Y1;
        l.DrawX2 = l.X2;
        l.DrawY2 = l.Y2;
        l.DrawStartAngle = l.StartAngle;
        l.DrawEndAngle = l.EndAngle;
    }
    for (int i = 1; i <= m.LineCount; ++i) {
        LineRecord& l = m.LineRecords[i];
        const Segment self{l.X1, l.Y1, l.X2, l.Y2};
        // GetOnLine skips a carrier whose end is the point itself, so the line never finds itself.
        auto onCarrier = [&](Point p) {
            const auto carrier = GetOnLine(m, p);
            if (!carrier)
                return p;
            return GetLinesXY(self, *carrier).value_or(p);
        };
        const Point s = onCarrier({l.X1, l.Y1});
        const Point e = onCarrier({l.X2, l.Y2});
        l.CalcX1 = s.X;
        l.CalcY1 = s.Y;
        l.CalcX2 = e.X;
        l.CalcY2 = e.Y;
    }
}

} // namespace drawing
