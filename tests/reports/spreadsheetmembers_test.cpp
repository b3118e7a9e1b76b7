// Firm-style snippets of spreadsheet automation run through the program's script runner, each
// checked on the workbook it saved, read back from the .xlsx. Each expectation is what the
// spreadsheet program documents for the member; without these a firm's script would stop on a
// member it uses every day, or, worse, run and leave other cells than the spreadsheet would.
#include "base/prompt.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace reports;

namespace {

class QuietPrompt : public base::Prompt {
public:
    // Messages in the order they were reported; run() joins them with line breaks when the runner
    // returns false, and expectSnippets empties the list before each snippet.
    QStringList errors;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    // Saying yes lets a script that asks for confirmation go on to its end.
    bool question(const QString&) override { return true; }
    // Refuses the request, and textInput below likewise gives no text, as if the user had
    // cancelled.
    bool password(const base::PasswordRequest&) override { return false; }
    std::optional<QString> textInput(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// The table every snippet starts from, on "Лист1" of a new workbook:
//   A1 Профиль  B1 Длина  C1 Кол
//   A2 Рама     B2 1200   C2 2
//   A3 Створка  B3 800    C3 4
//   A4 Импост   B4 1000   C4 1
//               B5 =SUM(B2:B4)
const char* const Prologue = "var XL, WB, S, F, R: variant;\n"
                             "begin\n"
                             "  XL := CreateOleObject('Excel.Application');\n"
                             "  WB := XL.Workbooks.Add;\n"
                             "  S := WB.Worksheets[1];\n"
                             "  S.Cells[1, 1] := 'Профиль'; S.Cells[1, 2] := 'Длина'; S.Cells[1, 3] := 'Кол';\n"
                             "  S.Cells[2, 1] := 'Рама'; S.Cells[2, 2] := 1200; S.Cells[2, 3] := 2;\n"
                             "  S.Cells[3, 1] := 'Створка'; S.Cells[3, 2] := 800; S.Cells[3, 3] := 4;\n"
                             "  S.Cells[4, 1] := 'Импост'; S.Cells[4, 2] := 1000; S.Cells[4, 3] := 1;\n"
                             "  S.Cells[5, 2].Formula := '=SUM(B2:B4)';\n";
// The leading line break separates the snippet's last statement from the saving. The file is saved
// from whatever WB holds by then, so a snippet may put another workbook into WB and have that one
// checked. The path must stay the one saved() returns.
const char* const Epilogue = "\n  WB.SaveAs(FileName := 'BUF\\t.xlsx');\n"
                             "  WB.Close;\n"
                             "end.\n";

// One row of a test table. The code runs between the prologue and the epilogue, so it can use XL,
// WB, S, F and R, and it must leave WB open for the epilogue to save.
struct Snippet {
    // Only labels the failure trace; several snippets may carry the same group.
    const char* group;
    // UTF-8 text of whole statements, the last one closed by its own semicolon because the
    // epilogue follows directly.
    const char* code;
    // Cells of "Лист1" as text: A1-style name and what it must hold ("" = empty).
    std::vector<std::pair<const char*, const char*>> cells;
    // A check for what cell texts cannot show, such as formats, hidden rows or sheet order. It
    // gets the reloaded workbook and its "Лист1"; the empty default lets a row leave it out.
    std::function<void(const workbook::Workbook&, const workbook::Sheet&)> more = {};
};

// Puts formula and result into one string, so a single expectation checks both. After a row is
// inserted at 3, B6 reads "=SUM(B2:B5)|3000": the range grew by a row and the total stayed.
QString shownText(const workbook::Sheet& s, const QString& name) {
    // The result is used directly, so a table may hold only names that parseCellName can read.
    const auto c = workbook::parseCellName(name);
    const workbook::Cell* cell = s.cell(c->row, c->col);
    // The stored formula has no leading "=", so it is added here. A cell that does not exist falls
    // through to the plain display text, which the tables expect to be empty.
    if (cell && !cell->formula.isEmpty())
        return u'=' + cell->formula + u'|' + s.displayText(c->row, c->col);
    return s.displayText(c->row, c->col);
}

// The test framework builds a new fixture for each TEST_F, so tests do not see each other's files.
// Snippets inside one test do share it, and a file written under another name than t.xlsx stays in
// the folder for the next snippet.
class SpreadsheetMembers : public ::testing::Test {
protected:
    // Deleted with its contents when the fixture is destroyed, so the saved workbooks have to be
    // read within the test.
    QTemporaryDir work;
    ScriptTable table;
    ScriptLibrary library;
    QuietPrompt prompt;
    // Declared after table, library and prompt because members are initialised in the order of
    // their declaration and this one is built from those three.
    ScriptRunner runner{table, library, &prompt};
    // The complete script of the current run. It must be set before runner.run, since the override
    // reads it at the moment the runner asks.
    QString source;

    void SetUp() override {
        // The scripts name their files as BUF\..., so the folder has to be there before the first
        // of them saves.
        QDir(work.path()).mkdir(QStringLiteral("BUF"));
        // Both the work folders and the base folder point into the temporary directory, which
        // keeps the relative paths of the scripts inside it.
        library.paths().setWorkFolders(scriptWorkFolders(work.path()));
        library.paths().setBaseFolder(work.path());
        ScriptOverrides o;
        // Captures the fixture and not the text, so one override set up here serves all later runs
        // with whatever source then holds. Any other id gets no value from it.
        o.userParam = [this](int id) -> std::optional<QString> {
            // The number has to equal the tag that run() gives the ScriptRun; with a different one
            // the runner would not be handed the snippet.
            return id == 617 ? std::optional<QString>(source) : std::nullopt;
        };
        runner.setOverrides(o);
        // A real image file for the AddPicture calls, made here so that the tests need no file
        // from outside.
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        logo.save(work.filePath(QStringLiteral("BUF/logo.png")));
    }
    // The run's error, empty when it ran.
    QString run(const QString& code) {
        // The parts are UTF-8 literals with Cyrillic text, hence fromUtf8 on both sides of the
        // code.
        source = QString::fromUtf8(Prologue) + code + QString::fromUtf8(Epilogue);
        ScriptRun r;
        // Same number as in the override of SetUp; the two are changed together.
        r.tag = 617;
        r.fileName = QStringLiteral("getlabelsfn.txt");
        // A run can fail in two ways, by returning false after reporting to the prompt or by
        // throwing EScriptError. Both are turned into the returned text, so callers handle one
        // kind of result.
        try {
            if (!runner.run(r))
                return prompt.errors.join(u'\n');
        } catch (const script::EScriptError& e) {
            return e.message();
        }
        return {};
    }
    // Must name the same file as the SaveAs of the epilogue.
    QString saved() const { return work.filePath(QStringLiteral("BUF/t.xlsx")); }
    // Runs each snippet after the prologue and checks the cells of "Лист1" it saved.
    void expectSnippets(const std::vector<Snippet>& snippets) {
        for (const Snippet& c : snippets) {
            // Adds the group and the code to any failure in this pass of the loop; the checks
            // themselves sit in shared code and would not tell which snippet failed.
            SCOPED_TRACE(std::string(c.group) + ": " + c.code);
            // Without this, a snippet that saved nothing could pass on the workbook its
            // predecessor left.
            QFile::remove(saved());
            // Keeps an earlier snippet's messages out of this one's error text.
            prompt.errors.clear();
            const QString error = run(QString::fromUtf8(c.code));
            // A failed ASSERT leaves expectSnippets, so the snippets after a script that did not
            // run are not tried. A wrong cell below is an EXPECT and lets the rest go on.
            ASSERT_EQ(error, QString()) << error.toStdString();
            // Reads the file from disk, so the checks do not depend on the objects the script
            // worked with.
            workbook::Workbook wb = workbook::Workbook::load(saved());
            const workbook::Sheet* s = wb.findSheet(QStringLiteral("Лист1"));
            ASSERT_TRUE(s);
            // Cell names are plain ASCII, while the contents are compared as UTF-8 and so appear
            // readable in a failure message.
            for (const auto& [cell, text] : c.cells)
                EXPECT_EQ(shownText(*s, QString::fromLatin1(cell)).toStdString(), text) << cell;
            // An empty std::function throws when called, so rows without an extra check are
            // skipped here.
            if (c.more)
                c.more(wb, *s);
        }
    }
};

using workbook::Border;
using workbook::CellRef;
using workbook::Range;

} // namespace

TEST_F(SpreadsheetMembers, SnippetsLeaveWhatTheSpreadsheetWould) {
    // The table ends at row 5, so snippets write what they read into A10 and below. The order of
    // reading and writing matters: End(xlUp).Row is worked out before A10 is filled and still
    // gives 4, and the row count of UsedRange goes into R first, because writing A10 would stretch
    // the used range from 5 rows to 10.
    const std::vector<Snippet> snippets = {
        // ---- inserting, deleting, copying and clearing
        {"insert", "S.Rows[3].Insert;",
         // the rows below move down, and the total's range grows over the new row
         {{"A3", ""}, {"A4", "Створка"}, {"A5", "Импост"}, {"B6", "=SUM(B2:B5)|3000"}},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // The inserted row may have no cell object at all, which counts as not bold.
             EXPECT_EQ(s.cell(3, 1) ? s.cell(3, 1)->format.font.bold : false, false);
         }},
        {"insert", "S.Range['A3'].Insert(Shift := xlShiftDown);", // only column A moves
         {{"A3", ""}, {"A4", "Створка"}, {"A5", "Импост"}, {"B3", "800"}, {"B5", "=SUM(B2:B4)|3000"}}},
        {"insert", "S.Range['A1'].Font.Bold := True; S.Rows[2].Insert;", // the new row takes the format above
         {{"A2", ""}, {"A3", "Рама"}},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // Here the cell must exist although it is empty, because it carries the format taken
             // from A1; the ASSERT also guards the access on the next line.
             ASSERT_TRUE(s.cell(2, 1));
             EXPECT_TRUE(s.cell(2, 1)->format.font.bold);
         }},
        {"insert", "S.Columns[2].Insert;", {{"B1", ""}, {"C1", "Длина"}, {"C6", ""}, {"C5", "=SUM(C2:C4)|3000"}}},
        {"delete", "S.Rows[3].Delete;", {{"A3", "Импост"}, {"B4", "=SUM(B2:B3)|2200"}}}, // 1200 + 1000
        {"delete", "S.Columns[1].Delete;", {{"A1", "Длина"}, {"A5", "=SUM(A2:A4)|3000"}, {"C1", ""}}},
        {"delete", "S.Range['A2:A3'].Delete(Shift := xlShiftUp);", {{"A2", "Импост"}, {"A3", ""}, {"B2", "1200"}}},
        {"copy", "S.Rows[2].Copy; S.Rows[4].Insert;", // inserting where copied cells wait inserts them
         {{"A4", "Рама"}, {"B4", "1200"}, {"A5", "Импост"}, {"B6", "=SUM(B2:B5)|4200"}}},
        {"copy", "S.Range['A2:C2'].Copy; S.Range['A4'].Insert(Shift := xlShiftDown);", // the copied cells' size
         {{"A4", "Рама"}, {"C4", "2"}, {"A5", "Импост"}, {"B6", "=SUM(B2:B5)|4200"}}},
        {"copy", "S.Range['A2:C2'].Copy(S.Range['A8']);", {{"A8", "Рама"}, {"B8", "1200"}, {"C8", "2"}}},
        {"copy", "S.Range['B5'].Copy(Destination := S.Range['C5']);", // relative references move along
         {{"C5", "=SUM(C2:C4)|7"}}},
        {"copy", "S.Range['A2:C2'].Copy; S.Range['A9'].PasteSpecial(xlPasteValues);", {{"A9", "Рама"}, {"C9", "2"}}},
        {"clear", "S.Range['B2:C4'].ClearContents;", {{"B2", ""}, {"A2", "Рама"}, {"B5", "=SUM(B2:B4)|0"}}},
        // ---- finding cells
        {"end", "S.Cells[10, 1] := S.Cells[S.Rows.Count, 1].End(xlUp).Row;", {{"A10", "4"}}},
        {"end", "S.Cells[10, 1] := S.Range['A1'].End[xlDown].Row; S.Cells[11, 1] := S.Range['A1'].End(xlToRight).Column;",
         {{"A10", "4"}, {"A11", "3"}}},
        // across the filled block B5..B1 to its top: the header is part of the block
        {"end", "S.Cells[10, 1] := S.Range['B5'].End(xlUp).Row;", {{"A10", "1"}}},
        {"end", "S.Cells[10, 1] := S.Range['B7'].End(xlUp).Row;", {{"A10", "5"}}}, // from an empty cell: the next filled
        {"address", "R := S.UsedRange.Rows.Count; S.Cells[10, 1] := S.UsedRange.Address; S.Cells[11, 1] := R;",
         {{"A10", "$A$1:$C$5"}, {"A11", "5"}}},
        {"address",
         "S.Cells[10, 1] := S.Range['B2'].Offset(1, 1).Address(False, False); "
         "S.Cells[11, 1] := S.Range['A1'].Resize(2, 3).Address; S.Cells[12, 1] := S.Columns[2].Address;",
         {{"A10", "C3"}, {"A11", "$A$1:$C$2"}, {"A12", "$B:$B"}}},
        {"find",
         "F := S.Cells.Find(What := 'створка'); S.Cells[10, 1] := F.Address;\n"
         "if S.Cells.Find('нет такого') = nil then S.Cells[11, 1] := 'нет';\n"
         "S.Cells[12, 1] := S.Range['A1:C4'].Find('1', LookAt := xlWhole).Address;",
         {{"A10", "$A$3"}, {"A11", "нет"}, {"A12", "$C$4"}}},
        {"find", "F := S.Range['A1:C4'].Find('а'); S.Cells[10, 1] := F.Address; "
                 "S.Cells[11, 1] := S.Range['A1:C4'].FindNext(F).Address;",
         {{"A10", "$B$1"}, {"A11", "$A$2"}}}, // after A1 by rows: "Длина", then "Рама"
        {"replace", "S.Range['A1:C4'].Replace('Рама', 'Коробка');", {{"A2", "Коробка"}, {"A3", "Створка"}}},
        {"replace", "S.Range['A1:C4'].Replace(What := '1', Replacement := '5', LookAt := xlWhole);",
         {{"C4", "5"}, {"B2", "1200"}, {"B4", "1000"}}},
        // ---- sorting and filtering
        {"sort", "S.Range['A1:C4'].Sort(Key1 := S.Range['B1'], Order1 := xlAscending, Header := xlYes);",
         {{"A1", "Профиль"}, {"A2", "Створка"}, {"A3", "Импост"}, {"A4", "Рама"}, {"C4", "2"}}},
        {"sort", "S.Range['A1:C4'].Sort(S.Range['C2'], xlDescending, Header := xlYes);",
         {{"A2", "Створка"}, {"A3", "Рама"}, {"A4", "Импост"}}},
        {"filter", "S.Range['A1:C4'].AutoFilter(Field := 3, Criteria1 := '>1');", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             ASSERT_TRUE(s.autoFilter);
             // Corners are given as row and column, so this is A1:C4 with the header row included.
             EXPECT_EQ(*s.autoFilter, (Range{{1, 1}, {4, 3}}));
             // Field 3 is column C of the range. Its values 2, 4 and 1 are tested against ">1", so
             // row 4 alone is hidden.
             EXPECT_FALSE(s.rowHidden(2)); // 2 pieces
             EXPECT_FALSE(s.rowHidden(3)); // 4
             EXPECT_TRUE(s.rowHidden(4));  // 1: not more than 1
         }},
        {"filter", "S.Range['A1'].AutoFilter(1, 'Рама'); S.AutoFilterMode := False;", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // Turning the mode off has to undo both parts of the filter: the stored range, and
             // the hiding of row 3, whose "Створка" did not match "Рама".
             EXPECT_FALSE(s.autoFilter);
             EXPECT_FALSE(s.rowHidden(3));
         }},
        // ---- formats
        {"format", "S.Range['A1:C1'].Interior.Color := RGB(255, 255, 0); S.Range['A1:C1'].Font.Color := clRed;", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // Script colours keep red in the lowest byte, so RGB(255, 255, 0) is 0x00FFFF and
             // clRed is 0x0000FF. The workbook keeps red in the highest byte, so the two ends must
             // be swapped on the way: 0xFFFF00 and 0xFF0000.
             EXPECT_EQ(s.cell(1, 3)->format.fillColour, 0xFFFF00);  // yellow
             EXPECT_EQ(s.cell(1, 2)->format.font.colour, 0xFF0000); // red
         }},
        {"format",
         "S.Range['A4:C4'].Borders[xlEdgeBottom].LineStyle := xlContinuous; "
         "S.Range['A4:C4'].Borders[xlEdgeBottom].Weight := xlMedium;",
         {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // B4 is the middle cell of A4:C4, which shows that the bottom edge of a range reaches
             // all along its last row. The weight is set after the line style and decides the
             // final border.
             EXPECT_EQ(s.cell(4, 2)->format.side(workbook::Edge::Bottom), Border::Medium);
             EXPECT_EQ(s.cell(4, 2)->format.side(workbook::Edge::Top), Border::None);
         }},
        {"format", "S.Range['A1:C1'].HorizontalAlignment := xlCenter; S.Range['B2:C3'].Select; XL.Selection.Font.Bold := True;",
         {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             EXPECT_EQ(s.cell(1, 1)->format.hAlign, workbook::HAlign::Center);
             // C3 is the far corner of the selected B2:C3, so the bold must have reached the whole
             // selection; A2 just outside it stays as it was.
             EXPECT_TRUE(s.cell(3, 3)->format.font.bold);
             EXPECT_FALSE(s.cell(2, 1)->format.font.bold);
         }},
        // ---- sheets and workbooks
        {"sheets", "WB.Worksheets.Add.Name := 'Итог';", {}, // before the active sheet, and active
         [](const workbook::Workbook& wb, const workbook::Sheet&) {
             // Sheets count from 1. The new one takes the place of the active "Лист1" and pushes
             // it to second.
             EXPECT_EQ(wb.sheet(1).name(), QStringLiteral("Итог"));
             EXPECT_EQ(wb.sheet(2).name(), QStringLiteral("Лист1"));
             EXPECT_EQ(wb.activeSheet(), 1);
         }},
        {"sheets", "WB.Worksheets.Add(After := WB.Worksheets[WB.Worksheets.Count]).Name := 'Конец';", {},
         [](const workbook::Workbook& wb, const workbook::Sheet&) {
             // A new workbook has three sheets, as the "workbook" snippet below also counts, and
             // the added one makes four.
             EXPECT_EQ(wb.sheetCount(), 4);
             EXPECT_EQ(wb.sheet(4).name(), QStringLiteral("Конец"));
         }},
        {"workbook",
         "S.Cells[10, 1] := WB.Name; S.Cells[11, 1] := XL.Workbooks[1].Worksheets.Count; S.Cells[12, 1] := WB.Saved; "
         "S.Cells[13, 1] := WB.Path;",
         {{"A10", "Книга1"}, {"A11", "3"}, {"A12", "FALSE"}, {"A13", ""}}},
        // ---- page and window
        {"page",
         "S.PageSetup.PrintArea := '$A$1:$C$5'; S.PageSetup.Orientation := xlLandscape; "
         "S.PageSetup.Zoom := False; S.PageSetup.FitToPagesWide := 1; S.PageSetup.FitToPagesTall := False;",
         {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             ASSERT_TRUE(s.printArea);
             EXPECT_EQ(*s.printArea, (Range{{1, 1}, {5, 3}}));
             EXPECT_TRUE(s.pageSetup().landscape);
             // Zoom := False switches from a percentage to fitting by pages: one page wide, and
             // for the height 0, which stands for as many pages as it takes.
             EXPECT_EQ(s.pageSetup().fitWidth, 1);
             EXPECT_EQ(s.pageSetup().fitHeight, 0);
         }},
        {"window", "S.Range['A2'].Select; XL.ActiveWindow.FreezePanes := True; XL.ActiveWindow.Zoom := 85;", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // The stored cell is the first one that scrolls. A2 gives row 2, column 1, so one row
             // and no column is frozen; splitting after one row and one column, as the next
             // snippet does, gives row 2, column 2.
             EXPECT_EQ(s.view().frozenAt, (CellRef{2, 1})); // the header row stays
             EXPECT_EQ(s.view().zoom, 85);
         }},
        {"window",
         "XL.ActiveWindow.SplitRow := 1; XL.ActiveWindow.SplitColumn := 1; XL.ActiveWindow.FreezePanes := True;", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) { EXPECT_EQ(s.view().frozenAt, (CellRef{2, 2})); }},
        // ---- the application
        {"application",
         "XL.DisplayAlerts := False; XL.ScreenUpdating := False; XL.StatusBar := 'Идёт расчёт';\n"
         "S.Cells[10, 1] := XL.StatusBar; XL.StatusBar := False; S.Cells[11, 1] := XL.DisplayAlerts;",
         {{"A10", "Идёт расчёт"}, {"A11", "FALSE"}}},
        {"application",
         "S.Cells[10, 1] := XL.WorksheetFunction.Sum(S.Range['B2:B4']); "
         "S.Cells[11, 1] := XL.WorksheetFunction.Max(S.Range['C2:C4']); "
         "S.Cells[12, 1] := XL.WorksheetFunction.CountIf(S.Range['C2:C4'], '>1'); "
         "S.Cells[13, 1] := XL.WorksheetFunction.Round(2.5, 0);",
         {{"A10", "3000"}, {"A11", "4"}, {"A12", "2"}, {"A13", "3"}}}, // halves away from zero
        {"pictures",
         "F := S.Shapes.AddPicture(Filename := 'BUF\\logo.png', LinkToFile := False, SaveWithDocument := True, "
         "Left := 10, Top := 20, Width := 60, Height := 30); S.Cells[10, 1] := S.Shapes.Count;",
         {{"A10", "1"}}},
    };
    // The prologue makes a new workbook for each entry, so entries do not build on each other and
    // can be reordered or removed.
    expectSnippets(snippets);
}

