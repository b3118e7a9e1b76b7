/*
 * Copies a workbook's display texts into read-only tables, one tab per sheet, and offers the saved
 * file for opening or copying. The constructor takes what it needs from the workbook and keeps no
 * reference to it; afterwards the buttons work only with the stored path. showWorkbookWindow sets
 * the order: recalculate, save, then build the window, so the file and the tables hold the same
 * results.
 */
#include "reports/ui/workbookwindow.h"

#include "platform/workbook/workbook.h"
#include "reports/workbookviewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace reports {

WorkbookWindow::WorkbookWindow(const workbook::Workbook& wb, const QString& path, QWidget* parent)
    : QDialog(parent), path_(path) {
    setWindowTitle(QStringLiteral("Книга Excel"));
    auto* root = new QVBoxLayout(this);
    auto* file = new QLabel(path, this);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(file);
    sheets_ = new QTabWidget(this);
    // Sheets, rows and columns count from 1 in the workbook but from 0 in Qt, hence the - 1 in the
    // table and tab calls below.
    for (int i = 1; i <= wb.sheetCount(); ++i) {
        const workbook::Sheet& sheet = wb.sheet(i);
        // An empty sheet still gets one row and one column, so its tab shows a blank cell instead
        // of nothing.
        auto* table = new QTableWidget(std::max(sheet.lastRow(), 1), std::max(sheet.lastColumn(), 1), sheets_);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QStringList letters;
        for (int c = 1; c <= table->columnCount(); ++c)
            letters << workbook::columnLetters(c);
        table->setHorizontalHeaderLabels(letters);
        for (const auto& [ref, cell] : sheet.cells()) {
            const QString text = sheet.displayText(ref.row, ref.col);
            if (text.isEmpty())
                continue;
            auto* item = new QTableWidgetItem(text);
            QFont font = item->font();
            font.setBold(cell.format.font.bold);
            font.setItalic(cell.format.font.italic);
            item->setFont(font);
            // Alignment follows the stored value's type, not the displayed text: a number
            // formatted as text still goes right, while digits stored as a string keep the
            // default.
            if (cell.value.typeId() == QMetaType::Double)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(ref.row - 1, ref.col - 1, item);
        }
        // setSpan takes a start and a size, and both ends of the range count: A1:C2 becomes
        // setSpan(0, 0, 2, 3), two rows by three columns.
        for (const workbook::Range& m : sheet.merges())
            table->setSpan(m.first.row - 1, m.first.col - 1, m.last.row - m.first.row + 1,
                           m.last.col - m.first.col + 1);
        // Hidden columns may lie beyond the last used one; the table has no such column, so they
        // are passed over.
        for (int c : sheet.hiddenColumns())
            if (c >= 1 && c <= table->columnCount())
                table->setColumnHidden(c - 1, true);
        // Widths are measured from the items, so this has to follow the filling of the table.
        table->resizeColumnsToContents();
        sheets_->addTab(table, sheet.name());
    }
    // A number outside the tabs leaves the first tab selected.
    if (wb.activeSheet() >= 1 && wb.activeSheet() <= sheets_->count())
        sheets_->setCurrentIndex(wb.activeSheet() - 1);
    root->addWidget(sheets_, 1);

    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("Открыть в Excel"), this);
    auto* saveAs = new QPushButton(QStringLiteral("Сохранить как..."), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(open);
    buttons->addWidget(saveAs);
    buttons->addStretch(1);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(open, &QPushButton::clicked, this, [this] {
        if (!openInDesktopProgram(path_))
            QMessageBox::warning(this, windowTitle(), workbookNotOpenedMessage(path_));
    });
    connect(saveAs, &QPushButton::clicked, this, [this] {
        const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), QString(),
                                                            QStringLiteral("Книги Excel (*.xlsx)"));
        if (target.isEmpty())
            return;
        if (QFile::exists(target))
            QFile::remove(target);
        if (!QFile::copy(path_, target))
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Не удалось записать файл %1").arg(target));
    });
    resize(900, 600);
}

void showWorkbookWindow(workbook::Workbook& wb, const QString& folder, const QString& baseName,
                        const std::function<void(const QString&)>& report, QWidget* parent) {
    // A workbook error from recalculating or saving skips the window and goes to report, or is
    // dropped silently when report is empty. Other exception types pass through to the caller.
    try {
        wb.recalculate();
        const QString path = saveForViewing(wb, folder, baseName);
        WorkbookWindow window(wb, path, parent);
        window.exec();
    } catch (const workbook::EWorkbookError& e) {
        if (report)
            report(e.message());
    }
}

} // namespace reports
