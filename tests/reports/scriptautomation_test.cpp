// The spreadsheet application that firms' scripts drive by automation, over the program's own
// workbooks. Without these, a copied export would lose its merges, fonts, frames, fills, widths or
// formulas, save where the path policy forbids, keep sheets it deleted, or fill memory with cells.
#include "platform/script/pascalengine.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptautomation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;
namespace pas = script::pascal;

namespace {

struct Outcome {
    QString error;
    pas::Variant r;
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
};

Outcome runWith(const QString& body, const ScriptPathPolicy* paths = nullptr, std::size_t memory = 64u * 1024 * 1024,
                QChar separator = u'.') {
    Outcome out;
    pas::RunLimits limits;
    limits.memoryBytes = memory;
    pas::Engine e(limits);
    SpreadsheetAutomation automation(paths, [&out](const std::shared_ptr<workbook::Workbook>& wb) { out.shown.push_back(wb); },
                                     e.budget());
    automation.setDecimalSeparator(separator);
    e.setSpreadsheetServer([&automation](pas::CallContext&) { return automation.application(); });
    addSpreadsheetConstants(e);
    const auto error = e.compile(QStringLiteral("var R, XL, WB, Sheet: variant; i: integer;\nbegin\n%1\nend.").arg(body));
    if (error) {
        out.error = *error;
        return out;
    }
    try {
        e.run();
        automation.finish();
    } catch (const pas::EScriptFailure& f) {
        out.error = f.message();
    }
    out.r = e.variable(QStringLiteral("R"));
    return out;
}

const char* const Start = "XL := CreateOleObject('Excel.Application');\n"
                          "XL.Visible := True;\n"
                          "WB := XL.Workbooks.Add;\n"
                          "Sheet := WB.Worksheets[1];\n";

QString withStart(const char* body) {
    return QString::fromLatin1(Start) + QString::fromUtf8(body);
}

} // namespace

TEST(ScriptAutomation, AnExportsLayoutArrivesInTheWorkbook) {
    const Outcome run = runWith(withStart(
        "Sheet.Name := 'Стеклопакеты';\n"
        "Sheet.Cells[1, 1] := 'Дата';\n"
        "Sheet.Cells[2, 1].Value := 5;\n"
        "Sheet.Cells[3, 1].Formula := '=A2*2';\n"
        "Sheet.Cells[4, 1].FormulaR1C1 := '=R[-2]C+1';\n"
        "Sheet.Range['A5:C5'].Merge;\n"
        "Sheet.Range['B2'].NumberFormat := '0.00';\n"
        "with Sheet.Cells[1, 1].Font do begin Bold := True; Size := 14; Name := 'Times New Roman'; end;\n"
        "Sheet.Range[Sheet.Cells[1, 1], Sheet.Cells[2, 3]].Borders.LineStyle := 1;\n"
        "Sheet.Range['A1:C2'].Borders.Weight := -4138;\n"
        "Sheet.Range['A1'].Interior.ColorIndex := 48;\n"
        "Sheet.Range['B1'].Interior.Color := $0000FF;\n"
        "Sheet.Range['C1'].HorizontalAlignment := -4108;\n"
        "Sheet.Range['C1'].WrapText := True;\n"
        "Sheet.Columns[2].ColumnWidth := 20;\n"
        "Sheet.Columns['H:I'].Hidden := True;\n"
        "Sheet.PageSetup.Orientation := 2;\n"
        "Sheet.PageSetup.FitToPagesWide := 1;\n"
        "R := Sheet.Cells[2, 1].Value * 2 + Sheet.Cells[2, 1];\n"));
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.r.toReal(), 15.0); // 5 * 2 + 5: a cell stands for its value
    ASSERT_EQ(run.shown.size(), 1u);  // visible and left open: shown to the user
    const workbook::Workbook& wb = *run.shown[0];
    const workbook::Sheet& s = wb.sheet(1);
    EXPECT_EQ(s.name().toStdString(), "Стеклопакеты");
    EXPECT_EQ(s.value(1, 1).toString().toStdString(), "Дата");
    EXPECT_EQ(s.value(2, 1).toDouble(), 5.0);
    EXPECT_EQ(s.cell(3, 1)->formula.toStdString(), "A2*2");
    EXPECT_EQ(s.value(3, 1).toDouble(), 10.0); // computed before it is shown
    EXPECT_EQ(s.cell(4, 1)->formula.toStdString(), "A2+1"); // two rows up from row 4, same column
    ASSERT_EQ(s.merges().size(), 1u);
    EXPECT_EQ(s.merges()[0], (workbook::Range{{5, 1}, {5, 3}}));
    EXPECT_EQ(s.cell(2, 2)->format.numberFormat.toStdString(), "0.00");
    EXPECT_TRUE(s.cell(1, 1)->format.font.bold);
    EXPECT_EQ(s.cell(1, 1)->format.font.size, 14);
    EXPECT_EQ(s.cell(1, 1)->format.font.name.toStdString(), "Times New Roman");
    EXPECT_EQ(s.cell(2, 3)->format.border, workbook::Border::Medium);
    EXPECT_EQ(s.cell(1, 1)->format.fillColour, 0x969696); // palette entry 48
    EXPECT_EQ(s.cell(1, 2)->format.fillColour, 0xFF0000); // $0000FF is red in the application's BGR
    EXPECT_EQ(s.cell(1, 3)->format.hAlign, workbook::HAlign::Center);
    EXPECT_TRUE(s.cell(1, 3)->format.wrap);
    EXPECT_EQ(s.columnWidth(2).value_or(0), 20);
    EXPECT_TRUE(s.columnHidden(8) && s.columnHidden(9) && !s.columnHidden(10));
    EXPECT_TRUE(s.pageSetup().landscape);
    EXPECT_EQ(s.pageSetup().fitWidth, 1);
}

