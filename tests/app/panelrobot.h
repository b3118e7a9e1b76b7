#pragma once
// The robot that walks the real windows of the salesperson's road (catalogue window, editor, sizes,
// panel, price dialog, offer preview) one step per timer tick, and the prompt that answers yes.

#include "catalogue/ui/modeleditorwindow.h"
#include "app/ui/mainwindow.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/sizesformdialog.h"
#include "panel/panelsession.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/pricewindow.h"
#include "orders/ui/bufferwindow.h"
#include "reports/ui/reportpreview.h"
#include "app/loginstate.h"
#include "base/prompt.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "catalogue/modelgenerator.h"
#include "catalogue/storedmodel.h"
#include "app/ui/mainwindowrun.h"
#include "data/trmsrv.h"
#include "platform/settings/registry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace paneltest {

// Answers every question with yes and keeps every message.
class ScriptedPrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& q) override {
        questions << q;
        return true;
    }
    bool password(const base::PasswordRequest&) override { return true; }
};

inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Something besides the white ground was drawn.
inline bool hasDrawing(const QImage& image) {
    const QRgb ground = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground)
                return true;
    return false;
}

inline bool fitsSmallScreen(const QSize& s) {
    return s.width() <= 1024 && s.height() <= 768;
}

// Offscreen, the windows open on a 1024x768 screen, the smallest the program is used on; the
// screen's description is written into `folder`, which must outlive the application.
inline void useSmallScreen(const QTemporaryDir& folder) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((!platform.isEmpty() && platform != "offscreen") || !folder.isValid())
        return;
    QFile config(folder.filePath(QStringLiteral("screen.json")));
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}

// What keeps a window from being used on a 1024x768 screen: it cannot be made as small as the
// screen or is larger than it, or a button of its bottom row lies outside it.
inline QStringList fitProblems(QWidget& w, const QString& what) {
    QStringList out;
    const QSize minimum = w.minimumSizeHint().expandedTo(w.minimumSize());
    if (!fitsSmallScreen(minimum) || !fitsSmallScreen(w.size()))
        out << QStringLiteral("%1: minimum %2x%3, size %4x%5")
                   .arg(what)
                   .arg(minimum.width())
                   .arg(minimum.height())
                   .arg(w.width())
                   .arg(w.height());
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        bool scrolled = false; // a button inside a scrolling area is reached by scrolling
        for (QWidget* p = b->parentWidget(); p && p != &w; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p);
        if (!scrolled && b->isVisibleTo(&w) && b->window() == &w &&
            b->mapTo(&w, QPoint(0, b->height())).y() > w.height())
            out << what + QStringLiteral(": button outside the window: ") + b->text();
    }
    return out;
}

// Walks the windows as they come up, one step per tick, never blocking inside a tick: a button
// that opens a modal window is clicked from a queued call.
class Robot : public QObject {
public:
    QString pdf;
    std::set<QString> seen;
    QStringList failures;
    QStringList tooLarge; // windows or panel tabs that need more than a 1024x768 screen
    int panelStep = 0, priceStep = 0;
    int cutRows = 0, unitRows = 0, materialRows = 0;
    bool pictureShown = false;
    QString glassShown; // the material list's amount of the glazing unit
    QString frameShown; // the frame profile's quantity bought and its sum, "|"-joined
    // Asks the price a second time with 5 % off the product and mounting ordered, before "В буфер".
    bool priceWithMounting = false;
    int quantity = 1; // "Количество" of the construction
    // "Расчет цены" straight from the first tab, before any "Дальше" or "Чертёж".
    bool priceFirst = false;
    QString priceLabel;
    QString priceAfterDialog; // the summary's price once the price dialog is closed
    // The summary at 1024x768: its price and results seen without scrolling, the drawing whole.
    bool priceInView = false, resultsInView = false, pictureFitted = false;
    bool bufferButtonShown = false; // "Буфер" of a new construction, which opens the buffer window
    bool finished = false;
    // The program's picture row before and after the panel's calculation.
    panel::PanelSessionState* panels = nullptr;
    bool rowEmptyBefore = false, rowHoldsThePicture = false, rowHoldsTheSecondPicture = false;
    // Before leaving the panel: "Разбить" on the glazing-bar tab and "Ручная разбивка", then the
    // editor's bar drawing as the split dialog left it, and after its main button ended it.
    bool manualSplit = false;
    bool splitAsked = false;
    int manualStep = 0;
    QString splitMaterial, barName;
    double barWidth = 0;
    int barMode = -1, barModeAfter = -1;
    bool barToolsShown = false, barToolsAfter = true;
    bool editorPicture = false; // the editor shows the model drawn with the profile widths
    // What is typed into the sizes form and into the size entry of a replayed mullion.
    std::vector<std::pair<geometry::SizesField, QString>> sizesTyped = {
        {geometry::SizesField::RWidth, QStringLiteral("1400")}, {geometry::SizesField::RHeight, QStringLiteral("1400")}};
    QString mullionAt = QStringLiteral("700");
    int seamTicked = -1; // the arch tab's seam mullion box: 0 cleared, 1 ticked, -1 left alone
    std::vector<QStringList> cutList; // the rows of the "Раскрой" tab after the calculation
    std::vector<QStringList> unitList; // the rows of the glazing units' tab after the calculation

