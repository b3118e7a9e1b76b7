// Without these, a template could print values in the wrong place or on the wrong page, a stored page
// set could come back different (or crash the program when damaged), and PDF/PNG could silently be empty.
#include "platform/report/preparedreport.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexports.h"
#include "platform/report/reportrenderer.h"
#include "platform/report/reporttemplate.h"
#include "support/tempdb.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace report;

namespace {

class ReportTest : public ::testing::Test {};

const char* kTemplate = R"({
  "format": "ramoset-report", "version": 1, "name": "sample",
  "page": {"width": 100, "height": 80, "margins": [5, 5, 5, 5]},
  "bands": [
    {"type": "pageHeader", "height": 6, "objects": [
      {"type": "text", "x": 0, "y": 0, "w": 60, "h": 6, "text": "Стр. [Page#] из [TotalPages#]"}]},
    {"type": "reportTitle", "height": 12, "objects": [
      {"type": "text", "x": 0, "y": 0, "w": 90, "h": 6, "text": "Заказчик: [CustName]", "font": {"size": 12, "bold": true}},
      {"type": "picture", "x": 70, "y": 0, "w": 20, "h": 10, "source": "LOGO", "keepAspect": false},
      {"type": "line", "x1": 0, "y1": 11, "x2": 90, "y2": 11, "width": 0.5}]},
    {"type": "data", "dataset": "rows", "height": 8, "objects": [
      {"type": "text", "x": 0, "y": 0, "w": 40, "h": 8, "text": "[c1]", "frame": true}],
     "bands": [{"type": "data", "dataset": "sub", "height": 4, "objects": [
       {"type": "text", "x": 10, "y": 0, "w": 30, "h": 4, "text": "-[c2]"}]}]},
    {"type": "reportSummary", "height": 6, "objects": [
      {"type": "text", "x": 0, "y": 0, "w": 90, "h": 6, "text": "Итого: [Total]", "align": "right"}]},
    {"type": "pageFooter", "height": 5, "objects": [
      {"type": "line", "x1": 0, "y1": 0, "x2": 90, "y2": 0}]}
  ]})";

// Rows that say which row they are on, as the program's row handlers do.
class RowSource : public MapDataSource {
public:
    int rows = 3;
    int subRows = 0;
    int stopAfter = -1;
    int current = -1;
    int currentSub = -1;
    int printed = 0;

    int rowCount(const QString& dataset) override { return dataset == u"rows" ? rows : subRows; }
    void moveTo(const QString& dataset, int row) override {
        if (dataset == u"rows") {
            current = row;
            ++printed;
        } else {
            currentSub = row;
        }
    }
    std::optional<QString> value(const QString& name) override {
        if (name == u"c1")
            return QStringLiteral("строка %1").arg(current + 1);
        if (name == u"c2")
            return QStringLiteral("%1.%2").arg(current + 1).arg(currentSub + 1);
        return MapDataSource::value(name);
    }
    bool stopRequested() override { return stopAfter >= 0 && printed >= stopAfter; }
};

std::vector<QString> texts(const PreparedPage& page) {
    std::vector<QString> out;
    for (const PreparedItem& item : page.items)
        if (const auto* t = std::get_if<PreparedText>(&item))
            out.push_back(t->text);
    return out;
}

const PreparedText* findText(const PreparedReport& r, const QString& text, int* page = nullptr) {
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PreparedItem& item : r.pages[size_t(p)].items)
            if (const auto* t = std::get_if<PreparedText>(&item); t && t->text == text) {
                if (page)
                    *page = p;
                return t;
            }
    return nullptr;
}

// Share of pixels in a rectangle that are clearly not white.
double inkShare(const QImage& image, const QRect& r) {
    int ink = 0;
    int all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (qGray(image.pixel(x, y)) < 160)
                ++ink;
    return all ? double(ink) / all : 0;
}

QImage solid(QColor c) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

} // namespace

