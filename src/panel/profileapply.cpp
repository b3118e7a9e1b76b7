#include "panel/profileapply.h"

#include "base/errors.h"
#include "geometry/modelgeometry.h"

#include <algorithm>
#include <cmath>

namespace panel {

QString zeroOffsetWarning(const QString& what) {
    return QStringLiteral("Внимание!\r\r") + what +
           QStringLiteral("\r\rНеобходимо проверить размеры пакетов на чертеже!");
}

namespace {

const Article* locate(const std::vector<Article>* list, const QString& name, int kind) {
    if (!list)
        return nullptr;
    for (const Article& a : *list)
        if (a.PARENTTIP == kind && a.ARTICUL == name)
            return &a;
    return nullptr;
}

const ProfileRow* rowOfKind(const std::vector<ProfileRow>& rows, int kind) {
    for (const ProfileRow& r : rows)
        if (r.PARENTTIP == kind)
            return &r;
    return nullptr;
}

// Rows are read so that every offset is derived from the ones it depends on, whatever order the
// articles were entered in: the frame, then the threshold, the mullions and posts, the sash, its
// expander and shtulp, and the beads last.
int readingStage(int kind) {
    switch (kind) {
    case KindFrame:
        return 0;
    case KindThreshold:
        return 1;
    case KindMullion:
    case KindCombinedMullion:
    case KindInnerMullion:
    case KindPost:
        return 2;
    case KindSash:
        return 3;
    case KindExpander:
        return 4;
    case KindShtulp:
        return 5;
    default:
        return 6;
    }
}

std::vector<const ProfileRow*> inReadingOrder(const std::vector<ProfileRow>& rows) {
    std::vector<const ProfileRow*> ordered;
    for (const ProfileRow& r : rows)
        ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(), [](const ProfileRow* a, const ProfileRow* b) {
        return readingStage(a->PARENTTIP) < readingStage(b->PARENTTIP);
    });
    return ordered;
}

} // namespace

