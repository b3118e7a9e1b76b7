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
    cutImages.rowAdded = [this](const calc::CutImagePiece& row) { storeRow(row); };
    // The pictures are drawn when the table's rows are read.
    if (GMGS_)
        for (const auto& picture : {std::pair{"img", false}, std::pair{"img1", true}})
            if (dataset::Field* f = GMGS_->findField(QString::fromLatin1(picture.first));
                f && f->kind() == dataset::FieldKind::Calculated)
                f->setOnRead([this, marked = picture.second](const dataset::Field::RowReader& row) {
                    const QString key = row(QStringLiteral("NAME")).toString();
                    return QVariant(marked ? cutImages.markedBmp(key) : cutImages.sketchBmp(key));
                });
}

void ProductionSession::end() {
    active_ = open_ = false;
    cutImages.ProductionFlag = false;
    cutImages.clear();
    cutImages.rowAdded = nullptr;
    if (GMGS_) {
        if (GMGS_->active())
            GMGS_->emptyDataSet();
        for (const char* field : {"img", "img1"})
            if (dataset::Field* f = GMGS_->findField(QString::fromLatin1(field)))
                f->setOnRead(nullptr);
    }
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

void ProductionSession::storeRow(const calc::CutImagePiece& row) {
    if (!GMGS_ || !GMGS_->active())
        return;
    // A key met again keeps its row; its pictures are drawn from what was kept last. While the table
    // holds just the rows of the keys before this one, the key is not in it.
    dataset::DataSet& d = *GMGS_;
    if (d.recordCount() + 1 != row.ID && d.locate(QStringLiteral("NAME"), row.NAME, {true, false}))
        return;
    const int id = d.recordCount() + 1;
    d.append();
    d.setValue(QStringLiteral("ID"), id);
    d.setValue(QStringLiteral("NAME"), row.NAME);
    d.post();
}

namespace {

QImage pictureOf(const calc::CutImages& images, const QString& key, bool marked) {
    if (images.CutImageKeys.indexOf(key) < 0)
        return {};
    const QByteArray bytes = marked ? images.markedBmp(key) : images.sketchBmp(key);
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes, "BMP");
}

} // namespace

QImage ProductionSession::markedDrawing(const QString& key) const {
    return pictureOf(cutImages, key, true);
}

QImage ProductionSession::sketch(const QString& key) const {
    return pictureOf(cutImages, key, false);
}

} // namespace panel
