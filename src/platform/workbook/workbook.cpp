/*
 * Keeps a sheet's cells by row and column, turns references and formulas between notations, shows
 * values as text and works formulas out. Writing a value or formula goes through cellForEdit,
 * which marks the sheet edited; a formula is out of date while its calculatedAt differs from the
 * sheet's count of edits. calculate lists such formulas and hands them to one Evaluator, which
 * goes into the cells a formula refers to as it reads it. Workbook owns the sheets and finds them
 * by name through an index that is dropped when a sheet is deleted and built again on the next
 * lookup.
 */
#include "workbook.h"

#include "platform/text/formatpatterns.h"
#include "platform/text/text.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace workbook {

namespace {

// "A" .. "Z", "AA" … put at the end of `out` in one go.
void appendColumnLetters(QString& out, int col) {
    char16_t letters[8]; // 26^7 is past the largest int
    int n = 0;
    // The letters have no zero digit, hence the minus one in both steps: 28 gives B (27 % 26 = 1),
    // then 27 / 26 = 1 gives A, turned round to "AB". A column below 1 adds nothing.
    while (col > 0) {
        letters[n++] = char16_t(u'A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    std::reverse(letters, letters + n);
    out.append(reinterpret_cast<const QChar*>(letters), n);
}

// A row number from 1, as QString::number writes it.
void appendRowNumber(QString& out, int row) {
    char16_t digits[12];
    int n = 0;
    // The test for n == 0 lets the loop run once for 0, which would otherwise give no digit.
    for (unsigned r = unsigned(row); n == 0 || r > 0; r /= 10)
        digits[n++] = char16_t(u'0' + r % 10);
    std::reverse(digits, digits + n);
    out.append(reinterpret_cast<const QChar*>(digits), n);
}

} // namespace

QString columnLetters(int col) {
    QString s;
    appendColumnLetters(s, col);
    return s;
}

QString cellName(int row, int col) {
    return columnLetters(col) + QString::number(row);
}

std::optional<CellRef> parseCellName(QStringView name) {
    // "$"? 1 to 3 letters, "$"? 1 to 7 digits, the row from 1; blanks around it are let pass.
    name = name.trimmed();
    // The "$" marks are passed over and not reported, and small letters count as capitals:
    // "$ab$12" gives row 12 and column 1 * 26 + 2 = 28. The answer may lie past the end of the
    // sheet, as for ZZZ9999999, so a caller that needs a real cell checks the limits itself.
    const qsizetype n = name.size();
    qsizetype i = 0;
    if (i < n && name[i] == u'$')
        ++i;
    int col = 0, letters = 0;
    for (; i < n; ++i, ++letters) {
        char16_t c = name[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c - u'A' + 1);
    }
    if (letters < 1 || letters > 3)
        return std::nullopt;
    if (i < n && name[i] == u'$')
        ++i;
    int row = 0, digits = 0;
    for (; i < n; ++i, ++digits) {
        // An eighth digit refuses the name, so the row is at most 9999999 and fits an int. Another
        // character after the digits refuses it too.
        const char16_t c = name[i].unicode();
        if (c < u'0' || c > u'9' || digits == 7)
            return std::nullopt;
        row = row * 10 + (c - u'0');
    }
    if (digits < 1 || row < 1)
        return std::nullopt;
    return CellRef{row, col};
}

namespace {

// An R1C1 formula taken apart once: the texts between its references, and for each reference how
// its row and column are got from the cell's (the cell's own, the cell's moved by an offset, or
// fixed). Scripts give one formula to many cells; each only puts its own numbers in.
struct R1C1Formula {
    struct Part {
        enum Kind { Own, Moved, Fixed };
        Kind kind = Own;
        int number = 0; // the offset, or the fixed row or column
        // Reads what the pattern caught for one half of a reference: nothing is the cell's own row
        // or column, "[-2]" an offset of -2, and "5" the fixed number 5.
        static Part of(const QString& text) {
            if (text.isEmpty())
                return {};
            if (text.startsWith(u'['))
                return {Moved, text.mid(1, text.size() - 2).toInt()};
            return {Fixed, text.toInt()};
        }
        int at(int base) const { return kind == Own ? base : kind == Moved ? base + number : number; }
    };
    struct Piece {
        QString before; // the text up to the reference
        Part row, col;
    };
    std::vector<Piece> refs;
    QString tail; // after the last reference
    qsizetype textLength = 0; // of the texts around the references

    explicit R1C1Formula(const QString& formula) {
        // A range needs no rule of its own: R1C1:R2C2 is two references with ":" as the text
        // between them. The checks on both sides keep the pattern out of longer names and of names
        // followed by "(".
        static const QRegularExpression ref(
            QStringLiteral("(?<![A-Za-z0-9_.])R(\\[-?\\d+\\]|\\d+)?C(\\[-?\\d+\\]|\\d+)?(?![A-Za-z0-9_(])"));
        // Texts in quotes stay as they are.
        const QStringList pieces = formula.split(u'"');
        QString text;
        // The quote that split() took out is put back before each piece but the first. `text` runs
        // on across the pieces, so a quoted text ends up in the `before` of the next reference or
        // in the tail.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                text += u'"';
            if (i % 2 == 1) {
                text += pieces[i];
                continue;
            }
            const QString& s = pieces[i];
            qsizetype pos = 0;
            auto it = ref.globalMatch(s);
            while (it.hasNext()) {
                const auto m = it.next();
                text += s.mid(pos, m.capturedStart() - pos);
                refs.push_back({text, Part::of(m.captured(1)), Part::of(m.captured(2))});
                text.clear();
                pos = m.capturedEnd();
            }
            text += s.mid(pos);
        }
        tail = text;
        textLength = tail.size();
        for (const Piece& p : refs)
            textLength += p.before.size();
    }

    QString at(int row, int col) const {
        QString out;
        out.reserve(textLength + qsizetype(refs.size()) * 16); // "$" letters "$" digits at most
        for (const Piece& p : refs) {
            out += p.before;
            // In cell C5 (row 5, column 3) "R[-1]C2" gives row 4 by offset and column 2 fixed,
            // written as $B4. An offset that leads above row 1 or left of column A puts #REF! in
            // the reference's place.
            const int r = p.row.at(row);
            const int c = p.col.at(col);
            // R2C2 is a fixed cell: "$B$2", so that copies and moved rows keep pointing at it.
            if (r >= 1 && c >= 1) {
                if (p.col.kind == Part::Fixed)
                    out += u'$';
                appendColumnLetters(out, c);
                if (p.row.kind == Part::Fixed)
                    out += u'$';
                appendRowNumber(out, r);
            } else {
                out += QStringLiteral("#REF!");
            }
        }
        out += tail;
        return out;
    }
};

} // namespace

QString r1c1ToA1(const QString& formula, int row, int col) {
    // The formulas taken apart lately, per thread; a few dozen distinct ones fill a workbook.
    static constexpr std::size_t Kept = 256;
    thread_local std::unordered_map<QString, R1C1Formula> kept;
    auto it = kept.find(formula);
    if (it == kept.end()) {
        // The key is the formula's text alone, since the form taken apart does not depend on the
        // cell. A full store is emptied at once, with no record of which entry is oldest.
        if (kept.size() >= Kept)
            kept.clear();
        it = kept.emplace(formula, R1C1Formula(formula)).first;
    }
    return it->second.at(row, col);
}

// --- Sheet -------------------------------------------------------------------------------------

void Sheet::setValue(int row, int col, const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        // A text that begins with "=" is a formula, but "=" by itself stays a text.
        if (s.startsWith(u'=') && s.size() > 1) {
            setFormula(row, col, s);
            return;
        }
        // A leading apostrophe asks for plain text and is not kept: "'=A1" is stored as the text
        // "=A1" and not as a formula.
        if (s.startsWith(u'\'')) {
            Cell& c = cellForEdit(row, col);
            c.formula.clear();
            c.value = s.mid(1);
            return;
        }
    }
    Cell& c = cellForEdit(row, col);
    c.formula.clear();
    // The number types listed are held as double, so the rest of the code meets only Double, Bool,
    // text and empty values from here. Other types go in as their text. A null or invalid value
    // empties the cell but leaves it in the map with its format.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        c.value = value.toDouble();
        break;
    case QMetaType::Bool:
        c.value = value.toBool();
        break;
    default:
        c.value = value.isValid() && !value.isNull() ? QVariant(value.toString()) : QVariant();
    }
}

