// Before, a firm's own templates in the report engine's XML format lost what their designer drew:
// fields written with their dataset's name printed empty where the print hands its rows through its
// value handler, a data band's columns printed one label under another, a text handed to a report
// variable in quotes kept them, conditional highlights printed plain, a band naming a dataset the
// print does not have printed nothing without a word, and an offer template that converts with
// DSVALKURS got figures converted already, so it converted them twice.
#include "platform/report/reportengine.h"
#include "platform/script/pascalengine.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scriptlibrary.h"
#include "support/reporttexts.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace reports;

namespace {

namespace pas = script::pascal;

// Millimetres in the format's units (96 to the inch).
QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 6);
}

const report::PreparedText* find(const report::PreparedReport& r, const QString& text) {
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item); t && t->text == text)
                return t;
    return nullptr;
}

void expectAt(const report::PreparedReport& r, const QString& text, double left, double top) {
    SCOPED_TRACE(text.toStdString());
    const report::PreparedText* t = find(r, text);
    ASSERT_TRUE(t) << "not printed";
    EXPECT_NEAR(t->rect.left(), left, 0.01);
    EXPECT_NEAR(t->rect.top(), top, 0.01);
}

// A template of one page (margins 5 mm) around the bands given, with the script given.
QByteArray fr3(const QString& bands, const QString& script = QString()) {
    QString s = script;
    s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\n', QStringLiteral("&#10;"));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<TfrxReport Version=\"4.9.72\" ScriptLanguage=\"PascalScript\" ScriptText.Text=\"%1\">\n"
               "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"5\" "
               "RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">\n%2\n</TfrxReportPage>\n</TfrxReport>\n")
        .arg(s, bands)
        .toUtf8();
}

QString memo(const QString& name, double leftMm, double topMm, const QString& text,
             const QString& more = QString()) {
    QString t = text;
    t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
    t.replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"));
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" "
                          "Font.Name=\"Arial\" Font.Height=\"-13\" Font.Style=\"0\" %6 Text=\"%7\"/>")
        .arg(name, units(leftMm), units(topMm), units(55), units(5), more, t);
}

