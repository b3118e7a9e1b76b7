// The commercial offer a customer is handed, through the real program on fresh demo databases: a
// window of two pieces priced on the panel, put into the buffer, printed from the buffer window
// with the header typed there, saved as an order and printed again from the order browser. Before,
// the second piece was assembled for nothing, the buffer window printed an empty header, the
// order's offer had no total, no amount in words and no currency, and texts ran into each other.
#include "app/session.h"
#include "constructionfile/constructionfile.h"
#include "app/ui/sessionpanels.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderprinting.h"
#include "orders/ui/orderwindows.h"
#include "panel/additionalprofiles.h"
#include "pricing/currencysettings.h"
#include "panel/orderheader.h"
#include "panel/panelsession.h"
#include "panel/ui/panelwindow.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/pricewindow.h"
#include "panelrobot.h"
#include "platform/fb/fb.h"
#include "platform/report/reportrenderer.h"
#include "platform/settings/registry.h"
#include "platform/workbook/workbook.h"
#include "reports/previewpages.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "support/demowindow.h"
#include "support/tempdb.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    for (const char* bad :
         {"кг. кг", " курс 1; курс 1", "DEMO 60по умолчанию", "DEMOпо умолчанию", "приведены в с учетом",
          "Параметры:", "€ €", "м² м²", "шт. шт", "Заказчик: ,", ", курс 1", "коп."})
        EXPECT_FALSE(text.contains(QString::fromUtf8(bad))) << bad << "\n" << text.toStdString();
}

// What keeps a customer from reading a page: a text that does not fit its box (it runs over the
// next one or is cut), or two texts whose boxes overlap.
QStringList layoutFaults(const report::PreparedReport& r) {
    QStringList out;
    for (std::size_t p = 0; p < r.pages.size(); ++p) {
        std::vector<const report::PreparedText*> texts;
        for (const report::PreparedItem& i : r.pages[p].items)
            if (const auto* t = std::get_if<report::PreparedText>(&i); t && !t->text.trimmed().isEmpty())
                texts.push_back(t);
        for (std::size_t a = 0; a < texts.size(); ++a) {
            const report::PreparedText& t = *texts[a];
            const double needed = report::wrappedTextHeight(t.text, t.font, t.rect.width());
            if (needed > t.rect.height() + 0.3)
                out << QStringLiteral("page %1: \"%2\" needs %3 mm in a box of %4 mm")
                           .arg(p + 1)
                           .arg(t.text)
                           .arg(needed, 0, 'f', 1)
                           .arg(t.rect.height(), 0, 'f', 1);
            for (std::size_t b = a + 1; b < texts.size(); ++b) {
                const QRectF both = t.rect.intersected(texts[b]->rect);
                if (both.width() > 0.3 && both.height() > 0.3)
                    out << QStringLiteral("page %1: \"%2\" overlaps \"%3\"")
                               .arg(p + 1)
                               .arg(t.text, texts[b]->text);
            }
        }
    }
    return out;
}

// The cells of the first sheet of an .xlsx that hold text although they read as numbers.
QStringList numbersStoredAsText(const QString& xlsx) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(30000);
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    QProcess strings;
    strings.start(QStringLiteral("unzip"),
                  {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    strings.waitForFinished(30000);
    const QString shared = QString::fromUtf8(strings.readAllStandardOutput());
    QStringList sharedTexts;
    static const QRegularExpression si(QStringLiteral("<si>.*?<t[^>]*>(.*?)</t>.*?</si>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    for (auto m = si.globalMatch(shared); m.hasNext();)
        sharedTexts << m.next().captured(1);
    static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
    QStringList out;
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+\\d+)\"([^>]*)>(.*?)</c>"));
    static const QRegularExpression value(QStringLiteral("<(?:v|t)[^>]*>(.*?)</(?:v|t)>"));
    for (auto m = cell.globalMatch(sheet); m.hasNext();) {
        const auto c = m.next();
        const QString attributes = c.captured(2), inner = c.captured(3);
        QString text = value.match(inner).captured(1);
        if (attributes.contains(QStringLiteral("t=\"s\"")))
            text = sharedTexts.value(text.toInt());
        else if (!attributes.contains(QStringLiteral("t=\"")))
            continue; // a number
        if (number.match(text.trimmed()).hasMatch())
            out << c.captured(1) + u'=' + text;
    }
    return out;
}

// The line of a page that begins with `start`, "" when there is none.
QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& l : lines)
        if (l.startsWith(start))
            return l;
    return {};
}

// A component of the catalogue as the panel's component tab places it.
panel::AccessoryRow component(const char* name, const char* description, const char* material, int tip,
                              double mont, int length = 0, int width = 0) {
    panel::AccessoryRow a;
    a.NAME = QString::fromUtf8(name);
    a.ZDESC = QString::fromUtf8(description);
    a.MAT = QString::fromUtf8(material);
    a.TIP = tip;
    a.MONT = mont;
    a.PAR1 = length;
    a.PAR2 = width;
    a.COL = 1;
    return a;
}

// A construction of the order: the demo window with its quantity and components, and what the
// salesperson sets in the price dialog.
struct Piece {
    int quantity = 1;
    int discount = 0;      // "Изделие", %
    bool mounting = false; // "Монтаж/Демонтаж"
    std::vector<panel::AccessoryRow> components;
    // "Расширитель 30" on the top edge and "Подставочный профиль" under the bottom one, as the
    // additional-profile dialogs set them.
    bool profiles = false;
    // One horizontal glazing bar "Шпросс 8 мм" across the middle of cell 1, as the bar tab draws it.
    bool bars = false;
};

// A film on the glazing unit of `cell` as the component tab places it: the rule group of the film,
// its mark, and the price dialog's spin that discounts it (a negative discount code).
panel::AccessoryRow film(const char* name, const char* mark, int cell, double discountCode) {
    panel::AccessoryRow a = component(name, "", mark, 6, 0, cell);
    a.DEMONT = discountCode;
    return a;
}