// A cell of Sheet.Cells[r, c] is made again from the one before when nothing holds that one any
// more: without these, a cell kept in a variable or given as a corner of a range could move to
// the next cell the script names.
TEST(ScriptAutomation, CellsKeptByTheScriptStayWhereTheyWere) {
    const Outcome o = runWith(withStart("R := Sheet.Cells[1, 1];\n"
                                        "WB := Sheet.Cells[2, 3];\n"
                                        "R.Value := 'a1';\n"
                                        "WB.Value := 'c2';\n"
                                        "for i := 1 to 3 do Sheet.Cells[3, i].Value := i * 10;\n"
                                        "Sheet.Range[Sheet.Cells[5, 1], Sheet.Cells[6, 2]].Value := 'x';\n"
                                        "R := R.Value + '/' + WB.Value + '/' + Sheet.Cells[3, 2].Text;"));
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.r.toString().toStdString(), "a1/c2/20");
    ASSERT_EQ(o.shown.size(), 1u);
    const workbook::Sheet& s = o.shown[0]->sheet(1);
    EXPECT_EQ(s.value(1, 1).toString().toStdString(), "a1");
    EXPECT_EQ(s.value(2, 3).toString().toStdString(), "c2");
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(s.value(3, c).toDouble(), c * 10.0);
    // A5:B6 filled, A7 and C5 outside the range left empty.
    for (int row = 5; row <= 6; ++row)
        for (int col = 1; col <= 2; ++col)
            EXPECT_EQ(s.value(row, col).toString().toStdString(), "x") << row << "," << col;
    EXPECT_FALSE(s.value(7, 1).isValid());
    EXPECT_FALSE(s.value(5, 3).isValid());
}

TEST(ScriptAutomation, TheWholePaletteOfFiftySixColours) {
    const struct {
        int index;
        int rgb;
    } cases[] = {{1, 0x000000}, {2, 0xFFFFFF}, {3, 0xFF0000}, {15, 0xC0C0C0}, {36, 0xFFFF99}, {48, 0x969696}, {56, 0x333333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(paletteColour(c.index), c.rgb);
    }
    EXPECT_EQ(paletteColour(57), -1);
    EXPECT_EQ(paletteColour(-4142), -1); // xlNone: no fill
}

TEST(ScriptAutomation, SheetsAreAddedDeletedAndFoundByNumberAndName) {
    // The job workbook's rule: make the workbook hold Q sheets.
    const Outcome run = runWith(withStart(
        "while WB.Sheets.Count < 5 do WB.Sheets.Add;\n"
        "while WB.Sheets.Count > 2 do WB.Sheets[WB.Sheets.Count].Delete;\n"
        "WB.Sheets[2].Name := 'резерв';\n"
        "WB.Sheets['резерв'].Cells[1, 1] := 'x';\n"
        "WB.Sheets.Item(1).Activate;\n"
        // Added sheets went before the active one, so the first sheet of the start was deleted.
        "Sheet := WB.Sheets[1];\n"
        "try Sheet.Name := 'Профиль 60/3'; except Sheet.Name := 'Профиль 60'; end;\n"
        "R := IntToStr(WB.Sheets.Count) + ' ' + XL.ActiveSheet.Name;\n"));
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.r.toString().toStdString(), "2 Профиль 60");
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_EQ(run.shown[0]->sheetCount(), 2);
    EXPECT_EQ(run.shown[0]->sheet(2).value(1, 1).toString().toStdString(), "x");
}

