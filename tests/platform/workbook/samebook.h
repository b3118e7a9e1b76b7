/*
 * Test helpers that report every difference through gtest: the book check pairs sheets by number
 * and hands each pair to the sheet check. A fatal assertion returns only from the function it
 * stands in, so a sheet abandoned early doesn't keep later sheets from being compared.
 */
#pragma once
// Two books compared part by part: cells (numbers bit for bit), formats, lines, page and view.
#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>

namespace workbook {

inline void expectSameSheet(const Sheet& a, const Sheet& b) {
    SCOPED_TRACE(a.name().toStdString());
    EXPECT_EQ(a.name(), b.name());
    // The loop below tests only the end of a's cells while stepping both iterators, so unequal
    // sizes would run j past its end.
    ASSERT_EQ(a.cells().size(), b.cells().size());
    for (auto i = a.cells().begin(), j = b.cells().begin(); i != a.cells().end(); ++i, ++j) {
        SCOPED_TRACE(cellName(i->first.row, i->first.col).toStdString());
        ASSERT_EQ(i->first, j->first);
        const Cell& x = i->second;
        const Cell& y = j->second;
        EXPECT_EQ(x.value.typeId(), y.value.typeId());
        // With unequal types, already reported above, neither side is converted; with two doubles,
        // 0.30000000000000004 against 0.3 fails.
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
    // Filters and pictures are compared by count alone; differing contents pass.
    EXPECT_EQ(a.filters.size(), b.filters.size());
    EXPECT_EQ(a.pictures.size(), b.pictures.size());
}

inline void expectSameBook(const Workbook& a, const Workbook& b) {
    // Sheets count from 1, and asking for one past the last throws, so the counts must match
    // first.
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    EXPECT_EQ(a.activeSheet(), b.activeSheet());
    for (int i = 1; i <= a.sheetCount(); ++i)
        expectSameSheet(a.sheet(i), b.sheet(i));
}

} // namespace workbook
