// The piece passes of a calculation run: frame, bent pieces, mullions, sashes with shtulps and
// glazing beads. Each adds its pieces to the cut list; lengths are millimetres, angles degrees.
#include "calculation/calculationrun.h"

#include <cmath>
#include <numbers>

namespace calc {

using namespace geometry;

namespace {

constexpr auto kThresholdModelMessage =
    u"Внимание! Данная модель не позволяет рассчитать конструкцию с порогом!";
constexpr auto kImpostOnThresholdMessage = u"Импост не может устанавливаться на порог!";
constexpr auto kBendRadiusMessage = u"Невозможно согнуть дугу такого радиуса!";

// Angles are held in degrees throughout; multiply by this right before a call to a trigonometric
// function.
constexpr double kDeg = std::numbers::pi / 180;

// An index outside the list counts as straight, so a contour with a short or empty arc list is
// handled as a polygon. Inside the list, an entry other than "0" marks an arc.
bool isStraight(const QStringList& arcs, int k) {
    return k < 0 || k >= arcs.size() || arcs[k] == u"0";
}

// Turns a stored corner angle into the saw angle of its mitre: an entry of 120 gives 60. A missing
// or unreadable entry gives 45, the mitre of a square corner.
double halfAngle(const QStringList& aux, int k) {
    if (k < 0 || k >= aux.size())
        return 45;
    const auto v = ContourValue(aux[k]);
    return v ? *v / 2 : 45;
}

// Vertices without the closing repeat of the first.
int distinctCount(const std::vector<Point>& pts) {
    // A rectangle stored as five points gives 4. An empty list gives 0 and a lone point stays 1,
    // so callers that take a remainder by this count must rule out zero first.
    int d = int(pts.size());
    if (d > 1 && samePoint(pts.front(), pts.back()))
        --d;
    return d;
}

// The argument first is how many numbers are already taken, not the first number printed: prefix
// "R ", first 4 and quantity 3 give "R 5, R 6, R 7". One label comes out even for a quantity below
// one.
QString numberedLabels(const QString& prefix, int first, int quantity) {
    QString labels = prefix + IntegerText(first + 1);
    for (int c = 2; c <= quantity; ++c)
        labels += QStringLiteral(", ") + prefix + IntegerText(first + c);
    return labels;
}

// Orders the corners so that a line drawn right to left or bottom to top gives the same box as its
// reverse.
Segment sortedBox(double x1, double y1, double x2, double y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

} // namespace

// The vertical test comes first, so a side of no length is marked as vertical. Without the slanted
// flag a sloping side is marked like a horizontal one.
QString CalculationRun::markOf(Point a, Point b, bool slanted) {
    if (cmp(a.X, b.X))
        return QStringLiteral("|");
    if (cmp(a.Y, b.Y) || !slanted)
        return QStringLiteral("-");
    return QStringLiteral("/");
}

// The isSet test must come first: an unset threshold record holds no line worth comparing with.
bool CalculationRun::onThreshold(Point p) const {
    const ThresholdLineRecord& t = model.ThresholdLine;
    return t.isSet() && Online(Segment{t.X1, t.Y1, t.X2, t.Y2}, p);
}

bool CalculationRun::sideOnThreshold(Point a, Point b) const {
    const ThresholdLineRecord& t = model.ThresholdLine;
    return t.isSet() && Online(Segment{t.X1, t.Y1, t.X2, t.Y2}, a, b);
}

// Frame contours are those numbered from CurveLow up to 0. Arc sides are passed over, because
// their two vertices describe only the chord, and a cell side lying on that chord does not touch
// the frame.
bool CalculationRun::sideOnFrame(Point a, Point b) const {
    for (int c = model.CurveLow; c <= 0; ++c) {
        const std::vector<Point> pts = ClosedContourVertices(model, c);
        const QStringList& arcs = model.ContourArcs[c];
        for (int k = 0; k + 1 < int(pts.size()); ++k)
            if (isStraight(arcs, k) &&
                Online(Segment::of(pts[std::size_t(k)], pts[std::size_t(k + 1)]), a, b))
                return true;
    }
    return false;
}

// The two flags only narrow the search: shtulp limits it to shtulp lines, onSash to lines inside a
// sash. With both false each line record is a candidate, plain mullions included.
bool CalculationRun::sideOnLine(Point a, Point b, bool shtulp, bool onSash) const {
    for (int i = 1; i <= model.LineCount; ++i) {
        const LineRecord& l = model.LineRecords[i];
        if (shtulp && l.Shtulp == 0)
            continue;
        if (onSash && l.NASTVOR == 0)
            continue;
        if (Online(Segment{l.X1, l.Y1, l.X2, l.Y2}, a, b))
            return true;
    }
    return false;
}

// Extra lines are stored multiplied by the model scale, so their ends are divided by it before
// being compared with cell points. A scale of zero or less would make that division meaningless
// and gives null. The first match wins, and the pointer refers into the model, so it must not be
// kept once the extra lines change.
const ExtraLine* CalculationRun::postUnder(Point a, Point b) const {
    const double s = model.ModelScale;
    if (s <= 0)
        return nullptr;
    for (int i = 1; i <= model.ExtraLineCount; ++i) {
        const ExtraLine& e = model.ExtraLines[i];
        if (Online(Segment{e.X1 / s, e.Y1 / s, e.X2 / s, e.Y2 / s}, a, b))
            return &e;
    }
    return nullptr;
}

// --- Frame ---------------------------------------------------------------------------------------

void CalculationRun::FramePieces() {
    const double SV = reference.profileSystem.SV;
    // The length added at a mitred end is SV·cos 45° / sin a. At 45° that is exactly SV; at 90° it
    // is about 0.71 of SV. The threshold corrections below rely on the 45° case when they take SV
    // back.
    const double mitre = SV * std::cos(45 * kDeg);
    auto addition = [mitre](double a) { return mitre / std::sin(a * kDeg); };
    const int Q = std::max(1, choices.quantity);
    const QString generic = reference.SysPrefix() + QStringLiteral("рама");
    // BentPiece appends to this list, so it has to be emptied before the first contour or blanks
    // of an earlier run would remain.
    FrameBentBlanks.clear();

    for (int i = model.CurveLow; i <= 0; ++i) {
        const std::vector<Point> pts = ClosedContourVertices(model, i);
        const int d = distinctCount(pts);
        const QStringList& arcs = model.ContourArcs[i];
        const QStringList& aux = model.ContourAux[i];
        // Zero-based frame number, used to give each frame its own block of Q labels. With Q = 2
        // and a base of 0, the second frame gets "R 3, R 4".
        const int n = i - model.CurveLow;
        const QString labels = numberedLabels(QStringLiteral("R "), flags.FrameNoBase + n * Q, Q);
        for (int k = 0; k + 1 < int(pts.size()); ++k) {
            const Point p1 = pts[std::size_t(k)];
            const Point p2 = pts[std::size_t(k + 1)];
            // The closing vertex is the first one: its angle is the first entry.
            const int k2 = d > 0 ? (k + 1) % d : k + 1;
            // BentPiece takes full corner angles and halves them itself, hence the doubling here.
            // Bent sides get no piece ids and skip all the threshold handling below.
            if (!isStraight(arcs, k)) {
                BentPiece(p1, p2, ContourValue(arcs[k]).value_or(0), 2 * halfAngle(aux, k),
                          2 * halfAngle(aux, k2), profile.FrameArticle, QStringLiteral("1"), true);
                continue;
            }
            const QString mark = markOf(p1, p2, true);
            double a1 = halfAngle(aux, k);
            double a2 = halfAngle(aux, k2);
            // E follows the side itself and is what the recorder gets; L is the cut length with
            // the mitre additions. Corrections for the profile's position must change both,
            // corrections for the mitre only L.
            double E = FindComplexL(p1.X, p1.Y, p2.X, p2.Y);
            double L = E + addition(a1) + addition(a2);
            const bool threshold = profile.HasThreshold && sideOnThreshold(p1, p2);
            if (threshold) {
                // The side that is the threshold has square ends. Taking off 2·SV cancels the two
                // 45° additions already in L: with E = 1000, SV = 3 and FramePar2 = 20, L goes
                // from 1006 to 960, and E becomes 960 as well.
                L -= 2 * profile.FramePar2 + 2 * SV;
                E -= 2 * profile.FramePar2;
                a1 = a2 = 90;
            }
            // BentPiece lengthens each arc by this extension at both ends, so the upright that
            // meets the arc gives the same length up.
            if (ArchSideExtension > 0 && cmp(p1.X, p2.X))
                L -= ArchSideExtension;
            // A side that only stands on the threshold is cut square at that end and shortened
            // there. Each end is tested by itself, so a side may lose one end, both or neither.
            if (!threshold && profile.HasThreshold) {
                if (onThreshold(p1)) {
                    a1 = 90;
                    L -= SV + profile.ThresholdPar5;
                    E -= profile.ThresholdPar5;
                }
                if (onThreshold(p2)) {
                    a2 = 90;
                    L -= SV + profile.ThresholdPar5;
                    E -= profile.ThresholdPar5;
                }
            }
            // What is left of an upright after the arch extension can be tiny or negative. Such a
            // piece is dropped before any id is drawn, so the piece numbering has no gaps from it.
            if (L <= 10)
                continue;
            CheckPieceLength(L, QStringLiteral("рама, сторона %1").arg(k + 1));
            const QString A = sideOnThreshold(p1, p2) ? profile.ThresholdArticle : profile.FrameArticle;
            QStringList ids;
            // One id per copy. Only the first copy carries geometry to the recorder; the others
            // pass 1 with empty segments and zero lengths. The container number n·Q + c runs from
            // 1 in the same order as the labels.
            for (int c = 1; c <= Q; ++c) {
                const QString id = nextPieceId();
                ids << id;
                if (recorder) {
                    if (c == 1)
                        recorder->MakeBaseProgsForRama(A, id, 0, Segment::of(p1, p2), Segment::of(p1, p2), L,
                                                       0, 0);
                    else
                        recorder->MakeBaseProgsForRama(A, id, 1, {}, {}, 0, 0, 0);
                    recorder->MakeCutImage(1, id);
                    recorder->AddIDToCntrs(n * Q + c, id, A, int(std::nearbyint(E)), cmp(p1.Y, p2.Y));
                }
            }
            const QString idText = ids.join(u", ");
            // Each cut is entered twice, under its article and under the system's generic name, so
            // a change to one row must be made to the other. The count stays 1 whatever Q is; the
            // copies show only in the ids and labels.
            sg1.AddToSg1(A, mark, L, a1, a2, 1, idText, labels, QStringLiteral("1"));
            sg1.AddToSg1(generic, mark, L, a1, a2, 1, idText, labels, QStringLiteral("1"));
        }
    }
}

void CalculationRun::CheckThresholdAllowed() {
    // Model types 0, 3 and 4 pass without a check. So does a profile whose threshold article is
    // the frame article, since its threshold side is then cut from the same material.
    const int t = model.ModelType;
    if (t == 0 || t == 3 || t == 4 || profile.ThresholdArticle == profile.FrameArticle)
        return;
    warnOrFail(QString::fromUtf16(kThresholdModelMessage), flags.accessSlot0Granted);
}

// --- Bent pieces ---------------------------------------------------------------------------------

void CalculationRun::BentPiece(Point p1, Point p2, double r, double angle1, double angle2,
                               const QString& article, const QString& flag, bool frame,
                               std::optional<Point> centre) {
    // A caller that has moved the arc's ends must pass the centre. Working it out again from the
    // moved ends and radius could shift it, and the arc would no longer be concentric with the
    // cell's.
    const Point c = centre.value_or(GetArcCenter(p1, p2, r));
    const double ax = p1.X - c.X, ay = p1.Y - c.Y, bx = p2.X - c.X, by = p2.Y - c.Y;
    // The swept angle is taken between the two radii from their cross and dot products: radii (1,
    // 0) and (0, 1) give atan2(1, 0), a quarter turn. The result lies between 0 and π and does not
    // depend on the direction of travel.
    double theta = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
    // Coordinates that are not finite fall back to a half circle, so that NaN does not reach the
    // cut list.
    if (!std::isfinite(theta))
        theta = std::numbers::pi;
    // The sign of r only tells the side on which the arc bulges; the length needs its size, turned
    // from model units into millimetres.
    const double radius = std::fabs(r) * model.ModelScale;
    // The smallest bending radius is checked for frame arcs only, and only when the system defines
    // one. A radius equal to the limit within tolerance passes.
    if (frame && reference.profileSystem.minr) {
        const double minr = *reference.profileSystem.minr;
        if (radius < minr && !cmp(radius, minr))
            warnOrFail(QString::fromUtf16(kBendRadiusMessage), flags.accessSlot0Granted);
    }
    const double addLength = settings.CfgArcLengthAddition;
    // Arc length plus one grip addition plus the extension at both ends. A radius of 500 over a
    // half turn gives 1570.8 before the additions.
    const double L0 = radius * theta + addLength + 2 * ArchSideExtension;
    const double a1 = std::isfinite(angle1) ? angle1 / 2 : 45;
    const double a2 = std::isfinite(angle2) ? angle2 / 2 : 45;
    const double SV = reference.profileSystem.SV;
    const double D = SV * std::cos(45 * kDeg);
    auto addition = [D](double a) { return D / std::sin(a * kDeg); };
    const QString mark = QStringLiteral("^");
    // The grip addition stands on both sides of the comparison and cancels out, so what is really
    // held against the limit is the arc with its two extensions.
    if (L0 <= settings.CfgMaxArcLength + addLength) {
        const double blank = L0 + addition(a1) + addition(a2);
        sg1.AddToSg1(article, mark, blank, a1, a2, 1, {}, {}, flag);
        if (frame)
            FrameBentBlanks.push_back({blank});
        return;
    }
    // Longer than the machine takes: two halves, each with its own grip addition.
    const double half = (L0 + addLength) / 2;
    // The halves meet with square ends, and D is the mitre addition at 90°. Each half keeps the
    // mitre of its own outer corner.
    sg1.AddToSg1(article, mark, D + addition(a1) + half, a1, 90, 1, {}, {}, flag);
    sg1.AddToSg1(article, mark, D + addition(a2) + half, 90, a2, 1, {}, {}, flag);
    // One entry per arc: a single length when it is bent whole, two when it is split. Readers can
    // tell the cases apart by the entry's size.
    if (frame)
        FrameBentBlanks.push_back({D + addition(a1) + half, D + addition(a2) + half});
}

// --- Mullions ------------------------------------------------------------------------------------

void CalculationRun::MullionPieces() {
    const int Q = std::max(1, choices.quantity);
    const double scale = model.ModelScale;
    // Counts labels given out, not line records, so skipped shtulps, curved lines and lines lying
    // on a post leave no holes in the numbering.
    int counter = 0;
    for (int i = 1; i <= model.LineCount; ++i) {
        LineRecord& l = model.LineRecords[i];
        if (l.Shtulp != 0 || l.R != 0)
            continue;
        const Point s{l.X1, l.Y1};
        const Point e{l.X2, l.Y2};
        if (postUnder(s, e))
            continue;
        const bool onSash = l.NASTVOR != 0;
        // The order of the tests matters for a mullion inside a sash: an end on a shtulp wins over
        // a free end, and that over an end on a plain mullion. For a mullion in the frame only the
        // free flag counts.
        auto endOffset = [&](bool free, bool onPlain, bool onShtulp) {
            if (!onSash)
                return free ? profile.FramePar1 : profile.ImpostPar2;
            if (onShtulp)
                return profile.ShtulpPar1Sash3;
            if (free)
                return profile.SashPar3Frame;
            if (onPlain)
                return profile.SashPar3Impost;
            return profile.InnerImpostPar3;
        };
        double off1 = endOffset(l.StartFree != 0, l.StartOnPlain != 0, l.StartOnShtulp != 0);
        double off2 = endOffset(l.EndFree != 0, l.EndOnPlain != 0, l.EndOnShtulp != 0);
        // The end offset was chosen as if the end met the frame; here the frame's part is
        // exchanged for the threshold's. An offset of 30 with FramePar4 = 20 and ThresholdPar4 =
        // 12 becomes 22.
        if (onThreshold(s))
            off1 = off1 - profile.FramePar4 + profile.ThresholdPar4;
        if (onThreshold(e))
            off2 = off2 - profile.FramePar4 + profile.ThresholdPar4;
        // Where the mullion stands decides, not what its offsets happen to add up to.
        if (!onSash && profile.HasThreshold && (onThreshold(s) || onThreshold(e)))
            warnOrFail(QString::fromUtf16(kImpostOnThresholdMessage),
                       flags.accessSlot0Granted || flags.batch);
        // With two square ends the line is its own cutting axis, so its ends and angles are copied
        // over. For any other line the calculated ends and drawing angles must have been filled in
        // before this pass, since the length below reads them.
        if (cmp(l.StartAngle, 90) && cmp(l.EndAngle, 90)) {
            l.DrawStartAngle = l.StartAngle;
            l.DrawEndAngle = l.EndAngle;
            l.CalcX1 = l.X1;
            l.CalcY1 = l.Y1;
            l.CalcX2 = l.X2;
            l.CalcY2 = l.Y2;
        }
        // An obtuse angle is folded to its acute partner, 120 to 60, because the length formula
        // expects the cut measured from the nearer side. The folded value stays in the record, and
        // folding it again changes nothing.
        if (l.DrawStartAngle > 90)
            l.DrawStartAngle = 180 - l.DrawStartAngle;
        if (l.DrawEndAngle > 90)
            l.DrawEndAngle = 180 - l.DrawEndAngle;
        // A line lying along the edge under its end has no cut there; a square end keeps the
        // length finite instead of dividing by zero.
        const double alpha1 = cmp(l.DrawStartAngle, 0) ? 90 : l.DrawStartAngle;
        const double alpha2 = cmp(l.DrawEndAngle, 0) ? 90 : l.DrawEndAngle;
        const QString mark = markOf(s, e, true);

        for (int p = 1; p <= model.ExtraLineCount; ++p) {
            const ExtraLine& post = model.ExtraLines[p];
            if (post.ArticleKey == 0 || scale <= 0)
                continue;
            // Posts without an article, or with one missing from the reference data, do not alter
            // the offsets. For the others the offset depends on whether the post is an outer one
            // and, if so, on its article's parent type.
            const ArticleRow* article = reference.articleById(post.ArticleKey);
            if (!article)
                continue;
            const double P =
                post.Outer != 0 ? (article->PARENTTIP != 0 ? article->PAR4 : article->PAR1) : article->PAR2;
            const Segment postLine{post.X1 / scale, post.Y1 / scale, post.X2 / scale, post.Y2 / scale};
            if (Online(postLine, s))
                off1 = P + (off1 - profile.ThresholdPar4);
            if (Online(postLine, e))
                off2 = P + (off2 - profile.ThresholdPar4);
        }

        // Each end takes off (2·off − W·cos α) / (2·sin α), W being the mullion's width parameter.
        // At 90° this is just off: 1000 with offsets of 30 gives 940. At 60° with W = 60 and off =
        // 30 it is (60 − 30) / 1.732, about 17.3.
        const double W = onSash ? profile.InnerImpostPar1 : profile.ImpostPar1;
        const double G = FindComplexL(l.CalcX1, l.CalcY1, l.CalcX2, l.CalcY2);
        const double L = G - (2 * off1 - W * std::cos(alpha1 * kDeg)) / (2 * std::sin(alpha1 * kDeg)) -
                         (2 * off2 - W * std::cos(alpha2 * kDeg)) / (2 * std::sin(alpha2 * kDeg));

        // An end almost along its base makes the length run away (0.0001° gives kilometres).
        CheckPieceLength(L, QStringLiteral("импост %1").arg(i));
        const QString labels = numberedLabels(QStringLiteral("I "), flags.ImpostNoBase + counter, Q);
        counter += Q;

        // The drawn line starts as the full line and is then pulled in at both ends. Only vertical
        // and horizontal lines are shortened; a slanted one keeps its full ends.
        l.DrawX1 = l.X1;
        l.DrawY1 = l.Y1;
        l.DrawX2 = l.X2;
        l.DrawY2 = l.Y2;
        if (scale > 0) {
            if (cmp(l.X1, l.X2)) {
                // The direction sign makes both ends move towards each other however the line was
                // drawn. From Y 100 to 0 with offsets of 20 and a scale of 10, the ends become 98
                // and 2.
                const double dir = l.Y2 >= l.Y1 ? 1 : -1;
                l.DrawY1 += dir * off1 / scale;
                l.DrawY2 -= dir * off2 / scale;
            } else if (cmp(l.Y1, l.Y2)) {
                const double dir = l.X2 >= l.X1 ? 1 : -1;
                l.DrawX1 += dir * off1 / scale;
                l.DrawX2 -= dir * off2 / scale;
            }
        }

        const QString article = onSash ? profile.InnerImpostArticle : profile.ImpostArticle;
        QStringList ids;
        for (int c = 1; c <= Q; ++c) {
            const QString id = nextPieceId();
            ids << id;
            if (recorder) {
                if (c == 1)
                    recorder->MakeBaseProgsForRama(article, id, 0, sortedBox(l.X1, l.Y1, l.X2, l.Y2),
                                                   sortedBox(l.DrawX1, l.DrawY1, l.DrawX2, l.DrawY2), L,
                                                   onSash ? 1 : 0, 1);
                else
                    recorder->MakeBaseProgsForRama(article, id, 1, {}, {}, 0, 0, 0);
                recorder->MakeCutImage(2, id);
            }
        }
        const QString idText = ids.join(u", ");
        // The last argument is "1" for a mullion in the frame and empty for one in a sash; the
        // frame and sash passes draw the same distinction.
        if (onSash) {
            sg1.AddToSg1(article, mark, L, alpha1, alpha2, 1, idText, labels, {});
            sg1.AddToSg1(reference.SysPrefix() + QStringLiteral("вн.импост"), mark, L, alpha1, alpha2, 1,
                         idText, labels, {});
        } else {
            sg1.AddToSg1(article, mark, L, alpha1, alpha2, 1, idText, labels, QStringLiteral("1"));
            sg1.AddToSg1(reference.SysPrefix() + QStringLiteral("импост"), mark, L, alpha1, alpha2, 1, idText,
                         labels, QStringLiteral("1"));
        }
        // Stored under the line's own index, so a lookup by line record works even though the
        // labels are numbered without gaps. The length is that of one copy.
        Mullions[i] = {labels, L};
    }
}

// --- Sashes and shtulps --------------------------------------------------------------------------

void CalculationRun::SashPieces() {
    // The labels below are numbered from the size of this list, so it must start empty.
    SashRecords.clear();
    const int Q = std::max(1, choices.quantity);
    const double SV = reference.profileSystem.SV;
    const double scale = model.ModelScale;
    // In this case cells without any opening bit also get sash pieces, as there is no frame
    // profile to hold them.
    const bool slidingWithoutFrame = choices.constructionKindIndex == 5 && SV == 0;
    // Read once, before any sash piece is recorded. Sash containers continue after those already
    // present, and the base must not move while the loop adds more.
    const int productionAtStart = recorder ? recorder->productionRecordCount() : 0;
    const QString generic = reference.SysPrefix() + QStringLiteral("створка");
    int shtulpCounter = 0;

    // The line record of a shtulp whose first neighbour is the cell and whose ends are the side's.
    auto shtulpOnSide = [this](int cell, Point a, Point b) {
        // Only the first neighbour of the shtulp matches, so of two sashes sharing it just one
        // gets the piece. The ends are compared both ways round, because a line may run against
        // the side's direction.
        for (int i = 1; i <= model.LineCount; ++i) {
            const LineRecord& l = model.LineRecords[i];
            if (l.Shtulp == 0 || l.Cell1 != cell)
                continue;
            const Point s{l.X1, l.Y1}, e{l.X2, l.Y2};
            if ((samePoint(s, a) && samePoint(e, b)) || (samePoint(s, b) && samePoint(e, a)))
                return true;
        }
        return false;
    };
    // Offset of the sash profile where it meets the element under an adjoining side.
    auto adjoiningOffset = [this](Point a, Point b) {
        // The tests run from general to special and the last that applies wins: mullion, frame,
        // threshold, shtulp, post. A post whose article cannot be found leaves the earlier value
        // in place.
        double off = profile.ImpostPar4;
        if (sideOnFrame(a, b))
            off = profile.FramePar4;
        if (sideOnThreshold(a, b))
            off = profile.ThresholdPar4;
        if (sideOnLine(a, b, true, false))
            off = profile.ShtulpPar1;
        if (const ExtraLine* post = postUnder(a, b))
            if (const ArticleRow* article = reference.articleById(post->ArticleKey))
                off = article->PAR4;
        return off;
    };

    for (int cell = 1; cell <= model.ModelCellCount && cell <= MaxContour; ++cell) {
        const byte code = model.OpeningCode[cell];
        const bool opening = (code & (OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt)) != 0;
        if (!opening && !slidingWithoutFrame)
            continue;
        const std::vector<Point> pts = ClosedContourVertices(model, cell);
        const int d = distinctCount(pts);
        if (d < 2)
            continue;

        if (model.CellIsOrthogonal[cell] != 0) {
            SashRecord record;
            record.Cell = cell;
            // Turning either way gives 1, tilting 2 and a bottom opening 4, so a sash that both
            // turns and tilts is stored as 3.
            record.OpeningFlags = ((code & (OpeningTurnLeft | OpeningTurnRight)) ? 1 : 0) +
                                  ((code & OpeningTilt) ? 2 : 0) + ((code & OpeningBottom) ? 4 : 0);
            // Added before its sides are worked out, because they write the width, height and
            // shtulp flag into it. Nothing else is appended during the side loop, which keeps the
            // reference taken there valid.
            SashRecords.push_back(record);
            const int n = int(SashRecords.size());
            bool addOnDue = true;
            const QString labels = numberedLabels(QStringLiteral("S "), flags.SashNoBase + (n - 1) * Q, Q);
            for (int w = 1; w < int(pts.size()); ++w) {
                const Point a = pts[std::size_t(w - 1)];
                const Point b = pts[std::size_t(w)];
                const double E = FindComplexL(a.X, a.Y, b.X, b.Y);
                // The side ending at a and the side starting at b.
                const int prev = (w - 2 + d) % d;
                // For a rectangle, w = 1 gives side 3 before it and side 1 after it; w = 4 gives 2
                // and 0. Side 3 ends at index 4, so the list must contain the closing repeat of
                // the first vertex.
                const int next = w % d;
                const double off1 = adjoiningOffset(pts[std::size_t(prev)], pts[std::size_t(prev + 1)]);
                const double off2 = adjoiningOffset(pts[std::size_t(next)], pts[std::size_t(next + 1)]);
                // A piece ends where the adjoining sides begin, so it is their offsets that
                // shorten it, not the offset of the side it lies on. A side of 800 between two
                // offsets of 20 gives 760.
                const double L = E - off1 - off2;
                const QString where = QStringLiteral("створка ячейки %1").arg(cell);
                CheckPieceLength(L, where);
                const bool vertical = cmp(a.X, b.X);
                const QString mark = vertical ? QStringLiteral("|") : QStringLiteral("-");
                SashRecord& rec = SashRecords.back();
                // Set before the add-on profile can end this step, so the sash has its width even
                // if no sash profile is cut there. Of two parallel sides the later one decides.
                if (vertical)
                    rec.Height = L;
                else
                    rec.Width = L;

                // The add-on goes once per sash, on the first horizontal side met, with square
                // ends.
                if (!vertical && addOnDue && !profile.SashAddOnArticle.isEmpty()) {
                    addOnDue = false;
                    CheckPieceLength(L - 2 * profile.SashPar3, where);
                    sg1.AddToSg1(profile.SashAddOnArticle, QStringLiteral("-"), L - 2 * profile.SashPar3, 90,
                                 90, 1, {}, {}, {});
                    // Here the add-on stands in for the sash profile: the side gets no ids, no
                    // sash rows and no shtulp.
                    if (profile.SashAddOnPar3 == 1)
                        continue;
                }
                const bool shtulp = shtulpOnSide(cell, a, b);

                QStringList ids;
                for (int c = 1; c <= Q; ++c) {
                    const QString id = nextPieceId();
                    ids << id;
                    if (!recorder)
                        continue;
                    if (c == 1) {
                        Segment moved = Segment::of(a, b);
                        const double len = std::hypot(b.X - a.X, b.Y - a.Y);
                        // The drawn segment is pulled in along its own direction, with the
                        // millimetre offsets turned back into model units. A side of no length has
                        // no direction and stays as it is.
                        if (len > 0 && scale > 0) {
                            const double ux = (b.X - a.X) / len, uy = (b.Y - a.Y) / len;
                            moved = {a.X + ux * off1 / scale, a.Y + uy * off1 / scale,
                                     b.X - ux * off2 / scale, b.Y - uy * off2 / scale};
                        }
                        recorder->MakeBaseProgsForRama(profile.SashArticle, id, 0, Segment::of(a, b), moved,
                                                       L, 1, 0);
                    } else {
                        recorder->MakeBaseProgsForRama(profile.SashArticle, id, 1, {}, {}, 0, 0, 0);
                    }
                    recorder->MakeCutImage(3, id);
                    // With Q = 2, four records at the start and the second sash, the first copy
                    // gets number 2 + 1 + 4 = 7.
                    recorder->AddIDToCntrs((n - 1) * Q + c - 1 + productionAtStart + 1, id,
                                           profile.SashArticle, int(std::nearbyint(L)), cmp(a.Y, b.Y));
                }
                const QString idText = ids.join(u", ");
                // In mode 0 the shtulp is fitted on top of the sash profile; in any other mode it
                // takes its place. The ids were drawn before this choice, so the numbering moves
                // on either way.
                if (!shtulp || profile.ShtulpMode == 0) {
                    sg1.AddToSg1(profile.SashArticle, mark, L, 45, 45, 1, idText, labels, {});
                    sg1.AddToSg1(generic, mark, L, 45, 45, 1, idText, labels, {});
                }
                if (shtulp) {
                    rec.ShtulpFlag = 1;
                    const QString shtulpLabels =
                        numberedLabels(QStringLiteral("Z "), flags.ShtulpNoBase + shtulpCounter, Q);
                    // Advances only when a shtulp is cut, so shtulp labels run on across sashes.
                    shtulpCounter += Q;
                    CheckPieceLength(L - profile.ShtulpPar3, QStringLiteral("штульп ячейки %1").arg(cell));
                    sg1.AddToSg1(profile.ShtulpArticle, mark, L - profile.ShtulpPar3, 90, 90, 1, {},
                                 shtulpLabels, QStringLiteral("1"));
                }
            }
            continue;
        }

        // A slanted or arched sash is cut, with mitres from its corner angles and bent pieces for
        // its arcs, along the sash's outer outline the preview drew: set in from each side of the
        // cell by the offset of the frame, mullion, shtulp or threshold under it, its arcs moved
        // in about their own centres. Cut along the cell itself it would be as big as the frame.
        if (code == OpeningFixed)
            continue;
        const QStringList& arcs = model.ContourArcs[cell];
        // An empty outline falls back to the cell's own sides and angles. A non-empty one must
        // have a vertex for each vertex of the cell, in the same order, since both lists are read
        // with the same index k.
        const std::vector<Point> outline = SashOuterOutline(cell, pts);
        const bool onOutline = !outline.empty();
        const std::vector<Point>& side = onOutline ? outline : pts;
        const std::vector<double> angles = onOutline ? OutlineAngles(outline, cell) : VertexAngles(cell);
        const double mitre = SV * std::cos(45 * kDeg);
        auto addition = [mitre](double a) { return mitre / std::sin(a * kDeg); };
        for (int k = 0; k + 1 < int(pts.size()); ++k) {
            // The cell's side tells what the piece is; the outline where it is cut.
            const Point ca = pts[std::size_t(k)];
            const Point cb = pts[std::size_t(k + 1)];
            const Point a = side[std::size_t(k)];
            const Point b = side[std::size_t(k + 1)];
            const double inner1 = k < int(angles.size()) ? angles[std::size_t(k)] : 90;
            // A missing corner angle is read as 90, which gives a 45° mitre. The index wraps
            // because the last side ends at the first vertex.
            const double inner2 = angles.empty() ? 90 : angles[std::size_t((k + 1) % d)];
            if (!isStraight(arcs, k)) {
                const double r = ContourValue(arcs[k]).value_or(0);
                // The centre comes from the cell's arc with its unmoved ends and radius, and is
                // then handed on with the moved ones.
                const Point c = GetArcCenter(ca, cb, r);
                // The outline's arc: the cell's, its radius less the frame's offset.
                const double off = onOutline && scale > 0 ? profile.FramePar4 / scale : 0;
                // The offset shrinks the radius whichever way the arc bulges: with an offset of 2,
                // a radius of 50 becomes 48 and −50 becomes −48.
                const double moved = r > 0 ? r - off : r + off;
                BentPiece(a, b, moved, inner1, inner2, profile.SashArticle, {}, false, c);
                continue;
            }
            const double a1 = inner1 / 2, a2 = inner2 / 2;
            const double E = FindComplexL(a.X, a.Y, b.X, b.Y);
            // Neighbours wrap round the contour: with four sides, side 0 is checked against sides
            // 3 and 1.
            const int sides = int(pts.size()) - 1;
            const bool joinsArc =
                !isStraight(arcs, (k + sides - 1) % sides) || !isStraight(arcs, (k + 1) % sides);
            // The share is the part of a straight side that belongs to the bent piece next to it.
            // It depends on the side being vertical and on its meeting an arc.
            const double share = ArchShareOfSide(cmp(ca.X, cb.X), joinsArc);
            const double L = E + addition(a1) + addition(a2) - share;
            // A straight part no longer than the bent piece's extension is all in the bent piece.
            if (share > 0 && L <= 10)
                continue;
            CheckPieceLength(L, QStringLiteral("створка ячейки %1").arg(cell));
            const QString mark = markOf(ca, cb, true);
            const bool shtulp = shtulpOnSide(cell, ca, cb);
            if (!shtulp || profile.ShtulpMode == 0) {
                // Sashes on this path get rows in the cut list only: no ids, labels, recorder
                // entries or sash record.
                sg1.AddToSg1(profile.SashArticle, mark, L, a1, a2, 1, {}, {}, {});
                sg1.AddToSg1(generic, mark, L, a1, a2, 1, {}, {}, {});
            }
            // The shtulp takes the plain side length E, without the mitre additions and arch share
            // that enter L.
            if (shtulp)
                sg1.AddToSg1(profile.ShtulpArticle, mark, E, a1, a2, 1, {}, {}, QStringLiteral("1"));
        }
    }
}

// --- Glazing beads -------------------------------------------------------------------------------

void CalculationRun::GlazingBeads() {
    const QString generic = reference.SysPrefix() + QStringLiteral("штапик");
    // Runs past the model's cells to the contours inside sashes, which is why it is bounded by the
    // contour count rather than the cell count.
    for (int cell = 1; cell <= model.ContourCount && cell <= MaxContour; ++cell) {
        if (model.FixedAllowed[cell] == 0 || model.CellIsOrthogonal[cell] == 0)
            continue;
        const std::vector<Point> pts = ClosedContourVertices(model, cell);
        if (pts.empty())
            continue;
        // Only orthogonal cells come this far, so the bounding box gives the full width and height
        // wherever the contour starts and whichever way it runs.
        double xmin = pts[0].X, xmax = pts[0].X, ymin = pts[0].Y, ymax = pts[0].Y;
        for (const Point& p : pts) {
            xmin = std::min(xmin, p.X);
            xmax = std::max(xmax, p.X);
            ymin = std::min(ymin, p.Y);
            ymax = std::max(ymax, p.Y);
        }
        double W = FindComplexL(xmin, 0, xmax, 0);
        double H = FindComplexL(0, ymin, 0, ymax);

        const byte code = model.OpeningCode[cell];
        // Contours numbered above the model's cells lie within a sash, so they take sash beads
        // even without an opening code of their own.
        const bool innerCell = cell > model.ModelCellCount;
        const bool sash =
            (code & (OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt)) != 0 || innerCell;
        // The bound is tested first, so a cell beyond the fill table counts as having no panel
        // instead of being read out of range.
        const bool panelFill = cell <= kPaneFillMatCount && PaneFillMat[std::size_t(cell)].contains(u'p');
        QString article;
        double par1 = 0, par2 = 0;
        if (sash && panelFill)
            article = profile.PanelSashBeadArticle, par1 = profile.PanelSashBeadPar1,
            par2 = profile.PanelSashBeadPar2;
        else if (sash)
            article = profile.SashBeadArticle, par1 = profile.SashBeadPar1, par2 = profile.SashBeadPar2;
        else if (panelFill)
            article = profile.PanelFixedBeadArticle, par1 = profile.PanelFixedBeadPar1,
            par2 = profile.PanelFixedBeadPar2;
        else
            article = profile.FrameBeadArticle, par1 = profile.FrameBeadPar1, par2 = profile.FrameBeadPar2;
        // The bases for the three kinds of neighbour are chosen once, for sash or frame; the
        // function below then only decides which one a side uses.
        const double mullionOffset = sash ? profile.SashPar1Impost : profile.ImpostPar5;
        const double frameOffset = sash ? profile.SashPar1Frame : profile.FramePar5;
        const double thresholdOffset = sash ? profile.SashPar1Threshold : profile.ThresholdPar5Adj;

        // As with the sash offsets, each later match replaces the earlier one. The mullion inside
        // a sash is tested last, and only for inner contours, so it overrides even a post.
        auto sideOffset = [&](Point a, Point b) {
            double off = mullionOffset;
            if (sideOnFrame(a, b))
                off = frameOffset;
            if (sideOnThreshold(a, b))
                off = thresholdOffset;
            if (sideOnLine(a, b, true, false))
                off = profile.ShtulpPar1Sash1;
            if (const ExtraLine* post = postUnder(a, b)) {
                if (const ArticleRow* row = reference.articleById(post->ArticleKey)) {
                    if (post->Outer != 0 && row->PARENTTIP != 0)
                        off = thresholdOffset;
                    else if (post->Outer != 0)
                        off = row->PAR3 + (frameOffset - profile.FramePar3);
                    else
                        off = row->PAR3 + (mullionOffset - profile.ImpostPar3);
                }
            }
            if (innerCell && sideOnLine(a, b, false, true))
                off = profile.InnerImpostPar4;
            return off;
        };
        // Y grows downwards, so the bottom side lies at ymax and the top one at ymin.
        const double left = sideOffset({xmin, ymin}, {xmin, ymax});
        const double right = sideOffset({xmax, ymin}, {xmax, ymax});
        const double bottom = sideOffset({xmin, ymax}, {xmax, ymax});
        const double top = sideOffset({xmin, ymin}, {xmax, ymin});
        W -= left + right;
        H -= bottom + top;

        // A par1 of 0 gives mitred ends of 45°, and 1 or −1 gives square ends of 90°. Only exactly
        // 1 also shortens the bead by par2; −1 leaves it at full length.
        const double angle = std::fabs(par1) * 45 + 45;
        const double k = par1 == 1 ? 1 : 0;
        const QString flag = sash ? QString() : QStringLiteral("1");
        // A cell narrower than its offsets would give a bead of no or negative length.
        CheckPieceLength(W - k * par2, QStringLiteral("штапик ячейки %1").arg(cell));
        CheckPieceLength(H - k * par2, QStringLiteral("штапик ячейки %1").arg(cell));
        // The count is 2 because opposite beads are equal: W and H already include the offsets of
        // both sides. The generic rows repeat the article rows and must stay in step with them.
        sg1.AddToSg1(article, QStringLiteral("-"), W - k * par2, angle, angle, 2, {}, {}, flag);
        sg1.AddToSg1(article, QStringLiteral("|"), H - k * par2, angle, angle, 2, {}, {}, flag);
        sg1.AddToSg1(generic, QStringLiteral("-"), W - k * par2, angle, angle, 2, {}, {}, flag);
        sg1.AddToSg1(generic, QStringLiteral("|"), H - k * par2, angle, angle, 2, {}, {}, flag);
    }
}

} // namespace calc