// A profile on a frame edge as "Установить" leaves it: the edge, its length, the catalogue item.
panel::ProfileRecord profileOn(const panel::ProfileLine& edge, double lengthMm, const char* name,
                               double width, const char* description, const char* comment) {
    panel::ProfileRecord r;
    r.X1 = edge.X1;
    r.Y1 = edge.Y1;
    r.X2 = edge.X2;
    r.Y2 = edge.Y2;
    r.inUse = true;
    r.layers[0].length = lengthMm;
    r.layers[0].width = width;
    r.layers[0].article = QString::fromUtf8(name);
    r.layers[0].description = QString::fromUtf8(description);
    r.layers[0].lastText = QString::fromUtf8(comment);
    return r;
}

QByteArray stored(const Piece& p) {
    geometry::ModelGeometry m;
    panel::PanelChoices c;
    catalogue::ConstructionSideValues side;
    catalogue::LoadModelFromBytes(testsupport::demoWindow(QStringLiteral("4-16-4"), p.quantity), m, c, side);
    c.accessories = p.components;
    if (p.profiles) {
        // The frame's two horizontal edges, 1400 mm each, the upper one first.
        std::vector<panel::ProfileLine> edges;
        for (const panel::ProfileLine& l : panel::AdditionalProfileLines(m, std::nullopt))
            if (std::abs(l.Y1 - l.Y2) < 1e-9 && edges.size() < 2)
                edges.push_back(l);
        if (edges.size() == 2) {
            if (edges[0].Y1 > edges[1].Y1)
                std::swap(edges[0], edges[1]);
            c.expansionProfiles = {profileOn(edges[0], 1400, "Расширитель 30", 30, "", "расширитель 30 мм")};
            c.specialProfiles = {profileOn(edges[1], 1400, "Подставочный профиль", 30,
                                           "подставочный профиль 30 мм", "подставочный профиль")};
        }
    }
    if (p.bars) {
        // The bounds of cell 1; the calculation clips the bar to the glazing unit inside it.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (qsizetype i = 0; i < m.ContourX[1].size() && i < m.ContourY[1].size(); ++i) {
            const double x = geometry::ContourValue(m.ContourX[1][i]).value_or(0);
            const double y = geometry::ContourValue(m.ContourY[1][i]).value_or(0);
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        geometry::ShprossLine bar;
        bar.X1 = left;
        bar.X2 = right;
        bar.Y1 = bar.Y2 = (top + bottom) / 2;
        bar.Width = 8;
        bar.Name = QStringLiteral("Шпросс 8 мм");
        m.ShprossCount = 1;
        m.ShprossLines[1] = bar;
    }
    return catalogue::SaveModelToBytes(m, c, side, {});
}

// Answers the modal windows one per tick with `answer`.
struct ModalAnswers {
    QTimer timer;
    std::function<void(QDialog&)> answer;
    ModalAnswers() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && answer)
                answer(*d);
        });
        timer.start();
    }
};

} // namespace

TEST(OfferPath, TwoPiecesPricedAlikeAndTheOrderOfferFromTheBufferWindowAndTheBrowser) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ScriptedPrompt prompt;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));

    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        // The salesperson types the order's number; the demo would number it itself.
        session.DM()->settings().CfgAutoNumberOrders = 0;
        data::TDM& dm = *session.DM();
        // The offer in euro at rate 1, and dollars as the second currency (a euro is 0.5 dollars
        // divided: 1 / 0.5 = 2 dollars), as "Валюта" stores them.
        const int client = dm.settings().ClientNumber;
        pricing::SaveCurrencySettings(
            registry, client,
            {QStringLiteral("$"), 0.5, false, QStringLiteral("€"), 1.0, true, QStringLiteral("EURO")});
        // The requisites as "Настройки" leaves them for the prints of this run.
        session.ReportVars()->inputs().FirmRequisitesText = QStringLiteral("ООО «Демо-окна», Киев");

        Robot robot;
        robot.pdf = work.filePath(QStringLiteral("panel.pdf"));
        robot.quantity = 2;
        walkPanelPath(session, robot);
        ASSERT_TRUE(robot.failures.isEmpty()) << robot.failures.join(u'\n').toStdString();
        panel::OfferBuffer& buffer = session.panels().buffer;
        ASSERT_EQ(buffer.count(), 1);

        // The demo window of 1400 x 1400 mm costs 256.174224 in materials (worked in the panel's own
        // test, assembly 15 and packing film 1.68 included); both pieces are assembled and packed:
        // 2 x 256.174224 = 512.348448, the product price 512.35. No discount, no mounting.
        const panel::Buf& entry = buffer.slot(1);
        const QStringList& kinds = entry.offerLists[0];
        ASSERT_GE(kinds.size(), 9);
        EXPECT_EQ(kinds[5], QStringLiteral("изделие"));
        EXPECT_EQ(entry.offerLists[3][5], QStringLiteral("2"));
        EXPECT_EQ(entry.offerLists[4][5], QStringLiteral("512.35"));
        EXPECT_EQ(entry.offerLists[6][5], QStringLiteral("512.35"));
        EXPECT_EQ(entry.offerLists[8][5], QStringLiteral("512.35"));
        // The bead row of two sashes without panels names only the sash bead.
        EXPECT_EQ(entry.offerLists[1][4], QStringLiteral("- / D60-401 штапик / - / -"));

        // The panel's offer, read back from its PDF.
        const QString panelText = pdfLines(robot.pdf).join(u'\n');
        ASSERT_FALSE(panelText.isEmpty());
        EXPECT_TRUE(panelText.contains(QStringLiteral("Итого: 512.35 €"))) << panelText.toStdString();
        EXPECT_TRUE(
            panelText.contains(QStringLiteral("Сумма прописью: Пятьсот двенадцать евро 35 евроцентов")))
            << panelText.toStdString();
        // One piece: 512.35 / 2 = 256.175, money rounding to the even hundredth: 256.18.
        EXPECT_TRUE(panelText.contains(QStringLiteral("Цена за 1 шт.: 256.18 €"))) << panelText.toStdString();
        EXPECT_TRUE(panelText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << panelText.toStdString();
        EXPECT_TRUE(panelText.contains(QStringLiteral("ООО «Демо-окна», Киев"))) << panelText.toStdString();
        // The main window's labels at the top right: the reference update (demo PARAMS row -1) and the build.
        EXPECT_TRUE(panelText.contains(QStringLiteral("№1 ( DEMO 1 ) - 3.0 Сборка 424")))
            << panelText.toStdString();
        expectNoGluedTexts(panelText);

        // The buffer window prints the header typed into it.
        geometry::ModelGeometry model;
        app::SessionPanels panels(session, model, {});
        report::PreparedReport shown;
        orders::OrderWindows::Services ws{dm, *session.RMSRV(), prompt, buffer, *session.Reports(),
                                          *session.ReportVars(), &session.panels().currency, {},
                                          &session.panels().headerVars, {}, {}, nullptr, {}, nullptr,
                                          [&shown](const report::PreparedReport& r) { shown = r; }};
        orders::OrderWindows windows(std::move(ws));
        panel::OrderHeaderForm form;
        form.SpinEdit2 = 15;            // "№ заказа"
        form.Edit8Key = 1;              // "Заказчик": Петренко Иван
        form.Edit11 = QStringLiteral("ул. Садовая, 5");
        form.Edit14 = QStringLiteral("+380 44 000 00 00");
        form.dt = QDate(2026, 12, 17);
        orders::BufferWindowState window(windows.bufferServices(form));
        window.FormCreate();
        ASSERT_TRUE(window.BisnesOfferA());
        const QString bufferPdf = work.filePath(QStringLiteral("buffer.pdf"));
        report::exportPdf(shown, bufferPdf, 96);
        const QString bufferText = pdfLines(bufferPdf).join(u'\n');
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Заказ № 15"))) << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Заказчик: Петренко Иван, ул. Садовая, 5, тел. +380 44 000 00 00")))
            << bufferText.toStdString();
        // The order of one construction: its total is the order's.
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Итого по заказу: 512.35 €")))
            << bufferText.toStdString();
        // Two pieces of 1.4 x 1.4 = 1.96 m² each: 3.92 m².
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Изделий: 2 шт., общая площадь 3.920 м²")))
            << bufferText.toStdString();
        EXPECT_TRUE(
            bufferText.contains(QStringLiteral("Сумма прописью: Пятьсот двенадцать евро 35 евроцентов")))
            << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << bufferText.toStdString();
        EXPECT_TRUE(bufferText.contains(QStringLiteral("ООО «Демо-окна», Киев"))) << bufferText.toStdString();
        // The second currency's rate as "Валюта" stores it: 0.5, divided.
        EXPECT_TRUE(bufferText.contains(QStringLiteral("курс 0.5 (деление)"))) << bufferText.toStdString();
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
        EXPECT_TRUE(browserText.contains(QStringLiteral("Итого по заказу: 512.35 €")))
            << browserText.toStdString();
        EXPECT_TRUE(
            browserText.contains(QStringLiteral("Сумма прописью: Пятьсот двенадцать евро 35 евроцентов")))
            << browserText.toStdString();
        EXPECT_TRUE(browserText.contains(QStringLiteral("Все цены приведены в EURO с учетом НДС.")))
            << browserText.toStdString();
        expectNoGluedTexts(browserText);
    });
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
}

