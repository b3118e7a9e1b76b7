// Without these the main window could offer windows that do not exist yet, lose the catalogue's
// filters or the configuration text on the way to the widgets, or close with constructions still
// in the offer buffer.
#include "catalogue/modelwindows.h"
#include "catalogue/storedmodel.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "app/ui/mainwindow.h"
#include "catalogue/modelsdbfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// QApplication keeps references to argc and argv for its whole life, so both have static storage
// here instead of being locals of the function that creates it.
int argc = 1;
char arg0[] = "mainwindow_ui_tests";
char* argv[] = {arg0, nullptr};

// Opens no window. It notes which stored model was asked for and how often a new one was, so a
// test can check the main window's decision by itself.
class RecordingWindows : public catalogue::ModelWindows {
public:
    QStringList opened;
    int created = 0;
    void openModel(const catalogue::ModelRow& model) override { opened << model.NAME; }
    void newModel() override { ++created; }
};

// Opens each model in the real geometry editor window; the sizes form is answered with what it
// proposes, and the editor closes itself at the calculation, as there is no construction panel here.
class EditorWindows : public catalogue::ModelWindows {
public:
    // Keeps a reference and does not own the server, which must outlive this object.
    explicit EditorWindows(data::TRMSRV& server) : server_(server) {}
    // What one run of the editor showed, copied out because the window and its model are destroyed
    // when openModel returns. A sizesTab of -1 means the sizes form was not asked for or did not
    // show exactly one tab.
    struct Opened {
        QString name;
        int sizesTab = -1;
        double width = 0, height = 0;
        int cells = 0;
        std::vector<int> codes;
    };
    std::vector<Opened> opened;

    // Blocks until the editor hides or the time limit passes, so the entry in `opened` is already
    // complete when the main window's load call returns to the test.
    void openModel(const catalogue::ModelRow& row) override {
        const auto stored = catalogue::ReadStoredModel(server_, row.ID);
        // A failed ASSERT leaves only this function, not the test. No entry is added then, and the
        // caller notices by checking `opened`.
        ASSERT_TRUE(stored);
        geometry::ModelGeometry model;
        catalogue::ModelEditorWindow w(model, &server_, nullptr, catalogue::ModelEditor::Start::CatalogueModel,
                                       stored);
        Opened o;
        o.name = row.NAME;
        // The lambda holds references to locals of openModel, which is enough because the window
        // that calls it dies in the same scope. The proposed values are read before accept, so
        // they are recorded as the form first offered them.
        w.sizesForm = [&] {
            const geometry::SizesFormState& sizes = w.sizesState();
            o.sizesTab = sizes.visibleTabs().size() == 1 ? sizes.visibleTabs().front() : -1;
            o.width = sizes.value(geometry::SizesField::RWidth);
            o.height = sizes.value(geometry::SizesField::RHeight);
            return sizes.accept(model, QSize(493, 493)).Ok;
        };
        w.messages = [](const QString&) {};
        // Each size entry of the replay is answered with the size it proposes.
        QTimer sizes;
        // A modal dialog runs an event loop of its own, so the loop below cannot answer it. A
        // timer still fires inside that nested loop. The editor itself is excluded, so the timer
        // can accept only the dialogs opened over it.
        sizes.setInterval(20);
        QObject::connect(&sizes, &QTimer::timeout, [&w] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d && d != &w)
                d->accept();
        });
        sizes.start();
        w.show();
        QElapsedTimer t;
        t.start();
        while (w.isVisible() && t.elapsed() < 60000) // a hang guard, far above any machine's speed
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        o.cells = model.ModelCellCount;
        // Cells are numbered from 1 in the model but land from 0 in `codes`. For 1FO the two cells
        // give {16, 8}: 16 for F on the left, 8 for O on the right.
        for (int c = 1; c <= model.ModelCellCount; ++c)
            o.codes.push_back(model.OpeningCode[c]);
        opened.push_back(o);
    }
    void newModel() override {}

private:
    data::TRMSRV& server_;
};

