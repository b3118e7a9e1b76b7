// Without these, an export would save workbooks whose formulas, merges or widths come back wrong.
#include "platform/workbook/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>

using namespace workbook;

TEST(Workbook, R1C1FormulasBecomeA1RelativeToTheirCell) {
    const struct {
        const char* r1c1;
        int row, col;
        const char* a1;
    } cases[] = {
        {"=RC[-1]*RC[-2]*RC[-4]/1000/1000", 5, 8, "=G5*F5*D5/1000/1000"},
        {"=RC5*RC6", 7, 10, "=$E7*$F7"},                                // a fixed column keeps its "$"
        {"=SUM(R5C7:R[-1]C)", 9, 7, "=SUM($G$5:G8)"},
        {"=ROUND(R1C1,2)&\"RC\"", 3, 3, "=ROUND($A$1,2)&\"RC\""},
        {"=RC[-5]", 2, 2, "=#REF!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r1c1);
        EXPECT_EQ(r1c1ToA1(QString::fromUtf8(c.r1c1), c.row, c.col), QString::fromUtf8(c.a1));
    }
}

// One formula given to many cells is taken apart once; each cell must still get its own
// references, and a formula taken apart must not answer for another one.
TEST(Workbook, OneR1C1FormulaGivesEachCellItsOwnReferences) {
    const struct {
        const char* r1c1;
        int row, col;
        const char* a1;
    } cases[] = {
        // From A2: R[-1]C is row 2 - 1 = 1, col 1 = A1; R1C[1] is row 1 fixed, col 1 + 1 = 2 = B$1.
        {"=R[-1]C+R1C[1]", 2, 1, "=A1+B$1"},
        // From C5: R[-1]C = C4; R1C[1] = D$1.
        {"=R[-1]C+R1C[1]", 5, 3, "=C4+D$1"},
        // From A1 the row above does not exist.
        {"=R[-1]C+R1C[1]", 1, 1, "=#REF!+B$1"},
        // Quoted text stays; outside the quotes R[-1]C from B3 is B2.
        {"=\"R[-1]C\"&R[-1]C", 3, 2, "=\"R[-1]C\"&B2"},
        // Inside a name, or before "(", RC is no reference; the last RC from B2 is B2.
        {"=SRC+R2C2(1)+RC", 2, 2, "=SRC+R2C2(1)+B2"},
        // The first formula again, from a cell of its own: row 10 - 1 = 9, col 26 + 1 = 27 (AA).
        {"=R[-1]C+R1C[1]", 10, 26, "=Z9+AA$1"},
    };
    for (int round = 0; round < 2; ++round) // the second round finds every formula taken apart
        for (const auto& c : cases) {
            SCOPED_TRACE(c.r1c1);
            EXPECT_EQ(r1c1ToA1(QString::fromUtf8(c.r1c1), c.row, c.col), QString::fromUtf8(c.a1));
        }
    // More formulas than are kept: the store starts over and the answers stay. "=R[-k]C" from
    // A1000 is A(1000 - k).
    for (int k = 1; k <= 600; ++k)
        ASSERT_EQ(r1c1ToA1(QStringLiteral("=R[-%1]C").arg(k), 1000, 1), QStringLiteral("=A%1").arg(1000 - k));
    EXPECT_EQ(r1c1ToA1(QStringLiteral("=R[-1]C+R1C[1]"), 5, 3), QStringLiteral("=C4+D$1"));
}

// Without it a reference past column Z or row 9 could come out with its letters or digits in the
// wrong order or one short: the letters count in base 26 without a zero, the rows in base 10.
TEST(Workbook, ColumnLettersAndRowNumbersAtTheirCarries) {
    const struct {
        int col;
        const char* letters;
    } columns[] = {
        {1, "A"},       {26, "Z"}, {27, "AA"}, // 26 + 1
        {52, "AZ"},                            // 26 + 26
        {53, "BA"},                            // 2 * 26 + 1
        {702, "ZZ"},                           // 26 * 26 + 26
        {703, "AAA"},                          // 676 + 26 + 1
        {16384, "XFD"},                        // 24 * 676 + 6 * 26 + 4
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(columnLetters(c.col), QString::fromUtf8(c.letters));
        // R1C<col> is fixed on both: "$<letters>$1".
        EXPECT_EQ(r1c1ToA1(QStringLiteral("=R1C%1").arg(c.col), 5, 5),
                  QStringLiteral("=$%1$1").arg(QString::fromUtf8(c.letters)));
        // RC from the column itself, row 1048576: the sheet's last row.
        EXPECT_EQ(r1c1ToA1(QStringLiteral("=RC"), 1048576, c.col),
                  QStringLiteral("=%1%2").arg(QString::fromUtf8(c.letters)).arg(1048576));
    }
    const int rows[] = {1, 9, 10, 99, 100, 1000000, 1048576};
    for (int row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(r1c1ToA1(QStringLiteral("=R[1]C[1]"), row - 1, 1), QStringLiteral("=B%1").arg(row));
        EXPECT_EQ(cellName(row, 28), QStringLiteral("AB%1").arg(row)); // 26 + 2
    }
}

// Cells written after the last one go straight to the end; written in any other order they must
// still be found and kept in the sheet's order, by rows and then columns.
TEST(Workbook, CellNamesAreReadAsTheSpreadsheetWritesThem) {
    struct Case {
        const char* name;
        std::optional<CellRef> cell;
    };
    const Case cases[] = {
        {"A1", CellRef{1, 1}},
        {"$B$2", CellRef{2, 2}},
        {"c3", CellRef{3, 3}},
        {" AA10 ", CellRef{10, 27}},     // A = 1, AA = 1 * 26 + 1
        {"XFD1048576", CellRef{1048576, 16384}}, // 24 * 676 + 6 * 26 + 4
        {"ZZZ9999999", CellRef{9999999, 18278}}, // 26 * 676 + 26 * 26 + 26: three letters, seven digits at most
        {"A$7", CellRef{7, 1}},
        {"$A7", CellRef{7, 1}},
        {"AAAA1", std::nullopt}, // four letters
        {"A12345678", std::nullopt}, // eight digits
        {"A0", std::nullopt},
        {"A", std::nullopt},
        {"1", std::nullopt},
        {"$$A1", std::nullopt},
        {"A1$", std::nullopt},
        {"A 1", std::nullopt},
        {"Ж1", std::nullopt},
        {"A١", std::nullopt}, // an Arabic-Indic one is no digit of a cell name
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseCellName(QString::fromUtf8(c.name));
        ASSERT_EQ(got.has_value(), c.cell.has_value());
        if (got) {
            EXPECT_EQ(got->row, c.cell->row);
            EXPECT_EQ(got->col, c.cell->col);
        }
    }
}

TEST(Workbook, CellsWrittenInAnyOrderAreKeptByRowsThenColumns) {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    const int order[][2] = {{2, 2}, {2, 5}, {3, 1}, {1, 7}, {2, 3}, {3, 1}, {4, 4}, {2, 1}};
    for (const auto& [row, col] : order)
        s.setValue(row, col, double(row * 10 + col)); // A3 twice: 31 both times
    const std::vector<CellRef> expected = {{1, 7}, {2, 1}, {2, 2}, {2, 3}, {2, 5}, {3, 1}, {4, 4}};
    std::vector<CellRef> kept;
    for (const auto& [at, c] : s.cells()) {
        kept.push_back(at);
        EXPECT_EQ(c.value.toDouble(), at.row * 10 + at.col);
    }
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(s.value(2, 3).toDouble(), 23.0);
    EXPECT_EQ(s.lastRow(), 4);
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

TEST(Workbook, FailedSaveLeavesTheOldFileWhole) {
    // Without it a save that fails half way leaves a truncated workbook in place of the good one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xlsx"));
    Workbook good = Workbook::withDefaultSheets(1);
    good.sheet(1).setValue(1, 1, QStringLiteral("план"));
    good.save(path);
    Workbook bad = Workbook::withDefaultSheets(1);
    bad.sheet(1).setValue(1, 1, QStringLiteral("новый"));
    bad.sheet(1).setValue(2, 1, QString(40000, u'x')); // longer than a spreadsheet cell holds
    EXPECT_THROW(bad.save(path), EWorkbookError);
    EXPECT_EQ(Workbook::load(path).sheet(1).text(1, 1), QStringLiteral("план"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("job.xlsx")});
}

namespace {
// A minimal .xlsx written by hand (the zip through minizip), for shapes our writer never makes.
void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts);
const char* const WorkbookXml =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const RelsXml =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
QByteArray sheetXml(const QByteArray& rows) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}
} // namespace

