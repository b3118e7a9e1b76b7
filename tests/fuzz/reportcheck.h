#pragma once
// What must hold for any bytes given to the report and workbook readers: they either refuse them
// with the program's own error, or give something that writes and reads back to the same bytes.

#include "platform/report/fr3reader.h"
#include "platform/report/preparedreport.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"
#include "platform/workbook/workbook.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzcheck {

// A template that reads writes a text that reads to the same template, and it prepares.
inline bool CheckReportTemplateInput(const QByteArray& bytes) {
    report::ReportTemplate t;
    try {
        t = report::ReportTemplate::fromJson(bytes);
    } catch (const report::EReportError&) {
        return true;
    }
    const QByteArray first = t.toJson();
    report::ReportTemplate again;
    try {
        again = report::ReportTemplate::fromJson(first);
    } catch (const report::EReportError&) {
        return false; // what we wrote ourselves must read
    }
    if (again.toJson() != first)
        return false;
    // Preparing must end and must not crash, whatever the bands hold; few rows keep it quick.
    report::MapDataSource data;
    try {
        const report::PreparedReport prepared = report::prepareReport(t, data);
        (void)report::PreparedReport::load(prepared.save());
    } catch (const report::EReportError&) {
    }
    return true;
}

// A template of the report engine's XML format either is refused with the program's message or
// prepares to pages that save and load; a few rows of every dataset, and the report stopped after a
// few hundred rows, keep it quick whatever the bands ask for.
inline bool CheckFr3TemplateInput(const QByteArray& bytes) {
    class FewRows : public report::ReportDataSource {
    public:
        std::optional<QString> value(const QString& name) override {
            return name.size() % 3 == 0 ? std::optional<QString>(QStringLiteral("12,5")) : std::nullopt;
        }
        int rowCount(const QString&) override { return 3; }
        bool stopRequested() override { return ++rows_ > 300; }

    private:
        int rows_ = 0;
    };
    report::ReportTemplate t;
    try {
        t = report::readFr3Template(bytes, QStringLiteral("fuzz")).report;
    } catch (const report::EReportError& e) {
        return e.message().startsWith(QStringLiteral("Шаблон отчета «fuzz»"));
    }
    FewRows data;
    try {
        const report::PreparedReport prepared = report::prepareReport(t, data);
        (void)report::PreparedReport::load(prepared.save());
    } catch (const report::EReportError&) {
    }
    return true;
}

// Pages that load save to bytes that load to the same pages.
inline bool CheckPreparedReportInput(const QByteArray& bytes) {
    report::PreparedReport r;
    try {
        r = report::PreparedReport::load(bytes);
    } catch (const report::EReportError&) {
        return true;
    }
    const QByteArray first = r.save();
    try {
        return report::PreparedReport::load(first).save() == first;
    } catch (const report::EReportError&) {
        return false;
    }
}

// A workbook file either reads or is refused with a message; a read one holds at least one sheet
// and stays within the limits it was read with.
inline bool CheckXlsxInput(const QByteArray& bytes) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/ramoset-fuzz-XXXXXX.xlsx"));
    if (!file.open())
        return true; // nothing to test without a file
    file.write(bytes);
    file.close();
    workbook::ReadLimits limits;
    limits.cells = 20000;
    limits.unpackedBytes = 8 * 1024 * 1024;
    try {
        const workbook::Workbook wb = workbook::Workbook::load(file.fileName(), limits);
        long long cells = 0;
        for (int i = 1; i <= wb.sheetCount(); ++i)
            cells += qsizetype(wb.sheet(i).cells().size());
        return wb.sheetCount() >= 1 && cells <= limits.cells && wb.activeSheet() >= 1 &&
               wb.activeSheet() <= wb.sheetCount();
    } catch (const workbook::EWorkbookError&) {
        return true;
    }
}

// One fuzz input through a check; aborts when the check fails. Fonts and pictures need the
// application object: it is made at the first input and lives for the whole run.
inline int FuzzWithApplication(const std::uint8_t* data, std::size_t size, bool (*check)(const QByteArray&)) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!check(bytes))
        std::abort();
    return 0;
}

} // namespace fuzzcheck
