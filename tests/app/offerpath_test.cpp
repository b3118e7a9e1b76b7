// The commercial offer a customer is handed, through the real program on fresh demo databases: a
// window of two pieces priced on the panel, put into the buffer, printed from the buffer window
// with the header typed there, saved as an order and printed again from the order browser. Before,
// the second piece was assembled for nothing, the buffer window printed an empty header, the
// order's offer had no total, no amount in words and no currency, and texts ran into each other.
#include "app/session.h"
#include "catalogue/ui/sessionpanels.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "offers/bufferwindowstate.h"
#include "offers/orderprinting.h"
#include "offers/ui/orderwindows.h"
#include "panel/currencysettings.h"
#include "panel/orderheader.h"
#include "panel/panelsession.h"
#include "panelrobot.h"
#include "platform/report/reportrenderer.h"
#include "platform/settings/registry.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "support/tempdb.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paneltest;

namespace {

// The printed lines of a PDF, each with its runs of blanks made one.
QStringList pdfLines(const QString& pdf) {
    if (const QByteArray keep = qgetenv("OFFER_PATH_KEEP"); !keep.isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(keep) + u'/' + QFileInfo(pdf).fileName());
    QStringList out;
    for (const QString& line : pdfText(pdf).split(u'\n'))
        if (const QString s = line.simplified(); !s.isEmpty())
            out << s;
    return out;
}

// Texts that must never be printed: glued or doubled words of the faults this test pins.
void expectNoGluedTexts(const QString& text) {
    for (const char* bad : {"кг. кг", " курс 1; курс 1", "DEMO 60по умолчанию", "DEMOпо умолчанию",
                            "приведены в с учетом", "Параметры:"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(bad))) << bad << "\n" << text.toStdString();
}

} // namespace

