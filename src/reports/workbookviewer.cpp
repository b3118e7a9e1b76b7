/*
 * Saves a workbook under an unused name and hands the file to the desktop. openWithDesktop joins
 * the steps into one callback, which reports both a failed save and a file that no program took.
 */
#include "workbookviewer.h"

#include "platform/workbook/workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace reports {

QString saveForViewing(workbook::Workbook& wb, const QString& folder, const QString& baseName) {
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path;
    // The counter separates saves made within the same second: if the name ending in -1 exists, -2
    // is tried, and so on until one is free.
    for (int n = 1;; ++n) {
        path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.xlsx").arg(baseName, stamp).arg(n));
        if (!QFile::exists(path))
            break;
    }
    wb.save(path);
    return path;
}

bool openInDesktopProgram(const QString& path) {
    // The desktop's opener starts on its own and cannot say that nothing took the file: ask which
    // program is registered first, when the desktop can be asked.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!query.isEmpty()) {
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        QProcess p;
        p.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
        // Only a successful query with empty output counts as "no program". A timeout after five
        // seconds or a failing exit code proves nothing, so the opener is still tried.
        if (p.waitForFinished(5000) && p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString workbookNotOpenedMessage(const QString& path) {
    return QStringLiteral("Книга сохранена в %1, но открыть её не удалось: нет программы для таблиц .xlsx")
        .arg(QDir::toNativeSeparators(path));
}

ShowWorkbook openWithDesktop(const QString& folder, std::function<void(const QString&)> report) {
    // Folder and report are captured by copy because the callback can run long after this function
    // has returned.
    return [folder, report](const std::shared_ptr<workbook::Workbook>& wb) {
        try {
            const QString path = saveForViewing(*wb, folder, QStringLiteral("книга"));
            if (!openInDesktopProgram(path) && report)
                report(workbookNotOpenedMessage(path));
        } catch (const workbook::EWorkbookError& e) {
            if (report)
                report(e.message());
        }
    };
}

} // namespace reports
