// Without these, a firm's templates would print a barcode's digits that no scanner reads, square
// corners where rounded ones were drawn, no overlay (the letterhead or "КОПИЯ" under every page),
// the second page of a template on the first page's paper, and a runaway text laid out whole.
#include "platform/report/barcode.h"
#include "platform/report/fr3reader.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportrenderer.h"
#include "support/reporttexts.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;

namespace {

QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

QByteArray fr3(const QString& pages, const QString& report = {}) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9" ScriptLanguage="PascalScript" %2>
%1
</TfrxReport>)")
        .arg(pages, report)
        .toUtf8();
}

QString page(const QString& bands, const QString& more = {}) {
    return QStringLiteral(
               R"(<TfrxReportPage Name="Page" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" %2>%1</TfrxReportPage>)")
        .arg(bands, more);
}

QString band(const QString& cls, const QString& name, double top, double height, const QString& objects,
             const QString& more = {}) {
    return QStringLiteral(R"(<%1 Name="%2" Top="%3" Height="%4" %6>%5</%1>)")
        .arg(cls, name, QString::number(top), units(height), objects, more);
}

QString memo(const QString& name, double x, double y, double w, double h, const QString& text) {
    return QStringLiteral(R"(<TfrxMemoView Name="%1" Left="%2" Top="%3" Width="%4" Height="%5" Text="%6"/>)")
        .arg(name, units(x), units(y), units(w), units(h), text);
}

QString barcode(const QString& kind, const QString& value, double x, double y, double w, double h,
                const QString& more = {}) {
    return QStringLiteral(
               R"(<TfrxBarCodeView Name="Bar" Left="%1" Top="%2" Width="%3" Height="%4" BarType="%5" Text="%6" %7/>)")
        .arg(units(x), units(y), units(w), units(h), kind, value, more);
}

// The page's boxes, with every bar of its barcode symbols as a box of its own.
std::vector<PreparedBox> boxes(const PreparedPage& p) {
    std::vector<PreparedBox> out;
    for (const PreparedItem& item : p.items)
        if (const auto* b = std::get_if<PreparedBox>(&item))
            out.push_back(*b);
        else if (const auto* y = std::get_if<PreparedSymbol>(&item))
            for (const QRectF& bar : y->bars)
                out.push_back(PreparedBox{y->barOnPage(bar), y->color, QColor(), 0, 0});
    return out;
}

PreparedReport printed(const QByteArray& xml, QStringList* notes = nullptr) {
    const ReportTemplate t = readFr3Template(xml, QStringLiteral("labels")).report;
    MapDataSource data;
    return prepareReport(t, data, notes);
}

} // namespace

