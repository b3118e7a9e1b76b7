/*
 * Turns the panel's choices, the construction's sizes and the reference rows into the name and
 * value texts that rule formulas read. Colour identifiers, the list of parts and the opening-sash
 * area come from separate functions, and BuildRuleParams takes their results through
 * RuleParamInputs, so they have to be computed before it is called. BuildRuleParams mainly
 * formats; the one value it looks up itself is the glazing width.
 */
#include "calculation/ruleparams.h"

#include "calculation/cutlist.h"

#include "geometry/geometrykernel.h"
#include "platform/text/floatformat.h"

#include <cmath>

namespace calc {

using namespace geometry;

ColorIds RefreshColorInfo(const panel::PanelChoices& c) {
    ColorIds ids;
    // A negative index falls back to colour 1, the same result as index 0; index 4 gives 5.
    ids.C = c.laminationColourIndex < 0 ? 1 : c.laminationColourIndex + 1;
    const bool fourth = c.laminationSideIndex == 3;
    // Side indices 2 and 3 both give CT 3, so rules can tell them apart only by M, which is 1 for
    // the former and 2 for the latter.
    ids.CT = fourth ? 3 : c.laminationSideIndex + 1;
    ids.M = fourth ? 2 : 1;
    ids.LaminationCase = fourth ? 2 : 1;
    switch (c.trimPlacementIndex) {
    case 1:
        ids.CV = 0, ids.CN = 0;
        break;
    case 2:
        ids.CV = 1, ids.CN = 1;
        break;
    case 3:
        ids.CV = 0, ids.CN = 1;
        break;
    case 4:
        ids.CV = 1, ids.CN = 0;
        break;
    default:
        // Without an explicit placement both values follow the lamination, so C and CT must be set
        // by now. Colour 1 gives 0 and 0. With colour 4, CT 1 gives CV 0 and CN 1, CT 2 gives CV 1
        // and CN 0, and CT 3 gives 1 for both.
        ids.CV = ids.C != 1 && ids.CT != 1 ? 1 : 0;
        ids.CN = ids.C != 1 && ids.CT != 2 ? 1 : 0;
        break;
    }
    return ids;
}

// The pointer leads into the articles vector, so it is valid only until that vector changes; null
// when no row has the id.
const ArticleRow* CalcReference::articleById(int id) const {
    for (const ArticleRow& a : articles)
        if (a.id == id)
            return &a;
    return nullptr;
}

// The type must match as well as the text, since the same text may occur under several values of
// PARENTTIP. Letter case is ignored and the first match wins.
const ArticleRow* CalcReference::articleByName(const QString& articul, int parentTip) const {
    for (const ArticleRow& a : articles)
        if (a.PARENTTIP == parentTip && a.ARTICUL.compare(articul, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// The order of the parts matters: BuildRuleParams numbers them as they stand here, the first
// becoming GH1 and GW1.
std::vector<SubFrameSize> GetConstrInf(int modelType, const ConstructionSizes& s) {
    std::vector<SubFrameSize> parts;
    switch (modelType) {
    case 0:
        parts.push_back({s.form.Rectangle.Height, s.form.Rectangle.Width});
        break;
    case 2:
        parts.push_back({s.summary.Height, s.summary.Width});
        break;
    case 3: {
        const BalconySizes& b = s.form.Balcony;
        // Missing side windows leave no gap. With a right window the door is part 2 and its height
        // goes to GH2; without one the door moves up to GH1.
        if (b.hasRight())
            parts.push_back({b.RightHeight, b.RightWidth});
        parts.push_back({b.DoorHeight, b.DoorWidth});
        if (b.hasLeft())
            parts.push_back({b.LeftHeight, b.LeftWidth});
        break;
    }
    case 4:
        parts.push_back({s.form.Arch.Height, s.form.Arch.Width});
        break;
    case 5:
        // The third size is added once to each dimension: 2000, 1000 and 50 give a part of 2050 by
        // 1050.
        parts.push_back(
            {s.partition.SpinEdit1 + s.partition.SpinEdit4, s.partition.SpinEdit2 + s.partition.SpinEdit4});
        break;
    case 6:
        parts.push_back({2 * s.form.CircleRadius, 2 * s.form.CircleRadius});
        break;
    default:
        break;
    }
    for (SubFrameSize& p : parts)
        p.Kind = modelType;
    return parts;
}

namespace {

// Works from side lengths alone, so the result is never negative whichever way the points run. For
// points on one line rounding can push q just below zero; the test then gives 0 where the root
// would give NaN.
double heron(Point a, Point b, Point c) {
    const double x = std::hypot(b.X - a.X, b.Y - a.Y);
    const double y = std::hypot(c.X - b.X, c.Y - b.Y);
    const double z = std::hypot(a.X - c.X, a.Y - c.Y);
    const double p = (x + y + z) / 2;
    const double q = p * (p - x) * (p - y) * (p - z);
    return q > 0 ? std::sqrt(q) : 0;
}

} // namespace

// Contours are counted from 1, and only those with an opening bit contribute. Each is split into a
// fan of triangles from its first vertex: a contour of 5 vertices gives 3 triangles. As the
// triangle areas carry no sign, their sum equals the contour's area only when the fan does not
// overlap itself, as in a convex contour.
OpeningSashes CalcSqrOtkr(const ModelGeometry& m) {
    OpeningSashes out;
    for (int c = 1; c <= m.ContourCount && c <= MaxContour; ++c) {
        if ((m.OpeningCode[c] & (OpeningTurnLeft | OpeningTurnRight | OpeningBottom | OpeningTilt)) == 0)
            continue;
        ++out.count;
        const int n = ContourVertexCount(m, c);
        const auto first = ContourVertex(m, c, 0);
        // One vertex that can't be had voids the whole result, including the contours already
        // added, so the caller gets zeros and not a partial sum.
        if (!first)
            return {};
        double area = 0;
        for (int k = 1; k + 1 < n; ++k) {
            const auto b = ContourVertex(m, c, k);
            const auto d = ContourVertex(m, c, k + 1);
            if (!b || !d)
                return {};
            area += heron(*first, *b, *d);
        }
        // The scale applies to both dimensions, hence twice; the division turns mm² into m², so
        // 2,400,000 becomes 2.4.
        out.area += area * m.ModelScale * m.ModelScale / 1000000;
    }
    return out;
}

// The remainders come out lowest digit first, so each is put in front. For 71 and width 3:
// remainder 35 gives "Z", then 1 gives "1Z", and padding makes "01Z". A longer number is not cut,
// and 0 gives padding only.
QString IntToBase36Padded(long long v, int minWidth) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString out;
    while (v > 0) {
        out.prepend(QChar(digits[v % 36]));
        v /= 36;
    }
    while (out.size() < minWidth)
        out.prepend(u'0');
    return out;
}

void BuildRuleParams(const RuleParamInputs& in, QStringList& names, QStringList& values) {
    names.clear();
    values.clear();
    static const panel::PanelChoices noChoices;
    static const CalcReference noReference;
    const panel::PanelChoices& c = in.choices ? *in.choices : noChoices;
    const CalcReference& ref = in.reference ? *in.reference : noReference;
    // Both lists grow together here, which keeps each name at the same index as its value.
    auto add = [&](const char* name, const QString& value) {
        names << QString::fromLatin1(name);
        values << value;
    };
    auto integer = [](long long v) { return IntegerText(v); };
    auto real = [&](double v) { return text::formatFloatGeneral(v, in.separator); };
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };

    add("PSID", integer(ref.profileSystem.id));
    add("FSID", integer(ref.hardwareId));
    add("S_ID", integer(in.sashProfileId));
    add("C", integer(in.colors.C));
    add("CT", integer(in.colors.CT));
    add("CV", integer(in.colors.CV));
    add("CN", integer(in.colors.CN));
    add("M", integer(in.colors.M));
    add("F", integer(c.constructionKindIndex));
    add("GT", integer(c.glazingIndex));
    add("GPT", integer(in.extras.glazingVariantIndex));
    add("QTY", integer(c.quantity));
    add("QTYC", integer(qsizetype(in.parts.size())));
    add("ZS", real(in.summary.Area));
    add("ZSS", real(in.openingArea));
    add("ZP", real(in.summary.Perimeter));
    add("FD", integer(c.trimColourIndex));
    add("UT", integer(c.sealColourIndex));
    add("MT", integer(in.modelType));
    static const char* sizeNames[3][2] = {{"GH1", "GW1"}, {"GH2", "GW2"}, {"GH3", "GW3"}};
    // The six names are added in every run, with "0" for a part that isn't there, so a formula can
    // refer to GH3 even for a plain rectangle. QTYC above still counts all parts.
    for (std::size_t n = 0; n < 3; ++n) {
        const bool present = n < in.parts.size();
        // Halves go to the even neighbour.
        add(sizeNames[n][0], present ? integer(static_cast<long long>(std::nearbyint(in.parts[n].Height)))
                                     : QStringLiteral("0"));
        add(sizeNames[n][1], present ? integer(static_cast<long long>(std::nearbyint(in.parts[n].Width)))
                                     : QStringLiteral("0"));
    }
    // With separate mounting, MV and DMV follow their own choices. Otherwise the combined choice
    // goes to MV alone and DMV stays 0.
    add("MV", flag(in.separateMontage ? c.mounting : c.mountingAndDismounting));
    add("DMV", flag(in.separateMontage && c.dismounting));
    add("FR", flag(c.fictitiousFrame));
    add("FST", flag(c.fictitiousSash));
    add("FSH", flag(c.fictitiousBeads));
    double pw = 0;
    // Kept apart from the width, so that a matching row whose width is 0 is not taken for a
    // missing one.
    bool found = false;
    for (const GlazingTypeRow& g : ref.glazingTypes)
        if (g.name == c.glazingText) {
            pw = g.W;
            found = true;
            break;
        }
    // When no name matches the glazing text exactly, the dataset's current row supplies the width.
    // The sign is tested before the cast, because -1 would become a huge index; with no usable row
    // PW is 0.
    if (!found && ref.currentGlazingType >= 0 &&
        std::size_t(ref.currentGlazingType) < ref.glazingTypes.size())
        pw = ref.glazingTypes[std::size_t(ref.currentGlazingType)].W;
    add("PW", real(pw));
}

} // namespace calc
