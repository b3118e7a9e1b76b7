// The calculation run and the preparation of the model before the piece passes.
#include "calculation/calculationrun.h"

#include "calculation/constrmatlists.h"
#include "calculation/matlistdata.h"
#include "drawing/constructiondrawing.h"
#include "platform/text/floatformat.h"
#include "platform/text/text.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>

namespace calc {

using namespace geometry;

namespace {

constexpr auto kPaneCountMessage = u"Количество стеклопакетов в модели рассчитано неправильно!";
constexpr auto kKindMessage = u"Несоответствие модели к типу выбраной конструкции!";
constexpr auto kNoCostMessage = u"Внимание! Нет себестоимости у товара: ";

// Kind index of "Перегородка" and the model type of partitions.
constexpr int kPartitionKind = 6;
constexpr int kPartitionModel = 5;

} // namespace

CalculationRun::CalculationRun(ModelGeometry& m) : model(m) {}

void CalculationRun::setProgress(int value) {
    if (progress)
        progress(value);
}

void CalculationRun::warn(const QString& message) {
    if (prompt)
        prompt->warning(message);
}

// Without tolerance the run ends by exception and the progress stays hidden. With tolerance the
// run goes on, and without a prompt it does so silently.
void CalculationRun::warnOrFail(const QString& message, bool tolerant) {
    if (!tolerant) {
        if (prompt)
            prompt->setProgressVisible(false);
        throw EMathError(message);
    }
    if (prompt) {
        prompt->setProgressVisible(false);
        prompt->warning(message);
        prompt->setProgressVisible(true);
    }
}

// Two base-36 digits reach up to 1295. Piece 1297 is "101", so key 1 gives "1-101", while key 37
// with piece 1 gives "1101": the dash keeps them apart.
QString CalculationRun::PieceIdentifier(const QString& constrCode, int counter) {
    const QString digits = IntToBase36Padded(counter, 2);
    // With exactly two digits the last two characters are the number. More digits would run into
    // the code (key 1 with piece 1297 and key 37 with piece 1 both gave "1101").
    if (digits.size() <= 2)
        return constrCode + digits;
    return constrCode + u'-' + digits;
}

QString CalculationRun::nextPieceId() {
    // Raised before use, so a counter reset to 0 gives piece 1 first.
    ++PieceCounter;
    return PieceIdentifier(ConstrCode, PieceCounter);
}

// Takes the bounding box of the contours numbered 0 and below, and returns twice its diagonal plus
// 1000 mm. A box of 3000 by 4000 mm has a diagonal of 5000, so the limit is 11000.
double CalculationRun::PieceLengthLimit() const {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    // With a CurveLow above 0 this loop does not run, and the limit becomes infinite.
    for (int c = model.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(model, c);
        for (int k = 0; k < n; ++k) {
            const auto p = ContourVertex(model, c, k);
            if (!p)
                continue;
            // The first vertex found sets all four bounds; starting from 0 would stretch the box
            // to the origin.
            if (!any) {
                minX = maxX = p->X;
                minY = maxY = p->Y;
                any = true;
            }
            minX = std::min(minX, p->X);
            maxX = std::max(maxX, p->X);
            minY = std::min(minY, p->Y);
            maxY = std::max(maxY, p->Y);
        }
    }
    if (!any)
        return std::numeric_limits<double>::infinity(); // no frame to measure against
    // A metre more keeps small constructions with wide profiles clear of the limit.
    return 2 * FindComplexL(minX, minY, maxX, maxY) + 1000;
}

void CalculationRun::CheckPieceLength(double length, const QString& piece) const {
    // The test for a finite value comes first because the limit itself can be infinite, and an
    // infinite length would then pass. Zero and negative lengths fail as well.
    if (std::isfinite(length) && length > 0 && length <= PieceLengthLimit())
        return;
    const QString value =
        std::isfinite(length) ? text::formatNumber(length, 1, u'.') : QStringLiteral("не число");
    if (prompt)
        prompt->setProgressVisible(false);
    throw EMathError(QStringLiteral("Недопустимый размер: %1 - %2 мм! Проверьте модель и параметры профилей.")
                         .arg(piece, value));
}

// A rectangle of 1 by 1 in model type 0 is the sign for an order of profiles alone; FormActivate
// then skips the drawing and the piece passes.
bool CalculationRun::profileOnly() const {
    return model.ModelType == 0 && sizes.form.Rectangle.Width == 1 && sizes.form.Rectangle.Height == 1;
}

// The distance is in model units, and ModelScale turns it into millimetres.
double CalculationRun::FindComplexL(double x1, double y1, double x2, double y2) const {
    return std::hypot(x2 - x1, y2 - y1) * model.ModelScale;
}

// Reads the colours, part sizes and opening area, so FormActivate sets these first. The material
// lists get their own copy, which CalcNodeParams appends to the parameters of each node it works
// on; without it they would go on with the choices of the previous run.
void CalculationRun::RefreshRuleParams() {
    RuleParamInputs in;
    in.choices = &choices;
    in.extras = extras;
    in.colors = colors;
    in.sashProfileId = profile.SashProfileId;
    in.reference = &reference;
    in.parts = SubFrameSizes;
    in.summary = sizes.summary;
    in.openingArea = opening.area;
    in.modelType = model.ModelType;
    in.separateMontage = settings.CfgSeparateMontage;
    in.separator = decimalSeparator;
    BuildRuleParams(in, RuleParamNames, RuleParamValues);
    if (dmr) {
        dmr->RuleParamNames = RuleParamNames;
        dmr->RuleParamValues = RuleParamValues;
    }
}

// Runs the whole calculation in a fixed order: refresh the rule parameters, check and prepare the
// model, make the pieces, build the material lists, price them and fill the pictures. Each stage
// reads what the earlier ones left in the members. A check that fails throws and so ends the run.
void CalculationRun::FormActivate() {
    if (model.CalculationRunning.isSet())
        throw EMathError(QStringLiteral("Расчет конструкции уже выполняется! Дождитесь его окончания."));
    // Takes the mark off on every way out, exceptions included; a mark left behind would refuse
    // all later runs on this model.
    struct Running {
        BusyMark& mark;
        explicit Running(BusyMark& m) : mark(m) { mark.set(true); }
        ~Running() { mark.set(false); }
    } running(model.CalculationRunning);

    // Always: colours, parts, opening area and the rule parameters, so that prices see the choices.
    colors = RefreshColorInfo(choices);
    SubFrameSizes = GetConstrInf(model.ModelType, sizes);
    opening = CalcSqrOtkr(model);
    // The lists' caches are waited for even when nothing has changed, before the new parameters
    // are handed over.
    if (dmr)
        dmr->waitForCaches();
    RefreshRuleParams();
    // An unchanged construction only refreshes its parameters.
    if (ConstrCalculated)
        return;

    // Must come before the pane check, which compares the number of panes with the number of lines
    // left.
    RemoveCurvedLines();
    setProgress(0);
    if (prompt)
        prompt->setProgressVisible(true);
    CheckPaneCount();
    setProgress(1);

    // With setQuantity the numbering goes on from the previous run, so that pieces of successive
    // runs get different numbers.
    if (!flags.setQuantity)
        PieceCounter = 0;
    ConstrCode = IntToBase36Padded(flags.orderItemKey, 1);
    sg1.productionFlag = flags.productionFlag;
    sg1.separator = decimalSeparator;
    // The callback holds this object and reads the access flag when it is called, not when it is
    // set here.
    sg1.onEmptyArticle = [this](const QString& message) { warnOrFail(message, flags.accessSlot0Granted); };

    model.ThresholdLine.Flag = 0;
    if (model.ModelType == 3 && sizes.form.Balcony.hasRight())
        model.ThresholdLine.Flag = -1;

    if (recorder)
        recorder->ClearProductionData();

    // Cells without an opening become fixed before the preparation, because MoveCapturedSill asks
    // for OpeningFixed to choose its offset.
    for (int c = 1; c <= model.ContourCount && c <= MaxContour; ++c)
        if (model.OpeningCode[c] == 0)
            model.OpeningCode[c] = OpeningFixed;

    CheckConstructionKind();
    FillSpecialPositionMarks();
    // Goes back to the stored contours before the sill and the seam are moved, so these steps
    // start from the same contours on each run.
    model.RestoreCellContours(model.ContourSnapshots[2]);
    SetConstructionFactor();
    CheckProfileNames();
    CheckProfileCompatibility();
    MoveCapturedSill();
    MoveArchSeam();
    CopySegments();
    UpdateImpParams(model);
    FillPaneFillMat();
    // Angles come last, after the steps that can shift contour vertices.
    ComputeVertexAngles();

    // Results of the previous run are dropped only now, after the checks above have passed.
    TotalMatList.clear();
    lists.clear();
    RuleCoefK = 1.0;
    Mullions.clear();

    if (profileOnly()) {
        model.ContourCount = 0;
        model.ModelCellCount = 0;
        sg1.cutToHeader();
        SashRecords.clear();
        SubFrameSizes.clear();
        // Glazing: a profile alone still carries its additional profiles.
        CalcPriclProfiles(*this);
        setProgress(10);
    } else {
        sg1.writeHeader();
        // The preview leaves in every line the angle copies and the calculation copy the mullion
        // pass reads.
        drawing::DrawConstructionOptions preview;
        preview.fontSize = settings.CfgDrawingFontSize;
        preview.flags[4] = 1; // leaf dimensions less the pane offset
        // Laid out without painting: the final drawings paint that picture over, and an unseen
        // run draws none. The sashes of slanted and arched cells are sized from the sash outlines
        // the drawing leaves, so a run without a drawing lays one out for them all the same.
        bool slantedSash = false;
        // Looks for a cell that is both non-orthogonal and has an opening sash; only such a cell
        // makes a run without a drawing lay one out.
        for (int c = 1; c <= model.ModelCellCount && c <= MaxContour; ++c)
            slantedSash = slantedSash || (model.CellIsOrthogonal[c] == 0 &&
                                          (model.OpeningCode[c] & (OpeningTurnLeft | OpeningTurnRight |
                                                                   OpeningBottom | OpeningTilt)) != 0);
        std::unique_ptr<drawing::ConstructionDrawing> own;
        if (!drawing && slantedSash)
            own = std::make_unique<drawing::ConstructionDrawing>();
        drawing::ConstructionDrawing* laidOut = drawing ? drawing : own.get();
        if (laidOut) {
            FillDrawingInputs(*laidOut);
            laidOut->LayOutConstruction(model, drawing::Image::Image1, preview);
        } else
            drawing::PrepareLineCopies(model);
        // Declared after the temporary drawing and so destroyed before it: preview_ is cleared
        // first and does not keep a pointer to a drawing that is gone, even when a pass throws.
        struct Forget {
            const drawing::ConstructionDrawing*& p;
            ~Forget() { p = nullptr; }
        } forget{preview_};
        // Set for the piece passes only. SashOuterOutline reads it, and gives no outline while it
        // is null.
        preview_ = laidOut;
        sg1.cutToHeader();

        FramePieces();
        CheckThresholdAllowed();
        MullionPieces();
        SashPieces();
        GlazingBeads();

        // Glazing: beads of non-rectangular cells, then the glazing units (progress 2 to 10).
        NonRectangularBeads(*this);
        GlazingUnitPass(*this);
    }

    // Material lists and the bill of materials.
    if (dmr)
        MatListPasses(*this, *dmr).Run();

    sg1.setCell(CutList::ColTotal, 0, QStringLiteral("Итог"));
    // An exception before this line leaves the mark false, so the next call repeats the full run;
    // once it is set, a call stops after refreshing the parameters.
    ConstrCalculated = true;
    setProgress(90);

    // Store list, priced by the panel.
    if (dmr) {
        MatListPasses(*this, *dmr).MakeSklad();
        // The store list is made first, and only then is the total list handed to the pricing.
        if (matInputs.pricing)
            matInputs.pricing->TransfPr(TotalMatList);
    }

    if (drawing) {
        // Filled a second time because the preview was laid out while TotalMatList was still
        // empty; now the amounts and sash flags are there.
        FillDrawingInputs();
        drawing->DrawScale = 2.0;
    }
    // Lays the pictures out without painting them, and then drops them. The branch below paints;
    // with drawPictures off, the drawing gets its inputs and no picture.
    if (drawing && drawPictures && !paintPictures) {
        drawing->LayOutWindow(model, drawing::Image::Image1);
        drawing::DrawConstructionOptions picture;
        picture.fontSize = settings.CfgDrawingFontSize;
        drawing::DrawConstructionOptions leaf = picture;
        leaf.flags[4] = 1;
        drawing->LayOutConstructionTwice(model, drawing::Image::Image4, picture, drawing::Image::Image1,
                                         leaf);
        // The glazing units' picture leaves nothing in the drawing.
        drawing->dropPictures();
    } else if (drawing && drawPictures) {
        // The window picture is painted over by the construction's below, unless a held Ctrl keeps
        // the construction drawing from painting at all.
        if (drawing->IsCtrlDown && drawing->IsCtrlDown())
            drawing->DrawWindow(model, drawing::Image::Image1);
        else
            drawing->LayOutWindow(model, drawing::Image::Image1);
        drawing::DrawConstructionOptions picture;
        picture.fontSize = settings.CfgDrawingFontSize;
        drawing->DrawConstruction(model, drawing::Image::Image4, picture);
        picture.flags[4] = 1;
        // Both pictures are of the model as it stands: unless the leaf correction shows, the
        // second is the first.
        drawing->RepaintOf = drawing::Image::Image4;
        drawing->DrawConstruction(model, drawing::Image::Image1, picture);
        drawing->DrawPanes(model, drawing::Image::Image3, 0);
    }
    setProgress(100);
    if (prompt)
        prompt->setProgressVisible(false);

    // Only a warning for each item with a cost price of 0; the result stays as calculated.
    if (settings.CfgPriceDebugMode)
        for (const matlist& item : TotalMatList.items())
            if (item.costPrice == 0)
                warn(QString::fromUtf16(kNoCostMessage) + item.name);
}

drawing::DrawingProfile DrawingProfileOf(const ProfileParams& profile) {
    drawing::DrawingProfile p;
    p.FramePar5 = profile.FramePar5;
    p.FramePar4 = profile.FramePar4;
    p.MullionPar5 = profile.ImpostPar5;
    p.MullionPar4 = profile.ImpostPar4;
    p.SashPar1OnFrame = profile.SashPar1Frame;
    p.SashPar1OnMullion = profile.SashPar1Impost;
    p.ShtulpPar1 = profile.ShtulpPar1;
    // The offset of a shtulp measured from the sash: 30 + 40 - 25 gives 45.
    p.ShtulpOnSashPar1 = profile.ShtulpPar1 + profile.SashPar1Frame - profile.FramePar4;
    p.InnerMullionPar4 = profile.InnerImpostPar4;
    p.ThresholdPar4 = profile.ThresholdPar4;
    p.FrameArticle = profile.FrameArticle;
    return p;
}

void CalculationRun::FillDrawingInputs() {
    if (drawing)
        FillDrawingInputs(*drawing);
}

void CalculationRun::FillDrawingInputs(drawing::ConstructionDrawing& into) {
    // Hides the member of the same name on purpose of the call: the preview may use a temporary
    // drawing while the member is null, and the lines below have to fill that one.
    drawing::ConstructionDrawing* const drawing = &into;
    drawing->profile = DrawingProfileOf(profile);

    drawing->OverallWidth = sizes.summary.Width;
    drawing->OverallHeight = sizes.summary.Height;
    // As far as the last cell with a fill: the drawing reads a missing one as empty.
    auto used = PaneFillMat.end();
    // Cuts empty entries at the end only. With fills for cells 1 and 3, entries 0 to 3 are copied,
    // and the empty 2 stays so that the index remains the cell number.
    while (used != PaneFillMat.begin() && std::prev(used)->isEmpty())
        --used;
    drawing->PaneFillMat.assign(PaneFillMat.begin(), used);

    drawing::WindowSizes& w = drawing->windowSizes;
    const geometry::SizesFormValues& f = sizes.form;
    w.ConstructionKind = choices.constructionKindIndex;
    w.InnerMullionPar1 = profile.InnerImpostPar1;
    // Sizes go over as whole numbers, rounded to the nearest with halves away from zero: 1199.5
    // becomes 1200.
    w.RectWidth = int(std::lround(f.Rectangle.Width));
    w.RectHeight = int(std::lround(f.Rectangle.Height));
    w.LeftWidth = int(std::lround(f.Balcony.LeftWidth));
    w.LeftHeight = int(std::lround(f.Balcony.LeftHeight));
    w.RightWidth = int(std::lround(f.Balcony.RightWidth));
    w.RightHeight = int(std::lround(f.Balcony.RightHeight));
    w.DoorWidth = int(std::lround(f.Balcony.DoorWidth));
    w.DoorHeight = int(std::lround(f.Balcony.DoorHeight));
    w.LeftWindow = f.Balcony.hasLeft();
    w.RightWindow = f.Balcony.hasRight();
    w.ArchWidth = int(std::lround(f.Arch.Width));
    w.ArchHeight = int(std::lround(f.Arch.Height));
    w.ArchSideHeight = int(std::lround(f.Arch.RectHeight));
    w.CircleRadius = int(std::lround(f.CircleRadius));
    w.PartitionWidth = int(std::lround(sizes.partition.SpinEdit2));
    w.PartitionHeight = int(std::lround(sizes.partition.SpinEdit1));

    drawing->MaterialAmounts.clear();
    for (const matlist& item : TotalMatList.items())
        drawing->MaterialAmounts.emplace_back(item.name, item.amount);
    drawing->SashRecordFlags.clear();
    for (const SashRecord& r : SashRecords)
        drawing->SashRecordFlags[r.Cell] = r.OpeningFlags;
}

// --- Model preparation ---------------------------------------------------------------------------

void CalculationRun::RemoveCurvedLines() {
    int kept = 0;
    for (int i = 1; i <= model.LineCount; ++i) {
        if (model.LineRecords[i].R != 0)
            continue;
        ++kept;
        if (kept != i)
            model.LineRecords[kept] = model.LineRecords[i];
    }
    model.LineCount = kept;
}

void CalculationRun::CheckPaneCount() {
    int cells = 0;
    for (int c = 1; c <= model.ContourCount && c <= MaxContour; ++c)
        if (model.FixedAllowed[c] != 0)
            ++cells;
    const bool sizesOfOne = sizes.form.Rectangle.Width == 1 && sizes.form.Rectangle.Height == 1;
    // With one outline each line adds a pane: CurveLow 0 and 2 lines need 3 panes, and CurveLow -1
    // needs 4. Model type 0 and the 1 by 1 size are not checked.
    if (cells < model.LineCount - model.CurveLow + 1 && model.ModelType != 0 && !sizesOfOne)
        throw EMathError(QString::fromUtf16(kPaneCountMessage));
}

void CalculationRun::CheckConstructionKind() {
    const bool partitionKind = choices.constructionKindIndex == kPartitionKind;
    const bool partitionModel = model.ModelType == kPartitionModel;
    // Fails in both directions: a partition kind with another model, and a partition model with
    // another kind.
    if (partitionKind != partitionModel)
        throw EMathError(QString::fromUtf16(kKindMessage));
}

void CalculationRun::FillSpecialPositionMarks() {
    const QString kindText = reference.constructionKindNames.value(choices.constructionKindIndex);
    for (SpecialPositionMark& mark : settings.SpecialPositionMarks) {
        if (mark.pattern.isEmpty())
            continue;
        // Cleared first, so that a mark without a match does not keep the text of the previous
        // run.
        mark.result.clear();
        const QString pattern = mark.pattern.toUpper();
        // Matches any part of the name, whatever its case. Later matches overwrite earlier ones,
        // so the construction kind, tried last, wins over articles, and these over accessories.
        // With a label set, the winner makes no difference.
        auto match = [&](const QString& name) {
            if (name.toUpper().contains(pattern))
                mark.result = mark.label.isEmpty() ? name : mark.label;
        };
        for (const panel::AccessoryRow& row : choices.accessories)
            match(row.NAME);
        for (const panel::FictitiousArticleRow& row : choices.articles)
            match(row.NART);
        match(kindText);
    }
}

// Changes the factor only when the model's own markup is exactly 1 and at least one cell is not
// orthogonal. In the other cases ConstrFactor keeps the value it had.
void CalculationRun::SetConstructionFactor() {
    if (model.ModelType < 0 || model.ModelType >= int(settings.CfgModelMarkup.size()))
        return;
    if (settings.CfgModelMarkup[std::size_t(model.ModelType)] != 1.0)
        return;
    for (int c = 1; c <= model.ContourCount && c <= MaxContour; ++c)
        if (model.CellIsOrthogonal[c] == 0) {
            ConstrFactor = settings.CfgModelMarkup310();
            return;
        }
}

void CalculationRun::CheckProfileNames() {
    if (!flags.showCalcWarnings)
        return;
    // Looks only at records in use and at layers with an article. An unknown article brings a
    // warning and does not stop the run.
    auto check = [this](const std::vector<panel::ProfileRecord>& records, const QStringList& offered,
                        const QString& what) {
        for (const panel::ProfileRecord& r : records) {
            if (!r.inUse)
                continue;
            for (const panel::ProfileLayer& layer : r.layers)
                if (!layer.article.isEmpty() && !offered.contains(layer.article))
                    warn(what + QStringLiteral(" \"") + layer.article + QStringLiteral("\" ") +
                         QStringLiteral("не существует в данной системе!"));
        }
    };
    check(choices.specialProfiles, reference.specialProfileNames, QStringLiteral("Спец.профиль"));
    check(choices.expansionProfiles, reference.expansionProfileNames, QStringLiteral("Профиль"));
}

void CalculationRun::CheckProfileCompatibility() {
    // Keys stand between commas on both sides, as in ",12,15,", so that a search for ",1," does
    // not hit 12.
    QString present = QStringLiteral(",");
    for (const panel::FictitiousArticleRow& row : choices.articles) {
        const ArticleRow* article = reference.articleByName(row.NART, row.PARENTTIP);
        if (!article)
            continue;
        // Added before the test, so an article can satisfy its own list. Articles further down are
        // not in the text yet: a partner counts only if it stands earlier in the choices.
        present += IntegerText(article->id) + u',';
        if (article->PARENTSELF.isEmpty())
            continue;
        // Keys are each followed by ","; a last key without one is not a key.
        const QStringList parts = article->PARENTSELF.split(u',');
        QStringList names;
        bool any = false;
        // The last part after the split is left out: "12,15," gives "12", "15" and an empty text.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const QString key = parts[i].trimmed();
            const auto id = text::parseInteger(key);
            const ArticleRow* other = id ? reference.articleById(int(*id)) : nullptr;
            names << (other ? other->ARTICUL : QString());
            if (present.contains(u',' + key + u','))
                any = true;
        }
        if (!any) {
            QString message = QStringLiteral("Профиль \"") + article->ARTICUL +
                              QStringLiteral("\" совместим только с:") + QStringLiteral("\n\r\n\r");
            for (const QString& n : names)
                message += n + QStringLiteral("\n\r");
            throw EMathError(message);
        }
    }
}