void Sheet::setFormula(int row, int col, const QString& formulaA1) {
    Cell& c = cellForEdit(row, col);
    // The "=" is not stored, as the parser starts right at the expression. The value stays empty
    // until the formula is worked out.
    c.formula = formulaA1.startsWith(u'=') ? formulaA1.mid(1) : formulaA1;
    c.value = QVariant();
}

void Sheet::setFormulaR1C1(int row, int col, const QString& formulaR1C1) {
    setFormula(row, col, r1c1ToA1(formulaR1C1, row, col));
}

void Sheet::clearCell(int row, int col) {
    edited();
    cells_.erase(CellRef{row, col});
}

const Cell* Sheet::cell(int row, int col) const {
    // Null where the map holds no cell. The pointer stays good while other cells are added, as
    // std::map does not move its nodes, and ends when this cell is erased.
    const auto it = cells_.find(CellRef{row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

Cell& Sheet::cellForEdit(int row, int col) {
    // Thrown before edited(), so a refused cell does not put the formulas out of date.
    if (row < 1 || col < 1 || row > MaxRow || col > MaxColumn)
        throw EWorkbookError(QStringLiteral("Ячейка вне листа: строка %1, столбец %2").arg(row).arg(col));
    // Whatever the caller changes may be an input of a formula: they are all to be worked out again.
    edited();
    // Scripts fill a sheet row after row: a cell after the last one goes at the end straight away.
    const CellRef at{row, col};
    // With the hint at the end such an insertion needs no search. A cell that exists or comes
    // earlier takes the ordinary lookup below, which also creates a missing one.
    if (cells_.empty() || cells_.rbegin()->first < at)
        return cells_
            .emplace_hint(cells_.end(), std::piecewise_construct, std::forward_as_tuple(at),
                          std::forward_as_tuple())
            ->second;
    return cells_[at];
}

QVariant Sheet::value(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->value : QVariant();
}

namespace {

QString textOf(const QVariant& v) {
    // The plain text of a value, without the cell's number format. An empty value gives an empty
    // text.
    if (v.typeId() == QMetaType::Double)
        return text::formatNumber(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return v.toString();
}

} // namespace

QString Sheet::text(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? textOf(c->value) : QString();
}

QString Sheet::displayText(int row, int col, QChar decimalPoint, QChar groupSeparator) const {
    const QVariant v = value(row, col);
    if (v.typeId() != QMetaType::Double)
        return text(row, col);
    const double x = v.toDouble();
    const Cell* c = cell(row, col);
    const QString nf = c ? c->format.numberFormat : QString();
    // formatCellNumber answers null for a format it does not handle, General among them, and the
    // number then falls through to the plain display below.
    if (!nf.isEmpty() && std::isfinite(x))
        if (const auto shown = formatCellNumber(x, nf, decimalPoint, groupSeparator))
            return *shown;
    if (x == 0 || !std::isfinite(x))
        return text::formatNumber(x, -1, decimalPoint);
    // Keeps ten significant digits: 1234.5678912 has magnitude 3, so 6 decimals, and shows
    // 1234.567891, while 1/3 has magnitude -1 and gets ten decimals. Above ten digits the whole
    // part is still shown in full, as decimals stops at 0. Zero and infinities are dealt with
    // above, since their logarithm is not finite.
    const int magnitude = int(std::floor(std::log10(std::fabs(x))));
    const int decimals = std::clamp(9 - magnitude, 0, 15);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::nearbyint(x * scale) / scale;
    // A tiny negative number rounds to -0.0, which the test replaces by plain 0.
    return text::formatNumber(rounded == 0 ? 0.0 : rounded, -1, decimalPoint);
}

namespace {

// One section of a number format taken apart: what is shown as it is, and the placeholders.
struct FormatPiece {
    bool literal = true;
    QString text; // the literal, or the placeholder's letters ("0", "#", ".", ",", "%", "yyyy", "mm" …)
};

std::vector<FormatPiece> formatPieces(const QString& f) {
    std::vector<FormatPiece> out;
    // Neighbouring literals are joined into one piece, so a new piece starts only where a
    // placeholder has come between.
    auto literal = [&](const QString& t) {
        if (!out.empty() && out.back().literal)
            out.back().text += t;
        else
            out.push_back({true, t});
    };
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar ch = f[i];
        const QChar lc = ch.toLower();
        if (ch == u'"') {
            // A quote that is not closed takes the rest of the format, and i is put at the end to
            // stop the loop.
            const qsizetype end = f.indexOf(u'"', i + 1);
            literal(f.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? f.size() : end;
        } else if (ch == u'\\' && i + 1 < f.size()) {
            literal(QString(f[++i]));
        } else if (ch == u'_' && i + 1 < f.size()) { // room for a character: a blank
            literal(QStringLiteral(" "));
            ++i;
        } else if (ch == u'*' && i + 1 < f.size()) { // fill: nothing in a text
            ++i;
        } else if (ch == u'[') { // [Red], [$-419]: colours and locales, not shown
            const qsizetype end = f.indexOf(u']', i + 1);
            i = end < 0 ? f.size() : end;
        } else if (QStringLiteral("0#?.,%").contains(ch)) {
            // Each of these signs is a piece by itself, so "#,##0.00" gives eight pieces, while a
            // run of date letters below becomes a single one such as "yyyy".
            out.push_back({false, QString(ch == u'?' ? QChar(u'#') : ch)});
        } else if (QStringLiteral("dmyhs").contains(lc)) {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toLower() == lc)
                ++n;
            out.push_back({false, QString(n, lc)});
            // The loop's own ++i steps over the last letter of the run.
            i += n - 1;
        } else {
            literal(QString(ch));
        }
    }
    return out;
}

// |value| with `decimals` places ("1234.50"), rounded half away from zero from its fifteen
// significant digits, as the spreadsheet keeps numbers: 1.005 shows 1.01, not 1.00 as the
// binary 1.00499… would.
QString fixedDigits(double value, int decimals) {
    const text::DecimalDigits d = text::decimalDigits(value, std::clamp(decimals, 0, 30));
    return decimals > 0 ? d.integer + u'.' + d.fraction : d.integer;
}

QString dateText(double value, const std::vector<FormatPiece>& pieces) {
    static const char* const shortMonths[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                              "июл", "авг", "сен", "окт", "ноя", "дек"};
    static const char* const longMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                             "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Sunday comes first because QDate numbers the days from Monday 1 to Sunday 7, and the % 7
    // turns that 7 into 0.
    static const char* const shortDays[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    static const char* const longDays[] = {"воскресенье", "понедельник", "вторник", "среда",
                                           "четверг",     "пятница",     "суббота"};
    const double days = std::floor(value);
    // Day 0 is 30 December 1899, so 45000 is 15 March 2023. Counted this way the numbers agree
    // with the spreadsheet's from 1 March 1900 on, after the 29 February 1900 that its calendar
    // has and the real one has not.
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    // The part after the point is the share of the day gone by: 0.75 is 64800000 ms, or 18:00.
    long long ms = std::llround((value - days) * 86400000.0);
    ms = std::clamp<long long>(ms, 0, 86399999);
    const long long seconds = (ms + 500) / 1000; // shown to the second, rounded
    const int hour = int(std::min<long long>(seconds / 3600, 23));
    const int minute = int(seconds / 60 % 60);
    const int second = int(seconds % 60);
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    QString out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const FormatPiece& p = pieces[k];
        if (p.literal) {
            out += p.text;
            continue;
        }
        const QChar kind = p.text[0];
        const qsizetype n = p.text.size();
        // "m" right after hours or right before seconds is minutes.
        bool minutes = false;
        // The nearest placeholder on the left is tried first, then the nearest on the right. In
        // "hh:mm" the left one is hours, in "mm:ss" the right one is seconds, and in "dd.mm.yyyy"
        // both neighbours are "." pieces, so "mm" is the month. Three letters or more always name
        // a month.
        if (kind == u'm' && n <= 2) {
            for (std::size_t j = k; j-- > 0;)
                if (!pieces[j].literal) {
                    minutes = pieces[j].text[0] == u'h';
                    break;
                }
            for (std::size_t j = k + 1; !minutes && j < pieces.size(); ++j)
                if (!pieces[j].literal) {
                    minutes = pieces[j].text[0] == u's';
                    break;
                }
        }
        // One or two letters give the last two digits of the year, more give the whole of it: 2023
        // shows as 23 under "yy".
        if (kind == u'y')
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
        else if (kind == u'd')
            out += n == 1   ? QString::number(d.day())
                   : n == 2 ? two(d.day())
                   : n == 3 ? QString::fromUtf8(shortDays[d.dayOfWeek() % 7])
                            : QString::fromUtf8(longDays[d.dayOfWeek() % 7]);
        else if (kind == u'm' && minutes)
            out += n == 1 ? QString::number(minute) : two(minute);
        else if (kind == u'm')
            out += n == 1   ? QString::number(d.month())
                   : n == 2 ? two(d.month())
                   : n == 3 ? QString::fromUtf8(shortMonths[d.month() - 1])
                            : QString::fromUtf8(longMonths[d.month() - 1]);
        else if (kind == u'h')
            out += n == 1 ? QString::number(hour) : two(hour);
        else if (kind == u's')
            out += n == 1 ? QString::number(second) : two(second);
        else
            out += p.text; // a number's placeholder inside a date format
    }
    return out;
}

} // namespace

std::optional<QString> formatCellNumber(double value, const QString& numberFormat, QChar decimalPoint,
                                        QChar groupSeparator) {
    // Null means the format is not handled and the caller shows the number its own way. An empty
    // text is a real answer: zero under "0;-0;" has an empty third section and shows nothing.
    if (!std::isfinite(value))
        return std::nullopt;
    // Sections: positive;negative;zero (quoted ";" stays in its section).
    QStringList sections;
    {
        // The quotes stay in the section, since formatPieces needs them to tell literals from
        // placeholders.
        QString cur;
        bool quoted = false;
        for (const QChar ch : numberFormat) {
            if (ch == u'"')
                quoted = !quoted;
            if (ch == u';' && !quoted) {
                sections << cur;
                cur.clear();
            } else {
                cur += ch;
            }
        }
        sections << cur;
    }
    QString section = sections[0];
    bool signInFormat = false;
    // The second section brings its own sign, so the value is made positive: -5 under "0;(0)"
    // shows (5). With a single section the minus is put in further down.
    if (value < 0 && sections.size() > 1) {
        section = sections[1];
        signInFormat = true;
        value = -value;
    } else if (value == 0 && sections.size() > 2) {
        section = sections[2];
    }
    if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || section == u"@" ||
        section.contains(QLatin1String("E+"), Qt::CaseInsensitive) ||
        section.contains(QLatin1String("E-"), Qt::CaseInsensitive))
        return std::nullopt;
    const std::vector<FormatPiece> pieces = formatPieces(section);
    bool date = false;
    bool digits = false;
    for (const FormatPiece& p : pieces) {
        if (p.literal)
            continue;
        // One date or time letter outside the literals makes the whole section a date, and
        // dateText then writes its "." and "," as they stand. A negative number has no date here
        // and goes back to the caller.
        date = date || QStringLiteral("dmyhs").contains(p.text[0]);
        digits = digits || p.text == u"0" || p.text == u"#";
    }
    if (date)
        return value < 0 ? std::nullopt : std::optional<QString>(dateText(value, pieces));
    if (!digits) { // a section of text alone ("-" for zero) shows that text
        QString out;
        for (const FormatPiece& p : pieces)
            out += p.text;
        return out;
    }

    // The number's layout: digits before the point (those of "0" always shown), after it, grouping,
    // percent; literals before the first placeholder and after the last stay where they are.
    int decimals = 0;
    int requiredInteger = 0;
    int percents = 0;
    bool afterPoint = false;
    bool grouping = false;
    // `first` is the piece where the finished number will be put: the first placeholder other than
    // "%".
    std::size_t first = pieces.size();
    // In "#,##0.00" this finds grouping, one required digit and two decimals. With a blank and a
    // comma as the caller's separators, 1234.5 then becomes "1234.50" and shows as 1 234,50.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const FormatPiece& p = pieces[k];
        if (p.literal)
            continue;
        if (p.text == u"%") {
            ++percents;
            continue;
        }
        first = std::min(first, k);
        if (p.text == u".")
            afterPoint = true;
        else if (p.text == u"," && !afterPoint)
            grouping = true;
        else if (afterPoint && (p.text == u"0" || p.text == u"#"))
            ++decimals;
        else if (p.text == u"0")
            ++requiredInteger;
    }
    // A "," right before the point or the end scales by a thousand; rare in the program's
    // workbooks, it is shown as grouping.
    const double x = value * std::pow(100.0, percents);
    const QString number = fixedDigits(x, decimals);
    QString integer = number.section(u'.', 0, 0);
    const QString fraction = number.section(u'.', 1);
    // With no "0" before the point a lone zero is left out, so 0.5 under "#.00" shows .50. In the
    // other direction 7 under "000" is filled up to 007.
    if (integer == u"0" && requiredInteger == 0)
        integer.clear();
    if (integer.size() < requiredInteger)
        integer = integer.rightJustified(requiredInteger, u'0');
    if (grouping) {
        QString grouped;
        for (qsizetype i = 0; i < integer.size(); ++i) {
            // A separator goes in where the number of digits still to come divides by three: in
            // 1234567 before the 2 and before the 5.
            if (i > 0 && (integer.size() - i) % 3 == 0)
                grouped += groupSeparator;
            grouped += integer[i];
        }
        integer = grouped;
    }
    QString shownNumber = integer;
    if (decimals > 0)
        shownNumber += decimalPoint + fraction;
    else if (afterPoint)
        shownNumber += decimalPoint;
    // Looks at the rounded digits and not at x, so -0.001 under "0.00" shows 0.00 without a minus.
    const bool zero = !number.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (x < 0 && !signInFormat && !zero)
        shownNumber.prepend(u'-');
    QString out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const FormatPiece& p = pieces[k];
        if (p.literal || p.text == u"%")
            out += p.literal ? p.text : QStringLiteral("%");
        else if (k == first) // the other placeholders are part of the number already
            out += shownNumber;
    }
    return out;
}