TEST(OfferPath, TwoPiecesPricedAlikeAndTheOrderOfferFromTheBufferWindowAndTheBrowser) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ScriptedPrompt prompt;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));

    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        data::TDM& dm = *session.DM();
        // The offer in euro at rate 1, and dollars as the second currency (a euro is 0.5 dollars
        // divided: 1 / 0.5 = 2 dollars), as "Валюта" stores them.
        const int client = dm.settings().ClientNumber;
        panel::SaveCurrencySettings(registry, client,
                                    {QStringLiteral("$"), 0.5, false, QStringLiteral("€"), 1.0, true,
                                     QStringLiteral("EURO")});
        // The requisites as "Настройки" leaves them for the prints of this run.
        session.ReportVars()->inputs().FirmRequisitesText = QStringLiteral("ООО «Демо-окна», Киев");

        Robot robot;
        robot.pdf = work.filePath(QStringLiteral("panel.pdf"));
        robot.quantity = 2;
        walkPanelPath(session, robot);
        ASSERT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        panel::OfferBuffer& buffer = session.panels().buffer;
        ASSERT_EQ(buffer.count(), 1);

        // The demo window of 1400 x 1400 mm costs 238.713432 in materials (worked in the panel's own
        // test, assembly 15 and packing film 1.68 included); both pieces are assembled and packed:
        // 2 x 238.713432 = 477.426864, the product price 477.43. No discount, no mounting.
        const panel::Buf& entry = buffer.slot(1);
        const QStringList& kinds = entry.offerLists[0];
        ASSERT_GE(kinds.size(), 9);
        EXPECT_EQ(kinds[5], QStringLiteral("изделие"));
        EXPECT_EQ(entry.offerLists[3][5], QStringLiteral("2"));
        EXPECT_EQ(entry.offerLists[4][5], QStringLiteral("477.43"));
        EXPECT_EQ(entry.offerLists[6][5], QStringLiteral("477.43"));
        EXPECT_EQ(entry.offerLists[8][5], QStringLiteral("477.43"));
        // The bead row of two sashes without panels names only the sash bead.
        EXPECT_EQ(entry.offerLists[1][4], QStringLiteral("- / D60-401 штапик / - / -"));

        // The panel's offer, read back from its PDF.
        const QString panelText = pdfLines(robot.pdf).join(u'\n');
        ASSERT_FALSE(panelText.isEmpty());
        EXPECT_TRUE(panelText.contains(QStringLiteral("Итого: 477.43 €"))) << panelText.toStdString();
        EXPECT_TRUE(panelText.contains(QStringLiteral("Сумма прописью: Четыреста семьдесят семь € 43 коп.")))
            << panelText.toStdString();
        // One piece: 477.43 / 2 = 238.715, money rounding to the even hundredth: 238.72.
        EXPECT_TRUE(panelText.contains(QStringLiteral("Цена за 1 шт.: 238.72 €"))) << panelText.toStdString();
        EXPECT_TRUE(panelText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << panelText.toStdString();
        EXPECT_TRUE(panelText.contains(QStringLiteral("ООО «Демо-окна», Киев"))) << panelText.toStdString();
        expectNoGluedTexts(panelText);

        // The buffer window prints the header typed into it.
        geometry::ModelGeometry model;
        catalogue::SessionPanels panels(session, model, {});
        report::PreparedReport shown;
        offers::OrderWindows::Services ws{dm, *session.RMSRV(), prompt, buffer, *session.Reports(),
                                          *session.ReportVars(), &session.panels().currency, {},
                                          &session.panels().headerVars, {}, {}, nullptr, {}, nullptr,
                                          [&shown](const report::PreparedReport& r) { shown = r; }};
        offers::OrderWindows windows(std::move(ws));
        panel::OrderHeaderForm form;
        form.SpinEdit2 = 15;            // "№ заказа"
        form.Edit8Key = 1;              // "Заказчик": Петренко Иван
        form.Edit11 = QStringLiteral("ул. Садовая, 5");
        form.Edit14 = QStringLiteral("+380 44 000 00 00");
        form.dt = QDate(2026, 12, 17);
        offers::BufferWindowState window(windows.bufferServices(form));
        window.FormCreate();
        ASSERT_TRUE(window.BisnesOfferA());
        const QString bufferPdf = work.filePath(QStringLiteral("buffer.pdf"));
        report::exportPdf(shown, bufferPdf, 96);
        const QString bufferText = pdfLines(bufferPdf).join(u'\n');
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Заказ № 15"))) << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Заказчик: Петренко Иван, ул. Садовая, 5, тел. +380 44 000 00 00")))
            << bufferText.toStdString();
        // The order of one construction: its total is the order's.
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Итого по заказу: 477.43 €"))) << bufferText.toStdString();
        // Two pieces of 1.4 x 1.4 = 1.96 m² each: 3.92 m².
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Изделий: 2 шт., общая площадь 3.920 м²")))
            << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Сумма прописью: Четыреста семьдесят семь € 43 коп.")))
            << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("ООО «Демо-окна», Киев"))) << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("курс 2"))) << bufferText.toStdString();
        expectNoGluedTexts(bufferText);
        EXPECT_FALSE(bufferText.contains(QStringLiteral("Заказчик: , , тел."))) << bufferText.toStdString();

        // Saved as an order and printed from the browser: the same figures and header.
        const auto orderId = window.SaveOfferA();
        ASSERT_TRUE(orderId);
        dm.ds_offersDataChange();
        shown = {};
        ASSERT_TRUE(windows.printing().ViewCurOfferA());
        const QString browserPdf = work.filePath(QStringLiteral("browser.pdf"));
        report::exportPdf(shown, browserPdf, 96);
        const QString browserText = pdfLines(browserPdf).join(u'\n');
        EXPECT_TRUE(browserText.contains(QStringLiteral("Заказ № 15"))) << browserText.toStdString();
        EXPECT_TRUE(browserText.contains(QStringLiteral("Заказчик: Петренко Иван"))) << browserText.toStdString();
        EXPECT_TRUE(browserText.contains(QStringLiteral("Итого по заказу: 477.43 €"))) << browserText.toStdString();
        EXPECT_TRUE(browserText.contains(QStringLiteral("Сумма прописью: Четыреста семьдесят семь € 43 коп.")))
            << browserText.toStdString();
        EXPECT_TRUE(browserText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << browserText.toStdString();
        expectNoGluedTexts(browserText);
    });
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
}

int main(int argc, char** argv) {
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