TEST(Workbook, RowWithoutItsNumberFollowsThePreviousRow) {
    // Without it every row without "r" lands on row 1 (or where the last cell was), so a workbook
    // from another program reads with its rows piled onto one another.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
    writeZip(path,
             {{"xl/workbook.xml", WorkbookXml},
              {"xl/_rels/workbook.xml.rels", RelsXml},
              {"xl/worksheets/sheet1.xml", sheetXml(R"(<row><c t="inlineStr"><is><t>a</t></is></c></row>)"
                                                    R"(<row><c><v>2</v></c><c><v>3</v></c></row>)"
                                                    R"(<row r="5"><c><v>5</v></c></row>)"
                                                    R"(<row><c r="B6"><v>6</v></c></row>)")}});
    const Workbook wb = Workbook::load(path);
    const Sheet& s = wb.sheet(1);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("a"));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("2"));
    EXPECT_EQ(s.text(2, 2), QStringLiteral("3"));
    EXPECT_EQ(s.text(5, 1), QStringLiteral("5"));
    EXPECT_EQ(s.text(6, 2), QStringLiteral("6"));
    EXPECT_EQ(s.cells().size(), 5u);
}

TEST(Workbook, OversizedWorkbookStopsWithAMessage) {
    // Without it a small file that unpacks to gigabytes, or holds millions of cells, eats the
    // program's memory instead of being refused.
    QTemporaryDir dir;
    QByteArray rows;
    for (int r = 1; r <= 300; ++r)
        rows += "<row><c><v>1</v></c><c><v>2</v></c></row>";
    const QString many = dir.filePath(QStringLiteral("many.xlsx"));
    writeZip(many, {{"xl/workbook.xml", WorkbookXml},
                    {"xl/_rels/workbook.xml.rels", RelsXml},
                    {"xl/worksheets/sheet1.xml", sheetXml(rows)}});
    ReadLimits fewCells;
    fewCells.cells = 500;
    try {
        Workbook::load(many, fewCells);
        ADD_FAILURE() << "read past the cell limit";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("слишком велика"))) << e.message().toStdString();
    }
    EXPECT_EQ(Workbook::load(many).sheet(1).cells().size(), 600u);

    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    writeZip(bomb, {{"xl/workbook.xml", WorkbookXml},
                    {"xl/_rels/workbook.xml.rels", RelsXml},
                    {"xl/worksheets/sheet1.xml", sheetXml(QByteArray(4 * 1024 * 1024, ' '))}});
    ReadLimits small;
    small.unpackedBytes = 1024 * 1024;
    try {
        Workbook::load(bomb, small);
        ADD_FAILURE() << "read past the size limit";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("слишком велика"))) << e.message().toStdString();
    }
}