int Sheet::lastRow() const {
    return cells_.empty() ? 0 : cells_.rbegin()->first.row; // the cells go by rows
}

int Sheet::lastColumn() const {
    // The map is ordered by rows first, so the last column is found only by going over the cells
    // one by one. Cells without a value count as well.
    int col = 0;
    for (const auto& [ref, c] : cells_)
        col = std::max(col, ref.col);
    return col;
}

void Sheet::merge(const Range& r) {
    // The corners may come in either order and are stored sorted, which deleteCells relies on when
    // it takes first as the low end. A single cell is turned away before an older merge could be
    // removed for it.
    Range n{{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)},
            {std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}};
    if (n.first == n.last)
        return;
    // A merge that overlaps an older one replaces it, as the spreadsheet would.
    std::erase_if(merges_, [&](const Range& m) {
        return !(m.last.row < n.first.row || m.first.row > n.last.row || m.last.col < n.first.col ||
                 m.first.col > n.last.col);
    });
    merges_.push_back(n);
}

std::optional<double> Sheet::columnWidth(int col) const {
    const auto it = widths_.find(col);
    if (it == widths_.end())
        return std::nullopt;
    return it->second;
}

int Sheet::columnPixels(int col) const {
    if (columnHidden(col))
        return 0;
    const double w = columnWidth(col).value_or(DefaultColumnWidth);
    // The two formulas meet at width 1, where both give 12 pixels. A width of 8.43 gives 59 + 5 =
    // 64.
    return w < 1 ? int(w * 12 + 0.5) : int(w * 7 + 0.5) + 5;
}

