// The salesperson's whole road through the real windows on the demo databases: login, a catalogue
// window of 1400 x 1400 with a mullion and two sashes opened in the editor, "Расчет" opening the
// panel, system, hardware, glazing and colour chosen, the calculation with its cut list, glazing
// units, material list, picture and price, the commercial offer printed to PDF with that price, and
// the construction put into the offer buffer. A window missing on the way, a price that is not the
// demo data's, or an offer without its total fails here although every library passes alone.
#include "app/loginstate.h"
#include "app/serverlogin.h"
#include "app/session.h"
#include "catalogue/modelgenerator.h"
#include "catalogue/storedmodel.h"
#include "catalogue/ui/mainwindowrun.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "catalogue/ui/tmain.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/sizesformdialog.h"
#include "offers/bufferwindowstate.h"
#include "offers/orderconstructionstore.h"
#include "offers/ui/taddtomanf.h"
#include "offers/ui/tcustinfof.h"
#include "offers/ui/tviewoffersf.h"
#include "panel/money.h"
#include "panel/panelsession.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/tctrl.h"
#include "panel/ui/tprformf.h"
#include "platform/settings/registry.h"
#include "reports/ui/reportpreview.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

namespace {

// Answers every question with yes and keeps every message.
class ScriptedPrompt : public app::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& q) override {
        questions << q;
        return true;
    }
    bool password(const app::PasswordRequest&) override { return true; }
};

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Walks the windows as they come up, one step per tick, never blocking inside a tick: a button
// that opens a modal window is clicked from a queued call.
class Robot : public QObject {
public:
    QString pdf;
    std::set<QString> seen;
    QStringList failures;
    int panelStep = 0, priceStep = 0;
    int cutRows = 0, unitRows = 0, materialRows = 0;
    bool pictureShown = false;
    QString priceLabel;
    bool finished = false;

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
        } else if (auto* d = qobject_cast<QDialog*>(w); d && !qobject_cast<panel::TCtrl*>(w)) {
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
        if (auto* sizes = qobject_cast<geometry::SizesFormDialog*>(w)) {
            seen.insert(QStringLiteral("sizes"));
            for (auto [field, value] : {std::pair{geometry::SizesField::RWidth, "1400"},
                                        std::pair{geometry::SizesField::RHeight, "1400"}}) {
                sizes->field(field)->setText(QString::fromLatin1(value));
                sizes->field(field)->setModified(true);
            }
            sizes->accept();
            return;
        }
        if (auto* size = qobject_cast<geometry::SizeEntryDialog*>(w)) {
            // The mullion of the replayed model goes in the middle.
            seen.insert(QStringLiteral("mullion"));
            size->edit()->setText(QStringLiteral("700"));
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
        if (auto* price = qobject_cast<panel::TPrFormf*>(w)) {
            seen.insert(QStringLiteral("price dialog"));
            switch (priceStep++) {
            case 0:
                later(price->BitBtn1); // "Коммерческое предложение"
                break;
            case 1:
                later(price->BitBtn2); // "Цена"
                break;
            case 2:
                later(price->BitBtn4); // "В буфер"
                break;
            default:
                price->reject();
            }
            return;
        }
        if (auto* ctrl = qobject_cast<panel::TCtrl*>(w)) {
            seen.insert(QStringLiteral("panel"));
            panelStepOn(*ctrl);
            return;
        }
        if (auto* editor = qobject_cast<catalogue::ModelEditorWindow*>(w)) {
            seen.insert(QStringLiteral("editor"));
            if (panelStep >= 4)
                later(editor->closeButtonWidget());
            else if (editor->mainButton()->text() == QStringLiteral("Расчет") && panelStep == 0)
                later(editor->mainButton());
            return;
        }
        if (!w && panelStep >= 4 && !finished) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<catalogue::Tmain*>(top); main && main->isVisible()) {
                    finished = true;
                    QTimer::singleShot(0, main, &QWidget::close);
                }
        }
    }

    void panelStepOn(panel::TCtrl& ctrl) {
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
            cutRows = rows("cutList");
            unitRows = rows("glazingUnits");
            materialRows = rows("materials");
            auto* picture = ctrl.findChild<QLabel*>(QStringLiteral("picture"));
            pictureShown = picture && !picture->pixmap().isNull();
            auto* price = ctrl.findChild<QLabel*>(QStringLiteral("price"));
            priceLabel = price ? price->text() : QString();
            ++panelStep;
            later(ctrl.CPButton); // "Расчет цены"
            break;
        }
        case 1:
            ++panelStep;
            break;
        default:
            panelStep = 4;
            later(ctrl.BitBtn2); // "Выход"
        }
    }

    QTimer timer_;
    QTimer nested_;
    bool busy_ = false;
    QWidget* last_ = nullptr;
};

