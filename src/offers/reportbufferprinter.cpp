/*
 * Prepares a report over a set of buffer slots and either packs its pages or hands them to the
 * show callback. The data source asks for one row per slot; onRow then loads that slot's offer
 * lists, picture and inner row counts, and the value handler answers the template's fields from
 * the same lists and variables. Totals grow as rows are visited, so a total field shows the sum up
 * to that point.
 */
#include "reportbufferprinter.h"

#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "platform/text/text.h"

namespace offers {

report::PreparedReport ReportBufferPrinter::prepare(const QString& templateName, const std::vector<int>& printSlots,
                                                    bool selectionMode) {
    if (prepareVariables)
        prepareVariables(vars_);
    reports::HandlerDataSource source;
    const int n = int(printSlots.size());
    for (const char* ds : {"ds_grouprep", "imagegroup_u1"})
        source.setRowCount(QString::fromLatin1(ds), n);
    reports::OfferValueLists lists(10);
    // Running totals of the rows printed so far, for the totals line under the table.
    double totalQty = 0, totalSqr = 0, totalSum = 0;
    // A missing or unreadable variable counts as 0. Spaces go before parsing, so "1 250" is read
    // as 1250.
    const auto number = [this](const QString& name) {
        return text::parseNumber(vars_.value(name).value_or(QString()).remove(u' ')).value_or(0);
    };
    const QDate day = today ? today() : QDate::currentDate();
    source.onRow = [&](const QString& dataset, int row) {
        const QString ds = dataset.toLower();
        if ((ds != QStringLiteral("ds_grouprep") && ds != QStringLiteral("imagegroup_u1")) || row < 0 || row >= n)
            return;
        const panel::Buf& e = buffer_.slot(printSlots[std::size_t(row)]);
        lists.assign(e.offerLists.begin(), e.offerLists.end());
        // Has to come before the totals and the pictures: the row counts of the two inner tables
        // come from this block and differ per construction.
        const reports::GroupedConstructionBlock block = reports::ds_grouprepFirst(vars_, lists, selectionMode, day);
        source.setRowCount(QStringLiteral("offer_g_u1"), block.offerRows);
        source.setRowCount(QStringLiteral("offer_g_u2"), block.fillerRows);
        // Both datasets walk the same slots, so only one may add to the totals: slots with
        // quantities 2 and 3 give 5, not 10.
        if (ds == QStringLiteral("ds_grouprep")) {
            totalQty += number(QStringLiteral("ZQTY"));
            totalSqr += number(QStringLiteral("ZSQR"));
            totalSum += number(QStringLiteral("Total"));
        }
        source.setPicture(QStringLiteral("I1"), e.picture);
        source.setPicture(QStringLiteral("I2"), e.picture);
    };
    source.setHandler([&](const QString& name) -> std::optional<QString> {
        const QString upper = name.toUpper();
        if (upper == QStringLiteral("TOTALQTY"))
            return text::formatNumber(totalQty);
        if (upper == QStringLiteral("TOTALSQR"))
            return text::formatNumber(totalSqr, 3);
        if (upper == QStringLiteral("TOTALSUM"))
            return text::formatNumber(totalSum, 2);
        return reports::offer_gGetValue(vars_, lists, source.currentRow(QStringLiteral("offer_g_u1")), name);
    });
    // The callbacks hold references to locals of this method, so the source must not be used after
    // it returns. The variables are dropped only after this call, because the handler reads them
    // during it.
    report::PreparedReport r = centre_.Prepare(templateName, source);
    vars_.SetReportVariables(false); // what this print added goes
    return r;
}

QByteArray ReportBufferPrinter::print(const QString& templateName, const std::vector<int>& printSlots, bool keepPages,
                                      bool selectionMode) {
    report::PreparedReport r = prepare(templateName, printSlots, selectionMode);
    // Kept pages are returned without being shown; otherwise the result is an empty array, which
    // is no sign of failure.
    if (keepPages)
        return reports::TReportsF::PackPreparedPages(r);
    if (show)
        show(r);
    return {};
}

} // namespace offers