// Shifts the captured line to the height the profiles ask for. Entries 1 to 4 of the capture
// points keep the ends as recorded, and 5 to 8 where the last run put them; -1 in all four means
// not set. The new height is computed from the recorded ends, so repeated runs do not add up their
// offsets.
void CalculationRun::MoveCapturedSill() {
    RangeArray<double, 1, 8>& cp = model.CapturePoints;
    if (model.CaptureIds[1] == 0 || !(model.ModelScale > 0))
        return;
    const auto unset = [&cp](int first) {
        return cp[first] == -1.0 && cp[first + 1] == -1.0 && cp[first + 2] == -1.0 && cp[first + 3] == -1.0;
    };
    // The editor may have captured the size without placing the line: nothing to move then.
    if (unset(1))
        return;
    const Point recorded1{cp[1], cp[2]}, recorded2{cp[3], cp[4]};
    // Where the line stands now: moved by an earlier run, or still where it was placed.
    const bool moved = !unset(5);
    const Point current1 = moved ? Point{cp[5], cp[6]} : recorded1;
    const Point current2 = moved ? Point{cp[7], cp[8]} : recorded2;

    // One millimetre in model units, used as a tolerance sideways when looking for the edge that
    // an end of the line lies on.
    const double mm = 1 / model.ModelScale;
    bool touched = false, fixed = false;
    for (int c = 1; c <= model.ModelCellCount && c <= MaxContour; ++c) {
        const int n = ContourVertexCount(model, c);
        bool touches = false;
        for (int k = 0; k + 1 < n && !touches; ++k) {
            const auto a = ContourVertex(model, c, k), b = ContourVertex(model, c, k + 1);
            if (!a || !b)
                continue;
            const Segment edge = Segment::of(*a, *b);
            for (const Point end : {current1, current2})
                for (const double dx : {0.0, -mm, mm})
                    touches = touches || Online(edge, Point{end.X + dx, end.Y});
        }
        if (!touches)
            continue;
        touched = true;
        // One fixed cell among those touched is enough to use the frame's offset for the whole
        // line.
        fixed = fixed || model.OpeningCode[c] == OpeningFixed;
    }
    if (!touched)
        return;
    // With FramePar3 60 and InnerImpostPar2 20 the offset is 39 mm; at a scale of 10 mm per unit
    // the line moves by 3.9 units towards smaller Y.
    const double offset = (fixed ? profile.FramePar3 : profile.SashPar2Frame) - profile.InnerImpostPar2 - 1;
    const double y1 = recorded1.Y - offset / model.ModelScale;
    const double y2 = recorded2.Y - offset / model.ModelScale;
    // The contours restored from the editor's snapshot may still hold the recorded height while the
    // lines hold the moved one: both go to the new place, so that every run leaves the same model.
    for (const auto& [from, to] : {std::pair{current1.Y, y1}, std::pair{recorded1.Y, y1}})
        if (!cmp(from, to))
            CYInBase(model, from, to);
    // A level line is already moved by the first pair of heights. The second end needs its own
    // move only when its height differs, now or as recorded.
    if (!cmp(current2.Y, current1.Y) || !cmp(recorded2.Y, recorded1.Y))
        for (const auto& [from, to] : {std::pair{current2.Y, y2}, std::pair{recorded2.Y, y2}})
            if (!cmp(from, to))
                CYInBase(model, from, to);
    // Stored for the next run, which looks for the line at these ends.
    cp[5] = current1.X;
    cp[6] = y1;
    cp[7] = current2.X;
    cp[8] = y2;
}

