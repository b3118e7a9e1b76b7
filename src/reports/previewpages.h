#pragma once
// What the preview does with prepared pages besides painting them: finding a text, picking the
// text under the pointer for editing, and the pages' texts as a workbook.

#include "platform/report/preparedreport.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <utility>

namespace workbook {
class Workbook;
}

namespace reports {

struct PageTextRef {
    int page = -1;
    int item = -1;
    bool valid() const { return page >= 0; }
};

// The first text after `after` (page order, then painting order) that contains `text` ignoring
// case; the search wraps to the first page. Invalid when no text matches.
PageTextRef findText(const report::PreparedReport& pages, const QString& text, PageTextRef after = {});

// The topmost text of a page whose box holds a point in page millimetres; -1 for none.
int textItemAt(const report::PreparedPage& page, QPointF mm);

// A printed text that is a plain number ("367.78", "-5", "0,5"): its value and its decimals.
std::optional<std::pair<double, int>> printedNumber(const QString& text);

// Each page becomes a sheet; texts that start at the same height form a row, left to right;
// printed numbers are numbers of the sheet.
workbook::Workbook pagesToWorkbook(const report::PreparedReport& pages);

} // namespace reports
