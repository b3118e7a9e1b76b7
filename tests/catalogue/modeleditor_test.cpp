// Without these tests the editor window could open the calculation before the model is drawn, lose
// a cancelled model's state, skip storing a drawn model, or hang when there is no construction panel.
#include "catalogue/modeleditor.h"

#include "geometry/geometrykernel.h"
#include "geometry/lineplacer.h"
#include "modelsdbfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace catalogue;
using geometry::ModelGeometry;

class AnsweringPrompt : public geometry::EditorPrompt {
public:
    int asked = 0;
    QStringList errors;
    std::optional<int> askSize(const geometry::SizeRequest& r) override {
        ++asked;
        return r.Default;
    }
    void error(const QString& m) override { errors << m; }
};

using cataloguetest::rectangleOutline;

class FakeHooks : public ModelEditorHooks {
public:
    explicit FakeHooks(ModelGeometry& m) : m_(m) {}
    int sizesShown = 0, openingShown = 0, closed = 0;
    bool sizesOk = true, openingDone = true;
    QStringList questions, messages;
    bool answer = true;
    bool nameOk = true;
    std::function<void(ModelGeometry&)> onOpening;

    std::optional<StoredModel> catalogueModel, generatedModel;
    QStringList looked;
    std::optional<StoredModel> findCatalogueModel(const QString& name) override {
        looked << name;
        return catalogueModel;
    }
    std::optional<StoredModel> generateStandardModel(const QString& name) override {
        looked << name;
        return generatedModel;
    }

    bool showSizesForm() override {
        ++sizesShown;
        if (sizesOk) {
            m_.ClearEditorTables();
            rectangleOutline(m_, 1400, 1500);
        }
        return sizesOk;
    }
    bool showOpeningEditor() override {
        ++openingShown;
        if (onOpening)
            onOpening(m_);
        return openingDone;
    }
    bool ask(const QString& q) override {
        questions << q;
        return answer;
    }
    void message(const QString& t) override { messages << t; }
    // Names the dialog is given one after another; the prefixed default when none are left.
    QStringList names;
    bool nameModel(ModelRow& row) override {
        if (!names.isEmpty())
            row.NAME = names.takeFirst();
        return nameOk;
    }
    void close() override { ++closed; }

private:
    ModelGeometry& m_;
};

class RecordingPanel : public ConstructionPanelHost {
public:
    int shown = 0;
    std::vector<Action> actions;
    void showModal() override { ++shown; }
    void run(Action a) override { actions.push_back(a); }
};

class ModelEditorTest : public cataloguetest::ModelsDatabaseTest {
protected:
    ModelGeometry m;
    AnsweringPrompt prompt;
    FakeHooks hooks{m};
};

TEST_F(ModelEditorTest, CatalogueModelIsReplayedAndHandedToThePanel) {
    ModelGeometry source;
    const auto g = GenerateModel(source, QStringLiteral("1FO"));
    ASSERT_TRUE(g);
    StoredModel stored;
    stored.Row.NAME = QStringLiteral("1FO");
    stored.Lines = g->Lines;
    stored.Cells = g->Cells;
    RecordingPanel panel;
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), &panel);
    editor.create();
    editor.activate(ModelEditor::Start::CatalogueModel, stored);
    EXPECT_EQ(hooks.sizesShown, 1);
    EXPECT_EQ(m.ModelCellCount, 2);
    EXPECT_EQ(m.EditorMode, 1);
    EXPECT_EQ(editor.mainButtonText(), QStringLiteral("Расчет"));
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(m.ModelName, QStringLiteral("1FO"));
    EXPECT_EQ(hooks.closed, 0);
    // Later activations do nothing.
    editor.activate(ModelEditor::Start::CatalogueModel, stored);
    EXPECT_EQ(hooks.sizesShown, 1);
    EXPECT_EQ(panel.shown, 1);
}

