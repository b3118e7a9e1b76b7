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
#include "app/ui/mainwindowrun.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "app/ui/mainwindow.h"
#include "components/ui/dictionarywindow.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/sizesformdialog.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderconstructionstore.h"
#include "production/ui/productionwindow.h"
#include "production/ui/commercialinfowindow.h"
#include "orders/ui/orderbrowserwindow.h"
#include "pricing/money.h"
#include "panel/panelsession.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/pricewindow.h"
#include "platform/settings/registry.h"
#include "platform/workbook/workbook.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/workbookwindow.h"
#include "support/tempdb.h"
#include "panelrobot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include <set>

using namespace paneltest;

namespace {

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
    // The session's production switch, and the cut images the window's runs left in it.
    panel::ProductionSession* session = nullptr;
    int cutImageRows = -1;
    QStringList labelTexts; // the saved label pages of every cut profile
    QString leftoverTitle;  // the leftover dictionary "Остатки" and the profiles it lists
    int leftoverFolders = -1;
    QString printedGrid;    // the workbook the dictionary's "Печать" showed
    QStringList printedCells; // its first sheet's texts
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
        if (auto* production = qobject_cast<orders::ProductionWindow*>(w)) {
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
                if (session)
                    cutImageRows = int(session->cutImages.GMGS.size());
                for (const auto& batch : production->profileRows)
                    for (const auto& r : batch)
                        if (!r.qty->toolTip().isEmpty())
                            for (const report::PreparedPage& page :
                                 reports::TReportsF::LoadPreparedFile(r.qty->toolTip()).pages)
                                for (const report::PreparedItem& item : page.items)
                                    if (const auto* t = std::get_if<report::PreparedText>(&item))
                                        labelTexts << t->text;
                production->showReport = [this](const report::PreparedReport& pages) {
                    requisitionPages = pages.pageCount();
                    for (const report::PreparedPage& page : pages.pages)
                        for (const report::PreparedItem& item : page.items)
                            if (const auto* t = std::get_if<report::PreparedText>(&item))
                                requisitionText << t->text;
                };
                production->BitBtn5->click(); // "Заявка на профиль"
                production->MakeStoreA->click(); // "Списать со склада"
                // The robot's own timer does not fire inside its step: another one closes the dictionary.
                QTimer::singleShot(100, this, [this] {
                    if (auto* leftovers = qobject_cast<components::DictionaryWindow*>(QApplication::activeModalWidget())) {
                        leftoverTitle = leftovers->windowTitle();
                        leftoverFolders =
                            leftovers->state().folders() ? leftovers->state().folders()->recordCount() : -1;
                        // "Печать" shows the item grid as a workbook.
                        QTimer::singleShot(100, this, [this] {
                            if (auto* wb = qobject_cast<reports::WorkbookWindow*>(QApplication::activeModalWidget())) {
                                printedGrid = wb->windowTitle();
                                for (QTableWidget* t : wb->findChildren<QTableWidget*>())
                                    for (int r = 0; r < t->rowCount(); ++r)
                                        for (int c = 0; c < t->columnCount(); ++c)
                                            if (QTableWidgetItem* i = t->item(r, c); i && !i->text().isEmpty())
                                                printedCells << i->text();
                                wb->reject();
                            }
                        });
                        if (leftovers->Print->isEnabled())
                            leftovers->Print->trigger();
                        // A leftover typed with no bars is refused when the window closes.
                        if (dataset::DataSet* items = leftovers->state().items())
                            items->appendRecord({QVariant(), QVariant(), 700, 0});
                        leftovers->reject();
                    }
                });
                production->BitBtn4->click(); // "Остатки"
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
        if (auto* info = qobject_cast<orders::CommercialInfoWindow*>(w)) {
            if (info->cutting())
                return;
            for (const orders::CuttingRow& r : info->info().cutting)
                if (r.done)
                    commercial << QStringList{r.name, QString::number(r.metres, 'f', 3),
                                              QString::number(r.achievedWaste, 'f', 2) + QStringLiteral(" %")}
                                      .join(u'|');
            stage_ = 5;
            info->accept();
            return;
        }
        if (auto* browser = qobject_cast<orders::OrderBrowserWindow*>(w)) {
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
                if (auto* main = qobject_cast<app::MainWindow*>(top); main && main->isVisible()) {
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
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    Robot robot;
    robot.pdf = work.filePath(QStringLiteral("offer.pdf"));
    robot.priceWithMounting = true;
    robot.manualSplit = true;
    bool orderSaved = false;
    ProductionRobot production;
    int bufferCount = -1;
    QStringList bufferFiles;
    int clientAfterPanel = -1;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        robot.panels = &session.panels();
        // The customer the buffer window chose before the panel was opened.
        session.panels().headerVars.ClientID = 1;
        walkPanelPath(session, robot);
        clientAfterPanel = session.panels().headerVars.ClientID;
        bufferCount = session.panels().buffer.count();
        bufferFiles = session.panels().buffer.bufferFiles();
        if (bufferCount != 1)
            return;

        // The buffered construction becomes an order through the buffer window's save.
        orders::DbConstructionStore store(*session.RMSRV());
        orders::BufferWindowState::Services bs{*session.DM(),
                                               *session.RMSRV(),
                                               prompt,
                                               session.panels().buffer,
                                               store,
                                               nullptr,
                                               {},
                                               {},
                                               {},
                                               {},
                                               {},
                                               {},
                                               {}};
        bs.header = [&session] { return session.panels().headerVars; };
        bs.viewMode = [] { return 0; };
        bs.setViewMode = [](int) {};
        orders::BufferWindowState bufferWindow(std::move(bs));
        bufferWindow.FormCreate();
        orderSaved = bufferWindow.SaveOfferA().has_value();
        if (!orderSaved)
            return;

        // Production from the order browser on that order.
        production.session = &session.panels().production;
        app::MainWindowRun second;
        second.buildNo = 424;
        second.ignoreBuffer = true;
        second.started = [&production](app::MainWindow& window) {
            production.start();
            QTimer::singleShot(0, &window, [&window] {
                window.action(app::MainAction::OffersView)->trigger();
            });
        };
        session.DM()->settings().CfgSaveLabelsOnOptimisation = 1; // the cutting saves its labels
        app::runMainWindow(session, second);
        production.stop();
    });

    for (const char* window : {"sizes", "mullion", "editor", "panel", "buffer", "price dialog", "offer"})
        EXPECT_TRUE(robot.seen.count(QString::fromLatin1(window))) << window << " never came up";
    // The panel's order header showed that customer and kept it.
    EXPECT_EQ(clientAfterPanel, 1);
    EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
    EXPECT_TRUE(robot.tooLarge.isEmpty()) << robot.tooLarge.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // What the calculation shows.
    EXPECT_GT(robot.cutRows, 3);
    EXPECT_EQ(robot.unitRows, 2);
    EXPECT_GT(robot.materialRows, 5);
    EXPECT_TRUE(robot.pictureShown);
    // On a 1024x768 screen the summary shows its price and results without scrolling, and the
    // drawing whole; "Буфер" of a new construction opens the buffer window.
    EXPECT_TRUE(robot.priceInView);
    EXPECT_TRUE(robot.resultsInView);
    EXPECT_TRUE(robot.pictureFitted);
    EXPECT_TRUE(robot.bufferButtonShown);
    // "Ручная разбивка" closed the panel and switched the editor to drawing bars of the chosen
    // material by hand; the editor's main button ended it.
    EXPECT_TRUE(robot.seen.count(QStringLiteral("split")));
    EXPECT_EQ(robot.splitMaterial, QStringLiteral("Шпросс 8 мм"));
    EXPECT_EQ(robot.barMode, 1);
    EXPECT_EQ(robot.barName, robot.splitMaterial);
    EXPECT_DOUBLE_EQ(robot.barWidth, 8);
    EXPECT_TRUE(robot.barToolsShown);
    EXPECT_EQ(robot.barModeAfter, 0);
    EXPECT_FALSE(robot.barToolsAfter);
    EXPECT_TRUE(robot.editorPicture);
    // The calculation put its finished pictures into the main window's picture row.
    EXPECT_TRUE(robot.rowEmptyBefore);
    EXPECT_TRUE(robot.rowHoldsThePicture);
    EXPECT_TRUE(robot.rowHoldsTheSecondPicture);
    // The glass bought is the two units' area, 2 x 0.555 x 1.26 m2, once.
    EXPECT_EQ(robot.glassShown, QStringLiteral("1.399"));
    // The frame profile is bought with its 5 % waste, so that quantity x price is the sum shown:
    // 4 x 1.406 m x 1.05 = 5.9052 m, and 5.9052 x 6.50 = 38.3838 -> 38.38.
    EXPECT_EQ(QString(robot.frameShown).replace(u',', u'.'), QStringLiteral("5.905|38.38"));

    const QString priceMessage = QStringLiteral("Цена данной конструкции: ");
    QStringList prices;
    for (const QString& m : prompt.infos)
        if (m.startsWith(priceMessage))
            prices << m.mid(priceMessage.size());
    ASSERT_EQ(prices.size(), 2) << prompt.infos.join(u'\n').toStdString();
    const QString shown = prices[0];
    if (qEnvironmentVariableIsSet("PANEL_PATH_TRACE"))
        fprintf(stderr, "price: %s\n", shown.toUtf8().constData());

    // The same price worked by hand from the demo data. The window is 1400 x 1400 mm with a mullion at
    // 700; DEMO 60 welds 3 mm per mitred end (SV), the frame is 48 mm wide (PAR1) and holds the sash
    // 20 mm in (PAR4), the mullion 25 mm (PAR4), the sash holds the glass 50 mm in from its edge (PAR2).
    // Pieces of the cut list:
    //   frame    4 x (1400 + 2 x 3)          = 1406 mm
    //   mullion  1400 - 2 x 48               = 1304 mm
    //   sash     4 x (700 - 20 - 25) = 655 mm and 4 x (1400 - 2 x 20) = 1360 mm
    //   beads    of each sash cell, 56 + 20 = 76 mm in from the frame and 56 + 25 = 81 mm from the
    //            mullion: 4 x (700 - 76 - 81) = 543 mm and 4 x (1400 - 2 x 76) = 1248 mm
    //   glass    2 x (700 - 70 - 75) x (1400 - 2 x 70) = 2 x 555 x 1260 mm
    // Every profile is bought at its cut length ([L]): the pass has added the welding allowance.
    // Money: (1 + waste) x amount x sale price.
    const double frame = 1.05 * 4 * 1.406 * 6.5;                 // 38.3838
    const double mullion = 1.05 * 1.304 * 7.0;                   // 9.5844
    const double sash = 1.05 * (4 * 0.655 + 4 * 1.36) * 6.8;     // 8.06 m: 57.5484
    const double beads = 1.05 * (4 * 0.543 + 4 * 1.248) * 1.8;   // 7.164 m: 13.53996
    const double frameSteel = 4 * (1.406 - 0.1) * 2.4;           // [L]-100: 5.224 m, 12.5376
    const double mullionSteel = (1.304 - 0.06) * 2.8;            // [L]-60: 1.244 m, 3.4832
    const double sashSteel = (4 * 0.555 + 4 * 1.26) * 2.2;       // [L]-100: 7.26 m, 15.972
    const double seal = 1.03 * (4 * 1.406 + 4 * 0.655 + 4 * 1.36) * 0.6; // 13.684 m: 8.456712
    const double beadSeal = 1.03 * (4 * 0.543 + 4 * 1.248) * 0.6;        // the glazing seal: 4.427352
    const double connectors = 2 * 1.2;                           // two ends of the mullion
    // Per sash two hinges and a handle, a middle lock above 1200 mm, scissors on the tilt-turn one.
    const double hardware = 4 * 3.5 + 2 * 4.0 + 2 * 2.6 + 1 * 6.0; // 33.2
    const double glass = 2 * 0.555 * 1.26 * 28.0;                // 1.3986 m2: 39.1608
    const double blocks = 2 * 4 * 0.1;                           // four setting blocks per pane
    const double assembly = 15.0;
    const double film = (1.4 + 1.4) * 2 * 0.3;                   // 5.6 m of packing film
    const double materials = frame + mullion + sash + beads + frameSteel + mullionSteel + sashSteel + seal +
                             beadSeal + connectors + hardware + glass + blocks + assembly +
                             film; // 256.174224
    // What the demo settings add: the kind "Окна и балконные двери" has K 1, a rectangle's model
    // markup is 1, the window has no slanted mullion and no "_K" rule group, the group markups and
    // the price dialog's discounts are 0, and no mounting is ordered: the price is the materials'.
    const double byHand = std::round(materials * 100) / 100;
    EXPECT_DOUBLE_EQ(byHand, 256.17);
    EXPECT_NEAR(QString(shown).replace(u',', u'.').toDouble(), byHand, 0.001) << shown.toStdString();
    // The summary showed the same price after "Чертёж", before any offer had run.
    EXPECT_EQ(QString(robot.priceLabel).replace(u',', u'.'), QStringLiteral("Цена: 256.17"));

    // With mounting ordered the rule parameter MV brings the work "Монтаж окна" into the material
    // list, 12 per m² of the window, and the product carries the system's mounting percentage on
    // top (MONT 510: 10 % mounting); the product discount takes 5 % off the product only.
    const double mountingWork = 1.4 * 1.4 * 12.0;                           // 23.52
    const double product = std::round((materials + mountingWork) * 100) / 100; // 279.694224: 279.69
    const double discounted = std::round(0.95 * product * 100) / 100;          // 265.7055: 265.71
    const double mounting = std::round(0.10 * product * 100) / 100;            // 27.969: 27.97
    EXPECT_DOUBLE_EQ(discounted + mounting, 293.68);
    EXPECT_NEAR(QString(prices[1]).replace(u',', u'.').toDouble(), discounted + mounting, 0.001)
        << prices[1].toStdString();
    // Back on the summary, its price is the one the dialog gave, not the bare materials.
    EXPECT_EQ(QString(robot.priceAfterDialog).replace(u',', u'.'), QStringLiteral("Цена: 293.68"));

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
    // While the window was open the construction was calculated for production: every piece got
    // its cut images.
    EXPECT_GT(production.cutImageRows, 0);
    // "Остатки" showed the leftovers in the dictionary window, one folder per optimised profile.
    EXPECT_EQ(production.leftoverTitle, QStringLiteral("Остатки"));
    // Frame, mullion, sash, threshold and three reinforcements, the two beads, the sash mullion,
    // shtulp, expander and post with the shtulp's steel, and the four catalogue profiles: 18.
    EXPECT_EQ(production.leftoverFolders, 18);
    // Its "Печать" wrote the grid into a workbook headed by the window's caption.
    EXPECT_FALSE(production.printedGrid.isEmpty());
    EXPECT_TRUE(production.printedCells.contains(QStringLiteral("Остатки"))) << production.printedCells.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(prompt.warnings.begin(), prompt.warnings.end(), [](const QString& w) {
        return w.startsWith(
            QStringLiteral("Остатки с длиной или количеством не больше нуля не сохранены:\n"));
    })) << prompt.warnings.join(u'|').toStdString();
    // The labels were printed from the job workbook and saved: a label per piece with its order
    // and the frame side its production data gave it.
    EXPECT_TRUE(std::any_of(production.labelTexts.begin(), production.labelTexts.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("№ ")); }))
        << production.labelTexts.join(u'|').toStdString();
    EXPECT_TRUE(production.labelTexts.contains(QStringLiteral("Л")) ||
                production.labelTexts.contains(QStringLiteral("В")))
        << production.labelTexts.join(u'|').toStdString();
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
    // The built-in scripts of the chain wrote the job workbook (its glazing-unit sheet headed as
    // the workshop knows it) and named the saved labels below its day's folder.
    if (!jobs.isEmpty()) {
        EXPECT_EQ(workbook::Workbook::load(jobs.front()).sheet(1).text(4, 3), QStringLiteral("Формула"));
    }
    QStringList labels;
    for (QDirIterator it(work.filePath(QStringLiteral("CUTS")), {QStringLiteral("*.fp3")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        labels << it.next();
    EXPECT_FALSE(labels.isEmpty());
    for (const QString& l : labels)
        EXPECT_TRUE(l.contains(QStringLiteral("/LABELS/"))) << l.toStdString();
}

int main(int argc, char** argv) {
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
