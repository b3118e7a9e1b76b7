// Without these, a formula read before the workbook is saved gives 0 or an old total, a total over
// a broken cell looks whole, and every read works the whole sheet out again.
#include "platform/workbook/workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// A1 1200  B1 2  C1 Рама
// A2 800   B2 4
// A3 1000  B3 1
// A5 empty; D9 =1/0 (cannot be worked out)
Sheet sampleSheet() {
    Sheet s(QStringLiteral("Лист1"));
    s.setValue(1, 1, 1200);
    s.setValue(2, 1, 800);
    s.setValue(3, 1, 1000);
    s.setValue(1, 2, 2);
    s.setValue(2, 2, 4);
    s.setValue(3, 2, 1);
    s.setValue(1, 3, QStringLiteral("Рама"));
    s.setFormula(9, 4, QStringLiteral("1/0"));
    return s;
}

QString workedOut(Sheet& s, int row, int col) {
    s.calculate({{row, col}, {row, col}});
    return s.text(row, col);
}

} // namespace

TEST(Formulas, TheSpreadsheetsFunctionsAreWorkedOut) {
    const struct {
        const char* formula;
        const char* shows;
    } cases[] = {
        {"SUM(A1:A3)", "3000"},       // 1200 + 800 + 1000
        {"A1*B1+A2*B2", "5600"},      // 2400 + 3200
        {"(A1+A2)/B2", "500"},        // 2000 / 4
        {"2^3^2", "64"},              // left to right: 8^2
        {"-2^2", "4"},                // the sign belongs to the 2
        {"ROUND(A2/3,2)", "266.67"},  // 266.666…
        {"ROUND(-2.5,0)", "-3"},      // halves away from zero
        {"ROUND(1234,-2)", "1200"},   // to hundreds
        {"ROUNDUP(A3/3,0)", "334"},   // 333.33… up
        {"ROUNDDOWN(A3/3,0)", "333"}, // 333.33… down
        {"COUNT(A1:C3)", "6"},        // six numbers, the text not counted
        {"COUNTA(A1:C3)", "7"},       // and the text too
        {"AVERAGE(A1:A3)", "1000"},   // 3000 / 3
        {"MIN(A1:A3)", "800"},
        {"MAX(B1:B3,10)", "10"},                             // a value beside a range
        {"IF(A1>1000,\"длинный\",\"короткий\")", "длинный"}, // 1200 > 1000
        {"IF(B3=0,0,A3/B3)", "1000"},                        // 1000 / 1
        {"IF(A5=0,0,A1/A5)", "0"},                           // the branch not taken divides by the empty A5
        {"IF(C1=\"рама\",1,2)", "1"},                        // texts compared without case
        {"IF(A1<>A2,\"да\")", "да"},                         // 1200 is not 800
        {"IF(A1<A2,\"да\")", "FALSE"},                       // 1200 < 800 is not so, and there is no else
        {"AND(A1>0,B1>1)", "TRUE"},                          // 1200 > 0 and 2 > 1
        {"OR(A1<0,B1<1)", "FALSE"},                          // neither
        {"NOT(A1>=1200)", "FALSE"},                          // 1200 >= 1200
        {"INT(-2.5)", "-3"},                                 // down, not towards zero
        {"A5", "0"},                                         // an empty cell
        {"A1&\" мм\"", "1200 мм"},
        {"A1+D9", "#VALUE!"},              // a broken cell breaks what uses it
        {"SUM(A1:A3,D9)", "#VALUE!"},      // a total over it too
        {"VLOOKUP(1,A1:B3,2)", "#VALUE!"}, // a function not known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        Sheet s = sampleSheet();
        s.setFormula(7, 1, QString::fromUtf8(c.formula));
        EXPECT_EQ(workedOut(s, 7, 1).toStdString(), c.shows);
    }
}

TEST(Formulas, AChangedInputIsWorkedOutAtTheNextRead) {
    Sheet s = sampleSheet();
    s.setFormula(5, 1, QStringLiteral("SUM(A1:A3)"));
    EXPECT_EQ(workedOut(s, 5, 1), QStringLiteral("3000"));
    s.setValue(2, 1, 500);
    EXPECT_EQ(workedOut(s, 5, 1), QStringLiteral("2700")); // 1200 + 500 + 1000
    s.clearCell(3, 1);
    EXPECT_EQ(workedOut(s, 5, 1), QStringLiteral("1700")); // 1200 + 500

    // A chain read at its end: E3 = (A1 * 2 + 1) * 10.
    s.setFormula(1, 5, QStringLiteral("A1*2"));
    s.setFormula(2, 5, QStringLiteral("E1+1"));
    s.setFormula(3, 5, QStringLiteral("E2*10"));
    EXPECT_EQ(workedOut(s, 3, 5), QStringLiteral("24010")); // (2400 + 1) * 10
    s.setValue(1, 1, 100);
    EXPECT_EQ(workedOut(s, 3, 5), QStringLiteral("2010")); // (200 + 1) * 10
}