TEST(ScriptAutomation, RangesTakeAndGiveVariantArrays) {
    const Outcome run = runWith(withStart(
        "R := VarArrayCreate([1, 2, 1, 3], varVariant);\n"
        "for i := 1 to 3 do begin R[1, i] := i; R[2, i] := 'r' + IntToStr(i); end;\n"
        "Sheet.Range['B2:D3'].Value := R;\n"
        "R := Sheet.Range['B2:D3'].Value;\n"
        "R := R[1, 3] * 10 + VarArrayHighBound(R, 2);\n"));
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.r.toReal(), 33.0); // D2 holds 3; three columns
    EXPECT_EQ(run.shown[0]->sheet(1).value(3, 4).toString().toStdString(), "r3");
}

TEST(ScriptAutomation, SavedWhereTheScriptsMayWriteAndNowhereElse) {
    QTemporaryDir work;
    ScriptPathPolicy paths;
    paths.setWorkFolders({work.path()});
    const QString file = work.filePath(QStringLiteral("CUTS/171226-1.xls"));
    QDir().mkpath(work.filePath(QStringLiteral("CUTS")));
    const Outcome saved = runWith(withStart("Sheet.Cells[1, 1] := 42;\nWB.SaveAs(FDIR);\nXL.Quit;\n").replace(
                                  QStringLiteral("FDIR"), u'\'' + file + u'\''),
                              &paths);
    ASSERT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
    EXPECT_TRUE(saved.shown.empty()); // quit: nothing left to show
    // Written as .xlsx content whatever the name ends in, and read back.
    EXPECT_EQ(workbook::Workbook::load(file).sheet(1).value(1, 1).toDouble(), 42.0);

    const Outcome refused = runWith(withStart("WB.SaveAs('C:\\Windows\\act.xls');\n"), &paths);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("C:\\Windows\\act.xls"))) << refused.error.toStdString();
    // var, begin and the four lines of the start come first: SaveAs is on line 7.
    EXPECT_TRUE(refused.error.contains(QStringLiteral("строка 7, позиция 3"))) << refused.error.toStdString();
}

TEST(ScriptAutomation, CellsAreChargedBeforeTheyAreMade) {
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"the whole sheet at once", "Sheet.Range['A1:XFD1048576'].Value := 1;\n"},
        {"cell after cell", "for i := 1 to 100000000 do Sheet.Cells[i, 1] := i;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = runWith(withStart(c.body), nullptr, 8u * 1024 * 1024);
        EXPECT_TRUE(run.error.contains(QStringLiteral("не хватает допустимой памяти"))) << run.error.toStdString();
    }
}