// An order of three constructions as a salesperson prices it: each window on the panel with its own
// quantity, components, discount and mounting, its offer printed there and put into the buffer;
// the order's offer printed from the buffer window with the header typed there, saved, and printed
// again from the order browser. Every printed row, total and amount in words is worked by hand from
// the demo's rule prices; the three prints carry the same figures and the same header, every text
// fits its box, and the offer's workbook holds its numbers as numbers.
TEST(OfferPath, OrderOfThreeConstructionsPrintsTheSameFiguresFromPanelBufferAndBrowser) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ScriptedPrompt prompt;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));

    // Worked by hand from the demo's rule prices (demo-matlist.sql):
    // - one demo window 1400 x 1400 mm: 256.174224 of materials, assembly and packing included
    //   (worked in the panel's own test); every piece is assembled and packed;
    // - with mounting ordered the work "Монтаж окна" of 12 per m² joins each piece:
    //   1.4 x 1.4 x 12 = 23.52; the product carries the system's 10 % mounting (MONT 510);
    // - "Доставка по городу" (TIP 2): the material "Доставка" at 20.00 once per piece, discounted
    //   like the product; MONT 0.1 mounts it for 10 % of its price per construction: 2.00;
    // - "Подоконник ПВХ белый" 1400 mm (TIP 1): 1.4 m with 5 % waste at 9.00 = 13.23 per piece,
    //   discounted like the components (0 %); MONT -20 mounts it at 20 per metre: 1.4 x 20 = 28.00.
    // - the glazing unit of a sash cell: the cell 700 x 1400 mm less the sash's glass offsets, 70 at
    //   the frame (sash 50 + frame 20) and 75 at the mullion (sash 50 + mullion 25):
    //   700 - 70 - 75 = 555 by 1400 - 70 - 70 = 1260 mm;
    // - the film "ТОНИРОВКА" (mark "Тонировка") on cell 1: 0.555 x 1.26 = 0.6993 m² at 10.00 per m²
    //   = 6.993; its discount code -2 takes the price dialog's spin that stays at 0 %;
    // - a glazing bar "Шпросс 8 мм" across cell 1 is cut to the unit's width, 555 mm, at 4.00 per
    //   metre: 2.22 per piece; the bar type's DUPLEX is 0, so the bars take the product's discount.
    const std::vector<Piece> pieces = {
        // 1: 256.174224 + 23.52 + 20 + 6.993 = 306.687224 -> 306.69; delivery 20.00, 5 % off 19.00,
        //    mounting 2.00; film 6.993 -> 6.99, 0 % off, no mounting; the product keeps the rest of
        //    the rounded total: 306.69 - 20.00 - 6.993 = 279.697 -> 279.70, 5 % off 0.95 x 279.697 =
        //    265.71215 -> 265.71, mounting 0.10 x 279.697 = 27.9697 -> 27.97.
        //    Price 19.00 + 2.00 + 6.99 + 265.71 + 27.97 = 321.67.
        {1,
         5,
         true,
         {component("ДОСТАВКА", "Доставка по городу", "Доставка", 2, 0.1),
          film("ТОНИРОВКА", "Тонировка", 1, -2)}},
        // 2: 2 x 256.174224 + 2 x 23.52 + 2 x 13.23 + 2 x 2.22 = 590.288448 -> 590.29; sill 26.46,
        //    mounting 2 x 28.00 = 56.00; bars 4.44 at 0 %, no mounting; product 590.288448 - 26.46
        //    - 4.44 = 559.388448 -> 559.39, mounting 55.9388 -> 55.94.
        //    Price 26.46 + 56.00 + 4.44 + 559.39 + 55.94 = 702.23.
        {2,
         0,
         true,
         {component("ПОДОКОННИК", "Подоконник ПВХ белый", "Подоконник ПВХ", 1, -20, 1400, 300)},
         false,
         true},
        // 3: the expansion profile 1.4 m at 5.00 = 7.00 and the stand profile 1.4 m at 8.00 = 11.20
        //    per piece (rule groups of their names); with mounting: 3 x 256.174224 + 3 x 23.52 +
        //    3 x 20 + 3 x 7.00 + 3 x 11.20 = 953.682672 -> 953.68; expansion 21.00, mounted at the
        //    product's 10 % (the setting "Монтаж у спец и расширительных профилей" is 1):
        //    21.00 x 0.10 = 2.10; special 33.60, mounting 3.36; delivery 60.00, mounting 3 x 2.00 =
        //    6.00; product 953.68 - 21.00 - 33.60 - 60.00 = 839.08, mounting 83.908 -> 83.91.
        //    Price 21.00 + 2.10 + 33.60 + 3.36 + 60.00 + 6.00 + 839.08 + 83.91 = 1049.05.
        {3, 0, true, {component("ДОСТАВКА", "Доставка по городу", "Доставка", 2, 0.1)}, true},
    };
    // The printed table of each: the product row, then the bars', film's, profiles' and the
    // component's rows. The bar row names the bar type from its 8th character: "8 мм"; the film row
    // shows the film's area 0.6993 -> 0.699.
    const std::vector<QStringList> rows = {
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 1 279.70 5 265.71 27.97 293.68"),
         QStringLiteral("пленка Тонировка - 0.699 6.99 0 6.99 0.00 6.99"),
         QStringLiteral("Доставка по городу Доставка Доставка 1 20.00 5 19.00 2.00 21.00")},
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 2 559.39 0 559.39 55.94 615.33"),
         QStringLiteral("шпросс 8 мм AL 0.555*2 4.44 0 4.44 0.00 4.44"),
         QStringLiteral("Подоконник ПВХ белый 1400x300 Подоконник ПВХ 2 26.46 0 26.46 56.00 82.46")},
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 3 839.08 0 839.08 83.91 922.99"),
         QStringLiteral("расширитель расширитель 30 мм ПВХ/сталь 1.400*3 21.00 0 21.00 2.10 23.10"),
         QStringLiteral("спец. профиль подставочный профиль 1.400*3 33.60 0 33.60 3.36 36.96"),
         QStringLiteral("Доставка по городу Доставка Доставка 1*3 60.00 0 60.00 6.00 66.00")},
    };
    const QStringList totals = {QStringLiteral("321.67"), QStringLiteral("702.23"),
                                QStringLiteral("1049.05")};
    // One piece: 321.67 / 1; 702.23 / 2 = 351.115, to the even hundredth 351.12; 1049.05 / 3 = 349.6833
    // -> 349.68.
    const QStringList piecePrices = {QStringLiteral("321.67"), QStringLiteral("351.12"),
                                     QStringLiteral("349.68")};
    // The order: 321.67 + 702.23 + 1049.05 = 2072.95; 1 + 2 + 3 = 6 pieces of 1.96 m² = 11.760 m².
    const QString orderTotal = QStringLiteral("Итого по заказу: 2072.95 €");
    const QString words = QStringLiteral("Сумма прописью: Две тысячи семьдесят два евро 95 евроцентов");
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QString header = QStringLiteral("Заказ № 15 от ") + today;
    const QString customer =
        QStringLiteral("Заказчик: Петренко Иван, ул. Садовая, 5, тел. +380 44 000 00 00");
    // The additional currency's rate as typed, 0.5, and that it divides.
    const QString currencies =
        QStringLiteral("Валюта предложения: €; дополнительная валюта: $, курс 0.5 (деление)");

    // Everything one print must show; `order` for the order's prints.
    const auto expectPrint = [&](const QString& what, const QStringList& lines, const std::vector<int>& which,
                                 bool order) {
        SCOPED_TRACE(what.toStdString());
        const QString all = lines.join(u'\n');
        // Nothing else on the header line: this session has no main window whose labels it would show.
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Заказ №")), header) << all.toStdString();
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Заказчик:")), customer) << all.toStdString();
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Валюта предложения:")), currencies)
            << all.toStdString();
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Все цены")),
                  QStringLiteral("Все цены приведены в EURO с учетом НДС."));
        EXPECT_EQ(lines.filter(QStringLiteral("ООО «Демо-окна», Киев")).size(), 1) << all.toStdString();
        for (int k : which) {
            SCOPED_TRACE(k);
            for (const QString& row : rows[std::size_t(k)])
                EXPECT_TRUE(lines.contains(row)) << row.toStdString() << "\n" << all.toStdString();
            EXPECT_TRUE(
                lines.contains(QStringLiteral("Цена за 1 шт.: ") + piecePrices[k] + QStringLiteral(" €")))
                << all.toStdString();
            EXPECT_TRUE(
                lines.contains((order ? QStringLiteral("Итого по позиции: ") : QStringLiteral("Итого: ")) +
                               totals[k] + QStringLiteral(" €")))
                << all.toStdString();
        }
        if (order) {
            EXPECT_TRUE(lines.contains(orderTotal)) << all.toStdString();
            EXPECT_TRUE(lines.contains(words)) << all.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("Изделий: 6 шт., общая площадь 11.760 м²")))
                << all.toStdString();
        }
        expectNoGluedTexts(all);
    };

    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        // The salesperson types the order's number; the demo would number it itself.
        session.DM()->settings().CfgAutoNumberOrders = 0;
        data::TDM& dm = *session.DM();
        // The offer in euro at rate 1, dollars as the second currency at 0.5 divided: 1 / 0.5 = 2,
        // as "Валюта" stores them and hands them to the program.
        pricing::SaveCurrencySettings(
            registry, dm.settings().ClientNumber,
            {QStringLiteral("$"), 0.5, false, QStringLiteral("€"), 1.0, true, QStringLiteral("EURO")});
        pricing::LoadCurrencySettings(registry, dm.settings().ClientNumber, session.panels().currency);
        session.ReportVars()->inputs().FirmRequisitesText = QStringLiteral("ООО «Демо-окна», Киев");
        // The order header as the panel's "Заказ" tab keeps it for the next construction.
        panel::OrderHeaderVars& h = session.panels().headerVars;
        h.NONAKL = QStringLiteral("15");
        h.ActDate = today;
        h.ClientID = 1; // Петренко Иван
        h.CUSTOMERADDR = QStringLiteral("ул. Садовая, 5");
        h.CUSTOMERTEL = QStringLiteral("+380 44 000 00 00");

        geometry::ModelGeometry model;
        report::PreparedReport shown;
        app::SessionPanels::Options options;
        options.showReport = [&shown](const report::PreparedReport& r) { shown = r; };
        app::SessionPanels panels(session, model, options);
        panel::OfferBuffer& buffer = session.panels().buffer;
        ModalAnswers answers;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            SCOPED_TRACE(k);
            const Piece& piece = pieces[k];
            std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
            catalogue::LoadModelFromBytes(stored(piece), windows->model(), windows->choices(),
                                          windows->side());
            auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
            ASSERT_TRUE(panelWindow);
            panel::ConstructionPanelWindow& ctrl = panelWindow->window();
            ctrl.show();
            ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));
            shown = {};
            answers.answer = [&](QDialog& d) {
                auto* price = qobject_cast<panel::PriceWindow*>(&d);
                if (!price) {
                    d.reject();
                    return;
                }
                for (int i = 0; i < 6; ++i)
                    price->Spins[std::size_t(i)]->setValue(i == 0 ? piece.discount : 0);
                price->CheckBox1->setChecked(piece.mounting); // "Монтаж/Демонтаж"
                price->BitBtn1->click(); // "Коммерческое предложение"
                price->BitBtn4->click(); // "В буфер"
                price->accept();
            };
            ctrl.CPButton->click(); // "Расчет цены"
            answers.answer = {};
            ctrl.hide();
            ASSERT_FALSE(shown.pages.empty());
            EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
            const QString pdf = work.filePath(QStringLiteral("panel%1.pdf").arg(k + 1));
            report::exportPdf(shown, pdf, 96);
            const QStringList lines = pdfLines(pdf);
            expectPrint(QStringLiteral("panel"), lines, {int(k)}, false);
            EXPECT_TRUE(lines.contains(QStringLiteral("Итого: ") + totals[int(k)] + QStringLiteral(" €")));
            // The same offer as a workbook: its figures are numbers a spreadsheet can add.
            const QString xlsx = work.filePath(QStringLiteral("panel%1.xlsx").arg(k + 1));
            reports::pagesToWorkbook(shown).save(xlsx);
            EXPECT_TRUE(numbersStoredAsText(xlsx).isEmpty())
                << numbersStoredAsText(xlsx).join(u' ').toStdString();
        }
        ASSERT_EQ(buffer.count(), 3);

        // The buffer window with the header typed there.
        orders::OrderWindows::Services ws{dm,
                                          *session.RMSRV(),
                                          prompt,
                                          buffer,
                                          *session.Reports(),
                                          *session.ReportVars(),
                                          &session.panels().currency,
                                          {},
                                          &session.panels().headerVars,
                                          {},
                                          {},
                                          nullptr,
                                          {},
                                          nullptr,
                                          [&shown](const report::PreparedReport& r) { shown = r; }};
        orders::OrderWindows orderWindows(std::move(ws));
        panel::OrderHeaderForm form;
        form.SpinEdit2 = 15;
        form.Edit8Key = 1;
        form.Edit11 = QStringLiteral("ул. Садовая, 5");
        form.Edit14 = QStringLiteral("+380 44 000 00 00");
        form.dt = QDate::currentDate();
        orders::BufferWindowState window(orderWindows.bufferServices(form));
        window.FormCreate();
        shown = {};
        ASSERT_TRUE(window.BisnesOfferA());
        EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
        const QString bufferPdf = work.filePath(QStringLiteral("order-buffer.pdf"));
        report::exportPdf(shown, bufferPdf, 96);
        expectPrint(QStringLiteral("buffer"), pdfLines(bufferPdf), {0, 1, 2}, true);

        // Saved as an order and printed from the order browser.
        const auto orderId = window.SaveOfferA();
        ASSERT_TRUE(orderId);
        dm.ds_offersDataChange();
        shown = {};
        ASSERT_TRUE(orderWindows.printing().ViewCurOfferA());
        EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
        const QString browserPdf = work.filePath(QStringLiteral("order-browser.pdf"));
        report::exportPdf(shown, browserPdf, 96);
        expectPrint(QStringLiteral("browser"), pdfLines(browserPdf), {0, 1, 2}, true);
        const QString xlsx = work.filePath(QStringLiteral("order-browser.xlsx"));
        reports::pagesToWorkbook(shown).save(xlsx);
        EXPECT_TRUE(numbersStoredAsText(xlsx).isEmpty())
            << numbersStoredAsText(xlsx).join(u' ').toStdString();
    });
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
}

