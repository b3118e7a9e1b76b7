// Without these, a Code 39 would go without the check character its template asks for, its wide
// bars would keep the encoder's ratio, a barcode would fill its box whatever its Zoom, a matrix
// would lose its quiet zone, and every module of a label's DataMatrix would be a prepared item of
// its own (a sheet of thousands of labels taking gigabytes), lost on save or in an export.
#include "platform/report/barcode.h"
#include "platform/report/fr3reader.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexports.h"
#include "platform/report/reportrenderer.h"
#include "support/reporttexts.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace report;

namespace {

constexpr double kPixel = 25.4 / 96.0; // the format's unit: one pixel at 96 dpi, in mm

QString units(double mm) {
    return QString::number(mm / kPixel, 'f', 5);
}

QByteArray labels(const QString& bands) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9" ScriptLanguage="PascalScript">
<TfrxReportPage Name="Page" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">%1</TfrxReportPage>
</TfrxReport>)")
        .arg(bands)
        .toUtf8();
}

// A title 60 mm high holding one barcode at the page's top left margin (10, 10).
QByteArray titled(const QString& cls, const QString& kind, const QString& value, double w, double h,
                  const QString& more) {
    return labels(QStringLiteral(R"(<TfrxReportTitle Name="Title" Top="0" Height="%1">
<%2 Name="Bar" Left="0" Top="0" Width="%3" Height="%4" BarType="%5" Text="%6" %7/></TfrxReportTitle>)")
                      .arg(units(60), cls, units(w), units(h), kind, value, more));
}

PreparedReport printed(const QByteArray& xml, QStringList* notes = nullptr) {
    const Fr3Reading reading = readFr3Template(xml, QStringLiteral("labels"));
    EXPECT_TRUE(reading.approximations.isEmpty()) << reading.approximations.join(u'\n').toStdString();
    MapDataSource data;
    return prepareReport(reading.report, data, notes);
}

std::vector<const PreparedSymbol*> symbols(const PreparedPage& p) {
    std::vector<const PreparedSymbol*> out;
    for (const PreparedItem& item : p.items)
        if (const auto* y = std::get_if<PreparedSymbol>(&item))
            out.push_back(y);
    return out;
}

// The widths of bars and spaces, left to right, in modules of the symbol.
std::vector<double> elements(const PreparedSymbol& y) {
    std::vector<QRectF> bars = y.bars;
    std::sort(bars.begin(), bars.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    std::vector<double> out;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i > 0)
            out.push_back(bars[i].x() - bars[i - 1].right());
        out.push_back(bars[i].width());
    }
    return out;
}

} // namespace

// Code 39 of "AB12" with CalcCheckSum: the check character is the sum of the characters' values
// mod 43: A = 10, B = 11, 1 = 1, 2 = 2; 10 + 11 + 1 + 2 = 24, and 24 is "O" (A = 10 ... O = 24).
// Start, A, B, 1, 2, O, stop: 7 characters of 3 wide and 6 narrow elements, a narrow gap between
// them. At the designer's wide bar ratio 2 a character is 3 * 2 + 6 = 12 modules: 7 * 12 + 6 = 90.
TEST(BarcodeSymbol, Code39WithCalcCheckSumGetsItsModFortyThreeCharacter) {
    const PreparedReport r =
        printed(titled(QStringLiteral("TfrxBarCodeView"), QStringLiteral("bcCode39"), QStringLiteral("AB12"),
                       40, 20, QStringLiteral(R"(CalcCheckSum="True")")));
    const auto drawn = symbols(r.pages.at(0));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(findText(r.pages[0], QStringLiteral("AB12O")));
    // The same bars as "AB12O" written out.
    const PreparedReport written = printed(titled(
        QStringLiteral("TfrxBarCodeView"), QStringLiteral("bcCode39"), QStringLiteral("AB12O"), 40, 20, {}));
    ASSERT_EQ(symbols(written.pages.at(0)).size(), 1u);
    EXPECT_EQ(drawn[0]->bars, symbols(written.pages[0])[0]->bars);
    // Sized by the symbol at zoom 1: 90 modules of one pixel, 90 * 25.4 / 96 = 23.8125 mm.
    EXPECT_NEAR(drawn[0]->box.width(), 23.8125, 1e-6);
    EXPECT_NEAR(drawn[0]->module.width(), kPixel, 1e-9);

    // Without CalcCheckSum: 6 characters, 6 * 12 + 5 = 77 modules, and the text as given.
    const PreparedReport plain = printed(titled(QStringLiteral("TfrxBarCodeView"), QStringLiteral("bcCode39"),
                                                QStringLiteral("AB12"), 40, 20, {}));
    ASSERT_EQ(symbols(plain.pages.at(0)).size(), 1u);
    EXPECT_NEAR(symbols(plain.pages[0])[0]->box.width(), 77 * kPixel, 1e-6);
    EXPECT_TRUE(findText(plain.pages[0], QStringLiteral("AB12")));
}