class MainWindowTest : public cataloguetest::ModelsDatabaseTest {
protected:
    // A process may have only one QApplication, so an existing one is reused. It is created before
    // the base class sets up its suite.
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv); // lives for the whole test run
        ModelsDatabaseTest::SetUpTestSuite();
    }

    // The number given with each name is what the row filter later selects on: 2 leaves just 1FO.
    // The refresh comes after the inserts so that the catalogue sees them. Of the window handlers
    // only `about` is filled, which is why About is enabled while OffersView is not.
    void SetUp() override {
        ModelsDatabaseTest::SetUp();
        addModel("1F", 1);
        addModel("1FO", 2);
        addModel("ARCH", 1);
        catalogue.refresh();
        windows.about = [this] { ++aboutShown; };
    }

    // The fixture owns the state and the window refers to it, so a test must drop its window
    // before calling this again, as the call replaces the state. Passing false hands over a null
    // pointer in place of the model windows.
    std::unique_ptr<app::MainWindow> makeWindow(bool withModelWindows = true) {
        state = std::make_unique<app::MainWindowState>(windows, [](int) { return false; });
        return std::make_unique<app::MainWindow>(app::MainWindowSetup{
            catalogue, *state, settings, *prompt, withModelWindows ? &modelWindows : nullptr,
            [this](const QString& text) {
                // Returning false plays a generator that refuses the configuration. The recorded
                // text shows whether the window got as far as asking it.
                generated << text;
                return false;
            },
            [this] { return buffered; }, 3, 424, true, QStringLiteral("N/A")});
    }

    static QStringList names(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Initialised while the fixture is constructed, before SetUp runs, so `session` must already
    // exist by then.
    catalogue::ModelCatalogue catalogue{*session->RMSRV()};
    app::MainWindows windows;
    std::unique_ptr<app::MainWindowState> state;
    base::AppSettings settings;
    RecordingWindows modelWindows;
    QStringList generated;
    // Read through a lambda at the moment the window asks, so a test can change it after the
    // window is made.
    int buffered = 0;
    int aboutShown = 0;
};

TEST_F(MainWindowTest, WindowsNotBuiltYetAreDisabledWithATooltip) {
    auto w = makeWindow();
    EXPECT_EQ(w->windowTitle(), "Выбор модели");
    EXPECT_TRUE(w->action(app::MainAction::About)->isEnabled());
    w->action(app::MainAction::About)->trigger();
    EXPECT_EQ(aboutShown, 1);
    for (auto a : {app::MainAction::OffersView, app::MainAction::EditReport,
                   app::MainAction::ManView}) {
        SCOPED_TRACE(int(a));
        EXPECT_FALSE(w->action(a)->isEnabled());
        EXPECT_FALSE(w->action(a)->toolTip().isEmpty());
    }
    const QString reason = app::pendingWindowReason(app::MainAction::OffersView);
    EXPECT_EQ(w->action(app::MainAction::OffersView)->toolTip(), reason);
    // The button on the form must agree with the menu action: disabled, and with the same reason
    // as its tooltip.
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == "Заказы") {
            EXPECT_FALSE(b->isEnabled());
            EXPECT_EQ(b->toolTip(), reason);
        }
    }
}

// The two filters combine. The text 1F keeps 1F and 1FO and drops ARCH; the quick button for 2
// then switches on the row filter as well, which leaves 1FO. Clearing both boxes must bring all
// three names back.
TEST_F(MainWindowTest, TheGridShowsTheCatalogueAndItsFilters) {
    auto w = makeWindow();
    EXPECT_EQ(names(w->DBGrid1()), (QStringList{"1F", "1FO", "ARCH"}));
    EXPECT_EQ(w->Edit1()->text(), "1F");
    w->Edit2()->setText("1F");
    w->CheckBox2()->setChecked(true);
    EXPECT_EQ(names(w->DBGrid1()), (QStringList{"1F", "1FO"}));
    w->SpeedButtonClick(2);
    EXPECT_TRUE(w->CheckBox1()->isChecked());
    EXPECT_EQ(w->SpinEdit1()->value(), 2);
    EXPECT_EQ(names(w->DBGrid1()), (QStringList{"1FO"}));
    w->CheckBox1()->setChecked(false);
    w->CheckBox2()->setChecked(false);
    EXPECT_EQ(names(w->DBGrid1()), (QStringList{"1F", "1FO", "ARCH"}));
    w->DBGrid1()->setCurrentRow(2);
    EXPECT_EQ(w->Edit1()->text(), "ARCH");
}