namespace {
void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip64(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}
} // namespace

TEST(Workbook, SavedBookOpensInAnOutsideReader) {
    // Without it our writer and reader could agree on a file that no other spreadsheet opens:
    // here Python's zip and XML modules read the parts as any program would.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(2);
    wb.renameSheet(1, QStringLiteral("Профили"));
    wb.sheet(1).setValue(1, 1, QStringLiteral("Рама 60"));
    wb.sheet(1).setValue(2, 1, 1250.5);
    wb.sheet(1).setValue(3, 1, 2.0);
    wb.sheet(1).setFormula(4, 1, QStringLiteral("A2*A3"));
    wb.save(path);
    const char* reader = R"(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
book = ET.fromstring(z.read("xl/workbook.xml"))
print("|".join(s.get("name") for s in book.find("m:sheets", ns)))
strings = [si.findtext(".//m:t", namespaces=ns) for si in ET.fromstring(z.read("xl/sharedStrings.xml"))]
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
for c in sheet.iter("{%s}c" % ns["m"]):
    v = c.findtext("m:v", namespaces=ns)
    f = c.findtext("m:f", namespaces=ns)
    print(c.get("r"), strings[int(v)] if c.get("t") == "s" else v, f or "")
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(reader), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Профили|Лист2"), QStringLiteral("A1 Рама 60 "),
                                  QStringLiteral("A2 1250.5 "), QStringLiteral("A3 2 "),
                                  QStringLiteral("A4 2501 A2*A3")}));
}

// Before, the workbook viewer showed a computed 0.881712 as "0.8817119999999999": numbers show the
// decimals of their format, or without one at most ten significant digits.
TEST(Workbook, DisplayTextRoundsAsASpreadsheetShowsIt) {
    Workbook book = Workbook::withDefaultSheets(1);
    Sheet& s = book.sheet(1);
    s.setValue(1, 1, 0.8817119999999999); // a product of prices as the spreadsheet computed it
    s.setValue(1, 2, 367.78);
    s.cellForEdit(1, 2).format.numberFormat = QStringLiteral("0.00");
    s.setValue(1, 3, 2.5);
    s.cellForEdit(1, 3).format.numberFormat = QStringLiteral("#,##0.000");
    s.setValue(1, 4, 1234567.891234);
    s.setValue(1, 5, QStringLiteral("текст"));
    s.setValue(1, 6, 0.1 + 0.2); // 0.30000000000000004
    ASSERT_EQ(s.text(1, 1), QStringLiteral("0.8817119999999999"));
    EXPECT_EQ(s.displayText(1, 1), QStringLiteral("0.881712"));
    EXPECT_EQ(s.displayText(1, 2), QStringLiteral("367.78"));
    EXPECT_EQ(s.displayText(1, 3), QStringLiteral("2.500"));
    EXPECT_EQ(s.displayText(1, 4), QStringLiteral("1234567.891")); // ten significant digits
    EXPECT_EQ(s.displayText(1, 5), QStringLiteral("текст"));
    EXPECT_EQ(s.displayText(1, 6), QStringLiteral("0.3"));
}

