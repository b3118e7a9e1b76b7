#include "panel/productionsession.h"

#include "calculation/calculationrun.h"
#include "data/settingsrows.h"
#include "drawing/constructiondrawing.h"
#include "platform/dataset/dataset.h"

namespace panel {

calc::ProductionSettings productionSettingsFrom(const data::SettingsValues& s) {
    calc::ProductionSettings p;
    p.CfgUnfoldImpost = s.CfgUnfoldImpost != 0;
    p.CfgUnfoldHorizontalImpost = s.CfgUnfoldHorizontalImpost != 0;
    for (std::size_t i = 0; i < p.rules.size() && i < s.CfgCloseOperationRules.size(); ++i)
        p.rules[i] = {s.CfgCloseOperationRules[i].first, s.CfgCloseOperationRules[i].second};
    p.ClientNumber = s.ClientNumber;
    return p;
}

void ProductionSession::begin(const calc::ProductionSettings& s, dataset::DataSet* GMGS) {
    settings = s;
    GMGS_ = GMGS;
    active_ = open_ = true;
    cutImages.ProductionFlag = true;
    cutImages.rowStored = [this](const calc::CutImageRow& row) { storeRow(row); };
}

void ProductionSession::end() {
    active_ = open_ = false;
    cutImages.ProductionFlag = false;
    cutImages.clear();
    cutImages.rowStored = nullptr;
    if (GMGS_ && GMGS_->active())
        GMGS_->emptyDataSet();
    GMGS_ = nullptr;
    last = {};
    start = {};
    orderItemKey = 0;
    continueNumbering = false;
    pieceCounterFrom = 0;
}

void ProductionSession::prepare(calc::CalculationRun& run, calc::ProductionData& recorder,
                                drawing::ConstructionDrawing* drawing) {
    run.recorder = &recorder;
    calc::CalcFlags& f = run.flags;
    f.productionFlag = active_;
    if (!active_) {
        recorder.cutImages = nullptr;
        return;
    }
    f.orderItemKey = orderItemKey;
    f.setQuantity = continueNumbering;
    // A portion's identifiers go on after those of the portion before, however often the panel
    // calculates it.
    if (continueNumbering)
        run.PieceCounter = pieceCounterFrom;
    f.FrameNoBase = start.FrameNoBase;
    f.SashNoBase = start.SashNoBase;
    f.ImpostNoBase = start.ImpostNoBase;
    f.ShtulpNoBase = start.ShtulpNoBase;
    // Production recalculates without anybody to answer the calculation's warnings.
    f.showCalcWarnings = false;
    // Production data come only from a complete run.
    run.ConstrCalculated = false;
    recorder.settings = settings;
    recorder.cutImages = &cutImages;
    cutImages.drawing = drawing;
    cutImages.markedPicture = nullptr;
    cutImages.CfgDrawingFontSize = run.settings.CfgDrawingFontSize;
}

void ProductionSession::collect(const calc::CalculationRun& run, const calc::ProductionData& recorder) {
    if (!active_ || !run.flags.productionFlag)
        return;
    last.constructionKey = run.flags.orderItemKey;
    last.ConstrCode = run.ConstrCode;
    last.PieceCounter = run.PieceCounter;
    last.BaseProgramStore = recorder.store;
    last.ProductionItems = recorder.ProductionItems;
}

void ProductionSession::storeRow(const calc::CutImageRow& row) {
    if (!GMGS_ || !GMGS_->active())
        return;
    dataset::DataSet& d = *GMGS_;
    if (d.locate(QStringLiteral("NAME"), row.NAME, {true, false})) {
        d.edit();
    } else {
        const int id = d.recordCount() + 1;
        d.append();
        d.setValue(QStringLiteral("ID"), id);
        d.setValue(QStringLiteral("NAME"), row.NAME);
    }
    d.setValue(QStringLiteral("img"), row.img);
    d.setValue(QStringLiteral("img1"), row.img1);
    d.post();
}

namespace {

QImage pictureOf(const calc::CutImages& images, const QString& key, bool marked) {
    if (images.CutImageKeys.indexOf(key) < 0)
        return {};
    for (const calc::CutImageRow& r : images.GMGS)
        if (r.NAME.compare(key, Qt::CaseInsensitive) == 0)
            return QImage::fromData(marked ? r.img1 : r.img, "BMP");
    return {};
}

} // namespace

QImage ProductionSession::markedDrawing(const QString& key) const {
    return pictureOf(cutImages, key, true);
}

QImage ProductionSession::sketch(const QString& key) const {
    return pictureOf(cutImages, key, false);
}

} // namespace panel
