// Without these, a book opened again after its save could differ from its file: a stale copy
// after the file changed, or cells, formats and widths the file does not have.
#include "platform/workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <unzip.h>

using namespace workbook;

namespace {

void expectSameSheet(const Sheet& a, const Sheet& b) {
    SCOPED_TRACE(a.name().toStdString());
    EXPECT_EQ(a.name(), b.name());
    ASSERT_EQ(a.cells().size(), b.cells().size());
    for (auto i = a.cells().begin(), j = b.cells().begin(); i != a.cells().end(); ++i, ++j) {
        SCOPED_TRACE(cellName(i->first.row, i->first.col).toStdString());
        ASSERT_EQ(i->first, j->first);
        const Cell& x = i->second;
        const Cell& y = j->second;
        EXPECT_EQ(x.value.typeId(), y.value.typeId());
        if (x.value.typeId() == QMetaType::Double && y.value.typeId() == QMetaType::Double)
            EXPECT_EQ(x.value.toDouble(), y.value.toDouble()); // bit for bit, not nearly
        else
            EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.formula, y.formula);
        EXPECT_TRUE(x.format == y.format);
    }
    EXPECT_EQ(a.merges(), b.merges());
    EXPECT_EQ(a.columnWidths(), b.columnWidths());
    EXPECT_EQ(a.hiddenColumns(), b.hiddenColumns());
    EXPECT_EQ(a.rowHeights(), b.rowHeights());
    EXPECT_EQ(a.hiddenRows(), b.hiddenRows());
    const auto& p = a.pageSetup();
    const auto& q = b.pageSetup();
    EXPECT_EQ(p.landscape, q.landscape);
    EXPECT_EQ(p.fitWidth, q.fitWidth);
    EXPECT_EQ(p.fitHeight, q.fitHeight);
    EXPECT_EQ(p.zoom, q.zoom);
    EXPECT_EQ(p.leftMarginCm, q.leftMarginCm);
    EXPECT_EQ(p.rightMarginCm, q.rightMarginCm);
    EXPECT_EQ(p.topMarginCm, q.topMarginCm);
    EXPECT_EQ(p.bottomMarginCm, q.bottomMarginCm);
    EXPECT_EQ(a.view().zoom, b.view().zoom);
    EXPECT_EQ(a.view().frozenAt, b.view().frozenAt);
    EXPECT_EQ(a.printArea, b.printArea);
    EXPECT_EQ(a.autoFilter, b.autoFilter);
    EXPECT_EQ(a.filters.size(), b.filters.size());
    EXPECT_EQ(a.pictures.size(), b.pictures.size());
}

void expectSameBook(const Workbook& a, const Workbook& b) {
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    EXPECT_EQ(a.activeSheet(), b.activeSheet());
    for (int i = 1; i <= a.sheetCount(); ++i)
        expectSameSheet(a.sheet(i), b.sheet(i));
}

// Values, formulas and formats of every kind the writer and the reader change on the way.
Workbook cellsAndFormats() {
    Workbook wb = Workbook::withDefaultSheets(1);
    Sheet& s = wb.sheet(1);
    // Whole numbers on both sides of 10^15, where the read-back stops taking them as they are.
    const double numbers[] = {0.1 + 0.2, 1.0 / 3,  1e-300, 123456789012345678.0, -0.0, 2.5, 1e21, -7.25e-5,
                              -42.0,     1e15 - 1, 1e15,   4503599627370497.0,   0.0};
    int row = 1;
    for (double v : numbers)
        s.setValue(row++, 1, v);
    const char* texts[] = {"Рама 60", "  с пробелами  ", "две\nстроки", "таб\tуляция", "007", "<&>\"'"};
    for (const char* t : texts)
        s.setValue(row++, 1, QString::fromUtf8(t));
    s.setValue(row++, 1, true);
    s.setValue(row++, 1, false);
    s.setValue(row++, 1, QString()); // an empty text is a blank cell in the file
    s.setValue(1, 2, QStringLiteral("=A1*3"));
    s.setFormula(2, 2, QStringLiteral("\"x\"&A6"));
    s.setFormula(3, 2, QStringLiteral("A1>0"));
    s.setFormula(4, 2, QStringLiteral("FOO(1)")); // cannot be computed: "#VALUE!"
    s.setFormula(5, 2, QStringLiteral("A20&\"\""));
    const char* numberFormats[] = {"0.00", "mm-dd-yy", "General", "@", "#,##0", "dd.mm.yyyy", "0%", "0.000 \"мм\""};
    row = 1;
    for (const char* nf : numberFormats) {
        CellFormat& f = s.cellForEdit(row, 3).format;
        s.setValue(row, 3, 1234.5678);
        f.numberFormat = QString::fromUtf8(nf);
        f.font.name = row % 2 ? QStringLiteral("Times New Roman") : QStringLiteral("Arial");
        f.font.size = 8 + row * 0.5;
        f.font.bold = row % 3 == 0;
        f.font.italic = row % 3 == 1;
        f.font.colour = row == 1 ? 0 : row * 0x102030;
        f.fillColour = row == 2 ? 0x969696 : -1;
        f.hAlign = HAlign(row % 4);
        f.vAlign = VAlign(row % 3);
        f.wrap = row % 2 == 0;
        f.rotation = row == 3 ? -45 : row == 4 ? 30 : row == 5 ? CellFormat::VerticalText : 0;
        if (row == 6)
            f.setFrame(Border::Medium);
        if (row == 7) {
            f.setFrame(Border::Thin);
            f.setSide(Edge::Right, Border::None);
        }
        if (row == 8)
            f.setSide(Edge::Bottom, Border::Thick);
        ++row;
    }
    return wb;
}