TEST(Workbook, NumbersAreShownInTheirCellsNumberFormat) {
    // Before, a date read back as its day number and '0.00' lost its trailing zero.
    const struct {
        double value;
        const char* format;
        const char* shown;
        QChar point = u'.';
        QChar group = u',';
    } cases[] = {
        {45429, "dd.mm.yyyy", "17.05.2024"},           // 1.1.2024 is 45292; + 31 + 29 + 31 + 30 + 16
        {45429.75, "dd.mm.yy hh:mm", "17.05.24 18:00"}, // 0.75 of a day = 18 hours
        {45429, "d mmm yyyy", "17 май 2024"},
        {0.5, "h:mm:ss", "12:00:00"},
        {1234.5, "0.00", "1234.50"},
        {1234.5, "0.00", "1234,50", u','},
        {1.005, "0.00", "1.01"}, // fifteen digits first: 1.00500000000000 rounds up
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {1234567.891, "#,##0.00", "1 234 567,89", u',', u' '},
        {0.125, "0.0%", "12.5%"}, // 0.125 * 100
        {0.256, "0%", "26%"},     // 25.6 rounds to 26
        {-5, "0.00;(0.00)", "(5.00)"},
        {-5, "0.00", "-5.00"},
        {0, "0.00;-0.00;\"-\"", "-"},
        {3, "0\" шт.\"", "3 шт."},
        {0.5, ".00", ".50"}, // no zero asked for before the point
        {7, "000", "007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto shown = formatCellNumber(c.value, QString::fromUtf8(c.format), c.point, c.group);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->toStdString(), c.shown);
    }
    for (const char* f : {"General", "@", "0.00E+00"})
        EXPECT_FALSE(formatCellNumber(1.5, QString::fromLatin1(f)).has_value()) << f;
}

namespace {
QString oldWorkbook() {
    return QStringLiteral(RAMOSET_SOURCE_DIR "/tests/platform/workbook/act.xls");
}

// One part of a saved .xlsx, as another program would read it.
QByteArray zipPart(const QString& path, const char* name) {
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    if (!z)
        return {};
    QByteArray out;
    if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buffer[4096];
        int n = 0;
        while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}
} // namespace

// Without it a firm's act.xls, a stock list or a job workbook of an earlier installation (the old
// binary format) stops a script with "not a workbook".
TEST(Workbook, OldBinaryWorkbookReadsItsSheetsAndValues) {
    const Workbook wb = Workbook::load(oldWorkbook());
    ASSERT_EQ(wb.sheetCount(), 2);
    EXPECT_EQ(wb.sheet(1).name(), QStringLiteral("Профили"));
    EXPECT_EQ(wb.sheet(2).name(), QStringLiteral("резерв"));
    const Sheet& s = wb.sheet(1);
    EXPECT_EQ(s.value(1, 1), QVariant(QStringLiteral("Рама 60")));
    EXPECT_DOUBLE_EQ(s.value(1, 2).toDouble(), 1250.5);
    EXPECT_DOUBLE_EQ(s.value(1, 3).toDouble(), 2.0);
    // A text of digits stays a text.
    EXPECT_EQ(s.value(2, 1).typeId(), QMetaType::QString);
    EXPECT_EQ(s.text(2, 1), QStringLiteral("007"));
    EXPECT_DOUBLE_EQ(s.value(2, 2).toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(s.value(2, 3).toDouble(), 0.25);
    EXPECT_EQ(s.cell(3, 1), nullptr);
    EXPECT_EQ(s.text(3, 3), QStringLiteral("Створка"));
    // Stock row i sits on row 3 + i with i * 10: the last, 400, on row 403 with 4000.
    EXPECT_EQ(s.text(403, 1), QStringLiteral("Остаток 400"));
    EXPECT_DOUBLE_EQ(s.value(403, 2).toDouble(), 4000.0);
    EXPECT_EQ(s.lastRow(), 403);
    EXPECT_EQ(wb.sheet(2).text(1, 1), QStringLiteral("второй"));
}

// The reader goes by what the file holds, not by its name: job workbooks are .xlsx content named
// ".xls", and a firm's old workbook may be renamed.
TEST(Workbook, FileIsReadByItsContentWhateverItsName) {
    QTemporaryDir dir;
    const QString renamed = dir.filePath(QStringLiteral("ostpanes.xlsx"));
    ASSERT_TRUE(QFile::copy(oldWorkbook(), renamed));
    EXPECT_TRUE(Workbook::isBinaryXls(renamed));
    EXPECT_EQ(Workbook::load(renamed).sheet(1).text(1, 1), QStringLiteral("Рама 60"));

    const QString job = dir.filePath(QStringLiteral("17.12.2026-1.xls"));
    Workbook wb = Workbook::withDefaultSheets(1);
    wb.sheet(1).setValue(1, 1, QStringLiteral("план"));
    wb.save(job);
    EXPECT_FALSE(Workbook::isBinaryXls(job));
    EXPECT_EQ(Workbook::load(job).sheet(1).text(1, 1), QStringLiteral("план"));
}

TEST(Workbook, DamagedOrOversizedOldWorkbookGivesAMessage) {
    QTemporaryDir dir;
    QFile original(oldWorkbook());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const struct {
        const char* name;
        QByteArray content;
    } damaged[] = {
        {"signature-only.xls", bytes.left(8)},
        {"half.xls", bytes.left(bytes.size() / 2)},
        {"junk.xls", bytes.left(512) + QByteArray(4096, '\xFF')},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const QString path = dir.filePath(QString::fromUtf8(d.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.content);
        f.close();
        try {
            Workbook::load(path);
            ADD_FAILURE() << "a damaged workbook was read";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
    // 3 cells on each of the first two rows, 1 on the third, 2 on each of 400 stock rows and 1 on
    // sheet 2: 3 + 3 + 1 + 800 + 1 = 808 cells; 500 are allowed.
    ReadLimits fewCells;
    fewCells.cells = 500;
    try {
        Workbook::load(oldWorkbook(), fewCells);
        ADD_FAILURE() << "read past the cell limit";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("слишком велика"))) << e.message().toStdString();
    }
    fewCells.cells = 808;
    EXPECT_NO_THROW(Workbook::load(oldWorkbook(), fewCells));
}

// Before, each new sheet looked for its free "ЛистN" by comparing every name with every sheet: a
// script adding 2,000 sheets took 25 s (the cube of the count) and overran its wall clock. Counted
// in name lookups, not in time: a new sheet costs one lookup at any count.
TEST(Workbook, AddingASheetCostsTheSameAtAnyCount) {
    Workbook wb;
    const long long start = wb.sheetNameLookups();
    for (int i = 0; i < 1000; ++i)
        wb.addSheet();
    const long long firstThousand = wb.sheetNameLookups() - start;
    for (int i = 0; i < 1000; ++i)
        wb.addSheet();
    const long long secondThousand = wb.sheetNameLookups() - start - firstThousand;
    EXPECT_EQ(firstThousand, 1000); // one lookup of the next free name per sheet
    EXPECT_EQ(secondThousand, 1000);
    ASSERT_EQ(wb.sheetCount(), 2000);
    EXPECT_EQ(wb.sheet(2000).name(), QStringLiteral("Лист2000"));
    // The names stay as they were: a deleted or renamed sheet's "ЛистN" is the next one taken, and a
    // name is found whatever its case.
    wb.deleteSheet(5);
    EXPECT_EQ(wb.addSheet().name(), QStringLiteral("Лист5"));
    ASSERT_EQ(wb.sheet(6).name(), QStringLiteral("Лист7")); // sheet 5 went: the later ones moved up
    ASSERT_TRUE(wb.renameSheet(6, QStringLiteral("Итог")));
    EXPECT_EQ(wb.findSheet(QStringLiteral("итог")), &wb.sheet(6));
    EXPECT_EQ(wb.findSheet(QStringLiteral("Лист7")), nullptr);
    EXPECT_EQ(wb.addSheet().name(), QStringLiteral("Лист7"));
    EXPECT_FALSE(wb.renameSheet(1, QStringLiteral("ИТОГ")));
    EXPECT_EQ(wb.addSheet(QStringLiteral("лист9")).name(), QStringLiteral("Лист2001")); // taken whatever its case
}

// Before, these three copies of act.xls with a few bytes changed took the whole program down inside
// the .xls library (libfreexl 1.0.6 reads past its buffers on them), with everything unsaved. The
// library now reads in a reader program of its own: its crash is only a damaged file.
TEST(Workbook, OldWorkbooksThatCrashTheLibraryAreRefusedAsDamaged) {
    for (const char* name : {"act-damaged-1.xls", "act-damaged-2.xls", "act-damaged-3.xls"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(RAMOSET_SOURCE_DIR "/tests/platform/workbook/") + QString::fromUtf8(name);
        ASSERT_TRUE(Workbook::isBinaryXls(path));
        try {
            Workbook::load(path);
            ADD_FAILURE() << "a damaged workbook was read";
        } catch (const EWorkbookError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Файл %1 повреждён").arg(path));
        }
    }
    // The reader is still whole after them.
    EXPECT_EQ(Workbook::load(oldWorkbook()).sheet(1).text(1, 1), QStringLiteral("Рама 60"));
}

namespace {

// A stand-in for the .xls reader program: a shell script doing what a reader might.
QString fakeReader(const QTemporaryDir& dir, const char* name, const char* body) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QByteArray("#!/bin/sh\n") + body + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

class CountingWatch : public ReadWatch {
public:
    CountingWatch(int* calls, int stopAt) : calls_(calls), stopAt_(stopAt) {}
    bool waiting(qint64, qint64) override {
        QCoreApplication::processEvents();
        return ++*calls_ != stopAt_;
    }

private:
    int* calls_;
    int stopAt_;
};

} // namespace

// Before, the program waited for the .xls reader without looking up: nothing repainted for 40 s,
// "Прервать" could not be pressed, and a read ended by the clock called a good file "повреждён".
TEST(Workbook, StuckXlsReaderLeavesEventsRunningAndEndsWithTheTimeMessage) {
    static int argc = 1;
    static char name[] = "workbook_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    QTemporaryDir dir;
    ReadLimits limits;
    limits.xlsReader = fakeReader(dir, "stuck", "exec sleep 30");
    limits.xlsWallClockMs = 1500;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    int calls = 0;
    setReadWatchMaker([&calls](const QString&) { return std::make_unique<CountingWatch>(&calls, -1); });
    try {
        Workbook::load(oldWorkbook(), limits);
        ADD_FAILURE() << "a reader that never answers gave a workbook";
    } catch (const EWorkbookError& e) {
        // 1500 ms on the clock, shown in whole seconds rounded up: 2 s.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Книгу %1 не удалось прочитать за отведённое время (2 с): чтение остановлено")
                      .arg(oldWorkbook()));
    }
    EXPECT_GT(calls, 1);
    EXPECT_GT(ticks, 0); // the timer's events were delivered during the wait

    // "Прервать" on the third look stops the read at once, whatever the clock allows.
    limits.xlsWallClockMs = 600'000;
    calls = 0;
    setReadWatchMaker([&calls](const QString&) { return std::make_unique<CountingWatch>(&calls, 3); });
    try {
        Workbook::load(oldWorkbook(), limits);
        ADD_FAILURE() << "a stopped read gave a workbook";
    } catch (const EWorkbookError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Чтение книги %1 прервано").arg(oldWorkbook()));
    }
    EXPECT_EQ(calls, 3);
    setReadWatchMaker(nullptr);
}

// Each way a reader can end gets its own message: "повреждён" only when the reader says the library
// fell over the file, the time message when the kernel ended it for its time on the processor, and
// a kill from outside as a kill (before, it was called a time-out after two seconds).
TEST(Workbook, XlsReaderEndingsGiveTheirOwnMessages) {
    QTemporaryDir dir;
    const QString path = oldWorkbook();
    const struct {
        const char* name;
        const char* body;
        QString message;
    } cases[] = {
        {"crashed", "exit 3", QStringLiteral("Файл %1 повреждён").arg(path)},
        {"cpu", "kill -XCPU $$",
         QStringLiteral("Книгу %1 не удалось прочитать за отведённое время (20 с): чтение остановлено").arg(path)},
        // Killed from outside at once, long before the kernel's limit: not a time-out.
        {"killed", "kill -KILL $$",
         QStringLiteral("Не удалось прочитать книгу %1: программа чтения %2 остановлена сигналом SIGKILL")
             .arg(path, dir.filePath(QStringLiteral("killed")))},
        {"terminated", "kill -TERM $$",
         QStringLiteral("Не удалось прочитать книгу %1: программа чтения %2 остановлена сигналом SIGTERM")
             .arg(path, dir.filePath(QStringLiteral("terminated")))},
        {"silent", "exit 0", QStringLiteral("Файл %1 повреждён").arg(path)}, // no records, no end
        {"odd", "exit 7",
         QStringLiteral("Не удалось прочитать книгу %1: программа чтения %2 завершилась с кодом 7")
             .arg(path, dir.filePath(QStringLiteral("odd")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadLimits limits;
        limits.xlsReader = fakeReader(dir, c.name, c.body);
        try {
            Workbook::load(path, limits);
            ADD_FAILURE() << "read";
        } catch (const EWorkbookError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    ReadLimits missing;
    missing.xlsReader = dir.filePath(QStringLiteral("absent"));
    try {
        Workbook::load(path, missing);
        ADD_FAILURE() << "read without a reader";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не запускается программа чтения"))) << e.message().toStdString();
    }
}

// Before, a script's font colour, row heights, hidden rows and print zoom were taken and then lost
// on saving: the job workbook showed all rows at one height, black, printed at 100 %.
TEST(Workbook, FontColourRowHeightsHiddenRowsAndZoomAreWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xls"));
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    s.setValue(1, 1, QStringLiteral("Итого"));
    s.cellForEdit(1, 1).format.font.colour = 0xFF0000;
    s.setValue(2, 1, 1.0);
    s.setValue(3, 1, 2.0);
    s.setRowHeight(1, 30);
    s.setRowHidden(3, true);
    s.setColumnHidden(8, true);
    s.pageSetup().zoom = 75;
    wb.save(path);

    const QByteArray sheet = zipPart(path, "xl/worksheets/sheet1.xml");
    const QByteArray styles = zipPart(path, "xl/styles.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // The opening tag of a row element.
    auto rowTag = [&sheet](int row) {
        const qsizetype at = sheet.indexOf("<row r=\"" + QByteArray::number(row) + "\"");
        return at < 0 ? QByteArray() : sheet.mid(at, sheet.indexOf('>', at) - at);
    };
    EXPECT_TRUE(rowTag(1).contains(R"(ht="30" customHeight="1")")) << sheet.constData();
    EXPECT_FALSE(rowTag(2).contains("hidden")) << sheet.constData();
    EXPECT_TRUE(rowTag(3).contains(R"(hidden="1")")) << sheet.constData();
    EXPECT_TRUE(sheet.contains(R"(min="8" max="8")") && sheet.contains(R"(hidden="1")")) << sheet.constData();
    EXPECT_TRUE(sheet.contains(R"(scale="75")")) << sheet.constData();
    EXPECT_TRUE(styles.contains(R"(<color rgb="FFFF0000"/>)")) << styles.constData();

    const Workbook back = Workbook::load(path);
    const Sheet& r = back.sheet(1);
    ASSERT_NE(r.cell(1, 1), nullptr);
    EXPECT_EQ(r.cell(1, 1)->format.font.colour, 0xFF0000);
    ASSERT_NE(r.cell(2, 1), nullptr);
    EXPECT_EQ(r.cell(2, 1)->format.font.colour, -1);
    ASSERT_TRUE(r.rowHeight(1).has_value());
    EXPECT_DOUBLE_EQ(*r.rowHeight(1), 30.0);
    EXPECT_FALSE(r.rowHeight(2).has_value());
    EXPECT_TRUE(r.rowHidden(3));
    EXPECT_FALSE(r.rowHidden(2));
    EXPECT_TRUE(r.columnHidden(8));
    EXPECT_EQ(r.pageSetup().zoom, 75);
}

// Before, one framed side framed the whole cell: a table with a line under its title row came out
// as a grid.
TEST(Workbook, SingleSidesOfAFrameAreWrittenAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edges.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    s.setValue(1, 1, QStringLiteral("Заголовок"));
    s.cellForEdit(1, 1).format.setSide(Edge::Bottom, Border::Medium);
    s.setValue(2, 1, 1.0);
    s.cellForEdit(2, 1).format.setFrame(Border::Thin);
    s.cellForEdit(2, 1).format.setSide(Edge::Right, Border::None); // a frame without its right side
    wb.save(path);
    const QByteArray styles = zipPart(path, "xl/styles.xml");
    EXPECT_TRUE(styles.contains(R"(<bottom style="medium">)")) << styles.constData();

    const Workbook back = Workbook::load(path);
    const CellFormat& title = back.sheet(1).cell(1, 1)->format;
    EXPECT_EQ(title.side(Edge::Bottom), Border::Medium);
    EXPECT_EQ(title.side(Edge::Top), Border::None);
    EXPECT_EQ(title.side(Edge::Left), Border::None);
    const CellFormat& open = back.sheet(1).cell(2, 1)->format;
    EXPECT_EQ(open.side(Edge::Left), Border::Thin);
    EXPECT_EQ(open.side(Edge::Top), Border::Thin);
    EXPECT_EQ(open.side(Edge::Bottom), Border::Thin);
    EXPECT_EQ(open.side(Edge::Right), Border::None);
}

// Without it a formula under inserted or deleted rows would keep adding up the old cells, and a
// copied total would add up the column it came from.
TEST(Workbook, FormulasFollowInsertedDeletedAndCopiedCells) {
    const struct {
        const char* what;
        const char* formula; // in C10 before
        std::function<void(Sheet&)> change;
        int row, col; // where the formula is after
        const char* after;
    } cases[] = {
        {"insert inside", "SUM(A2:A5)*$B$3", [](Sheet& s) { s.insertCells({{3, 1}, {4, 16384}}, true); }, 12, 3,
         "SUM(A2:A7)*$B$5"}, // both ends below row 3 move, absolute or not
        {"insert below the range", "SUM(A2:A5)", [](Sheet& s) { s.insertCells({{6, 1}, {6, 16384}}, true); }, 11, 3,
         "SUM(A2:A5)"},
        {"insert into another column", "SUM(A2:A5)", [](Sheet& s) { s.insertCells({{3, 2}, {3, 2}}, true); }, 10, 3,
         "SUM(A2:A5)"},
        {"insert columns", "A1+B1", [](Sheet& s) { s.insertCells({{1, 2}, {1048576, 2}}, false); }, 10, 4, "A1+C1"},
        {"delete inside", "SUM(A2:A5)+A4", [](Sheet& s) { s.deleteCells({{3, 1}, {4, 16384}}, true); }, 8, 3,
         "SUM(A2:A3)+#REF!"}, // the range shrinks, the deleted cell is gone
        {"delete the whole range", "SUM(A3:A4)", [](Sheet& s) { s.deleteCells({{3, 1}, {4, 16384}}, true); }, 8, 3,
         "SUM(#REF!)"},
        {"texts and functions stay", "IF(A1=\"B2\",LOG10(A1),A1)",
         [](Sheet& s) { s.insertCells({{1, 1}, {1, 16384}}, true); }, 11, 3, "IF(A2=\"B2\",LOG10(A2),A2)"},
        {"copy moves relative parts", "A1+$A$1+A$1+$A1",
         [](Sheet& s) { s.copyCells(s, {{10, 3}, {10, 3}}, {12, 5}); }, 12, 5, "C3+$A$1+C$1+$A3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s(QStringLiteral("x"));
        s.setFormula(10, 3, QString::fromUtf8(c.formula));
        c.change(s);
        ASSERT_TRUE(s.cell(c.row, c.col));
        EXPECT_EQ(s.cell(c.row, c.col)->formula.toStdString(), c.after);
    }
}

// Without it the window's frozen header, its zoom, the print area and the filter a script set were
// lost when the workbook was written.
TEST(Workbook, FrozenPanesZoomPrintAreaAndFilterAreWrittenAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(2);
    Sheet& s = wb.sheet(2);
    s.setValue(1, 1, QStringLiteral("Профиль"));
    s.setValue(2, 1, QStringLiteral("Рама"));
    s.view().frozenAt = {2, 1};
    s.view().zoom = 85;
    s.printArea = Range{{1, 1}, {20, 8}};
    s.autoFilter = Range{{1, 1}, {2, 3}};
    s.filters.push_back({1, QStringLiteral("=Рама"), false, {}});
    s.pageSetup().fitWidth = 1;
    wb.save(path);
    const Workbook back = Workbook::load(path);
    const Sheet& r = back.sheet(2);
    EXPECT_EQ(r.view().frozenAt, (CellRef{2, 1}));
    EXPECT_EQ(r.view().zoom, 85);
    ASSERT_TRUE(r.printArea);
    EXPECT_EQ(*r.printArea, (Range{{1, 1}, {20, 8}}));
    ASSERT_TRUE(r.autoFilter);
    EXPECT_EQ(*r.autoFilter, (Range{{1, 1}, {2, 3}}));
    EXPECT_EQ(r.pageSetup().fitWidth, 1);
    EXPECT_EQ(r.pageSetup().fitHeight, 0);
    // The first sheet has none of them.
    EXPECT_EQ(back.sheet(1).view().frozenAt, (CellRef{1, 1}));
    EXPECT_FALSE(back.sheet(1).printArea);
    EXPECT_EQ(back.sheet(1).pageSetup().fitWidth, 0);
}

// Without it a print area or filter set before rows were inserted would print or filter the rows
// that happened to land on its old place.
TEST(Workbook, PrintAreaAndFilterFollowInsertedAndDeletedRows) {
    Sheet s(QStringLiteral("x"));
    s.printArea = Range{{2, 1}, {10, 5}};
    s.autoFilter = Range{{3, 1}, {8, 5}};
    s.insertCells({{1, 1}, {2, 16384}}, true); // two rows above both
    EXPECT_EQ(*s.printArea, (Range{{4, 1}, {12, 5}}));
    EXPECT_EQ(*s.autoFilter, (Range{{5, 1}, {10, 5}}));
    s.deleteCells({{5, 1}, {10, 16384}}, true); // the whole filter goes, the print area shrinks by six
    EXPECT_EQ(*s.printArea, (Range{{4, 1}, {6, 5}}));
    EXPECT_FALSE(s.autoFilter);
}
