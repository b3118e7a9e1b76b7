#include "gridexport.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/workbook/workbook.h"

namespace reports {

using workbook::Border;
using workbook::CellFormat;
using workbook::HAlign;
using workbook::Range;
using workbook::VAlign;

namespace {

bool isInteger(dataset::FieldType t) {
    return t == dataset::FieldType::Integer || t == dataset::FieldType::BigInt;
}

bool isReal(dataset::FieldType t) {
    return t == dataset::FieldType::Double;
}

// Moves the dataset back to where its user left it, and lets its controls follow again.
class PositionKeeper {
public:
    explicit PositionKeeper(dataset::DataSet* ds) : ds_(ds) {
        if (!ds_)
            return;
        ds_->disableControls();
        if (const auto b = ds_->bookmark()) {
            mark_ = *b;
            hasMark_ = true;
        }
    }
    ~PositionKeeper() {
        if (!ds_)
            return;
        if (hasMark_ && ds_->bookmarkValid(mark_))
            ds_->gotoBookmark(mark_);
        ds_->enableControls();
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    dataset::DataSet* ds_;
    dataset::Bookmark mark_{};
    bool hasMark_ = false;
};

int recordsOf(const GridSource& g) {
    return g.dataSet && g.dataSet->active() ? g.dataSet->recordCount() : 0;
}

} // namespace

int ExportGridRows(int c0, int r0, bool totals, GridProgress* progress, bool onlyShown,
                   const GridSource& grid, workbook::Sheet& sheet) {
    dataset::DataSet& ds = *grid.dataSet;
    std::vector<dataset::Field*> fields;
    for (const GridColumn& c : grid.columns)
        fields.push_back(ds.findField(c.fieldName));

    for (std::size_t i = 0; i < grid.columns.size(); ++i) {
        const QString caption = !grid.columns[i].caption.isEmpty() ? grid.columns[i].caption
                                : fields[i]                        ? fields[i]->displayLabel()
                                                                   : grid.columns[i].fieldName;
        sheet.cellForEdit(r0, c0 + int(i)).value = caption;
    }
    int row = r0;
    if (ds.active()) {
        for (ds.first(); !ds.eof(); ds.next()) {
            if (progress)
                progress->step();
            if (onlyShown) {
                const dataset::Field* shown = ds.findField(QStringLiteral("canshow"));
                if (!shown || !shown->value().toBool())
                    continue;
            }
            ++row;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const dataset::Field* f = fields[i];
                if (!f)
                    continue;
                const int col = c0 + int(i);
                const QVariant v = f->value();
                if ((isInteger(f->type()) || isReal(f->type())) && v.isValid() && !v.isNull())
                    sheet.setValue(row, col,
                                   isInteger(f->type()) ? QVariant(v.toLongLong()) : QVariant(v.toDouble()));
                else
                    sheet.setValue(row, col, QStringLiteral("'") + f->displayText());
            }
        }
    }
    const int lastData = row;
    const int below = lastData + 1;
    if (totals) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] && isReal(fields[i]->type())) {
                const QString letter = workbook::columnLetters(c0 + int(i));
                sheet.setFormula(below, c0 + int(i),
                                 QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(r0).arg(lastData));
            }
        if (c0 == 1)
            sheet.setValue(below, 1, QStringLiteral("Всего:"));
    }

    const int lastCol = c0 + std::max<int>(1, int(grid.columns.size())) - 1;
    sheet.formatRange(Range{{r0, c0}, {r0, lastCol}}, [](CellFormat& f) {
        f.font.name = QStringLiteral("Arial");
        f.font.size = 10;
        f.font.bold = true;
    });
    sheet.formatRange(Range{{r0, c0}, {below, lastCol}}, [](CellFormat& f) {
        f.font.name = QStringLiteral("Arial");
        f.font.size = 12;
        f.border = Border::Medium;
        f.wrap = true;
    });
    sheet.formatRange(Range{{r0, c0}, {r0, lastCol}}, [](CellFormat& f) {
        f.font.bold = true;
        f.font.italic = true;
        f.hAlign = HAlign::Center;
        f.vAlign = VAlign::Center;
        f.wrap = true;
    });
    sheet.autoFitColumns(c0, lastCol);
    // The file keeps number formats in their neutral form ("0.00"); the spreadsheet shows them with
    // the user's decimal comma, which is what the grid's format asked for.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] && isReal(fields[i]->type()) && !grid.columns[i].displayFormat.isEmpty()) {
            const QString format = grid.columns[i].displayFormat;
            sheet.formatRange(Range{{r0 + 1, c0 + int(i)}, {lastData, c0 + int(i)}},
                              [&](CellFormat& f) { f.numberFormat = format; });
        }
    return below;
}

std::shared_ptr<workbook::Workbook> ExportGridsToExcel(const GridExportRequest& r) {
    PositionKeeper keep1(r.grid1.dataSet);
    PositionKeeper keep2(r.grid2 && r.grid2->dataSet != r.grid1.dataSet ? r.grid2->dataSet : nullptr);

    auto wb = std::make_shared<workbook::Workbook>(workbook::Workbook::withDefaultSheets(1));
    workbook::Sheet& sheet = wb->sheet(1);
    const int records1 = recordsOf(r.grid1);
    if (r.progress) {
        r.progress->position = 0;
        if (r.progress->setMaximum)
            r.progress->setMaximum(records1 + (r.grid2 ? recordsOf(*r.grid2) : 0));
        if (r.progress->setPosition)
            r.progress->setPosition(0);
    }
    sheet.setValue(1, 1, QStringLiteral("'") + r.title1);
    sheet.setValue(2, 1, QStringLiteral("'") + r.title2);
    sheet.formatRange(Range{{1, 1}, {1, 1}}, [](CellFormat& f) {
        f.font.name = QStringLiteral("Arial");
        f.font.size = 16;
        f.font.bold = true;
        f.font.italic = true;
    });
    if (records1 > 0) {
        sheet.setValue(4, 1, QStringLiteral("'") + r.caption1);
        ExportGridRows(1, 5, r.totals, r.progress, false, r.grid1, sheet);
    }
    if (r.grid2 && r.grid2->dataSet) {
        if (r.sideBySide) {
            const int col = int(r.grid1.columns.size()) + 2;
            sheet.setValue(4, col, QStringLiteral("'") + r.caption2);
            ExportGridRows(col, 5, r.totals, r.progress, false, *r.grid2, sheet);
        } else {
            sheet.setValue(records1 + 8, 1, QStringLiteral("'") + r.caption2);
            ExportGridRows(1, records1 + 9, r.totals, r.progress, false, *r.grid2, sheet);
        }
    }
    auto& page = sheet.pageSetup();
    page.fitWidth = 1;
    page.fitHeight = 200;
    page.landscape = r.landscape == 1;
    page.leftMarginCm = 0.7;
    page.rightMarginCm = 0.7;
    wb->recalculate();
    if (r.preview)
        r.preview(*wb);
    if (r.progress && r.progress->setPosition) {
        r.progress->position = 0;
        r.progress->setPosition(0);
    }
    return wb;
}

} // namespace reports
