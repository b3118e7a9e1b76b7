#include "workbookviewer.h"

#include "platform/workbook/workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace reports {

QString saveForViewing(workbook::Workbook& wb, const QString& folder, const QString& baseName) {
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path;
    for (int n = 1;; ++n) {
        path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.xlsx").arg(baseName, stamp).arg(n));
        if (!QFile::exists(path))
            break;
    }
    wb.save(path);
    return path;
}

ShowWorkbook openWithDesktop(const QString& folder, std::function<void(const QString&)> report) {
    return [folder, report](const std::shared_ptr<workbook::Workbook>& wb) {
        try {
            const QString path = saveForViewing(*wb, folder, QStringLiteral("книга"));
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && report)
                report(QStringLiteral("Книга сохранена в %1, но открыть её не удалось: нет программы для "
                                      "таблиц .xlsx")
                           .arg(path));
        } catch (const workbook::EWorkbookError& e) {
            if (report)
                report(e.message());
        }
    };
}

} // namespace reports