void CalculationRun::MoveArchSeam() {
    if (model.ModelType != 4 || ArchSeamMullionY <= 0 || model.ModelScale <= 0)
        return;
    CYInBase(model, ArchSeamMullionY / model.ModelScale,
             (ArchHeight + profile.ImpostPar5) / model.ModelScale);
    // Remembers the new height in millimetres as the starting point of the next run; with the same
    // arch and profile, that run finds the seam already in place. An arch of 500 and an ImpostPar5
    // of 30 put it at 530.
    ArchSeamMullionY = ArchHeight + profile.ImpostPar5;
}

void CalculationRun::CopySegments() {
    model.SegmentCount = 0;
    for (const SegmentRow& row : model.t1.rows) {
        // Rows beyond MaxRecords are left out, as the record array has no room for them.
        if (model.SegmentCount >= MaxRecords)
            break;
        SegmentRecord& s = model.SegmentRecords[++model.SegmentCount];
        s.X1 = row.X1;
        s.Y1 = row.Y1;
        s.X2 = row.X2;
        s.Y2 = row.Y2;
        s.R = row.R;
        // The length comes from the model's own method for the row and is not copied from the row.
        s.LL = model.LL(row);
    }
}

void CalculationRun::FillPaneFillMat() {
    for (int c = 1; c <= model.ContourCount && c <= kPaneFillMatCount; ++c)
        PaneFillMat[std::size_t(c)].clear();
    // PAR1 is the cell number, checked against the array before it is used as an index. If two
    // rows name the same cell, the later one stays; the text is cut to 20 characters.
    for (const panel::AccessoryRow& row : choices.accessories)
        if (row.TIP == 4 && row.PAR1 >= 1 && row.PAR1 <= kPaneFillMatCount)
            PaneFillMat[std::size_t(row.PAR1)] = row.MAT.left(20);
}

