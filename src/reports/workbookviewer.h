#pragma once
// Shows a finished workbook to the user: it is saved under a fresh name in a folder of the program
// and opened with the spreadsheet program of the desktop.

#include "scriptlibrary.h"

#include <QString>

namespace reports {

// The file the workbook went to; throws workbook::EWorkbookError when it cannot be saved.
QString saveForViewing(workbook::Workbook& wb, const QString& folder, const QString& baseName);

// A ShowWorkbook that saves into folder and asks the desktop to open the file; a failure is told
// through report(message).
ShowWorkbook openWithDesktop(const QString& folder, std::function<void(const QString&)> report);

} // namespace reports