namespace {

// The cells of a workbook's sheets (a page each) by row: numbers as doubles, texts as texts.
std::vector<std::vector<QVariant>> sheetRows(const QString& xlsx) {
    if (const QByteArray keep = qgetenv("OFFER_PATH_KEEP"); !keep.isEmpty())
        QFile::copy(xlsx, QString::fromLocal8Bit(keep) + u'/' + QFileInfo(xlsx).fileName());
    const workbook::Workbook book = workbook::Workbook::load(xlsx);
    std::vector<std::vector<QVariant>> rows;
    for (int sheet = 1; sheet <= book.sheetCount(); ++sheet) {
        const workbook::Sheet& s = book.sheet(sheet);
        for (int r = 1; r <= s.lastRow(); ++r) {
            std::vector<QVariant> row;
            for (int c = 1; c <= s.lastColumn(); ++c)
                row.push_back(s.value(r, c).typeId() == QMetaType::Double ? s.value(r, c)
                                                                          : QVariant(s.text(r, c)));
            rows.push_back(row);
        }
    }
    return rows;
}

// The row whose first cell is `first`; empty when there is none.
std::vector<QVariant> rowStarting(const std::vector<std::vector<QVariant>>& rows, const QString& first) {
    for (const auto& r : rows)
        if (!r.empty() && r[0].typeId() != QMetaType::Double && r[0].toString() == first)
            return r;
    return {};
}

// A row of cells as the customer reads them: numbers with two decimals, texts as they are, the empty
// cells kept, so that a cell in the wrong column shows.
QString rowText(const std::vector<QVariant>& row, std::size_t columns) {
    QStringList out;
    for (std::size_t c = 0; c < columns; ++c) {
        const QVariant v = c < row.size() ? row[c] : QVariant(QString());
        out << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString());
    }
    return out.join(u'|');
}

} // namespace

