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

    // A firm's copy of a stored script, where the program looks for it first.
    void writeScript(const QString& name, const char* text) {
        QDir(work.path()).mkpath(QStringLiteral("SCRIPTS"));
        QFile f(QDir(work.path()).filePath(QStringLiteral("SCRIPTS/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// The stored-script runner of a production window, its firm copies read from the work folder.
struct Scripts {
    reports::ScriptTable table;
    reports::ScriptLibrary library;
    reports::ScriptRunner runner;
    Scripts(const QString& work, base::Prompt* prompt) : runner(table, library, prompt) {
        library.paths().setWorkFolders(reports::scriptWorkFolders(work));
        reports::ScriptOverrides overrides;
        overrides.workFolder = work;
        runner.setOverrides(overrides);
    }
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

    Scripts scripts(work.path(), &prompt);
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.scripts = &scripts.runner;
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

// The job workbooks are written while the next batch is made. Without this a workbook that could
// not be written (here a folder stands where the book goes) was lost without a word, and the
// action ended before its files were there.
TEST_F(ProductionWindowTest, AJobWorkbookThatCannotBeWrittenIsToldWhenTheProcessingEnds) {
    source.constructions["A"] = window(1, 1, 2, {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3)});
    exec("insert into OFFERS (ID, NONAKL, ZTYPE) values (50, 900, 0)");
    exec("insert into CONSTRUCTIONS (ID, PID, MODEL) values (501, 50, ?)", {QByteArray("A")});
    const ProductionOrder order = LoadProductionOrder(srv->transaction(data::DbOffers), 50);
    const QString book = work.filePath(QStringLiteral("CUTS/12.2026/17.12.2026-1.xlsx"));
    ASSERT_TRUE(QDir().mkpath(book + QStringLiteral("/inside")));

    Scripts scripts(work.path(), &prompt);
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.scripts = &scripts.runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({order});
    w.BitBtn1->click();
    ASSERT_EQ(prompt.errors.size(), 1) << prompt.errors.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.errors[0].startsWith(QStringLiteral("Не удалось записать книгу ") + book))
        << prompt.errors[0].toStdString();
    EXPECT_TRUE(workbook::Workbook::waitForWrites().isEmpty()); // told once
    // The batch itself is made: it can be cut.
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Оптимизация"));
}

// A firm's own after-optimisation script: it reads the optimiser's plans into records of bars that
// hold arrays of pieces, keeps them in a dynamic array filled through a var parameter and summed
// through const ones, and writes a sheet of totals with formulas. Before, every bar and every
// element of the array shared one array of pieces, and the totals came out wrong without a word.
const char* const kFirmMakeAfterOptim = R"(type
  TPiece = record Row: integer; Len: double; end;
  TBar = record Len: double; Count, NPieces: integer; Pieces: array[1..60] of TPiece; end;
  TPlan = record Profile: string; NBars: integer; Bars: array[1..40] of TBar; end;
var
  PC, ORS, PN, IRS, FDIR, SDATE, LDATE, SN, FV, PIDC, CS, CSC: variant;
  XL, WB, Sheet: variant;
  Plans: array of TPlan;
  i, r: integer;
  path: string;

procedure ReadPlans(var L: array of TPlan);
var
  i, k, n, m: integer;
  CV, Bar, Cut, Piece: variant;
begin
  k := 0;
  for i := 1 to PC do
    if IRS[i] = 1 then
    begin
      CV := ORS[i];
      L[k].Profile := VarToStr(CV[4]);
      L[k].NBars := CV[2];
      for n := 1 to L[k].NBars do
      begin
        Bar := CV[3][n];
        Cut := CV[5][n];
        with L[k].Bars[n] do
        begin
          Len := Bar[1];
          Count := Max(1, Bar[2]);
          NPieces := Cut[1];
        end;
        for m := 1 to L[k].Bars[n].NPieces do
        begin
          Piece := Cut[2][m];
          L[k].Bars[n].Pieces[m].Row := Piece[1];
          L[k].Bars[n].Pieces[m].Len := Piece[3];
        end;
      end;
      k := k + 1;
    end;
end;

function BarsOf(const P: TPlan): integer;
var n: integer;
begin
  Result := 0;
  for n := 1 to P.NBars do
    Result := Result + P.Bars[n].Count;
end;

function BarLength(const P: TPlan): double;
var n: integer;
begin
  Result := 0;
  for n := 1 to P.NBars do
    Result := Result + P.Bars[n].Len * P.Bars[n].Count;
end;

function PieceLength(const P: TPlan; var Pieces: integer): double;
var n, m: integer;
begin
  Result := 0;
  Pieces := 0;
  for n := 1 to P.NBars do
    for m := 1 to P.Bars[n].NPieces do
    begin
      Result := Result + P.Bars[n].Pieces[m].Len * P.Bars[n].Count;
      Pieces := Pieces + P.Bars[n].Count;
    end;
end;

function Optimised: integer;
var i: integer;
begin
  Result := 0;
  for i := 1 to PC do
    if IRS[i] = 1 then
      Result := Result + 1;
end;

var
  count: integer;
begin
  path := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE) + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx';
  SetLength(Plans, Optimised);
  ReadPlans(Plans);
  XL := CreateOleObject('Excel.Application');
  WB := XL.Workbooks.Open(path);
  Sheet := WB.Sheets.Add(After := WB.Sheets[WB.Sheets.Count]);
  Sheet.Name := 'Итоги';
  Sheet.Cells[1, 1].Value := 'Профиль';
  Sheet.Cells[1, 2].Value := 'Хлыстов';
  Sheet.Cells[1, 3].Value := 'Длина хлыстов';
  Sheet.Cells[1, 4].Value := 'Длина деталей';
  Sheet.Cells[1, 5].Value := 'Отходы';
  Sheet.Cells[1, 6].Value := 'Деталей';
  for i := 0 to High(Plans) do
  begin
    r := i + 2;
    Sheet.Cells[r, 1].Value := Plans[i].Profile;
    Sheet.Cells[r, 2].Value := BarsOf(Plans[i]);
    Sheet.Cells[r, 3].Value := BarLength(Plans[i]);
    Sheet.Cells[r, 4].Value := PieceLength(Plans[i], count);
    Sheet.Cells[r, 5].Formula := '=C' + IntToStr(r) + '-D' + IntToStr(r);
    Sheet.Cells[r, 6].Value := count;
  end;
  r := Length(Plans) + 2;
  Sheet.Cells[r, 1].Value := 'Итого';
  Sheet.Cells[r, 3].Formula := '=SUM(C2:C' + IntToStr(r - 1) + ')';
  Sheet.Cells[r, 4].Formula := '=SUM(D2:D' + IntToStr(r - 1) + ')';
  WB.SaveAs(path);
  WB.Close;
  XL.Quit;
end.
)";

// "Оптимизация" runs the firm's after-optimisation script on the optimiser's plans and the job
// workbook the built-in script wrote.
TEST_F(ProductionWindowTest, FirmsAfterOptimisationScriptTotalsItsPlansInRecordsOfPieces) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    writeScript(QStringLiteral("MakeAfterOptim.pas"), kFirmMakeAfterOptim);
    Scripts scripts(work.path(), &prompt);
    reports::ScriptRunner& runner = scripts.runner;
    dataset::DataSet orders(QStringLiteral("offers"));
    orders.addField({"ID", dataset::FieldType::Integer});
    orders.createDataSet();
    reports::MainScriptServices main;
    main.dataSet = [&orders](const QString& name) { return name == u"offers" ? &orders : nullptr; };
    runner.setMainServices(main);

    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {row};
    s.scripts = &runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(7, 70, {"A"})});
    w.BitBtn1->click(); // "Обработать": the built-in job workbook
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    w.BitBtn1->click(); // "Оптимизация": the firm's script after the cutting
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    const workbook::Workbook book =
        workbook::Workbook::load(work.filePath(QStringLiteral("CUTS/12.2026/17.12.2026-1.xlsx")));
    const workbook::Sheet& totals = book.sheet(book.sheetCount()); // added after the others
    EXPECT_EQ(totals.name(), QStringLiteral("Итоги"));
    EXPECT_EQ(totals.text(2, 1), QStringLiteral("Профиль рамы D60-101"));
    // 2000 × 3 + 900 = 6900 mm of pieces need two 6000 mm bars: 12000 mm, 5100 mm left over, four
    // pieces; shared pieces would have counted the last one read for every place.
    EXPECT_EQ(totals.value(2, 2).toInt(), 2);
    EXPECT_DOUBLE_EQ(totals.value(2, 3).toDouble(), 12000);
    EXPECT_DOUBLE_EQ(totals.value(2, 4).toDouble(), 6900);
    EXPECT_DOUBLE_EQ(totals.value(2, 5).toDouble(), 5100); // =C2-D2, worked out on save
    EXPECT_EQ(totals.value(2, 6).toInt(), 4);
    EXPECT_EQ(totals.text(3, 1), QStringLiteral("Итого"));
    EXPECT_DOUBLE_EQ(totals.value(3, 4).toDouble(), 6900); // =SUM(D2:D2)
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
    writeScript(QStringLiteral("MakeBeforeOptim.txt"), kFirmMakeBeforeOptim);
    dataset::DataSet orders(QStringLiteral("offers"));
    orders.addField({"ID", dataset::FieldType::Integer});
    orders.addField({"_ClientName", dataset::FieldType::String});
    orders.createDataSet();
    orders.appendRecord({6, QStringLiteral("Петров")});
    orders.appendRecord({7, QStringLiteral("Иванов")});
    QImage shown;
    Scripts scripts(work.path(), &prompt);
    reports::ScriptRunner& runner = scripts.runner;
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
    writeScript(QStringLiteral("MakeBeforeOptim.txt"), kFirmJobWorkbook);
    Scripts scripts(work.path(), &prompt);
    scripts.library.paths().setBaseFolder(work.path());
    reports::ScriptRunner& runner = scripts.runner;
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