void ApplyProfiles(const ApplyInputs& in, AppliedProfiles& out, geometry::ModelGeometry* model,
                   const std::function<void(const QString&)>& warn) {
    calc::ProfileParams& p = out.params;
    const auto say = [&](const char* what) {
        if (warn)
            warn(zeroOffsetWarning(QString::fromUtf8(what)));
    };

    // 1-2: article texts and the glazing choice.
    p.FrameArticle.clear();
    p.ThresholdArticle.clear();
    p.ImpostArticle.clear();
    p.InnerImpostArticle.clear();
    p.SashArticle.clear();
    p.ShtulpArticle.clear();
    p.SashAddOnArticle.clear();
    p.SashBeadArticle.clear();
    p.FrameBeadArticle.clear();
    p.PanelFixedBeadArticle.clear();
    p.PanelSashBeadArticle.clear();
    const int glazing = in.glazingIndex < 0 ? 1 : in.glazingIndex;
    out.GlassKind = std::min(glazing + 1, 3);
    out.GlassName = in.glazingText;
    out.GlassKindName = in.glazingKindText;

    // 3.
    p.ThresholdPar4 = 0;
    p.SashPar2Threshold = 0;
    p.ThresholdPar3Adj = 0;
    p.ImpostPar2 = 0;
    p.SashProfileId = 0;
    bool sashSeen = false;

    static const std::vector<ProfileRow> none;
    const std::vector<ProfileRow>& rows = in.rows ? *in.rows : none;
    for (const ProfileRow* rowPtr : inReadingOrder(rows)) {
        const ProfileRow& row = *rowPtr;
        const Article* a = locate(in.articles, row.NART, row.PARENTTIP);
        if (!a)
            continue;
        switch (a->PARENTTIP) {
        case KindFrame:
            if (a->PAR4 == 0)
                say("Нулевой отступ пакета на раме!");
            p.FrameArticle = a->ARTICUL;
            p.FramePar1 = a->PAR1, p.FramePar3 = a->PAR3, p.FramePar4 = a->PAR4, p.FramePar5 = a->PAR5;
            p.FramePar2 = a->PAR2;
            if (in.fictitiousFrame) {
                p.FrameArticle = QStringLiteral("фиктивная рама");
                p.FramePar1 = p.FramePar2 = p.FramePar3 = p.FramePar4 = p.FramePar5 = 0;
            }
            p.ThresholdArticle = p.FrameArticle;
            p.ThresholdPar1Adj = p.FramePar1;
            p.ThresholdPar3Adj = p.FramePar3;
            p.ThresholdPar4 = p.FramePar4;
            p.ThresholdPar5Adj = p.FramePar5;
            p.ThresholdPar5 = 0;
            out.ThresholdPresent = 0;
            p.HasThreshold = false;
            break;
        case KindMullion:
        case KindCombinedMullion:
            if (a->PAR3 == 0)
                say("Нулевой отступ пакета на импосте!");
            p.ImpostArticle = a->ARTICUL;
            p.ImpostPar1 = a->PAR1, p.ImpostPar2 = a->PAR2, p.ImpostPar3 = a->PAR3, p.ImpostPar4 = a->PAR4;
            p.ImpostPar5 = a->PAR5;
            if (a->PARENTTIP == KindCombinedMullion) {
                p.InnerImpostArticle = a->ARTICUL;
                p.InnerImpostPar1 = a->PAR1;
                p.InnerImpostPar2 = a->PAR3;
                p.InnerImpostPar3 = a->PAR2;
                p.InnerImpostPar4 = a->PAR5;
            }
            break;
        case KindSash:
            if (a->PAR2 == 0)
                say("Нулевой отступ пакета на створке!");
            p.SashArticle = a->ARTICUL;
            p.SashProfileId = a->ID;
            p.SashPar2Impost = a->PAR2 + p.ImpostPar4;
            p.SashPar2Frame = a->PAR2 + p.FramePar4;
            p.SashPar3Frame = a->PAR3 + p.FramePar4;
            p.SashPar3Impost = a->PAR3 + p.ImpostPar4;
            p.SashPar3 = a->PAR3;
            p.SashPar1Frame = a->PAR1 + p.FramePar4;
            p.SashPar1Impost = a->PAR1 + p.ImpostPar4;
            p.SashPar2Threshold = p.ThresholdPar4 + p.SashPar2Frame - p.FramePar4;
            p.SashPar1Threshold = p.ThresholdPar4 + p.SashPar1Frame - p.FramePar4;
            out.SashPar4Set = a->PAR4 != 0;
            if (in.fictitiousSash) {
                p.SashArticle = QStringLiteral("фиктивная створка");
                p.SashProfileId = -1;
            }
            sashSeen = true;
            break;
        case KindSashBead:
            p.SashBeadArticle = a->ARTICUL, p.SashBeadPar1 = a->PAR1, p.SashBeadPar2 = a->PAR2;
            break;
        case KindFixedBead:
            p.FrameBeadArticle = a->ARTICUL, p.FrameBeadPar1 = a->PAR1, p.FrameBeadPar2 = a->PAR2;
            break;
        case KindShtulp:
            if (!sashSeen)
                throw EMathError(QStringLiteral(
                    "Штульп стоит до створок в профилях! Стеклопакеты будут посчитаны неправильно!"));
            p.ShtulpArticle = a->ARTICUL;
            p.ShtulpPar1 = a->PAR1;
            p.ShtulpPar1Sash2 = a->PAR1 + p.SashPar2Frame - p.FramePar4;
            p.ShtulpPar1Sash1 = a->PAR1 + p.SashPar1Frame - p.FramePar4;
            p.ShtulpPar1Sash3 = a->PAR1 + p.SashPar3Frame - p.FramePar4;
            p.ShtulpMode = int(std::nearbyint(a->PAR2));
            p.ShtulpPar3 = a->PAR3;
            break;
        case KindInnerMullion:
            if (a->PAR2 == 0)
                say("Нулевой отступ пакета на внутреннем импосте!");
            p.InnerImpostArticle = a->ARTICUL;
            p.InnerImpostPar1 = a->PAR1, p.InnerImpostPar2 = a->PAR2, p.InnerImpostPar3 = a->PAR3;
            p.InnerImpostPar4 = a->PAR4;
            break;
        case KindThreshold:
            out.ThresholdPresent = int(static_cast<unsigned char>(static_cast<long long>(a->PAR1) & 0xFF));
            if (out.ThresholdPresent != 0) {
                if (a->PAR4 == 0)
                    say("Нулевой отступ створки на пороге!");
                p.HasThreshold = true;
                p.ThresholdArticle = a->ARTICUL;
                p.ThresholdPar4 = a->PAR4;
                p.ThresholdPar5 = a->PAR5;
                p.ThresholdPar1Adj = p.FramePar1 + p.ThresholdPar4 - p.FramePar4;
                p.ThresholdPar3Adj = p.ThresholdPar4 + p.FramePar3 - p.FramePar4;
                p.ThresholdPar5Adj = p.ThresholdPar4 + p.FramePar5 - p.FramePar4;
            }
            break;
        case KindSandwichSashBead:
        case KindSandwichBead:
            p.PanelSashBeadArticle = a->ARTICUL, p.PanelSashBeadPar1 = a->PAR1, p.PanelSashBeadPar2 = a->PAR2;
            p.PanelFixedBeadArticle = a->ARTICUL, p.PanelFixedBeadPar1 = a->PAR1,
            p.PanelFixedBeadPar2 = a->PAR2;
            break;
        case KindExpander:
            p.SashAddOnArticle = a->ARTICUL;
            p.SashPar2Threshold += a->PAR2;
            p.SashPar1Threshold += a->PAR2;
            out.ExpanderPar3 = std::nearbyint(a->PAR3);
            p.SashAddOnPar3 = int(out.ExpanderPar3);
            break;
        case KindPost:
            if (p.ImpostPar2 == 0)
                p.ImpostPar2 = a->PAR2;
            break;
        case KindSandwichFixedBead:
            p.PanelFixedBeadArticle = a->ARTICUL, p.PanelFixedBeadPar1 = a->PAR1,
            p.PanelFixedBeadPar2 = a->PAR2;
            break;
        case KindGlazingBead:
            p.SashBeadArticle = a->ARTICUL, p.SashBeadPar1 = a->PAR1, p.SashBeadPar2 = a->PAR2;
            p.FrameBeadArticle = a->ARTICUL, p.FrameBeadPar1 = a->PAR1, p.FrameBeadPar2 = a->PAR2;
            break;
        default:
            break;
        }
    }

    // 5.
    if (in.fictitiousBeads) {
        const QString fake = QStringLiteral("фиктивный штапик");
        p.FrameBeadArticle = p.SashBeadArticle = p.PanelFixedBeadArticle = p.PanelSashBeadArticle = fake;
    }

    // 6: partition posts take the IDs of their articles in the whole table.
    if (model) {
        const auto idOfKind = [&](int kind) -> std::optional<int> {
            const ProfileRow* r = rowOfKind(rows, kind);
            if (!r)
                return std::nullopt;
            const Article* a = locate(in.allArticles, r->NART, r->PARENTTIP);
            return a ? std::optional<int>(a->ID) : std::nullopt;
        };
        for (int i = 1; i <= model->ExtraLineCount; ++i) {
            geometry::ExtraLine& e = model->ExtraLines[i];
            if (const auto id = idOfKind(e.Outer ? KindFrame : KindPost))
                e.ArticleKey = *id;
        }
        const auto threshold = idOfKind(KindThreshold);
        for (int i = 1; i <= model->ExtraLineCount; ++i) {
            geometry::ExtraLine& e = model->ExtraLines[i];
            if (!e.Outer)
                continue;
            if (e.Kind == 3 && threshold)
                e.ArticleKey = *threshold;
            else if (e.Kind == 2)
                e.ArticleKey = 302;
        }
    }
}

} // namespace panel