TEST_F(MainWindowTest, TheConfigurationGridFindsAStoredModelOrShowsItsTemplate) {
    auto w = makeWindow();
    // F1Click fills the current cell, so the cell is chosen before each call. The text is built
    // row by row with the row number in front: F and O in the first row give 1FO, and PL in the
    // second makes it 1FO2PL.
    w->SG1()->setCurrentCell(0, 0);
    w->F1Click("F");
    w->SG1()->setCurrentCell(0, 1);
    w->F1Click("O");
    EXPECT_EQ(w->Edit1()->text(), "1FO");
    EXPECT_EQ(w->DBGrid1()->currentItem()->text(), "1FO");
    const QImage stored = w->Image2()->pixmap().toImage();
    EXPECT_EQ(w->Image3()->pixmap().toImage(), stored);
    // A text that is not stored shows its template picture instead.
    w->SG1()->setCurrentCell(1, 0);
    w->F1Click("PL");
    EXPECT_EQ(w->Edit1()->text(), "1FO2PL");
    EXPECT_NE(w->Image3()->pixmap().toImage(), w->Image2()->pixmap().toImage());
    // "Очистить" empties the grid without searching.
    w->N1Click();
    EXPECT_EQ(w->configurationGrid().configurationText(), "");
    EXPECT_EQ(w->Edit1()->text(), "1FO2PL");
}

// Lower-case "arch" must find ARCH. 1FF is not stored, so loading it means generating, which an
// active filter forbids: the generator must not even be called. With the filter off it is called,
// and its refusal becomes the second kind of error.
TEST_F(MainWindowTest, LoadOpensTheStoredModelAndRefusesToGenerateUnderAFilter) {
    auto w = makeWindow();
    w->Edit1()->setText("arch");
    w->BitBtn1Click();
    EXPECT_EQ(modelWindows.opened, QStringList{"ARCH"});
    w->SpeedButtonClick(1);
    w->Edit1()->setText("1FF");
    w->BitBtn1Click();
    EXPECT_EQ(prompt->errors,
              QStringList{"Для автоматического создания типовой модели необходимо выключить фильтр!"});
    EXPECT_TRUE(generated.isEmpty());
    w->NewModelAExecute();
    EXPECT_EQ(prompt->errors.last(), "Для создания модели необходимо выключить фильтр!");
    EXPECT_EQ(modelWindows.created, 0);
    w->CheckBox1()->setChecked(false);
    // Edit1 follows the current row of the grid, and switching the filter off can move that row,
    // so the text is entered again.
    w->Edit1()->setText("1FF");
    w->BitBtn1Click();
    EXPECT_EQ(generated, QStringList{"1FF"});
    EXPECT_EQ(prompt->errors.last(), "Неверная конфигурация для создания типовой модели!");
    w->NewModelAExecute();
    EXPECT_EQ(modelWindows.created, 1);
}

// Before, "Загрузить" had no generator behind it and every configuration was refused.
TEST_F(MainWindowTest, StandardModelsFromTheGridAreGeneratedStoredAndOpenedInTheEditor) {
    // The fixture's models are pictures only, keyed outside the generator; this test makes real ones.
    exec("delete from MODELI");
    exec("delete from LINII");
    exec("delete from UGOLS");
    // The rows were deleted by direct SQL, so the catalogue has to read the tables again before
    // the window is built on it.
    catalogue.refresh();
    // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
    // window.
    EditorWindows editor(*session->RMSRV());
    state = std::make_unique<app::MainWindowState>(windows, [](int) { return false; });
    app::MainWindow w(app::MainWindowSetup{catalogue, *state, settings, *prompt, &editor,
                                             catalogue::StandardModelGenerator(*session->RMSRV()),
                                             [] { return 0; }, 1, 424, true, QStringLiteral("N/A")});
    struct Case {
        std::vector<QString> cells; // row 1, left to right
        QString text;
        int width;
        // One opening code per cell, left to right. POL and F give {9, 16}, so swapped cells would
        // be noticed.
        std::vector<int> codes;
    };
    for (const Case& c : {Case{{"F", "O"}, "1FO", 1400, {16, 8}}, Case{{"POL", "F"}, "1POLF", 1400, {9, 16}}}) {
        SCOPED_TRACE(c.text.toStdString());
        w.N1Click();
        for (int col = 0; col < int(c.cells.size()); ++col) {
            w.SG1()->setCurrentCell(0, col);
            w.F1Click(c.cells[std::size_t(col)]);
        }
        EXPECT_EQ(w.Edit1()->text(), c.text);
        w.BitBtn1Click();
        EXPECT_TRUE(prompt->errors.isEmpty()) << prompt->errors.join("; ").toStdString();
        ASSERT_FALSE(editor.opened.empty());
        // This reference points into the vector. The second load below appends to it and may move
        // its elements, so `o` must not be used after that.
        const EditorWindows::Opened& o = editor.opened.back();
        EXPECT_EQ(o.name, c.text);
        // The sizes form shows the rectangle tab with the model's own sizes.
        EXPECT_EQ(o.sizesTab, 0);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, 1500);
        EXPECT_EQ(o.codes, c.codes);
        EXPECT_EQ(countOf(QStringLiteral("select count(*) from MODELI where NAME = '%1'").arg(c.text)), 1);
        // Loading it again opens the stored model; nothing is generated twice.
        w.Edit1()->setText(c.text);
        w.BitBtn1Click();
        EXPECT_EQ(countOf(QStringLiteral("select count(*) from MODELI where NAME = '%1'").arg(c.text)), 1);
    }
    // Two cases, each loaded twice: once generated and opened, once opened from the store.
    EXPECT_EQ(editor.opened.size(), 4u);
    EXPECT_EQ(names(w.DBGrid1()).count("1FO"), 1);
}