// What a script reads back before it saves: the cells it copies into A10.. hold what was read then,
// so a formula not yet worked out would leave 0 or an empty text there.
TEST_F(SpreadsheetMembers, FormulasReadBackBeforeTheWorkbookIsSaved) {
    // In Pascal '''' is a string of one apostrophe. Put before a formula's text, it makes the cell
    // keep that text instead of calculating it, and the apostrophe itself is not part of the
    // expected value.
    expectSnippets({
        {"value", "S.Cells[10, 1] := S.Range['B5'].Value; S.Cells[11, 1] := S.Cells[5, 2].Text;",
         {{"A10", "3000"}, {"A11", "3000"}}}, // 1200 + 800 + 1000
        {"formula", "S.Cells[10, 1] := '''' + S.Range['B5'].Formula; S.Cells[11, 1] := '''' + S.Range['B5'].FormulaR1C1;",
         {{"A10", "=SUM(B2:B4)"}, {"A11", "=SUM(R[-3]C:R[-1]C)"}}},
        {"r1c1",
         "S.Range['D2:D4'].FormulaR1C1 := '=RC[-2]*RC[-1]'; S.Cells[10, 1] := S.Range['D3'].Value;\n"
         "S.Cells[11, 1] := '''' + S.Range['D3'].Formula; S.Cells[12, 1] := '''' + S.Range['D3'].FormulaR1C1;",
         {{"A10", "3200"}, {"A11", "=B3*C3"}, {"A12", "=RC[-2]*RC[-1]"}}}, // 800 * 4
        {"chain",
         "S.Range['D2:D4'].Formula := '=B2*C2'; S.Range['D5'].Formula := '=SUM(D2:D4)';\n"
         "S.Range['E5'].Formula := '=ROUND(D5/7,2)'; S.Cells[10, 1] := S.Range['E5'].Value;",
         // D2..D4 = 2400, 3200, 1000; D5 = 6600; 6600 / 7 = 942.857…
         {{"A10", "942.86"}, {"D5", "=SUM(D2:D4)|6600"}}},
        {"input", "S.Cells[10, 1] := S.Range['B5'].Value; S.Cells[3, 2] := 500; S.Cells[11, 1] := S.Range['B5'].Value;",
         {{"A10", "3000"}, {"A11", "2700"}}}, // 1200 + 500 + 1000
        {"functions",
         "S.Range['D1'].Formula := '=IF(B5>2500,\"много\",\"мало\")'; S.Cells[10, 1] := S.Range['D1'].Value;\n"
         "S.Range['D2'].Formula := '=COUNT(B2:C4)'; S.Range['D3'].Formula := '=AVERAGE(B2:B4)';\n"
         "S.Range['D4'].Formula := '=MIN(B2:B4)+MAX(C2:C4)';\n"
         "S.Cells[11, 1] := S.Range['D2'].Value; S.Cells[12, 1] := S.Range['D3'].Value; S.Cells[13, 1] := S.Range['D4'].Text;",
         // 3000 > 2500; six numbers; 3000 / 3; 800 + 4
         {{"A10", "много"}, {"A11", "6"}, {"A12", "1000"}, {"A13", "804"}}},
        // the column fits the worked-out 1234567890123, not the empty text a formula had before
        {"autofit", "S.Range['E1'].Formula := '=1234567890*1000+123'; S.Columns[5].AutoFit;", {},
         [](const workbook::Workbook&, const workbook::Sheet& s) {
             // A column without a width of its own counts as 0 and fails. 1234567890 * 1000 + 123
             // is 1234567890123, so a fitted column must be wider than 13 characters.
             EXPECT_GT(s.columnWidth(5).value_or(0), 13.0); // thirteen digits
         }},
        {"worksheet function", "S.Range['D2:D4'].Formula := '=B2*C2'; S.Cells[10, 1] := XL.WorksheetFunction.Sum(S.Range['D2:D4']);",
         {{"A10", "6600"}}}, // 2400 + 3200 + 1000
        {"by hand",
         "XL.Calculation := xlCalculationManual; S.Cells[3, 2] := 500; S.Range['B6'].Formula := '=B5*2';\n"
         "S.Cells[10, 1] := S.Range['B5'].Value; S.Cells[11, 1] := S.Range['B6'].Value;\n"
         "XL.Calculate; S.Cells[12, 1] := S.Range['B5'].Value; S.Cells[13, 1] := S.Range['B6'].Value;",
         // by hand B5 keeps 3000 and the entered B6 takes it: 6000; calculated: 1200 + 500 + 1000, then twice that
         {{"A10", "3000"}, {"A11", "6000"}, {"A12", "2700"}, {"A13", "5400"}}},
    });
}

