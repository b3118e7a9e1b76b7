// The main window as the program builds it after login on the demo databases. Without this test a
// menu item could ship disabled as "not available", a window could be opened with an empty service,
// or the window could need more room than a 1024×768 screen has.
#include "constructionfile/constructionfile.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/mainwindow.h"
#include "catalogue/modelsdbfixture.h"
#include "reports/ui/reportdesignerwindow.h"
#include "data/tdm.h"
#include "panel/panelsession.h"
#include "platform/dataset/dataset.h"
#include "reports/ui/reportpreview.h"
#include "app/ui/screenfit.h"
#include "panelrobot.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "../calculation/calcmodels.h"

namespace {

int argc = 1;
char arg0[] = "mainwindow_program_tests";
char* argv[] = {arg0, nullptr};

class MainWindowProgramTest : public cataloguetest::ModelsDatabaseTest {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            new QApplication(argc, argv); // lives for the whole test run
            app::installScreenFit(*qApp);  // as the program does
        }
        ModelsDatabaseTest::SetUpTestSuite();
    }
};

bool fitsSmallScreen(const QSize& s) {
    return s.width() <= 1024 && s.height() <= 768;
}

// The windows on the screen whose frame, title bar and borders included, leaves its available area.
QStringList windowsOffTheScreen() {
    QStringList out;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (!w->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        const QRect frame = w->frameGeometry();
        if (!area.contains(frame))
            out << QStringLiteral("%1: %2x%3 at %4,%5")
                       .arg(w->windowTitle())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(frame.x())
                       .arg(frame.y());
    }
    return out;
}

