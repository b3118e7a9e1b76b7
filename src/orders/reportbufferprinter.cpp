#include "reportbufferprinter.h"

#include "pricing/money.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "platform/text/text.h"

#include <array>

namespace orders {

report::PreparedReport ReportBufferPrinter::prepare(const QString& templateName,
                                                    const std::vector<int>& printSlots, bool selectionMode,
                                                    const std::vector<LabelPieces>* labels) {
    if (prepareVariables)
        prepareVariables(vars_);
    // Labels set the order and customer of each construction; the header comes back afterwards.
    const std::optional<QString> headerOrder = vars_.value(QStringLiteral("NoNakl"));
    const std::optional<QString> headerCustomer = vars_.value(QStringLiteral("CustName"));
    reports::HandlerDataSource source;
    const int n = int(printSlots.size());
    for (const char* ds : {"ds_grouprep", "imagegroup_u1"})
        source.setRowCount(QString::fromLatin1(ds), n);
    reports::OfferValueLists lists(10);
    // Running totals of the rows printed so far, for the totals line under the table; kept for
    // each row, so that a row printed again (a group's footer, a second pass) shows its own.
    double totalQty = 0, totalSqr = 0, totalSum = 0;
    std::vector<std::array<double, 3>> totalsAt(std::size_t(std::max(0, n)));
    // The order's total in the offer currency: its sum in the base currency converted once, as the
    // stored order sum converts (the total in words is written in the offer currency).
    const auto orderTotalInOfferCurrency = [&] { return pricing::RoundTo2(totalSum * vars_.offerFactor()); };
    const auto number = [this](const QString& name) {
        return text::parseNumber(vars_.value(name).value_or(QString()).remove(u' ')).value_or(0);
    };
    const QDate day = today ? today() : QDate::currentDate();
    const auto loadRow = [&](const QString& ds, int row) {
        const panel::Buf& e = buffer_.slot(printSlots[std::size_t(row)]);
        // The entry's money in the base currency; templates convert it with DSVALKURS.
        lists = reports::OfferValueLists(e.offerLists.begin(), e.offerLists.end());
        const reports::GroupedConstructionBlock block =
            reports::ds_grouprepFirst(vars_, lists, selectionMode, day);
        source.setRowCount(QStringLiteral("offer_g_u1"), block.offerRows);
        source.setRowCount(QStringLiteral("offer_g_u2"), block.fillerRows);
        // The entry's preview picture; I2 is the calculation's last drawing, which a grouped
        // print does not have.
        source.setPicture(QStringLiteral("I1"), e.picture);
        if (labels) {
            // What a label shows of its construction besides the part size: its products, as the
            // list of constructions counts them ("Кол."), not its labels.
            const int products = row < int(labels->size()) ? (*labels)[std::size_t(row)].products : 0;
            vars_.set(QStringLiteral("ZCOUNT"), QString::number(products));
            vars_.set(QStringLiteral("ZPOS"), vars_.value(QStringLiteral("POS")).value_or(QString()));
            // Labels of several orders each name their own order and customer.
            if (row < int(labels->size())) {
                const LabelPieces& p = (*labels)[std::size_t(row)];
                if (!p.orderNumber.isEmpty() || !p.customer.isEmpty()) {
                    vars_.set(QStringLiteral("NoNakl"), p.orderNumber);
                    vars_.set(QStringLiteral("CustName"), p.customer);
                }
            }
        }
    };
    // The totals up to and with the row: the row's own figures on those of the rows before it.
    const auto countRow = [&](int row) {
        const panel::Buf& e = buffer_.slot(printSlots[std::size_t(row)]);
        const std::array<double, 3> before = row > 0 ? totalsAt[std::size_t(row - 1)] : std::array<double, 3>{};
        const double qty = number(QStringLiteral("ZQTY"));
        // ZSQR is the area of one piece; the order's area counts every piece, as its sums do.
        const qsizetype rows = e.offerLists[1].size();
        const QString area = rows < e.offerLists[7].size() ? e.offerLists[7][rows] : QString();
        const QString total = rows > 0 && rows - 1 < e.offerLists[8].size() ? e.offerLists[8][rows - 1] : QString();
        totalsAt[std::size_t(row)] = {before[0] + qty, before[1] + text::parseNumber(area).value_or(0) * qty,
                                      before[2] + text::parseNumber(total).value_or(0)};
    };
    const auto totalsOf = [&](int row) {
        const std::array<double, 3>& t = totalsAt[std::size_t(row)];
        totalQty = t[0], totalSqr = t[1], totalSum = t[2];
    };
    const auto rowOfEntries = [n](const QString& ds, int row) {
        return (ds == QStringLiteral("ds_grouprep") || ds == QStringLiteral("imagegroup_u1")) && row >= 0 && row < n;
    };
    source.onRow = [&](const QString& dataset, int row) {
        const QString ds = dataset.toLower();
        if (!rowOfEntries(ds, row))
            return;
        loadRow(ds, row);
        if (ds == QStringLiteral("ds_grouprep")) {
            countRow(row);
            totalsOf(row);
        }
    };
    source.onReturn = [&](const QString& dataset, int row) {
        const QString ds = dataset.toLower();
        if (!rowOfEntries(ds, row))
            return;
        loadRow(ds, row);
        if (ds == QStringLiteral("ds_grouprep"))
            totalsOf(row);
    };
    source.setHandler([&](const QString& name) -> std::optional<QString> {
        const QString upper = name.toUpper();
        if (upper == QStringLiteral("TOTALQTY"))
            return text::formatNumber(totalQty);
        if (upper == QStringLiteral("TOTALSQR"))
            return text::formatNumber(totalSqr, 3, pricing::systemDecimalSeparator());
        if (upper == QStringLiteral("TOTALSUM"))
            return pricing::formatMoneyValue(pricing::RoundTo2(totalSum));
        if (upper == QStringLiteral("PIECEPRICE"))
            return reports::piecePriceText(vars_.value(QStringLiteral("Total")).value_or(QString()),
                                           vars_.value(QStringLiteral("ZQTY")).value_or(QString()));
        if (upper == QStringLiteral("TOTALWORDS"))
            return reports::amountInWordsText(orderTotalInOfferCurrency(),
                                              vars_.value(QStringLiteral("DSVALStr")).value_or(QString()));
        return reports::offer_gGetValue(vars_, lists, source.currentRow(QStringLiteral("offer_g_u1")), name);
    });

    // Labels: every row of the label band takes the next piece over the rows of grouprep.
    int labelRow = 0;
    QString lastLabel = QStringLiteral("0");
    std::optional<reports::ConstructionLabelRun> run;
    // Declared here: the label run's hooks call them while the report is prepared below.
    const auto piecesOf = [labels](int row) {
        return labels && row < int(labels->size()) ? (*labels)[std::size_t(row)] : LabelPieces{};
    };
    bool labelsBegun = false;
    if (labels && n > 0) {
        reports::ConstructionLabelRun::Hooks hooks;
        hooks.next = [&] {
            if (labelRow < n)
                ++labelRow;
            if (labelRow < n)
                loadRow(QString(), labelRow);
        };
        hooks.eof = [&] { return labelRow >= n; };
        hooks.isLastRow = [&] { return labelRow == n - 1; };
        hooks.loadCurrent = [&] { return piecesOf(labelRow).pieces; };
        hooks.parts = [&] { return piecesOf(std::min(labelRow, n - 1)).parts; };
        run.emplace(std::move(hooks));
        const auto startLabels = [&] {
            labelRow = 0;
            lastLabel = QStringLiteral("0");
            loadRow(QString(), 0);
            run->start(piecesOf(0).pieces);
            const auto first = piecesOf(0).parts;
            const auto part = first.empty() ? std::pair{0.0, 0.0} : first.front();
            vars_.set(QStringLiteral("CURH"), reports::reportFloatText(part.first));
            vars_.set(QStringLiteral("CURW"), reports::reportFloatText(part.second));
        };
        startLabels();
        int total = 0;
        for (const LabelPieces& p : *labels)
            total += std::max(0, p.pieces);
        source.setRowCount(QStringLiteral("labels"), std::max(total, 1));
        const auto previous = source.onRow;
        source.onRow = [&, previous, startLabels](const QString& dataset, int row) {
            if (dataset.toLower() == QStringLiteral("labels")) {
                // A template prepared twice (it asks for the page count) takes the labels again
                // from the first one in its second pass.
                if (row == 0 && labelsBegun)
                    startLabels();
                labelsBegun = true;
                lastLabel = run->NEXT(vars_);
            } else {
                previous(dataset, row);
            }
        };
        source.onStop = [&] { return lastLabel == QStringLiteral("1"); };
    }
    report::PreparedReport r = centre_.Prepare(templateName, source);
    if (labels) {
        if (headerOrder)
            vars_.set(QStringLiteral("NoNakl"), *headerOrder);
        if (headerCustomer)
            vars_.set(QStringLiteral("CustName"), *headerCustomer);
    }
    vars_.SetReportVariables(false); // what this print added goes
    return r;
}

QByteArray ReportBufferPrinter::print(const QString& templateName, const std::vector<int>& printSlots,
                                      bool keepPages, bool selectionMode) {
    report::PreparedReport r = prepare(templateName, printSlots, selectionMode);
    if (keepPages)
        return reports::TReportsF::PackPreparedPages(r);
    if (show)
        show(r);
    return {};
}

QByteArray ReportBufferPrinter::printLabels(const QString& templateName, const std::vector<int>& printSlots,
                                            const std::vector<LabelPieces>& pieces, bool keepPages) {
    report::PreparedReport r = prepare(templateName, printSlots, false, &pieces);
    if (keepPages)
        return reports::TReportsF::PackPreparedPages(r);
    if (show)
        show(r);
    return {};
}

} // namespace orders