    void start() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        nested_.setInterval(20);
        QObject::connect(&nested_, &QTimer::timeout, this, [this] { answerNested(); });
        timer_.start();
    }
    void stop() { timer_.stop(); }

private:
    static void later(QPushButton* b) {
        QTimer::singleShot(0, b, &QPushButton::click);
    }

    void tick() {
        if (busy_)
            return;
        busy_ = true;
        // "Дальше" walks the tabs inside one tick; a tab that asks its own questions (the additional
        // profiles ask edge by edge) opens them while that tick still runs. Qt does not fire a timer
        // again while its own handler runs, so a second one answers them.
        nested_.start();
        step();
        nested_.stop();
        busy_ = false;
    }

    void answerNested() {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            failures << QStringLiteral("message box: ") + box->text();
            box->accept();
        } else if (auto* profile = qobject_cast<panel::TRasprF*>(w)) {
            seen.insert(QStringLiteral("additional profile"));
            profile->reject(); // "Без изменений"
        } else if (auto* d = qobject_cast<QDialog*>(w); d && !qobject_cast<panel::ConstructionPanelWindow*>(w)) {
            // Anything else would wait for an answer nobody gives.
            failures << QStringLiteral("unexpected window while walking the tabs: ") +
                            QString::fromLatin1(d->metaObject()->className());
            d->reject();
        }
    }

    void step() {
        QWidget* w = QApplication::activeModalWidget();
        if (qEnvironmentVariableIsSet("PANEL_PATH_TRACE") && w != last_) {
            last_ = w;
            fprintf(stderr, "modal: %s %s\n", w ? w->metaObject()->className() : "-",
                    w ? w->windowTitle().toUtf8().constData() : "");
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            failures << QStringLiteral("message box: ") + box->text();
            box->accept();
            return;
        }
        if (w)
            checkFits(*w, QString::fromLatin1(w->metaObject()->className()));
        if (auto* sizes = qobject_cast<geometry::SizesFormDialog*>(w)) {
            seen.insert(QStringLiteral("sizes"));
            // Typed field by field, each taken when the user moves on (the arch's height sets
            // its height without the arch, which is typed after it).
            for (const auto& [field, value] : sizesTyped) {
                sizes->field(field)->setText(value);
                sizes->field(field)->setModified(true);
                emit sizes->field(field)->editingFinished();
            }
            if (seamTicked >= 0)
                for (QCheckBox* box : sizes->findChildren<QCheckBox*>())
                    if (box->text().startsWith(QStringLiteral("Импост")))
                        box->setChecked(seamTicked == 1);
            sizes->accept();
            return;
        }
        if (auto* size = qobject_cast<geometry::SizeEntryDialog*>(w)) {
            // The mullion of the replayed model goes in the middle.
            seen.insert(QStringLiteral("mullion"));
            size->edit()->setText(mullionAt);
            size->accept();
            return;
        }
        if (auto* shtulp = qobject_cast<geometry::ShtulpDialog*>(w)) {
            seen.insert(QStringLiteral("shtulp"));
            shtulp->reject(); // no shtulp: the two sashes meet on the mullion
            return;
        }
        if (auto* preview = qobject_cast<reports::ReportPreview*>(w)) {
            seen.insert(QStringLiteral("offer"));
            preview->errorSink = [this](const QString& m) { failures << m; };
            if (!preview->exportPdfTo(pdf))
                failures << QStringLiteral("PDF not written");
            preview->accept();
            return;
        }
        if (auto* buffer = qobject_cast<orders::BufferWindow*>(w)) {
            seen.insert(QStringLiteral("buffer"));
            buffer->reject();
            return;
        }
        if (auto* price = qobject_cast<panel::PriceWindow*>(w)) {
            seen.insert(QStringLiteral("price dialog"));
            switch (priceStep++) {
            case 0:
                later(price->BitBtn1); // "Коммерческое предложение"
                break;
            case 1:
                later(price->BitBtn2); // "Цена"
                break;
            case 2:
                if (priceWithMounting) {
                    priceWithMounting = false;
                    --priceStep;
                    price->Spins[0]->setValue(5);
                    price->CheckBox1->setChecked(true); // "Монтаж/Демонтаж"
                    later(price->BitBtn2);
                    break;
                }
                later(price->BitBtn4); // "В буфер"
                break;
            default:
                price->reject();
            }
            return;
        }
        if (auto* split = qobject_cast<panel::TRasbIn*>(w)) {
            seen.insert(QStringLiteral("split"));
            splitMaterial = split->ComboBox1->currentText();
            manualStep = 1;
            later(split->BitBtn3); // "Ручная разбивка"
            return;
        }
        if (auto* ctrl = qobject_cast<panel::ConstructionPanelWindow*>(w)) {
            seen.insert(QStringLiteral("panel"));
            panelStepOn(*ctrl);
            return;
        }
        if (auto* editor = qobject_cast<catalogue::ModelEditorWindow*>(w)) {
            seen.insert(QStringLiteral("editor"));
            if (manualStep == 1) {
                manualStep = 2;
                barMode = editor->model().BarDrawMode;
                barName = editor->model().BarDrawName;
                barWidth = editor->model().BarDrawWidth;
                barToolsShown = editor->tools()->isVisible();
                const geometry::EditorPicture* picture = editor->view()->picture();
                editorPicture = picture && picture->scale > 2 && picture->scale <= 3 && hasDrawing(picture->image);
                later(editor->mainButton()); // ends the bar drawing
                return;
            }
            if (manualStep == 2) {
                manualStep = 3;
                barModeAfter = editor->model().BarDrawMode;
                barToolsAfter = editor->tools()->isVisible();
                panelStep = 4;
            }
            if (panelStep >= 4)
                later(editor->closeButtonWidget());
            else if (editor->mainButton()->text() == QStringLiteral("Расчет") && panelStep == 0)
                later(editor->mainButton());
            return;
        }
        if (!w && panelStep >= 4 && !finished) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<app::MainWindow*>(top); main && main->isVisible()) {
                    finished = true;
                    QTimer::singleShot(0, main, &QWidget::close);
                }
        }
    }

    // The window can be made as small as the screen, it is not larger than the screen, and its
    // bottom row of buttons lies inside it.
    void checkFits(QWidget& w, const QString& what) {
        tooLarge << fitProblems(w, what);
        tooLarge.removeDuplicates();
    }

    void panelStepOn(panel::ConstructionPanelWindow& ctrl) {
        switch (panelStep) {
        case 0: {
            // System and hardware from the "Системы" tab, glazing and colour on theirs.
            if (ctrl.ProfSysGrid->rowCount() == 0 || ctrl.FurnGrid->rowCount() == 0)
                failures << QStringLiteral("no profile systems or hardware on the panel");
            ctrl.ProfSysGrid->setCurrentCell(0, 0);
            ctrl.FurnGrid->setCurrentCell(0, 0);
            const int glazing = ctrl.ComboBox1->findText(QStringLiteral("4-16-4"));
            if (glazing < 0)
                failures << QStringLiteral("glazing 4-16-4 missing");
            ctrl.ComboBox1->setCurrentIndex(glazing);
            ctrl.ComboBox2->setCurrentIndex(0); // "Белый"
            // The additional profiles, equalisation, glazing bars and components have their tabs.
            for (panel::PanelTab tab : {panel::PanelTab::AddProfiles, panel::PanelTab::Equalise,
                                        panel::PanelTab::Bars, panel::PanelTab::Components}) {
                QWidget* place = ctrl.tabPlace(tab);
                if (!place || place->findChildren<QPushButton*>().isEmpty())
                    failures << QStringLiteral("tab without content: ") + panel::panelTabCaption(tab);
            }
            if (auto* catalogue = ctrl.tabPlace(panel::PanelTab::Components)->findChild<QTableWidget*>();
                !catalogue || catalogue->rowCount() == 0)
                failures << QStringLiteral("no components in the catalogue of the demo system");
            if (panels)
                rowEmptyBefore = panels->pictureRow.I2.isNull() && panels->pictureRow.I3.isNull();
            if (quantity != 1)
                ctrl.SpinEdit1->setValue(quantity);
            if (priceFirst) {
                panelStep = 2;
                later(ctrl.CPButton); // "Расчет цены"
                break;
            }
            for (int i = 0; i < 8; ++i)
                ctrl.BitBtn19->click(); // "Дальше" up to the summary
            ctrl.BitBtn11->click();     // "Чертёж"
            const auto rows = [&ctrl](const char* name) {
                auto* t = ctrl.findChild<QTableWidget*>(QString::fromLatin1(name));
                return t ? t->rowCount() : -1;
            };
            if (auto* m = ctrl.findChild<QTableWidget*>(QStringLiteral("materials")); m && qEnvironmentVariableIsSet("PANEL_PATH_TRACE"))
                for (int r = 0; r < m->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < m->columnCount(); ++c)
                        cells << (m->item(r, c) ? m->item(r, c)->text() : QString());
                    fprintf(stderr, "mat: %s\n", cells.join(QStringLiteral(" | ")).toUtf8().constData());
                }
            if (auto* m = ctrl.findChild<QTableWidget*>(QStringLiteral("cutList")); m && qEnvironmentVariableIsSet("PANEL_PATH_TRACE"))
                for (int r = 0; r < m->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < m->columnCount(); ++c)
                        cells << (m->item(r, c) ? m->item(r, c)->text() : QString());
                    fprintf(stderr, "cut: %s\n", cells.join(QStringLiteral(" | ")).toUtf8().constData());
                }
            if (auto* m = ctrl.findChild<QTableWidget*>(QStringLiteral("materials")))
                for (int r = 0; r < m->rowCount(); ++r) {
                    if (m->item(r, 0) && m->item(r, 0)->text() == QStringLiteral("Стеклопакет 4-16-4") &&
                        m->item(r, 2))
                        glassShown += m->item(r, 2)->text();
                    if (m->item(r, 0) && m->item(r, 0)->text() == QStringLiteral("Профиль рамы D60-101") &&
                        m->item(r, 2) && m->item(r, 5))
                        frameShown = m->item(r, 2)->text() + u'|' + m->item(r, 5)->text();
                }
            if (auto* m = ctrl.findChild<QTableWidget*>(QStringLiteral("cutList")))
                for (int r = 0; r < m->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < m->columnCount(); ++c)
                        cells << (m->item(r, c) ? m->item(r, c)->text() : QString());
                    cutList.push_back(cells);
                }
            if (auto* u = ctrl.findChild<QTableWidget*>(QStringLiteral("glazingUnits")))
                for (int r = 0; r < u->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < u->columnCount(); ++c)
                        cells << (u->item(r, c) ? u->item(r, c)->text() : QString());
                    unitList.push_back(cells);
                }
            cutRows = rows("cutList");
            unitRows = rows("glazingUnits");
            materialRows = rows("materials");
            auto* picture = ctrl.findChild<QLabel*>(QStringLiteral("picture"));
            pictureShown = picture && !picture->pixmap().isNull();
            if (panels && pictureShown) {
                // The row holds the picture the panel shows: the finished drawing of this
                // construction, and the second drawing beside it.
                const panel::PictureRow& row = panels->pictureRow;
                const QImage shownImage = picture->pixmap().toImage();
                // The picture is shown whole, fitted into its tab.
                rowHoldsThePicture =
                    !row.I2.isNull() &&
                    row.I2.scaled(shownImage.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(shownImage.format()) == shownImage;

                rowHoldsTheSecondPicture = !row.I3.isNull() && hasDrawing(row.I3);
            }
            auto* price = ctrl.findChild<QLabel*>(QStringLiteral("price"));
            priceLabel = price ? price->text() : QString();
            const auto inView = [&ctrl](QWidget* x) {
                return x && x->isVisible() && x->mapTo(&ctrl, QPoint(0, x->height())).y() <= ctrl.height();
            };
            priceInView = inView(price);
            auto* results = ctrl.findChild<QTabWidget*>(QStringLiteral("results"));
            resultsInView = inView(results) && results->height() >= 200;
            pictureFitted = picture && !picture->pixmap().isNull() &&
                            picture->pixmap().width() <= picture->width() &&
                            picture->pixmap().height() <= picture->height();
            bufferButtonShown = ctrl.BitBtn8->isVisible();
            ++panelStep;
            later(ctrl.BitBtn8); // "Буфер"
            break;
        }
        case 1:
            ++panelStep;
            later(ctrl.CPButton); // "Расчет цены"
            break;
        case 2:
            if (auto* price = ctrl.findChild<QLabel*>(QStringLiteral("price")))
                priceAfterDialog = price->text();
            // Every tab, with its results and the order header, fits a small screen with the
            // window's own buttons.
            for (int i = 0; i < ctrl.PageControl1->count(); ++i) {
                if (!ctrl.PageControl1->isTabVisible(i))
                    continue;
                ctrl.PageControl1->setCurrentIndex(i);
                QApplication::processEvents();
                checkFits(ctrl, QStringLiteral("panel tab ") + ctrl.PageControl1->tabText(i));
            }
            ++panelStep;
            break;
        default:
            // "Разбить" on the glazing-bar tab, where the dialog hands over to the editor.
            if (manualSplit && !splitAsked) {
                splitAsked = true;
                ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Bars));
                for (QPushButton* b : ctrl.tabPlace(panel::PanelTab::Bars)->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Разбить"))
                        later(b);
                break;
            }
            if (manualSplit && manualStep == 0)
                break; // the dialog is on its way
            if (manualSplit)
                failures << QStringLiteral("the panel stayed open after \"Ручная разбивка\"");
            panelStep = 4;
            later(ctrl.BitBtn2); // "Выход"
        }
    }

    QTimer timer_;
    QTimer nested_;
    bool busy_ = false;
    QWidget* last_ = nullptr;
};