// Closes each modal window as it opens and notes what it was and whether it fits the screen.
class ModalCloser : public QObject {
public:
    QStringList seen;
    QStringList tooLarge;
    QStringList offTheScreen;
    ModalCloser() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            seen << w->windowTitle();
            if (!fitsSmallScreen(w->minimumSizeHint().expandedTo(w->minimumSize())))
                tooLarge << w->windowTitle();
            offTheScreen << windowsOffTheScreen();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

TEST_F(MainWindowProgramTest, EveryMenuActionWorksOrSaysWhatItWaitsFor) {
    bool inspected = false;
    app::MainWindowRun run;
    run.buildNo = 7;
    QTemporaryDir files;
    const QString damagedFile = files.filePath(QStringLiteral("damaged.rmm"));
    {
        QFile f(damagedFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a construction file at all");
    }
    QString chosenFile;
    int asked = 0;
    QString askedFilter;
    run.fileName = [&](const QString&, const QString& filter, bool) {
        ++asked;
        askedFilter = filter;
        return chosenFile;
    };
    run.inspect = [&](app::MainWindow& w) {
        inspected = true;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Выбор модели"));
        // Every action: enabled, or disabled with its reason, and never "not available".
        QList<QAction*> all;
        for (QAction* menu : w.menuBar()->actions()) {
            all << menu;
            if (menu->menu())
                all << menu->menu()->actions();
        }
        for (int a = 0; a < int(app::MainAction::Count); ++a)
            all << w.action(app::MainAction(a));
        for (QAction* act : all) {
            SCOPED_TRACE(act->text().toStdString());
            if (act->menu())
                continue;
            if (!act->isEnabled()) {
                EXPECT_FALSE(act->toolTip().isEmpty());
            }
            for (const char* banned : {"недоступ", "not available", "Not available"})
                EXPECT_FALSE(act->toolTip().contains(QString::fromUtf8(banned), Qt::CaseInsensitive));
        }
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (!b->isEnabled()) {
                EXPECT_FALSE(b->toolTip().isEmpty()) << b->text().toStdString();
            }

        // On the demo databases nothing is missing: every action is enabled.
        using app::MainAction;
        for (int a = 0; a < int(app::MainAction::Count); ++a)
            EXPECT_TRUE(w.action(MainAction(a))->isEnabled())
                << a << " " << w.action(MainAction(a))->toolTip().toStdString();

        // Each window opens on the real services, with the title the user knows it by, and closes again.
        struct Opens {
            MainAction action;
            const char* title;
        };
        for (const Opens& o : {Opens{MainAction::About, "О программе"}, Opens{MainAction::OffersView, "Заказы"},
                               Opens{MainAction::CalcsView, "Заказы"}, Opens{MainAction::ManView, "Производство"},
                               Opens{MainAction::ViewBuf, "Буфер"}, Opens{MainAction::ChCurr, ""},
                               Opens{MainAction::Settings, ""}}) {
            SCOPED_TRACE(int(o.action));
            QAction* act = w.action(o.action);
            ASSERT_TRUE(act->isEnabled()) << act->toolTip().toStdString();
            ModalCloser closer;
            prompt->reset();
            act->trigger();
            ASSERT_EQ(closer.seen.size(), 1);
            if (*o.title) {
                EXPECT_EQ(closer.seen.front(), QString::fromUtf8(o.title));
            }
            EXPECT_TRUE(closer.tooLarge.isEmpty()) << closer.tooLarge.join(", ").toStdString();
            EXPECT_TRUE(closer.offTheScreen.isEmpty()) << closer.offTheScreen.join(", ").toStdString();
            EXPECT_TRUE(prompt->errors.isEmpty()) << prompt->errors.join("; ").toStdString();
        }

        // "Загрузить конструкцию": a cancelled file choice opens nothing; a damaged file is refused
        // with a message of its own and nothing opens.
        for (const QString& name : {QString(), damagedFile}) {
            SCOPED_TRACE(name.toStdString());
            ModalCloser closer;
            prompt->reset();
            asked = 0;
            chosenFile = name;
            w.action(MainAction::LoadFromFile)->trigger();
            EXPECT_EQ(asked, 1);
            // Buffer files left by a run can be opened as well as construction files.
            EXPECT_TRUE(askedFilter.contains(QStringLiteral("*.rmm")) && askedFilter.contains(QStringLiteral("*.tmp")))
                << askedFilter.toStdString();
            EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(", ").toStdString();
            EXPECT_EQ(prompt->errors.size(), name.isEmpty() ? 0 : 1);
            for (const QString& e : prompt->errors)
                EXPECT_TRUE(e.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << e.toStdString();
        }

        // The main window itself can be used on a 1024×768 screen.
        EXPECT_TRUE(fitsSmallScreen(w.minimumSizeHint()))
            << w.minimumSizeHint().width() << "x" << w.minimumSizeHint().height();
        w.resize(1024, 740);
        w.show();
        QCoreApplication::processEvents();
        EXPECT_LE(w.width(), 1024);
        EXPECT_LE(w.height(), 768);
        EXPECT_TRUE(windowsOffTheScreen().isEmpty()) << windowsOffTheScreen().join(", ").toStdString();
        w.hide();
    };
    app::runMainWindow(*session, run);
    EXPECT_TRUE(inspected);
}

// The report actions reach the report centre: the designer opens a template with its bands, and the
// report editor asks for the password and then shows the main window's pages in an editable preview.
TEST_F(MainWindowProgramTest, TheReportActionsOpenTheDesignerAndTheReportEditor) {
    bool inspected = false;
    app::MainWindowRun run;
    run.inspect = [&](app::MainWindow& w) {
        inspected = true;
        using app::MainAction;
        struct Case {
            MainAction action;
            bool passwordRight;
            const char* expected; // what opens; empty: nothing opens
        };
        for (const Case& c : {Case{MainAction::DesignReport, false, "designer"},
                              Case{MainAction::EditReport, false, ""},
                              Case{MainAction::EditReport, true, "editor"}}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.action)).arg(c.passwordRight).toStdString());
            QAction* act = w.action(c.action);
            ASSERT_TRUE(act->isEnabled()) << act->toolTip().toStdString();
            QStringList what, offTheScreen;
            QTimer timer;
            timer.setInterval(50);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                QWidget* top = QApplication::activeModalWidget();
                if (!top)
                    return;
                offTheScreen << windowsOffTheScreen();
                if (auto* d = qobject_cast<reports::ReportDesignerWindow*>(top)) {
                    // Opens on the blank collector; every shipped template can be opened with its bands.
                    EXPECT_TRUE(d->designer().templateNames().contains(QStringLiteral("itemsheet")));
                    EXPECT_TRUE(d->openTemplate(QStringLiteral("itemsheet")));
                    EXPECT_GT(d->designer().bandCount(), 0);
                    what << QStringLiteral("designer");
                } else if (auto* p = qobject_cast<reports::ReportPreview*>(top)) {
                    EXPECT_TRUE(p->editable());
                    // The main window has printed nothing yet: the editor says how to open saved pages.
                    bool tells = !p->pages().isEmpty();
                    for (QLabel* l : p->findChildren<QLabel*>())
                        tells = tells || l->text().contains(QStringLiteral("Открыть"));
                    EXPECT_TRUE(tells);
                    what << QStringLiteral("editor");
                } else {
                    what << top->windowTitle();
                }
                if (auto* d = qobject_cast<QDialog*>(top))
                    d->reject();
                else
                    top->close();
            });
            timer.start();
            prompt->reset();
            prompt->passwordsAsked = 0;
            prompt->passwordAnswer = c.passwordRight;
            act->trigger();
            const QString expected = QString::fromLatin1(c.expected);
            EXPECT_EQ(what, expected.isEmpty() ? QStringList{} : QStringList{expected});
            // The designer and the editor's preview open within a 1024×768 screen, title bar included.
            EXPECT_TRUE(offTheScreen.isEmpty()) << offTheScreen.join(", ").toStdString();
            // The report editor is protected: it always asks for the password (a refusal is the reason).
            EXPECT_EQ(prompt->passwordsAsked, c.action == MainAction::EditReport ? 1 : 0);
            EXPECT_TRUE(prompt->errors.isEmpty()) << prompt->errors.join("; ").toStdString();
        }
    };
    app::runMainWindow(*session, run);
    EXPECT_TRUE(inspected);
}

