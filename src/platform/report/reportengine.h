#pragma once
// Preparation: lays a template's bands out on pages, asking a data source for the values of [NAME]
// variables, the rows of data bands and named pictures.

#include "platform/report/preparedreport.h"
#include "platform/report/reporttemplate.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace report {

// What a template asks of the program while it is prepared.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    // The value of a variable; nullopt prints nothing.
    virtual std::optional<QString> value(const QString& name) = 0;
    // Rows of a data band's dataset; asked once each time the band starts.
    virtual int rowCount(const QString& dataset) {
        Q_UNUSED(dataset);
        return 0;
    }
    // Called before a data band prints row `row` (0-based): the first and next row events.
    virtual void moveTo(const QString& dataset, int row) {
        Q_UNUSED(dataset);
        Q_UNUSED(row);
    }
    virtual QImage picture(const QString& name) {
        Q_UNUSED(name);
        return {};
    }
    // Checked after every row; true ends the report there (a template that counts down its own labels).
    virtual bool stopRequested() { return false; }
};

// Plain values, row counts and pictures; variables are found ignoring case.
class MapDataSource : public ReportDataSource {
public:
    void setValue(const QString& name, const QString& value) { values_.insert(name.toUpper(), value); }
    void setRowCount(const QString& dataset, int count) { rows_.insert(dataset, count); }
    void setPicture(const QString& name, const QImage& image) { pictures_.insert(name.toUpper(), image); }

    std::optional<QString> value(const QString& name) override;
    int rowCount(const QString& dataset) override { return rows_.value(dataset); }
    QImage picture(const QString& name) override { return pictures_.value(name.toUpper()); }

private:
    QHash<QString, QString> values_;
    QHash<QString, int> rows_;
    QHash<QString, QImage> pictures_;
};

// Names the engine answers itself: the page number and the page count.
inline const QString kPageNumberVariable = QStringLiteral("PAGE#");
inline const QString kTotalPagesVariable = QStringLiteral("TOTALPAGES#");

// Replaces every [NAME] in text by what `lookup` gives (nothing for nullopt). A bracket that holds
// no name (empty, or containing another bracket or a line break) is printed as it stands.
QString substituteVariables(const QString& text,
                            const std::function<std::optional<QString>(const QString&)>& lookup);

PreparedReport prepareReport(const ReportTemplate& report, ReportDataSource& data);

} // namespace report
