/*
 * Turns a pointer position and a tool into a candidate line between the nearest segments on either
 * side, then builds that line into the model. MoveTo leaves its result in CandidateLine and
 * CandidateHitIds of the shared ModelGeometry. Place adjusts that candidate by the entered sizes
 * and hands it to commit, while AddImpExecute commits it unchanged. commit splits the segments
 * under the ends through splitAt and notes what it appended. CanceldExecute takes those rows off
 * again, relying on new segments having the highest IDs.
 */
#include "geometry/lineplacer.h"

#include "geometry/polygonregion.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {

namespace {

constexpr double Pi = std::numbers::pi;

// Zero radius marks a straight segment; the sign of any other radius gives the arc's direction, as
// MoveTo shows by swapping the ends.
bool isStraight(const SegmentRow& s) {
    return s.R == 0;
}

// Neither horizontal nor vertical.
bool isSlanted(const SegmentRow& s) {
    // A difference within Tolerance on one axis is enough to count as horizontal or vertical, so a
    // segment of nearly no length is not slanted either.
    return std::fabs(s.X1 - s.X2) > Tolerance && std::fabs(s.Y1 - s.Y2) > Tolerance;
}

// Vertices without a value are skipped, so the polygon can have fewer points than
// ContourVertexCount says. A point tested against it must be multiplied by the same scale and
// rounded the same way.
std::vector<QPoint> cellPolygon(const ModelGeometry& m, int cell, double scale) {
    std::vector<QPoint> points;
    const int n = ContourVertexCount(m, cell);
    for (int k = 0; k < n; ++k) {
        if (const auto p = ContourVertex(m, cell, k)) {
            points.emplace_back(RoundToInt(p->X * scale), RoundToInt(p->Y * scale));
        }
    }
    return points;
}

} // namespace

// --- Size entry ---------------------------------------------------------------------------------

SizeEntryState::SizeEntryState(int length, int divisor) : maximum_(std::max(length + 1, 0)) {
    // Length 999 with divisor 2 gives maximum 1000 and value 999 / 2 + 1 = 500. A divisor below 1
    // counts as 1, and the maximum is held at 0 or more so that the clamp's limits stay in order.
    value_ = std::clamp(length / std::max(divisor, 1) + 1, 0, maximum_);
}

QString SizeEntryState::totalText() const {
    return QStringLiteral("Длина всего отрезка ") + QString::number(maximum_);
}

// With maximum 1000, n = 3 gives 333; zero or a negative n leaves the value alone.
void SizeEntryState::divide(int n) {
    if (n > 0) {
        value_ = RoundToInt(static_cast<double>(maximum_) / n);
    }
}

std::optional<QString> SizeEntryState::setText(const QString& typed) {
    const auto v = text::parseNumber(typed);
    if (!v || *v != std::floor(*v)) {
        return QStringLiteral("Введите размер целым числом миллиметров");
    }
    // The range is checked while the number is still a double, so the cast below cannot overflow.
    if (*v < 0 || *v > maximum_) {
        return QStringLiteral("Размер должен быть от 0 до %1 мм").arg(maximum_);
    }
    value_ = static_cast<int>(*v);
    return std::nullopt;
}

// --- Tools --------------------------------------------------------------------------------------

LinePlacer::LinePlacer(ModelGeometry& model) : m_(model) {}

// The tool changes even when the text is refused, and LineAngle then keeps its former value. An
// accepted -30 becomes (-30 + 180) % 180 = 150.
bool LinePlacer::C_lineExecute(const QString& angleText) {
    m_.DrawTool = 3;
    const auto v = text::parseInteger(angleText);
    if (!v) {
        return false;
    }
    // Lines repeat every 180 degrees; the tool keeps 0..179.
    m_.LineAngle = static_cast<int>(((*v % 180) + 180) % 180);
    return true;
}

void LinePlacer::RotateStep() {
    if (m_.DrawTool != 3) {
        return;
    }
    m_.LineAngle = (m_.LineAngle + 1) % 180;
    // Repeating the last pointer position turns the candidate about that point without any
    // movement of the mouse.
    MoveTo(pointer_);
}

// --- Candidate ----------------------------------------------------------------------------------