// Each member the exports and job workbooks use, read back through the same model: a member that
// were missing, or kept nothing, would give another result or an error.
TEST(ScriptAutomation, MembersOfTheModelTable) {
    const struct {
        const char* body; // one line, line 7 of the script
        const char* result;
    } cases[] = {
        {"R := XL.Workbooks.Count;", "1"},
        {"XL.Workbooks.Add; R := XL.Workbooks.Count;", "2"},
        {"XL.DisplayAlerts := False; R := XL.ActiveWorkbook.Sheets.Count;", "3"},
        {"R := WB.Worksheets['Лист2'].Index;", "2"},
        {"R := WB.Sheets.Item(3).Name;", "Лист3"},
        {"R := Sheet.Range['A1:C2'].Count;", "6"}, // 2 rows of 3
        // Corners in any order: rows 2..4, columns 1..3.
        {"R := Sheet.Range[Sheet.Cells[4, 3], Sheet.Cells[2, 1]].Count;", "9"},
        {"Sheet.Cells[1, 1] := 2.5; R := Sheet.Cells[1, 1].Text;", "2.5"},
        {"R := Sheet.Cells[1, 1].NumberFormat;", "General"},
        {"Sheet.Range['A1:B1'].MergeCells := True; R := VarToStr(Sheet.Range['A1:B1'].MergeCells);", "True"},
        // $0000FF is red in the application's BGR: palette entry 3.
        {"Sheet.Cells[1, 1].Font.Color := $0000FF; R := Sheet.Cells[1, 1].Font.ColorIndex;", "3"},
        // Palette 5 is blue, 0x0000FF; in BGR $FF0000 = 16711680.
        {"Sheet.Cells[1, 1].Font.ColorIndex := 5; R := Sheet.Cells[1, 1].Font.Color;", "16711680"},
        {"R := Sheet.Cells[1, 1].Font.ColorIndex;", "-4105"}, // automatic
        // Palette 6 is yellow, 0xFFFF00; in BGR $00FFFF = 65535.
        {"Sheet.Cells[1, 1].Interior.ColorIndex := 6; R := Sheet.Cells[1, 1].Interior.Color;", "65535"},
        // The left edge of B2:C3 is the left side of B2 and B3 only.
        {"Sheet.Range['B2:C3'].Borders[7].LineStyle := 1; R := IntToStr(Sheet.Cells[3, "
         "2].Borders[7].LineStyle) + ' ' + "
         "IntToStr(Sheet.Cells[2, 2].Borders[10].LineStyle) + ' ' + IntToStr(Sheet.Cells[2, "
         "3].Borders[7].LineStyle);",
         "1 -4142 -4142"},
        {"Sheet.Range['B2:C3'].Borders[9].Weight := -4138; R := IntToStr(Sheet.Cells[3, "
         "3].Borders[9].Weight) + ' ' + "
         "IntToStr(Sheet.Cells[2, 3].Borders[9].LineStyle);",
         "-4138 -4142"},
        // Inside lines: between rows 2 and 3, not below row 3.
        {"Sheet.Range['B2:C3'].Borders[12].LineStyle := 1; R := IntToStr(Sheet.Cells[2, "
         "2].Borders[9].LineStyle) + ' ' + "
         "IntToStr(Sheet.Cells[3, 2].Borders[8].LineStyle) + ' ' + IntToStr(Sheet.Cells[3, "
         "2].Borders[9].LineStyle);",
         "1 1 -4142"},
        // A frame, then its right side taken away: the other sides stay.
        {"Sheet.Cells[1, 1].Borders.LineStyle := 1; Sheet.Cells[1, 1].Borders[10].LineStyle := -4142; "
         "R := IntToStr(Sheet.Cells[1, 1].Borders[7].LineStyle) + ' ' + IntToStr(Sheet.Cells[1, "
         "1].Borders[10].LineStyle);",
         "1 -4142"},
        {"Sheet.Columns[2].ColumnWidth := 12.5; R := Sheet.Cells[5, 2].EntireColumn.ColumnWidth;", "12.5"},
        // 30 set on row 3, row 4 at the default 15: 45.
        {"Sheet.Rows[3].RowHeight := 30; R := Sheet.Cells[3, 7].EntireRow.RowHeight + "
         "Sheet.Rows[4].RowHeight;",
         "45"},
        {"Sheet.Cells[6, 2].EntireRow.Hidden := True; R := VarToStr(Sheet.Rows[6].Hidden) + "
         "VarToStr(Sheet.Rows[5].Hidden);",
         "TrueFalse"},
        {"Sheet.Columns['C:D'].Hidden := True; R := VarToStr(Sheet.Cells[1, 4].EntireColumn.Hidden);",
         "True"},
        {"Sheet.PageSetup.Zoom := 75; R := Sheet.PageSetup.Zoom;", "75"},
        {"Sheet.PageSetup.Zoom := False; Sheet.PageSetup.FitToPagesWide := 1; R := "
         "VarToStr(Sheet.PageSetup.Zoom);",
         "False"},
        {"Sheet.PageSetup.Orientation := 2; R := Sheet.PageSetup.Orientation;", "2"},
        // 36 points = half an inch, kept as 1.27 cm and given back in points.
        {"Sheet.PageSetup.LeftMargin := 36; R := Round(Sheet.PageSetup.LeftMargin);", "36"},
        {"Sheet.PageSetup.TopMargin := 72; R := Round(Sheet.PageSetup.TopMargin + "
         "Sheet.PageSetup.BottomMargin);",
         "126"}, // an inch on top, three quarters of an inch (54 points) at the bottom
        // Ten characters of size 10, not bold: 10 * 10 / 10 + 1.5 = 11.5.
        {"Sheet.Cells[1, 1] := 'abcdefghij'; Sheet.Columns[1].AutoFit; R := Sheet.Columns[1].ColumnWidth;",
         "11.5"},
        {"Sheet.Cells[2, 2].Formula := '=1+1'; R := Sheet.Cells[2, 2].Formula;", "=1+1"},
        {"Sheet.Cells[2, 2].FormulaR1C1 := '=R1C1*2'; R := Sheet.Cells[2, 2].Formula;", "=$A$1*2"}, // R1C1 is fixed
        {"Sheet.Cells[2, 2].WrapText := True; R := VarToStr(Sheet.Cells[2, 2].WrapText);", "True"},
        {"Sheet.Activate; XL.ActiveSheet.Cells[3, 3] := 'x'; R := Sheet.Cells[3, 3].Value;", "x"},
        // Text shows the cell in its number format: 17.05.2024 is day 45429 (1.1.2024 is 45292,
        // and 31 + 29 + 31 + 30 + 16 days later), 1234.5 with two decimals, 0.125 as 12.5 per cent.
        {"Sheet.Cells[1, 1] := EncodeDate(2024, 5, 17); Sheet.Cells[1, 1].NumberFormat := 'dd.mm.yyyy'; "
         "R := Sheet.Cells[1, 1].Text;",
         "17.05.2024"},
        {"Sheet.Cells[1, 1] := 1234.5; Sheet.Cells[1, 1].NumberFormat := '0.00'; R := Sheet.Cells[1, 1].Text;",
         "1234.50"},
        {"Sheet.Cells[1, 1] := 0.125; Sheet.Cells[1, 1].NumberFormat := '0.0%'; R := Sheet.Cells[1, 1].Text;",
         "12.5%"},
        {"Sheet.Cells[1, 1] := 1234567.891; Sheet.Cells[1, 1].NumberFormat := '#,##0.00'; "
         "R := Sheet.Cells[1, 1].Text;",
         "1,234,567.89"},
        {"Sheet.Rows['3:5'].Hidden := True; R := VarToStr(Sheet.Rows[3].Hidden) + VarToStr(Sheet.Rows[5].Hidden) + "
         "VarToStr(Sheet.Rows[6].Hidden) + VarToStr(Sheet.Rows[2].Hidden);",
         "TrueTrueFalseFalse"},
        {"Sheet.Range['A1:C2'].Merge; R := Sheet.Range['B2'].MergeArea.Address + ' ' + "
         "Sheet.Range['D4'].MergeArea.Address;",
         "$A$1:$C$2 $D$4"},
        {"R := Sheet.Cells[1, 1].Orientation;", "-4128"}, // xlHorizontal
        {"Sheet.Range['A1:B1'].Orientation := 90; R := Sheet.Cells[1, 2].Orientation;", "90"},
        {"Sheet.Cells[1, 1].Orientation := xlVertical; R := Sheet.Cells[1, 1].Orientation;", "-4166"},
        {"Sheet.Cells[1, 1].Orientation := xlDownward; R := Sheet.Cells[1, 1].Orientation;", "-90"},
        {"R := XL.Calculation; XL.Calculation := xlCalculationManual; R := IntToStr(R) + ' ' + IntToStr(XL.Calculation);",
         "-4105 -4135"},
        // the type library's names of the alignments are the same numbers
        {"Sheet.Range['A1'].HorizontalAlignment := xlHAlignRight; Sheet.Range['A1'].VerticalAlignment := xlVAlignTop;\n"
         "R := IntToStr(Sheet.Range['A1'].HorizontalAlignment) + ' ' + IntToStr(Sheet.Range['A1'].VerticalAlignment);",
         "-4152 -4160"},
        // outer edges only: B2's bottom is inside the range
        {"Sheet.Range['B2:C3'].BorderAround(xlContinuous, xlMedium);\n"
         "R := IntToStr(Sheet.Range['B2'].Borders[xlEdgeLeft].Weight) + ' ' + IntToStr(Sheet.Range['C3'].Borders[xlEdgeBottom].Weight)"
         " + ' ' + IntToStr(Sheet.Range['B2'].Borders[xlEdgeBottom].LineStyle);",
         "-4138 -4138 -4142"},
        {"Sheet.Range['A1'].Formula := '=1+1'; R := VarToStr(Sheet.Range['A1'].HasFormula) + ' ' + "
         "VarToStr(Sheet.Range['B1'].HasFormula) + ' ' + VarToStr(VarIsNull(Sheet.Range['A1:B1'].HasFormula));",
         "True False True"},
        // columns of 8.43 characters are 64 pixels, rows of 15 points 20: C3 starts 2 * 64 * 0.75 = 96 points
        // right and 2 * 20 * 0.75 = 30 down; a column of 20 characters is 20 * 7 + 5 = 145 pixels, 108.75 points (in hundredths)
        {"R := FloatToStr(Sheet.Range['C3'].Left) + ' ' + FloatToStr(Sheet.Range['C3'].Top) + ' ' + "
         "FloatToStr(Sheet.Range['A1:B1'].Width) + ' ' + FloatToStr(Sheet.Range['A1:A2'].Height);\n"
         "Sheet.Columns[1].ColumnWidth := 20; R := R + ' ' + IntToStr(Round(Sheet.Range['B1'].Left * 100));",
         "96 30 96 30 10875"},
        {"R := XL.Version;", "16.0"},
        // accepted and not kept, so that a script using them runs
        {"Sheet.Range['A1'].Font.Strikethrough := True; Sheet.Range['A1'].ShrinkToFit := True;\n"
         "Sheet.PageSetup.CenterFooter := 'Стр. &P'; Sheet.PageSetup.PaperSize := xlPaperA4; R := 'ok';",
         "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Outcome run = runWith(withStart(c.body));
        EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
        EXPECT_EQ(run.r.toString(u'.').toStdString(), c.result);
    }
}

TEST(ScriptAutomation, RefusedMembersNameTheirLineAndColumn) {
    const struct {
        const char* body; // line 7
        const char* error;
        int column;
    } cases[] = {
        // The column is that of the point before the member that refused.
        {"Sheet.PageSetup.Zoom := 5;", "Недопустимый масштаб печати: 5", 16},
        {"Sheet.Rows[2].RowHeight := 500;", "Недопустимая высота строки: 500", 14},
        {"R := Sheet.Foo;", "У объекта Worksheet нет свойства или метода Foo", 11},
        {"R := Sheet.Cells[1, 1].Borders[13].LineStyle;", "Неверный номер края рамки: 13", 23},
        {"R := WB.Sheets['нет'].Name;", "Нет листа с именем нет", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Outcome run = runWith(withStart(c.body));
        EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.error))) << run.error.toStdString();
        EXPECT_TRUE(run.error.contains(QStringLiteral("строка 7, позиция %1").arg(c.column)))
            << run.error.toStdString();
    }
    const Outcome other = runWith(QStringLiteral("R := CreateOleObject('Word.Application');"));
    EXPECT_TRUE(other.error.contains(QStringLiteral("Объект автоматизации Word.Application недоступен")))
        << other.error.toStdString();
}

