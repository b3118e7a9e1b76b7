/*
 * Turns numbers into trimmed cell texts and collects profile pieces into table rows whose cells
 * are those texts. AddToSg1 and AddtoSg1N format an incoming piece first, then search the rows
 * from the bottom up and either raise the quantity of a match or append a new row. Because texts
 * are compared, the rounding in FormatTrimmed decides which pieces count as equal. After a merge
 * in AddToSg1, SortCommaLists puts the row's labels and identifiers back into label order, keeping
 * the two lists paired.
 */
#include "calculation/cutlist.h"

#include "platform/text/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace calc {

// Works on the decimal digits as text: digits holds them without a point and intDigits says how
// many stand before it. With one decimal, 0.05 becomes "005..." with intDigits 1, is cut to "00",
// rounds up to "01" and comes out as 0.1.
QString FormatTrimmed(double value, int maxDecimals, QChar separator) {
    if (!std::isfinite(value))
        return text::formatNumber(value, -1, separator);
    // Fifteen significant digits first, as the program's formatting does; then round the decimal
    // digits half away from zero, so that a value typed as x.x5 always goes up.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string s(buf, r.ptr);
    const bool negative = s[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    std::string digits;
    digits += s[start];
    const std::size_t e = s.find('e');
    for (std::size_t i = start + 2; i < e; ++i)
        digits += s[i];
    const int exponent = std::stoi(s.substr(e + 1));
    // digits d0 d1 ... with the decimal point after d(exponent).
    int intDigits = exponent + 1;
    // Values below 1 get leading zeros so that at least one digit stands before the point; 0.05
    // has exponent -2, so two zeros go in front.
    if (intDigits < 1) {
        digits.insert(0, std::size_t(1 - intDigits), '0');
        intDigits = 1;
    }
    // Number of digits that survive. When the text is no longer than this, there is nothing to
    // round.
    const int keep = intDigits + maxDecimals;
    if (keep < int(digits.size())) {
        const bool up = digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
                --i;
            }
            // The carry ran through every digit, so the number grows by one place: 99.96 at one
            // decimal is cut to "999", turns to "000", then "1000" with three integer digits, and
            // prints as 100.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++intDigits;
            } else {
                ++digits[std::size_t(i)];
            }
        }
    }
    // Only 15 digits were produced, so a value of 1e15 or more is filled with zeros up to the
    // point.
    while (int(digits.size()) < intDigits)
        digits += '0';
    std::string intPart = digits.substr(0, std::size_t(intDigits));
    std::string frac = digits.substr(std::size_t(intDigits));
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    const std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    QString out = QString::fromLatin1(intPart.c_str());
    if (!frac.empty())
        out += separator + QString::fromLatin1(frac.c_str());
    // A negative value that rounded to nothing loses its sign: -0.04 at one decimal gives "0", not
    // "-0".
    if (negative && out != u"0")
        out.prepend(u'-');
    return out;
}

QString IntegerText(long long value) {
    return text::formatNumber(double(value), 0);
}

namespace {

// Expects items joined by exactly a comma and one blank, since two characters are skipped at each
// comma. An empty text yields one empty item, never an empty list.
QStringList splitItems(const QString& s) {
    QStringList items;
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = s.indexOf(u',', start);
        if (comma < 0) {
            items << s.mid(start);
            return items;
        }
        items << s.mid(start, comma - start);
        start = comma + 2; // the comma and the blank after it
    }
}

