// Without these, an export would save workbooks whose formulas, merges or widths come back wrong.
#include "platform/workbook/workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace workbook;

TEST(Workbook, R1C1FormulasBecomeA1RelativeToTheirCell) {
    const struct {
        const char* r1c1;
        int row, col;
        const char* a1;
    } cases[] = {
        {"=RC[-1]*RC[-2]*RC[-4]/1000/1000", 5, 8, "=G5*F5*D5/1000/1000"},
        {"=RC5*RC6", 7, 10, "=E7*F7"},
        {"=SUM(R5C7:R[-1]C)", 9, 7, "=SUM(G5:G8)"},
        {"=ROUND(R1C1,2)&\"RC\"", 3, 3, "=ROUND(A1,2)&\"RC\""},
        {"=RC[-5]", 2, 2, "=#REF!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r1c1);
        EXPECT_EQ(r1c1ToA1(QString::fromUtf8(c.r1c1), c.row, c.col), QString::fromUtf8(c.a1));
    }
}

TEST(Workbook, RecalculateComputesFormulasAndMarksLoops) {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    s.setValue(1, 1, 2.5);
    s.setValue(2, 1, QStringLiteral("4"));
    s.setValue(3, 1, QStringLiteral("=SUM(A1:A2)*2"));
    s.setFormula(1, 2, QStringLiteral("A3-1"));
    s.setFormula(2, 2, QStringLiteral("B3"));
    s.setFormula(3, 2, QStringLiteral("B2"));
    s.setFormula(4, 2, QStringLiteral("A1/0"));
    s.setFormula(5, 2, QStringLiteral("\"x\"&A1"));
    wb.recalculate();
    EXPECT_DOUBLE_EQ(s.value(3, 1).toDouble(), 13.0);
    EXPECT_DOUBLE_EQ(s.value(1, 2).toDouble(), 12.0);
    EXPECT_EQ(s.text(2, 2), QStringLiteral("#VALUE!"));
    EXPECT_EQ(s.text(4, 2), QStringLiteral("#VALUE!"));
    EXPECT_EQ(s.text(5, 2), QStringLiteral("x2.5"));
}

TEST(Workbook, SheetNamesTheSpreadsheetRefusesAreNotTaken) {
    Workbook wb = Workbook::withDefaultSheets();
    EXPECT_EQ(wb.sheet(3).name(), QStringLiteral("Лист3"));
    EXPECT_FALSE(wb.renameSheet(1, QStringLiteral("ПВХ 60/4")));
    EXPECT_FALSE(wb.renameSheet(1, QString(32, u'x')));
    EXPECT_FALSE(wb.renameSheet(1, QStringLiteral("лист2")));
    EXPECT_EQ(wb.sheet(1).name(), QStringLiteral("Лист1"));
    EXPECT_TRUE(wb.renameSheet(1, QStringLiteral("ПВХ 60")));
    wb.deleteSheet(3);
    EXPECT_EQ(wb.sheetCount(), 2);
    EXPECT_THROW(wb.sheet(3), EWorkbookError);
}

TEST(Workbook, WrittenWorkbookReadsBackWithFormatsMergesAndWidths) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(2);
    ASSERT_TRUE(wb.renameSheet(2, QStringLiteral("резерв")));
    Sheet& s = wb.sheet(1);
    s.setValue(2, 1, QStringLiteral("Дата: 17.12.2026"));
    s.merge({{2, 1}, {2, 3}});
    s.setValue(5, 4, 1000);
    s.setValue(5, 6, 500);
    s.setValue(5, 7, 2);
    s.setFormulaR1C1(5, 8, QStringLiteral("=RC[-1]*RC[-2]*RC[-4]/1000/1000"));
    s.setValue(5, 2, QStringLiteral("'007"));
    s.setValue(6, 1, true);
    s.formatRange({{4, 1}, {4, 10}}, [](CellFormat& f) {
        f.border = Border::Thin;
        f.font.bold = true;
        f.font.size = 14;
        f.hAlign = HAlign::Center;
    });
    s.cellForEdit(5, 8).format.numberFormat = QStringLiteral("0.00");
    s.setColumnWidth(3, 22.5);
    s.setColumnHidden(9, true);
    wb.sheet(2).setValue(1, 1, QStringLiteral("второй"));
    wb.setActiveSheet(2);
    wb.save(path);

    const Workbook back = Workbook::load(path);
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(2).name(), QStringLiteral("резерв"));
    EXPECT_EQ(back.activeSheet(), 2);
    const Sheet& r = back.sheet(1);
    EXPECT_EQ(r.text(2, 1), QStringLiteral("Дата: 17.12.2026"));
    ASSERT_EQ(r.merges().size(), 1u);
    EXPECT_EQ(r.merges()[0], (Range{{2, 1}, {2, 3}}));
    ASSERT_NE(r.cell(5, 8), nullptr);
    EXPECT_EQ(r.cell(5, 8)->formula, QStringLiteral("G5*F5*D5/1000/1000"));
    EXPECT_DOUBLE_EQ(r.value(5, 8).toDouble(), 1.0);
    EXPECT_EQ(r.cell(5, 8)->format.numberFormat, QStringLiteral("0.00"));
    EXPECT_EQ(r.value(5, 2).typeId(), QMetaType::QString);
    EXPECT_EQ(r.text(5, 2), QStringLiteral("007"));
    EXPECT_EQ(r.value(6, 1), QVariant(true));
    ASSERT_NE(r.cell(4, 10), nullptr);
    EXPECT_TRUE(r.cell(4, 10)->format.font.bold);
    EXPECT_DOUBLE_EQ(r.cell(4, 10)->format.font.size, 14);
    EXPECT_EQ(r.cell(4, 10)->format.border, Border::Thin);
    EXPECT_EQ(r.cell(4, 10)->format.hAlign, HAlign::Center);
    ASSERT_TRUE(r.columnWidth(3).has_value());
    EXPECT_NEAR(*r.columnWidth(3), 22.5, 0.1); // whole pixels, as the spreadsheet keeps them
    EXPECT_TRUE(r.columnHidden(9));
    EXPECT_FALSE(r.columnHidden(8));
    EXPECT_EQ(back.sheet(2).text(1, 1), QStringLiteral("второй"));
}

TEST(Workbook, DamagedOrMissingFilesGiveAMessage) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.xlsx"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 not really a zip");
    f.close();
    for (const QString& path : {junk, dir.filePath(QStringLiteral("absent.xlsx"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(Workbook::load(path), EWorkbookError);
    }
    Workbook wb = Workbook::withDefaultSheets(1);
    EXPECT_THROW(wb.save(dir.filePath(QStringLiteral("no/such/folder/x.xlsx"))), EWorkbookError);
}

TEST(Workbook, TruncatedWorkbookGivesAMessageNotACrash) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(2);
    for (int r = 1; r <= 200; ++r)
        wb.sheet(1).setValue(r, 1, QStringLiteral("строка %1").arg(r));
    wb.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    for (const double part : {0.9, 0.5, 0.1}) {
        SCOPED_TRACE(part);
        const QString cut = dir.filePath(QStringLiteral("cut.xlsx"));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(qsizetype(bytes.size() * part)));
        out.close();
        EXPECT_THROW(Workbook::load(cut), EWorkbookError);
    }
}