StoredModel generatedRows(const QString& text) {
    ModelGeometry source;
    const auto g = GenerateModel(source, text);
    StoredModel stored;
    stored.Row.NAME = text;
    if (g) {
        stored.Lines = g->Lines;
        stored.Cells = g->Cells;
    }
    return stored;
}

TEST_F(ModelEditorTest, RebuildTakesTheModelOfTheNameOrAsksForTheCurrentOne) {
    struct Case {
        const char* name;
        bool inCatalogue, generated, answer;
        int cells;     // expected after the rebuild, 0 when abandoned
        int questions; // "Нестандартная модель ..."
    };
    const Case cases[] = {{"1FF", true, false, true, 2, 0},
                          {"1FFF", false, true, true, 3, 0},
                          {"Моя", false, false, true, 1, 1},
                          {"Моя", false, false, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGeometry model;
        model.ModelName = QString::fromUtf8(c.name);
        model.ShprossCount = 3;
        FakeHooks h(model);
        AnsweringPrompt p;
        h.answer = c.answer;
        if (c.inCatalogue)
            h.catalogueModel = generatedRows(QString::fromUtf8(c.name));
        if (c.generated)
            h.generatedModel = generatedRows(QString::fromUtf8(c.name));
        RecordingPanel panel;
        ModelEditor editor(model, p, h, session->RMSRV(), &panel);
        // The current catalogue row, used when the user agrees.
        editor.activate(ModelEditor::Start::RebuildFromCatalogue, generatedRows(QStringLiteral("1O")));
        EXPECT_EQ(h.questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(h.questions[0],
                      QStringLiteral("Нестандартная модель 'Моя' не существует. Загрузить текущую?"));
        }
        if (c.cells == 0) {
            EXPECT_EQ(model.SizesCancelled, 1);
            EXPECT_EQ(h.closed, 1);
            EXPECT_EQ(h.sizesShown, 0);
            continue;
        }
        EXPECT_EQ(model.ModelCellCount, c.cells);
        EXPECT_EQ(model.ShprossCount, 0);
        EXPECT_EQ(panel.shown, 1);
        EXPECT_NE(std::find(panel.actions.begin(), panel.actions.end(), ConstructionPanelHost::Action::Raspr),
                  panel.actions.end());
    }
}

TEST_F(ModelEditorTest, WithoutPanelTheEditorSaysSoAndCloses) {
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
    editor.create();
    m.ModelScale = 10;
    editor.activate(ModelEditor::Start::StoredConstruction);
    EXPECT_EQ(hooks.sizesShown, 0);
    EXPECT_EQ(m.EditorMode, 1);
    EXPECT_EQ(hooks.messages, QStringList{QString::fromUtf8(kPanelMissingMessage)});
    EXPECT_EQ(hooks.closed, 1);
}

TEST_F(ModelEditorTest, CancelledSizesAbandonTheModel) {
    hooks.sizesOk = false;
    RecordingPanel panel;
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), &panel);
    editor.create();
    StoredModel stored;
    editor.activate(ModelEditor::Start::CatalogueModel, stored);
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(hooks.closed, 1);
    EXPECT_EQ(panel.shown, 0);
    EXPECT_EQ(prompt.asked, 0);
}