// Code 128 of "Okno", read back from the bars on the page. By the symbology's table (widths of
// bar, space, bar, space, bar, space):
//   Start B (104)  2 1 1 2 1 4
//   'O' = 79 - 32 = 47   1 3 3 1 2 1
//   'k' = 107 - 32 = 75  2 4 1 2 1 1
//   'n' = 110 - 32 = 78  2 4 1 1 1 2
//   'o' = 111 - 32 = 79  1 3 4 1 1 1
//   check: (104 + 1*47 + 2*75 + 3*78 + 4*79) mod 103 = 851 mod 103 = 27   3 1 2 2 1 2
//   Stop           2 3 3 1 1 1 2
// 6 symbols of 11 modules and the stop's 13: 79 modules, 0.33 mm each in a box 26.07 mm wide.
TEST(Fr3Barcode, Code128BarsOnThePageGiveTheSymbologysModuleWidths) {
    const std::vector<int> expected{2, 1, 1, 2, 1, 4, 1, 3, 3, 1, 2, 1, 2, 4, 1, 2, 1, 1, 2, 4, 1, 1,
                                    1, 2, 1, 3, 4, 1, 1, 1, 3, 1, 2, 2, 1, 2, 2, 3, 3, 1, 1, 1, 2};
    constexpr double kModule = 0.33, kWidth = 79 * kModule;
    const PreparedReport r = printed(fr3(
        page(band("TfrxReportTitle", "Title", 0, 30,
                  barcode("bcCode128", "Okno", 5, 2, kWidth, 15, QStringLiteral(R"(AutoSize="False")"))))));
    ASSERT_EQ(r.pageCount(), 1);
    std::vector<PreparedBox> bars = boxes(r.pages[0]);
    ASSERT_FALSE(bars.empty()) << "the barcode printed as text";
    std::sort(bars.begin(), bars.end(),
              [](const auto& a, const auto& b) { return a.rect.left() < b.rect.left(); });
    // The symbol starts at the box's left edge: 10 mm margin + 5.
    EXPECT_NEAR(bars.front().rect.left(), 15, 1e-3);
    std::vector<int> widths;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double bar = bars[i].rect.width() / kModule;
        EXPECT_NEAR(bar, std::round(bar), 1e-3);
        widths.push_back(int(std::lround(bar)));
        if (i + 1 < bars.size()) {
            const double space = (bars[i + 1].rect.left() - bars[i].rect.right()) / kModule;
            EXPECT_NEAR(space, std::round(space), 1e-3);
            widths.push_back(int(std::lround(space)));
        }
        EXPECT_EQ(bars[i].fill, QColor(Qt::black));
    }
    EXPECT_EQ(widths, expected);
    // The value under the bars, and the bars above it within the box (top 10 + 2 = 12, 15 high).
    const PreparedText* text = findText(r.pages[0], QStringLiteral("Okno"));
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->rect.bottom(), 27, 1e-3);
    EXPECT_NEAR(bars.front().rect.top(), 12, 1e-3);
    EXPECT_NEAR(bars.front().rect.bottom(), text->rect.top(), 1e-3);
}