// A firm's own plan script after the cutting: it writes the cut pieces and the bars below the
// batch's rows with formula totals, and reads the totals back before it saves, as the firm's
// scripts print or check them.
const char* const kFirmPlanWithFormulaTotals = R"(var
  PC, ORS, PN, IRS, FDIR, SDATE, LDATE, SN, FV, PIDC, CS, CSC: variant;
  XL, WB, S, CV, Pieces: variant;
  i, n, m, row, bar: integer;
  own: double;
  path: string;
begin
  path := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE) + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx';
  XL := CreateOleObject('Excel.Application');
  WB := XL.Workbooks.Open(path);
  for i := 1 to PC do
    if IRS[i] = 1 then
    begin
      S := WB.Worksheets[i];
      CV := ORS[i];
      row := 20;
      bar := 20;
      own := 0;
      for n := 1 to CV[2] do
      begin
        S.Cells[bar, 6] := CV[3][n][1];
        bar := bar + 1;
        Pieces := CV[5][n];
        for m := 1 to Pieces[1] do
        begin
          S.Cells[row, 3] := Pieces[2][m][3];
          own := own + Pieces[2][m][3];
          row := row + 1;
        end;
      end;
      S.Range['C30'].Formula := '=SUM(C20:C29)';
      S.Range['F30'].Formula := '=SUM(F20:F29)';
      S.Range['G30'].Formula := '=ROUND(C30/F30*100,1)';
      S.Range['H30'].Formula := '=IF(G30>=90,"хорошо","проверить")';
      S.Cells[31, 3] := S.Range['C30'].Value;
      S.Cells[31, 5] := own;
      S.Cells[31, 6] := S.Range['F30'].Value;
      S.Cells[31, 7] := S.Range['G30'].Value;
      S.Cells[31, 8] := S.Range['H30'].Value;
    end;
  WB.SaveAs(path);
  WB.Close;
  XL.Quit;
