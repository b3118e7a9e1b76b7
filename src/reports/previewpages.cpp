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

namespace {

// "Итого: 352.70 €": a label ending in ":" with one figure behind it and what the figure counts in.
struct LabelledFigure {
    QString label;
    std::pair<double, int> number;
    QString unit;
};

std::optional<LabelledFigure> labelledFigure(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(.*:)\\s+(\\S+)(?:\\s+(\\S+))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = printedNumber(m.captured(2));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!number || m.captured(3).contains(digit))
        return std::nullopt;
    return LabelledFigure{m.captured(1), *number, m.captured(3)};
}

// The left edges of the page's columns: those of its fullest row (a table's), its empty cells
// included, so that a row with an empty cell keeps the others under their headings.
std::vector<double> columnEdges(const std::map<long, std::vector<const report::PreparedText*>>& rows) {
    std::vector<double> edges;
    for (const auto& [top, texts] : rows)
        if (texts.size() > edges.size()) {
            edges.clear();
            for (const report::PreparedText* t : texts)
                edges.push_back(t->rect.left());
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(
        std::unique(edges.begin(), edges.end(), [](double a, double b) { return std::abs(a - b) < 0.5; }),
        edges.end());
    return edges;
}

int columnOf(const std::vector<double>& edges, double left) {
    int col = 1;
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (edges[k] <= left + 0.5)
            col = int(k) + 1;
    return col;
}

} // namespace

workbook::Workbook pagesToWorkbook(const report::PreparedReport& pages) {
    workbook::Workbook book = workbook::Workbook::withDefaultSheets(std::max(1, pages.pageCount()));
    for (int p = 0; p < pages.pageCount(); ++p) {
        workbook::Sheet& sheet = book.sheet(p + 1);
        book.renameSheet(p + 1, QStringLiteral("Стр. %1").arg(p + 1));
        // Rows by the text's top rounded to half a millimetre; columns by the page's columns.
        std::map<long, std::vector<const report::PreparedText*>> rows;
        for (const report::PreparedItem& item : pages.pages[size_t(p)].items)
            if (const auto* t = textOf(item))
                rows[std::lround(t->rect.top() * 2)].push_back(t);
        const std::vector<double> edges = columnEdges(rows);
        // Numbers go as numbers, so that the sheet can add them; they show the decimals they were
        // printed with. Anything else is text: a leading "=" would make it a formula.
        const auto putNumber = [&sheet](int row, int col, std::pair<double, int> number) {
            sheet.setValue(row, col, number.first);
            sheet.cellForEdit(row, col).format.numberFormat =
                number.second > 0 ? QStringLiteral("0.") + QString(number.second, u'0') : QStringLiteral("0");
        };
        int row = 1;
        for (auto& [top, texts] : rows) {
            std::stable_sort(texts.begin(), texts.end(),
                             [](const auto* a, const auto* b) { return a->rect.left() < b->rect.left(); });
            if (std::all_of(texts.begin(), texts.end(),
                            [](const auto* t) { return t->text.trimmed().isEmpty(); }))
                continue;
            int next = 1;
            for (const report::PreparedText* t : texts) {
                const int col = std::max(columnOf(edges, t->rect.left()), next);
                next = col + 1;
                if (t->text.trimmed().isEmpty())
                    continue;
                if (const auto number = printedNumber(t->text)) {
                    putNumber(row, col, *number);
                } else if (const auto figure = labelledFigure(t->text)) {
                    // A total with its label: the figure in a cell of its own, its unit beside it.
                    sheet.setValue(row, col, QString(u'\'' + figure->label));
                    putNumber(row, col + 1, figure->number);
                    next = col + 2;
                    if (!figure->unit.isEmpty())
                        sheet.setValue(row, next++, QString(u'\'' + figure->unit));
                } else {
                    sheet.setValue(row, col, QString(u'\'' + t->text));
                }
            }
            ++row;
        }
        sheet.autoFitColumns(1, std::max(1, sheet.lastColumn()));
    }
    return book;
}

} // namespace reports