TEST(Fr3Barcode, EachKindDrawsItsSymbolInItsBox) {
    const struct {
        const char* kind;
        const char* value;
        double width; // of the drawn symbol's narrowest module, in modules of the box, 0: not checked
        const char* text;
    } cases[] = {
        // EAN-13 of 400638133393: 4 + 3*0 + 0 + 3*6 + 3 + 3*8 + 1 + 3*3 + 3 + 3*3 + 9 + 3*3 = 89, check
        // digit 10 - 9 = 1; 95 modules, the start guard's first bar one of them.
        {"bcCodeEAN13", "400638133393", 95, "4006381333931"},
        // Code 39 of "AB": start, A, B, stop, each 3 wide + 6 narrow elements and a narrow gap between.
        {"bcCode39", "AB", 0, "AB"},
        {"bcCodeQR", "Ramoset 3.0", 0, nullptr},
        {"bcCodeDataMatrix", "181226-3", 0, nullptr},
        {"bcCodePDF417", "Профиль 58 мм", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString cls =
            QString::fromLatin1(c.kind).contains(u"EAN") || QString::fromLatin1(c.kind).contains(u"39")
                ? QStringLiteral("TfrxBarCodeView")
                : QStringLiteral("TfrxBarcode2DView");
        // Stretched over the box, not sized by the symbol.
        QString object = barcode(QString::fromLatin1(c.kind), QString::fromUtf8(c.value), 0, 0, 40, 30,
                                 QStringLiteral(R"(AutoSize="False")"));
        object.replace(QStringLiteral("TfrxBarCodeView"), cls);
        QStringList notes;
        const PreparedReport r = printed(fr3(page(band("TfrxReportTitle", "Title", 0, 40, object))), &notes);
        EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
        const std::vector<PreparedBox> bars = boxes(r.pages.at(0));
        ASSERT_GT(bars.size(), 2u);
        const QRectF box(10, 10, 40, 30);
        double minX = 1e9, minY = 1e9, maxX = 0, maxY = 0, narrowest = 1e9;
        for (const PreparedBox& b : bars) {
            EXPECT_TRUE(box.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(b.rect))
                << b.rect.x() << " " << b.rect.y();
            minX = std::min(minX, b.rect.left()), maxX = std::max(maxX, b.rect.right());
            minY = std::min(minY, b.rect.top()), maxY = std::max(maxY, b.rect.bottom());
            narrowest = std::min(narrowest, b.rect.width());
        }
        if (c.width > 0) {
            EXPECT_NEAR(narrowest, 40 / c.width, 1e-3);
        }
        if (c.text) {
            EXPECT_TRUE(findText(r.pages[0], QString::fromUtf8(c.text)));
            EXPECT_NEAR(maxX - minX, 40, 1e-3); // a linear symbol spans its box
        } else if (QString::fromLatin1(c.kind) != u"bcCodePDF417") {
            // Square symbols keep square modules: as wide as high, 30 mm at most.
            EXPECT_NEAR(maxX - minX, maxY - minY, 1e-3);
            EXPECT_LE(maxY - minY, 30 + 1e-6);
        }
    }
}

TEST(Fr3Barcode, WhatCannotBeDrawnAsABarcodePrintsAsTextAndIsNoted) {
    // Letters are no EAN-13: the value prints as its text, and the note says which barcode and why.
    QStringList notes;
    const PreparedReport r = printed(
        fr3(page(band("TfrxReportTitle", "Title", 0, 40, barcode("bcCodeEAN13", "ABC", 0, 0, 40, 20)))),
        &notes);
    EXPECT_TRUE(boxes(r.pages.at(0)).empty());
    EXPECT_TRUE(findText(r.pages[0], QStringLiteral("ABC")));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("штрихкод Bar со значением «ABC» печатается текстом")))
        << notes[0].toStdString();

    // No value at all is no fault: the box stays empty and nothing is noted.
    notes.clear();
    const PreparedReport empty = printed(
        fr3(page(band("TfrxReportTitle", "Title", 0, 40, barcode("bcCode128", "", 0, 0, 40, 20)))), &notes);
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(boxes(empty.pages.at(0)).empty());

    // A kind the program does not draw is said when the template is read.
    const Fr3Reading reading = readFr3Template(
        fr3(page(band("TfrxReportTitle", "Title", 0, 40, barcode("bcCodeStrange", "1", 0, 0, 40, 20)))),
        QStringLiteral("labels"));
    ASSERT_EQ(reading.approximations.size(), 1);
    EXPECT_TRUE(reading.approximations[0].contains(QStringLiteral("bcCodeStrange")));
}

TEST(Fr3Barcode, ATurnedBarcodeRunsUpThePage) {
    // Turned 90 degrees in a box 15 wide and 26.07 high: the bars lie across it, one above the other.
    const PreparedReport r = printed(
        fr3(page(band("TfrxReportTitle", "Title", 0, 40,
                      barcode("bcCode128", "Okno", 0, 0, 15, 79 * 0.33,
                              QStringLiteral(R"(Rotation="90" ShowText="False" AutoSize="False")"))))));
    const std::vector<PreparedBox> bars = boxes(r.pages.at(0));
    ASSERT_FALSE(bars.empty());
    for (const PreparedBox& b : bars) {
        EXPECT_NEAR(b.rect.width(), 15, 1e-3); // no text: the bars take the whole box
        EXPECT_TRUE(QRectF(10, 10, 15, 79 * 0.33).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(b.rect));
    }
    // Turned counter-clockwise, the start (a bar 2 modules high) is at the bottom.
    const auto lowest = std::max_element(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
        return a.rect.bottom() < b.rect.bottom();
    });
    EXPECT_NEAR(lowest->rect.bottom(), 10 + 79 * 0.33, 1e-3);
    EXPECT_NEAR(lowest->rect.height(), 2 * 0.33, 1e-3);
}