end.
)";

// "Оптимизация" runs that script: the totals it read back before saving are the worked-out ones.
// Without it they read 0 and an empty text until the workbook was saved.
TEST_F(ProductionWindowTest, FirmsPlanScriptReadsItsFormulaTotalsBeforeSaving) {
    source.constructions["A"] = window(1, 1, 2,
                                       {piece(QStringLiteral("Профиль рамы D60-101"), 2000, 3),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 1500, 2),
                                        piece(QStringLiteral("Профиль рамы D60-101"), 900, 1)});
    QDir(work.path()).mkpath(QStringLiteral("SCRIPTS"));
    {
        QFile f(QDir(work.path()).filePath(QStringLiteral("SCRIPTS/MakeAfterOptim.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFirmPlanWithFormulaTotals);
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
    LeftoverStore leftovers(srv->database(data::DbOffers));
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {row};
    s.leftovers = &leftovers;
    s.scripts = &runner;
    s.workFolder = work.path() + QStringLiteral("/");
    s.calendarDate = QDate(2026, 12, 17);
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(1, 7, {"A"})});
    w.BitBtn1->click(); // "Обработать": the built-in job workbook
    w.BitBtn1->click(); // "Оптимизация": the firm's plan
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    const workbook::Workbook book =
        workbook::Workbook::load(work.filePath(QStringLiteral("CUTS/12.2026/17.12.2026-1.xlsx")));
    const workbook::Sheet& sheet = book.sheet(3); // the batch's one profile
    EXPECT_EQ(sheet.value(31, 3).toDouble(), 9900.0);  // 3 * 2000 + 2 * 1500 + 900, read before saving
    EXPECT_EQ(sheet.value(31, 5).toDouble(), 9900.0);  // the script's own sum of the same pieces
    EXPECT_EQ(sheet.value(31, 6).toDouble(), 12000.0); // the two 6000 bars 9900 needs
    EXPECT_EQ(sheet.value(31, 7).toDouble(), 82.5);    // 9900 / 12000 = 82.5 %
    EXPECT_EQ(sheet.text(31, 8), QStringLiteral("проверить")); // under 90 %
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
    // A cut of no width warns as each batch's jobs start, which gives that moment exactly when
    // the batches share stored leftovers.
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
        // With the stored leftovers in use the second batch, which cuts the same stock, starts
        // only once the first is stored.
        w.UseStock->setChecked(true);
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

// After "Прервать" the main button stayed disabled, so the batches not yet cut could only be cut
// by processing the orders again. It reads "Оптимизация" again and cuts just those batches; while
// a batch is cut its profiles cannot be changed.
TEST_F(ProductionWindowTest, OptimisationGoesOnAfterAStopWithTheBatchesLeft) {
    // Stopped when the second batch's jobs start (its zero-kerf warning), after the first batch is
    // stored. Two 2500 mm pieces on a 6000 mm bar with no kerf: 6000 − 2 × 2500 = 1000 mm, one
    // leftover of 1000 mm per batch.
    class StoppingPrompt : public orderstest::RecordingPrompt {
    public:
        std::function<void()> onSecondError;
        void error(const QString& m) override {
            RecordingPrompt::error(m);
            if (errors.size() == 2 && onSecondError)
                onSecondError();
        }
    };
    source.constructions["A"] = window(2, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    OptProfileRow row = frameProfile();
    row.zLength = QStringLiteral("6000");
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    LeftoverStore leftovers(srv->database(data::DbOffers));
    StoppingPrompt stopping;
    ProductionWindowServices s{stopping, source, registry, 1};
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
    // The stored leftovers in use: the second batch starts only once the first is stored.
    w.UseStock->setChecked(true);
    w.show();
    w.BitBtn1->click();
    ASSERT_EQ(w.run().batches.size(), 2u);
    bool profilesLocked = false;
    stopping.onSecondError = [&] {
        profilesLocked = !w.profileRows[1][0].name->isEnabledTo(&w);
        w.cancelButton->click();
    };
    w.BitBtn1->click();
    EXPECT_TRUE(profilesLocked);
    EXPECT_TRUE(stopping.infos.contains(QStringLiteral("Оптимизация раскроя прервана. Раскроенные партии сохранены.")));
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where ZVALUE = 1000"), 1);
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Оптимизация"));
    ASSERT_TRUE(w.BitBtn1->isEnabled());
    EXPECT_TRUE(w.profileRows[1][0].name->isEnabledTo(&w));

    stopping.onSecondError = {};
    w.BitBtn1->click();
    EXPECT_TRUE(w.run().batches[1].profiles[0].cut);
    EXPECT_TRUE(stopping.infos.contains(QStringLiteral("Оптимизация раскроя завершена.")));
    // The first batch is not booked again: 1 + 1 = 2.
    EXPECT_EQ(count("select coalesce(sum(ZQTY), 0) from OSTPROFILES where ZVALUE = 1000"), 2);
    EXPECT_FALSE(w.BitBtn1->isEnabled());
}

// "Отмена" at the orders already cut with leftovers formed makes nothing: the groups and the
// settings stay, and "Обработать" can be pressed again (with "сформировать остатки" off, say).
TEST_F(ProductionWindowTest, StoppingAtOrdersCutBeforeLeavesTheWindowAsItWas) {
    source.constructions["A"] = window(1, 1, 0, {piece(QStringLiteral("Профиль рамы D60-101"), 2500, 2)});
    exec("insert into OSTPROFILESORDERS (ID, PID, ORDERID, NONAKL, ZDATE) values (1, 0, 1, 7, ?)",
         {QDateTime(QDate(2026, 3, 1), QTime(16, 40))});
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    LeftoverStore leftovers(srv->database(data::DbOffers));
    ProductionWindowServices s{prompt, source, registry, 1};
    s.profiles = {frameProfile()};
    s.leftovers = &leftovers;
    ProductionWindow w(std::move(s));
    w.ResreshOffers({productionOrder(1, 7, {"A"})});
    w.MakeStock->setChecked(true);
    prompt.chosen = 2;
    w.BitBtn1->click();
    ASSERT_EQ(prompt.choices.size(), 1);
    EXPECT_TRUE(prompt.choices[0].contains(QStringLiteral("заказ 7 — 01.03.2026 16:40")));
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Обработать"));
    EXPECT_TRUE(w.BitBtn1->isEnabled());
    EXPECT_TRUE(w.MakeStock->isEnabled());
    ASSERT_EQ(w.groupBoxes.size(), 1u);
    EXPECT_TRUE(w.run().batches.empty());

    w.MakeStock->setChecked(false);
    w.BitBtn1->click();
    EXPECT_EQ(prompt.choices.size(), 1);
    EXPECT_EQ(w.run().batches.size(), 1u);
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("Оптимизация"));
}
