// Without these, the printed dictionary grids would land on the wrong rows, lose their sums and
// number formats, or print rows the user had hidden.
#include "platform/dataset/dataset.h"
#include "platform/workbook/workbook.h"
#include "reports/gridexport.h"

#include <gtest/gtest.h>

using namespace reports;
using dataset::FieldType;

namespace {

// An in-memory dataset filled before the test starts. Each row lists its values in field order,
// with a fourth value for "canshow" when `withShown` is true.
struct Table {
    dataset::DataSet ds;
    explicit Table(const std::vector<QVariantList>& rows, bool withShown = false) {
        ds.addField({"ID", FieldType::Integer});
        ds.addField({"NAME", FieldType::String});
        ds.addField({"PRICE", FieldType::Double});
        // "canshow" is left out of the columns in grid(), so it can decide whether a row is
        // written without being printed itself.
        if (withShown)
            ds.addField({"canshow", FieldType::Boolean});
        ds.createDataSet();
        for (const QVariantList& r : rows)
            ds.appendRecord(r);
    }
    // The result points at `ds`, so the Table has to outlive the request that holds it.
    GridSource grid() {
        return GridSource{&ds, {{"ID", "Код", {}}, {"NAME", "Название", {}}, {"PRICE", "Цена", "0.00"}}};
    }
};

} // namespace

TEST(GridExport, TitlesRowsSumsAndFormats) {
    Table t({{1, "Профиль 60", 10.5}, {2, "007", 4.25}});
    t.ds.first();
    t.ds.next(); // the user's place in the grid
    GridExportRequest r;
    r.title1 = u"Справочник"_qs;
    r.title2 = u"Профили"_qs;
    r.caption1 = u"Профили"_qs;
    r.grid1 = t.grid();
    r.totals = true;
    r.landscape = 1;
    int previews = 0;
    r.preview = [&](const workbook::Workbook&) { ++previews; };
    const auto wb = ExportGridsToExcel(r);
    EXPECT_EQ(previews, 1);
    // Expected layout: titles from row 1, caption in row 4, headings in row 5, the two records in
    // rows 6 and 7, sums in row 8.
    const workbook::Sheet& s = wb->sheet(1);
    EXPECT_EQ(s.text(1, 1), u"Справочник"_qs);
    EXPECT_TRUE(s.cell(1, 1)->format.font.bold);
    EXPECT_DOUBLE_EQ(s.cell(1, 1)->format.font.size, 16);
    EXPECT_EQ(s.text(4, 1), u"Профили"_qs);
    EXPECT_EQ(s.text(5, 2), u"Название"_qs);
    EXPECT_TRUE(s.cell(5, 2)->format.font.italic);
    EXPECT_DOUBLE_EQ(s.value(6, 1).toDouble(), 1);
    EXPECT_EQ(s.value(7, 2).typeId(), QMetaType::QString); // texts stay texts, "007" included
    EXPECT_EQ(s.text(7, 2), u"007"_qs);
    // The range starts at the heading row 5, whose text SUM ignores, so the result is 10.5 + 4.25
    // = 14.75.
    EXPECT_EQ(s.cell(8, 3)->formula, u"SUM(C5:C7)"_qs);
    EXPECT_DOUBLE_EQ(s.value(8, 3).toDouble(), 14.75);
    EXPECT_EQ(s.text(8, 1), u"Всего:"_qs);
    EXPECT_EQ(s.cell(8, 1)->formula, QString());
    EXPECT_EQ(s.cell(6, 3)->format.numberFormat, u"0.00"_qs);
    EXPECT_EQ(s.cell(8, 3)->format.border, workbook::Border::Medium);
    EXPECT_TRUE(s.pageSetup().landscape);
    EXPECT_EQ(s.pageSetup().fitWidth, 1);
    EXPECT_EQ(s.pageSetup().fitHeight, 200);
    EXPECT_EQ(t.ds.recNo(), 2); // the grid keeps its row
}

TEST(GridExport, SecondGridBelowOrBesideTheFirst) {
    Table empty({});
    Table two({{1, "a", 1.0}, {2, "b", 2.0}});
    Table other({{7, "c", 3.0}});
    {
        GridExportRequest r;
        r.caption2 = u"Вторая"_qs;
        r.grid1 = empty.grid();
        r.grid2 = other.grid();
        const auto wb = ExportGridsToExcel(r);
        // An empty first grid still takes up room: the second caption lands in row 8 and its
        // headings in row 9, not at the top of the sheet.
        EXPECT_EQ(wb->sheet(1).text(8, 1), u"Вторая"_qs);
        EXPECT_EQ(wb->sheet(1).text(9, 1), u"Код"_qs);
        EXPECT_EQ(wb->sheet(1).cell(4, 1), nullptr); // no caption for an empty first grid
    }
    {
        GridExportRequest r;
        r.caption2 = u"Вторая"_qs;
        r.grid1 = two.grid();
        r.grid2 = other.grid();
        r.sideBySide = true;
        const auto wb = ExportGridsToExcel(r);
        // The first grid fills columns 1 to 3 and column 4 stays free, so the second one starts at
        // column 5 on the same caption row.
        EXPECT_EQ(wb->sheet(1).text(4, 5), u"Вторая"_qs);
        EXPECT_EQ(wb->sheet(1).text(5, 5), u"Код"_qs);
        EXPECT_DOUBLE_EQ(wb->sheet(1).value(6, 5).toDouble(), 7);
        EXPECT_EQ(wb->sheet(1).text(7, 5), QString()); // no "Всего:" away from column 1
    }
}

TEST(GridExport, OnlyShownRowsAreWritten) {
    Table t({{1, "a", 1.0, true}, {2, "b", 2.0, false}, {3, "c", 3.0, true}}, true);
    workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
    const int below = ExportGridRows(1, 5, true, nullptr, true, t.grid(), wb.sheet(1));
    // Headings take row 5 and the two shown records rows 6 and 7, so the returned row 8 is where
    // the sums stand.
    EXPECT_EQ(below, 8);
    // Record 3 follows record 1 directly; the hidden record leaves no gap.
    EXPECT_DOUBLE_EQ(wb.sheet(1).value(7, 1).toDouble(), 3);
    // The rows are written straight to the sheet here, so the test recalculates before reading the
    // sum: 1.0 + 3.0 = 4, without the hidden 2.0.
    wb.recalculate();
    EXPECT_DOUBLE_EQ(wb.sheet(1).value(8, 3).toDouble(), 4);
}
