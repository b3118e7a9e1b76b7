// The program writes plain books itself instead of through libxlsxwriter. Without these, a job
// workbook could read back otherwise than the library's file of it (a width, a height, a format,
// a number a digit off), or be a package the spreadsheet refuses (a part missing from the content
// types, a relationship to nothing, XML that does not parse).
#include "platform/workbook/workbook.h"
#include "samebook.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unzip.h>

using namespace workbook;

namespace {

// Every part of the package by its name.
std::map<QString, QByteArray> parts(const QString& path) {
    std::map<QString, QByteArray> out;
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    if (!z)
        return out;
    for (int st = unzGoToFirstFile(z); st == UNZ_OK; st = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data;
        if (unzOpenCurrentFile(z) == UNZ_OK) {
            char buffer[65536];
            int n = 0;
            while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
                data.append(buffer, n);
            EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK) << name; // the checksum holds
        }
        out[QString::fromUtf8(name)] = data;
    }
    unzClose(z);
    return out;
}

// Written by the program's own writer: the library always adds its theme part.
bool writtenByProgram(const QString& path) {
    const auto p = parts(path);
    return !p.empty() && !p.contains(QStringLiteral("xl/theme/theme1.xml"));
}

// Both writers' files of the book, read back.
std::pair<Workbook, Workbook> bothReadBack(Workbook wb, const QString& folder, const QString& name) {
    const QString own = folder + QStringLiteral("/own-") + name + QStringLiteral(".xlsx");
    const QString library = folder + QStringLiteral("/library-") + name + QStringLiteral(".xlsx");
    wb.save(own);
    wb.writeThroughLibrary(library);
    Workbook::forgetHeldBooks();
    return {Workbook::load(own), Workbook::load(library)};
}

Workbook values() {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    // Whole numbers below and past 10^15, fractions of 16 and 17 digits, tiny and huge, minus zero.
    const double numbers[] = {
        0.1 + 0.2, 1.0 / 3,  1e-300, 123456789012345678.0, -0.0, 2.5,    1e21,   -7.25e-5,
        -42.0,     1e15 - 1, 1e15,   4503599627370497.0,   0.0,  5e-324, 1.5e308};
    int row = 1;
    for (double v : numbers)
        s.setValue(row++, 1, v);
    const char* texts[] = {"Рама 60", "  с пробелами  ", "две\nстроки", "таб\tуляция", "007",
                           "<&>\"'",  "Рама 60",         " ",           "a]]>b"};
    row = 1;
    for (const char* t : texts)
        s.setValue(row++, 2, QString::fromUtf8(t));
    s.setValue(1, 3, true);
    s.setValue(2, 3, false);
    s.setValue(3, 3, QString()); // an empty text is a blank cell
    s.setValue(1, 4, QStringLiteral("=A1*3"));
    s.setFormula(2, 4, QStringLiteral("\"x\"&B6"));
    s.setFormula(3, 4, QStringLiteral("A1>0"));
    s.setFormula(4, 4, QStringLiteral("FOO(1)"));  // cannot be computed: "#VALUE!"
    s.setFormula(5, 4, QStringLiteral("C3&\"\"")); // an empty text
    s.setFormulaR1C1(6, 4, QStringLiteral("=SUM(R1C1:R3C1)"));
    s.setValue(40, 200, 1.0); // far from the others: column GR
    return wb;
}

Workbook formats() {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    const char* numberFormats[] = {"0.00",       "mm-dd-yy", "General",      "@", "#,##0",
                                   "dd.mm.yyyy", "0%",       "0.000 \"мм\"", "",  "0.00"};
    int row = 1;
    for (const char* nf : numberFormats) {
        CellFormat& f = s.cellForEdit(row, 1).format;
        s.setValue(row, 1, 1234.5678);
        f.numberFormat = QString::fromUtf8(nf);
        f.font.name = row % 2 ? QStringLiteral("Times New Roman") : QStringLiteral("Arial");
        f.font.size = 8 + row * 0.5;
        f.font.bold = row % 3 == 0;
        f.font.italic = row % 3 == 1;
        f.font.colour = row == 1 ? 0 : row == 2 ? 0xFFFFFF : row * 0x102030; // black is no colour
        f.fillColour = row == 2 ? 0x969696 : row == 3 ? 0 : -1;              // nor is a black fill
        f.hAlign = HAlign(row % 4);
        f.vAlign = VAlign(row % 3);
        f.wrap = row % 2 == 0;
        f.rotation = row == 3   ? -45
                     : row == 4 ? 30
                     : row == 5 ? CellFormat::VerticalText
                     : row == 6 ? -90
                                : 0;
        if (row == 6)
            f.setFrame(Border::Medium);
        if (row == 7) {
            f.setFrame(Border::Thin);
            f.setSide(Edge::Right, Border::None);
        }
        if (row == 8)
            f.setSide(Edge::Bottom, Border::Thick);
        if (row == 9) {
            f.setFrame(Border::Thin);
            f.setSide(Edge::Left, Border::Thick);
        }
        ++row;
    }
    s.cellForEdit(12, 1).format.font.name = QStringLiteral("Шрифт & \"кавычки\"");
    return wb;
}

