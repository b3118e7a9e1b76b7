// Without these, the preview could show the wrong page, zoom without bound, or fail to export silently.
#include "platform/report/reportengine.h"
#include "reports/reportcentre.h"
#include "platform/workbook/workbook.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/reportdesignerwindow.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reports;

namespace {

report::PreparedReport threePages() {
    report::PreparedReport r;
    for (int i = 0; i < 3; ++i) {
        report::PreparedPage p;
        p.size = QSizeF(100, 50);
        p.items.push_back(report::PreparedLine{QPointF(10, 10), QPointF(90, 10), 0.5, Qt::black});
        r.pages.push_back(p);
    }
    return r;
}

} // namespace

TEST(ReportPreviewTest, PagesAndZoomStayInRangeAndExportsReportFailures) {
    testsupport::TempFolder dir;
    ReportPreview preview(threePages());
    QStringList errors;
    preview.errorSink = [&](const QString& m) { errors << m; };
    preview.showPage(7);
    EXPECT_EQ(preview.currentPage(), 2);
    preview.showPage(-1);
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setZoom(100);
    EXPECT_DOUBLE_EQ(preview.zoom(), 4.0);

    EXPECT_TRUE(preview.exportPdfTo(dir.file(QStringLiteral("a.pdf"))));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a.pdf"))).size() > 0);
    EXPECT_TRUE(preview.exportPngTo(dir.file(QStringLiteral("a.png"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("a_3.png"))));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(preview.exportPdfTo(dir.file(QStringLiteral("missing/a.pdf"))));
    EXPECT_EQ(errors.size(), 1);

    EXPECT_TRUE(preview.savePagesTo(dir.file(QStringLiteral("a.rmp"))));
    ReportPreview other(report::PreparedReport{});
    other.errorSink = [&](const QString& m) { errors << m; };
    EXPECT_TRUE(other.loadPagesFrom(dir.file(QStringLiteral("a.rmp"))));
    EXPECT_EQ(other.pages(), preview.pages());
    EXPECT_FALSE(other.loadPagesFrom(dir.file(QStringLiteral("a.pdf"))));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(other.pages(), preview.pages()); // a failed load keeps what was shown
}

namespace {
report::PreparedReport textPages() {
    report::PreparedReport r;
    for (int i = 0; i < 2; ++i) {
        report::PreparedPage p;
        report::PreparedText a;
        a.rect = QRectF(50, 10, 40, 5);
        a.text = QStringLiteral("Итого страница %1").arg(i + 1);
        report::PreparedText b;
        b.rect = QRectF(10, 10.1, 30, 5);
        b.text = QStringLiteral("=Сумма");
        report::PreparedText c;
        c.rect = QRectF(10, 30, 30, 5);
        c.text = QStringLiteral("Подпись");
        p.items = {a, b, c};
        r.pages.push_back(p);
    }
    return r;
}
} // namespace

// Find goes from hit to hit across pages and wraps; a text nowhere in the report says so.
TEST(ReportPreviewTest, FindWalksTheHitsAcrossPagesAndWraps) {
    ReportPreview preview(textPages());
    const std::vector<std::pair<int, int>> expected{{0, 0}, {1, 0}, {0, 0}};
    for (const auto& [page, item] : expected) {
        ASSERT_TRUE(preview.findNext(QStringLiteral("итого")));
        EXPECT_EQ(preview.currentPage(), page);
        EXPECT_EQ(preview.found().item, item);
    }
    EXPECT_FALSE(preview.findNext(QStringLiteral("нет такого")));
}

// Only the report editor changes printed texts, and only the text under the pointer.
TEST(ReportPreviewTest, TextsChangeOnlyWhenEditingIsAllowed) {
    ReportPreview preview(textPages());
    EXPECT_FALSE(preview.editTextAt(QPointF(12, 32), QStringLiteral("Главный инженер")));
    preview.setEditable(true);
    EXPECT_FALSE(preview.editTextAt(QPointF(100, 100), QStringLiteral("Главный инженер")));
    ASSERT_TRUE(preview.editTextAt(QPointF(12, 32), QStringLiteral("Главный инженер")));
    EXPECT_EQ(std::get<report::PreparedText>(preview.pages().pages[0].items[2]).text, QStringLiteral("Главный инженер"));
    EXPECT_EQ(std::get<report::PreparedText>(preview.pages().pages[1].items[2]).text, QStringLiteral("Подпись"));
}

// The workbook has a sheet per page, texts on one line in one row left to right, and a printed
// "=" stays text instead of becoming a formula.
TEST(ReportPreviewTest, TheWorkbookHoldsThePagesTextsRowByRow) {
    testsupport::TempFolder dir;
    ReportPreview preview(textPages());
    const QString file = dir.file(QStringLiteral("pages.xlsx"));
    ASSERT_TRUE(preview.exportXlsxTo(file));
    const workbook::Workbook book = workbook::Workbook::load(file);
    ASSERT_GE(book.sheetCount(), 2);
    const workbook::Sheet& s = book.sheet(2);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("=Сумма"));
    EXPECT_TRUE(s.cell(1, 1)->formula.isEmpty());
    EXPECT_EQ(s.text(1, 2), QStringLiteral("Итого страница 2"));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("Подпись"));
    QStringList errors;
    preview.errorSink = [&](const QString& m) { errors << m; };
    EXPECT_FALSE(preview.exportXlsxTo(dir.file(QStringLiteral("no/such/folder/pages.xlsx"))));
    EXPECT_EQ(errors.size(), 1);
}

