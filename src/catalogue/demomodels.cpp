#include "catalogue/demomodels.h"

#include "catalogue/modeleditor.h"
#include "catalogue/storedmodel.h"
#include "data/trmsrv.h"
#include "geometry/geometrykernel.h"
#include "geometry/lineplacer.h"
#include "geometry/openingeditor.h"
#include "geometry/sizesform.h"
#include "platform/fb/fb.h"

#include <memory>

namespace catalogue {

using namespace geometry;

namespace {

// Standard models keep their configuration text as their name, as "Загрузить" stores them.
const QString kOneSash = QStringLiteral("1POL");      // a tilt-turn sash
const QString kTwoSashes = QStringLiteral("1POLPOP"); // two tilt-turn sashes meeting on a mullion
const QString kDoor = QStringLiteral("1DPL");         // a turn door with its panel

// Drawn models get the prefix of their type, as the save dialog proposes, and a name of their own.
QString balconyName() {
    return ModelNamePrefix(TabBalcony) + QStringLiteral(" ДВЕРЬ И ОКНО");
}
QString archName() {
    return ModelNamePrefix(TabArch) + QStringLiteral(" ПОЛУКРУГ");
}

// The size entry as the user answers it who points at the place of the line: the size proposed
// for the point he pointed at is taken.
class PointedSizes : public EditorPrompt {
public:
    QStringList said;
    std::optional<int> askSize(const SizeRequest& r) override { return r.Default; }
    void error(const QString& message) override { said << message; }
};

// What the user does in the editor's dialogs while drawing one model.
class DrawingSteps : public ModelEditorHooks {
public:
    DrawingSteps(ModelGeometry& m, const SizesFormState& form, QString name,
                 std::function<void(OpeningEditorState&)> openings)
        : m_(m), form_(form), name_(std::move(name)), openings_(std::move(openings)) {}

    ModelEditor* editor = nullptr;
    QStringList said;