int Sheet::rowPixels(int row) const {
    if (rowHidden(row))
        return 0;
    // Points to pixels at 96 to the inch, rounded: a height of 15 gives 20.
    return int(rowHeight(row).value_or(DefaultRowHeight) * 4 / 3 + 0.5);
}

void Sheet::autoFitColumns(int firstCol, int lastCol) {
    std::map<int, double> widest;
    for (const auto& [ref, c] : cells_) {
        if (ref.col < firstCol || ref.col > lastCol)
            continue;
        // A text merged across several columns says nothing about the width of one of them, so it
        // is passed over. A merge within one column still counts.
        bool merged = false;
        for (const Range& m : merges_)
            merged = merged || (ref.row >= m.first.row && ref.row <= m.last.row && ref.col >= m.first.col &&
                                ref.col <= m.last.col && m.first.col != m.last.col);
        if (merged)
            continue;
        double chars = 0;
        const QString shown = textOf(c.value);
        // Finds the longest line of the text. An empty text goes through once with length 0, and
        // `from` ends one past the size, which stops the loop.
        for (qsizetype from = 0; from <= shown.size();) {
            qsizetype end = shown.indexOf(u'\n', from);
            if (end < 0)
                end = shown.size();
            chars = std::max<double>(chars, double(end - from));
            from = end + 1;
        }
        // Ten characters in bold at size 10 give 10 * 10 / 10 * 1.1 + 1.5 = 12.5.
        const double width = chars * c.format.font.size / 10.0 * (c.format.font.bold ? 1.1 : 1.0) + 1.5;
        widest[ref.col] = std::max(widest[ref.col], width);
    }
    // Fitted widths are held between 3 and 255. Columns where no cell was measured keep what they
    // had.
    for (const auto& [col, w] : widest)
        widths_[col] = std::min(255.0, std::max(w, 3.0));
}