TEST_F(ModelEditorTest, NewModelIsDrawnTypedStoredAndCalculated) {
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
    editor.create();
    editor.activate(ModelEditor::Start::NewModel);
    EXPECT_EQ(m.EditorMode, 0);
    EXPECT_TRUE(editor.toolsVisible());
    EXPECT_EQ(editor.mainButtonText(), QStringLiteral("Открывания"));
    EXPECT_EQ(hooks.closed, 0);

    // The user draws one vertical mullion.
    geometry::LinePlacer placer(m);
    m.DrawTool = 2;
    placer.MoveTo({70, 80});
    ASSERT_TRUE(placer.AddImpExecute());

    hooks.onOpening = [](ModelGeometry& model) {
        EXPECT_EQ(model.ModelCellCount, 2);
        EXPECT_EQ(model.OpeningCode[1], geometry::OpeningFixed);
        model.OpeningCode[2] = geometry::OpeningTilt | geometry::OpeningTurnLeft;
    };
    editor.CalcConstr();
    EXPECT_EQ(hooks.openingShown, 1);
    EXPECT_EQ(m.EditorMode, 2);
    EXPECT_EQ(editor.mainButtonText(), QStringLiteral("Сохранить"));

    editor.closeButton();
    ASSERT_EQ(hooks.questions.size(), 2);
    EXPECT_EQ(hooks.questions[0], QStringLiteral("Модель не была сохранена!\n\rСохранить?"));
    EXPECT_EQ(hooks.questions[1], QStringLiteral("Перейти к расчету изделия?"));
    EXPECT_EQ(m.ModelSaved, 1);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 1);
    EXPECT_EQ(countOf("select count(*) from UGOLS where TIP = 9"), 1);
    EXPECT_EQ(m.EditorMode, 1);
    EXPECT_EQ(m.ContourCount, 2);
    // No panel yet: said once, then the window goes.
    EXPECT_EQ(hooks.messages.size(), 1);
    EXPECT_EQ(hooks.closed, 1);
}

TEST_F(ModelEditorTest, CancelledOpeningEditorClosesAtTheNextButton) {
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
    editor.create();
    editor.activate(ModelEditor::Start::NewModel);
    hooks.openingDone = false;
    editor.CalcConstr();
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(hooks.closed, 0);
    editor.CalcConstr();
    EXPECT_EQ(hooks.closed, 1);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
}

// A name the catalogue has already is refused as an error (it was shown as a plain message) and the
// naming dialog asks again; the model is stored under the next name.
TEST_F(ModelEditorTest, ANameTakenAlreadyIsAnErrorAndTheNameIsAskedAgain) {
    const auto drawAndSave = [&](const QStringList& names) {
        ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
        editor.create();
        editor.activate(ModelEditor::Start::NewModel);
        editor.CalcConstr();
        hooks.names = names;
        editor.closeButton();
    };
    drawAndSave({QStringLiteral("ОКНО")});
    ASSERT_TRUE(prompt.errors.isEmpty());
    hooks.messages.clear();
    drawAndSave({QStringLiteral("ОКНО"), QStringLiteral("ДРУГОЕ")});
    EXPECT_EQ(prompt.errors, QStringList{"Такая модель уже существует!"});
    EXPECT_FALSE(hooks.messages.contains(QStringLiteral("Такая модель уже существует!")));
    EXPECT_EQ(countOf("select count(*) from MODELI"), 2);
    EXPECT_EQ(countOf("select count(*) from MODELI where NAME = 'ДРУГОЕ'"), 1);
}

TEST_F(ModelEditorTest, DecliningSaveAndCalculationClosesWithoutStoring) {
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
    editor.create();
    editor.activate(ModelEditor::Start::NewModel);
    editor.CalcConstr();
    ASSERT_EQ(m.EditorMode, 2);
    hooks.answer = false;
    editor.closeButton();
    EXPECT_EQ(hooks.closed, 1);
    EXPECT_EQ(m.ModelSaved, 0);
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
}

