// The production and commercial information windows over their state: the group check boxes,
// "Обработать" turning into "Оптимизация", the figures of every profile after the cutting, the
// settings kept for the next opening, and the commercial information filled from the worker
// while the window is shown. A window that shows other figures than its state would mislead.
#include "components/bookmarklist.h"
#include "production/ui/productionwindow.h"
#include "production/ui/commercialinfowindow.h"
#include "../orders/ordersfixture.h"
#include "platform/settings/registry.h"
#include "productionfakes.h"
#include "support/reporttexts.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"
#include "platform/workbook/workbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace orders;
using namespace productiontest;

namespace {

void application() {
    static int argc = 1;
    static char name[] = "offers_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv); // lives as long as the process
}

class ProductionWindowTest : public orderstest::OffersTest {
protected:
    void SetUp() override {
        application();
        OffersTest::SetUp();
        ASSERT_TRUE(work.isValid());
    }
    QTemporaryDir work;
    FakeSource source;
};

} // namespace

TEST_F(ProductionWindowTest, ProcessesCutsAndShowsTheFiguresOfEveryProfile) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 1500, 2),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    LeftoverStore leftovers(srv->database(data::DbOffers));
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    {
        ProductionWindowServices s{prompt, source, registry, 1};
        s.profiles = {row};
        s.leftovers = &leftovers;
        s.workFolder = work.path() + QStringLiteral("/");
        ProductionWindow w(std::move(s));
        w.ResreshOffers({productionOrder(1, 7, {"A"})});
        ASSERT_EQ(w.groupBoxes.size(), 1u);
        EXPECT_TRUE(w.groupBoxes[0]->text().endsWith(QStringLiteral(" - 1шт.")));
        w.DeltaCells->setValue(3);
        w.CutKerf->setValue(4);
        w.BitBtn1->click();
        EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Оптимизация"));
        ASSERT_EQ(w.profileRows.size(), 1u);
        ASSERT_EQ(w.profileRows[0].size(), 1u);
        const ProductionWindow::ProfileRow& r = w.profileRows[0][0];
        EXPECT_EQ(r.name->objectName(), QStringLiteral("ProfName0102"));
        EXPECT_EQ(r.qty->text(), QStringLiteral("9.900"));
        EXPECT_EQ(r.count->text(), QStringLiteral("2")); // 9.9 m + 5 % on 6 m bars
        w.BitBtn1->click();
        EXPECT_EQ(r.count->text(), QStringLiteral("2"));
        EXPECT_EQ(r.rec->text(), QStringLiteral("17.50 %"));
        EXPECT_FALSE(w.BitBtn1->isEnabled());
        EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Оптимизация раскроя завершена.")));
    }
    // The window's settings come back at the next opening.
    ProductionWindowServices s{prompt, source, registry, 1};
    ProductionWindow again(std::move(s));
    EXPECT_EQ(again.DeltaCells->value(), 3);
}