    bool showSizesForm() override {
        const SizesAcceptResult r = form_.accept(m_, {493, 493});
        if (!r.Ok) {
            said << r.Message;
            return false;
        }
        // The catalogue row keeps the sides chosen on the form, as the editor window hands them on.
        SetBalconySides(editor->sides, form_.balconyWindows());
        editor->sides.archSeam = form_.seamMullion();
        return true;
    }
    bool showOpeningEditor() override {
        OpeningEditorState state(m_);
        state.FormActivate(nullptr);
        openings_(state);
        return state.done(nullptr);
    }
    bool ask(const QString& question) override {
        said << question;
        return false;
    }
    void message(const QString& text) override { said << text; }
    bool nameModel(ModelRow& row) override {
        // A name the catalogue refused is not typed a second time.
        if (named_)
            return false;
        named_ = true;
        row.NAME = name_;
        return true;
    }
    void close() override {}

private:
    ModelGeometry& m_;
    const SizesFormState& form_;
    QString name_;
    std::function<void(OpeningEditorState&)> openings_;
    bool named_ = false;
};

// A double click on the cell under the point (mm from the outline's top-left corner), then the
// opening buttons of the code pressed; the cell starts fixed, as the opening editor shows it.
void openCell(OpeningEditorState& state, const ModelGeometry& m, Point mm, int code) {
    state.doubleClickAt({RoundToInt(mm.X / m.ModelScale * 3 + 5), RoundToInt(mm.Y / m.ModelScale * 3 + 5)},
                        nullptr);
    for (int button = 1; button <= 4; ++button)
        if ((code & (1 << (button - 1))) != 0 && !state.down(button))
            state.click(button, nullptr);
}

struct Drawing {
    QString name;
    SizesFormState form;
    std::function<void(OpeningEditorState&, const ModelGeometry&)> openings;
    // Lines drawn on the sashes after "Готово": the horizontal tool through each point (mm).
    std::vector<Point> sashLines;
};

// Draws the model in the editor as the user does ("Новая модель", the sizes form, "Открывания",
// "Готово", the sash lines, "Сохранить") and stores it through the editor's own saving.
void drawAndStore(data::TRMSRV& server, const Drawing& d) {
    auto m = std::make_unique<ModelGeometry>();
    PointedSizes sizes;
    DrawingSteps steps(*m, d.form, d.name, [&d, &m](OpeningEditorState& state) { d.openings(state, *m); });
    ModelEditor editor(*m, sizes, steps, &server, nullptr);
    steps.editor = &editor;
    const auto refused = [&d, &steps, &sizes](const QString& why) {
        QStringList said = steps.said + sizes.said;
        said.prepend(why);
        return EDemoModel(QStringLiteral("Демонстрационная модель %1 не создана: %2")
                              .arg(d.name, said.join(QStringLiteral("; ")))
                              .toStdString());
    };
    editor.create();
    editor.activate(ModelEditor::Start::NewModel);
    if (m->SizesCancelled || m->EditorMode != 0)
        throw refused(QStringLiteral("размеры не приняты"));
    editor.CalcConstr(); // "Открывания"
    if (m->EditorMode != 2)
        throw refused(QStringLiteral("открывания не заданы"));
    LinePlacer placer(*m);
    for (const Point& at : d.sashLines) {
        placer.X_lineExecute();
        placer.MoveTo({at.X / m->ModelScale, at.Y / m->ModelScale});
        if (!placer.Place(sizes))
            throw refused(QStringLiteral("линия на створке не поставлена"));
    }
    m->DrawTool = 0;
    editor.CalcConstr(); // "Сохранить"
    if (m->ModelSaved != 1)
        throw refused(QStringLiteral("модель не сохранена"));
}

// Door 700 x 2100 with the window 1200 x 1400 on its right (the sizes form's own proposal). The
// door opens tilt-turn on hinges at its left, the window tilt-turn on hinges at its right, both
// handles by the door's jamb; the door's panel is a line on its sash a third of its height up.
Drawing balconyBlock() {
    Drawing d;
    d.name = balconyName();
    d.form.setActiveTab(TabBalcony);
    d.form.setBalconyWindows(BalconyWindows::Right);
    d.form.setField(SizesField::BDoorWidth, QStringLiteral("700"));
    d.form.setField(SizesField::BDoorHeight, QStringLiteral("2100"));
    d.form.setField(SizesField::BRightWidth, QStringLiteral("1200"));
    d.form.setField(SizesField::BRightHeight, QStringLiteral("1400"));
    // The door runs from x = 1 to 701, the window from 702 to 1902, their tops at y = 0.
    d.openings = [](OpeningEditorState& state, const ModelGeometry& m) {
        openCell(state, m, {351, 1050}, OpeningTurnLeft | OpeningTilt);
        openCell(state, m, {1302, 700}, OpeningTurnRight | OpeningTilt);
    };
    d.sashLines = {{351, 2100 - 700}};
    return d;
}

// A half circle of 1200 mm on 900 mm of straight sides, the sizes form's own proposal, with the
// seam mullion at the springing: the arch above it is fixed, the sash below it tilt-turn.
Drawing arch() {
    Drawing d;
    d.name = archName();
    d.form.setActiveTab(TabArch);
    d.form.setField(SizesField::AHeight, QStringLiteral("1500"));
    d.form.setField(SizesField::AWidth, QStringLiteral("1200"));
    d.form.setField(SizesField::ARectHeight, QStringLiteral("900"));
    d.form.setSeamMullion(true);
    // The arch rises 600 mm; the seam lies 10 mm below the springing, 610 mm from the top.
    d.openings = [](OpeningEditorState& state, const ModelGeometry& m) {
        openCell(state, m, {600, 1055}, OpeningTurnLeft | OpeningTilt);
    };
    return d;
}

} // namespace

QStringList DemoModelNames() {
    return {kOneSash, kTwoSashes, kDoor, balconyName(), archName()};
}

QStringList StoreDemoModels(data::TRMSRV& server) {
    QStringList stored;
    for (const QString& text : {kOneSash, kTwoSashes, kDoor}) {
        if (ModelNameExists(server, text))
            continue;
        if (!StandardModelGenerator(server)(text))
            throw EDemoModel(QStringLiteral("Демонстрационная модель %1 не создана").arg(text).toStdString());
        stored << text;
    }
    for (const Drawing& d : {balconyBlock(), arch()}) {
        if (ModelNameExists(server, d.name))
            continue;
        drawAndStore(server, d);
        stored << d.name;
    }
    server.transaction(data::DbModels).commitRetaining();
    return stored;
}

void CreateDemoModelDatabases(const QString& folder, const data::ShippedDatabaseOptions& options,
                              const std::function<void(const QString&)>& log) {
    data::TRMSRV server;
    server.DbHostPrefix = options.hostPrefix;
    server.DbFolderGlobal = folder;
    server.DbFolderOffers = folder;
    server.DbUser = options.user;
    server.DbPassword = options.password;
    server.SetupConnections();
    QStringList users;
    {
        fb::Statement s(server.transaction(data::DbOffers),
                        QStringLiteral("select NAME from USERS order by ID"));
        s.execute();
        while (s.next()) {
            const QString name = s.value(0).toString();
            if (data::TRMSRV::isValidUserName(name) && name == name.toUpper() && !users.contains(name))
                users << name;
        }
    }
    server.closeDatabase(data::DbOffers);
    for (const QString& user : users) {
        const QString file = QStringLiteral("RM_") + user + QStringLiteral(".fdb");
        const QString path = server.joinPath(folder, file);
        // As at a login: a models database that is there already is the user's own.
        if (server.DatabaseExists(file, folder)) {
            if (log)
                log(QStringLiteral("keeping %1").arg(path));
            continue;
        }
        if (log)
            log(QStringLiteral("creating %1").arg(path));
        server.CreateUserDatabase(user);
        const QStringList stored = StoreDemoModels(server);
        server.closeDatabase(data::DbModels);
        if (log)
            log(QStringLiteral("%1: %2").arg(file, stored.join(QStringLiteral(", "))));
    }
}

} // namespace catalogue
