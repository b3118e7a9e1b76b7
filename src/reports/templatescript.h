#pragma once
// Templates of the report engine's XML format print with their script: the bracketed expressions
// of their texts are expressions of the installations' dialect, their handlers (before print,
// after data, start of the report and of each page) run on the program's interpreter, and the
// script reaches the template's objects by name, the report variables and the program's
// function library.

#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"
#include "platform/script/pascalengine.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace reports {

class ScriptRunWatch;

// How a template's script runs: with the stored scripts' bounds (steps, clock, memory) and the
// window that shows a long run and lets the user stop it.
struct TemplateScriptBounds {
    std::optional<script::pascal::RunLimits> limits; // none: the engine's own
    ScriptRunWatch* watch = nullptr;                 // none: nobody watches (batch runs, tests)
};

// Registers what a template's script may use besides the report's own objects (the program's
// function library, the spreadsheet, the dialogs) on a fresh engine; what it returns lives as long
// as the preparation.
using TemplateScriptSetup = std::function<std::shared_ptr<void>(script::pascal::Engine&)>;

// The caller's data seen through the template's script. Prepare the template with this source in
// place of the caller's; compile() first.
class TemplateScriptSource : public report::ReportDataSource {
public:
    TemplateScriptSource(const report::ReportTemplate& report, report::ReportDataSource& data,
                         TemplateScriptSetup setup = {}, TemplateScriptBounds bounds = {});
    ~TemplateScriptSource() override;

    // Compiles the script with every expression of the template. Raises EReportError with a
    // Russian message naming the template and what is wrong.
    void compile();
    // Which pass of a report prepared twice this is, and the page count the first one gave.
    void setPass(bool finalPass, int totalPages);
    // Ends the script at its next step; every later handler ends at once too.
    void requestStop();

    void startReport(report::ReportRun& run) override;
    void stopReport() override;
    void startPage() override;
    void event(const QString& handler, const QString& sender) override;
    std::optional<QString> value(const QString& expression) override;
    std::optional<QVariant> fieldValue(const QString& dataset, const QString& field) override;
    int rowCount(const QString& dataset) override { return data_.rowCount(dataset); }
    bool hasDataSet(const QString& dataset) override { return data_.hasDataSet(dataset); }
    void moveTo(const QString& dataset, int row) override { data_.moveTo(dataset, row); }
    void returnTo(const QString& dataset, int row) override { data_.returnTo(dataset, row); }
    QImage picture(const QString& name) override { return data_.picture(name); }
    bool stopRequested() override { return data_.stopRequested(); }

    struct State;

private:
    std::unique_ptr<State> state_;
    report::ReportDataSource& data_;
};

// Prepares a template: through its script when it came with one (templates of the report engine's
// XML format), as it stands otherwise. Script errors raise EReportError naming the template.
// A template that asks for the page count in its script (or says so) is prepared twice: the
// second pass knows Engine.TotalPages. The watch, when there is one, shows the whole preparation.
// `notes` gets what printed otherwise than drawn (see report::prepareReport).
report::PreparedReport prepareWithScript(const report::ReportTemplate& report, report::ReportDataSource& data,
                                         const TemplateScriptSetup& setup,
                                         const TemplateScriptBounds& bounds = {},
                                         QStringList* notes = nullptr);

// An expression of a template in the dialect's own syntax: dataset fields <ds."F"> and ds."F",
// variables <Name> and names the script does not declare become calls the host answers, and
// aggregate calls ask the engine. `known` tells the names the script or the engine declares.
QString translateExpression(const QString& expression, const std::function<bool(const QString&)>& known);

} // namespace reports