// Code 39 of "AB": start, A, B, stop, each 3 wide and 6 narrow elements, narrow gaps between:
// 4 * (6 + 3 * ratio) + 3 modules, the wide elements `ratio` narrow ones.
TEST(BarcodeSymbol, WideBarRatioSetsTheWideElementsOfACodeThirtyNine) {
    for (const double ratio : {2.0, 2.5, 3.0}) {
        SCOPED_TRACE(ratio);
        const PreparedReport r = printed(
            titled(QStringLiteral("TfrxBarCodeView"), QStringLiteral("bcCode39"), QStringLiteral("AB"), 40,
                   20, QStringLiteral(R"(WideBarRatio="%1" ShowText="False")").arg(ratio)));
        const auto drawn = symbols(r.pages.at(0));
        ASSERT_EQ(drawn.size(), 1u);
        int narrow = 0, wide = 0;
        for (const double e : elements(*drawn[0])) {
            if (std::abs(e - 1) < 1e-9)
                ++narrow;
            else if (std::abs(e - ratio) < 1e-9)
                ++wide;
            else
                ADD_FAILURE() << "an element " << e << " modules wide";
        }
        // 4 characters of 3 wide and 6 narrow elements, 3 narrow gaps between them.
        EXPECT_EQ(wide, 4 * 3);
        EXPECT_EQ(narrow, 4 * 6 + 3);
        EXPECT_NEAR(drawn[0]->box.width(), (4 * (6 + 3 * ratio) + 3) * kPixel, 1e-6);
    }
}

// Zoom 2 sizes a Code 128 of "Okno" (79 modules) by itself: 79 * 2 pixels = 158 * 25.4 / 96 =
// 41.804 mm, though its box was drawn 20 mm wide; without AutoSize it fills the box instead.
TEST(BarcodeSymbol, ZoomScalesTheModulesOfASymbolThatSizesItsBox) {
    const struct {
        const char* more;
        double width;  // of the symbol's box, mm
        double module; // mm
    } cases[] = {
        {R"(Zoom="2")", 158 * kPixel, 2 * kPixel},
        {R"(Zoom="1")", 79 * kPixel, kPixel},
        {R"(Zoom="2" AutoSize="False")", 20, 20.0 / 79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more);
        const PreparedReport r =
            printed(titled(QStringLiteral("TfrxBarCodeView"), QStringLiteral("bcCode128"),
                           QStringLiteral("Okno"), 20, 15, QString::fromLatin1(c.more)));
        const auto drawn = symbols(r.pages.at(0));
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NEAR(drawn[0]->box.left(), 10, 1e-9);
        EXPECT_NEAR(drawn[0]->box.width(), c.width, 1e-6);
        EXPECT_NEAR(drawn[0]->module.width(), c.module, 1e-6);
        // The value stays centred under the bars.
        const PreparedText* text = findText(r.pages[0], QStringLiteral("Okno"));
        ASSERT_TRUE(text);
        EXPECT_NEAR(text->rect.center().x(), drawn[0]->box.center().x(), 1e-6);
    }
}

