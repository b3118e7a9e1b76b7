#pragma once
// Reports and stored scripts in the logged-in program: the file dialogs and the glass cutting
// options scripts ask for, the workbook viewer, the report centre's editor and designer, and
// the dictionary picker's "Печать".

#include "reports/scriptlibrary.h"

#include <QString>
#include <functional>

namespace components {
struct DictionaryServices;
}
namespace report {
class PreparedReport;
}
namespace workbook {
class Workbook;
}

namespace app {

class Session;
struct MainWindows;
struct RunSettings;

// The file dialogs stored scripts open, through the program's file choice (tests replace it).
class ScriptDialogs : public reports::ScriptFileDialogs {
public:
    using Choose = std::function<QString(const QString& caption, const QString& filter, bool save)>;
    explicit ScriptDialogs(Choose choose) : choose_(std::move(choose)) {}
    QString saveFileName(const QString& ext, const QString& filter) override;
    QString openFileName(const QString& ext, const QString& filter) override;
    QStringList openFileNames(const QString& ext, const QString& filter) override;

private:
    // "Файлы Excel|*.xls" as the dialogs write it: "Файлы Excel (*.xls)".
    static QString qtFilter(const QString& ext, const QString& filter);

    Choose choose_;
};

struct ReportWiring {
    ReportWiring(Session& session, const RunSettings& basics, components::DictionaryServices& dictionary);
    // The script library stops using the dialogs before they are freed.
    ~ReportWiring();
    ReportWiring(const ReportWiring&) = delete;
    ReportWiring& operator=(const ReportWiring&) = delete;

    // The order documents, report scripts and exports; the workbooks scripts show open in the
    // program's viewer from this folder.
    const QString extrep;
    ScriptDialogs scriptDialogs;

private:
    reports::ScriptLibrary* scripts_;
};

// "Редактор отчета" and "Дизайнер отчетов" of the main window's menu.
void wireReportWindows(Session& session, MainWindows& windows);

// A workbook in the program's viewer, over the active window until it is closed.
void showWorkbookModal(const workbook::Workbook& wb, const QString& path);
// Prepared pages in the report preview, over the active window until it is closed.
void previewReport(const report::PreparedReport& pages);

} // namespace app