TEST(ReportTemplate, JsonRoundTripKeepsEveryObject) {
    const ReportTemplate t = ReportTemplate::fromJson(kTemplate);
    ASSERT_EQ(t.bands.size(), 5u);
    EXPECT_EQ(t.bands[2].bands.size(), 1u);
    const ReportTemplate again = ReportTemplate::fromJson(t.toJson());
    EXPECT_EQ(again.toJson(), t.toJson());
    EXPECT_EQ(again.page, t.page);
    const auto& title = again.bands[1];
    ASSERT_EQ(title.objects.size(), 3u);
    const auto& text = std::get<TextObject>(title.objects[0]);
    EXPECT_TRUE(text.font.bold);
    EXPECT_DOUBLE_EQ(text.font.size, 12);
    EXPECT_FALSE(std::get<PictureObject>(title.objects[1]).keepAspect);
    EXPECT_DOUBLE_EQ(std::get<LineObject>(title.objects[2]).width, 0.5);
}

TEST(ReportTemplate, LandscapeSwapsThePageSides) {
    const ReportTemplate t = ReportTemplate::fromJson(
        R"({"format":"ramoset-report","version":1,"page":{"width":210,"height":297,"orientation":"landscape"},"bands":[]})");
    EXPECT_DOUBLE_EQ(t.page.width, 297);
    EXPECT_DOUBLE_EQ(t.page.height, 210);
}