// Comparing the length first puts "2" before "10", which plain text order would reverse.
bool labelLess(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

void SortCommaLists(QString& Labels, QString& Ids) {
    QStringList labels = splitItems(Labels);
    QStringList ids = splitItems(Ids);
    // Lists of different length cannot be paired. With a single identifier, which includes an
    // empty identifier text, the labels are sorted alone; otherwise both lists stay as they were.
    if (labels.size() != ids.size()) {
        if (ids.size() == 1) {
            std::stable_sort(labels.begin(), labels.end(), labelLess);
            Labels = labels.join(u", ");
        }
        return;
    }
    std::vector<int> order(std::size_t(labels.size()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes instead of the texts so that one order serves both lists: labels "10, 2" with
    // ids "a, b" become "2, 10" and "b, a". Equal labels keep their arrival order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return labelLess(labels[a], labels[b]); });
    QStringList sortedLabels, sortedIds;
    for (int i : order) {
        sortedLabels << labels[i];
        sortedIds << ids[i];
    }
    Labels = sortedLabels.join(u", ");
    Ids = sortedIds.join(u", ");
}

// The header row exists, blank, from the start: writeHeader writes into it, and the numbering and
// the searches count on index 0 being taken.
CutList::CutList() : rows_(1) {}

void CutList::writeHeader() {
    Row& h = rows_[0];
    h[ColNumber] = QStringLiteral("№");
    h[ColArticle] = QStringLiteral("Артикул");
    h[ColType] = QStringLiteral("Тип");
    h[ColMark] = QStringLiteral(" ");
    h[ColLength] = QStringLiteral("Длина");
    h[ColAngle1] = QStringLiteral("Уг1");
    h[ColAngle2] = QStringLiteral("Уг2");
    h[ColQuantity] = QStringLiteral("К-во");
}

QString CutList::formatPiece(double v) const {
    return FormatTrimmed(v, 1, separator);
}

QString CutList::formatTotal(double v) const {
    return FormatTrimmed(v, 3, separator);
}

void CutList::AddToSg1(const QString& Article, const QString& Mark, double Length, double Angle1,
                       double Angle2, double Quantity, const QString& IdsIn, const QString& LabelsIn,
                       const QString& Flag) {
    const QString Ids = productionFlag ? IdsIn : QString();
    const QString Labels = productionFlag ? LabelsIn : QString();
    // Comes before any row is touched, so a handler that throws leaves the table unchanged.
    if (Article.isEmpty() && onEmptyArticle)
        onEmptyArticle(QString::fromUtf16(kEmptyArticleMessage));
    // The sign moves from the quantity to the length, which keeps their product: -2 pieces of 1500
    // become 2 of -1500. Such a piece gets its own row, as "-1500" does not match "1500".
    if (Quantity < 0) {
        Quantity = -Quantity;
        Length = -Length;
    }
    const QString len = formatPiece(Length);
    const QString a1 = formatPiece(Angle1);
    const QString a2 = formatPiece(Angle2);
    for (int r = rowCount() - 1; r >= 1; --r) {
        Row& row = rows_[std::size_t(r)];
        // Lengths and angles match as one-decimal texts, so 1200.01 and 1200.04 are both "1200"
        // and share a row. Flag is not compared; the row keeps the one it was created with.
        if (row[ColArticle] == Article && row[ColMark] == Mark && row[ColLength] == len &&
            row[ColAngle1] == a1 && row[ColAngle2] == a2) {
            const double q = text::parseNumber(row[ColQuantity]).value_or(0);
            row[ColQuantity] = formatPiece(q + Quantity);
            if (!Ids.isEmpty())
                row[ColIds] += QStringLiteral(", ") + Ids;
            if (!Labels.isEmpty())
                row[ColLabels] += QStringLiteral(", ") + Labels;
            SortCommaLists(row[ColLabels], row[ColIds]);
            return;
        }
    }
    Row row;
    // Read before the row is appended, so the number equals the row's index and the first piece
    // after the header is 1.
    row[ColNumber] = IntegerText(rowCount());
    row[ColArticle] = Article;
    row[ColMark] = Mark;
    row[ColLength] = len;
    row[ColAngle1] = a1;
    row[ColAngle2] = a2;
    row[ColQuantity] = formatPiece(Quantity);
    row[ColIds] = Ids;
    row[ColLabels] = Labels;
    row[ColFlag] = Flag;
    rows_.push_back(std::move(row));
}

void CutList::AddtoSg1N(const QString& Name, const QString& Mark, double Length, double Angle1, double Angle2,
                        double Quantity) {
    if (Quantity < 0) {
        Quantity = -Quantity;
        Length = -Length;
    }
    // Pieces of one length share a row; another length gets a row of its own. Summed into one
    // row of length 1 the shop read the total millimetres of a reinforcement as its piece count;
    // the total length of the name stands in the group's "Итог".
    for (int r = rowCount() - 1; r >= 1; --r) {
        Row& row = rows_[std::size_t(r)];
        // Name and length text alone decide; the mark and angles of a later piece are dropped in
        // favour of the row's own.
        if (row[ColArticle] != Name || row[ColLength] != formatTotal(Length))
            continue;
        row[ColQuantity] = formatTotal(Quantity + text::parseNumber(row[ColQuantity]).value_or(0));
        return;
    }
    Row row;
    row[ColNumber] = IntegerText(rowCount());
    row[ColArticle] = Name;
    row[ColMark] = Mark;
    row[ColLength] = formatTotal(Length);
    row[ColAngle1] = formatTotal(Angle1);
    row[ColAngle2] = formatTotal(Angle2);
    row[ColQuantity] = formatTotal(Quantity);
    rows_.push_back(std::move(row));
}

} // namespace calc