// DataMatrix of "181226-3": digit pairs 18, 12, 26, then "-" and "3", five codewords: the 12 x 12
// symbol (it holds 5). With a quiet zone of 2 modules it takes 16 modules of 4 pixels each:
// 64 * 25.4 / 96 = 16.933 mm square, its dark modules 2 modules (2.117 mm) in from every edge.
TEST(BarcodeSymbol, AMatrixTakesItsModuleSizeAndQuietZone) {
    const PreparedReport r =
        printed(titled(QStringLiteral("TfrxBarcode2DView"), QStringLiteral("bcCodeDataMatrix"),
                       QStringLiteral("181226-3"), 40, 40, QStringLiteral(R"(BarProperties.QuietZone="2")")));
    const auto drawn = symbols(r.pages.at(0));
    ASSERT_EQ(drawn.size(), 1u);
    const PreparedSymbol& y = *drawn[0];
    EXPECT_NEAR(y.box.width(), 64 * kPixel, 1e-6);
    EXPECT_NEAR(y.box.height(), 64 * kPixel, 1e-6);
    QRectF dark;
    for (const QRectF& bar : y.bars)
        dark = dark.isNull() ? y.barOnPage(bar) : dark.united(y.barOnPage(bar));
    EXPECT_NEAR(dark.left() - 10, 2 * 4 * kPixel, 1e-6);
    EXPECT_NEAR(dark.top() - 10, 2 * 4 * kPixel, 1e-6);
    EXPECT_NEAR(dark.width(), 12 * 4 * kPixel, 1e-6);
    EXPECT_NEAR(dark.height(), 12 * 4 * kPixel, 1e-6);

    // Painted at 10 pixels to the millimetre: the quiet zone is white, the solid left edge of the
    // finder pattern (its first module column, 2.117 mm in) is dark all the way down.
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPage(r.pages[0], painter, 10);
    }
    const int edge = int(std::lround((10 + 2.5 * 4 * kPixel) * 10)); // the middle of that column
    EXPECT_EQ(image.pixelColor(int((10 + 1 * 4 * kPixel) * 10), 150), QColor(Qt::white));
    for (const double down : {0.5, 3.5, 6.5, 9.5, 11.5})
        EXPECT_LT(image.pixelColor(edge, int(std::lround((10 + (2 + down) * 4 * kPixel) * 10))).lightness(),
                  64)
            << down;
}