TEST(ReportTemplate, DamagedTemplatesAreRefusedWithAMessage) {
    const char* cases[] = {
        "not json at all",
        R"({"format":"something else","bands":[]})",
        R"({"format":"ramoset-report","version":99,"bands":[]})",
        R"({"format":"ramoset-report","bands":[{"type":"data","height":5}]})",
        R"({"format":"ramoset-report","bands":[{"type":"child","height":-5}]})",
        R"({"format":"ramoset-report","bands":[{"type":"band of no kind","height":5}]})",
        R"({"format":"ramoset-report","bands":[{"type":"child","height":5,"objects":[{"type":"circle"}]}]})",
        R"({"format":"ramoset-report","bands":[{"type":"child","height":5,"objects":[{"type":"text","x":"a"}]}]})",
        R"({"format":"ramoset-report","bands":[{"type":"child","height":5,"objects":[{"type":"line","color":"nocolour"}]}]})",
        R"({"format":"ramoset-report","page":{"width":100,"height":100,"margins":[60,0,60,0]},"bands":[]})",
        R"({"format":"ramoset-report","page":{"width":0,"height":100},"bands":[]})",
        R"({"format":"ramoset-report","bands":[{"type":"child","height":5,"bands":[{"type":"child","height":1}]}]})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        try {
            ReportTemplate::fromJson(c);
            ADD_FAILURE() << "accepted";
        } catch (const EReportError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(ReportVariablesInText, BracketsAreReplacedAndOtherBracketsKept) {
    MapDataSource data;
    data.setValue(QStringLiteral("CustName"), QStringLiteral("Иванов"));
    data.setValue(QStringLiteral("N"), QStringLiteral("7"));
    const auto lookup = [&](const QString& n) { return data.value(n); };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Заказчик: [CustName]", "Заказчик: Иванов"},
        {"[custname]/[CUSTNAME]", "Иванов/Иванов"},
        {"[ N ]", "7"},
        {"[Unknown]x", "x"},
        {"[]", "[]"},
        {"[[N]", "[7"},
        {"a[N", "a[N"},
        {"[N][N]", "77"},
        {"[line\nbreak]", "[line\nbreak]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(substituteVariables(QString::fromUtf8(c.in), lookup), QString::fromUtf8(c.out));
    }
}

TEST_F(ReportTest, DataBandsPrintEveryRowWithItsNestedRows) {
    RowSource data;
    data.rows = 2;
    data.subRows = 2;
    data.setValue(QStringLiteral("CustName"), QStringLiteral("Иванов"));
    data.setValue(QStringLiteral("Total"), QStringLiteral("100,00"));
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    ASSERT_EQ(r.pageCount(), 1);
    const std::vector<QString> expected{"Стр. 1 из 1",  "Заказчик: Иванов", "строка 1", "-1.1",
                                        "-1.2",         "строка 2",         "-2.1",     "-2.2",
                                        "Итого: 100,00"};
    EXPECT_EQ(texts(r.pages[0]), expected);
    // Positions: the title starts below the page header, rows follow each other.
    const PreparedText* row1 = findText(r, QStringLiteral("строка 1"));
    const PreparedText* sub = findText(r, QStringLiteral("-1.1"));
    ASSERT_TRUE(row1 && sub);
    EXPECT_DOUBLE_EQ(row1->rect.top(), 5 + 6 + 12);
    EXPECT_DOUBLE_EQ(sub->rect.top(), row1->rect.top() + 8);
    EXPECT_DOUBLE_EQ(sub->rect.left(), 5 + 10);
    EXPECT_TRUE(row1->frame == FrameAll);
}

// Before, a section heading was printed over a section without rows: the combined waybill showed
// "Анкеры и пластины" with nothing under it.
TEST_F(ReportTest, ASectionHeadingIsLeftOutWhenItsDatasetHasNoRows) {
    const QByteArray json = R"({"format": "ramoset-report", "version": 1, "name": "t",
      "page": {"width": 100, "height": 100, "margins": [5, 5, 5, 5]},
      "bands": [
        {"type": "child", "dataset": "rows", "height": 5, "objects": [
          {"type": "text", "x": 0, "y": 0, "w": 90, "h": 5, "text": "Профили"}]},
        {"type": "data", "dataset": "rows", "height": 5, "objects": [
          {"type": "text", "x": 0, "y": 0, "w": 90, "h": 5, "text": "[c1]"}]},
        {"type": "child", "height": 5, "objects": [
          {"type": "text", "x": 0, "y": 0, "w": 90, "h": 5, "text": "Подпись"}]}
      ]})";
    const ReportTemplate t = ReportTemplate::fromJson(json);
    EXPECT_EQ(ReportTemplate::fromJson(t.toJson()).bands[0].dataset, QStringLiteral("rows"));
    struct Case {
        int rows;
        std::vector<QString> expected;
    };
    const Case cases[] = {{0, {"Подпись"}}, {1, {"Профили", "строка 1", "Подпись"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        RowSource data;
        data.rows = c.rows;
        const PreparedReport r = prepareReport(t, data);
        ASSERT_EQ(r.pageCount(), 1);
        EXPECT_EQ(texts(r.pages[0]), c.expected);
    }
}

TEST_F(ReportTest, RowsThatDoNotFitGoOnTheNextPageWithHeaderAndFooter) {
    RowSource data;
    // Page 1 has room for 5 rows below header and title, page 2 for 7; the summary goes to page 3.
    data.rows = 12;
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    ASSERT_EQ(r.pageCount(), 3);
    int page = -1;
    ASSERT_TRUE(findText(r, QStringLiteral("строка 5"), &page));
    EXPECT_EQ(page, 0);
    const PreparedText* fourth = findText(r, QStringLiteral("строка 6"), &page);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(page, 1);
    EXPECT_DOUBLE_EQ(fourth->rect.top(), 5 + 6); // straight under the page header
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(texts(r.pages[size_t(p)]).front(), QStringLiteral("Стр. %1 из 3").arg(p + 1));
        // The footer line sits on the bottom margin of every page.
        const auto& last = r.pages[size_t(p)].items.back();
        ASSERT_TRUE(std::holds_alternative<PreparedLine>(last));
        EXPECT_DOUBLE_EQ(std::get<PreparedLine>(last).p1.y(), 80 - 5 - 5);
    }
    EXPECT_TRUE(findText(r, QStringLiteral("Итого: "), &page));
    EXPECT_EQ(page, 2);
}

TEST_F(ReportTest, StopRequestEndsTheReportAfterThatRow) {
    RowSource data;
    data.rows = 5;
    data.stopAfter = 2;
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    EXPECT_TRUE(findText(r, QStringLiteral("строка 2")));
    EXPECT_FALSE(findText(r, QStringLiteral("строка 3")));
    EXPECT_FALSE(findText(r, QStringLiteral("Итого: ")));
}

TEST_F(ReportTest, BlankTemplatePreparesNoPages) {
    ReportTemplate t = ReportTemplate::fromJson(kTemplate);
    t.clear();
    MapDataSource data;
    EXPECT_TRUE(prepareReport(t, data).isEmpty());
}

TEST_F(ReportTest, RenderedPageShowsPictureLineAndTextWhereTheTemplatePutsThem) {
    RowSource data;
    data.rows = 1;
    data.setValue(QStringLiteral("CustName"), QStringLiteral("Иванов Иван Иванович"));
    data.setPicture(QStringLiteral("logo"), solid(QColor(200, 0, 0)));
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    const QImage image = renderPage(r.pages[0], 254); // 10 pixels per millimetre
    ASSERT_EQ(image.size(), QSize(1000, 800));
    // Picture: page x 75..95, y 11..21 mm (margin 5 + header 6), stretched.
    const QRgb red = image.pixel(850, 160);
    EXPECT_NEAR(qRed(red), 200, 8);
    EXPECT_LT(qGreen(red), 10);
    EXPECT_EQ(image.pixel(740, 160), qRgb(255, 255, 255)); // just left of the picture
    // Line 0.5 mm thick at y = 11 + 11 = 22 mm from x 5 to 95 mm.
    EXPECT_GT(inkShare(image, QRect(100, 219, 700, 2)), 0.95);
    EXPECT_LT(inkShare(image, QRect(100, 225, 700, 3)), 0.01);
    // Title text is somewhere in its box, and nothing is printed right of it on that line.
    EXPECT_GT(inkShare(image, QRect(50, 110, 600, 60)), 0.03);
    // Frame of the row box: left border at x = 5 mm.
    EXPECT_GT(inkShare(image, QRect(49, 240, 3, 70)), 0.6);
}

TEST_F(ReportTest, SavedPagesLoadBackAndRenderTheSamePicture) {
    RowSource data;
    data.rows = 5;
    data.setValue(QStringLiteral("CustName"), QStringLiteral("ООО \"Окна\""));
    data.setPicture(QStringLiteral("LOGO"), solid(Qt::blue));
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    const QByteArray bytes = r.save();
    const PreparedReport back = PreparedReport::load(bytes);
    ASSERT_EQ(back.pageCount(), r.pageCount());
    EXPECT_EQ(back.save(), bytes);
    for (int p = 0; p < r.pageCount(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(renderPage(back.pages[size_t(p)], 96), renderPage(r.pages[size_t(p)], 96));
    }
}

TEST_F(ReportTest, DamagedPageDataIsRefusedNotCrashed) {
    RowSource data;
    data.setPicture(QStringLiteral("LOGO"), solid(Qt::blue));
    const QByteArray bytes = prepareReport(ReportTemplate::fromJson(kTemplate), data).save();
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(11), bytes.size() / 3, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(PreparedReport::load(bytes.left(cut)), EReportError);
    }
    QByteArray wrongMagic = bytes;
    wrongMagic[0] = 'X';
    EXPECT_THROW(PreparedReport::load(wrongMagic), EReportError);
    // A huge page count in a short file must fail on the data, not allocate for it.
    QByteArray hugeCount = bytes;
    hugeCount[6] = char(0x7f);
    EXPECT_THROW(PreparedReport::load(hugeCount), EReportError);
}

TEST_F(ReportTest, AppendedReportsKeepTheirPagesInOrder) {
    RowSource a;
    a.setValue(QStringLiteral("CustName"), QStringLiteral("A"));
    RowSource b;
    b.rows = 6;
    b.setValue(QStringLiteral("CustName"), QStringLiteral("B"));
    const ReportTemplate t = ReportTemplate::fromJson(kTemplate);
    PreparedReport all;
    all.append(prepareReport(t, a));
    all.append(prepareReport(t, b));
    ASSERT_EQ(all.pageCount(), 3);
    int page = -1;
    ASSERT_TRUE(findText(all, QStringLiteral("Заказчик: B"), &page));
    EXPECT_EQ(page, 1);
}

TEST_F(ReportTest, PdfHasOnePagePerPreparedPage) {
    testsupport::TempFolder dir;
    RowSource data;
    data.rows = 12;
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    const QString name = dir.file(QStringLiteral("отчет.pdf"));
    exportPdf(r, name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 3);
    EXPECT_THROW(exportPdf(r, dir.file(QStringLiteral("no/such/folder/x.pdf"))), EReportError);
    EXPECT_THROW(exportPdf(PreparedReport{}, dir.file(QStringLiteral("empty.pdf"))), EReportError);
}

TEST_F(ReportTest, PdfTextReadsBackThroughAnOutsideReader) {
    // Without it a PDF could count its pages right and still hold no text a reader finds: glyphs
    // drawn as shapes or Cyrillic lost in the encoding.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    testsupport::TempFolder dir;
    RowSource data;
    data.rows = 7;
    data.setValue(QStringLiteral("CustName"), QStringLiteral("Иванов"));
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    const QString name = dir.file(QStringLiteral("отчет.pdf"));
    exportPdf(r, name);
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), name, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected : {"Заказчик: Иванов", "строка 1", "строка 7", "Стр. 1 из 2", "Стр. 2 из 2"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    EXPECT_EQ(text.count(u'\f'), 2); // one form feed per page
}

TEST_F(ReportTest, PngExportWritesOneFilePerPage) {
    testsupport::TempFolder dir;
    RowSource data;
    data.rows = 7;
    const PreparedReport r = prepareReport(ReportTemplate::fromJson(kTemplate), data);
    ASSERT_EQ(r.pageCount(), 2);
    const QStringList names = exportPng(r, dir.file(QStringLiteral("page.png")), 96);
    ASSERT_EQ(names,
              (QStringList{dir.file(QStringLiteral("page.png")), dir.file(QStringLiteral("page_2.png"))}));
    QImage second(names[1]);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.convertToFormat(QImage::Format_ARGB32_Premultiplied), renderPage(r.pages[1], 96));
}

