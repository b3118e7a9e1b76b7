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
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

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
    int bufferCount = -1;
    QStringList bufferFiles;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        walkPanelPath(session, robot);
        bufferCount = session.panels().buffer.count();
        bufferFiles = session.panels().buffer.bufferFiles();
    });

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
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
