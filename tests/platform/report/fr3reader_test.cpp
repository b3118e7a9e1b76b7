// Without these, an installation's template in the report engine's XML format would lose its page,
// put footers under the wrong data band, print totals of the wrong rows, or take the program down
// when the file is damaged instead of saying what is wrong with it.
#include "platform/report/fr3reader.h"
#include "platform/report/reportengine.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace report;

namespace {

// One millimetre in the format's units (pixels at 96 dpi): 96 / 25.4 = 3.7795...
QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

// A template of one page with the given bands (XML elements), A4 with 10 mm margins unless said.
QByteArray fr3(const QString& bands, const QString& page = {}, const QString& report = {}) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9" ScriptLanguage="PascalScript" %3>
  <Datasets><item DataSetName="rows"/></Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" %2>
%1
  </TfrxReportPage>
</TfrxReport>)")
        .arg(bands, page, report)
        .toUtf8();
}

QString memo(const QString& name, double x, double y, double w, double h, const QString& text,
             const QString& more = {}) {
    return QStringLiteral(
               R"(<TfrxMemoView Name="%1" Left="%2" Top="%3" Width="%4" Height="%5" Text="%6" %7/>)")
        .arg(name, units(x), units(y), units(w), units(h), text, more);
}

QString band(const QString& cls, const QString& name, double top, double height, const QString& objects,
             const QString& more = {}) {
    return QStringLiteral(R"(<%1 Name="%2" Top="%3" Height="%4" %6>%5</%1>)")
        .arg(cls, name, QString::number(top), units(height), objects, more);
}

std::vector<const PreparedText*> texts(const PreparedPage& page) {
    std::vector<const PreparedText*> out;
    for (const PreparedItem& item : page.items)
        if (const auto* t = std::get_if<PreparedText>(&item))
            out.push_back(t);
    return out;
}

const PreparedText* findText(const PreparedReport& r, const QString& text, int* pageOut = nullptr) {
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PreparedText* t : texts(r.pages[size_t(p)]))
            if (t->text == text) {
                if (pageOut)
                    *pageOut = p;
                return t;
            }
    return nullptr;
}

// Rows of one dataset "rows" with fields GRP and AMOUNT; expressions are field names or plain numbers.
class TableSource : public ReportDataSource {
public:
    std::vector<std::pair<QString, double>> rows;
    int current = 0;
    int rowCount(const QString& dataset) override { return dataset == u"rows" ? int(rows.size()) : 0; }
    void moveTo(const QString&, int row) override { current = row; }
    std::optional<QString> value(const QString& name) override {
        const QString n = name.trimmed();
        if (n == u"rows.\"GRP\"")
            return rows[size_t(current)].first;
        if (n == u"rows.\"AMOUNT\"")
            return QString::number(rows[size_t(current)].second);
        if (n == u"Title")
            return QStringLiteral("Отчет");
        return std::nullopt;
    }
};

TEST(Fr3Reader, ReadsThePageItsOrientationMarginsAndColumns) {
    const Fr3Reading r =
        readFr3Template(fr3({}, QStringLiteral(R"(Orientation="poLandscape" Columns="2" ColumnWidth="130")"))
                            .replace("LeftMargin=\"10\"", "LeftMargin=\"15\""),
                        QStringLiteral("offer"));
    // Landscape A4: the page is 297 wide and 210 high whatever order the sizes were written in.
    EXPECT_DOUBLE_EQ(r.report.page.width, 297);
    EXPECT_DOUBLE_EQ(r.report.page.height, 210);
    EXPECT_DOUBLE_EQ(r.report.page.left, 15);
    EXPECT_EQ(r.report.page.columns, 2);
    EXPECT_DOUBLE_EQ(r.report.page.columnWidth, 130);
    EXPECT_EQ(r.report.name, u"offer");
}