TEST(Fr3Shapes, ARoundedRectanglePrintsWithRoundedCorners) {
    const QString shape =
        QStringLiteral(
            R"(<TfrxShapeView Name="Round" Left="0" Top="0" Width="%1" Height="%2" Shape="skRoundRectangle" Frame.Width="2"/>)")
            .arg(units(40), units(20));
    const PreparedReport r = printed(fr3(page(band("TfrxReportTitle", "Title", 0, 30, shape))));
    const std::vector<PreparedBox> b = boxes(r.pages.at(0));
    ASSERT_EQ(b.size(), 1u);
    // Without a Curve the corner takes a quarter of the shorter side: 20 / 4 = 5 mm.
    EXPECT_NEAR(b[0].radius, 5, 1e-6);
    EXPECT_TRUE(b[0].frameColor.isValid());
    // Painted at 10 pixels to the millimetre: the box's corner (10, 10) mm is outside the rounded
    // frame and stays white, while the middle of its top edge (30, 10) mm is drawn.
    EXPECT_NEAR(b[0].rect.left(), 10, 1e-3);
    EXPECT_NEAR(b[0].rect.top(), 10, 1e-3);
    EXPECT_NEAR(b[0].rect.width(), 40, 1e-3);
    EXPECT_NEAR(b[0].rect.height(), 20, 1e-3);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPage(r.pages[0], painter, 10);
    }
    EXPECT_EQ(image.pixelColor(101, 101), QColor(Qt::white));
    EXPECT_LT(image.pixelColor(300, 100).lightness(), 128);
}

TEST(Fr3Bands, AnOverlayPrintsOnEveryPageUnderOrOverTheOthers) {
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "on top" : "under");
        // Rows of 100 mm on a page of 277 mm: two pages for four rows.
        const QString bands =
            band("TfrxOverlay", "Copy", 0, 20, memo("Stamp", 50, 5, 60, 10, "КОПИЯ"),
                 onTop ? QStringLiteral(R"(PrintOnTop="True")") : QString()) +
            band("TfrxMasterData", "Rows", 30, 100, memo("Row", 0, 0, 50, 10, "[Line#]"), R"(RowCount="4")");
        const PreparedReport r = printed(fr3(page(bands)));
        ASSERT_EQ(r.pageCount(), 2);
        for (const PreparedPage& p : r.pages) {
            const PreparedText* stamp = findText(p, QStringLiteral("КОПИЯ"));
            ASSERT_TRUE(stamp);
            // At the page's top margin: 10 + 5; 10 + 50 across.
            EXPECT_NEAR(stamp->rect.top(), 15, 1e-3);
            EXPECT_NEAR(stamp->rect.left(), 60, 1e-3);
            const auto* first = std::get_if<PreparedText>(&p.items.front());
            const auto* last = std::get_if<PreparedText>(&p.items.back());
            EXPECT_EQ(onTop ? last : first, stamp); // painted first lies under everything
        }
    }
}