namespace {

// Direction of travel along the arc at v (centre c): counter-clockwise on the screen for r >= 0.
Point arcTravel(Point v, Point c, double r) {
    const double dx = v.X - c.X, dy = v.Y - c.Y;
    // The radius vector turned by a right angle. On a screen with Y downwards, a point right of
    // the centre, (1, 0), gives (0, -1): upwards, so counter-clockwise.
    return r >= 0 ? Point{dy, -dx} : Point{-dy, dx};
}

// Inner angles in degrees at the distinct vertices of a closed outline whose side k runs from
// pts[k] to pts[k + 1]: straight, or along an arc of signed radius radius(k) about centre(k).
std::vector<double> InnerAngles(const std::vector<Point>& pts, const std::function<double(int)>& radius,
                                const std::function<Point(int)>& centre) {
    int d = int(pts.size());
    // A closed outline may repeat its first point at the end; counted twice, it would give a side
    // of zero length.
    if (d > 1 && samePoint(pts.front(), pts.back()))
        --d;
    std::vector<double> out;
    for (int k = 0; k < d; ++k) {
        const Point v = pts[std::size_t(k)];
        const int prevIndex = (k - 1 + d) % d;
        Point p = pts[std::size_t(prevIndex)];
        Point nx = pts[std::size_t((k + 1) % d)];
        if (const double r = radius(k); r != 0) {
            const Point t = arcTravel(v, centre(k), r);
            // An arc leaves the vertex along its tangent, so a point on the tangent takes the
            // place of the next vertex. For the arc that arrives, the travel is reversed below to
            // point back along it.
            nx = {v.X + t.X, v.Y + t.Y};
        }
        if (const double r = radius(prevIndex); r != 0) {
            const Point t = arcTravel(v, centre(prevIndex), r);
            p = {v.X - t.X, v.Y - t.Y};
        }
        const double ax = p.X - v.X, ay = p.Y - v.Y, bx = nx.X - v.X, by = nx.Y - v.Y;
        // The angle between the two directions from the scalar product: neighbours at (0, 10) and
        // (10, 0) around (0, 0) give a product of 0 and so 90 degrees. Results lie between 0 and
        // 180.
        double angle = std::acos((ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by)));
        // Two equal points divide 0 by 0, and rounding can push the cosine just outside -1 to 1.
        // Both make acos not a number, and the vertex then counts as straight, 180 degrees.
        if (!std::isfinite(angle) || cmp(angle, 0))
            angle = std::numbers::pi;
        out.push_back(angle * 180 / std::numbers::pi);
    }
    return out;
}

} // namespace