// Alignments and merges read back as the spreadsheet gives them: its constants, and Null for a
// range whose cells differ.
TEST_F(SpreadsheetMembers, AlignmentWrappingAndMergesReadBack) {
    // A property written into a cell leaves its number, so the constants are expected as numbers,
    // with 1 and -4107 for cells that were never aligned. A mixed range gives Null, which the
    // scripts pass through VarIsNull so that the cell shows TRUE.
    expectSnippets({
        {"horizontal",
         "S.Range['A1:C1'].HorizontalAlignment := xlCenter; S.Range['A2'].HorizontalAlignment := xlRight;\n"
         "S.Cells[10, 1] := S.Range['B1'].HorizontalAlignment; S.Cells[11, 1] := S.Range['A2'].HorizontalAlignment;\n"
         "S.Cells[12, 1] := S.Range['A3'].HorizontalAlignment; S.Cells[13, 1] := S.Range['A1:C1'].HorizontalAlignment;\n"
         "S.Cells[14, 1] := VarIsNull(S.Range['A1:A2'].HorizontalAlignment);",
         // xlCenter, xlRight, xlGeneral
         {{"A10", "-4108"}, {"A11", "-4152"}, {"A12", "1"}, {"A13", "-4108"}, {"A14", "TRUE"}}},
        {"vertical",
         "S.Range['B2'].VerticalAlignment := xlTop; S.Range['B3'].VerticalAlignment := xlCenter;\n"
         "S.Cells[10, 1] := S.Range['B2'].VerticalAlignment; S.Cells[11, 1] := S.Range['B3'].VerticalAlignment;\n"
         "S.Cells[12, 1] := S.Range['B4'].VerticalAlignment; S.Cells[13, 1] := VarIsNull(S.Range['B2:B4'].VerticalAlignment);",
         // xlTop, xlCenter, xlBottom
         {{"A10", "-4160"}, {"A11", "-4108"}, {"A12", "-4107"}, {"A13", "TRUE"}}},
        {"wrap",
         "S.Range['A1:C1'].WrapText := True; S.Cells[10, 1] := S.Range['B1'].WrapText; "
         "S.Cells[11, 1] := S.Range['A1:C1'].WrapText;\n"
         "S.Cells[12, 1] := S.Range['A2'].WrapText; S.Cells[13, 1] := VarIsNull(S.Range['A1:A2'].WrapText);",
         {{"A10", "TRUE"}, {"A11", "TRUE"}, {"A12", "FALSE"}, {"A13", "TRUE"}}},
        {"merge",
         "S.Range['A7:C8'].Merge; S.Cells[10, 1] := S.Range['B8'].MergeCells; S.Cells[11, 1] := S.Range['A7:C8'].MergeCells;\n"
         "S.Cells[12, 1] := VarIsNull(S.Range['A6:C8'].MergeCells); S.Cells[13, 1] := S.Range['D7'].MergeCells;\n"
         "S.Cells[14, 1] := S.Range['B8'].MergeArea.Address;",
         // B8 lies inside A7:C8; A6:C8 is merged in its lower two rows only
         {{"A10", "TRUE"}, {"A11", "TRUE"}, {"A12", "TRUE"}, {"A13", "FALSE"}, {"A14", "$A$7:$C$8"}}},
    });
}

