/*
 * Arranges the lines of a combined waybill and keeps count of its partial issues.
 * PrepareWaybillHistory pairs listed items with stored rows by key and proposes the remainder for
 * the current issue; RecordWaybillIssue then checks those figures, puts them into the count lists
 * and advances CS. Both compare quantities as whole thousandths, so binary fractions cannot upset
 * a comparison. The helpers for the order row post their own edits and skip a field the row does
 * not have.
 */
#include "orders/waybill.h"

#include "data/datarules.h"

#include "platform/dataset/dataset.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orders {

QString WaybillFamilyKey(const QString& profileSystemName) {
    // Without a blank the whole name is the family; "Abc 70" and "ABC 60" both give "ABC".
    const qsizetype blank = profileSystemName.indexOf(u' ');
    return (blank < 0 ? profileSystemName : profileSystemName.left(blank)).toUpper();
}

QStringList WaybillFamilies(const QStringList& profileSystemNames, int currentIndex) {
    QStringList families;
    if (profileSystemNames.isEmpty())
        return families;
    // An index outside the list is no error: the families then simply follow their first
    // occurrence.
    if (currentIndex >= 0 && currentIndex < profileSystemNames.size())
        families << WaybillFamilyKey(profileSystemNames[currentIndex]);
    for (const QString& name : profileSystemNames) {
        const QString key = WaybillFamilyKey(name);
        if (!families.contains(key))
            families << key;
    }
    return families;
}

void SortWaybillLines(WaybillLists& lists) {
    // Group 0 keeps its listed order. History keys are built from a line's index, so sort before
    // PrepareWaybillHistory; sorting afterwards would make the keys of groups 1 to 3 point to
    // other lines.
    for (int g = 1; g <= 4; ++g) {
        auto& l = lists[std::size_t(g)].lists;
        const qsizetype n = l[0].size();
        // Sorting indices instead of the texts gives one permutation that can be applied to key,
        // value and count alike.
        std::vector<qsizetype> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::vector<QByteArray> keys;
        keys.reserve(std::size_t(n));
        for (const QString& k : l[0])
            keys.push_back(text::toCp1251(k));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return keys[std::size_t(a)] < keys[std::size_t(b)];
        });
        for (int li = 0; li <= 2; ++li) {
            if (l[std::size_t(li)].size() < n)
                continue; // a short list cannot follow its keys; leave it as it is
            QStringList sorted = l[std::size_t(li)];
            // order[r] is the old index of the line that moves to row r, hence the reading from
            // the unsorted list and writing into the copy.
            for (qsizetype r = 0; r < n; ++r)
                sorted[r] = l[std::size_t(li)][order[std::size_t(r)]];
            l[std::size_t(li)] = sorted;
        }
    }
}

namespace {

dataset::Field* reserveField(const dataset::DataSet& offers, int reserve) {
    return reserve < 0 ? nullptr : offers.findField(QStringLiteral("ZRes%1").arg(reserve));
}

} // namespace

bool WasManufactured(const dataset::DataSet& offers) {
    const dataset::Field* f = offers.findField(QStringLiteral("ZMAKE"));
    return f && f->value().toLongLong() > 0;
}

QString SkipManufacturedQuestion(const QString& orderNumber) {
    return QStringLiteral("Заказ ") + orderNumber +
           QStringLiteral(" уже изготовливался. Пропусть изготовление данного заказа?");
}

void MarkManufactured(dataset::DataSet& offers, bool markAfterManufacture, int writeOffDateReserve) {
    if (markAfterManufacture)
        if (dataset::Field* f = reserveField(offers, writeOffDateReserve)) {
            offers.edit();
            // The field's text is kept and grows by one star with each marking.
            f->setValue(f->value().toString() + u'*');
            offers.post();
        }
    if (dataset::Field* f = offers.findField(QStringLiteral("ZMAKE"))) {
        offers.edit();
        f->setValue(f->value().toLongLong() + 1);
        offers.post();
    }
}

void StampWaybillDate(dataset::DataSet& offers, int waybillDateReserve, const QDate& today) {
    if (dataset::Field* f = reserveField(offers, waybillDateReserve)) {
        offers.edit();
        f->setValue(today.toString(QStringLiteral("dd.MM.yyyy")));
        offers.post();
    }
}

long long WaybillHistoryKey(int table, int item) { return data::waybillHistoryKey(table, item); }

std::optional<std::pair<int, int>> WaybillHistoryItem(long long key) {
    if (const auto item = data::waybillHistoryItem(key))
        return std::pair<int, int>{item->table, item->item};
    return std::nullopt;
}

std::pair<QString, QString> WaybillItemTexts(const WaybillLists& lists, long long key) {
    const auto item = data::waybillHistoryItem(key);
    if (!item)
        return {};
    // An unknown list number, a group beyond the lists or an index past the end yields an empty
    // text, so callers need no range check.
    const auto text = [&](int number) {
        const auto l = data::waybillItemList(number);
        if (!l || l->group >= int(lists.size()))
            return QString();
        return lists[std::size_t(l->group)].lists[std::size_t(l->list)].value(item->item);
    };
    return {text(item->nameList), text(item->descriptionList)};
}

