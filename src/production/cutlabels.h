#pragma once
// The production labels of one cut profile: a label for every piece of every bar the optimiser cut
// (two for a bar cut two at once), with the piece's rack cell, order, position and frame side read
// from its row of the batch's cutting job workbook, and its cut image.

#include "productionrun.h"

#include "platform/report/reportengine.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace workbook {
class Sheet;
}

namespace orders {

struct CutLabel {
    QString profile; // the profile cell of the sheet's first piece row (D4)
    QString cell;    // the piece's rack cell
    QString length;  // mm
    QString order, position, type;
    QString customer; // the order's customer, so that the piece finds its way to the right rack
    QString kind; // frame side: Л, В, П, Н
    QString id;   // the piece identifier its cut image is kept under
    QString system, hardware, glazing;
};

// The labels of a cut profile entry from its sheet of the job workbook (piece row f in sheet row
// 3 + f). A bar's cells, identifiers and sides are handed out from the piece row's lists in turn,
// starting again from the first when a list runs dry.
std::vector<CutLabel> CutLabels(const BatchProfile& p, const workbook::Sheet& sheet);

// The data of the "labels" template: the dataset "labels" with one row per label.
class CutLabelSource : public report::ReportDataSource {
public:
    // batch: the date and batch number ("LDATE - SN"); cutImage: the marked drawing of a piece.
    CutLabelSource(std::vector<CutLabel> labels, QString batch,
                   std::function<QImage(const QString&)> cutImage,
                   std::function<std::optional<QString>(const QString&)> more = {});

    std::optional<QString> value(const QString& name) override;
    int rowCount(const QString& dataset) override;
    bool hasDataSet(const QString& dataset) override {
        return dataset.compare(QStringLiteral("labels"), Qt::CaseInsensitive) == 0;
    }
    void moveTo(const QString& dataset, int row) override;
    QImage picture(const QString& name) override;

    int labelCount() const { return int(labels_.size()); }

private:
    std::vector<CutLabel> labels_;
    QString batch_;
    std::function<QImage(const QString&)> cutImage_;
    std::function<std::optional<QString>(const QString&)> more_;
    const CutLabel* current_ = nullptr;
};

} // namespace orders
