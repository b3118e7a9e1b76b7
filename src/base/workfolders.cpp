#include "base/workfolders.h"

#include <QDir>

namespace base {

WorkFolders WorkFolders::make(const QString& current, bool* bufferReady) {
    WorkFolders f;
    f.Work = QDir::fromNativeSeparators(current);
    if (!f.Work.endsWith(u'/'))
        f.Work += u'/';
    f.Buf = f.Work + QStringLiteral("BUF/");
    f.Sources = f.Work + QStringLiteral("SOURCES/");
    f.ExtRep = f.Work + QStringLiteral("EXTREP/");
    f.Scripts = f.Work + QStringLiteral("SCRIPTS/");
    f.Reports = f.Work + QStringLiteral("REPORTS/");
    const bool ready = QDir().mkpath(f.Buf);
    if (bufferReady)
        *bufferReady = ready;
    return f;
}

QStringList LamSideNames() {
    return {QStringLiteral("внутренняя"), QStringLiteral("наружная"), QStringLiteral("двухсторонняя"),
            QStringLiteral("ламинация")};
}

} // namespace base