// Member names ignore case, and one place in a script may reach objects of different kinds in
// turn; a name no object has still ends the run with the name as the script wrote it.
TEST(ScriptAutomation, MemberNamesIgnoreCaseAndOnePlaceServesEveryKindOfObject) {
    const Outcome kinds = runWith(
        withStart("Sheet.CELLS[1, 1].value := 5;\n"
                  "Sheet.cells[1, 2].VaLuE := 'x';\n"
                  "Sheet.Cells[2, 1].formular1c1 := '=R[-1]C*3';\n"
                  "Sheet.range['A3:B3'].FONT.bold := TRUE;\n"
                  "R := '';\n"
                  "for i := 1 to 2 do begin\n"
                  "  if i = 1 then XL := Sheet.Range['A1:B3'] else XL := Sheet.Range['A1:C2'].Columns;\n"
                  "  R := R + IntToStr(XL.Count) + ' ';\n"
                  "end;\n"
                  "while WB.Sheets.Count < 4 do WB.Sheets.Add;\n"
                  "XL := WB.Sheets;\n"
                  "for i := 1 to 2 do begin\n"
                  "  if i = 2 then XL := Sheet.Cells[2, 1];\n"
                  "  R := R + VarToStr(XL.Count) + ' ';\n"
                  "end;\n"
                  "R := R + VarToStr(Sheet.Cells[2, 1].VALUE) + ' ' + Sheet.Cells[1, 2].text;\n"
                  "if (Sheet.Cells[1, 1] = 5) and (Sheet.Cells[1, 1] > 4) and not (Sheet.Cells[1, 2] = 5) "
                  "then R := R + ' =';\n"));
    ASSERT_TRUE(kinds.error.isEmpty()) << kinds.error.toStdString();
    // A1:B3 holds 2 * 3 = 6 cells; A1:C2 as columns counts 3; then the book's 4 sheets and one
    // cell at the same place; A2 = A1 * 3 = 15; B1 shows x; A1 = 5 > 4 and B1 is no 5.
    EXPECT_EQ(kinds.r.toString().toStdString(), "6 3 4 1 15 x =");
    ASSERT_EQ(kinds.shown.size(), 1u);
    const workbook::Sheet* first = kinds.shown[0]->findSheet(QStringLiteral("Лист1"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cell(3, 2)->format.font.bold);

    const struct {
        const char* body; // line 7
        const char* error;
    } refused[] = {
        // of the length of Value, and not ASCII: each told apart from the members it resembles
        {"R := Sheet.Cells[1, 1].Valeu;", "У объекта Range нет свойства или метода Valeu"},
        {"Sheet.Cells[1, 1].Значение := 1;", "У объекта Range нет свойства или метода Значение"},
        {"R := Sheet.Cells[1, 1].Font.BOLDX;", "У объекта Font нет свойства или метода BOLDX"},
        {"R := WB.Sheets.cOUNTs;", "У объекта Sheets нет свойства или метода cOUNTs"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body);
        const Outcome r = runWith(withStart(c.body));
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("строка 7"))) << r.error.toStdString();
    }

    // A cell of a sheet deleted since is refused, not written into freed memory.
    const Outcome gone = runWith(withStart("WB.Sheets.Add;\n"
                                           "XL := WB.Sheets[1].Cells[1, 1];\n"
                                           "WB.Sheets[1].Delete;\n"
                                           "XL.Value := 1;\n"));
    EXPECT_TRUE(gone.error.contains(QStringLiteral("Лист удалён"))) << gone.error.toStdString();
}