TEST(Fr3Pages, ALaterPageOfTheTemplatePrintsOnItsOwnSetup) {
    // Page 1: A4 portrait, margins 10. Page 2: A5 landscape (210 x 148), left margin 25, a title
    // and its own page header.
    const QString first = page(band("TfrxReportTitle", "T1", 0, 20, memo("A", 0, 0, 50, 10, "Лист заказа")));
    QString second = page(band("TfrxPageHeader", "PH2", 0, 10, memo("H", 0, 0, 50, 10, "Раскрой")) +
                              band("TfrxReportTitle", "T2", 20, 20, memo("B", 0, 0, 50, 10, "Схема")),
                          QStringLiteral(R"(Orientation="poLandscape")"));
    second.replace(QStringLiteral("PaperHeight=\"297\""), QStringLiteral("PaperHeight=\"148\""));
    second.replace(QStringLiteral("LeftMargin=\"10\""), QStringLiteral("LeftMargin=\"25\""));
    second.replace(QStringLiteral("Name=\"Page\""), QStringLiteral("Name=\"Page2\""));
    const Fr3Reading reading = readFr3Template(fr3(first + second), QStringLiteral("drawing"));
    EXPECT_TRUE(reading.approximations.isEmpty()) << reading.approximations.join(u'\n').toStdString();
    ASSERT_EQ(reading.report.laterPages.size(), 1u);
    MapDataSource data;
    const PreparedReport r = prepareReport(reading.report, data);
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_EQ(r.pages[0].size, QSizeF(210, 297));
    EXPECT_EQ(r.pages[1].size, QSizeF(210, 148));
    EXPECT_TRUE(findText(r.pages[0], QStringLiteral("Лист заказа")));
    EXPECT_FALSE(findText(r.pages[0], QStringLiteral("Раскрой"))); // the second page's header stays on it
    const PreparedText* header = findText(r.pages[1], QStringLiteral("Раскрой"));
    const PreparedText* title = findText(r.pages[1], QStringLiteral("Схема"));
    ASSERT_TRUE(header);
    ASSERT_TRUE(title);
    // The title above the page header (its first page): title at the top margin 10, the header
    // under it at 10 + 20; 25 from the left edge.
    EXPECT_NEAR(title->rect.left(), 25, 1e-3);
    EXPECT_NEAR(title->rect.top(), 10, 1e-3);
    EXPECT_NEAR(header->rect.top(), 30, 1e-3);

    // Printed on the previous page: one A4 sheet, the second title under the first (10 + 20 = 30),
    // 10 from the left as the sheet's setup says.
    second.replace(QStringLiteral("Name=\"Page2\""),
                   QStringLiteral("Name=\"Page2\" PrintOnPreviousPage=\"True\""));
    const PreparedReport one =
        prepareReport(readFr3Template(fr3(first + second), QStringLiteral("drawing")).report, data);
    ASSERT_EQ(one.pageCount(), 1);
    EXPECT_EQ(one.pages[0].size, QSizeF(210, 297));
    const PreparedText* below = findText(one.pages[0], QStringLiteral("Схема"));
    ASSERT_TRUE(below);
    EXPECT_NEAR(below->rect.left(), 10, 1e-3);
    EXPECT_NEAR(below->rect.top(), 30, 1e-3);
}

TEST(Fr3Bands, ARunawayTextIsCutBeforeItIsLaidOut) {
    // Two million characters in a stretching memo: what is laid out stops at 100 000 characters,
    // more than a whole page holds at the smallest font.
    ReportTemplate t;
    Band title;
    title.type = BandType::ReportTitle;
    title.height = 10;
    title.stretch = true;
    TextObject text;
    text.w = 190, text.h = 10;
    text.stretch = true;
    text.text = QStringLiteral("[LONG]");
    title.objects.push_back(text);
    t.bands.push_back(title);
    MapDataSource data;
    data.setValue(QStringLiteral("LONG"), QString(2'000'000, u'ж'));
    const PreparedReport r = prepareReport(t, data);
    qsizetype longest = 0;
    for (const PreparedPage& p : r.pages)
        for (const PreparedItem& item : p.items)
            if (const auto* pt = std::get_if<PreparedText>(&item))
                longest = std::max(longest, pt->text.size());
    EXPECT_EQ(longest, 100'000);

    // The same when the text itself is that long (a script's Memo.Text).
    std::get<TextObject>(t.bands[0].objects[0]).text = QString(2'000'000, u'ж');
    const PreparedReport direct = prepareReport(t, data);
    longest = 0;
    for (const PreparedItem& item : direct.pages.at(0).items)
        if (const auto* pt = std::get_if<PreparedText>(&item))
            longest = std::max(longest, pt->text.size());
    EXPECT_EQ(longest, 100'000);
}