namespace {

long long thousandths(double quantity) {
    // Rounds instead of truncating: a product that comes out as 1349.9999999999998 must still
    // count as 1350.
    return std::llround(quantity * 1000.0);
}

double fromThousandths(long long quantity) {
    return double(quantity) / 1000.0;
}

// What is left of an item to issue, in thousandths.
long long leftOf(const WaybillHistoryRow& r) {
    // issued stops before column CS, so the amount proposed for the current issue is not yet
    // deducted. With zqty 10 and issues of 4 and 3 done, 3 is left.
    return thousandths(r.zqty) - thousandths(r.issued());
}

} // namespace

std::optional<double> ParseWaybillQuantity(QStringView t) {
    const std::optional<double> v = text::parseNumber(t);
    if (!v)
        return std::nullopt;
    // Further decimals are rounded off at once: "1,2346" becomes 1.235.
    return fromThousandths(thousandths(*v));
}

QString WaybillQuantityText(double quantity, QChar separator) {
    return text::formatNumber(fromThousandths(thousandths(quantity)), -1, separator);
}

double WaybillHistoryRow::issued() const {
    long long sum = 0;
    // The bound keeps the index inside the array even if a stored CS exceeds ten.
    for (int k = 0; k < std::min(CS, kMaxWaybillIssues); ++k)
        sum += thousandths(i[std::size_t(k)]);
    return fromThousandths(sum);
}

double* WaybillHistoryRow::current() {
    return CS >= 0 && CS < kMaxWaybillIssues ? &i[std::size_t(CS)] : nullptr;
}

WaybillHistory PrepareWaybillHistory(const std::vector<WaybillHistoryRow>& stored, const WaybillLists& lists,
                                     long long orderId, const std::function<long long()>& newId) {
    WaybillHistory h;
    bool unchanged = true;
    int smallestCS = kMaxWaybillIssues, largestCS = 0;
    for (int t = 0; t < kWaybillHistoryTables; ++t) {
        const auto& l = lists[std::size_t(t)].lists;
        for (qsizetype k = 0; k < l[0].size(); ++k) {
            const long long rid = WaybillHistoryKey(t, int(k));
            // A missing or unreadable count is taken as 0.
            const double quantity = k < l[2].size() ? ParseWaybillQuantity(l[2][k]).value_or(0) : 0;
            auto it = std::find_if(stored.begin(), stored.end(),
                                   [&](const WaybillHistoryRow& r) { return r.RID == rid; });
            WaybillHistoryRow row;
            if (it != stored.end()) {
                // A stored row keeps its own zqty even when the list now says otherwise; the
                // comparison below notices the difference.
                row = *it;
            } else {
                row.ID = newId();
                row.PID = orderId;
                row.RID = rid;
                row.zqty = quantity;
                row.isNew = true;
            }
            if (thousandths(quantity) != thousandths(row.zqty))
                unchanged = false;
            // With zqty 10, CS 1 and a first issue of 4, the second column becomes 6. When nothing
            // is left, the column keeps its stored value.
            if (double* c = row.current(); c && leftOf(row) > 0)
                *c = fromThousandths(leftOf(row));
            smallestCS = std::min(smallestCS, row.CS);
            largestCS = std::max(largestCS, row.CS);
            h.rows.push_back(row);
        }
    }
    const int firstCS = h.rows.empty() ? 0 : h.rows.front().CS;
    // Changed quantities are accepted only while all rows have the same number of issues. A new
    // row never clears unchanged, because its zqty is the listed quantity itself. Without rows
    // firstCS is 0 and the result is true.
    h.okEnabled = (unchanged || h.rows.empty() || smallestCS == largestCS) && firstCS < kMaxWaybillIssues;
    return h;
}

WaybillIssue RecordWaybillIssue(WaybillHistory& history, WaybillLists& lists) {
    WaybillIssue result;
    // largest starts at -1 so that a history without rows passes the zero check below, while rows
    // that all issue 0 end at exactly 0 and are refused.
    long long largest = -1, smallest = 0;
    for (WaybillHistoryRow& r : history.rows) {
        const double* c = r.current();
        const long long v = c ? thousandths(*c) : 0;
        // This loop only reads, so a refusal leaves the history and the lists as they were.
        if (leftOf(r) < v) {
            result.error = kIssueTooLarge;
            return result;
        }
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
        // Measured against the whole quantity, not the remainder: issuing the last 6 of 10 is
        // still partial.
        if (v != thousandths(r.zqty))
            result.partial = true;
    }
    if (largest == 0 || smallest < 0) {
        result.error = kIssueEmpty;
        result.partial = false;
        return result;
    }
    for (WaybillHistoryRow& r : history.rows) {
        double* c = r.current();
        const double v = c ? fromThousandths(thousandths(*c)) : 0;
        if (c)
            *c = v;
        if (const auto item = WaybillHistoryItem(r.RID)) {
            QStringList& counts = lists[std::size_t(item->first)].lists[2];
            // The waybill keeps the separator its list was written with ("1,35" stays Russian).
            if (item->second < counts.size())
                counts[item->second] =
                    WaybillQuantityText(v, counts[item->second].contains(u',') ? u',' : u'.');
        }
        // CS moves last, since current picks its column by it. A row with all ten issues used has
        // no column: it writes 0 into the list and its CS stays.
        if (c)
            ++r.CS;
    }
    return result;
}

} // namespace orders