class Fr3FirmTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.reportsFolder = dir.file(QStringLiteral("REPORTS"));
        library.paths().setWorkFolders({dir.path()});
    }

    void install(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(folders.reportsFolder);
        QFile f(QDir(folders.reportsFolder).filePath(name + QStringLiteral(".fr3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    report::PreparedReport print(const QString& name, report::ReportDataSource& data) {
        TReportsF centre(folders);
        centre.setNotice([this](const QString& m) { told.push_back(m); });
        centre.setTemplateScriptSetup([this](pas::Engine& engine) -> std::shared_ptr<void> {
            library.registerFunctions(engine);
            engine.setDecimalSeparator(u',');
            return {};
        });
        return centre.Prepare(name, data);
    }

    QString toldText() const {
        QStringList all;
        for (const QString& m : told)
            all << m;
        return all.join(u'\n');
    }

    testsupport::TempFolder dir;
    ReportFolders folders;
    ScriptLibrary library;
    std::vector<QString> told;
};

// Labels three across on 63 x 38 mm stock with 2 mm between the columns, their fields written with
// the dataset's name as the designer drags them in; the print hands its rows through its handler.
TEST_F(Fr3FirmTemplatesTest, LabelsThreeAcrossReadThePrintsOwnRows) {
    install(QStringLiteral("labels"),
            fr3(QStringLiteral("<TfrxMasterData Name=\"Labels\" Top=\"100\" Height=\"%1\" DataSetName=\"labels\" "
                               "Columns=\"3\" ColumnWidth=\"%2\" ColumnGap=\"%3\">%4%5</TfrxMasterData>"
                               "<TfrxReportSummary Name=\"Sum\" Top=\"400\" Height=\"%6\">%7</TfrxReportSummary>")
                    .arg(units(38), units(63), units(2),
                         memo(QStringLiteral("Profile"), 0, 0, QStringLiteral("[labels.\"PROFILE\"]")),
                         memo(QStringLiteral("Length"), 0, 5, QStringLiteral("[<labels.\"LENGTH\">] мм")),
                         units(10), memo(QStringLiteral("Count"), 0, 0, QStringLiteral("Всего: [COUNT(Labels)]")))));
    HandlerDataSource data;
    data.setRowCount(QStringLiteral("labels"), 7);
    data.setHandler([&data](const QString& name) -> std::optional<QString> {
        const int row = data.currentRow(QStringLiteral("labels"));
        if (name.compare(QStringLiteral("PROFILE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("P%1").arg(row + 1);
        if (name.compare(QStringLiteral("LENGTH"), Qt::CaseInsensitive) == 0)
            return QString::number(1000 + row);
        return std::nullopt;
    });
    const report::PreparedReport r = print(QStringLiteral("labels"), data);
    EXPECT_TRUE(told.empty()) << toldText().toStdString();
    ASSERT_EQ(r.pageCount(), 1);
    // Label i stands in column i mod 3 at 5 + 65 * column (63 wide and 2 apart) and in line i div 3
    // at 5 + 38 * line: P1 (5, 5), P2 (70, 5), P3 (135, 5), P4 (5, 43), P7 (5, 81).
    expectAt(r, QStringLiteral("P1"), 5, 5);
    expectAt(r, QStringLiteral("P2"), 70, 5);
    expectAt(r, QStringLiteral("P3"), 135, 5);
    expectAt(r, QStringLiteral("P4"), 5, 43);
    expectAt(r, QStringLiteral("P6"), 135, 43);
    expectAt(r, QStringLiteral("P7"), 5, 81);
    // Its length 5 mm below: 1000 + 6 for the seventh.
    expectAt(r, QStringLiteral("1006 мм"), 5, 86);
    // The summary under the last line of labels (81 + 38), every label counted.
    expectAt(r, QStringLiteral("Всего: 7"), 5, 119);
}

// A label's detail rows print under it in its own column, and the next label's column starts level
// with it.
TEST_F(Fr3FirmTemplatesTest, DetailRowsPrintInTheirLabelsColumn) {
    install(QStringLiteral("labels"),
            fr3(QStringLiteral("<TfrxMasterData Name=\"Labels\" Top=\"100\" Height=\"%1\" DataSetName=\"labels\" "
                               "Columns=\"2\" ColumnWidth=\"%2\" ColumnGap=\"%3\">%4</TfrxMasterData>"
                               "<TfrxDetailData Name=\"Lines\" Top=\"200\" Height=\"%5\" DataSetName=\"lines\">%6"
                               "</TfrxDetailData>"
                               "<TfrxFooter Name=\"LinesEnd\" Top=\"300\" Height=\"%5\">%8</TfrxFooter>"
                               "<TfrxReportSummary Name=\"Sum\" Top=\"400\" Height=\"%5\">%7</TfrxReportSummary>")
                    .arg(units(10), units(90), units(10), memo(QStringLiteral("MemoName"), 0, 0, QStringLiteral("[NAME]")),
                         units(5), memo(QStringLiteral("MemoLine"), 0, 0, QStringLiteral("[LINE]")),
                         memo(QStringLiteral("End"), 0, 0, QStringLiteral("Конец")),
                         memo(QStringLiteral("MemoCount"), 0, 0, QStringLiteral("[NAME]: строк [COUNT(Lines)]")))));
    HandlerDataSource data;
    data.setRowCount(QStringLiteral("labels"), 2);
    data.setRowCount(QStringLiteral("lines"), 2);
    data.setHandler([&data](const QString& name) -> std::optional<QString> {
        const int label = data.currentRow(QStringLiteral("labels")) + 1;
        if (name.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("P%1").arg(label);
        if (name.compare(QStringLiteral("LINE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("P%1-%2").arg(label).arg(data.currentRow(QStringLiteral("lines")) + 1);
        return std::nullopt;
    });
    const report::PreparedReport r = print(QStringLiteral("labels"), data);
    EXPECT_TRUE(told.empty()) << toldText().toStdString();
    // Columns 100 apart (90 wide, 10 between): the first at 5, the second at 105. Each label 10 high
    // with two lines of 5 under it, 15 and 20, and their footer at 25; the line of labels ends at
    // 30, where the summary is.
    expectAt(r, QStringLiteral("P1"), 5, 5);
    expectAt(r, QStringLiteral("P1-1"), 5, 15);
    expectAt(r, QStringLiteral("P1-2"), 5, 20);
    expectAt(r, QStringLiteral("P2"), 105, 5);
    expectAt(r, QStringLiteral("P2-1"), 105, 15);
    expectAt(r, QStringLiteral("P2-2"), 105, 20);
    expectAt(r, QStringLiteral("P1: строк 2"), 5, 25);
    expectAt(r, QStringLiteral("P2: строк 2"), 105, 25);
    expectAt(r, QStringLiteral("Конец"), 5, 30);
}

// The profile requisition's fields named with their dataset read the handler at the group's row.
TEST_F(Fr3FirmTemplatesTest, RequisitionFieldsNamedWithTheirDatasetReadTheHandler) {
    install(QStringLiteral("ProfReq"),
            fr3(QStringLiteral("<TfrxMasterData Name=\"Groups\" Top=\"100\" Height=\"%1\" DataSetName=\"profreq_u1\">"
                               "%2</TfrxMasterData>")
                    .arg(units(10), memo(QStringLiteral("Orders"), 0, 0,
                                         QStringLiteral("Заказы: [profreq_u1.\"NoOffers\"]")))));
    HandlerDataSource data;
    data.setRowCount(QStringLiteral("profreq_u1"), 2);
    data.setHandler([&data](const QString& name) -> std::optional<QString> {
        if (name.compare(QStringLiteral("NoOffers"), Qt::CaseInsensitive) == 0)
            return data.currentRow(QStringLiteral("profreq_u1")) == 0 ? QStringLiteral("15, 16")
                                                                       : QStringLiteral("17");
        return std::nullopt;
    });
    const report::PreparedReport r = print(QStringLiteral("ProfReq"), data);
    expectAt(r, QStringLiteral("Заказы: 15, 16"), 5, 5);
    expectAt(r, QStringLiteral("Заказы: 17"), 5, 15);
}

// A material list with a chart the program does not draw: the firm's layout prints without the
// chart, and the user is told which object was left out; before, the built-in list printed.
TEST_F(Fr3FirmTemplatesTest, AnObjectTheProgramDoesNotDrawLeavesTheRestOfTheTemplate) {
    install(QStringLiteral("calculation"),
            fr3(QStringLiteral("<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"%1\">%2"
                               "<TfrxChartView Name=\"Chart1\" Left=\"0\" Top=\"%3\" Width=\"%4\" Height=\"%5\">"
                               "<TfrxSeriesItem ChartType=\"ctPie\"/></TfrxChartView></TfrxReportTitle>"
                               "<TfrxMasterData Name=\"Rows\" Top=\"100\" Height=\"%6\" "
                               "DataSetName=\"calculation_u1\">%7</TfrxMasterData>")
                    .arg(units(30), memo(QStringLiteral("Caption"), 0, 0, QStringLiteral("Материалы фирмы")),
                         units(6), units(100), units(20), units(5),
                         memo(QStringLiteral("Name"), 0, 0, QStringLiteral("[c51]")))));
    HandlerDataSource data;
    data.setRowCount(QStringLiteral("calculation_u1"), 2);
    data.setHandler([&data](const QString& name) -> std::optional<QString> {
        if (name.compare(QStringLiteral("c51"), Qt::CaseInsensitive) == 0)
            return data.currentRow(QStringLiteral("calculation_u1")) == 0 ? QStringLiteral("Профиль рамы")
                                                                         : QStringLiteral("Уплотнитель");
        return std::nullopt;
    });
    const report::PreparedReport r = print(QStringLiteral("calculation"), data);
    // Top margin 5; the title 30 high, so the rows at 35 and 40.
    expectAt(r, QStringLiteral("Материалы фирмы"), 5, 5);
    expectAt(r, QStringLiteral("Профиль рамы"), 5, 35);
    expectAt(r, QStringLiteral("Уплотнитель"), 5, 40);
    ASSERT_EQ(told.size(), 1u) << toldText().toStdString();
    EXPECT_TRUE(told.front().contains(QStringLiteral("объект Chart1 вида «TfrxChartView» не печатается")))
        << told.front().toStdString();
    EXPECT_FALSE(told.front().contains(QStringLiteral("встроенный"))) << told.front().toStdString();
}

// A negative quantity red and bold, in the older form (attributes of the text) and in the newer one
// (an element inside it, with a fill); a positive one as drawn.
TEST_F(Fr3FirmTemplatesTest, HighlightsOfBothFormsApplyWhereTheirConditionHolds) {
    const QString condition = QStringLiteral("Value &lt; 0");
    const struct {
        const char* form;
        QString attributes, inside;
        QColor fill;
    } cases[] = {
        {"attributes",
         QStringLiteral("Highlight.Font.Color=\"255\" Highlight.Font.Style=\"1\" Highlight.Condition=\"%1\"")
             .arg(condition),
         QString(), QColor()},
        {"element", QString(),
         QStringLiteral("<TfrxHighlight Font.Color=\"255\" Font.Style=\"1\" Fill.BackColor=\"65535\" "
                        "Condition=\"%1\"/>")
             .arg(condition),
         QColor(255, 255, 0)},
        {"list of elements", QString(),
         QStringLiteral("<Highlights><item Font.Color=\"255\" Font.Style=\"1\" Fill.BackColor=\"65535\" "
                        "Condition=\"%1\"/></Highlights>")
             .arg(condition),
         QColor(255, 255, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        told.clear();
        QString text = memo(QStringLiteral("MemoQty"), 0, 0, QStringLiteral("[QTY]"), c.attributes);
        if (!c.inside.isEmpty())
            text.replace(QStringLiteral("/>"), QStringLiteral(">") + c.inside + QStringLiteral("</TfrxMemoView>"));
        install(QStringLiteral("Panes"),
                fr3(QStringLiteral("<TfrxMasterData Name=\"Rows\" Top=\"100\" Height=\"%1\" "
                                   "DataSetName=\"panes_u1\">%2</TfrxMasterData>")
                        .arg(units(6), text)));
        HandlerDataSource data;
        data.setRowCount(QStringLiteral("panes_u1"), 2);
        data.setHandler([&data](const QString& name) -> std::optional<QString> {
            if (name.compare(QStringLiteral("QTY"), Qt::CaseInsensitive) == 0)
                return data.currentRow(QStringLiteral("panes_u1")) == 0 ? QStringLiteral("-3")
                                                                         : QStringLiteral("7");
            return std::nullopt;
        });
        const report::PreparedReport r = print(QStringLiteral("Panes"), data);
        EXPECT_TRUE(told.empty()) << toldText().toStdString();
        const report::PreparedText* negative = find(r, QStringLiteral("-3"));
        const report::PreparedText* positive = find(r, QStringLiteral("7"));
        ASSERT_TRUE(negative && positive);
        // Font.Color 255 is $0000FF: red in the format's BGR order; 65535 ($00FFFF) is yellow.
        EXPECT_EQ(negative->color, QColor(255, 0, 0));
        EXPECT_TRUE(negative->font.bold);
        EXPECT_EQ(negative->fill, c.fill);
        EXPECT_EQ(positive->color, QColor(0, 0, 0));
        EXPECT_FALSE(positive->font.bold);
        EXPECT_FALSE(positive->fill.isValid());
    }
}

// The format's manual has scripts hand texts to report variables in quotes, as the variable's value
// is an expression; the quotes are the expression's, not the text's.
TEST_F(Fr3FirmTemplatesTest, TextHandedToAReportVariableInQuotesPrintsWithoutThem) {
    install(QStringLiteral("Panes"),
            fr3(QStringLiteral("<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"%1\">%2%3%4</TfrxReportTitle>")
                    .arg(units(20),
                         memo(QStringLiteral("Words"), 0, 0, QStringLiteral("Сумма прописью: [SumPropis]")),
                         memo(QStringLiteral("Count"), 0, 6, QStringLiteral("Позиций: [N]")),
                         memo(QStringLiteral("Name"), 0, 12, QStringLiteral("Заказчик: [Cust]"))),
                QStringLiteral("var s: string;\nbegin\n  s := 'Пятьдесят три тысячи гривен';\n"
                               "  Report.Variables['SumPropis'] := '''' + s + '''';\n"
                               "  Report.Variables['N'] := 5;\n"
                               "  Report.Variables['Cust'] := '''' + 'Иванов и ''''сын''''' + '''';\nend.")));
    HandlerDataSource data;
    const report::PreparedReport r = print(QStringLiteral("Panes"), data);
    EXPECT_TRUE(told.empty()) << toldText().toStdString();
    EXPECT_TRUE(find(r, QStringLiteral("Сумма прописью: Пятьдесят три тысячи гривен")));
    EXPECT_TRUE(find(r, QStringLiteral("Позиций: 5")));
    // The value 'Иванов и ''сын''' is one literal: its doubled quotes are one quote each.
    EXPECT_TRUE(find(r, QStringLiteral("Заказчик: Иванов и 'сын'"))) << allTexts(r).size();
}

// A band that names a dataset the print does not have: the user is told which, once, and the rest
// of the template prints.
TEST_F(Fr3FirmTemplatesTest, BandOnADatasetThePrintDoesNotHaveIsTold) {
    install(QStringLiteral("offer"),
            fr3(QStringLiteral("<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"%1\">%2</TfrxReportTitle>"
                               "<TfrxMasterData Name=\"Rows\" Top=\"100\" Height=\"%1\" DataSetName=\"offer_u9\">"
                               "%3</TfrxMasterData>"
                               "<TfrxMasterData Name=\"Table\" Top=\"200\" Height=\"%1\" DataSetName=\"offer_u1\">"
                               "%4</TfrxMasterData>")
                    .arg(units(10), memo(QStringLiteral("Caption"), 0, 0, QStringLiteral("Предложение")),
                         memo(QStringLiteral("Row"), 0, 0, QStringLiteral("[c1]")),
                         memo(QStringLiteral("Item"), 0, 0, QStringLiteral("[c1]")))));
    HandlerDataSource data;
    for (int i = 0; i < 2; ++i) {
        const report::PreparedReport r = print(QStringLiteral("offer"), data);
        EXPECT_TRUE(find(r, QStringLiteral("Предложение")));
    }
    // offer_u1 is the offer's own table, even without rows: only offer_u9 is told.
    ASSERT_EQ(told.size(), 2u); // one centre per print, each tells once
    EXPECT_TRUE(told[0].contains(QStringLiteral("Rows «offer_u9»"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("«offer»"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("offer_u1"))) << told[0].toStdString();
}

// The offer at a rate of 40 "Разделить": the template gets the total of the base currency and the
// rate as a multiplier, and converts itself; the program's own template converts the same way.
TEST_F(Fr3FirmTemplatesTest, OfferTemplatesConvertTheBaseTotalThemselves) {
    QLocale::setDefault(QLocale::c());
    ReportVariables vars;
    ReportVariableInputs in;
    in.CfgBaseCurrency = 2; // hryvnia
    in.currency.DSVALStr = QStringLiteral("€");
    in.currency.DKurs = 40;
    in.currency.DMultKurs = 0;
    in.currency.Kurs = 1;
    in.currency.MultKurs = 1;
    vars.SetReportVariables(true, in);
    vars.add(QStringLiteral("Total"), QStringLiteral("1363.42"));
    const OfferValueLists lists(10);
    HandlerDataSource data;
    data.setHandler([&](const QString& name) {
        return offerGetValue(vars, lists, data.currentRow(QStringLiteral("offer_u1")), name);
    });
    install(QStringLiteral("offer"),
            fr3(QStringLiteral("<TfrxReportSummary Name=\"Totals\" Top=\"100\" Height=\"%1\">%2%3%4</TfrxReportSummary>")
                    .arg(units(20), memo(QStringLiteral("Base"), 0, 0, QStringLiteral("[Total] [VC]")),
                         memo(QStringLiteral("Euro"), 0, 6, QStringLiteral("[Total * DSVALKURS] [DSVALSTR]"),
                              QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\" "
                                             "DisplayFormat.DecimalSeparator=\".\"")),
                         memo(QStringLiteral("Rate"), 0, 12, QStringLiteral("[CurrencyLine]")))));
    const report::PreparedReport own = print(QStringLiteral("offer"), data);
    EXPECT_TRUE(told.empty()) << toldText().toStdString();
    // 1363.42 / 40 = 34.0855 -> 34.09; the rate prints as typed, with its direction.
    EXPECT_TRUE(find(own, QStringLiteral("1363.42 грн."))) << allTexts(own).size();
    EXPECT_TRUE(find(own, QStringLiteral("34.09 €")));
    EXPECT_TRUE(find(own, QStringLiteral("Валюта предложения: €, курс 40 (деление)")));

    QFile::remove(QDir(folders.reportsFolder).filePath(QStringLiteral("offer.fr3")));
    const report::PreparedReport builtIn = print(QStringLiteral("offer"), data);
    EXPECT_TRUE(find(builtIn, QStringLiteral("Итого: 34.09 €")));
    EXPECT_TRUE(find(builtIn, QStringLiteral("Валюта предложения: €, курс 40 (деление)")));
    QLocale::setDefault(QLocale::system());
}

} // namespace
