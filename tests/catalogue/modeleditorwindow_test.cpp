// Without these tests the editor window could fail to start its model when shown, keep a wrong
// main-button caption, or stay open when there is nothing it can do.
#include "catalogue/ui/modeleditorwindow.h"

#include "geometry/ui/sizesformdialog.h"
#include "modelsdbfixture.h"
#include "platform/settings/registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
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
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Конструктор"));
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
    // Closed before its openings, the new model is asked about; declined, nothing is stored.
    QStringList asked;
    w.question = [&asked](const QString& q) {
        asked << q;
        return false;
    };
    w.closeButtonWidget()->click();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(asked, (QStringList{"Модель не была сохранена!\n\rСохранить?", "Перейти к расчету изделия?"}));
    EXPECT_EQ(countOf("select count(*) from MODELI"), 0);
}

// The editor opened at its small default size in a corner of the screen; it works maximised, with
// the buttons to make it smaller.
TEST_F(ModelEditorWindowTest, TheEditorOpensMaximised) {
    ModelEditorWindow w(model, session->RMSRV(), nullptr, ModelEditor::Start::NewModel, std::nullopt);
    w.sizesForm = [] { return false; };
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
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

// Without this, the sizes form forgot the input order between openings (the program never gave it the
// settings), and its two order buttons could both be on or both off.
TEST_F(ModelEditorWindowTest, SizesFormKeepsItsInputOrderInTheSettingsAsOneChoice) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.ini"));
    // Opens a new model's editor with the real sizes form on a fresh read of the settings file (as a
    // new run of the program would); `onForm` gets the form's two order buttons, then it is cancelled.
    const auto openForm =
        [&](const std::function<void(QRadioButton & heightFirst, QRadioButton & widthFirst)>& onForm) {
            settings::Registry registry(file);
            geometry::ModelGeometry m;
            ModelEditorWindow w(m, session->RMSRV(), nullptr, ModelEditor::Start::NewModel, std::nullopt,
                                nullptr, EditorSettings{&registry, 7, QStringLiteral("ramoset")});
            bool seen = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* form = qobject_cast<geometry::SizesFormDialog*>(QApplication::activeModalWidget());
                if (!form || seen)
                    return;
                seen = true;
                auto* vs = form->findChild<QRadioButton*>(QStringLiteral("VS"));
                auto* sv = form->findChild<QRadioButton*>(QStringLiteral("SV"));
                if (vs && sv)
                    onForm(*vs, *sv);
                else
                    ADD_FAILURE() << "the order buttons are missing";
                form->reject();
            });
            poll.start(10);
            w.show();
            QElapsedTimer t;
            t.start();
            while (w.isVisible() && t.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(seen);
            EXPECT_FALSE(w.isVisible());
        };
    // A fresh installation asks width first.
    openForm([](QRadioButton& vs, QRadioButton& sv) {
        EXPECT_FALSE(vs.isChecked());
        EXPECT_TRUE(sv.isChecked());
        vs.click();
        EXPECT_TRUE(vs.isChecked());
        EXPECT_FALSE(sv.isChecked());
        vs.click(); // clicking the chosen one again does not leave both off
        EXPECT_TRUE(vs.isChecked());
        EXPECT_FALSE(sv.isChecked());
    });
    // Stored per firm as "0" for height first.
    EXPECT_EQ(settings::Registry(file).readString(QStringLiteral("\\Software\\K\\Ramoset_1_7"),
                                                  QStringLiteral("VS")),
              QStringLiteral("0"));
    openForm([](QRadioButton& vs, QRadioButton& sv) {
        EXPECT_TRUE(vs.isChecked());
        EXPECT_FALSE(sv.isChecked());
        sv.click();
    });
    openForm([](QRadioButton& vs, QRadioButton& sv) {
        EXPECT_FALSE(vs.isChecked());
        EXPECT_TRUE(sv.isChecked());
    });
}

} // namespace