TEST(Formulas, AnOpenedWorkbooksFormulasFollowTheirInputs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    {
        Workbook wb = Workbook::withDefaultSheets(1);
        wb.sheet(1).setValue(1, 1, 3);
        wb.sheet(1).setFormula(1, 2, QStringLiteral("A1*2"));
        wb.save(path);
    }
    Workbook wb = Workbook::load(path);
    Sheet& s = wb.sheet(1);
    EXPECT_EQ(workedOut(s, 1, 2), QStringLiteral("6")); // 3 * 2, as the file holds it
    s.setValue(1, 1, 10);
    EXPECT_EQ(workedOut(s, 1, 2), QStringLiteral("20")); // 10 * 2
}

TEST(Formulas, ReadingOneFormulaWorksOutOnlyWhatItNeeds) {
    // A1..A1000 = 1..1000, B1..B1000 = A * 2, C1 = their total.
    Sheet s(QStringLiteral("Лист1"));
    for (int row = 1; row <= 1000; ++row) {
        s.setValue(row, 1, row);
        s.setFormula(row, 2, QStringLiteral("A%1*2").arg(row));
    }
    s.setFormula(1, 3, QStringLiteral("SUM(B1:B1000)"));
    long long before = s.formulasWorkedOut();
    EXPECT_EQ(workedOut(s, 1, 2), QStringLiteral("2"));
    EXPECT_EQ(s.formulasWorkedOut() - before, 1); // B1 alone

    before = s.formulasWorkedOut();
    EXPECT_EQ(workedOut(s, 1, 3), QStringLiteral("1001000")); // 2 * (1 + … + 1000) = 2 * 500500
    EXPECT_EQ(s.formulasWorkedOut() - before, 1000);          // B2..B1000 and C1; B1 was known
    before = s.formulasWorkedOut();
    workedOut(s, 1, 3);
    EXPECT_EQ(s.formulasWorkedOut() - before, 0); // nothing changed

    s.setValue(5, 1, 0);
    before = s.formulasWorkedOut();
    EXPECT_EQ(workedOut(s, 5, 2), QStringLiteral("0"));
    EXPECT_EQ(s.formulasWorkedOut() - before, 1);             // a write does not work the sheet out
    EXPECT_EQ(workedOut(s, 1, 3), QStringLiteral("1000990")); // 1001000 - 5 * 2
}

TEST(Formulas, AFormulaEnteredByHandUsesWhatItsCellsHoldNow) {
    Sheet s(QStringLiteral("Лист1"));
    s.setValue(1, 1, 1);
    s.setFormula(1, 2, QStringLiteral("A1*2"));
    EXPECT_EQ(workedOut(s, 1, 2), QStringLiteral("2"));
    s.setValue(1, 1, 5); // B1 still holds 2 until calculated
    s.setFormula(1, 3, QStringLiteral("B1+1"));
    s.calculateEntered(1, 3);
    EXPECT_EQ(s.text(1, 3), QStringLiteral("3")); // 2 + 1
    EXPECT_EQ(s.text(1, 2), QStringLiteral("2"));
    s.calculate({{1, 1}, {1, 3}});
    EXPECT_EQ(s.text(1, 2), QStringLiteral("10")); // 5 * 2
    EXPECT_EQ(s.text(1, 3), QStringLiteral("11")); // 10 + 1
}

TEST(Formulas, A1FormulasAreShownInR1C1FromTheirCell) {
    const struct {
        const char* a1;
        int row, col;
        const char* r1c1;
    } cases[] = {
        {"=SUM(B2:B4)", 5, 2, "=SUM(R[-3]C:R[-1]C)"},
        {"=$B$2*C3", 3, 4, "=R2C2*RC[-1]"},
        {"=B$2&\"B2\"", 5, 2, "=R2C&\"B2\""}, // a text in quotes stays
        {"=ROUND(A1,2)", 1, 1, "=ROUND(RC,2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a1);
        const QString r1c1 = a1ToR1C1(QString::fromUtf8(c.a1), c.row, c.col);
        EXPECT_EQ(r1c1.toStdString(), c.r1c1);
        EXPECT_EQ(r1c1ToA1(r1c1, c.row, c.col).toStdString(), c.a1); // and back
    }
}