void LinePlacer::MoveTo(Point p) {
    pointer_ = p;
    caption_ = text::formatNumber(p.X * 3) + u' ' + text::formatNumber(p.Y * 3);
    // The pointer and caption above follow the mouse even with no tool; the previous candidate is
    // left untouched then.
    if (m_.DrawTool == 0) {
        return;
    }
    double a = 0, b = 0, c = 0;
    // The tangent gives no usable slope at 90 degrees, so that angle borrows the vertical case.
    // DrawTool itself stays 3, and Place still asks for two sizes.
    const int tool = m_.DrawTool == 3 && m_.LineAngle == 90 ? 2 : m_.DrawTool;
    if (tool == 1) {
        a = 0;
        b = 1;
        c = -p.Y;
    } else if (tool == 2) {
        a = 1;
        b = 0;
        c = -p.X;
    } else {
        // All three cases describe the line as a*x + b*y + c = 0 through p. Here it is k*x - y +
        // (p.Y - k*p.X) = 0.
        const double k = std::tan(m_.LineAngle * Pi / 180);
        a = k;
        b = -1;
        c = p.Y - k * p.X;
    }
    // The starting values double as marks for "nothing found": a crossing has to lie between them
    // on the compared axis to win, and the check after the loop looks for them again.
    CandidateLineRecord cand{-1, -1, 1000, 1000};
    std::array<int, 2> hits{-1, -1};
    const auto compete = [&](double x, double y, int id) {
        // Crossings are ordered by x, or by y on a vertical line, where x is the same for all.
        // With the pointer at x = 100 and crossings at 20, 60 and 180, X1 goes to 20, then 60, and
        // X2 to 180. Ties go to the later segment, and a crossing exactly at the pointer fills
        // both sides.
        if (b != 0) {
            if (x <= p.X && x >= cand.X1) {
                cand.X1 = x;
                cand.Y1 = y;
                hits[0] = id;
            }
            if (x >= p.X && x <= cand.X2) {
                cand.X2 = x;
                cand.Y2 = y;
                hits[1] = id;
            }
        } else {
            if (y <= p.Y && y >= cand.Y1) {
                cand.X1 = x;
                cand.Y1 = y;
                hits[0] = id;
            }
            if (y >= p.Y && y <= cand.Y2) {
                cand.X2 = x;
                cand.Y2 = y;
                hits[1] = id;
            }
        }
    };
    for (const SegmentRow& s : m_.t1.rows) {
        if (s.R == 0) {
            // The segment's own line in the same form, a2*x + b2*y + c2 = 0. For (100, 0)-(100,
            // 200) this gives a2 = -200, b2 = 0, c2 = 20000; with the horizontal line y = 50, det
            // is 200, x is 20000 / 200 = 100 and y is 50.
            const double a2 = s.Y1 - s.Y2, b2 = s.X2 - s.X1;
            const double c2 = -s.X1 * a2 - s.Y1 * b2;
            const double det = b2 * a - a2 * b;
            // A zero determinant means parallel lines or a segment without length, neither of
            // which has a single crossing.
            if (det == 0 || (b == 0 && b2 == 0)) {
                continue;
            }
            const double x = (b * c2 - b2 * c) / det;
            // y comes from whichever equation has a y term, since a vertical candidate has b = 0
            // and cannot be divided by it.
            const double y = b != 0 ? -(c + a * x) / b : -(c2 + a2 * x) / b2;
            // The crossing was computed for endless lines, so Online decides whether it counts for
            // this segment.
            if (Online(Segment{s.X1, s.Y1, s.X2, s.Y2}, {x, y})) {
                compete(x, y, s.ID);
            }
            continue;
        }
        Point p1{s.X1, s.Y1}, p2{s.X2, s.Y2};
        // Coinciding ends give no chord from which to find the arc's centre.
        if (p1.X == p2.X && p1.Y == p2.Y) {
            continue;
        }
        double r = s.R;
        // Swapping the ends of a negative arc lets both directions be treated as one sweep from p1
        // to p2 by rising angle.
        if (r < 0) {
            std::swap(p1, p2);
            r = -r;
        }
        const Point centre = GetArcCenter(p1, p2, r);
        const auto crossing = GetOnLineRABC(a, b, c, centre, r);
        const auto a1 = PolarAngle(centre, p1);
        auto a2 = PolarAngle(centre, p2);
        if (!crossing || !a1 || !a2) {
            continue;
        }
        // An arc may pass the zero direction. With a1 = 5.5 and a2 = 0.5, a2 becomes about 6.78,
        // and a crossing at 0.2 becomes about 6.48, which then lies inside.
        if (*a2 < *a1) {
            *a2 += 2 * Pi;
        }
        for (const Point q : {crossing->first, crossing->second}) {
            auto aq = PolarAngle(centre, q);
            if (!aq) {
                continue;
            }
            if (*aq < *a1) {
                *aq += 2 * Pi;
            }
            if (*aq >= *a1 && *aq <= *a2) {
                compete(q.X, q.Y, s.ID);
            }
        }
    }
    if (cand.X1 == -1 || cand.X2 == 1000) {
        // No segment on one side: nothing can be placed here.
        m_.CandidateHitIds = {-1, -1};
        // The line shrinks to the pointer's point, and the -1 IDs make hasCandidate false, which
        // stops Place and AddImpExecute.
        m_.CandidateLine = {p.X, p.Y, p.X, p.Y};
        return;
    }
    m_.CandidateLine = cand;
    m_.CandidateHitIds = hits;
}