// Merges (one over an empty top-left cell), widths, heights, hidden lines, page, view, areas.
Workbook linesAndPages() {
    Workbook wb = Workbook::withDefaultSheets(3);
    Sheet& s = wb.sheet(1);
    s.setValue(2, 1, QStringLiteral("Дата"));
    s.cellForEdit(2, 1).format.font.bold = true;
    s.merge({{2, 1}, {2, 3}});
    s.cellForEdit(5, 5).format.fillColour = 0xFFFF00;
    s.merge({{4, 4}, {6, 6}}); // its top-left cell holds nothing
    s.setValue(6, 6, 3.0);
    const double widths[] = {0.3, 0.9, 1.0, 8.43, 12.7, 22.5, 100.123, 2.0 / 3};
    int col = 1;
    for (double w : widths)
        s.setColumnWidth(col++, w);
    s.setColumnHidden(3, true);
    s.setColumnHidden(12, true); // hidden, with no width of its own
    s.setRowHeight(1, 30.25);
    s.setRowHeight(2, 0.5);
    s.setRowHeight(3, 15);
    s.setRowHidden(7, true);
    for (int r = 10; r < 20; ++r)
        s.setValue(r, 2, QStringLiteral("текст длиной %1").arg(QString(r, u'ж')));
    s.autoFitColumns(2, 2);
    Sheet& t = wb.sheet(2);
    t.setValue(1, 1, QStringLiteral("Профиль"));
    t.pageSetup().landscape = true;
    t.pageSetup().fitWidth = 1;
    t.pageSetup().leftMarginCm = 1.0;
    t.pageSetup().topMarginCm = 2.3;
    t.view().frozenAt = {2, 1};
    t.view().zoom = 85;
    t.printArea = Range{{1, 1}, {20, 8}};
    t.autoFilter = Range{{1, 1}, {2, 3}};
    t.filters.push_back({1, QStringLiteral("=Рама"), false, {}});
    wb.sheet(3).pageSetup().zoom = 75;
    wb.sheet(3).setValue(1, 1, 1.0);
    wb.moveSheet(3, 1);
    wb.setActiveSheet(2);
    return wb;
}

// Every part of a saved .xlsx by its name, as another program unpacks it; the book's properties
// (stamped with the time of the save) left out.
std::map<std::string, QByteArray> zipParts(const QString& path) {
    std::map<std::string, QByteArray> parts;
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    if (!z)
        return parts;
    for (int at = unzGoToFirstFile(z); at == UNZ_OK; at = unzGoToNextFile(z)) {
        char name[512];
        if (unzGetCurrentFileInfo64(z, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(z) != UNZ_OK)
            break;
        QByteArray out;
        char buffer[4096];
        int n = 0;
        while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        unzCloseCurrentFile(z);
        if (std::string(name) != "docProps/core.xml")
            parts[name] = out;
    }
    unzClose(z);
    return parts;
}

// Formats met first on a later sheet's merge, then on an earlier sheet's cells: the file numbers
// its formats in the order the writer meets them.
Workbook formatsAcrossSheets() {
    Workbook wb = Workbook::withDefaultSheets(2);
    Sheet& a = wb.sheet(1);
    Sheet& b = wb.sheet(2);
    a.setValue(1, 1, QStringLiteral("первый"));
    a.cellForEdit(1, 1).format.font.bold = true;
    a.setValue(3, 2, 2.0);
    a.cellForEdit(3, 2).format.fillColour = 0x00FF00;
    a.setValue(4, 1, QStringLiteral("=B3*2"));
    b.setValue(2, 2, QStringLiteral("над слиянием"));
    b.cellForEdit(2, 2).format.hAlign = HAlign::Center;
    b.merge({{2, 2}, {3, 5}});
    b.merge({{6, 1}, {6, 3}}); // over no cell: the sheet's usual format
    b.setValue(7, 1, QStringLiteral("=SUM(A1:A3)"));
    b.cellForEdit(8, 8).format.font.italic = true;
    return wb;
}

} // namespace