void Sheet::setColumnHidden(int col, bool hidden) {
    // The width itself stays in widths_, so a column shown again has it back.
    if (hidden)
        hidden_.insert(col);
    else
        hidden_.erase(col);
}

std::optional<double> Sheet::rowHeight(int row) const {
    const auto it = heights_.find(row);
    if (it == heights_.end())
        return std::nullopt;
    return it->second;
}

void Sheet::setRowHidden(int row, bool hidden) {
    if (hidden)
        hiddenRows_.insert(row);
    else
        hiddenRows_.erase(row);
}

// --- Workbook ----------------------------------------------------------------------------------

Workbook Workbook::withDefaultSheets(int count) {
    Workbook wb;
    for (int i = 0; i < count; ++i)
        wb.addSheet();
    return wb;
}

Sheet& Workbook::sheet(int index) {
    // Sheets are numbered from 1. Several methods call this for the check alone, so that they
    // throw before changing the book.
    if (index < 1 || index > sheetCount())
        throw EWorkbookError(QStringLiteral("В книге нет листа %1").arg(index));
    return *sheets_[std::size_t(index - 1)];
}

const Sheet& Workbook::sheet(int index) const {
    return const_cast<Workbook*>(this)->sheet(index);
}

void Workbook::indexSheetNames() {
    // The keys are case-folded, so "Data" and "DATA" are one name. The map holds plain pointers to
    // the sheets, which stay good when the vector grows but not when a sheet is deleted.
    byName_.clear();
    // The first of two sheets of one name (a damaged file may hold them) is the one found.
    for (auto& s : sheets_)
        byName_.emplace(s->name().toCaseFolded(), s.get());
    indexed_ = true;
    freeFrom_ = 1;
}

Sheet* Workbook::findSheet(const QString& name) {
    if (!indexed_)
        indexSheetNames();
    ++nameLookups_;
    const auto it = byName_.find(name.toCaseFolded());
    return it == byName_.end() ? nullptr : it->second;
}

QString Workbook::freeSheetName() {
    // The index is built before the loop reads freeFrom_, because building it sets freeFrom_ back
    // to 1.
    if (!indexed_)
        indexSheetNames();
    // Going on from the last number given out spares trying the taken names again when many sheets
    // are added in a row.
    for (int n = freeFrom_;; ++n) {
        const QString name = QStringLiteral("Лист%1").arg(n);
        if (!findSheet(name)) {
            freeFrom_ = n + 1; // this one is about to be taken
            return name;
        }
    }
}

bool Workbook::validSheetName(const QString& name) {
    static const QRegularExpression bad(QStringLiteral("[\\[\\]:*?/\\\\]"));
    // An apostrophe is refused only at the ends of the name; inside it is allowed. The length must
    // be 1 to 31.
    return !name.isEmpty() && name.size() <= 31 && !name.contains(bad) && !name.startsWith(u'\'') &&
           !name.endsWith(u'\'');
}

Sheet& Workbook::addSheet(const QString& name) {
    // A name that is taken or not allowed is no error: the sheet gets a free one, so a caller who
    // needs the name has to read it from the sheet. The returned reference stays good when more
    // sheets are added, since each sheet is allocated by itself.
    const QString n = validSheetName(name) && !findSheet(name) ? name : freeSheetName();
    sheets_.push_back(std::make_unique<Sheet>(n));
    if (indexed_)
        byName_.emplace(n.toCaseFolded(), sheets_.back().get());
    return *sheets_.back();
}

void Workbook::deleteSheet(int index) {
    sheet(index);
    if (sheetCount() == 1)
        throw EWorkbookError(QStringLiteral("Нельзя удалить единственный лист книги"));
    sheets_.erase(sheets_.begin() + (index - 1));
    // The index still points to the sheet just destroyed, so it must be built again before its
    // next use.
    indexed_ = false;
    active_ = std::min(active_, sheetCount());
}

bool Workbook::renameSheet(int index, const QString& name) {
    Sheet& s = sheet(index);
    if (!validSheetName(name))
        return false;
    const Sheet* other = findSheet(name);
    // findSheet may find this very sheet, when only the case of its name changes, and that is
    // allowed.
    if (other && other != &s)
        return false;
    // Has to run while name_ still holds the old name. The entry is removed only if it is this
    // sheet's own: with two sheets of one name it may belong to the other.
    if (const auto it = byName_.find(s.name_.toCaseFolded()); it != byName_.end() && it->second == &s)
        byName_.erase(it);
    s.name_ = name;
    byName_.emplace(name.toCaseFolded(), &s);
    freeFrom_ = 1; // the old name may be a free "ЛистN" now
    return true;
}

void Workbook::setActiveSheet(int index) {
    sheet(index);
    active_ = index;
}

// --- Formula evaluation ------------------------------------------------------------------------

double roundDigits(double x, int digits, Rounding how) {
    // The work is done on the size of x and the sign comes back at the end, so -2.5 to 0 digits is
    // -3. Negative digits round before the point: 1234 to -2 digits has scale 0.01 and t 12.34,
    // and comes out as 1200.
    const double scale = std::pow(10.0, static_cast<double>(digits));
    // The small margin takes a typed 2.675, held as 2.67499…, as the 2.675 the user sees.
    const double t = std::fabs(x) * scale;
    // For 2.675 to 2 digits t is just under 267.5; the margin lifts t + 0.5 past 268 and the
    // result is 2.68. Rounding up takes the margin away instead, so a t a hair above a whole
    // number does not go on to the next one.
    const double r = how == Rounding::Half ? std::floor(t + 0.5 + 1e-9)
                     : how == Rounding::Up ? std::ceil(t - 1e-9)
                                           : std::floor(t + 1e-9);
    // Zero is returned as it is, since copysign would make it -0.0 for a negative x.
    return r == 0 ? 0.0 : std::copysign(r / scale, x);
}