// --- Placement ----------------------------------------------------------------------------------

void LinePlacer::swapCandidate() {
    // Ends and IDs must turn together, because commit splits the first ID's segment at X1, Y1 and
    // the second's at X2, Y2.
    CandidateLineRecord& c = m_.CandidateLine;
    c = {c.X2, c.Y2, c.X1, c.Y1};
    std::swap(m_.CandidateHitIds[0], m_.CandidateHitIds[1]);
}

// The answer is returned and also kept in EnteredSize. On cancel EnteredSize keeps its old value
// and only SizeEntryCancelled tells of it; an unknown segment ends the call before the prompt is
// shown.
std::optional<int> LinePlacer::askSize(EditorPrompt& prompt, int segmentId, Point candidatePoint) {
    const SegmentRow* s = m_.t1.findById(segmentId);
    if (s == nullptr) {
        return std::nullopt;
    }
    SizeRequest request;
    request.SegmentId = segmentId;
    // Length is one less than the segment's millimetres so that Maximum comes out as the full
    // length: 1000 mm gives 999 and 1000.
    request.Length = RoundToInt(m_.LL(*s) - 1);
    request.Maximum = request.Length + 1;
    if (ProposeEqualParts) {
        request.Default = SizeEntryState(request.Length, SizeDefaultDivisor).value();
    } else {
        // The user's pointer: the clicked point's place along the segment's chord, measured from its
        // first point the way the entered size is applied.
        const double dx = s->X2 - s->X1, dy = s->Y2 - s->Y1;
        // The clicked point is projected onto the chord. On (0, 0)-(200, 0) the point (50, 0)
        // gives 50 units, which at ModelScale 5 proposes 250 mm of 1000.
        const double chord = std::hypot(dx, dy);
        const double along =
            chord > 0 ? ((candidatePoint.X - s->X1) * dx + (candidatePoint.Y - s->Y1) * dy) / chord : 0;
        request.Default = std::clamp(RoundToInt(along * m_.ModelScale), 0, request.Maximum);
    }
    request.Dimension = {s->X1, s->Y1, candidatePoint.X, candidatePoint.Y};
    // A divisor set by the caller serves one question only; the second question of a slanted line
    // falls back to halves.
    SizeDefaultDivisor = 2;
    const auto entered = prompt.askSize(request);
    m_.SizeEntryCancelled = entered ? 0 : 1;
    if (entered) {
        EnteredSize = *entered;
    }
    return entered;
}

// Point and polygons are compared on a grid of 3 steps per unit, so rounding to integers loses
// less than it would in whole units. Cells with OpeningFixed never match.
bool LinePlacer::insideOpeningCell(Point mid) const {
    const QPoint at(RoundToInt(mid.X * 3), RoundToInt(mid.Y * 3));
    for (int cell = 1; cell <= m_.ModelCellCount; ++cell) {
        if (m_.OpeningCode[cell] == OpeningFixed) {
            continue;
        }
        if (PolygonRegion(cellPolygon(m_, cell, 3), FillMode::Winding).contains(at)) {
            return true;
        }
    }
    return false;
}