// Before, a model drawn (a polygon, a mullion) and closed before "Открывания" was dropped without a
// word. It is asked about as any other new model: saved, its cells fixed glazing, and calculated.
TEST_F(ModelEditorTest, ANewModelClosedBeforeItsOpeningsIsOfferedForSaving) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        hooks.questions.clear();
        hooks.closed = 0;
        hooks.messages.clear();
        ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
        editor.create();
        editor.activate(ModelEditor::Start::NewModel);
        geometry::LinePlacer placer(m);
        m.DrawTool = 2;
        placer.MoveTo({70, 80});
        ASSERT_TRUE(placer.AddImpExecute());
        ASSERT_EQ(m.EditorMode, 0);
        hooks.answer = yes;
        editor.closeButton();
        EXPECT_EQ(hooks.openingShown, 0);
        ASSERT_EQ(hooks.questions.size(), 2);
        EXPECT_EQ(hooks.questions[0], QStringLiteral("Модель не была сохранена!\n\rСохранить?"));
        EXPECT_EQ(hooks.questions[1], QStringLiteral("Перейти к расчету изделия?"));
        EXPECT_EQ(hooks.closed, 1);
        // Saved: the mullion's two cells, both fixed (code 16); declined: nothing stored.
        EXPECT_EQ(countOf("select count(*) from MODELI"), yes ? 1 : 0);
        EXPECT_EQ(countOf("select count(*) from UGOLS where TIP = 16"), yes ? 2 : 0);
    }
}

// Before, such a model was stored and then refused each time it was opened from the catalogue.
TEST_F(ModelEditorTest, SashesHingedOnOneMullionAreRefusedBeforeStoring) {
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), nullptr);
    editor.create();
    editor.activate(ModelEditor::Start::NewModel);
    geometry::LinePlacer placer(m);
    m.DrawTool = 2;
    placer.MoveTo({70, 80});
    ASSERT_TRUE(placer.AddImpExecute());
    hooks.onOpening = [](ModelGeometry& model) {
        ASSERT_EQ(model.ModelCellCount, 2);
        // The left cell hinges on its right side, the right cell on its left: both on the mullion.
        const auto x = [&](int cell) { return geometry::ContourVertex(model, cell, 0)->X; };
        const int left = x(1) < x(2) ? 1 : 2;
        model.OpeningCode[left] = geometry::OpeningTurnRight;
        model.OpeningCode[3 - left] = geometry::OpeningTurnLeft;
    };
    editor.CalcConstr();
    ASSERT_EQ(m.EditorMode, 2);
    EXPECT_FALSE(editor.Save_model());
    EXPECT_EQ(prompt.errors, QStringList{"Невозможно установить две створки петлями на один импост!"});
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
    // The user goes on editing: the window is not closed by the refusal.
    EXPECT_EQ(m.SizesCancelled, 0);
    EXPECT_EQ(m.EditorMode, 2);
    EXPECT_EQ(hooks.closed, 0);
}

} // namespace

namespace {

// Without this, the bars drawn by hand could go on after the main button (the tools stay shown, a
// placed line still takes the bar material) or a stray double click could add a mullion to the
// calculated model once the tools are gone.
TEST_F(ModelEditorTest, ManualBarsRunUntilTheMainButtonAndLeaveNoToolBehind) {
    RecordingPanel panel;
    ModelEditor editor(m, prompt, hooks, session->RMSRV(), &panel);
    editor.create();
    m.ModelScale = 10;
    editor.activate(ModelEditor::Start::StoredConstruction);
    ASSERT_EQ(panel.shown, 1);
    ASSERT_FALSE(editor.toolsVisible());

    editor.startBarDrawing(QStringLiteral("Шпросс 18 мм"), 18);
    EXPECT_EQ(m.BarDrawMode, 1);
    EXPECT_EQ(m.BarDrawName, QStringLiteral("Шпросс 18 мм"));
    EXPECT_DOUBLE_EQ(m.BarDrawWidth, 18);
    EXPECT_TRUE(editor.toolsVisible());
    m.DrawTool = 1; // the user took the horizontal tool

    panel.actions.clear();
    editor.CalcConstr();
    EXPECT_EQ(m.BarDrawMode, 0);
    EXPECT_EQ(m.EditorMode, 1);
    EXPECT_FALSE(editor.toolsVisible());
    EXPECT_EQ(m.DrawTool, 0);
    EXPECT_EQ(panel.shown, 1); // the panel is not opened by this press
    EXPECT_EQ(panel.actions, std::vector<ConstructionPanelHost::Action>{ConstructionPanelHost::Action::TabSheet8Show});
}

} // namespace
