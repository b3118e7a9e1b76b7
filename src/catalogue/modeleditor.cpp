/*
 * Drives an editing session as a state machine kept in the shared ModelGeometry, with the dialogs
 * reached through the hooks. EditorMode 0 leaves the drawing open for lines, 2 means the openings
 * are settled and the model can be stored, and 1 hands over to the construction panel. The first
 * activation fills the model and, unless it is a new drawing, ends in CalcConstr, which acts on
 * the mode; closing can pass through goToCalculation to the same place. SizesCancelled is the
 * shared abort flag: once it is set, the next CalcConstr closes the window.
 */
#include "catalogue/modeleditor.h"

#include "geometry/cellfinder.h"
#include "geometry/geometrykernel.h"
#include "geometry/polygonregion.h"
#include "geometry/shtulps.h"
#include "geometry/tolerance.h"

namespace catalogue {

using namespace geometry;
using Action = ConstructionPanelHost::Action;

ModelEditor::ModelEditor(ModelGeometry& model, EditorPrompt& prompt, ModelEditorHooks& hooks,
                         data::TRMSRV* server, ConstructionPanelHost* panel)
    : m_(model), prompt_(prompt), hooks_(hooks), server_(server), panel_(panel) {}

void ModelEditor::create() {
    m_.ResetForEditor();
    m_.ClearEditorTables();
}

void ModelEditor::activate(Start start, const std::optional<StoredModel>& chosen, bool keepChosenModel) {
    if (m_.EditorFirstActivation == 0)
        return;
    // Cleared before any dialog appears, so a window activated again while a modal form is open
    // returns at the check above.
    m_.EditorFirstActivation = 0;
    m_.NextLineOnSash = 0;
    m_.SizesCancelled = 0;
    m_.EditorActivating = 1;
    std::optional<StoredModel> stored = chosen;
    const bool rebuild = start == Start::RebuildFromCatalogue;
    // A lambda, so that each early return still reaches the code after body(), which ends the
    // activation and lets CalcConstr react to SizesCancelled.
    const auto body = [&] {
        if (rebuild) {
            if (!keepChosenModel) {
                const QString name = m_.ModelName;
                // The catalogue is tried first, then a standard model generated from the name. If
                // both fail, agreeing to the question keeps `chosen`; when that is empty too, the
                // check for an empty `stored` further down cancels.
                std::optional<StoredModel> found = hooks_.findCatalogueModel(name);
                if (!found)
                    found = hooks_.generateStandardModel(name);
                if (found) {
                    stored = std::move(found);
                } else if (!hooks_.ask(QStringLiteral("Нестандартная модель '") + name +
                                       QStringLiteral("' не существует. Загрузить текущую?"))) {
                    m_.SizesCancelled = 1;
                    return;
                }
            }
            m_.ShprossCount = 0;
        }
        if (start == Start::StoredConstruction) {
            // The construction is already in the model, so neither the sizes form nor the replay
            // runs; mode 1 makes the CalcConstr after body() open the panel at once.
            m_.NextLineOnSash = 1;
            m_.EditorMode = 1;
            hooks_.redraw();
            return;
        }
        if (stored)
            m_.ModelName = stored->Row.NAME;
        m_.CellHasBars = CellBytes{};
        m_.LineCount = 0;
        m_.ThresholdLine = {};
        if (start == Start::NewModel) {
            toolsVisible_ = true;
            m_.ModelSaved = 0;
            m_.EditorMode = 0;
        } else {
            if (!stored) {
                m_.SizesCancelled = 1;
                return;
            }
            m_.ModelType = stored->Row.TIP;
            m_.EditorMode = 1;
        }
        if (!hooks_.showSizesForm()) {
            m_.SizesCancelled = 1;
            return;
        }
        hooks_.redraw();
        if (start == Start::NewModel)
            return;
        // A failed replay has already set SizesCancelled, so a plain return is enough to get the
        // window closed.
        if (!ReplayStoredModel(m_, *stored, prompt_))
            return;
        if (panel_) {
            panel_->run(Action::FilterP);
            panel_->run(Action::Apply);
        }
        hooks_.redraw();
        if (rebuild) {
            m_.ShprossCount = 0;
            if (panel_) {
                // The additional profiles are re-fitted to the new edges without their dialogs.
                panel_->setSilentRefit(true);
                panel_->run(Action::Raspr);
                panel_->run(Action::PricPr);
                panel_->setSilentRefit(false);
            }
        }
    };
    body();
    // Has to be cleared before CalcConstr, which otherwise returns without acting. A new drawing
    // whose sizes were accepted meets neither condition below and stays open for the user to draw.
    m_.EditorActivating = 0;
    if (m_.EditorMode == 1 || m_.SizesCancelled)
        CalcConstr();
}

QString ModelEditor::mainButtonText() const {
    switch (m_.EditorMode) {
    case 0:
        return QStringLiteral("Открывания");
    case 2:
        return QStringLiteral("Сохранить");
    default:
        return QStringLiteral("Расчет");
    }
}

void ModelEditor::CalcConstr() {
    // The order of the checks matters: a cancel closes the window even during activation, and bar
    // drawing is finished before EditorMode is looked at.
    if (m_.SizesCancelled) {
        hooks_.close();
        return;
    }
    if (m_.EditorActivating)
        return;
    if (m_.BarDrawMode) {
        m_.BarDrawMode = 0;
        m_.EditorMode = 1;
        toolsVisible_ = false;
        // With the tools gone the drawing takes no more lines: a stray double click would
        // otherwise place a mullion into the calculated model.
        m_.DrawTool = 0;
        m_.CandidateLine = {};
        if (panel_)
            panel_->run(Action::TabSheet8Show);
        return;
    }
    switch (m_.EditorMode) {
    case 1:
        if (panel_) {
            panel_->showModal();
        } else {
            hooks_.message(QString::fromUtf8(kPanelMissingMessage));
            hooks_.close();
        }
        return;
    case 2:
        Save_model();
        return;
    default:
        break;
    }
    // The opening editor works on numbered cells, so they are found first. Cancelling it leaves
    // the window open but sets the abort flag, and the next press of the main button closes.
    findCellsFixed();
    const bool done = hooks_.showOpeningEditor();
    if (done) {
        m_.EditorMode = 2;
    } else {
        m_.SizesCancelled = 1;
    }
    hooks_.redraw();
}

void ModelEditor::startBarDrawing(const QString& materialName, double width) {
    m_.BarDrawMode = 1;
    m_.BarDrawName = materialName;
    m_.BarDrawWidth = width;
    toolsVisible_ = true;
    hooks_.redraw();
}

void ModelEditor::findCellsFixed() {
    m_.UndoDepth = 0;
    // Starts the numbering afresh. goToCalculation keeps the count instead and treats the numbers
    // above it as the new pieces.
    m_.ModelCellCount = 0;
    FindUgols(m_);
    if (!m_.ContourSnapshots[1].isEmpty())
        m_.RestoreCellContours(m_.ContourSnapshots[1]);
    m_.NextLineOnSash = 1;
    for (int cell = 1; cell <= m_.ModelCellCount; ++cell) {
        m_.OpeningCode[cell] = OpeningFixed;
        m_.FixedAllowed[cell] = 1;
    }
    m_.CurrentCell = 0;
}

void ModelEditor::closeButton() {
    // A new model closed before its openings were chosen is as unsaved as one after: its cells
    // become fixed glazing and it is offered for saving and calculation the same way, instead of
    // being dropped without a word.
    if (m_.EditorMode == 0 && !m_.SizesCancelled && !m_.EditorActivating && m_.ModelSaved == 0) {
        findCellsFixed();
        m_.EditorMode = 2;
        hooks_.redraw();
    }
    if (m_.EditorMode != 2) {
        hooks_.close();
        return;
    }
    if (m_.ModelSaved == 0 && hooks_.ask(QStringLiteral("Модель не была сохранена!") +
                                         QStringLiteral("\n\r") + QStringLiteral("Сохранить?")))
        Save_model();
    if (!hooks_.ask(QStringLiteral("Перейти к расчету изделия?"))) {
        hooks_.close();
        return;
    }
    goToCalculation();
}

void ModelEditor::goToCalculation() {
    m_.EditorMode = 1;
    toolsVisible_ = false;
    // Finds the pieces of sashes split by inner lines without renumbering the model's cells. With
    // old = 3 and found = 5, cells 4 and 5 become fixed glazing and ContourCount is 5, while
    // ModelCellCount goes back to 3.
    const int old = m_.ModelCellCount;
    m_.ContourCount = old;
    FindUgols(m_);
    const int found = m_.ModelCellCount;
    for (int cell = old + 1; cell <= found; ++cell) {
        m_.OpeningCode[cell] = OpeningFixed;
        m_.FixedAllowed[cell] = 1;
    }
    m_.ContourCount = found;
    m_.ModelCellCount = old;
    // A sash carrying an inner line cannot become fixed glazing.
    for (int i = 1; i <= m_.LineCount; ++i) {
        const LineRecord& l = m_.LineRecords[i];
        if (!l.NASTVOR)
            continue;
        // The line's middle in whole units, tested at 3 pixels per unit like the vertices. X1 = 10
        // and X2 = 25 give 35 / 2 = 17, so the point tested is at 51.
        const int mx = RoundToInt(l.X1 + l.X2) / 2, my = RoundToInt(l.Y1 + l.Y2) / 2;
        for (int cell = 1; cell <= m_.ModelCellCount; ++cell) {
            std::vector<QPoint> v;
            for (int k = 0; k < ContourVertexCount(m_, cell); ++k)
                if (const auto p = ContourVertex(m_, cell, k))
                    v.emplace_back(RoundToInt(p->X * 3), RoundToInt(p->Y * 3));
            if (v.size() >= 3 && PolygonRegion(v).contains(mx * 3, my * 3))
                m_.FixedAllowed[cell] = 0;
        }
    }
    SetupShtulp(m_, prompt_);
    hooks_.redraw();
    CalcConstr();
}

bool ModelEditor::Save_model() {
    if (server_ == nullptr)
        return false;
    // Two sashes hinged on one mullion would be refused when the stored model is opened again, so
    // such a model is not stored at all. The check marks the model as cancelled for a replay; here
    // the user goes on editing.
    const byte sizesCancelled = m_.SizesCancelled, entryCancelled = m_.SizeEntryCancelled;
    const bool hinges = CheckPOS(m_, prompt_);
    // Put back before the early return: a SizesCancelled left set would make the next CalcConstr
    // close the window and lose the drawing.
    m_.SizesCancelled = sizesCancelled;
    m_.SizeEntryCancelled = entryCancelled;
    if (!hinges)
        return false;
    // A refused name is reported through the prompt and the naming dialog comes back. An
    // exception, such as the one for a model scale that is not set, becomes a message, and the
    // drawing stays open.
    try {
        if (!StoreDrawnModel(
                *server_, m_, sides, [this](ModelRow& row) { return hooks_.nameModel(row); },
                [this](const QString& refusal) { prompt_.error(refusal); }))
            return false;
    } catch (const std::exception& e) {
        hooks_.message(QStringLiteral("Модель не сохранена: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace catalogue
