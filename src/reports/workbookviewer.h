#pragma once
// Shows a finished workbook to the user: it is saved under a fresh name in a folder of the program
// and opened with the spreadsheet program of the desktop.

#include "scriptlibrary.h"

#include <QString>

namespace reports {

// The file the workbook went to; throws workbook::EWorkbookError when it cannot be saved.
QString saveForViewing(workbook::Workbook& wb, const QString& folder, const QString& baseName);

// Opens a file with the desktop's program for its type; false when the desktop has none (the
// opener is missing, or no program is registered for the type).
bool openInDesktopProgram(const QString& path);
// What the user is told when a saved workbook could not be opened: where it was left.
QString workbookNotOpenedMessage(const QString& path);

// A ShowWorkbook that saves into folder and asks the desktop to open the file; a failure is told
// through report(message).
ShowWorkbook openWithDesktop(const QString& folder, std::function<void(const QString&)> report);

} // namespace reports
