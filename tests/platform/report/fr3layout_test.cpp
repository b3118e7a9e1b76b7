// Without these, a firm's memo set to stretch kept its drawn height and cut its other lines off,
// the objects under it stayed where they were drawn (under the grown text), and justified text
// printed flush left.
#include "platform/report/fr3reader.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportrenderer.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace report;

namespace {

QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

// One A4 page with 10 mm margins around the bands given.
QByteArray fr3(const QString& bands) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9" ScriptLanguage="PascalScript">
<TfrxReportPage Name="Page" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">%1</TfrxReportPage>
</TfrxReport>)")
        .arg(bands)
        .toUtf8();
}

// A text of Font.Height 13 pixels: 13 * 25.4 / 96 = 3.44 mm a line at the least.
QString memo(const QString& name, double x, double y, double w, double h, const QString& text,
             const QString& more = {}) {
    return QStringLiteral(R"(<TfrxMemoView Name="%1" Left="%2" Top="%3" Width="%4" Height="%5" )"
                          R"(Font.Name="Arial" Font.Height="-13" Text="%6" %7/>)")
        .arg(name, units(x), units(y), units(w), units(h), text, more);
}

const PreparedText* findText(const PreparedReport& r, const QString& text) {
    for (const PreparedPage& p : r.pages)
        for (const PreparedItem& item : p.items)
            if (const auto* t = std::get_if<PreparedText>(&item); t && t->text == text)
                return t;
    return nullptr;
}

// A row of a stretched band: a memo of three lines that stretches to its text, one beside it that
// reaches the band's bottom, and under them objects that move down (always, only when under the
// grown memo) or stay (never).
TEST(Fr3Stretch, AMemoOfThreeLinesGrowsAndTheObjectsUnderItMoveDown) {
    const QString objects =
        memo("Lines", 0, 0, 60, 4.5, "Первая&#13;&#10;Вторая&#13;&#10;Третья", R"(StretchMode="smActualHeight")") +
        memo("Side", 70, 0, 40, 6, "Сбоку", R"(StretchMode="smMaxHeight")") +
        memo("Under", 0, 6, 60, 4.5, "Под текстом") +
        memo("Aside", 70, 7, 40, 4.5, "Рядом", R"(ShiftMode="smWhenOverlapped")") +
        memo("Far", 120, 6, 30, 4.5, "Далеко", R"(ShiftMode="smAlways")") +
        memo("Fixed", 160, 6, 25, 4.5, "На месте", R"(ShiftMode="smDontShift")");
    const QString bands =
        QStringLiteral(R"(<TfrxMasterData Name="Row" Top="0" Height="%1" RowCount="1" Stretched="True">%2</TfrxMasterData>)"
                       R"(<TfrxReportSummary Name="End" Top="200" Height="%3">%4</TfrxReportSummary>)")
            .arg(units(12), objects, units(5), memo("EndText", 0, 0, 60, 5, "Конец"));
    MapDataSource data;
    const PreparedReport r = prepareReport(readFr3Template(fr3(bands), QStringLiteral("spec")).report, data);
    const PreparedText* lines = findText(r, QStringLiteral("Первая\nВторая\nТретья"));
    ASSERT_TRUE(lines);
    // The row starts at the top margin, 10 mm, 10 mm from the page's left edge.
    EXPECT_NEAR(lines->rect.top(), 10, 1e-3);
    // Three lines of at least 3.44 mm each: 10.32 mm and more, against the 4.5 drawn.
    const double height = lines->rect.height();
    EXPECT_GT(height, 3 * 3.44);
    EXPECT_LT(height, 3 * 3.44 * 2);
    const double grown = height - 4.5;
    const struct {
        const char* text;
        double top;
    } expected[] = {
        {"Под текстом", 10 + 6 + grown}, // under the memo: down by what it grew
        {"Далеко", 10 + 6 + grown},      // always: down wherever it stands across
        {"Рядом", 10 + 7},               // only under a grown object: the one over it did not grow
        {"На месте", 10 + 6},            // never
        // The row reaches the bottom of the moved text: 6 + grown + 4.5 = the memo's height + 6.
        {"Конец", 10 + height + 6},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const PreparedText* t = findText(r, QString::fromUtf8(e.text));
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->rect.top(), e.top, 1e-3);
    }
    // The memo set to the band's height reaches the row's bottom: the memo's height + 6.
    const PreparedText* side = findText(r, QStringLiteral("Сбоку"));
    ASSERT_TRUE(side);
    EXPECT_NEAR(side->rect.height(), height + 6, 1e-3);
}

// The right end of the ink of each text line in the box (pixels), top to bottom.
std::vector<int> lineEnds(const QImage& image, const QRect& box) {
    std::vector<int> ends;
    bool inLine = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int right = -1;
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                right = x;
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            ends.push_back(right);
        ends.back() = std::max(ends.back(), right);
        inLine = true;
    }
    return ends;
}

// A justified paragraph: its lines reach both sides of the box, its last line stays on the left,
// where the same text flush left ends wherever its words end.
TEST(Fr3Justify, JustifiedLinesReachTheRightSideButTheLastLine) {
    const QString text = QStringLiteral("аа аа аа аа аа аа аа ааааааааааааааааааааааа");
    const QString bands =
        QStringLiteral(R"(<TfrxReportTitle Name="Title" Top="0" Height="%1">%2%3</TfrxReportTitle>)")
            .arg(units(60), memo("Left", 0, 0, 60, 20, text),
                 memo("Block", 0, 30, 60, 20, text, R"(HAlign="haBlock")"));
    MapDataSource data;
    const PreparedReport r = prepareReport(readFr3Template(fr3(bands), QStringLiteral("spec")).report, data);
    ASSERT_EQ(r.pageCount(), 1);
    // Painted as stored in prepared pages. 254 dots to the inch: 10 pixels to the millimetre. The
    // boxes run from 10 to 70 mm across, the text inside 0.5 mm from each side: to 69.5 mm, pixel 695.
    const QImage page = renderPage(PreparedReport::load(r.save()).pages.at(0), 254);
    const std::vector<int> left = lineEnds(page, QRect(100, 100, 600, 200));
    const std::vector<int> block = lineEnds(page, QRect(100, 400, 600, 200));
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(block.size(), 2u);
    // Seven short words take about half the width; the long word does not fit after them.
    EXPECT_LT(left[0], 600);
    EXPECT_GE(block[0], 695 - 10); // within a millimetre of the right side
    EXPECT_LE(block[0], 700);
    EXPECT_NEAR(block[1], left[1], 2); // the last line as flush left
}

} // namespace