namespace {

// Thrown when a formula cannot be worked out, and caught in evaluateCell, where the cell gets
// "#VALUE!". It carries no reason.
struct EvalError {};

// The filled cells of r in the sheet's order, without walking the empty part of a large range.
template <class Visit> void eachCellIn(const std::map<CellRef, Cell>& cells, const Range& r, Visit visit) {
    const int firstRow = std::min(r.first.row, r.last.row), lastRow = std::max(r.first.row, r.last.row);
    const int firstCol = std::min(r.first.col, r.last.col), lastCol = std::max(r.first.col, r.last.col);
    auto it = cells.lower_bound(CellRef{firstRow, firstCol});
    while (it != cells.end() && it->first.row <= lastRow) {
        const CellRef at = it->first;
        // The map runs row by row, so cells left and right of the range lie between the wanted
        // ones. The search jumps over them to the range's first column, in this row or the next:
        // for B2:C9 a cell at E2 leads to B3 or the first filled cell after it.
        if (at.col < firstCol) {
            it = cells.lower_bound(CellRef{at.row, firstCol});
        } else if (at.col > lastCol) {
            it = cells.lower_bound(CellRef{at.row + 1, firstCol});
        } else {
            visit(at, it->second);
            ++it;
        }
    }
}

// The texts a formula that could not be worked out leaves; a total over such a cell is not a total.
bool errorText(const QVariant& v) {
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    return s == u"#VALUE!" || s == u"#REF!" || s == u"#DIV/0!" || s == u"#NAME?" || s == u"#N/A";
}

// Works out the formulas of one sheet, each cell once for the sheet's count of edits.
class Evaluator {
public:
    // followFormulas false: the cells a formula refers to give what they hold now.
    // Counts each formula worked out in `workedOut`.
    Evaluator(Sheet& s, long long stamp, long long& workedOut, bool followFormulas = true)
        : sheet_(s), stamp_(stamp), workedOut_(workedOut), follow_(followFormulas) {}

    QVariant evaluateCell(CellRef ref) {
        // The sheet is held as non-const, so writing through the pointer is allowed. The pointer
        // stays good during the recursion, which changes values but adds and removes no cells.
        Cell* c = const_cast<Cell*>(sheet_.cell(ref.row, ref.col));
        if (!c)
            return {};
        if (c->formula.isEmpty())
            return c->value;
        const bool root = busy_.empty();
        // When following, a stamp equal to the sheet's count means the value is current, which
        // keeps a shared input from being worked out twice. When not following, only the root, the
        // cell first asked for, goes on from here.
        if ((!follow_ && !root) || (follow_ && c->calculatedAt == stamp_))
            return c->value;
        // A cell met again while it is still being worked out is a circle. With A1 holding B1 and
        // B1 holding A1, the second visit to A1 throws inside B1, B1 becomes "#VALUE!", and A1
        // fails in turn on finding that text.
        if (busy_.contains(ref))
            throw EvalError{};
        busy_.insert(ref);
        QVariant result;
        try {
            Parser p{this, c->formula, 0};
            result = p.comparison();
            p.skipBlanks();
            // Text left over, as in "1 2" or after the first cell of a range written outside a
            // function, makes the formula fail.
            if (p.pos != p.text.size())
                throw EvalError{};
            if (!result.isValid()) // "=A1" of an empty cell shows 0, as in the spreadsheet
                result = 0.0;
        } catch (const EvalError&) {
            result = QStringLiteral("#VALUE!");
        }
        // Reached after a failure too, as it was caught above. A cell left in busy_ would later
        // look like a circle.
        busy_.erase(ref);
        ++workedOut_;
        c->value = result;
        // A value worked out without following may rest on old inputs, so it gets no new stamp,
        // and a cell that was out of date stays so for calculate().
        if (follow_)
            c->calculatedAt = stamp_;
        return result;
    }

private:
    static double number(const QVariant& v) {
        // Empty values and blank texts are 0, a text that reads as a number is taken as one, so
        // "12" + 1 is 13, and other texts make the formula fail.
        if (!v.isValid())
            return 0;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Bool)
            return v.toDouble();
        const QString s = v.toString();
        if (s.trimmed().isEmpty())
            return 0;
        const auto n = text::parseNumber(s);
        if (!n)
            throw EvalError{};
        return *n;
    }

