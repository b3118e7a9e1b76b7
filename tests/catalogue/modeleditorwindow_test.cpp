// Without these tests the editor window could fail to start its model when shown, keep a wrong
// main-button caption, or stay open when there is nothing it can do.
#include "catalogue/ui/modeleditorwindow.h"

#include "modelsdbfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace catalogue;

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

// Lets queued calls run until the condition holds; the minute is only there so that a broken
// window fails the test instead of hanging it, and no busy machine comes near it.
template <typename F> bool waitFor(F condition) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class ModelEditorWindowTest : public cataloguetest::ModelsDatabaseTest {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv); // lives for the whole test run
        ModelsDatabaseTest::SetUpTestSuite();
    }
    geometry::ModelGeometry model;
};

TEST_F(ModelEditorWindowTest, CatalogueModelStartsWhenShownAndClosesWithoutPanel) {
    geometry::ModelGeometry source;
    const auto g = GenerateModel(source, QStringLiteral("1O"));
    ASSERT_TRUE(g);
    StoredModel stored;
    stored.Row.NAME = QStringLiteral("1O");
    stored.Lines = g->Lines;
    stored.Cells = g->Cells;
    ModelEditorWindow w(model, session->RMSRV(), nullptr, ModelEditor::Start::CatalogueModel, stored);
    w.sizesForm = [this] {
        cataloguetest::rectangleOutline(model, 700, 1500);
        return true;
    };
    QStringList said;
    w.messages = [&said](const QString& m) { said << m; };
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(said, QStringList{QString::fromUtf8(kPanelMissingMessage)});
    EXPECT_EQ(model.ModelCellCount, 1);
    EXPECT_EQ(model.OpeningCode[1], source.OpeningCode[1]);
    EXPECT_EQ(w.mainButton()->text(), QStringLiteral("Расчет"));
}

TEST_F(ModelEditorWindowTest, NewModelOffersOpeningsAndClosesOnClose) {
    ModelEditorWindow w(model, session->RMSRV(), nullptr, ModelEditor::Start::NewModel, std::nullopt);
    w.sizesForm = [this] {
        cataloguetest::rectangleOutline(model, 700, 1500);
        return true;
    };
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.mainButton()->text() == QStringLiteral("Открывания"); }));
    EXPECT_EQ(model.EditorMode, 0);
    EXPECT_TRUE(w.isVisible());
    w.closeButtonWidget()->click();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
}

TEST_F(ModelEditorWindowTest, CancelledSizesCloseTheWindow) {
    ModelEditorWindow w(model, session->RMSRV(), nullptr, ModelEditor::Start::NewModel, std::nullopt);
    w.sizesForm = [] { return false; };
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(model.SizesCancelled, 1);
}

// Before, an arch stored with its seam box cleared (ZRIGHT 0) reopened with the box ticked, so the
// sizes form added a seam mullion the model never had and the frame was cut for a seam.
TEST_F(ModelEditorWindowTest, CatalogueArchReopensWithItsOwnSeamChoice) {
    for (const int zright : {0, 1}) {
        SCOPED_TRACE(zright);
        StoredModel stored;
        stored.Row.NAME = QStringLiteral("А1");
        stored.Row.TIP = geometry::TabArch;
        stored.Row.ZRIGHT = zright;
        geometry::ModelGeometry m;
        ModelEditorWindow w(m, session->RMSRV(), nullptr, ModelEditor::Start::CatalogueModel, stored);
        bool seamShown = zright == 0;
        w.sizesForm = [&] {
            seamShown = w.sizes().seamMullion();
            return false; // cancelled: only what the form was opened with matters here
        };
        w.show();
        ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
        EXPECT_EQ(seamShown, zright == 1);
        EXPECT_EQ(w.sizes().activeTab(), geometry::TabArch);
    }
}

} // namespace
