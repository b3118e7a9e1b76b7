#pragma once
// The wait for an old .xls being read by its reader program: the windows keep repainting, and past
// a moment a small window shows how much of the allowed time has gone, with "Прервать".

#include "platform/workbook/workbook.h"

#include <memory>

class QApplication;

namespace app {

// The watch of one read made on the window thread; none on other threads (they have no windows
// to keep alive).
std::unique_ptr<workbook::ReadWatch> makeXlsReadWatch(const QString& path);

// Every old .xls the program reads from now on is waited for through makeXlsReadWatch.
void installXlsReadWait(QApplication& application);

} // namespace app