// Settles one end by an entered size, then the other end by a second size or a new MoveTo, and
// only then commits. Nothing is appended to the tables before commit, so a refusal at any stage
// leaves the segments unsplit.
bool LinePlacer::Place(EditorPrompt& prompt) {
    if (m_.DrawTool <= 0 || !hasCandidate()) {
        return false;
    }
    // The candidate may be older than the tables, for instance after an undo, so both IDs are
    // looked up before the user is asked anything.
    const SegmentRow* start = m_.t1.findById(m_.CandidateHitIds[0]);
    if (start == nullptr || m_.t1.findById(m_.CandidateHitIds[1]) == nullptr) {
        return false;
    }
    // The size is measured on a straight horizontal or vertical segment when there is one.
    const bool swapped = !isStraight(*start) || isSlanted(*start);
    if (swapped) {
        swapCandidate();
    }
    // Taken after the swap, so X1, Y1 here is the end whose size is asked first.
    const CandidateLineRecord before = m_.CandidateLine;
    // Converts e millimetres from the segment's first point into a model point: on (0, 0)-(200, 0)
    // at scale 5, e = 250 gives X = 200 * 250 / 1000 = 50. Empty when the segment is gone or its
    // length rounds to 0, which would otherwise be the divisor.
    const auto positionOn = [this](int id, int e) -> std::optional<Point> {
        const SegmentRow* s = m_.t1.findById(id);
        const int whole = s ? RoundToInt(m_.LL(*s)) : 0;
        if (whole == 0) {
            return std::nullopt;
        }
        return Point{s->X1 + (s->X2 - s->X1) * e / whole, s->Y1 + (s->Y2 - s->Y1) * e / whole};
    };
    captureNext_ = false;
    // Each refusal from here on leaves through this, so a capture begun for one line cannot be
    // carried over to the next.
    const auto abandon = [this, &prompt] {
        captureNext_ = false;
        prompt.redraw();
        return false;
    };
    const int startId = m_.CandidateHitIds[0];
    if (!askSize(prompt, startId, {before.X1, before.Y1})) {
        return abandon();
    }
    auto newStart = positionOn(startId, EnteredSize);
    if (!newStart) {
        prompt.error(QStringLiteral("Отрезок слишком короткий для размещения линии"));
        return abandon();
    }
    if (Sill && m_.ModelType == 3 && m_.DrawTool == 1) {
        // The sill is the mean of the sides present: 800 and 900 give 850, one side alone gives
        // its own height, and -1 stands for neither.
        const int parts = (Sill->Left ? 1 : 0) + (Sill->Right ? 1 : 0);
        const double sill =
            parts == 0
                ? -1
                : ((Sill->Left ? Sill->LeftHeight : 0) + (Sill->Right ? Sill->RightHeight : 0)) / parts;
        if (RoundToInt(newStart->Y * m_.ModelScale) == RoundToInt(sill)) {
            const SegmentRow* s = m_.t1.findById(startId);
            // Up means a smaller Y, so the distance shrinks on a segment running towards larger Y
            // and grows on one running the other way.
            EnteredSize += s->Y2 > s->Y1 ? -1 : 1; // 1 mm up
            newStart = positionOn(startId, EnteredSize);
            // Slots 1 to 3 are filled here; commit adds 4 to 8 once the new rows have their IDs.
            m_.CaptureIds[1] = EnteredSize;
            m_.CaptureIds[2] = RoundToInt(Sill->DoorHeight);
            m_.CaptureIds[3] = Sill->OpeningCells;
            captureNext_ = true;
        }
    }
    const Point shift{newStart->X - before.X1, newStart->Y - before.Y1};
    // A point 1/64 along the shifted line lies just off the start segment, so MoveTo finds that
    // segment on one side and the far one on the other. For (0, 50)-(640, 50) with the start moved
    // to (0, 80), the guide is (10, 80).
    const Point guide{before.X1 + (before.X2 - before.X1) / 64 + shift.X,
                      before.Y1 + (before.Y2 - before.Y1) / 64 + shift.Y};
    // Both ends of a slanted line come from their own sizes, so the placed line need not keep
    // LineAngle. The other tools have a fixed direction, and one size settles them.
    if (m_.DrawTool == 3) {
        m_.CandidateLine.X1 = newStart->X;
        m_.CandidateLine.Y1 = newStart->Y;
        const int endId = m_.CandidateHitIds[1];
        // The highlight goes off before the answer is examined, so a cancelled entry does not
        // leave it on.
        prompt.highlight({before.X1, before.Y1, before.X2, before.Y2}, true);
        const auto size = askSize(prompt, endId, {before.X2, before.Y2});
        prompt.highlight({before.X1, before.Y1, before.X2, before.Y2}, false);
        if (!size) {
            m_.CandidateLine = before;
            return abandon();
        }
        const auto newEnd = positionOn(endId, *size);
        if (!newEnd) {
            prompt.error(QStringLiteral("Отрезок слишком короткий для размещения линии"));
            return abandon();
        }
        m_.CandidateLine.X2 = newEnd->X;
        m_.CandidateLine.Y2 = newEnd->Y;
    } else {
        // The hit IDs are renewed too: after the shift the far end may land on another segment
        // than before.
        MoveTo(guide);
        if (!hasCandidate()) {
            return abandon();
        }
    }
    if (swapped) {
        swapCandidate();
    }
    // In this mode the line's middle must lie in a cell that is not OpeningFixed. commit copies
    // the flag into the line record's NASTVOR.
    if (m_.EditorMode == 2) {
        const CandidateLineRecord& c = m_.CandidateLine;
        m_.NextLineOnSash = insideOpeningCell({(c.X1 + c.X2) / 2, (c.Y1 + c.Y2) / 2}) ? 1 : 0;
        if (m_.NextLineOnSash == 0) {
            prompt.error(QStringLiteral("На эту створку нельзя поставить внутренний импост!"));
            return abandon();
        }
    }
    commit(true);
    prompt.redraw();
    return true;
}