// The production road on the order the buffer became: the order browser, "Оптимизация раскроя
// профилей", "Обработать", "Оптимизация", and the figures the window shows.
class ProductionRobot : public QObject {
public:
    QStringList failures;
    bool browserSeen = false, productionSeen = false;
    QStringList profiles; // "name|metres|bars|waste" of every profile after the cutting
    QString batchTitle;
    QStringList commercial; // "name|metres|waste" of every row of the commercial information
    int requisitionPages = 0;
    QStringList requisitionText;

    void start() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start();
    }
    void stop() { timer_.stop(); }

private:
    void step() {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            failures << QStringLiteral("message box: ") + box->text();
            box->accept();
            return;
        }
        if (auto* production = qobject_cast<offers::TAddToManf*>(w)) {
            productionSeen = true;
            if (!production->BitBtn1->isEnabled() && stage_ < 2)
                return; // still processing or cutting
            switch (stage_) {
            case 0:
                ++stage_;
                QTimer::singleShot(0, production->BitBtn1, &QPushButton::click); // "Обработать"
                break;
            case 1:
                if (production->BitBtn1->text() != QStringLiteral("Оптимизация"))
                    return;
                ++stage_;
                QTimer::singleShot(0, production->BitBtn1, &QPushButton::click); // "Оптимизация"
                break;
            case 2:
                if (production->cancelButton->isEnabled())
                    return;
                ++stage_;
                if (!production->run().batches.empty())
                    batchTitle = production->run().batches[0].title;
                production->showReport = [this](const report::PreparedReport& pages) {
                    requisitionPages = pages.pageCount();
                    for (const report::PreparedPage& page : pages.pages)
                        for (const report::PreparedItem& item : page.items)
                            if (const auto* t = std::get_if<report::PreparedText>(&item))
                                requisitionText << t->text;
                };
                production->BitBtn5->click(); // "Заявка на профиль"
                production->MakeStoreA->click(); // "Списать со склада"
                for (const auto& batch : production->profileRows)
                    for (const auto& r : batch)
                        profiles << QStringList{r.name->text(), r.qty->text(), r.count->text(), r.rec->text()}.join(u'|');
                production->accept();
                break;
            default:
                production->accept();
            }
            return;
        }
        if (auto* info = qobject_cast<offers::TCustInfoF*>(w)) {
            if (info->cutting())
                return;
            for (const offers::CuttingRow& r : info->info().cutting)
                if (r.done)
                    commercial << QStringList{r.name, QString::number(r.metres, 'f', 3),
                                              QString::number(r.achievedWaste, 'f', 2) + QStringLiteral(" %")}
                                      .join(u'|');
            stage_ = 5;
            info->accept();
            return;
        }
        if (auto* browser = qobject_cast<offers::TViewOffersF*>(w)) {
            browserSeen = true;
            if (stage_ == 3) {
                // Then the commercial information of the same order.
                stage_ = 4;
                QTimer::singleShot(0, browser->qaction(QStringLiteral("CustInfoA")), &QAction::trigger);
                return;
            }
            if (!asked_) {
                asked_ = true;
                QAction* a = browser->qaction(QStringLiteral("MoveToManA"));
                if (!a || !a->isEnabled()) {
                    failures << QStringLiteral("MoveToManA not enabled in the browser");
                    browser->reject();
                    return;
                }
                QTimer::singleShot(0, a, &QAction::trigger);
            } else if (stage_ >= 5) {
                browser->reject();
            }
            return;
        }
        if (!w && asked_ && stage_ >= 5 && !finished_) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<catalogue::Tmain*>(top); main && main->isVisible()) {
                    finished_ = true;
                    QTimer::singleShot(0, main, &QWidget::close);
                }
        }
    }

    QTimer timer_;
    int stage_ = 0;
    bool asked_ = false;
    bool finished_ = false;
};

} // namespace