// Without it a job workbook saved in the background, whose cells reach the library on the writer's
// thread, could differ from the file a plain save makes of the same book: a format numbered in
// another order, a merge over the wrong format, a cell left out.
TEST(BackgroundWrites, TheFileIsTheOneAPlainSaveMakes) {
    const std::pair<const char*, std::function<Workbook()>> books[] = {
        {"cells and formats", cellsAndFormats},
        {"lines and pages", linesAndPages},
        {"formats across sheets", formatsAcrossSheets},
        // A formula longer than the writer's thread takes: laid out at once, with the same file.
        {"long formula",
         [] {
             Workbook wb = formatsAcrossSheets();
             QString sum = QStringLiteral("0");
             for (int i = 0; i < 2000; ++i)
                 sum += QStringLiteral("+A1");
             wb.sheet(1).setFormula(5, 1, sum); // 1 + 2000 * 3 = 6001 characters
             wb.sheet(1).setFormula(6, 1, sum + QStringLiteral("+0") + sum.mid(1)); // 6001 * 2 + 1 = 12003
             return wb;
         }},
    };
    QTemporaryDir dir;
    for (const auto& [name, make] : books) {
        SCOPED_TRACE(name);
        const QString plain = dir.filePath(QString::fromUtf8(name) + QStringLiteral(" plain.xlsx"));
        const QString background = dir.filePath(QString::fromUtf8(name) + QStringLiteral(" background.xlsx"));
        Workbook wb = make();
        wb.saveInBackground(background); // first, so that its formulas are its own to work out
        wb.save(plain);
        EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
        const auto expected = zipParts(plain);
        ASSERT_GE(expected.size(), 6u); // content types, relations, book, styles, a sheet …
        const auto written = zipParts(background);
        ASSERT_EQ(written.size(), expected.size());
        for (const auto& [part, bytes] : expected) {
            SCOPED_TRACE(part);
            ASSERT_TRUE(written.contains(part));
            EXPECT_EQ(written.at(part).toStdString(), bytes.toStdString());
        }
        Workbook::forgetHeldBooks();
        expectSameBook(Workbook::load(plain), Workbook::load(background));
    }
}

// Without it a book saved in the background could keep, in its file or in the copy held for a
// reopen, a formula's value from before its inputs changed, or from before the formula it refers to
// (further on in the sheet) was worked out.
TEST(BackgroundWrites, FormulasHoldWhatTheirInputsGiveAtTheSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(2);
    Sheet& s = wb.sheet(1);
    s.setFormula(1, 1, QStringLiteral("B1*10")); // refers to a formula after it
    s.setFormula(1, 2, QStringLiteral("C1+1"));
    s.setValue(1, 3, 2.0);
    wb.sheet(2).setFormula(1, 1, QStringLiteral("A2&\"!\""));
    wb.sheet(2).setValue(2, 1, QStringLiteral("да"));
    const struct {
        double c1, b1, a1;
        const char* other;
    } rounds[] = {
        {2, 3, 30, "да!"},  // B1 = 2 + 1 = 3, A1 = 3 * 10 = 30
        {5, 6, 60, "нет!"}, // C1 changed to 5: B1 = 6, A1 = 60
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.c1);
        s.setValue(1, 3, r.c1);
        wb.sheet(2).setValue(2, 1, QString::fromUtf8(r.other).chopped(1));
        wb.saveInBackground(path);
        const Workbook held = Workbook::load(path);
        EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
        Workbook::forgetHeldBooks();
        const Workbook fromFile = Workbook::load(path);
        for (const Workbook* b : {&held, &fromFile}) {
            EXPECT_EQ(b->sheet(1).value(1, 2).toDouble(), r.b1);
            EXPECT_EQ(b->sheet(1).value(1, 1).toDouble(), r.a1);
            EXPECT_EQ(b->sheet(2).value(1, 1).toString(), QString::fromUtf8(r.other));
        }
        // The book itself holds the same values as its file.
        EXPECT_EQ(s.value(1, 1).toDouble(), r.a1);
    }
}