// The same order of three constructions as above, quantities 3, 1 and 2, priced in the base
// currency hryvnia and offered in euro at 40 hryvnias to the euro ("Разделить"). Before, every print
// labelled the hryvnia figures with the euro sign. Now every money figure a customer is handed - each
// row, each total, the order's total and its words - is the hryvnia figure divided by 40 and rounded
// to the cent (halves to the even cent), on the panel's offer, the buffer window's and the order
// browser's, in the PDF and in the workbook; the buffer and the stored order keep the hryvnias.
TEST(OfferPath, OrderOfThreeConstructionsIsOfferedInTheOfferCurrency) {
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    ScriptedPrompt prompt;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));

    // The pieces of the test above in the order 3, 1, 2 pieces: their hryvnia figures are worked
    // there (1049.05, 321.67 and 702.23, the order 2072.95).
    const std::vector<Piece> pieces = {
        {3, 0, true, {component("ДОСТАВКА", "Доставка по городу", "Доставка", 2, 0.1)}, true},
        {1,
         5,
         true,
         {component("ДОСТАВКА", "Доставка по городу", "Доставка", 2, 0.1),
          film("ТОНИРОВКА", "Тонировка", 1, -2)}},
        {2,
         0,
         true,
         {component("ПОДОКОННИК", "Подоконник ПВХ белый", "Подоконник ПВХ", 1, -20, 1400, 300)},
         false,
         true},
    };
    // Each money figure / 40, to the cent:
    //   839.08 -> 20.977 -> 20.98; 83.91 -> 2.09775 -> 2.10; 922.99 -> 23.07475 -> 23.07;
    //   21.00 -> 0.525, a half: to the even cent 0.52; 2.10 -> 0.0525 -> 0.05; 23.10 -> 0.5775 -> 0.58;
    //   33.60 -> 0.84; 3.36 -> 0.084 -> 0.08; 36.96 -> 0.924 -> 0.92;
    //   60.00 -> 1.50; 6.00 -> 0.15; 66.00 -> 1.65;
    //   279.70 -> 6.9925 -> 6.99; 265.71 -> 6.64275 -> 6.64; 27.97 -> 0.69925 -> 0.70;
    //   293.68 -> 7.342 -> 7.34; 6.99 -> 0.17475 -> 0.17; 20.00 -> 0.50;
    //   19.00 -> 0.475, a half: 0.48; 2.00 -> 0.05;
    //   559.39 -> 13.98475 -> 13.98; 55.94 -> 1.3985 -> 1.40; 615.33 -> 15.38325 -> 15.38;
    //   4.44 -> 0.111 -> 0.11; 26.46 -> 0.6615 -> 0.66; 56.00 -> 1.40; 82.46 -> 2.0615 -> 2.06.
    const std::vector<QStringList> rows = {
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 3 20.98 0 20.98 2.10 23.07"),
         QStringLiteral("расширитель расширитель 30 мм ПВХ/сталь 1.400*3 0.52 0 0.52 0.05 0.58"),
         QStringLiteral("спец. профиль подставочный профиль 1.400*3 0.84 0 0.84 0.08 0.92"),
         QStringLiteral("Доставка по городу Доставка Доставка 1*3 1.50 0 1.50 0.15 1.65")},
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 1 6.99 5 6.64 0.70 7.34"),
         QStringLiteral("пленка Тонировка - 0.699 0.17 0 0.17 0.00 0.17"),
         QStringLiteral("Доставка по городу Доставка Доставка 1 0.50 5 0.48 0.05 0.52")},
        {QStringLiteral("изделие 1400x1400 ПВХ/сталь 2 13.98 0 13.98 1.40 15.38"),
         QStringLiteral("шпросс 8 мм AL 0.555*2 0.11 0 0.11 0.00 0.11"),
         QStringLiteral("Подоконник ПВХ белый 1400x300 Подоконник ПВХ 2 0.66 0 0.66 1.40 2.06")},
    };
    // The constructions' totals: 1049.05 / 40 = 26.22625 -> 26.23; 321.67 / 40 = 8.04175 -> 8.04;
    // 702.23 / 40 = 17.55575 -> 17.56. One piece: 26.23 / 3 = 8.7433 -> 8.74; 8.04; 17.56 / 2 = 8.78.
    const QStringList totals = {QStringLiteral("26.23"), QStringLiteral("8.04"), QStringLiteral("17.56")};
    const QStringList piecePrices = {QStringLiteral("8.74"), QStringLiteral("8.04"), QStringLiteral("8.78")};
    const QStringList totalWords = {QStringLiteral("Двадцать шесть евро 23 евроцента"),
                                    QStringLiteral("Восемь евро 4 евроцента"),
                                    QStringLiteral("Семнадцать евро 56 евроцентов")};
    // The order: its hryvnia sum 2072.95 converted once, 2072.95 / 40 = 51.82375 -> 51.82 (the
    // positions' own roundings add up to 51.83).
    const QString orderTotal = QStringLiteral("Итого по заказу: 51.82 €");
    const QString words = QStringLiteral("Сумма прописью: Пятьдесят один евро 82 евроцента");
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // Rates print as the user typed them, with what they do (not the multipliers 0.025 and 0.02).
    const QString currencies = QStringLiteral(
        "Валюта предложения: €, курс 40 (деление); дополнительная валюта: $, курс 50 (деление)");

    const auto expectPrint = [&](const QString& what, const QStringList& lines, const std::vector<int>& which,
                                 bool order) {
        SCOPED_TRACE(what.toStdString());
        const QString all = lines.join(u'\n');
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Заказ")),
                  (order ? QStringLiteral("Заказ № 15 от ") : QStringLiteral("Заказ от ")) + today)
            << all.toStdString();
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Валюта предложения:")), currencies)
            << all.toStdString();
        EXPECT_EQ(lineStarting(lines, QStringLiteral("Все цены")),
                  QStringLiteral("Все цены приведены в евро с учетом НДС."));
        for (int k : which) {
            SCOPED_TRACE(k);
            for (const QString& row : rows[std::size_t(k)])
                EXPECT_TRUE(lines.contains(row)) << row.toStdString() << "\n" << all.toStdString();
            EXPECT_TRUE(
                lines.contains(QStringLiteral("Цена за 1 шт.: ") + piecePrices[k] + QStringLiteral(" €")))
                << all.toStdString();
            EXPECT_TRUE(
                lines.contains((order ? QStringLiteral("Итого по позиции: ") : QStringLiteral("Итого: ")) +
                               totals[k] + QStringLiteral(" €")))
                << all.toStdString();
            if (!order) {
                EXPECT_TRUE(lines.contains(QStringLiteral("Сумма прописью: ") + totalWords[k]))
                    << all.toStdString();
            }
        }
        if (order) {
            EXPECT_TRUE(lines.contains(orderTotal)) << all.toStdString();
            EXPECT_TRUE(lines.contains(words)) << all.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("Изделий: 6 шт., общая площадь 11.760 м²")))
                << all.toStdString();
        }
        // No hryvnia figure is left: the largest row totals of each construction.
        for (const char* hryvnia : {"922.99", "293.68", "615.33", "2072.95", "1049.05", "321.67", "702.23"})
            EXPECT_FALSE(all.contains(QString::fromLatin1(hryvnia))) << hryvnia;
        EXPECT_FALSE(all.contains(QStringLiteral("Заказ № от"))) << all.toStdString();
        expectNoGluedTexts(all);
    };
    // The workbook of a print: the product row's figures as numbers under their headings, and the
    // total as a number in a cell of its own.
    const auto expectWorkbook = [&](const QString& xlsx, int k, const QString& totalLabel,
                                    const QString& total) {
        SCOPED_TRACE(xlsx.toStdString());
        const auto cells = sheetRows(xlsx);
        EXPECT_EQ(rowText(rowStarting(cells, QStringLiteral("Наименование")), 9),
                  QStringLiteral(
                      "Наименование|Описание|Материал|Кол-во|Сумма|Скидка, %|Сумма со скидкой|Монтаж|Итого"));
        const std::vector<QVariant> totalRow = rowStarting(cells, totalLabel);
        ASSERT_GE(totalRow.size(), 3u);
        EXPECT_EQ(totalRow[1].typeId(), QMetaType::Double);
        EXPECT_EQ(QString::number(totalRow[1].toDouble(), 'f', 2), total);
        EXPECT_EQ(totalRow[2].toString(), QStringLiteral("€"));
        if (k == 2) {
            // The sill: its size as the description, its 2 pieces under "Кол-во", every figure
            // under its heading.
            EXPECT_EQ(
                rowText(rowStarting(cells, QStringLiteral("Подоконник ПВХ белый")), 9),
                QStringLiteral("Подоконник ПВХ белый|1400x300|Подоконник ПВХ|2.00|0.66|0.00|0.66|1.40|2.06"));
        }
        EXPECT_TRUE(numbersStoredAsText(xlsx).isEmpty())
            << numbersStoredAsText(xlsx).join(u' ').toStdString();
    };

    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        // The salesperson types the order's number; the demo would number it itself.
        session.DM()->settings().CfgAutoNumberOrders = 0;
        data::TDM& dm = *session.DM();
        // Hryvnias as the base currency; the offer in euro at 40 and dollars at 50, both dividing.
        dm.settings().CfgBaseCurrency = 2;
        session.ReportVars()->inputs().CfgBaseCurrency = 2;
        pricing::SaveCurrencySettings(
            registry, dm.settings().ClientNumber,
            {QStringLiteral("$"), 50.0, false, QStringLiteral("€"), 40.0, false, QStringLiteral("евро")});
        pricing::LoadCurrencySettings(registry, dm.settings().ClientNumber, session.panels().currency);
        session.ReportVars()->inputs().FirmRequisitesText = QStringLiteral("ООО «Демо-окна», Киев");
        // The panel's offers are made before the order has a number.
        panel::OrderHeaderVars& h = session.panels().headerVars;
        h.ActDate = today;

        geometry::ModelGeometry model;
        report::PreparedReport shown;
        app::SessionPanels::Options options;
        options.showReport = [&shown](const report::PreparedReport& r) { shown = r; };
        app::SessionPanels panels(session, model, options);
        panel::OfferBuffer& buffer = session.panels().buffer;
        ModalAnswers answers;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            SCOPED_TRACE(k);
            const Piece& piece = pieces[k];
            std::unique_ptr<catalogue::ReloadWindows> windows = panels.perModel().reloadWindows()();
            catalogue::LoadModelFromBytes(stored(piece), windows->model(), windows->choices(),
                                          windows->side());
            auto* panelWindow = dynamic_cast<panel::PanelWindow*>(windows->panel());
            ASSERT_TRUE(panelWindow);
            panel::ConstructionPanelWindow& ctrl = panelWindow->window();
            ctrl.show();
            ctrl.PageControl1->setCurrentIndex(int(panel::PanelTab::Summary));
            shown = {};
            answers.answer = [&](QDialog& d) {
                auto* price = qobject_cast<panel::PriceWindow*>(&d);
                if (!price) {
                    d.reject();
                    return;
                }
                for (int i = 0; i < 6; ++i)
                    price->Spins[std::size_t(i)]->setValue(i == 0 ? piece.discount : 0);
                price->CheckBox1->setChecked(piece.mounting);
                price->BitBtn1->click(); // "Коммерческое предложение"
                price->BitBtn4->click(); // "В буфер"
                price->accept();
            };
            ctrl.CPButton->click();
            answers.answer = {};
            ctrl.hide();
            ASSERT_FALSE(shown.pages.empty());
            EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
            const QString pdf = work.filePath(QStringLiteral("euro-panel%1.pdf").arg(k + 1));
            report::exportPdf(shown, pdf, 96);
            expectPrint(QStringLiteral("panel"), pdfLines(pdf), {int(k)}, false);
            const QString xlsx = work.filePath(QStringLiteral("euro-panel%1.xlsx").arg(k + 1));
            reports::pagesToWorkbook(shown).save(xlsx);
            expectWorkbook(xlsx, int(k), QStringLiteral("Итого:"), totals[int(k)]);
        }
        ASSERT_EQ(buffer.count(), 3);
        // The buffer keeps the base currency: the first construction's total is its hryvnias.
        const panel::Buf& first = buffer.slot(1);
        EXPECT_EQ(first.offerLists[8].value(first.offerLists[1].size() - 1), QStringLiteral("1049.05"));

        orders::OrderWindows::Services ws{dm,
                                          *session.RMSRV(),
                                          prompt,
                                          buffer,
                                          *session.Reports(),
                                          *session.ReportVars(),
                                          &session.panels().currency,
                                          {},
                                          &session.panels().headerVars,
                                          {},
                                          {},
                                          nullptr,
                                          {},
                                          nullptr,
                                          [&shown](const report::PreparedReport& r) { shown = r; }};
        orders::OrderWindows orderWindows(std::move(ws));
        panel::OrderHeaderForm form;
        form.SpinEdit2 = 15;
        form.Edit8Key = 1;
        form.dt = QDate::currentDate();
        orders::BufferWindowState window(orderWindows.bufferServices(form));
        window.FormCreate();
        shown = {};
        ASSERT_TRUE(window.BisnesOfferA());
        EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
        const QString bufferPdf = work.filePath(QStringLiteral("euro-order-buffer.pdf"));
        report::exportPdf(shown, bufferPdf, 96);
        expectPrint(QStringLiteral("buffer"), pdfLines(bufferPdf), {0, 1, 2}, true);
        const QString bufferXlsx = work.filePath(QStringLiteral("euro-order-buffer.xlsx"));
        reports::pagesToWorkbook(shown).save(bufferXlsx);
        expectWorkbook(bufferXlsx, 0, QStringLiteral("Итого по позиции:"), totals[0]);

        const auto orderId = window.SaveOfferA();
        ASSERT_TRUE(orderId);
        // The stored order sum stays in hryvnias: 2072.95.
        const auto zsum = fb::selectValue(session.RMSRV()->transaction(data::DbOffers),
                                          QStringLiteral("select ZSUM from OFFERS where ID = ?"), {*orderId});
        ASSERT_TRUE(zsum);
        EXPECT_NEAR(zsum->toDouble(), 2072.95, 0.005);
        dm.ds_offersDataChange();
        shown = {};
        ASSERT_TRUE(orderWindows.printing().ViewCurOfferA());
        EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
        const QString browserPdf = work.filePath(QStringLiteral("euro-order-browser.pdf"));
        report::exportPdf(shown, browserPdf, 96);
        expectPrint(QStringLiteral("browser"), pdfLines(browserPdf), {0, 1, 2}, true);
        const QString xlsx = work.filePath(QStringLiteral("euro-order-browser.xlsx"));
        reports::pagesToWorkbook(shown).save(xlsx);
        expectWorkbook(xlsx, 0, QStringLiteral("Итого по позиции:"), totals[0]);
        const auto orderCells = sheetRows(xlsx);
        const std::vector<QVariant> orderRow = rowStarting(orderCells, QStringLiteral("Итого по заказу:"));
        ASSERT_GE(orderRow.size(), 2u);
        EXPECT_EQ(orderRow[1].typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(orderRow[1].toDouble(), 51.82);

        // The order's item list ("Спецификация"): each construction's total in euro, the order's sum
        // converted once, the customer line and "Готовность" each on a line of its own.
        shown = {};
        ASSERT_TRUE(orderWindows.printing().BSpecA());
        EXPECT_TRUE(layoutFaults(shown).isEmpty()) << layoutFaults(shown).join(u'\n').toStdString();
        const QString specPdf = work.filePath(QStringLiteral("euro-itemlist.pdf"));
        report::exportPdf(shown, specPdf, 96);
        const QStringList spec = pdfLines(specPdf);
        const QString specText = spec.join(u'\n');
        EXPECT_EQ(lineStarting(spec, QStringLiteral("Заказчик:")), QStringLiteral("Заказчик: Петренко Иван"))
            << specText.toStdString();
        EXPECT_TRUE(lineStarting(spec, QStringLiteral("Готовность:")).startsWith(QStringLiteral("Готовность:")))
            << specText.toStdString();
        EXPECT_TRUE(spec.contains(QStringLiteral("Итого: 6 шт., площадь 11.760 м², сумма 51.82")))
            << specText.toStdString();
        // Its rate line as the offers print it: the rate as typed, not the multiplier 0.025.
        EXPECT_TRUE(spec.contains(currencies)) << specText.toStdString();
        for (const QString& total : totals)
            EXPECT_TRUE(specText.contains(total)) << total.toStdString() << "\n" << specText.toStdString();
        EXPECT_FALSE(specText.contains(QStringLiteral("1049.05"))) << specText.toStdString();
        // One piece's area, 1.4 x 1.4 = 1.96 m², as printed.
        EXPECT_TRUE(specText.contains(QStringLiteral(" 1.96 "))) << specText.toStdString();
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