// Before, a job workbook opened and saved again without SaveAs stopped with "not saved yet", and
// one saved through one reference could not be saved through another.
TEST(ScriptAutomation, AnOpenedWorkbookSavesBackToItsFile) {
    QTemporaryDir work;
    ScriptPathPolicy paths;
    paths.setWorkFolders({work.path()});
    const QString file = work.filePath(QStringLiteral("job.xls"));
    workbook::Workbook first = workbook::Workbook::withDefaultSheets(1);
    first.sheet(1).setValue(1, 1, QStringLiteral("план"));
    first.save(file);
    const QString body = QStringLiteral("XL := CreateOleObject('Excel.Application');\n"
                                        "XL.Workbooks.Open('%1');\n"
                                        "XL.ActiveWorkbook.Sheets[1].Cells[2, 1] := 'раскрой';\n"
                                        "XL.ActiveWorkbook.Save;\n"
                                        "XL.Quit;\n")
                             .arg(file);
    const Outcome run = runWith(body, &paths);
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    const workbook::Workbook back = workbook::Workbook::load(file);
    EXPECT_EQ(back.sheet(1).text(1, 1), QStringLiteral("план"));
    EXPECT_EQ(back.sheet(1).text(2, 1), QStringLiteral("раскрой"));

    // A workbook made from a template is new: its Save needs a SaveAs first.
    const Outcome added = runWith(QStringLiteral("XL := CreateOleObject('Excel.Application');\n"
                                                 "WB := XL.Workbooks.Add('%1');\n"
                                                 "WB.Save;\n")
                                      .arg(file),
                                  &paths);
    EXPECT_TRUE(added.error.contains(QStringLiteral("нужен SaveAs"))) << added.error.toStdString();
}