// The old row keeps its ID and the first part; a new row takes the rest and names its parent in
// AI, which undo needs to join them. Segment 4 from (0, 0) to (200, 0), split at (50, 0), ends
// there, and the new piece runs on to (200, 0) with AI = 4.
LinePlacer::Split LinePlacer::splitAt(int id, Point p, const Segment& line) {
    SegmentRow* s = m_.t1.findById(id);
    Split out;
    if (s == nullptr) {
        return out;
    }
    // On an arc the line meets the arc's tangent at the split point.
    Segment edge{s->X1, s->Y1, s->X2, s->Y2};
    if (!isStraight(*s)) {
        const Point t = ArcTangent({s->X1, s->Y1}, {s->X2, s->Y2}, s->R, p);
        edge = {p.X, p.Y, p.X + t.X, p.Y + t.Y};
    }
    out.Angle = CrossingAngle(line, edge);
    SegmentRow piece;
    piece.ID = m_.NewLocalId(QStringLiteral("POINTS"));
    piece.X1 = p.X;
    piece.Y1 = p.Y;
    piece.X2 = s->X2;
    piece.Y2 = s->Y2;
    // Both parts lie on the same circle, so the radius passes on unchanged.
    piece.R = s->R;
    piece.AI = s->ID;
    piece.RASM = s->RASM;
    s->X2 = p.X;
    s->Y2 = p.Y;
    // Inserting a row can move the others in memory, so s must not be used after this, and callers
    // look their rows up again by ID.
    m_.t1.append(piece);
    out.NewId = piece.ID;
    return out;
}