// Before, a long text in a fixed row ran into the next row (and into the PDF's text over it): a
// stretched band grows to hold its wrapped texts, its table cells grow with it, and the next
// band starts below it; a short text keeps the band's own height.
TEST_F(ReportTest, StretchedBandGrowsToItsWrappedTextAndPushesTheNextBandDown) {
    const char* json = R"({
      "format": "ramoset-report", "version": 1, "name": "stretch",
      "page": {"width": 100, "height": 200, "margins": [5, 5, 5, 5]},
      "bands": [
        {"type": "data", "dataset": "rows", "height": 5, "stretch": true, "objects": [
          {"type": "text", "x": 0, "y": 0, "w": 20, "h": 5, "text": "[c1]", "frame": true, "font": {"size": 8}},
          {"type": "text", "x": 20, "y": 0, "w": 20, "h": 5, "text": "№", "frame": true, "font": {"size": 8}},
          {"type": "text", "x": 40, "y": 0, "w": 20, "h": 2, "text": "метка", "font": {"size": 4}}]}
      ]})";
    const ReportTemplate t = ReportTemplate::fromJson(json);
    EXPECT_TRUE(t.bands[0].stretch);
    EXPECT_TRUE(ReportTemplate::fromJson(t.toJson()).bands[0].stretch);
    struct Source : MapDataSource {
        int row = 0;
        int rowCount(const QString&) override { return 2; }
        void moveTo(const QString&, int r) override { row = r; }
        std::optional<QString> value(const QString& name) override {
            if (name != u"c1")
                return std::nullopt;
            return row == 0 ? QStringLiteral("коротко")
                            : QStringLiteral("длинное описание изделия, которое не помещается в одну строку ячейки");
        }
    } data;
    const PreparedReport r = prepareReport(t, data);
    ASSERT_EQ(r.pageCount(), 1);
    std::vector<const PreparedText*> cells;
    for (const PreparedItem& item : r.pages[0].items)
        if (const auto* p = std::get_if<PreparedText>(&item))
            cells.push_back(p);
    ASSERT_EQ(cells.size(), 6u);
    // Row 1: one line of 8 pt fits the 5 mm band.
    EXPECT_DOUBLE_EQ(cells[0]->rect.height(), 5);
    EXPECT_DOUBLE_EQ(cells[1]->rect.height(), 5);
    // Row 2 starts below row 1 (5 + 5 mm) and its text needs several lines of about 3.3 mm
    // (8 pt x 0.3528 mm/pt x line spacing): more than 5 mm.
    const QRectF& longCell = cells[3]->rect;
    EXPECT_DOUBLE_EQ(longCell.top(), 10);
    EXPECT_GT(longCell.height(), 5);
    EXPECT_GE(longCell.height(), wrappedTextHeight(cells[3]->text, FontSpec{QStringLiteral("DejaVu Sans"), 8}, 20));
    // The other framed cell of the row grows with it; the small label that does not reach the
    // band's bottom keeps its height.
    EXPECT_DOUBLE_EQ(cells[4]->rect.height(), longCell.height());
    EXPECT_DOUBLE_EQ(cells[5]->rect.height(), 2);
}

