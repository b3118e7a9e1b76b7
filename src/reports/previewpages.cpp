#include "reports/previewpages.h"

#include "platform/workbook/workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <QRegularExpression>

namespace reports {

namespace {
const report::PreparedText* textOf(const report::PreparedItem& item) {
    return std::get_if<report::PreparedText>(&item);
}
} // namespace

std::optional<std::pair<double, int>> printedNumber(const QString& text) {
    // An optional minus, digits, and one decimal point or comma followed by digits. A number with
    // a leading zero ("007", an order number) stays text, as a spreadsheet would lose the zeros.
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]{0,14})([.,]([0-9]{1,6}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{v, int(m.captured(3).size())};
}

PageTextRef findText(const report::PreparedReport& pages, const QString& text, PageTextRef after) {
    if (text.isEmpty() || pages.isEmpty())
        return {};
    // Walk every item once, starting after the previous hit and wrapping around.
    std::vector<PageTextRef> order;
    for (int p = 0; p < pages.pageCount(); ++p)
        for (int i = 0; i < int(pages.pages[size_t(p)].items.size()); ++i)
            order.push_back({p, i});
    size_t start = 0;
    if (after.valid())
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k].page == after.page && order[k].item == after.item) {
                start = k + 1;
                break;
            }
    for (size_t n = 0; n < order.size(); ++n) {
        const PageTextRef ref = order[(start + n) % order.size()];
        const auto* t = textOf(pages.pages[size_t(ref.page)].items[size_t(ref.item)]);
        if (t && t->text.contains(text, Qt::CaseInsensitive))
            return ref;
    }
    return {};
}

int textItemAt(const report::PreparedPage& page, QPointF mm) {
    for (int i = int(page.items.size()) - 1; i >= 0; --i)
        if (const auto* t = textOf(page.items[size_t(i)]); t && t->rect.contains(mm))
            return i;
    return -1;
}

workbook::Workbook pagesToWorkbook(const report::PreparedReport& pages) {
    workbook::Workbook book = workbook::Workbook::withDefaultSheets(std::max(1, pages.pageCount()));
    for (int p = 0; p < pages.pageCount(); ++p) {
        workbook::Sheet& sheet = book.sheet(p + 1);
        book.renameSheet(p + 1, QStringLiteral("Стр. %1").arg(p + 1));
        // Rows by the text's top rounded to half a millimetre; columns by position within the row.
        std::map<long, std::vector<const report::PreparedText*>> rows;
        for (const report::PreparedItem& item : pages.pages[size_t(p)].items)
            if (const auto* t = textOf(item); t && !t->text.trimmed().isEmpty())
                rows[std::lround(t->rect.top() * 2)].push_back(t);
        int row = 1;
        for (auto& [top, texts] : rows) {
            std::stable_sort(texts.begin(), texts.end(),
                             [](const auto* a, const auto* b) { return a->rect.left() < b->rect.left(); });
            int col = 1;
            for (const report::PreparedText* t : texts) {
                // Numbers go as numbers, so that the sheet can add them; they show the decimals they
                // were printed with. Anything else is text: a leading "=" would make it a formula.
                if (const auto number = printedNumber(t->text)) {
                    sheet.setValue(row, col, number->first);
                    sheet.cellForEdit(row, col).format.numberFormat =
                        number->second > 0 ? QStringLiteral("0.") + QString(number->second, u'0') : QStringLiteral("0");
                } else {
                    sheet.setValue(row, col, QString(u'\'' + t->text));
                }
                ++col;
            }
            ++row;
        }
        sheet.autoFitColumns(1, std::max(1, sheet.lastColumn()));
    }
    return book;
}

} // namespace reports