    static bool truth(const QVariant& v) {
        // An empty value is false and a number is true unless it is 0. A text has to read TRUE or
        // FALSE, in either case of letters, or the formula fails.
        if (!v.isValid())
            return false;
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (v.typeId() == QMetaType::Double)
            return v.toDouble() != 0;
        const QString s = v.toString();
        if (s.compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            return false;
        throw EvalError{};
    }

    // The spreadsheet's order: numbers, then texts (case ignored), then logical values; an empty
    // cell is 0, "" or FALSE, whichever it meets.
    static int compare(QVariant a, QVariant b) {
        // Values of different kinds are settled by the kind alone, so the text "9" is greater than
        // the number 10. Two empty values both turn into 0 and are equal.
        auto kind = [](const QVariant& v) {
            return v.typeId() == QMetaType::Bool ? 2 : v.typeId() == QMetaType::QString ? 1 : 0;
        };
        auto emptyLike = [&](const QVariant& other) {
            const int k = kind(other);
            return k == 2 ? QVariant(false) : k == 1 ? QVariant(QString()) : QVariant(0.0);
        };
        if (!a.isValid())
            a = emptyLike(b);
        if (!b.isValid())
            b = emptyLike(a);
        const int ka = kind(a), kb = kind(b);
        if (ka != kb)
            return ka < kb ? -1 : 1;
        if (ka == 1)
            return a.toString().compare(b.toString(), Qt::CaseInsensitive);
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }

    struct Parser {
        // Works the formula out while reading it, with no tree in between. Each level handles one
        // group of operators and calls the next tighter one: comparison, expression for "&",
        // additive, term, power, unary, primary. They share pos, which stands after what has been
        // read.
        Evaluator* ev;
        QString text;
        qsizetype pos;

        void skipBlanks() {
            while (pos < text.size() && text[pos].isSpace())
                ++pos;
        }
        bool take(QChar c) {
            skipBlanks();
            if (pos < text.size() && text[pos] == c) {
                ++pos;
                return true;
            }
            return false;
        }
        bool takeSeparator() { return take(u';') || take(u','); }
        // Lowest of all: "=", "<>", "<", ">", "<=", ">=".
        QVariant comparison() {
            QVariant left = expression();
            for (;;) {
                skipBlanks();
                // Two characters are tried first, or "<=" would be read as "<" with a stray "="
                // behind it. Chains go from the left: 1<2<3 compares TRUE with 3 and gives FALSE,
                // as logical values come after numbers.
                const QStringView rest = QStringView(text).mid(pos, 2);
                QStringView op;
                if (rest == u"<>" || rest == u"<=" || rest == u">=")
                    op = rest;
                else if (!rest.isEmpty() && (rest[0] == u'=' || rest[0] == u'<' || rest[0] == u'>'))
                    op = rest.left(1);
                else
                    return left;
                pos += op.size();
                const int c = compare(left, expression());
                left = op == u"=" ? c == 0 : op == u"<>" ? c != 0 : op == u"<" ? c < 0 : op == u">" ? c > 0
                                         : op == u"<=" ? c <= 0 : c >= 0;
            }
        }
        QVariant expression() {
            QVariant left = additive();
            for (;;) {
                skipBlanks();
                if (take(u'&'))
                    left = toText(left) + toText(additive());
                else
                    return left;
            }
        }
        static QString toText(const QVariant& v) {
            if (v.typeId() == QMetaType::Double)
                return text::formatNumber(v.toDouble());
            if (v.typeId() == QMetaType::Bool)
                return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return v.toString();
        }
        QVariant additive() {
            QVariant left = term();
            for (;;) {
                if (take(u'+'))
                    left = number(left) + number(term());
                else if (take(u'-'))
                    left = number(left) - number(term());
                else
                    return left;
            }
        }
        QVariant term() {
            QVariant left = power();
            for (;;) {
                if (take(u'*'))
                    left = number(left) * number(power());
                else if (take(u'/')) {
                    // The divisor is worked out on its own first, so that 0 can make the formula
                    // fail before the division.
                    const double d = number(power());
                    if (d == 0)
                        throw EvalError{};
                    left = number(left) / d;
                } else
                    return left;
            }
        }
        // Left to right, as the spreadsheet reads 2^3^2: (2^3)^2 = 64.
        QVariant power() {
            // Both sides are read by unary(), so a minus binds tighter than "^": -2^2 is (-2)^2 =
            // 4, and 2^-1 is 0.5.
            QVariant base = unary();
            while (take(u'^'))
                base = std::pow(number(base), number(unary()));
            return base;
        }
        QVariant unary() {
            if (take(u'-'))
                return -number(unary());
            if (take(u'+'))
                return number(unary());
            return primary();
        }
        std::vector<QVariant> rangeValues(CellRef a, CellRef b) {
            // Only cells present in the map are listed, so a large range costs no more than its
            // filled cells. They are worked out after the walk, since each may lead on into other
            // formulas.
            std::vector<CellRef> refs;
            eachCellIn(ev->sheet_.cells(), Range{a, b}, [&](CellRef at, const Cell&) { refs.push_back(at); });
            std::vector<QVariant> out;
            out.reserve(refs.size());
            for (const CellRef& at : refs)
                out.push_back(ev->evaluateCell(at));
            return out;
        }
        // One argument: a range (its cells' values) or a value.
        void argument(std::vector<QVariant>& out) {
            skipBlanks();
            // A cell name begins a range only when ":" follows. Otherwise pos goes back and the
            // argument is read again as an expression, since A1 may be the start of A1*2.
            const qsizetype save = pos;
            const QStringView a = word();
            if (const auto first = parseCellName(a); first && take(u':')) {
                skipBlanks();
                const auto second = parseCellName(word());
                if (!second)
                    throw EvalError{};
                for (QVariant& v : rangeValues(*first, *second))
                    out.push_back(std::move(v));
            } else {
                pos = save;
                out.push_back(comparison());
            }
        }
        // Function arguments: plain values or ranges, flattened.
        std::vector<QVariant> arguments() {
            std::vector<QVariant> out;
            // The "(" is already taken by primary(), so a ")" right here means a call without
            // arguments.
            if (take(u')'))
                return out;
            do
                argument(out);
            while (takeSeparator());
            if (!take(u')'))
                throw EvalError{};
            return out;
        }
        // Passes over an argument not taken (IF's other branch), which may not even work out.
        void skipArgument() {
            // Stops on the separator or ")" that ends the argument and leaves it for the caller to
            // take. Separators within quotes or inner brackets do not count: in SUM(B1;C1)/A1 the
            // ";" is at depth 1.
            int depth = 0;
            bool quoted = false;
            for (; pos < text.size(); ++pos) {
                const QChar ch = text[pos];
                if (ch == u'"')
                    quoted = !quoted;
                else if (quoted)
                    continue;
                else if (ch == u'(')
                    ++depth;
                else if (ch == u')' && depth-- == 0)
                    return;
                else if ((ch == u',' || ch == u';') && depth == 0)
                    return;
            }
        }
        // A view into the formula, which outlives the parser.
        QStringView word() {
            skipBlanks();
            const qsizetype start = pos;
            while (pos < text.size() && (text[pos].isLetterOrNumber() || text[pos] == u'$' ||
                                         text[pos] == u'_' || text[pos] == u'.'))
                ++pos;
            return QStringView(text).mid(start, pos - start);
        }
        // IF(condition, then, else): only the branch taken is worked out.
        QVariant condition() {
            // In IF(A1=0;0;B1/A1) with A1 at 0 the division is only passed over as text, so it
            // cannot make the formula fail.
            const bool yes = truth(comparison());
            if (!takeSeparator())
                throw EvalError{};
            QVariant result = false; // IF(x, y) without its else
            if (yes) {
                result = comparison();
                if (takeSeparator())
                    skipArgument();
            } else {
                skipArgument();
                if (takeSeparator())
                    result = comparison();
            }
            if (!take(u')'))
                throw EvalError{};
            return result;
        }
        QVariant call(QStringView name) {
            // Names are taken in either case of letters. IF is picked out before arguments(),
            // which would work out both branches.
            const QString n = name.toString().toUpper();
            if (n == u"IF")
                return condition();
            const std::vector<QVariant> args = arguments();
            for (const QVariant& v : args)
                if (errorText(v))
                    throw EvalError{};
            auto numbers = [&] {
                // Logical values count as 1 and 0, and texts that read as numbers count too. Other
                // texts are left out without an error, so SUM can run over a range with headings
                // in it.
                std::vector<double> out;
                for (const QVariant& v : args)
                    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Bool)
                        out.push_back(v.toDouble());
                    else if (const auto x = text::parseNumber(v.toString()))
                        out.push_back(*x);
                return out;
            };
            if (n == u"SUM") {
                double s = 0;
                for (double x : numbers())
                    s += x;
                return s;
            }
            if (n == u"MIN" || n == u"MAX") {
                const auto xs = numbers();
                // Without a number MIN and MAX give 0, while AVERAGE below fails, having nothing
                // to divide by.
                if (xs.empty())
                    return 0.0;
                return n == u"MIN" ? *std::min_element(xs.begin(), xs.end())
                                   : *std::max_element(xs.begin(), xs.end());
            }
            if (n == u"AVERAGE") {
                const auto xs = numbers();
                if (xs.empty())
                    throw EvalError{};
                double s = 0;
                for (double x : xs)
                    s += x;
                return s / double(xs.size());
            }
            if (n == u"COUNT")
                return double(numbers().size());
            if (n == u"COUNTA")
                return double(std::count_if(args.begin(), args.end(), [](const QVariant& v) {
                    return v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
                }));
            if (n == u"AND" || n == u"OR") {
                // Empty values take no part. If nothing else is left, AND gives TRUE and OR gives
                // FALSE.
                bool all = true, any = false;
                for (const QVariant& v : args)
                    if (v.isValid()) {
                        const bool t = truth(v);
                        all = all && t;
                        any = any || t;
                    }
                return n == u"AND" ? all : any;
            }
            if (n == u"NOT" && args.size() == 1)
                return !truth(args[0]);
            if (n == u"ABS" && args.size() == 1)
                return std::fabs(number(args[0]));
            // Goes down and not towards zero: INT(-1.5) is -2.
            if (n == u"INT" && args.size() == 1)
                return std::floor(number(args[0]));
            const Rounding how = n == u"ROUNDUP" ? Rounding::Up : n == u"ROUNDDOWN" ? Rounding::Down : Rounding::Half;
            if ((n == u"ROUND" || n == u"ROUNDUP" || n == u"ROUNDDOWN") && args.size() == 2)
                return roundDigits(number(args[0]), static_cast<int>(std::trunc(number(args[1]))), how);
            // A known function with the wrong number of arguments also ends here, as the tests
            // above include the count.
            throw EvalError{};
        }
        QVariant primary() {
            skipBlanks();
            if (pos >= text.size())
                throw EvalError{};
            if (take(u'(')) {
                QVariant v = comparison();
                if (!take(u')'))
                    throw EvalError{};
                return v;
            }
            if (text[pos] == u'"') {
                QString s;
                ++pos;
                for (;;) {
                    if (pos >= text.size())
                        throw EvalError{};
                    if (text[pos] == u'"') {
                        // A doubled quote inside a text stands for one quote mark, so only a
                        // single one ends the text.
                        if (pos + 1 < text.size() && text[pos + 1] == u'"') {
                            s += u'"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        return s;
                    }
                    s += text[pos++];
                }
            }
            if (text[pos].isDigit() || text[pos] == u'.') {
                const qsizetype start = pos;
                while (pos < text.size() && (text[pos].isDigit() || text[pos] == u'.'))
                    ++pos;
                // The exponent is read as part of the number, or the sign in 1E-3 would be taken
                // for a subtraction.
                if (pos < text.size() && (text[pos] == u'E' || text[pos] == u'e')) {
                    ++pos;
                    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
                        ++pos;
                    while (pos < text.size() && text[pos].isDigit())
                        ++pos;
                }
                const auto n = text::parseNumber(text.mid(start, pos - start));
                if (!n)
                    throw EvalError{};
                return *n;
            }
            const QStringView w = word();
            if (w.isEmpty())
                throw EvalError{};
            // The "(" is tried before the cell name, since a function name such as LOG10 would
            // also read as a cell.
            if (take(u'('))
                return call(w);
            if (const auto ref = parseCellName(w)) {
                // This is where the evaluation follows a reference: the other cell is worked out
                // first if it has to be. An error text found there makes this formula fail too, so
                // errors spread to the cells that depend on it.
                const QVariant v = ev->evaluateCell(*ref);
                if (errorText(v))
                    throw EvalError{};
                return v;
            }
            if (w.compare(u"TRUE", Qt::CaseInsensitive) == 0)
                return true;
            if (w.compare(u"FALSE", Qt::CaseInsensitive) == 0)
                return false;
            throw EvalError{};
        }
    };

    Sheet& sheet_;
    long long stamp_;
    long long& workedOut_;
    bool follow_;
    // The chain of cells being worked out at this moment, from the one first asked for to the
    // current one.
    std::set<CellRef> busy_;
};

constexpr Range WholeSheet{{1, 1}, {MaxRow, MaxColumn}};

} // namespace