namespace {

// The page count and first page size of a TIFF, read by walking its directories as a reader does.
struct TiffFacts {
    int pages = 0;
    quint32 width = 0, height = 0, compression = 0;
};
TiffFacts readTiff(const QByteArray& t) {
    TiffFacts f;
    if (t.left(4) != QByteArray("II*\0", 4))
        return f;
    quint32 at = qFromLittleEndian<quint32>(t.constData() + 4);
    while (at != 0 && at + 2 <= quint32(t.size())) {
        const quint16 n = qFromLittleEndian<quint16>(t.constData() + at);
        for (int e = 0; e < n && f.pages == 0; ++e) {
            const char* p = t.constData() + at + 2 + 12 * e;
            const quint16 tag = qFromLittleEndian<quint16>(p);
            const quint32 value = qFromLittleEndian<quint32>(p + 8);
            if (tag == 256)
                f.width = value;
            if (tag == 257)
                f.height = value;
            if (tag == 259)
                f.compression = value & 0xFFFF;
        }
        ++f.pages;
        at = qFromLittleEndian<quint32>(t.constData() + at + 2 + 12 * n);
    }
    return f;
}

} // namespace

// Without these, a report could only leave the program as PDF or pictures: the customer who wants
// a page in his mail program's body, or an archive that takes multi-page TIFF, got nothing.
TEST_F(ReportTest, HtmlKeepsTheTextsAndPicturesOfEveryPage) {
    PreparedReport r;
    for (int p = 0; p < 2; ++p) {
        PreparedPage page;
        PreparedText t;
        t.rect = QRectF(10, 20, 80, 6);
        t.text = QStringLiteral("Заказ № %1 <Иванов & сын>").arg(p + 1);
        t.font.bold = true;
        page.items.push_back(t);
        page.items.push_back(PreparedImage{QRectF(0, 0, 40, 20), solid(Qt::red), true});
        page.items.push_back(PreparedLine{QPointF(0, 30), QPointF(100, 30), 0.5, Qt::black});
        r.pages.push_back(page);
    }
    const QString html = QString::fromUtf8(htmlOfReport(r, QStringLiteral("Накладная")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Накладная</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Заказ № 1 &lt;Иванов &amp; сын&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Заказ № 2 &lt;Иванов &amp; сын&gt;")));
    EXPECT_EQ(html.count(QStringLiteral("class=\"p\"")), 2);
    EXPECT_EQ(html.count(QStringLiteral("data:image/png;base64,")), 2);
    EXPECT_EQ(html.count(QStringLiteral("<line ")), 2);
    // The text box where the page has it: 10 mm from the left, 20 mm from the top.
    EXPECT_TRUE(html.contains(QStringLiteral("left:10.00mm;top:20.00mm;width:80.00mm;height:6.00mm")));
    EXPECT_THROW(htmlOfReport(PreparedReport{}, QString()), EReportError);
}

TEST_F(ReportTest, TiffHoldsOnePageImagePerPage) {
    PreparedReport r;
    for (int p = 0; p < 3; ++p) {
        PreparedPage page;
        page.size = QSizeF(100, 50);
        page.items.push_back(PreparedLine{QPointF(10, 10), QPointF(90, 10), 0.5, Qt::black});
        r.pages.push_back(page);
    }
    const QByteArray t = tiffOfReport(r, 127);
    const TiffFacts f = readTiff(t);
    EXPECT_EQ(f.pages, 3);
    // 100 mm at 127 dpi = 100 / 25.4 × 127 = 500 pixels; 50 mm = 250.
    EXPECT_EQ(f.width, 500u);
    EXPECT_EQ(f.height, 250u);
    EXPECT_EQ(f.compression, 8u); // deflate
    // A page of white with one line compresses far below its 500 × 250 × 3 = 375000 raw bytes.
    EXPECT_LT(t.size(), 375000 / 10);
    testsupport::TempFolder dir;
    const QString file = dir.file(QStringLiteral("r.tif"));
    exportTiff(r, file, 127);
    EXPECT_EQ(QFileInfo(file).size(), t.size());
    EXPECT_THROW(exportTiff(r, dir.file(QStringLiteral("missing/r.tif"))), EReportError);
}
