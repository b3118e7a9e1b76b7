// Reports and stored scripts wired into the logged-in program.
#include "app/ui/reportwiring.h"

#include "app/mainwindowstate.h"
#include "app/session.h"
#include "app/ui/settingswiring.h"
#include "components/gridcolumns.h"
#include "components/ui/datagrid.h"
#include "components/ui/dictionarywindow.h"
#include "platform/workbook/workbook.h"
#include "reports/gridexport.h"
#include "reports/reportcentre.h"
#include "reports/ui/glasscuttingdialog.h"
#include "reports/ui/reportdesignerwindow.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/workbookwindow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <exception>

namespace app {

// Connects the report windows and the script library to the session by handing them functions and
// a dialog object. Scripts reach the file choice through ScriptDialogs, which rewrites their
// filter text for Qt first. ReportWiring registers the callbacks when built and detaches its
// dialogs when destroyed, so it has to live as long as scripts may run. The callbacks keep a
// reference to the session or a pointer to its report centre, and both must outlive them. Errors
// go to the session's prompt.
QString ScriptDialogs::saveFileName(const QString& ext, const QString& filter) {
    return choose_(QStringLiteral("Сохранить"), qtFilter(ext, filter), true);
}

QString ScriptDialogs::openFileName(const QString& ext, const QString& filter) {
    return choose_(QStringLiteral("Открыть"), qtFilter(ext, filter), false);
}

// The file choice returns one name, so the list holds one entry, or none when the choice came back
// empty.
QStringList ScriptDialogs::openFileNames(const QString& ext, const QString& filter) {
    const QString one = openFileName(ext, filter);
    return one.isEmpty() ? QStringList{} : QStringList{one};
}

// The text before the first bar is the name and all after it the pattern. An empty filter with the
// extension "xls" gives "*.xls (*.xls)", since the pattern then stands in for the name too.
QString ScriptDialogs::qtFilter(const QString& ext, const QString& filter) {
    const QString name = filter.section(u'|', 0, 0);
    QString pattern = filter.section(u'|', 1).isEmpty() ? ext : filter.section(u'|', 1);
    // Qt matches whole file names, so a bare extension needs a wildcard: both "xls" and ".xls"
    // become "*.xls".
    if (!pattern.startsWith(u'*'))
        pattern.prepend(pattern.startsWith(u'.') ? QStringLiteral("*") : QStringLiteral("*."));
    return (name.isEmpty() ? pattern : name) + QStringLiteral(" (") + pattern + u')';
}

namespace {

// The dictionary picker's "Печать": the visible columns of its item grid into a workbook.
void exportDictionaryGrid(Session& session, const QString& extrep, components::DataGrid& grid,
                          dataset::DataSet& ds) {
    QWidget* window = grid.window();
    reports::GridExportRequest r;
    r.title1 = window ? window->windowTitle() : QString();
    r.title2 = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    r.grid1.dataSet = &ds;
    // Columns go out in the grid's own order; missing and hidden ones are skipped.
    for (int i = 0; i < grid.Columns().count(); ++i)
        if (const components::TKColumn* c = grid.Columns().GetColumn(i); c && c->Visible())
            r.grid1.columns.push_back({c->FieldName(), c->Title().GetCaption(), {}});
    // A failed export ends as a message here and does not escape into the grid that called it.
    try {
        const std::shared_ptr<workbook::Workbook> wb = reports::ExportGridsToExcel(r);
        reports::showWorkbookWindow(
            *wb, extrep, QStringLiteral("справочник"),
            [&session](const QString& m) { session.prompt().error(m); }, window);
    } catch (const std::exception& e) {
        session.prompt().error(QString::fromUtf8(e.what()));
    }
}

} // namespace

ReportWiring::ReportWiring(Session& session, const RunSettings& basics,
                           components::DictionaryServices& dictionary)
    : extrep(QDir::current().filePath(QStringLiteral("EXTREP"))), scriptDialogs(basics.fileName),
      scripts_(session.Scripts()) {
    // The function holds its own copy of the folder, so it does not depend on this object staying
    // alive.
    if (scripts_)
        scripts_->setShowWorkbook([&session, extrep = extrep](const std::shared_ptr<workbook::Workbook>& wb) {
            reports::showWorkbookWindow(
                *wb, extrep, QStringLiteral("книга"),
                [&session](const QString& m) { session.prompt().error(m); }, QApplication::activeWindow());
        });
    // Set even when the session has no script library, because the dictionary export does not use
    // scripts.
    dictionary.exportGrid = [&session, extrep = extrep](components::DataGrid& grid, dataset::DataSet& ds) {
        exportDictionaryGrid(session, extrep, grid, ds);
    };
    if (scripts_) {
        // The library receives the address of a member, which is why this object can be neither
        // copied nor moved.
        scripts_->setFileDialogs(&scriptDialogs);
        // The glass cutting exports ask their options through ShowPaneExpD1/D2.
        scripts_->setPaneCuttingDialog([&session](const reports::PaneCuttingRequest& r) {
            return reports::AskPaneCutting(r, session.registry(), QApplication::activeWindow());
        });
    }
}

// The body runs before the members are destroyed, so scriptDialogs still exists while the library
// lets go of it.
ReportWiring::~ReportWiring() {
    if (scripts_) {
        scripts_->setFileDialogs(nullptr);
        scripts_->setPaneCuttingDialog({});
    }
}

void wireReportWindows(Session& session, MainWindows& windows) {
    reports::TReportsF* centre = session.Reports();
    // Without a report centre both window functions are left as they were.
    if (!centre)
        return;
    // The report editor: the main window's own collector in a preview whose texts can be edited,
    // where saved pages are opened, changed and saved again.
    windows.reportPreview = [centre](bool allowEdit) {
        reports::ReportPreview preview(centre->collector(reports::Collector::TREP3),
                                       QApplication::activeWindow());
        preview.setWindowTitle(QStringLiteral("Редактор отчета"));
        preview.setEditable(allowEdit);
        preview.exec();
        // The pages are put back however the preview was closed; without this, pages opened or
        // changed there would be lost with the window.
        centre->collector(reports::Collector::TREP3) = preview.pages();
    };
    windows.reportDesigner = [centre] {
        reports::ReportDesignerWindow designer(centre, QApplication::activeWindow());
        designer.exec();
    };
}

// exec() returns only when the window is closed, so the caller's workbook has to stay alive just
// for this call.
void showWorkbookModal(const workbook::Workbook& wb, const QString& path) {
    reports::WorkbookWindow window(wb, path, QApplication::activeWindow());
    window.exec();
}

void previewReport(const report::PreparedReport& pages) {
    reports::ReportPreview preview(pages, QApplication::activeWindow());
    preview.exec();
}

} // namespace app