// Logs in as DEMO on the databases of the folder `databases`, with `work` as the working folder, and
// runs fn on the session.
inline void withDemoSession(const QString& databases, const QString& work, base::Prompt& prompt,
                            settings::Registry& registry, const std::function<void(app::Session&)>& fn) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work);
    auto server = std::make_unique<app::ServerModuleLogin>();
    app::LoginDatabase& serverRef = *server;
    app::LoginState login({
        .registry = registry,
        .prompt = prompt,
        .database = serverRef,
        .informer = {},
        .currentFolder = work,
        .computerName = QStringLiteral("test"),
        .buildNo = 424,
        .startLocalInformer = {},
        .startMainSession =
            [&](const app::LoginContext& context) {
                app::Session session(context, std::move(server), {prompt, registry, {}});
                ASSERT_FALSE(session.failed());
                fn(session);
            },
        .processEvents = [] { QApplication::processEvents(); },
    });
    login.setUserName(QStringLiteral("DEMO"));
    login.setPassword(QStringLiteral("demo"));
    login.setServerText(QStringLiteral("\\") + databases);
    login.bitBtn2Click();
    QDir::setCurrent(previous);
}

// The salesperson's road in the main window, walked by the robot: a catalogue model of one row of
// a tilt-turn and a turn sash, opened, calculated, priced, printed and put into the buffer.
inline void walkPanelPath(app::Session& session, Robot& robot) {
    geometry::ModelGeometry drawn;
    ASSERT_TRUE(catalogue::GenerateModel(drawn, QStringLiteral("1POLPP")));
    drawn.ModelType = 0;
    ASSERT_TRUE(catalogue::StoreDrawnModel(*session.RMSRV(), drawn, {}, [](catalogue::ModelRow& row) {
        row.NAME = QStringLiteral("Окно две створки");
        return true;
    }));
    app::MainWindowRun run;
    run.buildNo = 424;
    run.started = [&robot](app::MainWindow& window) {
        robot.start();
        QTimer::singleShot(0, &window, [&window] {
            window.Edit1()->setText(QStringLiteral("Окно две створки"));
            window.BitBtn1Click();
        });
    };
    app::runMainWindow(session, run);
    robot.stop();
}

// The same road from a standard model typed into the catalogue window by its configuration text
// ("1PL"), which the catalogue generates when it does not hold it yet.
inline void walkCatalogueModel(app::Session& session, Robot& robot, const QString& configuration) {
    app::MainWindowRun run;
    run.buildNo = 424;
    run.started = [&robot, configuration](app::MainWindow& window) {
        robot.start();
        QTimer::singleShot(0, &window, [&window, configuration] {
            window.Edit1()->setText(configuration);
            window.BitBtn1Click();
        });
    };
    app::runMainWindow(session, run);
    robot.stop();
}

} // namespace paneltest