// The "pictures" snippet above only counts shapes while the script runs; this test looks into the
// saved file. The arguments are given by position here and by name there, so both ways of calling
// are covered. A width and height of -1 keep the picture's own size.
TEST_F(SpreadsheetMembers, PicturesAreEmbeddedInTheSavedWorkbook) {
    // Without it AddPicture ran and the workbook came out without the firm's logo.
    ASSERT_EQ(run(QStringLiteral("S.Shapes.AddPicture('BUF\\logo.png', False, True, 0, 0, -1, -1);")), QString());
    QFile f(saved());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An .xlsx is a zip archive, and a zip stores the names of its entries uncompressed, so the
    // name can be searched for in the raw bytes without unpacking.
    EXPECT_TRUE(f.readAll().contains("xl/media/image1.png"));
}

TEST_F(SpreadsheetMembers, MembersWithoutAMeaningHereEndTheRunNamingThem) {
    // Printing to the spreadsheet program's printer cannot happen here; a silent no-op would let a
    // firm think its job sheets were printed.
    const struct {
        // One statement that must stop the run before the epilogue gets to save.
        const char* code;
        // A part of the error that must appear in it: the bare member name, or a longer piece of
        // the message where its wording matters as well.
        const char* named;
    } cases[] = {
        {"S.PrintOut;", "PrintOut"},
        {"WB.PrintOut(Copies := 2);", "PrintOut"},
        {"S.Range['A1:C4'].PrintPreview;", "PrintPreview"},
        {"XL.NoSuchMember;", "У объекта Application нет свойства или метода NoSuchMember"},
        {"WB.SaveAs(FileNam := 'x.xlsx');", "нет параметра FileNam"},
    };
    // The cases cover members that exist in the spreadsheet but cannot work here, a member that
    // does not exist, and a misspelt parameter name, which must not be passed over silently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString error = run(QString::fromUtf8(c.code));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        // Nothing is deleted between the cases: the folder is new for this test, and the file
        // stays absent as long as no case reaches a successful SaveAs.
        EXPECT_FALSE(QFile::exists(saved()));
    }
}

// WB is closed and then assigned the reopened workbook, so the epilogue saves that one as t.xlsx.
// The checks below therefore see data that was written, read and written once more.
TEST_F(SpreadsheetMembers, AScriptReopensTheWorkbookItSaved) {
    // A firm's import reopens its own file by the name the workbook reports.
    ASSERT_EQ(run(QStringLiteral("WB.SaveAs('BUF\\first.xls'); R := WB.FullName; WB.Close(SaveChanges := False);\n"
                                 "WB := XL.Workbooks.Open(Filename := R); S := WB.Worksheets[1];\n"
                                 "S.Cells[10, 1] := S.Cells[2, 2].Value + 1; S.Cells[11, 1] := WB.Name;")),
              QString());
    const workbook::Workbook wb = workbook::Workbook::load(saved());
    // B2 came back as the number 1200, so adding 1 gives 1201.
    EXPECT_EQ(wb.sheet(1).displayText(10, 1), QStringLiteral("1201"));
    // The script read the name before the epilogue saved again, so it is still the name the
    // workbook was opened under.
    EXPECT_EQ(wb.sheet(1).displayText(11, 1), QStringLiteral("first.xls"));
}