// Appends the candidate as a segment, two nodes and (outside bar drawing) a line record, and splits
// the segments under its ends. Placement and AddImp differ only in the dimension flags.
int LinePlacer::commit(bool placement) {
    const CandidateLineRecord c = m_.CandidateLine;
    const Segment line{c.X1, c.Y1, c.X2, c.Y2};
    // These are local copies because endId may be redirected to a new piece below, while the
    // candidate keeps the IDs it was found with.
    int startId = m_.CandidateHitIds[0], endId = m_.CandidateHitIds[1];
    // Both ends on one segment: the start is the end nearer to its first point.
    if (startId == endId) {
        if (const SegmentRow* s = m_.t1.findById(startId)) {
            if (std::hypot(c.X2 - s->X1, c.Y2 - s->Y1) < std::hypot(c.X1 - s->X1, c.Y1 - s->Y1)) {
                // The repeated call cannot swap again, as the distances are now the other way
                // round and the comparison is strict.
                swapCandidate();
                return commit(placement);
            }
        }
    }
    const bool recordUndo = placement && m_.UndoDepth < MaxRecords;
    int rows = 0;
    SegmentRow row;
    row.ID = m_.NewLocalId(QStringLiteral("POINTS"));
    row.X1 = c.X1;
    row.Y1 = c.Y1;
    row.X2 = c.X2;
    row.Y2 = c.Y2;
    // Both values are below 1, so undo does not take the line's own row for a split piece with a
    // parent.
    row.AI = m_.BarDrawMode == 1 ? -1 : 0;
    m_.t1.append(row);
    ++rows;
    UndoStep step;
    for (int k = 0; k < 2; ++k) {
        NodeRow node;
        node.ID = m_.NewLocalId(QStringLiteral("USELS"));
        node.X = k == 0 ? c.X1 : c.X2;
        node.Y = k == 0 ? c.Y1 : c.Y2;
        m_.t.append(node);
        step.NodeIds[k] = node.ID;
    }
    // A bar leaves the segments it meets whole, so rows stays at 1 and undo has to recognise it by
    // BarLine.
    if (m_.BarDrawMode == 1) {
        ShprossLine bar{c.X1, c.Y1, c.X2, c.Y2, 0, RoundToInt(m_.BarDrawWidth), m_.BarDrawName};
        m_.AppendShprossLine(bar);
        const QPoint mid(RoundToInt((c.X1 + c.X2) / 2 * 3), RoundToInt((c.Y1 + c.Y2) / 2 * 3));
        // Only a cell that contains the bar's midpoint is marked, and only where FixedAllowed is
        // set.
        for (int cell = 1; cell <= m_.ContourCount; ++cell) {
            if (m_.FixedAllowed[cell] != 0 && PolygonRegion(cellPolygon(m_, cell, 3)).contains(mid)) {
                m_.CellHasBars[cell] = 1;
            }
        }
        step.BarLine = true;
    } else {
        LineRecord rec;
        rec.X1 = c.X1;
        rec.Y1 = c.Y1;
        rec.X2 = c.X2;
        rec.Y2 = c.Y2;
        rec.TYP = m_.NextLineTyp;
        // ID1 and ID2 take the IDs as they were before the splits below.
        rec.ID1 = startId;
        rec.ID2 = endId;
        rec.NASTVOR = m_.NextLineOnSash;
        const int index = m_.AppendLine(rec);
        LineRecord& added = m_.LineRecords[index];

        bool startStraightSplit = false;
        if (startId > 0 && m_.t1.findById(startId)) {
            SegmentRow* s = m_.t1.findById(startId);
            const bool straight = isStraight(*s);
            const int oldRasm = s->RASM;
            const Split split = splitAt(startId, {c.X1, c.Y1}, line);
            added.StartAngle = split.Angle;
            s = m_.t1.findById(startId);
            if (straight) {
                s->RASM = 1;
                startStraightSplit = true;
            }
            SegmentRow* piece = m_.t1.findById(split.NewId);
            piece->RASM = placement && straight && ExtraDrawingSizes ? 1 : oldRasm;
            ++rows;
            // The end lies on the piece just split off when both ends are on one segment.
            if (endId == startId) {
                endId = split.NewId;
            }
        }
        if (endId > 0 && m_.t1.findById(endId)) {
            SegmentRow* s = m_.t1.findById(endId);
            const bool straight = isStraight(*s);
            const int oldRasm = s->RASM;
            const Split split = splitAt(endId, {c.X2, c.Y2}, line);
            added.EndAngle = split.Angle;
            s = m_.t1.findById(endId);
            SegmentRow* piece = m_.t1.findById(split.NewId);
            // When placing, only the slanted tool marks the end segment's first part with RASM 1.
            // Without placement it is also marked when the start split has not marked a straight
            // segment already.
            if (placement) {
                if (m_.DrawTool == 3 && straight) {
                    s->RASM = 1;
                    piece->RASM = ExtraDrawingSizes ? 1 : oldRasm;
                } else {
                    piece->RASM = straight ? oldRasm : 0;
                }
            } else if (straight && (!startStraightSplit || m_.DrawTool == 3)) {
                s->RASM = 1;
                piece->RASM = oldRasm;
            } else {
                piece->RASM = 0;
            }
            // A line ending on two segments counts 3 rows: itself and two pieces. Undo removes
            // exactly this number.
            ++rows;
        }
    }
    if (captureNext_ && m_.BarDrawMode != 1) {
        // The sill line's rows, for the balcony block's threshold.
        captureNext_ = false;
        m_.CaptureIds[4] = row.ID;
        m_.CaptureIds[5] = step.NodeIds[0];
        m_.CaptureIds[6] = step.NodeIds[1];
        m_.CaptureIds[7] = startId;
        m_.CaptureIds[8] = endId;
        m_.CapturePoints[1] = c.X1;
        m_.CapturePoints[2] = c.Y1;
        m_.CapturePoints[3] = c.X2;
        m_.CapturePoints[4] = c.Y2;
    }
    if (recordUndo) {
        m_.UndoDepth += 1;
        m_.UndoCounts[m_.UndoDepth] = rows;
        // Step n sits at undo_[n - 1], while UndoCounts is indexed from 1. If the model's depth
        // was ahead of this list, the gap fills with empty steps whose node IDs are 0.
        undo_.resize(static_cast<std::size_t>(m_.UndoDepth));
        undo_.back() = step;
    }
    return rows;
}