std::vector<double> CalculationRun::VertexAngles(int contour) const {
    std::vector<Point> pts;
    const int n = ContourVertexCount(model, contour);
    for (int k = 0; k < n; ++k) {
        const auto p = ContourVertex(model, contour, k);
        // A vertex that cannot be read becomes (0, 0) and is not skipped, because arcs are matched
        // to sides by index.
        pts.push_back(p.value_or(Point{}));
    }
    const QStringList& arcs = model.ContourArcs[contour];
    auto radius = [&arcs](int k) -> double {
        // A side without an entry, or with "0", is straight; a radius that cannot be read counts
        // as 0 as well.
        if (k < 0 || k >= arcs.size() || arcs[k] == u"0")
            return 0;
        return ContourValue(arcs[k]).value_or(0);
    };
    auto centre = [&](int k) {
        // The side after the last vertex runs back to the first one, hence the step to index 0.
        return GetArcCenter(pts[std::size_t(k)], pts[std::size_t(k + 1 < int(pts.size()) ? k + 1 : 0)],
                            radius(k));
    };
    return InnerAngles(pts, radius, centre);
}

// An empty result means that there is no usable outline: no preview, none for this cell, a
// different number of points than the contour, or a coordinate that is not finite. The equal count
// lets callers pair points by index.
std::vector<Point> CalculationRun::SashOuterOutline(int cell, const std::vector<Point>& contour) const {
    const drawing::SashOutline* o = preview_ ? preview_->sashOutline(cell) : nullptr;
    if (!o || o->Outer.size() != contour.size())
        return {};
    std::vector<Point> out;
    for (const drawing::SashOutlinePoint& p : o->Outer) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return {};
        out.push_back({p.X, p.Y});
    }
    return out;
}