// A stored construction recalculated without showing it, as the program does for the buffer files
// it finds at start and for the constructions of orders: while production is open the real panel
// makes the pieces' production data and cut images. Without this test, production could be wired
// to a panel that never hands its run a recorder.
TEST_F(MainWindowProgramTest, AStoredConstructionRecalculatedHeadlessMakesItsProductionData) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("BUF")));

    // 1300 x 1400 mm, a vertical mullion, a tilt-turn and a turn sash, of the demo system.
    calctest::Model window;
    window.rectangleFrame(130, 140);
    window.cell({{0, 0}, {65, 0}, {65, 140}, {0, 140}}, geometry::OpeningTurnLeft | geometry::OpeningTilt);
    window.cell({{65, 0}, {130, 0}, {130, 140}, {65, 140}}, geometry::OpeningTurnRight);
    window.line(65, 0, 65, 140);
    panel::PanelChoices choices;
    choices.profileSystemId = 1;
    choices.hardwareId = 1;
    choices.glazingText = QStringLiteral("4-16-4");
    choices.laminationColourIndex = 0;
    choices.constructionKindIndex = 0;
    catalogue::ConstructionSideValues side;
    side.width = 1300;
    side.height = 1400;
    side.area = 1.82;
    side.sizeText = QStringLiteral("1300x1400");
    side.sizes.rectangle = {1400, 1300};
    catalogue::SaveModelToFile(work.filePath(QStringLiteral("BUF/1.tmp")), window.m, choices, side, {});

    data::TDM* dm = session->DM();
    ASSERT_NE(dm, nullptr);
    panel::ProductionSession& production = session->panels().production;
    production.begin(panel::productionSettingsFrom(dm->settings()), dm->GMGS);
    production.orderItemKey = 37;
    prompt->reset();
    prompt->answer = true; // reload the buffer files
    app::MainWindowRun run;
    run.inspect = [](app::MainWindow&) {};
    app::runMainWindow(*session, run);
    QDir::setCurrent(previous);

    EXPECT_TRUE(prompt->errors.isEmpty()) << prompt->errors.join("; ").toStdString();
    EXPECT_EQ(production.last.ConstrCode, QStringLiteral("11"));
    EXPECT_EQ(production.last.PieceCounter, 13);
    ASSERT_EQ(production.last.ProductionItems.size(), 3u);
    EXPECT_EQ(production.last.ProductionItems[0].ids.size(), 4);
    EXPECT_EQ(production.cutImages.CutImageKeys.keys.size(), 13);
    EXPECT_EQ(dm->GMGS->recordCount(), 13);
    EXPECT_FALSE(production.markedDrawing(QStringLiteral("1105")).isNull());
    production.end();
    EXPECT_EQ(dm->GMGS->recordCount(), 0);
}

} // namespace

int main(int argc, char** argv) {
    // The smallest screen the program is used on.
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