TEST(Fr3Reader, PutsBandsTogetherByTheirPlaceOnThePage) {
    // Written out of order on purpose: the order on the page (Top) decides, not the order in the file.
    const QString bands =
        band("TfrxReportSummary", "Summary1", 400, 6, {}) + band("TfrxFooter", "Footer1", 360, 5, {}) +
        band("TfrxReportTitle", "Title1", 10, 10, {}, R"(Child="Child1")") +
        band("TfrxChild", "Child1", 30, 4, {}) + band("TfrxHeader", "Header1", 60, 5, {}) +
        band("TfrxGroupHeader", "Group1", 80, 5, {}, R"(Condition="rows.&quot;GRP&quot;")") +
        band("TfrxMasterData", "Master1", 100, 6, {}, R"(DataSetName="rows")") +
        band("TfrxDetailData", "Detail1", 120, 4, {}, R"(DataSetName="items")") +
        band("TfrxFooter", "DetailFooter", 140, 4, {}) + band("TfrxGroupFooter", "GroupFooter1", 300, 5, {}) +
        band("TfrxPageHeader", "PageHeader1", 0, 7, {}, R"(PrintOnFirstPage="False")");
    const ReportTemplate t = readFr3Template(fr3(bands), QStringLiteral("spec")).report;
    ASSERT_EQ(t.bands.size(), 4u); // title, page header, master, summary
    EXPECT_EQ(t.bands[0].name, u"Title1");
    ASSERT_EQ(t.bands[0].bands.size(), 1u);
    EXPECT_EQ(t.bands[0].bands[0].name, u"Child1");
    EXPECT_EQ(t.bands[1].type, BandType::PageHeader);
    EXPECT_FALSE(t.bands[1].printOnFirstPage);
    const Band& master = t.bands[2];
    EXPECT_EQ(master.dataset, u"rows");
    ASSERT_EQ(master.headers.size(), 1u);
    EXPECT_EQ(master.headers[0].name, u"Header1");
    ASSERT_EQ(master.groups.size(), 1u);
    EXPECT_EQ(master.groups[0].condition, u"rows.\"GRP\"");
    ASSERT_EQ(master.groups[0].footers.size(), 1u);
    EXPECT_EQ(master.groups[0].footers[0].name, u"GroupFooter1");
    ASSERT_EQ(master.footers.size(), 1u);
    EXPECT_EQ(master.footers[0].name, u"Footer1");
    ASSERT_EQ(master.bands.size(), 1u);
    const Band& detail = master.bands[0];
    EXPECT_EQ(detail.dataset, u"items");
    ASSERT_EQ(detail.footers.size(), 1u);
    EXPECT_EQ(detail.footers[0].name, u"DetailFooter");
    EXPECT_EQ(t.bands[3].type, BandType::ReportSummary);
}

TEST(Fr3Reader, ReadsTheLooksOfATextObject) {
    const QString more = QStringLiteral(
        R"(Font.Name="Times New Roman" Font.Height="-16" Font.Style="5" Font.Color="255" Frame.Typ="9" )"
        R"(Frame.Width="2" Fill.BackColor="16711680" HAlign="haRight" VAlign="vaCenter" WordWrap="False" )"
        R"(Rotation="90" AutoWidth="True" StretchMode="smActualHeight" HideZeros="True" )"
        R"(DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" OnBeforePrint="Memo1OnBeforePrint")");
    const ReportTemplate t = readFr3Template(fr3(band("TfrxReportTitle", "Title1", 0, 20,
                                                      memo("Memo1", 5, 2, 40, 6, "Сумма: [Total]", more))),
                                             QStringLiteral("offer"))
                                 .report;
    const auto& o = std::get<TextObject>(t.bands.at(0).objects.at(0));
    EXPECT_EQ(o.name, u"Memo1");
    EXPECT_NEAR(o.x, 5, 1e-4);
    EXPECT_NEAR(o.w, 40, 1e-4);
    EXPECT_EQ(o.text, u"Сумма: [Total]");
    EXPECT_EQ(o.font.family, u"Times New Roman");
    EXPECT_DOUBLE_EQ(o.font.size, 12); // 16 pixels at 96 dpi = 16 * 72 / 96 points
    EXPECT_TRUE(o.font.bold);
    EXPECT_FALSE(o.font.italic);
    EXPECT_TRUE(o.font.underline);
    EXPECT_EQ(o.color, QColor(255, 0, 0));       // $0000FF is red in the format's BGR order
    EXPECT_EQ(o.fill, QColor(0, 0, 255));        // $FF0000 is blue
    EXPECT_EQ(o.frame, FrameLeft | FrameBottom); // 1 left + 8 bottom
    EXPECT_NEAR(o.frameWidth, 2 * 25.4 / 96, 1e-9);
    EXPECT_EQ(o.align, HAlign::Right);
    EXPECT_EQ(o.valign, VAlign::Center);
    EXPECT_FALSE(o.wrap);
    EXPECT_EQ(o.rotation, 90);
    EXPECT_TRUE(o.autoWidth);
    EXPECT_TRUE(o.stretch);
    EXPECT_TRUE(o.hideZeros);
    EXPECT_EQ(o.format.kind, DisplayFormat::Kind::Numeric);
    EXPECT_EQ(o.format.format, u"%2.2n");
    EXPECT_EQ(o.onBeforePrint, u"Memo1OnBeforePrint");
}

