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
#include "panel/money.h"
#include "panel/panelsession.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/tctrl.h"
#include "panel/ui/tprformf.h"
#include "platform/settings/registry.h"
#include "reports/ui/reportpreview.h"
#include "support/tempdb.h"
#include "panelrobot.h"

#include <QApplication>
#include <QComboBox>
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
    int bufferCount = -1;
    QStringList bufferFiles;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        robot.panels = &session.panels();
        walkPanelPath(session, robot);
        bufferCount = session.panels().buffer.count();
        bufferFiles = session.panels().buffer.bufferFiles();
    });

    for (const char* window : {"sizes", "mullion", "editor", "panel", "price dialog", "offer"})
        EXPECT_TRUE(robot.seen.count(QString::fromLatin1(window))) << window << " never came up";
    EXPECT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
    EXPECT_TRUE(robot.tooLarge.isEmpty()) << robot.tooLarge.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // What the calculation shows.
    EXPECT_GT(robot.cutRows, 3);
    EXPECT_EQ(robot.unitRows, 2);
    EXPECT_GT(robot.materialRows, 5);
    EXPECT_TRUE(robot.pictureShown);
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
    //   frame    4 x (1400 + 2 x 3)          = 1406 mm, bought as [L]+6 = 1412 mm
    //   mullion  1400 - 2 x 48               = 1304 mm, bought as [L]
    //   sash     4 x (700 - 20 - 25) = 655 mm and 4 x (1400 - 2 x 20) = 1360 mm, bought as [L]+6
    //   glass    2 x (700 - 70 - 75) x (1400 - 2 x 70) = 2 x 555 x 1260 mm
    // Money: (1 + waste) x amount x sale price.
    const double frame = 1.05 * 4 * 1.412 * 6.5;                 // 38.5476
    const double mullion = 1.05 * 1.304 * 7.0;                   // 9.5844
    const double sash = 1.05 * (4 * 0.661 + 4 * 1.366) * 6.8;    // 8.108 m: 57.89112
    const double frameSteel = 4 * (1.406 - 0.1) * 2.4;           // [L]-100: 5.224 m, 12.5376
    const double mullionSteel = (1.304 - 0.06) * 2.8;            // [L]-60: 1.244 m, 3.4832
    const double sashSteel = (4 * 0.555 + 4 * 1.26) * 2.2;       // [L]-100: 7.26 m, 15.972
    const double seal = 1.03 * (4 * 1.406 + 4 * 0.655 + 4 * 1.36) * 0.6; // 13.684 m: 8.456712
    const double connectors = 2 * 1.2;                           // two ends of the mullion
    // Per sash two hinges and a handle, a middle lock above 1200 mm, scissors on the tilt-turn one.
    const double hardware = 4 * 3.5 + 2 * 4.0 + 2 * 2.6 + 1 * 6.0; // 33.2
    const double glass = 2 * 0.555 * 1.26 * 28.0;                // 1.3986 m2: 39.1608
    const double blocks = 2 * 4 * 0.1;                           // four setting blocks per pane
    const double assembly = 15.0;
    const double film = (1.4 + 1.4) * 2 * 0.3;                   // 5.6 m of packing film
    const double materials = frame + mullion + sash + frameSteel + mullionSteel + sashSteel + seal +
                             connectors + hardware + glass + blocks + assembly + film; // 238.713432
    // What the demo settings add: the kind "Окна и балконные двери" has K 1, a rectangle's model
    // markup is 1, the window has no slanted mullion and no "_K" rule group, the group markups and
    // the price dialog's discounts are 0, and no mounting is ordered: the price is the materials'.
    const double byHand = std::round(materials * 100) / 100;
    EXPECT_DOUBLE_EQ(byHand, 238.71);
    EXPECT_NEAR(QString(shown).replace(u',', u'.').toDouble(), byHand, 0.001) << shown.toStdString();

    // With mounting ordered the rule parameter MV brings the work "Монтаж окна" into the material
    // list, 12 per m² of the window, and the product carries the system's mounting percentage on
    // top (MONT 510: 10 % mounting); the product discount takes 5 % off the product only.
    const double mountingWork = 1.4 * 1.4 * 12.0;                           // 23.52
    const double product = std::round((materials + mountingWork) * 100) / 100; // 262.23
    const double discounted = std::round(0.95 * product * 100) / 100;         // 249.1185: 249.12
    const double mounting = std::round(0.10 * product * 100) / 100;           // 26.223: 26.22
    EXPECT_DOUBLE_EQ(discounted + mounting, 275.34);
    EXPECT_NEAR(QString(prices[1]).replace(u',', u'.').toDouble(), discounted + mounting, 0.001)
        << prices[1].toStdString();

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
}

int main(int argc, char** argv) {
    // The windows open on a 1024x768 screen, the smallest the program is used on.
    QTemporaryDir screenConfig;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && screenConfig.isValid()) {
        QFile config(screenConfig.filePath(QStringLiteral("screen.json")));
        if (config.open(QIODevice::WriteOnly))
            config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