TEST(PanelPath, FromLoginToTheOfferPdfAndTheBuffer) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    auto server = std::make_unique<app::ServerModuleLogin>();
    app::LoginDatabase& serverRef = *server;
    Robot robot;
    robot.pdf = work.filePath(QStringLiteral("offer.pdf"));
    int bufferCount = -1;
    QStringList bufferFiles;
    bool orderSaved = false;
    ProductionRobot production;

    app::LoginState login({
        .registry = registry,
        .prompt = prompt,
        .database = serverRef,
        .informer = {},
        .currentFolder = work.path(),
        .computerName = QStringLiteral("test"),
        .buildNo = 424,
        .startLocalInformer = {},
        .startMainSession =
            [&](const app::LoginContext& context) {
                app::Session session(context, std::move(server), {prompt, registry, {}});
                ASSERT_FALSE(session.failed());
                // The catalogue model: one row of a tilt-turn and a turn sash.
                geometry::ModelGeometry drawn;
                ASSERT_TRUE(catalogue::GenerateModel(drawn, QStringLiteral("1POLPP")));
                drawn.ModelType = 0;
                ASSERT_TRUE(catalogue::StoreDrawnModel(*session.RMSRV(), drawn, {}, [](catalogue::ModelRow& row) {
                    row.NAME = QStringLiteral("Окно две створки");
                    return true;
                }));
                catalogue::MainWindowRun run;
                run.buildNo = 424;
                run.started = [&robot](catalogue::Tmain& window) {
                    robot.start();
                    QTimer::singleShot(0, &window, [&window] {
                        window.Edit1()->setText(QStringLiteral("Окно две створки"));
                        window.BitBtn1Click();
                    });
                };
                catalogue::runMainWindow(session, run);
                robot.stop();
                bufferCount = session.panels().buffer.count();
                bufferFiles = session.panels().buffer.bufferFiles();
                if (bufferCount != 1)
                    return;

                // The buffered construction becomes an order through the buffer window's save.
                offers::DbConstructionStore store(*session.RMSRV());
                offers::BufferWindowState::Services bs{*session.DM(), *session.RMSRV(), prompt,
                                                       session.panels().buffer, store, nullptr, {}, {}, {}, {}, {}, {}};
                bs.header = [&session] { return session.panels().headerVars; };
                bs.viewMode = [] { return 0; };
                bs.setViewMode = [](int) {};
                offers::BufferWindowState bufferWindow(std::move(bs));
                bufferWindow.FormCreate();
                orderSaved = bufferWindow.SaveOfferA().has_value();
                if (!orderSaved)
                    return;

                // Production from the order browser on that order.
                catalogue::MainWindowRun second;
                second.buildNo = 424;
                second.ignoreBuffer = true;
                second.started = [&production](catalogue::Tmain& window) {
                    production.start();
                    QTimer::singleShot(0, &window, [&window] {
                        window.action(catalogue::MainAction::OffersView)->trigger();
                    });
                };
                catalogue::runMainWindow(session, second);
                production.stop();
            },
        .processEvents = [] { QApplication::processEvents(); },
    });
    login.setUserName(QStringLiteral("DEMO"));
    login.setPassword(QStringLiteral("demo"));
    login.setServerText(QStringLiteral("\\") + databases.path());
    login.bitBtn2Click();
    QDir::setCurrent(previous);

    for (const char* window : {"sizes", "mullion", "editor", "panel", "price dialog", "offer"})
        EXPECT_TRUE(robot.seen.count(QString::fromLatin1(window))) << window << " never came up";
    EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // What the calculation shows.
    EXPECT_GT(robot.cutRows, 3);
    EXPECT_EQ(robot.unitRows, 2);
    EXPECT_GT(robot.materialRows, 5);
    EXPECT_TRUE(robot.pictureShown);

    const QString priceMessage = QStringLiteral("Цена данной конструкции: ");
    QString shown;
    for (const QString& m : prompt.infos)
        if (m.startsWith(priceMessage))
            shown = m.mid(priceMessage.size());
    ASSERT_FALSE(shown.isEmpty()) << prompt.infos.join(u'\n').toStdString();
    if (qEnvironmentVariableIsSet("PANEL_PATH_TRACE"))
        fprintf(stderr, "price: %s\n", shown.toUtf8().constData());

    // The offer PDF carries the same total.
    const QString text = pdfText(robot.pdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Коммерческое предложение")));
    EXPECT_TRUE(text.contains(QStringLiteral("Итого: ") + QString(shown).replace(u',', u'.')) ||
                text.contains(QStringLiteral("Итого: ") + shown))
        << text.toStdString() << "\nprice " << shown.toStdString();

    // "В буфер" stored it, with its file.
    EXPECT_TRUE(prompt.questions.contains(QStringLiteral("Занести конструкцию в буфер?")));
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Конструкция занесена в буфер.")));
    EXPECT_EQ(bufferCount, 1);
    EXPECT_EQ(bufferFiles.size(), 1);

    // Production: the order is batched, every profile cut, and the job workbook written.
    ASSERT_TRUE(orderSaved);
    EXPECT_TRUE(production.browserSeen);
    EXPECT_TRUE(production.productionSeen);
    EXPECT_TRUE(production.failures.isEmpty()) << production.failures.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.questions.contains(QStringLiteral("Обработать заказы?")));
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Оптимизация раскроя завершена.")));
    EXPECT_TRUE(production.batchTitle.startsWith(QStringLiteral("01. DEMO"))) << production.batchTitle.toStdString();
    EXPECT_TRUE(production.batchTitle.endsWith(QStringLiteral(" - 1 шт."))) << production.batchTitle.toStdString();
    bool frameCut = false;
    for (const QString& p : production.profiles) {
        const QStringList f = p.split(u'|');
        if (qEnvironmentVariableIsSet("PANEL_PATH_TRACE"))
            fprintf(stderr, "profile: %s\n", p.toUtf8().constData());
        ASSERT_EQ(f.size(), 4);
        EXPECT_GT(f[1].toDouble(), 0) << p.toStdString();
        EXPECT_GE(f[2].toInt(), 1) << p.toStdString();
        EXPECT_TRUE(f[3].endsWith(QStringLiteral(" %"))) << p.toStdString();
        frameCut = frameCut || f[0].startsWith(QStringLiteral("Профиль рамы D60-101"));
    }
    EXPECT_TRUE(frameCut) << production.profiles.join(u'\n').toStdString();
    // The bars were written off the store to the workshop.
    EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Заявки на профиль созданы.")));
    // The requisition names the cut profiles.
    EXPECT_GE(production.requisitionPages, 1);
    EXPECT_TRUE(production.requisitionText.join(u'\n').contains(QStringLiteral("Профиль рамы D60-101")))
        << production.requisitionText.join(u'\n').toStdString();
    // The commercial information cuts the same pieces to the same metres and waste.
    ASSERT_EQ(production.commercial.size(), production.profiles.size()) << production.commercial.join(u'\n').toStdString();
    for (size_t i = 0; i < size_t(production.profiles.size()); ++i) {
        const QStringList made = production.profiles[qsizetype(i)].split(u'|');
        const QStringList info = production.commercial[qsizetype(i)].split(u'|');
        EXPECT_TRUE(made[0].startsWith(info[0])) << made[0].toStdString() << " / " << info[0].toStdString();
        EXPECT_EQ(made[1], info[1]);
        EXPECT_EQ(made[3], info[2]);
    }
    QStringList jobs;
    for (QDirIterator it(work.filePath(QStringLiteral("CUTS")), {QStringLiteral("*.xlsx")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        jobs << it.next();
    EXPECT_EQ(jobs.size(), 1) << jobs.join(u' ').toStdString();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