// Before, a script adding 2,000 sheets took 25 s and overran the run's wall clock: each sheet
// compared every name with every sheet. Counted in name lookups of the workbook, not in time.
TEST(ScriptAutomation, TwoThousandSheetsAreAddedAtTheSameCostEach) {
    const Outcome run = runWith(withStart("for i := 1 to 2000 do WB.Sheets.Add;\n"
                                          "R := WB.Sheets.Count;\n"));
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.r.toInteger(), 2003); // the new book's three sheets and the 2,000 added
    ASSERT_EQ(run.shown.size(), 1u);
    // At most two lookups for each of the 2,003 sheets; the old search made about 2,000 * 2,000 / 2.
    EXPECT_LE(run.shown[0]->sheetNameLookups(), 2 * 2003);
}

// Before, a damaged .xls opened by a script took the whole program down inside the .xls library, and
// the script's try … except could not help. Now the script gets the message, and may handle it.
TEST(ScriptAutomation, ADamagedOldWorkbookEndsTheScriptWithAMessageOrIsCaught) {
    QTemporaryDir work;
    ScriptPathPolicy paths;
    paths.setWorkFolders({work.path()});
    for (const char* name : {"act-damaged-1.xls", "act-damaged-2.xls", "act-damaged-3.xls"}) {
        SCOPED_TRACE(name);
        const QString file = work.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RAMOSET_SOURCE_DIR "/tests/platform/workbook/") + QString::fromUtf8(name), file));
        const Outcome run = runWith(QStringLiteral("XL := CreateOleObject('Excel.Application');\n"
                                                   "WB := XL.Workbooks.Open('%1');\n")
                                        .arg(file),
                                    &paths);
        EXPECT_TRUE(run.error.contains(QStringLiteral("строка 4"))) << run.error.toStdString();
        EXPECT_TRUE(run.error.contains(QStringLiteral("Файл %1 повреждён").arg(file))) << run.error.toStdString();
        const Outcome caught = runWith(QStringLiteral("XL := CreateOleObject('Excel.Application');\n"
                                                      "try WB := XL.Workbooks.Open('%1'); except R := 'caught'; end;\n")
                                           .arg(file),
                                       &paths);
        EXPECT_TRUE(caught.error.isEmpty()) << caught.error.toStdString();
        EXPECT_EQ(caught.r.toString().toStdString(), "caught");
    }
}