// The job workbook of an order for a named customer, written by the program's own script: the
// customer stands in column 11 of every piece row (before, the run read a name column that saving
// an order never writes, and every row and cutting label went without it), and the row number,
// order number, length and count are numbers the sheet's "всего" formula multiplies.
TEST_F(ProductionWindowTest, TheJobWorkbookNamesTheCustomerAndWritesNumbersAsNumbers) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    exec("insert into CLIENTS (ID, PID, NAME) values (7, 0, 'Сидоренко Олег')");
    exec("insert into OFFERS (ID, NONAKL, ZTYPE, CLIENTID) values (50, 900, 0, 7)");
    exec("insert into CONSTRUCTIONS (ID, PID, MODEL) values (501, 50, ?)", {QByteArray("A")});
    const ProductionOrder order = LoadProductionOrder(srv->transaction(data::DbOffers), 50);
    EXPECT_EQ(order.clientName, QStringLiteral("Сидоренко Олег"));
    ASSERT_EQ(order.items.size(), 1u);

    reports::ScriptTable table;
    reports::ScriptLibrary library;
    library.paths().setWorkFolders(reports::scriptWorkFolders(work.path()));
    reports::ScriptRunner runner(table, library, &prompt);
    reports::ScriptOverrides overrides;
    overrides.workFolder = work.path();
    runner.setOverrides(overrides);
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.scripts = &runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({order});
    w.BitBtn1->click();
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    const workbook::Workbook book =
        workbook::Workbook::load(work.filePath(QStringLiteral("CUTS/12.2026/17.12.2026-1.xlsx")));
    // Sheet 3 is the frame profile; its piece rows start at row 4: 2000 × 3, then 900 × 1.
    const workbook::Sheet& sheet = book.sheet(3);
    EXPECT_EQ(sheet.text(3, 11), QStringLiteral("заказчик"));
    struct Row {
        int row;
        double number, length, count;
    };
    for (const Row& r : {Row{4, 1, 2000, 3}, Row{5, 2, 900, 1}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(sheet.value(r.row, 1).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(sheet.value(r.row, 1).toDouble(), r.number);
        EXPECT_EQ(sheet.value(r.row, 2).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(sheet.value(r.row, 2).toDouble(), 900);
        EXPECT_EQ(sheet.value(r.row, 5).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(sheet.value(r.row, 5).toDouble(), r.length);
        EXPECT_EQ(sheet.value(r.row, 6).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(sheet.value(r.row, 6).toDouble(), r.count);
        EXPECT_EQ(sheet.text(r.row, 4), QStringLiteral("Профиль рамы D60-101"));
        EXPECT_EQ(sheet.text(r.row, 11), QStringLiteral("Сидоренко Олег"));
    }
}

// A firm's own job workbook script, as a firm writes it in its own copy: it numbers its profile by
// IndexOfProfile, reads the order's customer from the order datasets, saves a piece's cut sketch and
// shows its marked drawing.
const char* const kFirmMakeBeforeOptim = R"(var
  Q, PRRC, QPR, FDIR, SDATE, LDATE, SN, QP, QO, RC, RCO: variant;
  XL, WB, S: variant;
  p: integer;
  folder: string;
begin
  XL := CreateOleObject('Excel.Application');
  WB := XL.Workbooks.Add;
  S := WB.Worksheets[1];
  p := IndexOfProfile('профиль рамы d60-101');
  S.Cells[1, 1].Value := p;
  S.Cells[1, 2].Value := QPR[p];
  S.Cells[1, 3].Value := IndexOfProfile('стеклопакеты');
  S.Cells[1, 4].Value := IndexOfProfile('нет такого');
  if offers.Locate('ID', 7, [loCaseInsensitive]) then
    S.Cells[2, 1].Value := offers.FieldByName('_ClientName').AsString;
  folder := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE);
  CreateDir(VarToStr(FDIR) + 'CUTS');
  CreateDir(folder);
  SaveIDImageToPCX('0000001', folder + '/0000001.pcx');
  LoadIDImageToIMG('0000001');
  WB.SaveAs(folder + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx');
  WB.Close;
  XL.Quit;
end.
)";

// "Обработать" runs the firm's own job workbook script with everything it may use: the order
// datasets, IndexOfProfile over the batch's entries and the cut-image functions. Without the
// batch's entries IndexOfProfile answered 0, and the cut-image functions did nothing.
TEST_F(ProductionWindowTest, FirmsOwnJobScriptUsesTheOrderDataAndTheBatchsProfiles) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    QDir(work.path()).mkpath(QStringLiteral("SCRIPTS"));
    {
        QFile f(QDir(work.path()).filePath(QStringLiteral("SCRIPTS/MakeBeforeOptim.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFirmMakeBeforeOptim);
    }
    dataset::DataSet orders(QStringLiteral("offers"));
    orders.addField({"ID", dataset::FieldType::Integer});
    orders.addField({"_ClientName", dataset::FieldType::String});
    orders.createDataSet();
    orders.appendRecord({6, QStringLiteral("Петров")});
    orders.appendRecord({7, QStringLiteral("Иванов")});
    QImage shown;
    reports::ScriptTable table;
    reports::ScriptLibrary library;
    library.paths().setWorkFolders(reports::scriptWorkFolders(work.path()));
    reports::ScriptRunner runner(table, library, &prompt);
    reports::ScriptOverrides overrides;
    overrides.workFolder = work.path();
    runner.setOverrides(overrides);
    reports::MainScriptServices main;
    main.dataSet = [&orders](const QString& name) { return name == u"offers" ? &orders : nullptr; };
    main.cutImage = [](const QString& key) {
        QImage img(8, 4, QImage::Format_RGB888);
        img.fill(Qt::black);
        return key == u"0000001" ? img : QImage();
    };
    main.loadIDImageToIMG = [&shown](const QString& key) {
        shown = QImage(key == u"0000001" ? 16 : 1, 16, QImage::Format_RGB888);
    };
    runner.setMainServices(main);

    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.scripts = &runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(7, 70, {"A"})});
    w.BitBtn1->click();
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    ASSERT_EQ(w.run().batches.size(), 1u);

    // SDATE "12.2026", LDATE "17.12.2026", SN = start batch 1 + batch 1 - 1 = 1.
    const QString folder = work.filePath(QStringLiteral("CUTS/12.2026/"));
    const workbook::Workbook book = workbook::Workbook::load(folder + QStringLiteral("17.12.2026-1.xlsx"));
    const workbook::Sheet& sheet = book.sheet(1);
    // Entries: 1 "стеклопакеты", 2 "этикетки", 3 the frame profile.
    EXPECT_EQ(sheet.value(1, 1).toInt(), 3);
    EXPECT_EQ(sheet.value(1, 2).toInt(), 2); // QPR[3]: two piece rows, 2000 × 3 and 900 × 1
    EXPECT_EQ(sheet.value(1, 3).toInt(), 1);
    EXPECT_EQ(sheet.value(1, 4).toInt(), 0);
    EXPECT_EQ(sheet.text(2, 1), QStringLiteral("Иванов"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("0000001.pcx")));
    EXPECT_EQ(shown.width(), 16);

    // "Книга" on a desktop without a program for .xlsx (no opener on the path, no desktop services
    // offscreen): before, nothing happened at all; now the user is told where the workbook lies.
    QPushButton* bookButton = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Книга"))
            bookButton = b;
    ASSERT_NE(bookButton, nullptr);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");
    bookButton->click();
    qputenv("PATH", path);
    ASSERT_EQ(prompt.warnings.size(), 1) << prompt.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(
        prompt.warnings[0].contains(QDir::toNativeSeparators(folder + QStringLiteral("17.12.2026-1.xlsx"))))
        << prompt.warnings[0].toStdString();
}

// A firm's job workbook script as firms write them against the spreadsheet program: a record and
// an enumeration of its own, a title row inserted above the table, the last row found with
// End(xlUp), headers coloured with RGB, saved with named arguments and reopened by its own name.
const char* const kFirmJobWorkbook = R"(type
  TPiece = record
    Len, Qty: integer;
  end;
  TPart = (ptFrame, ptSash, ptImpost);
var
  Q, PRRC, QPR, FDIR, SDATE, LDATE, SN, QP, QO, RC, RCO: variant;
  XL, WB, S: variant;
  pieces: array[1..2] of TPiece;
  part: TPart;
  i, last: integer;
  folder, fname: string;
begin
  pieces[1].Len := 2000; pieces[1].Qty := 3;
  pieces[2].Len := 900; pieces[2].Qty := 1;
  part := TPart(0);
  XL := CreateOleObject('Excel.Application');
  XL.DisplayAlerts := False;
  XL.ScreenUpdating := False;
  WB := XL.Workbooks.Add;
  S := WB.Worksheets[1];
  S.Name := 'Раскрой';
  S.Cells[1, 1] := 'Профиль'; S.Cells[1, 2] := 'Длина'; S.Cells[1, 3] := 'Кол-во';
  for i := 1 to 2 do begin
    if part = ptFrame then S.Cells[i + 1, 1] := 'рама';
    S.Cells[i + 1, 2] := pieces[i].Len;
    S.Cells[i + 1, 3] := pieces[i].Qty;
  end;
  S.Rows[1].Insert;
  S.Cells[1, 1] := 'Задание ' + VarToStr(SN) + ' от ' + VarToStr(LDATE);
  last := S.Cells[S.Rows.Count, 1].End(xlUp).Row;
  S.Cells[last + 1, 1] := 'Итого';
  S.Cells[last + 1, 3].Formula := '=SUM(C3:C' + IntToStr(last) + ')';
  with S.Range['A2:C2'] do begin
    Interior.Color := RGB(255, 204, 0);
    Font.Bold := True;
    Borders[xlEdgeBottom].Weight := xlMedium;
    HorizontalAlignment := xlCenter;
  end;
  S.Range['A3'].Select;
  XL.ActiveWindow.FreezePanes := True;
  folder := VarToStr(FDIR) + 'CUTS\' + VarToStr(SDATE);
  CreateDir(VarToStr(FDIR) + 'CUTS');
  CreateDir(folder);
  fname := folder + '\' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xls';
  WB.SaveAs(FileName := fname, FileFormat := xlWorkbookNormal);
  WB.Close(SaveChanges := False);
  WB := XL.Workbooks.Open(FileName := fname);
  WB.Worksheets[1].Cells[1, 5] := WB.Worksheets[1].Cells[last + 1, 3].Value;
  WB.Save;
  WB.Close;
  XL.Quit;
end.
)";

// "Обработать" runs that script unchanged and leaves the workbook the spreadsheet program would.
TEST_F(ProductionWindowTest, FirmsJobWorkbookWithSpreadsheetIdiomsRunsUnchanged) {
    source.constructions["A"] = window(1, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3)});
    QDir(work.path()).mkpath(QStringLiteral("SCRIPTS"));
    {
        QFile f(QDir(work.path()).filePath(QStringLiteral("SCRIPTS/MakeBeforeOptim.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFirmJobWorkbook);
    }
    reports::ScriptTable table;
    reports::ScriptLibrary library;
    library.paths().setWorkFolders(reports::scriptWorkFolders(work.path()));
    library.paths().setBaseFolder(work.path());
    reports::ScriptRunner runner(table, library, &prompt);
    reports::ScriptOverrides overrides;
    overrides.workFolder = work.path();
    runner.setOverrides(overrides);
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.scripts = &runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(7, 70, {"A"})});
    w.BitBtn1->click();
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // The name the script gave ends in .xls; the content is a workbook the program reads back.
    const workbook::Workbook book =
        workbook::Workbook::load(work.filePath(QStringLiteral("CUTS/12.2026/17.12.2026-1.xls")));
    const workbook::Sheet& sheet = book.sheet(1);
    EXPECT_EQ(sheet.name(), QStringLiteral("Раскрой"));
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral("Задание 1 от 17.12.2026")); // the inserted title row
    EXPECT_EQ(sheet.text(2, 1), QStringLiteral("Профиль"));                 // the header moved down
    EXPECT_EQ(sheet.text(5, 1), QStringLiteral("Итого"));                   // below the last row, 4
    EXPECT_EQ(sheet.cell(5, 3)->formula, QStringLiteral("SUM(C3:C4)"));
    EXPECT_EQ(sheet.value(1, 5).toDouble(), 4.0); // 3 + 1, written after the book was reopened
    EXPECT_EQ(sheet.cell(2, 2)->format.fillColour, 0xFFCC00);
    EXPECT_TRUE(sheet.cell(2, 3)->format.font.bold);
    EXPECT_EQ(sheet.cell(2, 1)->format.side(workbook::Edge::Bottom), workbook::Border::Medium);
    EXPECT_EQ(sheet.view().frozenAt, (workbook::CellRef{3, 1}));
}