Workbook lines() {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    s.setValue(2, 1, QStringLiteral("Дата"));
    s.cellForEdit(2, 1).format.font.bold = true;
    s.merge({{2, 1}, {2, 3}});
    s.setValue(2, 2, 5.0); // a value under the merge
    s.cellForEdit(5, 5).format.fillColour = 0xFFFF00;
    s.merge({{4, 4}, {6, 6}}); // its top-left cell holds nothing
    s.setValue(6, 6, 3.0);
    const double widths[] = {0, 0.08, 0.5, 0.99, 1.0, 8.43, 12.71, 100.123, 255, 2.0 / 3, 8.43, 0, 5};
    int col = 1;
    for (double w : widths)
        s.setColumnWidth(col++, w);
    s.setColumnHidden(11, true); // of the usual width
    s.setColumnHidden(12, true); // of no width
    s.setColumnHidden(13, true); // of its own width
    s.setColumnHidden(20, true); // with no width of its own
    const double heights[] = {0, 0.25, 15, 20, 409, 30.5, 15, 0};
    int row = 1;
    for (double h : heights)
        s.setRowHeight(row++, h);
    s.setRowHidden(7, true);
    s.setRowHidden(8, true);
    s.setRowHidden(4, true);
    s.setRowHidden(30, true); // a row with nothing but its hiding
    return wb;
}

Workbook pages() {
    Workbook wb = Workbook::withDefaultSheets(1);
    struct Page {
        int zoom;
        bool landscape;
        int fitWidth, fitHeight;
        double left, top;
        CellRef frozen;
        int viewZoom;
        std::optional<Range> printArea;
    };
    const Page table[] = {
        {100, false, 0, 0, 1.9, 1.905, {1, 1}, 100, std::nullopt},
        {80, false, 1, 0, 1.0, 2.3, {2, 1}, 85, Range{{1, 1}, {20, 8}}},
        {100, true, 0, 0, -1, 0, {1, 3}, 400, Range{{3, 2}, {3, 2}}},
        {5, false, 1, 1, 0.5, 10, {4, 2}, 5, Range{{2, 1}, {1048576, 3}}},
        {500, true, 0, 0, 2.54, 2.54, {1, 1}, 1000, std::nullopt},
        {50, false, 2, 3, 1.9, -0.5, {1048576, 16384}, 100, std::nullopt},
    };
    int i = 0;
    for (const Page& p : table) {
        Sheet& s = i == 0 ? wb.sheet(1) : wb.addSheet(QStringLiteral("Стр %1'&\"").arg(i));
        s.pageSetup().zoom = p.zoom;
        s.pageSetup().landscape = p.landscape;
        s.pageSetup().fitWidth = p.fitWidth;
        s.pageSetup().fitHeight = p.fitHeight;
        s.pageSetup().leftMarginCm = p.left;
        s.pageSetup().topMarginCm = p.top;
        s.view().frozenAt = p.frozen;
        s.view().zoom = p.viewZoom;
        s.printArea = p.printArea;
        s.setValue(1, 1, double(i));
        ++i;
    }
    wb.setActiveSheet(3);
    return wb;
}

} // namespace

TEST(PlainWrite, BooksReadBackAsTheLibrarysFilesOfThem) {
    const std::pair<const char*, std::function<Workbook()>> books[] = {
        {"values", values},
        {"formats", formats},
        {"lines", lines},
        {"pages", pages},
        {"empty", [] { return Workbook::withDefaultSheets(3); }},
    };
    QTemporaryDir dir;
    for (const auto& [name, make] : books) {
        SCOPED_TRACE(name);
        const auto [own, library] = bothReadBack(make(), dir.path(), QString::fromUtf8(name));
        EXPECT_TRUE(
            writtenByProgram(dir.filePath(QStringLiteral("own-%1.xlsx").arg(QString::fromUtf8(name)))));
        EXPECT_FALSE(
            writtenByProgram(dir.filePath(QStringLiteral("library-%1.xlsx").arg(QString::fromUtf8(name)))));
        expectSameBook(own, library);
    }
}