// Before, these were taken and dropped: the saved workbook showed black text at one row height,
// hid no rows, framed whole cells for one edge and printed at 100 %.
TEST(ScriptAutomation, ColoursHeightsHiddenRowsEdgesAndZoomReachTheSavedFile) {
    QTemporaryDir work;
    ScriptPathPolicy paths;
    paths.setWorkFolders({work.path()});
    const QString file = work.filePath(QStringLiteral("act.xls"));
    const Outcome run = runWith(withStart("Sheet.Cells[1, 1] := 'Итого';\n"
                                          "Sheet.Cells[1, 1].Font.Color := $0000FF;\n"
                                          "Sheet.Rows[1].RowHeight := 24;\n"
                                          "Sheet.Rows[3].Hidden := True;\n"
                                          "Sheet.Cells[2, 2].Borders[9].Weight := -4138;\n"
                                          "Sheet.PageSetup.Zoom := 80;\n"
                                          "Sheet.PageSetup.TopMargin := 72;\n"
                                          "WB.SaveAs('FILE');\n"
                                          "XL.Quit;\n")
                                    .replace(QStringLiteral("FILE"), file),
                                &paths);
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    const workbook::Workbook back = workbook::Workbook::load(file);
    const workbook::Sheet& s = back.sheet(1);
    ASSERT_NE(s.cell(1, 1), nullptr);
    EXPECT_EQ(s.cell(1, 1)->format.font.colour, 0xFF0000);
    EXPECT_EQ(s.rowHeight(1).value_or(0), 24.0);
    EXPECT_TRUE(s.rowHidden(3));
    ASSERT_NE(s.cell(2, 2), nullptr);
    EXPECT_EQ(s.cell(2, 2)->format.side(workbook::Edge::Bottom), workbook::Border::Medium);
    EXPECT_EQ(s.cell(2, 2)->format.side(workbook::Edge::Top), workbook::Border::None);
    EXPECT_EQ(s.pageSetup().zoom, 80);
    EXPECT_NEAR(s.pageSetup().topMarginCm, 2.54, 1e-6); // 72 points, an inch
}