// Each batch shows the drawing sheets of its own portions, in the firm's template variant when
// one is set, each with its order's header; without this the batches had no drawings at all.
TEST_F(ProductionWindowTest, EachBatchShowsTheDrawingSheetsOfItsPortions) {
    ProductionConstruction c = window(3, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3)});
    c.drawing.tables.DrawingVarNames = {QStringLiteral("Rem")};
    c.drawing.tables.DrawingVarValues = {QStringLiteral("поз. A")};
    c.drawing.tables.cutList = {{}, {QStringLiteral("D60-101")}};
    source.constructions["A"] = c;
    QDir folder(work.path());
    folder.mkpath(QStringLiteral("REPORTS"));
    {
        QFile f(folder.filePath(QStringLiteral("REPORTS/drawing2.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format": "ramoset-report", "version": 1, "name": "drawing2",
            "page": {"width": 210, "height": 297, "margins": [10, 10, 10, 10]},
            "bands": [{"type": "reportTitle", "height": 10, "objects": [{"type": "text", "x": 0, "y": 0,
                        "w": 150, "h": 8, "text": "Вариант [NoNakl] [Rem]"}]},
                      {"type": "data", "height": 6, "dataset": "drawing_u3", "objects": [{"type": "text",
                        "x": 0, "y": 0, "w": 150, "h": 5, "text": "Отрезок [c21]"}]}]})");
    }
    reports::ReportFolders folders;
    folders.reportsFolder = folder.filePath(QStringLiteral("REPORTS"));
    reports::TReportsF centre(folders);
    reports::ReportVariables vars;
    vars.SetReportVariables(true, {});
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.reports = &centre;
    s.reportVars = &vars;
    s.drawingVariant = 2;
    s.orderHeader = [](long long orderId) {
        reports::OrderReportHeader h;
        h.NONAKL = QString::number(orderId * 10);
        return h;
    };
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(7, 70, {"A"})});
    // Two cells a piece, four to a batch: the three pieces go into two batches.
    w.CellCount->setValue(4);
    w.DeltaCells->setValue(0);
    w.BitBtn1->click();
    ASSERT_EQ(w.run().batches.size(), 2u);
    for (int batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE(batch);
        const auto pages = w.batchDrawings(batch);
        ASSERT_TRUE(pages);
        const std::vector<QString> texts = allTexts(*pages);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Вариант 70 поз. A")), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Отрезок D60-101")), 1);
    }
    EXPECT_EQ(centre.DrawingVariant, 0);
    EXPECT_EQ(vars.value(QStringLiteral("NoNakl")), QString());
    EXPECT_FALSE(w.batchDrawings(3));
}

