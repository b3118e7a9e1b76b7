#include "production/productionscripts.h"

#include "production/productionrun.h"

namespace orders {

QStringList BatchProfileNames(const ProductionBatch& b) {
    QStringList names{QStringLiteral("стеклопакеты"), QStringLiteral("этикетки")};
    for (const BatchProfile& p : b.profiles)
        names << p.name;
    return names;
}

reports::ScriptRun ProductionScriptRun(int tag, const QString& file, const QString& workFolder,
                                       const QDate& date, std::vector<std::pair<QString, script::Value>> in,
                                       QStringList out, const ProductionBatch* batch) {
    reports::ScriptRun r;
    r.tag = tag;
    r.fileName = file;
    r.registration = reports::RegisterLibrary | reports::RegisterMain;
    r.in = {{QStringLiteral("FDIR"), workFolder},
            {QStringLiteral("SDATE"), date.toString(QStringLiteral("MM.yyyy"))},
            {QStringLiteral("LDATE"), date.toString(QStringLiteral("dd.MM.yyyy"))}};
    for (auto& v : in)
        r.in.push_back(std::move(v));
    r.out = std::move(out);
    if (batch)
        r.profileNames = BatchProfileNames(*batch);
    return r;
}

} // namespace orders