bool LinePlacer::AddImpExecute() {
    if (!hasCandidate()) {
        return false;
    }
    commit(false);
    return true;
}

// Removes the last step's segment rows newest first, giving each piece's end back to its parent.
// If segment 4 was split into 9 and then 9 into 10, removing 10 restores the end of 9, and
// removing 9 restores that of 4; the opposite order would lose the original end.
bool LinePlacer::CanceldExecute() {
    if (m_.DrawTool <= 0 || m_.UndoDepth <= 0) {
        return false;
    }
    const int rows = m_.UndoCounts[m_.UndoDepth];
    for (int k = 0; k < rows && !m_.t1.empty(); ++k) {
        // The table is sorted by ID, so the last row is the newest. It is copied because the
        // parent still needs its end after removal.
        const SegmentRow removed = m_.t1.rows.back();
        m_.t1.removeLast();
        if (removed.AI >= 1) {
            if (SegmentRow* s = m_.t1.findById(removed.AI)) {
                s->X2 = removed.X2;
                s->Y2 = removed.Y2;
            }
        }
    }
    const std::size_t at = static_cast<std::size_t>(m_.UndoDepth - 1);
    // UndoDepth belongs to the model and can be restored without this list, in which case an empty
    // step stands in.
    const UndoStep step = at < undo_.size() ? undo_[at] : UndoStep{};
    // More than one row means that segments were split, which happens only for a line with a line
    // record.
    if (rows > 1) {
        m_.LineCount = std::max(0, m_.LineCount - 1);
    } else if (step.BarLine) {
        // A glazing-bar line goes with its bar record, or the bar would stay in the cell.
        m_.ShprossCount = std::max(0, m_.ShprossCount - 1);
    }
    if ((rows > 1 || step.BarLine) && step.NodeIds[0] == 0) {
        // Placed before this editor kept its steps: its nodes are the last two.
        for (int k = 0; k < 2 && !m_.t.empty(); ++k) {
            m_.t.rows.pop_back();
        }
    } else if (rows > 1 || step.BarLine) {
        auto& nodes = m_.t.rows;
        nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                                   [&step](const NodeRow& n) {
                                       return n.ID == step.NodeIds[0] || n.ID == step.NodeIds[1];
                                   }),
                    nodes.end());
    }
    m_.UndoDepth -= 1;
    // Cut only when longer, since resize would otherwise add empty steps.
    if (undo_.size() > static_cast<std::size_t>(m_.UndoDepth)) {
        undo_.resize(static_cast<std::size_t>(m_.UndoDepth));
    }
    return true;
}

} // namespace geometry
