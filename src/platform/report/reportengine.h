#pragma once
// Preparation: lays a template's bands out on pages, asking a data source for the values of [NAME]
// variables, the rows of data bands and named pictures.

#include "platform/report/preparedreport.h"
#include "platform/report/reporttemplate.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace report {

// What the engine offers while it prepares: the working copy of the template, which the
// template's script may change (texts, visibility, heights), and the values the engine keeps.
class ReportRun {
public:
    virtual ~ReportRun() = default;
    virtual ReportTemplate& live() = 0;
    // Page#, TotalPages#, Line#, or the current value of an aggregate call of the band being
    // printed ("SUM(<ds.\"F\">,MasterData1)"); nullopt for anything else.
    virtual std::optional<QString> engineValue(const QString& expression) = 0;
    // Ends the report after the band being printed.
    virtual void stopReport() = 0;
    // The value of the last expression of the text being made (for its after-data handler).
    virtual QString currentValue() const = 0;
};

// What a template asks of the program while it is prepared.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    // The preparation starts (after the template is copied) and ends; a page starts.
    virtual void startReport(ReportRun& run) { Q_UNUSED(run); }
    virtual void stopReport() {}
    virtual void startPage() {}
    // A handler of the template's script, for the band or object named `sender`.
    virtual void event(const QString& handler, const QString& sender) {
        Q_UNUSED(handler);
        Q_UNUSED(sender);
    }
    // The value of a variable; nullopt prints nothing.
    virtual std::optional<QString> value(const QString& name) = 0;
    // A field of a dataset's current row, for templates that name fields; by default the value of
    // the variable "DATASET.FIELD", else, for a dataset of the print's own rows, the value the
    // print gives the field's name at that row.
    virtual std::optional<QVariant> fieldValue(const QString& dataset, const QString& field) {
        std::optional<QString> v = value(dataset + u'.' + field);
        if (!v && hasDataSet(dataset))
            v = value(field);
        return v ? std::optional<QVariant>(*v) : std::nullopt;
    }
    // Rows of a data band's dataset; asked once each time the band starts.
    virtual int rowCount(const QString& dataset) {
        Q_UNUSED(dataset);
        return 0;
    }
    // Whether the print has a dataset of this name at all (a band that names one it has not prints
    // no rows); by default, whether it has rows.
    virtual bool hasDataSet(const QString& dataset) { return rowCount(dataset) > 0; }
    // Called before a data band prints row `row` (0-based): the first and next row events.
    virtual void moveTo(const QString& dataset, int row) {
        Q_UNUSED(dataset);
        Q_UNUSED(row);
    }
    // Back to a row that was printed already (a group's footer reads its group's last row), and
    // forward again: the row's values without its events a second time.
    virtual void returnTo(const QString& dataset, int row) { moveTo(dataset, row); }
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
// The row number of the data band being printed, from 1.
inline const QString kLineVariable = QStringLiteral("LINE#");

// The aggregate calls in a text (SUM, COUNT, MIN, MAX, AVG with their parentheses), as written.
QStringList aggregateCalls(const QString& text);
// A value shown in a display format; a value the format does not fit is shown as it is.
QString formatValue(const QString& value, const DisplayFormat& format);

// Replaces every [NAME] in text by what `lookup` gives (nothing for nullopt). A bracket that holds
// no name (empty, or containing another bracket or a line break) is printed as it stands.
QString substituteVariables(const QString& text,
                            const std::function<std::optional<QString>(const QString&)>& lookup);

// `notes`, when given, gets what printed otherwise than the template asks (a barcode whose value
// its symbology refuses prints as text), each once.
PreparedReport prepareReport(const ReportTemplate& report, ReportDataSource& data,
                             QStringList* notes = nullptr);

} // namespace report