// The designer window opens a template through the report centre and saves it where prints read it.
TEST(ReportDesignerWindowTest, OpensAndSavesThroughTheReportCentre) {
    testsupport::TempFolder dir;
    ReportFolders folders{dir.file(QStringLiteral("REPORTS")), QString(), 0};
    TReportsF centre(folders);
    ReportDesignerWindow window(&centre);
    QStringList errors;
    window.errorSink = [&](const QString& m) { errors << m; };
    ASSERT_TRUE(window.openTemplate(QStringLiteral("calculation")));
    EXPECT_GT(window.designer().bandCount(), 0);
    window.designer().select(0);
    window.designer().addText(QStringLiteral("Новый текст"));
    window.refresh();
    ASSERT_TRUE(window.saveTemplate());
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("REPORTS/calculation.json"))));
    EXPECT_FALSE(window.openTemplate(QStringLiteral("нет такого")));
    EXPECT_EQ(errors.size(), 1);
}

// The preview and the designer can be used on a 1024×768 screen.
TEST(ReportPreviewTest, PreviewAndDesignerFitASmallScreen) {
    ReportPreview preview(textPages());
    TReportsF centre(ReportFolders{});
    ReportDesignerWindow designer(&centre);
    for (QWidget* w : std::initializer_list<QWidget*>{&preview, &designer}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_LE(w->minimumSizeHint().width(), 1024);
        EXPECT_LE(w->minimumSizeHint().height(), 768);
    }
}