TEST(Fr3Reader, ReadsPicturesLinesShapesRichTextAndTheScript) {
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The picture's class name as a short string, then the picture.
    const QByteArray propData = (QByteArray("\x0BTPngObject") + png).toHex().toUpper();
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par World}";
    const QString objects =
        QStringLiteral(
            R"(<TfrxPictureView Name="Logo" Left="0" Top="0" Width="40" Height="20" DataField="LOGO" DataSetName="ds_logo"/>)") +
        QStringLiteral(
            R"(<TfrxPictureView Name="Stamp" Left="0" Top="0" Width="40" Height="20" Picture.PropData="%1"/>)")
            .arg(QString::fromLatin1(propData)) +
        QStringLiteral(
            R"(<TfrxLineView Name="Line1" Left="0" Top="%1" Width="%2" Height="0" Frame.Typ="4"/>)")
            .arg(units(10), units(50)) +
        QStringLiteral(
            R"(<TfrxShapeView Name="Box" Left="0" Top="0" Width="%1" Height="%1" Shape="skRectangle"/>)")
            .arg(units(10)) +
        QStringLiteral(
            R"(<TfrxShapeView Name="Ring" Left="0" Top="0" Width="%1" Height="%1" Shape="skEllipse"/>)")
            .arg(units(10)) +
        QStringLiteral(
            R"(<TfrxRichView Name="Rich1" Left="0" Top="0" Width="10" Height="10" RichEdit.PropData="%1"/>)")
            .arg(QString::fromLatin1(rtf.toHex())) +
        QStringLiteral(
            R"(<TfrxSysMemoView Name="PageNo" Left="0" Top="0" Width="10" Height="10" Text="[PAGE#]"/>)");
    const Fr3Reading r = readFr3Template(
        fr3(band("TfrxReportTitle", "Title1", 0, 30, objects), {},
            QStringLiteral(
                R"(ScriptText.Text="var X: Integer;&#13;&#10;begin&#13;&#10;end." OnStartReport="Start")")),
        QStringLiteral("offer"));
    const std::vector<ReportObject>& o = r.report.bands.at(0).objects;
    EXPECT_EQ(std::get<PictureObject>(o.at(0)).source, u"LOGO");
    EXPECT_EQ(std::get<PictureObject>(o.at(1)).image.pixelColor(1, 1), QColor(Qt::red));
    const auto& line = std::get<LineObject>(o.at(2));
    EXPECT_NEAR(line.x2 - line.x1, 50, 1e-4);
    EXPECT_NEAR(line.y2, 10, 1e-4);
    EXPECT_EQ(std::get<TextObject>(o.at(3)).frame, FrameAll);
    // The ellipse is drawn with 48 short lines, then the rich text and the page number follow.
    std::size_t i = 4;
    while (i < o.size() && std::holds_alternative<LineObject>(o[i]))
        ++i;
    EXPECT_EQ(i, 4u + 48u);
    EXPECT_EQ(std::get<TextObject>(o.at(i)).text, u"Привет\nWorld");
    EXPECT_EQ(std::get<TextObject>(o.at(i + 1)).text, u"[PAGE#]");
    EXPECT_EQ(r.report.script.text, u"var X: Integer;\nbegin\nend.");
    EXPECT_EQ(r.report.script.onStartReport, u"Start");
}

TEST(Fr3Reader, ADamagedTemplateIsRefusedWithAMessageNamingIt) {
    const struct {
        const char* what;
        QByteArray xml;
        const char* says;
    } cases[] = {
        {"not XML", QByteArray("<TfrxReport><TfrxReportPage"), "ошибка XML"},
        {"other root", QByteArray("<Report/>"), "корневой элемент"},
        {"empty", QByteArray(""), "пустой файл"},
        {"unknown band", fr3(R"(<TfrxStrangeBand Name="B1" Height="5"/>)"), "неизвестный бэнд"},
        {"margins wider than paper", fr3({}).replace("LeftMargin=\"10\"", "LeftMargin=\"250\""), "полей"},
        {"size not a number",
         fr3(band("TfrxReportTitle", "T", 0, 5, {}).replace("Height=", "Height=\"x\" H=")), "не число"},
        {"footer without data", fr3(band("TfrxFooter", "F1", 0, 5, {})), "подвал F1"},
        {"damaged picture",
         fr3(band("TfrxReportTitle", "T", 0, 5, R"(<TfrxPictureView Name="P1" Picture.PropData="0A0B0"/>)")),
         "рисунок «P1»"},
        {"group without condition", fr3(band("TfrxGroupHeader", "G1", 0, 5, {})), "условия"},
        {"other script language", fr3({}).replace("\"PascalScript\"", "\"C++Script\""), "C++Script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            readFr3Template(c.xml, QStringLiteral("offer"));
            ADD_FAILURE() << "read without complaint";
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Шаблон отчета «offer» не читается: ")))
                << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
        }
    }
}

// An object the program does not draw (a chart with its series inside) is left out and named;
// before, it made the whole template unreadable and the firm lost its layout.
TEST(Fr3Reader, AnObjectTheProgramDoesNotDrawIsNamedAndTheRestIsRead) {
    const Fr3Reading r = readFr3Template(
        fr3(band("TfrxReportTitle", "T", 0, 20,
                 memo("Before", 0, 0, 50, 5, "Материалы") +
                     R"(<TfrxChartView Name="Chart1" Left="0" Top="20" Width="200" Height="50">)"
                     R"(<TfrxSeriesItem ChartType="ctBar"/><TfrxMemoView Name="Inside"/></TfrxChartView>)" +
                     memo("After", 0, 10, 50, 5, "Итого"))),
        QStringLiteral("matlist"));
    const std::vector<ReportObject>& o = r.report.bands.at(0).objects;
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(std::get<TextObject>(o[0]).name, u"Before");
    EXPECT_EQ(std::get<TextObject>(o[1]).name, u"After");
    EXPECT_EQ(r.approximations, QStringList{QStringLiteral("объект Chart1 вида «TfrxChartView» не печатается")});
}

TEST(Fr3Engine, GroupsAggregatesAndPositionsToTheMillimetre) {
    const QString bands =
        band("TfrxReportTitle", "Title1", 0, 10, memo("T", 0, 0, 100, 10, "[Title]")) +
        band("TfrxGroupHeader", "GH", 20, 6, memo("G", 0, 0, 60, 6, "Группа [rows.&quot;GRP&quot;]"),
             R"(Condition="rows.&quot;GRP&quot;")") +
        band("TfrxMasterData", "Master1", 40, 5, memo("A", 20, 1, 30, 4, "[rows.&quot;AMOUNT&quot;]"),
             R"(DataSetName="rows")") +
        band("TfrxGroupFooter", "GF", 60, 6,
             memo("S", 0, 0, 190, 6,
                  "[SUM(rows.&quot;AMOUNT&quot;,Master1)] [COUNT(Master1)] "
                  "[MIN(rows.&quot;AMOUNT&quot;,Master1)] "
                  "[MAX(rows.&quot;AMOUNT&quot;,Master1)] [AVG(rows.&quot;AMOUNT&quot;,Master1)]")) +
        band("TfrxReportSummary", "Sum1", 80, 6,
             memo("Total", 0, 0, 190, 6, "Итого [SUM(rows.&quot;AMOUNT&quot;, Master1)]"));
    const ReportTemplate t = readFr3Template(fr3(bands), QStringLiteral("spec")).report;
    TableSource data;
    data.rows = {{"A", 10}, {"A", 30}, {"B", 5}};
    const PreparedReport r = prepareReport(t, data);
    ASSERT_EQ(r.pageCount(), 1);
    // Group A: 10 + 30 = 40 over 2 rows, min 10, max 30, average 20; group B: 5 over 1 row.
    const PreparedText* a = findText(r, QStringLiteral("40 2 10 30 20"));
    const PreparedText* b = findText(r, QStringLiteral("5 1 5 5 5"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // The whole report: 10 + 30 + 5 = 45.
    ASSERT_TRUE(findText(r, QStringLiteral("Итого 45")));
    // Top margin 10, title 10, group header A 6, two rows of 5: A's footer at 10 + 10 + 6 + 10 = 36;
    // then B's header 6 and one row 5: B's footer at 36 + 6 + 6 + 5 = 53.
    EXPECT_NEAR(a->rect.top(), 36, 1e-3);
    EXPECT_NEAR(b->rect.top(), 53, 1e-3);
    // The row's amount: left margin 10 + 20 on the band; second row of A at 10 + 10 + 6 + 5 + 1 = 32.
    const PreparedText* thirty = findText(r, QStringLiteral("30"));
    ASSERT_TRUE(thirty);
    EXPECT_NEAR(thirty->rect.left(), 30, 1e-3);
    EXPECT_NEAR(thirty->rect.top(), 32, 1e-3);
    EXPECT_TRUE(findText(r, QStringLiteral("Группа B")));
}

TEST(Fr3Engine, PageBreaksHeadersFootersAndColumns) {
    // A page 100 mm high with 10 mm margins: 80 mm for bands; the page footer takes 10 of them.
    const auto shortPage = [](QByteArray xml) {
        return xml.replace("PaperHeight=\"297\"", "PaperHeight=\"100\"");
    };
    const QString bands =
        band("TfrxPageHeader", "PH", 0, 10, memo("H", 0, 0, 50, 10, "Стр. [Page#] из [TotalPages#]"),
             R"(PrintOnFirstPage="False")") +
        band("TfrxHeader", "Head", 10, 5, memo("HD", 0, 0, 50, 5, "Шапка"), R"(ReprintOnNewPage="True")") +
        band("TfrxMasterData", "Master1", 20, 20, memo("R", 0, 0, 50, 20, "[Line#]"),
             R"(DataSetName="rows")") +
        band("TfrxPageFooter", "PF", 90, 10, memo("F", 0, 0, 50, 10, "Подвал"), R"(PrintOnLastPage="False")");
    const ReportTemplate t = readFr3Template(shortPage(fr3(bands)), QStringLiteral("spec")).report;
    TableSource data;
    data.rows.assign(5, {"A", 1});
    const PreparedReport r = prepareReport(t, data);
    // Page 1: header 5 + three rows of 20 = 65 of 70; page 2 (page header 10): header 5 + two rows.
    ASSERT_EQ(r.pageCount(), 2);
    int page3 = -1, page4 = -1;
    ASSERT_TRUE(findText(r, QStringLiteral("3"), &page3));
    ASSERT_TRUE(findText(r, QStringLiteral("4"), &page4));
    EXPECT_EQ(page3, 0);
    EXPECT_EQ(page4, 1);
    // No page header on the first page, none of the page footer on the last.
    EXPECT_FALSE(findText(r, QStringLiteral("Стр. 1 из 2")));
    EXPECT_TRUE(findText(r, QStringLiteral("Стр. 2 из 2")));
    int footerPage = -1;
    ASSERT_TRUE(findText(r, QStringLiteral("Подвал"), &footerPage));
    EXPECT_EQ(footerPage, 0);
    int heads = 0;
    for (const PreparedPage& p : r.pages)
        for (const PreparedText* t2 : texts(p))
            heads += t2->text == u"Шапка";
    EXPECT_EQ(heads, 2); // printed again on the second page

    // Two columns 90 mm wide: the fourth row goes to the right column of the first page.
    const ReportTemplate c =
        readFr3Template(shortPage(fr3(band("TfrxMasterData", "Master1", 20, 20,
                                           memo("R", 0, 0, 50, 20, "[Line#]"), R"(DataSetName="rows")"),
                                      QStringLiteral(R"(Columns="2" ColumnWidth="90")"))),
                        QStringLiteral("labels"))
            .report;
    const PreparedReport rc = prepareReport(c, data);
    ASSERT_EQ(rc.pageCount(), 1);
    const PreparedText* fourth = findText(rc, QStringLiteral("5"));
    ASSERT_TRUE(fourth);
    // Rows 1..4 fill the left column (4 x 20 = 80); row 5 starts the right one at 10 + 90.
    EXPECT_NEAR(fourth->rect.left(), 100, 1e-3);
    EXPECT_NEAR(fourth->rect.top(), 10, 1e-3);
}

TEST(Fr3Engine, TheTitleComesAboveThePageHeaderUnlessTheTemplateSaysOtherwise) {
    const QString bands =
        band("TfrxReportTitle", "Title1", 0, 15, memo("T", 0, 0, 50, 15, "Заголовок")) +
        band("TfrxPageHeader", "PH", 20, 8, memo("H", 0, 0, 50, 8, "Шапка страницы")) +
        band("TfrxMasterData", "M", 40, 5, memo("R", 0, 0, 50, 5, "[Line#]"), R"(DataSetName="rows")");
    const struct {
        const char* page;
        double title, header, row;
    } cases[] = {
        // Margin 10: the title 15 first, the header 8 under it, the row under both at 33.
        {"", 10, 25, 33},
        // The header first at 10, the title at 18, the row again at 33.
        {R"(TitleBeforeHeader="False")", 18, 10, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const ReportTemplate t =
            readFr3Template(fr3(bands, QString::fromUtf8(c.page)), QStringLiteral("offer")).report;
        TableSource data;
        data.rows = {{"A", 1}};
        const PreparedReport r = prepareReport(t, data);
        ASSERT_EQ(r.pageCount(), 1);
        ASSERT_TRUE(findText(r, QStringLiteral("Заголовок")));
        EXPECT_NEAR(findText(r, QStringLiteral("Заголовок"))->rect.top(), c.title, 1e-3);
        EXPECT_NEAR(findText(r, QStringLiteral("Шапка страницы"))->rect.top(), c.header, 1e-3);
        EXPECT_NEAR(findText(r, QStringLiteral("1"))->rect.top(), c.row, 1e-3);
    }
}

TEST(Fr3Engine, DisplayFormatsShowValuesAsTheTemplateAsks) {
    const struct {
        DisplayFormat::Kind kind;
        const char* format;
        const char* value;
        const char* shown;
    } cases[] = {
        {DisplayFormat::Kind::Numeric, "%2.2n", "1234.5", "1 234,50"},
        {DisplayFormat::Kind::Numeric, "%2.2f", "-0.125", "-0,13"},
        {DisplayFormat::Kind::Numeric, "%g", "12.50", "12,5"},
        {DisplayFormat::Kind::Numeric, "%d шт.", "7", "7 шт."},
        {DisplayFormat::Kind::Numeric, "%2.2n", "текст", "текст"},
        {DisplayFormat::Kind::DateTime, "dd.mm.yyyy", "2026-12-18", "18.12.2026"},
        {DisplayFormat::Kind::DateTime, "d.m.yy hh:nn", "05.03.2026", "5.3.26 00:00"},
        {DisplayFormat::Kind::Boolean, "Нет,Да", "True", "Да"},
        {DisplayFormat::Kind::Boolean, "Нет,Да", "0", "Нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        DisplayFormat f;
        f.kind = c.kind;
        f.format = QString::fromUtf8(c.format);
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), f), QString::fromUtf8(c.shown));
    }
}

// Before, month and day names printed in English on Russian paper, FormatFloat's "#,##0.00" left
// the number as it came and "%2.2m" printed no currency.
TEST(Fr3Engine, DisplayFormatsFollowTheProgramsLanguage) {
    const struct {
        DisplayFormat::Kind kind;
        const char* format;
        const char* value;
        const char* shown;
    } cases[] = {
        // 17.12.2025 is a Wednesday; a month beside the day number is in the genitive.
        {DisplayFormat::Kind::DateTime, "d mmmm yyyy", "2025-12-17", "17 декабря 2025"},
        {DisplayFormat::Kind::DateTime, "dddd, dd.mm.yyyy", "17.12.2025", "среда, 17.12.2025"},
        {DisplayFormat::Kind::DateTime, "mmmm yyyy", "17.12.2025", "Декабрь 2025"},
        {DisplayFormat::Kind::DateTime, "ddd d mmm", "17.12.2025", "Ср 17 дек"},
        {DisplayFormat::Kind::DateTime, "dddddd", "17.12.2025", "17 декабря 2025 г."},
        // Thousands three digits apart, two decimals always.
        {DisplayFormat::Kind::Numeric, "#,##0.00", "1234.5", "1 234,50"},
        {DisplayFormat::Kind::Numeric, "#,##0.00 'грн.'", "1234567.891", "1 234 567,89 грн."},
        // -2.25 to one decimal: the half goes away from zero, -2.3.
        {DisplayFormat::Kind::Numeric, "0.0", "-2.25", "-2,3"},
        {DisplayFormat::Kind::Numeric, "%2.2m", "1234.5", "1 234,50 ₽"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        DisplayFormat f;
        f.kind = c.kind;
        f.format = QString::fromUtf8(c.format);
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), f).toStdString(), std::string(c.shown));
    }
}

} // namespace