// Without it a text the library refuses would stop the writer's thread instead of the save, and
// the script would go on as if the book were written.
TEST(BackgroundWrites, ACellTheLibraryRefusesFailsTheSaveAtOnce) {
    QTemporaryDir dir;
    Workbook wb = formatsAcrossSheets();
    wb.sheet(2).setValue(9, 1, QString(32768, u'ж')); // one character over the library's 32767
    const auto messageOf = [&](const std::function<void()>& save) {
        try {
            save();
        } catch (const EWorkbookError& e) {
            return e.message();
        }
        return QString();
    };
    const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
    const QString background = dir.filePath(QStringLiteral("background.xlsx"));
    EXPECT_EQ(messageOf([&] { wb.save(plain); }),
              QStringLiteral("Не удалось записать книгу %1: текст ячейки длиннее 32767 знаков").arg(plain));
    EXPECT_EQ(
        messageOf([&] { wb.saveInBackground(background); }),
        QStringLiteral("Не удалось записать книгу %1: текст ячейки длиннее 32767 знаков").arg(background));
    EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
    EXPECT_FALSE(QFile::exists(background));
    // At the limit the book is written, in the background as well.
    wb.sheet(2).setValue(9, 1, QString(32767, u'ж'));
    wb.saveInBackground(background);
    EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
    Workbook::forgetHeldBooks();
    EXPECT_EQ(Workbook::load(background).sheet(2).value(9, 1).toString().size(), 32767);
}

TEST(HeldBooks, BookOpenedAfterItsSaveIsWhatTheFileReadsBack) {
    const std::pair<const char*, std::function<Workbook()>> books[] = {
        {"cells and formats", cellsAndFormats},
        {"lines and pages", linesAndPages},
    };
    QTemporaryDir dir;
    for (const auto& [name, make] : books) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name) + QStringLiteral(".xlsx"));
        Workbook wb = make();
        wb.save(path);
        const Workbook held = Workbook::load(path);
        Workbook::forgetHeldBooks();
        const Workbook fromFile = Workbook::load(path);
        expectSameBook(held, fromFile);
        // Saved again as it was opened, the file reads back the same once more.
        Workbook again = Workbook::load(path);
        again.save(path);
        const Workbook heldAgain = Workbook::load(path);
        Workbook::forgetHeldBooks();
        expectSameBook(heldAgain, Workbook::load(path));
    }
}

