#pragma once
// Prints buffer entries through the report centre: the grouped offer, the assembly sheet, the
// "Спецификация" sheet and the construction list walk the chosen entries, each with its offer lists and
// picture.

#include "bufferwindowstate.h"
#include "platform/report/preparedreport.h"

#include <QDate>
#include <functional>

namespace reports {
class TReportsF;
class ReportVariables;
} // namespace reports

namespace orders {

class ReportBufferPrinter : public BufferPrinter {
public:
    ReportBufferPrinter(reports::TReportsF& centre, reports::ReportVariables& vars,
                        panel::OfferBuffer& buffer)
        : centre_(centre), vars_(vars), buffer_(buffer) {}

    // Shows a prepared report (the preview window in the program).
    std::function<void(const report::PreparedReport&)> show;
    // Runs before each print: the header values of the order being printed.
    std::function<void(reports::ReportVariables&)> prepareVariables;
    std::function<QDate()> today;

    QByteArray print(const QString& templateName, const std::vector<int>& printSlots, bool keepPages,
                     bool selectionMode) override;
    // The same, giving the prepared report.
    report::PreparedReport prepare(const QString& templateName, const std::vector<int>& printSlots,
                                   bool selectionMode, const std::vector<LabelPieces>* labels = nullptr);
    QByteArray printLabels(const QString& templateName, const std::vector<int>& printSlots,
                           const std::vector<LabelPieces>& pieces, bool keepPages) override;

private:
    reports::TReportsF& centre_;
    reports::ReportVariables& vars_;
    panel::OfferBuffer& buffer_;
};

} // namespace orders