void Sheet::calculate(const Range& r) {
    // Only formulas inside r are listed, but out-of-date formulas outside it are worked out on the
    // way when a listed one refers to them.
    std::vector<CellRef> stale;
    eachCellIn(cells_, r, [&](CellRef at, const Cell& c) {
        if (!c.formula.isEmpty() && c.calculatedAt != edits_)
            stale.push_back(at);
    });
    calculateListed(stale);
}

void Sheet::calculateListed(const std::vector<CellRef>& stale) {
    if (stale.empty())
        return;
    // A listed cell that was already worked out as an input of an earlier one carries the stamp by
    // then and returns at once.
    Evaluator ev(*this, edits_, workedOut_);
    for (const CellRef& at : stale)
        ev.evaluateCell(at);
}

void Sheet::calculateEntered(int row, int col) {
    // Works out this one cell from what its inputs hold now, without going through the formulas
    // behind them, so its cost does not grow with the chain.
    Evaluator(*this, edits_, workedOut_, false).evaluateCell(CellRef{row, col});
}

void Sheet::keepReadValues() {
    // Formulas that already hold a value are stamped as current, so calculate() passes over them
    // until the next edit. Those without a value are still worked out.
    for (auto& [at, c] : cells_)
        if (!c.formula.isEmpty() && c.value.isValid())
            c.calculatedAt = edits_;
}

void Workbook::recalculate() {
    for (auto& s : sheets_) {
        // edited() comes first, or formulas stamped as current would be passed over. The sheets
        // can go one after another because the Evaluator reads cells of its own sheet only.
        s->edited();
        s->calculate(WholeSheet);
    }
}

} // namespace workbook
