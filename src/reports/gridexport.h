#pragma once
// Prints one or two data grids through a workbook: two title lines, per grid a caption, the
// column titles and every row, optional column sums, then the sheet's page setup. The program
// shows the finished workbook's print preview.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dataset {
class DataSet;
}
namespace workbook {
class Sheet;
class Workbook;
} // namespace workbook

namespace reports {

struct GridColumn {
    QString fieldName;
    QString caption;       // empty: the field's display label
    QString displayFormat; // of a real column, e.g. "0.00"
};

struct GridSource {
    dataset::DataSet* dataSet = nullptr;
    std::vector<GridColumn> columns;
};

struct GridProgress {
    std::function<void(int maximum)> setMaximum;
    std::function<void(int position)> setPosition;
    int position = 0;
    void step() {
        if (setPosition)
            setPosition(++position);
    }
};

struct GridExportRequest {
    QString title1;
    QString title2;
    QString caption1;
    QString caption2;
    GridSource grid1;
    std::optional<GridSource> grid2;
    bool totals = false;
    bool sideBySide = false;
    int landscape = 0; // 1 = landscape
    GridProgress* progress = nullptr;
    // Shows the print preview of the finished workbook; the workbook is not saved by the export.
    std::function<void(const workbook::Workbook&)> preview;
};

// Builds the workbook, hands it to the preview and returns it.
std::shared_ptr<workbook::Workbook> ExportGridsToExcel(const GridExportRequest& request);

// Writes one grid from column c0 with its titles on row r0; returns the row below the last data row.
int ExportGridRows(int c0, int r0, bool totals, GridProgress* progress, bool onlyShown,
                   const GridSource& grid, workbook::Sheet& sheet);

} // namespace reports