TEST(HeldBooks, FileChangedOnDiskIsReadAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xlsx"));
    const QString other = dir.filePath(QStringLiteral("other.xlsx"));
    auto book = [](double v) {
        Workbook wb = Workbook::withDefaultSheets(1);
        wb.sheet(1).setValue(1, 1, v);
        return wb;
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        // The same size and, most likely, the same clock tick: only the bytes tell.
        {"written over in place",
         [&] {
             QFile from(other);
             ASSERT_TRUE(from.open(QIODevice::ReadOnly));
             const QByteArray bytes = from.readAll();
             QFile to(path);
             ASSERT_TRUE(to.open(QIODevice::ReadWrite));
             ASSERT_EQ(to.write(bytes), bytes.size());
             to.resize(bytes.size());
         }},
        {"replaced by another file",
         [&] {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::copy(other, path));
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Another value whose file has the same size. Both are saved afresh each
        // time: a book carries the second it was made in, and a slow run that
        // crosses a second can change the packed size by a byte or two.
        double v = 2;
        for (;; ++v) {
            book(1).save(path);
            book(v).save(other);
            if (QFile(other).size() == QFile(path).size() || v >= 100)
                break;
        }
        ASSERT_EQ(QFile(path).size(), QFile(other).size());
        change();
        EXPECT_EQ(Workbook::load(path).sheet(1).value(1, 1).toDouble(), v);
    }
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_THROW(Workbook::load(path), EWorkbookError);
}

TEST(HeldBooks, ChangesToAnOpenedOrSavedBookDoNotReachTheHeldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(1);
    wb.sheet(1).setValue(1, 1, 1.0);
    wb.save(path);
    wb.sheet(1).setValue(1, 1, 5.0); // after the save: not in the file
    Workbook opened = Workbook::load(path);
    opened.sheet(1).setValue(1, 1, 7.0);
    opened.addSheet();
    const Workbook again = Workbook::load(path);
    EXPECT_EQ(again.sheetCount(), 1);
    EXPECT_EQ(again.sheet(1).value(1, 1).toDouble(), 1.0);
}

TEST(HeldBooks, ReadLimitsHoldForAHeldBookToo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    Workbook wb = Workbook::withDefaultSheets(1);
    for (int r = 1; r <= 100; ++r)
        wb.sheet(1).setValue(r, 1, double(r));
    wb.save(path);
    ReadLimits limits;
    limits.cells = 10; // 100 cells are more
    EXPECT_THROW(Workbook::load(path, limits), EWorkbookError);
    EXPECT_EQ(Workbook::load(path).sheet(1).cells().size(), 100u);
}

// Without these, a job workbook written in the background could be read before it is there, land
// under a later save of the same file, or fail without a word while the older file is read.
TEST(BackgroundWrites, BooksOfOneFileLandInTheirOrderAndReadBackAsSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.xlsx"));
    const QString other = dir.filePath(QStringLiteral("other.xlsx"));
    Workbook wb = cellsAndFormats();
    Sheet& s = wb.sheet(1);
    for (int v = 1; v <= 6; ++v) { // more books than the writer keeps waiting
        s.setValue(40, 1, double(v));
        wb.saveInBackground(v % 2 ? path : other);
    }
    s.setValue(40, 1, 99.0); // after the last save: in no file
    // The last book saved to each: 5 to job.xlsx, 6 to other.xlsx.
    const Workbook held = Workbook::load(path);
    EXPECT_EQ(held.sheet(1).value(40, 1).toDouble(), 5.0);
    EXPECT_EQ(Workbook::load(other).sheet(1).value(40, 1).toDouble(), 6.0);
    EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
    Workbook::forgetHeldBooks();
    expectSameBook(held, Workbook::load(path));
    // A plain save after background ones of the same file is the one that stays.
    s.setValue(40, 1, 7.0);
    wb.saveInBackground(path);
    s.setValue(40, 1, 8.0);
    wb.save(path);
    Workbook::forgetHeldBooks();
    EXPECT_EQ(Workbook::load(path).sheet(1).value(40, 1).toDouble(), 8.0);
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".job")).isEmpty());
}

TEST(BackgroundWrites, AFailedWriteIsToldOnceByTheLoadOrByTheWait) {
    QTemporaryDir dir;
    // A folder where the book should go: the book is written, but cannot take its name.
    const QString blocked = dir.filePath(QStringLiteral("blocked.xlsx"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    Workbook wb = Workbook::withDefaultSheets(1);
    wb.sheet(1).setValue(1, 1, 1.0);
    wb.saveInBackground(blocked);
    try {
        Workbook::load(blocked);
        ADD_FAILURE() << "the failed write was not told";
    } catch (const EWorkbookError& e) {
        // Said in the program's language, not as the system's English text.
        EXPECT_EQ(e.message(), QStringLiteral("Не удалось записать книгу ") + blocked +
                                   QStringLiteral(": на этом месте папка"));
    }
    EXPECT_TRUE(Workbook::waitForWrites().isEmpty()); // told by the load already
    wb.saveInBackground(blocked);
    const QStringList failures = Workbook::waitForWrites();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Не удалось записать книгу ") + blocked));
    EXPECT_TRUE(Workbook::waitForWrites().isEmpty());
    // Nothing is left of the book's temporary file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).isEmpty());
    // What the book itself decides fails at once, as a plain save does.
    EXPECT_THROW(wb.saveInBackground(dir.filePath(QStringLiteral("no/such/folder.xlsx"))), EWorkbookError);
}

// Without it a book holding the largest double (a script's MaxDouble, a sum that ran away) could
// not be opened again: the writer rounds it up to 16 digits, past the largest double, and the
// reader called the whole book damaged.
TEST(HeldBooks, TheLargestNumbersReadBackAsThemselves) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("max.xlsx"));
    constexpr double largest = std::numeric_limits<double>::max(); // 1.7976931348623157e308
    Workbook wb = Workbook::withDefaultSheets(1);
    wb.sheet(1).setValue(1, 1, largest);
    wb.sheet(1).setValue(2, 1, -largest);
    wb.sheet(1).setValue(3, 1, 1e308);
    wb.save(path);
    Workbook::forgetHeldBooks(); // the file itself
    const Workbook back = Workbook::load(path);
    EXPECT_EQ(back.sheet(1).value(1, 1).toDouble(), largest);
    EXPECT_EQ(back.sheet(1).value(2, 1).toDouble(), -largest);
    EXPECT_EQ(back.sheet(1).value(3, 1).toDouble(), 1e308);
}