// Before, every number of an exported offer was text, so a spreadsheet could not add them: plain
// numbers go as numbers with the decimals they were printed with; other texts stay texts.
TEST(ReportPreviewTest, PrintedNumbersBecomeNumbersOfTheWorkbook) {
    const struct {
        const char* text;
        std::optional<std::pair<double, int>> number;
    } cases[] = {
        {"367.78", std::pair{367.78, 2}}, {"0,5", std::pair{0.5, 1}},  {"-12", std::pair{-12.0, 0}},
        {" 2 ", std::pair{2.0, 0}},       {"1.234", std::pair{1.234, 3}}, {"007", std::nullopt},
        {"4-16-4", std::nullopt},         {"1.5*2", std::nullopt},     {"113.179 кг.", std::nullopt},
        {"", std::nullopt},               {"1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(printedNumber(QString::fromUtf8(c.text)), c.number);
    }

    testsupport::TempFolder dir;
    report::PreparedReport r;
    report::PreparedPage p;
    const auto text = [](double x, const char* s) {
        report::PreparedText t;
        t.rect = QRectF(x, 10, 20, 5);
        t.text = QString::fromUtf8(s);
        return t;
    };
    p.items = {text(10, "изделие"), text(40, "367.78"), text(70, "5"), text(100, "349.39")};
    r.pages.push_back(p);
    ReportPreview preview(r);
    const QString file = dir.file(QStringLiteral("offer.xlsx"));
    ASSERT_TRUE(preview.exportXlsxTo(file));
    const workbook::Workbook book = workbook::Workbook::load(file);
    const workbook::Sheet& s = book.sheet(1);
    EXPECT_EQ(s.value(1, 1).typeId(), QMetaType::QString);
    EXPECT_EQ(s.value(1, 2).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(s.value(1, 2).toDouble(), 367.78);
    EXPECT_DOUBLE_EQ(s.value(1, 4).toDouble(), 349.39);
    EXPECT_EQ(s.cell(1, 2)->format.numberFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.displayText(1, 3), QStringLiteral("5"));
}

// Before, an empty cell of a table row dropped out and moved the rest of the row one column to the
// left (a sill's quantity stood under "Материал"), and a total stood with its label in one text cell.
TEST(ReportPreviewTest, RowsKeepTheirColumnsAndTotalsAreNumbersOfTheirOwn) {
    testsupport::TempFolder dir;
    report::PreparedReport r;
    report::PreparedPage p;
    const auto text = [](double x, double y, double w, const char* s) {
        report::PreparedText t;
        t.rect = QRectF(x, y, w, 5);
        t.text = QString::fromUtf8(s);
        return t;
    };
    p.items = {text(0, 10, 120, "Заказ № 15"),
               text(120, 10, 70, "DEMO"),
               text(0, 20, 34, "Наименование"),
               text(34, 20, 34, "Описание"),
               text(68, 20, 26, "Материал"),
               text(94, 20, 14, "Кол-во"),
               text(0, 25, 34, "Подоконник"),
               text(34, 25, 34, ""),
               text(68, 25, 26, "ПВХ"),
               text(94, 25, 14, "2"),
               text(0, 40, 190, "Итого: 34.09 €"),
               text(0, 45, 190, "Вес: 42.500 кг."),
               text(0, 50, 190, "Изделий: 6 шт., общая площадь 11.760 м²")};
    r.pages.push_back(p);
    ReportPreview preview(r);
    const QString file = dir.file(QStringLiteral("offer.xlsx"));
    ASSERT_TRUE(preview.exportXlsxTo(file));
    const workbook::Workbook book = workbook::Workbook::load(file);
    const workbook::Sheet& s = book.sheet(1);
    // The header line: the text at 120 mm goes to the column whose edge is at or before it (94).
    EXPECT_EQ(s.text(1, 1), QStringLiteral("Заказ № 15"));
    EXPECT_EQ(s.text(1, 4), QStringLiteral("DEMO"));
    // The row with the empty "Описание" keeps its material and quantity under their headings.
    EXPECT_EQ(s.text(2, 3), QStringLiteral("Материал"));
    EXPECT_EQ(s.text(3, 1), QStringLiteral("Подоконник"));
    EXPECT_TRUE(s.text(3, 2).isEmpty());
    EXPECT_EQ(s.text(3, 3), QStringLiteral("ПВХ"));
    EXPECT_EQ(s.value(3, 4).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(s.value(3, 4).toDouble(), 2);
    // The totals: label, figure as a number with its printed decimals, unit.
    EXPECT_EQ(s.text(4, 1), QStringLiteral("Итого:"));
    EXPECT_EQ(s.value(4, 2).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(s.value(4, 2).toDouble(), 34.09);
    EXPECT_EQ(s.cell(4, 2)->format.numberFormat, QStringLiteral("0.00"));
    EXPECT_EQ(s.text(4, 3), QStringLiteral("€"));
    EXPECT_DOUBLE_EQ(s.value(5, 2).toDouble(), 42.5);
    EXPECT_EQ(s.cell(5, 2)->format.numberFormat, QStringLiteral("0.000"));
    EXPECT_EQ(s.text(5, 3), QStringLiteral("кг."));
    // Two figures in one sentence stay the sentence.
    EXPECT_EQ(s.text(6, 1), QStringLiteral("Изделий: 6 шт., общая площадь 11.760 м²"));
}

// Without this, "Отправить по почте" could hand the mail program a file that is not there, or run
// it through a shell with the report's title in the command line.
TEST(ReportPreviewTest, MailGetsTheWrittenPdfAsAnAttachmentArgument) {
    ReportPreview preview(threePages());
    preview.setWindowTitle(QStringLiteral("Накладная; rm -rf ~"));
    QStringList errors;
    preview.errorSink = [&](const QString& m) { errors << m; };
    QString program;
    QStringList arguments;
    preview.startMail = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    };
    ASSERT_TRUE(preview.sendByMail());
    EXPECT_EQ(program, QStringLiteral("xdg-email"));
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments[0], QStringLiteral("--subject"));
    EXPECT_EQ(arguments[1], QStringLiteral("Накладная; rm -rf ~"));
    EXPECT_EQ(arguments[2], QStringLiteral("--attach"));
    const QFileInfo pdf(arguments[3]);
    EXPECT_TRUE(pdf.exists());
    EXPECT_GT(pdf.size(), 0);
    EXPECT_EQ(pdf.fileName(), QStringLiteral("Накладная_ rm -rf _.pdf"));
    QDir(pdf.path()).removeRecursively();
    EXPECT_TRUE(errors.isEmpty());

    // No mail program: the user is told where the PDF is.
    preview.startMail = [](const QString&, const QStringList&) { return false; };
    EXPECT_FALSE(preview.sendByMail());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Не удается запустить почтовую программу"))) << errors[0].toStdString();
}