TEST_F(MainWindowTest, WithoutModelWindowsLoadSaysSoAndNewModelIsDisabled) {
    auto w = makeWindow(false);
    w->Edit1()->setText("1F");
    w->BitBtn1Click();
    EXPECT_EQ(prompt->infos.size(), 1);
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == "Новая модель") {
            EXPECT_FALSE(b->isEnabled());
        }
    }
}

// The prompt answers no until a test sets `answer`, so the first click must ask and leave all
// three models. The second removes row 1, which is 1FO.
TEST_F(MainWindowTest, DeleteAsksAndRemovesTheCurrentModel) {
    auto w = makeWindow();
    w->DBGrid1()->setCurrentRow(1);
    w->BitBtn4Click();
    EXPECT_EQ(prompt->asked, QStringList{"Удалить текущую модель?"});
    EXPECT_EQ(names(w->DBGrid1()).size(), 3);
    prompt->answer = true;
    w->BitBtn4Click();
    EXPECT_EQ(names(w->DBGrid1()), (QStringList{"1F", "ARCH"}));
}

// close() returns false when the window refuses to close, and `closed` must not be emitted then.
// Only the confirmed attempt may emit it, and just once.
TEST_F(MainWindowTest, ClosingWithBufferedConstructionsAsksAndCancelKeepsTheWindow) {
    auto w = makeWindow();
    w->show();
    int closedCount = 0;
    QObject::connect(w.get(), &app::MainWindow::closed, [&] { ++closedCount; });
    buffered = 1;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closedCount, 0);
    prompt->answer = true;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(closedCount, 1);
}

TEST_F(MainWindowTest, LocalModeNoticesGoAfterTheTimer) {
    auto w = makeWindow();
    w->show();
    EXPECT_TRUE(w->Label9()->isVisible());
    // The timer's handler is called directly, so the test does not wait for the real interval. The
    // window is shown first because a child of a hidden window never counts as visible.
    w->Timer2Timer();
    EXPECT_FALSE(w->Label9()->isVisible());
}

TEST_F(MainWindowTest, TheMullionOptionFollowsTheSettings) {
    // Set before the window is made, since the radio button takes its starting state from the
    // settings. With F in all four cells the rows give 1FF2FF, and the option adds the final I.
    settings.VertI = true;
    auto w = makeWindow();
    EXPECT_TRUE(w->RadioButton4()->isChecked());
    w->SG1()->setCurrentCell(0, 0);
    w->F1Click("F");
    w->SG1()->setCurrentCell(0, 1);
    w->F1Click("F");
    w->SG1()->setCurrentCell(1, 0);
    w->F1Click("F");
    w->SG1()->setCurrentCell(1, 1);
    w->F1Click("F");
    EXPECT_EQ(w->Edit1()->text(), "1FF2FFI");
}

TEST_F(MainWindowTest, TypingSearchesInUpperCase) {
    auto w = makeWindow();
    w->show();
    w->Edit1()->setFocus();
    // The field starts with the name of the current model, so it is emptied first; otherwise the
    // typed letters would join that name.
    w->Edit1()->clear();
    QTest::keyClicks(w->Edit1(), "ar");
    EXPECT_EQ(w->Edit1()->text(), "AR");
    EXPECT_EQ(w->DBGrid1()->currentItem()->text(), "ARCH");
}

// The refused purge must leave all three models. The confirmed one removes 1F and 1FO and keeps
// ARCH, and each call asks its question once.
TEST_F(MainWindowTest, ThePurgeAsksFirstAndKeepsOtherModels) {
    auto w = makeWindow();
    w->PurgeStandardModels();
    EXPECT_EQ(names(w->DBGrid1()).size(), 3);
    prompt->answer = true;
    w->PurgeStandardModels();
    EXPECT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(names(w->DBGrid1()), QStringList{"ARCH"});
}

} // namespace