// Uses the points of the outline but the arcs of the cell, so side k of both must be the same
// side; SashOuterOutline ensures an equal number of points.
std::vector<double> CalculationRun::OutlineAngles(const std::vector<Point>& outline, int cell) const {
    const std::vector<Point> pts = ClosedContourVertices(model, cell);
    const QStringList& arcs = model.ContourArcs[cell];
    auto radius = [&arcs](int k) -> double {
        if (k < 0 || k >= arcs.size() || arcs[k] == u"0")
            return 0;
        return ContourValue(arcs[k]).value_or(0);
    };
    // The outline's arcs are the cell's, moved in about the same centres.
    auto centre = [&](int k) {
        return k + 1 < int(pts.size()) ? GetArcCenter(pts[std::size_t(k)], pts[std::size_t(k + 1)], radius(k))
                                       : Point{};
    };
    return InnerAngles(outline, radius, centre);
}

// Covers the outlines from CurveLow on as well as the cells, and stores the angles as text, one
// for each distinct vertex in the order of the contour. It has to run again whenever vertices
// move.
void CalculationRun::ComputeVertexAngles() {
    for (int c = model.CurveLow; c <= model.ContourCount && c <= MaxContour; ++c) {
        QStringList aux;
        for (double a : VertexAngles(c))
            aux << text::formatFloatGeneral(a);
        model.ContourAux[c] = aux;
    }
}

} // namespace calc