// The worker's rows reach the tables on the window's thread; unchecking "Порезка" takes the
// saving out of the total.
TEST_F(ProductionWindowTest, CommercialInformationFillsItsTablesFromTheWorker) {
    CommercialInfo info;
    info.constructions = {{QStringLiteral("Изделие"), 150}};
    CuttingRow row;
    row.name = QStringLiteral("Профиль рамы D60-101");
    row.price = 4.2;
    row.catalogueWaste = 5;
    info.cutting = {row};
    CommercialCutting::Profile job;
    job.pieces = {{2000, 3, 1}, {1500, 2, 2}, {900, 1, 3}};
    job.stock = {{6000}};
    CommercialInfoWindow w(info, {job});
    w.show();
    QElapsedTimer timer;
    timer.start();
    while ((w.cutting() || !w.info().cutting[0].done) && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(w.info().cutting[0].done);
    EXPECT_EQ(w.OptRes->item(0, 4)->text(), QStringLiteral("17.50"));
    EXPECT_EQ(w.OptRes->item(0, 5)->text(), QStringLiteral("-5.20"));
    EXPECT_EQ(w.Edit6->text(), QStringLiteral("155.20"));
    w.CheckBox2->setChecked(false);
    EXPECT_EQ(w.Edit6->text(), QStringLiteral("150.00"));
    w.Edit7->setText(QStringLiteral("10"));
    emit w.Edit7->textEdited(QStringLiteral("10"));
    EXPECT_EQ(w.Edit8->text(), QStringLiteral("165.00"));
}

// Closing the window while the profiles are cut must stop the cutting as "Прервать" does. Before,
// the title bar or Esc hid the window at once while the cutting, its leftover bookings and the
// after-optimisation scripts went on unseen, and the order browser could start a second run on
// the same leftovers.
TEST_F(ProductionWindowTest, ClosingDuringTheCuttingStopsItAndClosesOnceStopped) {
    // The window is closed when the second batch's jobs start, after the first batch is stored.
    // A cut of no width warns as each batch's jobs start, which gives that moment exactly.
    class ClosingPrompt : public orderstest::RecordingPrompt {
    public:
        std::function<void()> onSecondError;
        void error(const QString& m) override {
            RecordingPrompt::error(m);
            if (errors.size() == 2 && onSecondError)
                onSecondError();
        }
    };
    struct Case {
        const char* how;
        std::function<void(ProductionWindow&)> close;
    };
    const Case cases[] = {
        {"title bar", [](ProductionWindow& w) { w.close(); }},
        {"Esc", [](ProductionWindow& w) { w.reject(); }}, // what a dialog's Esc key calls
        {"Закрыть", [](ProductionWindow& w) {
             for (QPushButton* b : w.findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("Закрыть"))
                     b->click();
         }},
    };
    // Two pieces of 2500 mm per batch, one construction piece per batch (1 cell, no tolerance):
    // a 6000 mm bar with no kerf leaves 6000 − 2 × 2500 = 1000 mm, booked as one 1000 mm
    // leftover (a multiple of the 100 mm step). Only the first batch is cut before the close.
    source.constructions["A"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        exec("delete from OSTPROFILES");
        settings::Registry registry(work.filePath(QStringLiteral("registry-%1.ini").arg(&c - cases)));
        LeftoverStore leftovers(srv->database(data::DbOffers));
        ClosingPrompt closing;
        ProductionWindowServices s{closing, source, registry, 1};
        s.profiles = {row};
        s.leftovers = &leftovers;
        s.workFolder = work.path() + QStringLiteral("/");
        ProductionWindow w(std::move(s));
        w.ResreshOffers({productionOrder(1, 7, {"A"})});
        w.CellCount->setValue(1);
        w.DeltaCells->setValue(0);
        w.CutKerf->setValue(0);
        w.DeltaStock->setValue(100);
        w.MakeStock->setChecked(true);
        w.show();
        w.BitBtn1->click();
        ASSERT_EQ(w.run().batches.size(), 2u);
        closing.onSecondError = [&] { c.close(w); };
        w.BitBtn1->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(w.run().batches[0].profiles[0].cut);
        EXPECT_FALSE(w.run().batches[1].profiles[0].cut);
        EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where PID = 1 and ZVALUE = 1000"), 1);
        EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES"), 1);
        EXPECT_FALSE(closing.infos.contains(QStringLiteral("Оптимизация раскроя завершена.")));
        EXPECT_TRUE(closing.infos.contains(QStringLiteral("Оптимизация раскроя прервана. Раскроенные партии сохранены.")));
    }
}