TEST(PlainWrite, FiguresOfTheFileAreTheLibrarysRounding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("figures.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    s.setColumnWidth(1, 12.71);  // 12.71 × 7 px = 88.97, 89 px: read back 89 / 7
    s.setColumnWidth(2, 0.5);    // below one character, 12 px a character: 6 px, read back 6 / 12
    s.setColumnHidden(3, true);  // hidden at the usual width: written of no width
    s.setRowHeight(1, 0);        // a row of no height is hidden
    s.setValue(1, 1, 0.1 + 0.2); // 0.30000000000000004 at 16 digits: 0.3
    s.setValue(2, 1, 1e20);
    wb.save(path);
    Workbook::forgetHeldBooks();
    const Workbook back = Workbook::load(path);
    const Sheet& b = back.sheet(1);
    EXPECT_DOUBLE_EQ(*b.columnWidth(1), 89.0 / 7);
    EXPECT_DOUBLE_EQ(*b.columnWidth(2), 6.0 / 12);
    EXPECT_EQ(b.columnWidth(3), 0.0);
    EXPECT_TRUE(b.columnHidden(3));
    EXPECT_TRUE(b.rowHidden(1));
    EXPECT_FALSE(b.rowHeight(1).has_value());
    EXPECT_EQ(b.value(1, 1).toDouble(), 0.3);
    EXPECT_EQ(b.value(2, 1).toDouble(), 1e20);
    const QByteArray sheet = parts(path)[QStringLiteral("xl/worksheets/sheet1.xml")];
    EXPECT_TRUE(sheet.contains("<v>0.3</v>"));
    EXPECT_TRUE(sheet.contains("<v>1E+20</v>"));
    // 89 + 5 px of padding in 1/256 of a 7 px character: 94 / 7 × 256 = 3437.7, 3437 / 256.
    EXPECT_TRUE(sheet.contains("width=\"13.42578125\""));
}

TEST(PlainWrite, PackageIsWholeAndValid) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.xlsx"));
    Workbook wb = pages();
    wb.sheet(1).setValue(3, 3, QStringLiteral("текст"));
    wb.save(path);
    const auto p = parts(path);
    ASSERT_TRUE(writtenByProgram(path));
    for (const auto& [name, data] : p) {
        SCOPED_TRACE(name.toStdString());
        QXmlStreamReader r(data);
        while (!r.atEnd())
            r.readNext();
        EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    }
    // Every part but the relationships has its content type; every relationship reaches a part.
    const QString types = QString::fromUtf8(p.at(QStringLiteral("[Content_Types].xml")));
    for (const auto& [name, data] : p) {
        if (!name.endsWith(QLatin1String(".rels")) && name != QLatin1String("[Content_Types].xml")) {
            EXPECT_TRUE(types.contains(QStringLiteral("PartName=\"/%1\"").arg(name))) << name.toStdString();
        }
    }
    const QRegularExpression target(QStringLiteral("Target=\"([^\"]+)\""));
    for (const auto& [rels, folder] :
         {std::pair{QStringLiteral("_rels/.rels"), QString()},
          std::pair{QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/")}}) {
        ASSERT_TRUE(p.contains(rels));
        auto it = target.globalMatch(QString::fromUtf8(p.at(rels)));
        int n = 0;
        while (it.hasNext()) {
            const QString t = folder + it.next().captured(1);
            EXPECT_TRUE(p.contains(t)) << t.toStdString();
            ++n;
        }
        EXPECT_GT(n, 0);
    }
    // Six sheets, styles and shared strings from the book's relationships.
    EXPECT_EQ(QString::fromUtf8(p.at(QStringLiteral("xl/_rels/workbook.xml.rels")))
                  .count(QStringLiteral("<Relationship ")),
              8);
}

// Pictures, filters, texts the library escapes and widths it wraps around go through it still.
TEST(PlainWrite, BooksWithWhatOnlyTheLibraryWritesGoThroughIt) {
    const std::pair<const char*, std::function<void(Sheet&)>> cases[] = {
        {"filter",
         [](Sheet& s) {
             s.autoFilter = Range{{1, 1}, {3, 2}};
         }},
        {"control character", [](Sheet& s) { s.setValue(2, 1, QStringLiteral("a\x01z")); }},
        {"escape-like text", [](Sheet& s) { s.setValue(2, 1, QStringLiteral("_x0041_")); }},
        {"wide column", [](Sheet& s) { s.setColumnWidth(2, 300); }},
        {"whole columns printed",
         [](Sheet& s) {
             s.printArea = Range{{1, 1}, {1048576, 2}};
         }},
        {"font of no size", [](Sheet& s) { s.cellForEdit(1, 1).format.font.size = 0; }},
        {"font of no name", [](Sheet& s) { s.cellForEdit(1, 1).format.font.name.clear(); }},
    };
    QTemporaryDir dir;
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Workbook wb = Workbook::withDefaultSheets(1);
        wb.sheet(1).setValue(1, 1, 1.0);
        change(wb.sheet(1));
        const QString path = dir.filePath(QString::fromUtf8(name) + QStringLiteral(".xlsx"));
        wb.save(path);
        EXPECT_FALSE(writtenByProgram(path));
        Workbook::forgetHeldBooks();
        EXPECT_EQ(Workbook::load(path).sheet(1).value(1, 1).toDouble(), 1.0);
    }
}