// A sheet of 200 DataMatrix labels, two across. Values "181226-1" .. "181226-200": the longest,
// "181226-100" .. "181226-200", is 18 12 26 - 10 0: six codewords, a 14 x 14 symbol (it holds 8).
// A row of 14 modules has at most 7 dark runs, so a symbol at most 14 * 7 = 98 bars: saved as
// 4 doubles each, 98 * 32 = 3136 bytes, with the item's kind 1, box 32, module size 16, turn 2,
// colour 11 and count 4: 3202 bytes a label at most, and one item whatever its modules.
TEST(BarcodeSymbol, ADataMatrixLabelSheetHoldsOneItemPerLabel) {
    const QString cell =
        QStringLiteral(
            R"(<TfrxBarcode2DView Name="Code" Left="0" Top="0" Width="%1" Height="%1" BarType="bcCodeDataMatrix" Text="181226-[Line#]"/>)")
            .arg(units(20));
    const QByteArray xml = labels(
        QStringLiteral(
            R"(<TfrxMasterData Name="Label" Top="0" Height="%1" RowCount="200" Columns="2" ColumnWidth="%2">%3</TfrxMasterData>)")
            .arg(units(25), units(95), cell));
    QStringList notes;
    const PreparedReport r = printed(xml, &notes);
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
    std::size_t items = 0, drawn = 0;
    for (const PreparedPage& p : r.pages) {
        items += p.items.size();
        drawn += symbols(p).size();
    }
    EXPECT_EQ(drawn, 200u);
    EXPECT_EQ(items, 200u);
    // Each page: its size 16 and item count 4; the report: magic 4, version 2, page count 4.
    const qsizetype bytes = r.save().size();
    EXPECT_LE(bytes, 200 * 3202 + r.pageCount() * 20 + 10);
    EXPECT_EQ(PreparedReport::load(r.save()), r);
}

// Page files keep their symbols; the page files of earlier versions, with a barcode's bars as
// boxes, still load, and pages without a symbol stay readable by the program before.
TEST(BarcodeSymbol, PageFilesKeepSymbolsAndLoadTheirOlderBoxes) {
    PreparedReport r;
    r.pages.emplace_back();
    PreparedSymbol y;
    y.box = QRectF(10, 20, 30, 15);
    y.module = QSizeF(0.5, 0.25);
    y.rotation = 90;
    y.bars = {QRectF(0, 0, 1, 60), QRectF(3, 0, 2, 60)};
    r.pages[0].items.push_back(y);
    EXPECT_EQ(PreparedReport::load(r.save()), r);
    // The version after the magic (big-endian): 4 with a symbol, 3 (what the program before
    // reads) without one.
    EXPECT_EQ(r.save().mid(4, 2), QByteArray("\0\4", 2));
    PreparedReport plain;
    plain.pages.emplace_back();
    plain.pages[0].items.push_back(PreparedBox{QRectF(10, 10, 5, 5), QColor(Qt::black), QColor(), 0, 0});
    EXPECT_EQ(plain.save().mid(4, 2), QByteArray("\0\3", 2));
    EXPECT_EQ(PreparedReport::load(plain.save()), plain);

    // Version 3: one page of A4 with one bar as a box.
    QByteArray old;
    {
        QDataStream s(&old, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << quint32(0x524D5050) << quint16(3) << quint32(1) << QSizeF(210, 297) << quint32(1);
        s << quint8(4) << QRectF(10, 10, 0.5, 20) << QColor(Qt::black) << QColor() << 0.0 << 0.0;
    }
    const PreparedReport loaded = PreparedReport::load(old);
    ASSERT_EQ(loaded.pageCount(), 1);
    ASSERT_EQ(loaded.pages[0].items.size(), 1u);
    const auto* box = std::get_if<PreparedBox>(&loaded.pages[0].items[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rect, QRectF(10, 10, 0.5, 20));

    // A symbol whose bar count runs past the data is damaged, not a crash or a huge allocation.
    QByteArray cut = r.save();
    cut.chop(20);
    EXPECT_THROW(PreparedReport::load(cut), EReportError);
}

// The HTML export draws a symbol as one path of its bars; the turned symbol's bars lie on the page
// where barOnPage puts them: the bar 1 module wide at x 0 of a symbol turned 90 degrees, modules
// 0.5 wide and 0.25 high, in a box 30 x 15 at (10, 20): unturned it is x 0..0.5, y 0..15 in a
// 15 x 30 box; turned counter-clockwise, (x, y) -> (y, 15 - x): x 10..25, y 34.5..35 on the page.
TEST(BarcodeSymbol, ExportsDrawTheSymbolWhereItsBarsLie) {
    PreparedSymbol y;
    y.box = QRectF(10, 20, 30, 15);
    y.module = QSizeF(0.5, 0.25);
    y.rotation = 90;
    y.bars = {QRectF(0, 0, 1, 60)};
    const QRectF bar = y.barOnPage(y.bars[0]);
    EXPECT_NEAR(bar.left(), 10, 1e-9);
    EXPECT_NEAR(bar.right(), 25, 1e-9);
    EXPECT_NEAR(bar.top(), 34.5, 1e-9);
    EXPECT_NEAR(bar.bottom(), 35, 1e-9);
    PreparedReport r;
    r.pages.emplace_back();
    r.pages[0].items.push_back(y);
    const QString html = QString::fromUtf8(htmlOfReport(r, QStringLiteral("Этикетки")));
    EXPECT_EQ(html.count(QStringLiteral("<path ")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("M10 34.5h15v0.5h-15z"))) << html.toStdString();
    // The rendered page (PNG and TIFF go through it): dark inside the bar, white beside it.
    const QImage image = renderPage(r.pages[0], 254); // 10 pixels to the millimetre
    EXPECT_LT(image.pixelColor(175, 347).lightness(), 64);
    EXPECT_EQ(image.pixelColor(175, 340), QColor(Qt::white));
}
