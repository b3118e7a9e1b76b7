#pragma once
// How the production window runs its stored scripts (the job workbook before and after the
// cutting, the order number check, the job and label file names): with the spreadsheet library
// and the main objects, so that a firm's own script can read the order datasets, look up a
// profile of the batch and save or show the pieces' cut images.

#include "reports/scripttable.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace orders {

struct ProductionBatch;

// The names of a batch's entries as its scripts number them: "стеклопакеты", "этикетки", then
// the optimised profiles in batch order (IndexOfProfile gives the index into PRRC and QPR).
QStringList BatchProfileNames(const ProductionBatch& b);

// FDIR (the work folder with its trailing separator), SDATE ("MM.yyyy") and LDATE ("dd.MM.yyyy")
// of the browser's calendar date, then `in`. IndexOfProfile looks among the batch's entries.
reports::ScriptRun ProductionScriptRun(int tag, const QString& file, const QString& workFolder,
                                       const QDate& date, std::vector<std::pair<QString, script::Value>> in,
                                       QStringList out, const ProductionBatch* batch = nullptr);

} // namespace orders
