#pragma once
// The program's workbook viewer: the sheets of a finished workbook as tables, with the file it was
// saved to, which the user can open in a spreadsheet program or save under another name.

#include <QDialog>
#include <QString>
#include <functional>

class QTabWidget;

namespace workbook {
class Workbook;
}

namespace reports {

class WorkbookWindow : public QDialog {
    Q_OBJECT
public:
    // path: where the workbook was saved (shown, opened and copied from).
    WorkbookWindow(const workbook::Workbook& wb, const QString& path, QWidget* parent = nullptr);

    QTabWidget* sheets() const { return sheets_; }
    const QString& path() const { return path_; }

private:
    QTabWidget* sheets_ = nullptr;
    QString path_;
};

// Saves a workbook into folder under a fresh name and shows it in the viewer; a failure is shown
// through report(message).
void showWorkbookWindow(workbook::Workbook& wb, const QString& folder, const QString& baseName,
                        const std::function<void(const QString&)>& report, QWidget* parent = nullptr);

} // namespace reports
