#pragma once
// The spreadsheet application as scripts in the installations' dialect drive it by automation:
// CreateOleObject('Excel.Application') gives an application with its workbooks, sheets, cell
// ranges, fonts, fills, borders and page setup, all kept in the program's own workbooks. A
// workbook saved by a script is written as .xlsx content whatever its name ends in.

#include "platform/script/pascalengine.h"
#include "scriptlibrary.h"

#include <memory>
#include <vector>

namespace workbook {
class Workbook;
}

namespace reports {

class SpreadsheetAutomation {
public:
    // Paths go through the policy; the cells a script writes are charged to budget.
    SpreadsheetAutomation(const ScriptPathPolicy* paths, ShowWorkbook show,
                          std::shared_ptr<script::pascal::MemoryBudget> budget);
    ~SpreadsheetAutomation();

    // A new application for CreateOleObject.
    std::shared_ptr<script::pascal::HostObject> application();
    // The decimal separator Range.Text shows numbers with (the system's by default, as the
    // scripts' DecimalSeparator); "," goes with non-breaking blanks between thousands, "." with ",".
    void setDecimalSeparator(QChar c);
    // Save and SaveAs hand the file to the background writer (see Workbook::saveInBackground):
    // for runs whose caller waits for the writes and tells their failures itself.
    void setWritesInBackground(bool on);
    // After a run: workbooks left open in a visible application are shown to the user, as the
    // exports always left them.
    void finish();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The spreadsheet's named constants scripts write (xlUp, xlCenter, xlEdgeBottom, xlContinuous …)
// with the application's values.
void addSpreadsheetConstants(script::pascal::Engine& engine);

// Colour of the spreadsheet's default palette, ColorIndex 1..56, as 0xRRGGBB; -1 for others.
int paletteColour(int index);

} // namespace reports
