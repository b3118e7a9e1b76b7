// Moving cells of a sheet: insertion, deletion, copies and sorting, with the formulas that refer
// to the moved cells kept pointing at them.
#include "workbook.h"

#include <QRegularExpression>

namespace workbook {

namespace {

// A reference as the formula writes it.
QString written(const Reference& r) {
    // Each "$" belongs to its own half, so a mixed reference survives: column 2, row 3 with only
    // the row fixed comes out as B$3.
    return (r.absoluteCol ? QStringLiteral("$") : QString()) + columnLetters(r.col) +
           (r.absoluteRow ? QStringLiteral("$") : QString()) + QString::number(r.row);
}

std::optional<Reference> readReference(const QString& dollarCol, const QString& letters,
                                       const QString& dollarRow, const QString& digits) {
    // parseCellName takes up to three letters and seven digits, which may lie past the sheet's
    // end, so the limits are checked here. A null answer makes rewriteReferences keep the text as
    // it stood.
    const auto cell = parseCellName(letters + digits);
    if (!cell || cell->row > MaxRow || cell->col > MaxColumn)
        return std::nullopt;
    return Reference{cell->row, cell->col, !dollarRow.isEmpty(), !dollarCol.isEmpty()};
}

// Rows (or columns, when across) seen as one line: the position along the shift and across it.
struct Axis {
    // Insertion and deletion are written once against this: `along` is the coordinate that
    // changes, `side` picks the band of cells that moves. For cell C5, moving rows gives along 5
    // and side 3, moving columns along 3 and side 5.
    bool across = false; // false: rows move (down/up); true: columns move (right/left)
    int along(const CellRef& c) const { return across ? c.col : c.row; }
    int side(const CellRef& c) const { return across ? c.row : c.col; }
    int& along(Reference& r) const { return across ? r.col : r.row; }
    int side(const Reference& r) const { return across ? r.row : r.col; }
    CellRef make(int alongValue, int sideValue) const {
        return across ? CellRef{sideValue, alongValue} : CellRef{alongValue, sideValue};
    }
    int limit() const { return across ? MaxColumn : MaxRow; }
};

// Moves the keys of a map of rows (heights) or a set (hidden rows) for an insertion or deletion.
template <class Key> Key shifted(Key k, int at, int count, bool insert, bool& dropped) {
    // With at 5 and count 2 an insertion leaves 4 and turns 5 into 7; a deletion leaves 4, drops 5
    // and 6 and turns 7 into 5. When `dropped` is true the returned key is not to be used.
    dropped = false;
    if (k < at)
        return k;
    if (insert)
        return k + count;
    if (k < at + count) {
        dropped = true;
        return k;
    }
    return k - count;
}

// The formula with each of its A1 references to cells of its own sheet replaced by what `rewrite`
// makes of it (a single cell with `last` null); texts in quotes are left alone.
QString rewriteReferences(const QString& formula,
                          const std::function<QString(Reference& first, Reference* last)>& rewrite) {
    // A "!" before the match is refused, so Sheet2!A1 is left alone; ":" and "$" are refused too,
    // or matching would start again at the B2 of Sheet2!A1:B2. The check after it refuses "(" and
    // further letters or digits, so the function LOG10( is not taken for a cell.
    static const QRegularExpression ref(QStringLiteral("(?<![A-Za-z0-9_.!$:])(\\$?)([A-Za-z]{1,3})(\\$?)([0-"
                                                       "9]{1,7})(?::(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7}))?"
                                                       "(?![A-Za-z0-9_(!])"));
    // Splitting at the quotes leaves the odd pieces inside a text. A doubled quote within a text
    // only adds an empty even piece, so the count stays right, and the join at the end puts the
    // quotes back.
    const QStringList pieces = formula.split(u'"');
    QStringList out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 1) {
            out << pieces[i];
            continue;
        }
        const QString& s = pieces[i];
        QString result;
        qsizetype pos = 0;
        auto it = ref.globalMatch(s);
        while (it.hasNext()) {
            const auto m = it.next();
            result += s.mid(pos, m.capturedStart() - pos);
            pos = m.capturedEnd();
            auto first = readReference(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
            const bool isRange = !m.captured(6).isEmpty();
            auto last = isRange ? readReference(m.captured(5), m.captured(6), m.captured(7), m.captured(8))
                                : std::nullopt;
            if (!first || (isRange && !last)) { // not a cell (a name like LOG10 without "(")
                result += m.captured(0);
                continue;
            }
            result += rewrite(*first, last ? &*last : nullptr);
        }
        result += s.mid(pos);
        out << result;
    }
    return out.join(u'"');
}

} // namespace

QString changeReferences(const QString& formula, const std::function<bool(Reference&, Reference*)>& change) {
    // A false answer from `change` means the cells are gone, and the whole reference, both ends of
    // a range included, becomes "#REF!". That text has no digits, so later passes do not take it
    // for a reference. Otherwise `change` has edited the references in place.
    return rewriteReferences(formula, [&](Reference& first, Reference* last) {
        if (!change(first, last))
            return QStringLiteral("#REF!");
        return last ? written(first) + u':' + written(*last) : written(first);
    });
}

QString a1ToR1C1(const QString& formula, int row, int col) {
    // An absolute part is the plain number, a relative one the offset in brackets, and no offset
    // gives nothing. Seen from C5, B3 becomes R[-2]C[-1], $B$3 becomes R3C2 and C4 becomes R[-1]C.
    auto part = [](int at, bool absolute, int from) {
        if (absolute)
            return QString::number(at);
        return at == from ? QString() : QStringLiteral("[%1]").arg(at - from);
    };
    auto one = [&](const Reference& r) {
        return u'R' + part(r.row, r.absoluteRow, row) + u'C' + part(r.col, r.absoluteCol, col);
    };
    return rewriteReferences(formula, [&](Reference& first, Reference* last) {
        return last ? one(first) + u':' + one(*last) : one(first);
    });
}

QString movedFormula(const QString& formula, int dRow, int dCol) {
    return changeReferences(formula, [&](Reference& a, Reference* b) {
        // b is null for a single cell. Parts with "$" stay, and if either end leaves the sheet the
        // whole reference is lost: A1+$B$2 moved one row up becomes #REF!+$B$2.
        for (Reference* r : {&a, b}) {
            if (!r)
                continue;
            if (!r->absoluteRow)
                r->row += dRow;
            if (!r->absoluteCol)
                r->col += dCol;
            if (r->row < 1 || r->col < 1 || r->row > MaxRow || r->col > MaxColumn)
                return false;
        }
        return true;
    });
}

namespace {

// The sheet's formulas changed by change.
void changeAllReferences(std::map<CellRef, Cell>& cells,
                         const std::function<bool(Reference&, Reference*)>& change) {
    for (auto& [at, c] : cells)
        if (!c.formula.isEmpty())
            c.formula = changeReferences(c.formula, change);
}

} // namespace

void Sheet::insertCells(const Range& r, bool shiftDown) {
    // Puts the formulas' values out of date, since the cells they were worked out from are about
    // to move.
    edited();
    const Axis axis{!shiftDown};
    // For B3:C4 with shiftDown, at is 3, count is 2 and the band is columns 2 to 3: B3 goes to B5,
    // while A3 and D3 stay.
    const int at = axis.along(r.first);
    const int count = axis.along(r.last) - at + 1;
    const int sideFirst = axis.side(r.first), sideLast = axis.side(r.last);
    auto inBand = [&](int side) { return side >= sideFirst && side <= sideLast; };
    std::map<CellRef, Cell> moved;
    for (auto& [ref, c] : cells_) {
        if (!inBand(axis.side(ref)) || axis.along(ref) < at) {
            moved.emplace(ref, std::move(c));
            continue;
        }
        const int to = axis.along(ref) + count;
        if (to <= axis.limit()) // cells pushed off the sheet's end are lost, as in the spreadsheet
            moved.emplace(axis.make(to, axis.side(ref)), std::move(c));
    }
    cells_ = std::move(moved);
    // The two ends are judged separately: with two rows put in at row 3, A1:A5 grows to A1:A7 and
    // A4:A5 moves to A6:A7. The "$" marks play no part, as the cells themselves have moved.
    const std::function<bool(Reference&, Reference*)> change = [&](Reference& a, Reference* b) {
        for (Reference* e : {&a, b})
            if (e && inBand(axis.side(*e)) && axis.along(*e) >= at)
                axis.along(*e) += count;
        return true;
    };
    changeAllReferences(cells_, change);
    changeAreas(change);
    // Only a merge with both side edges in the band is changed. An insertion inside it moves just
    // the last edge, so the merge grows.
    for (Range& m : merges_) {
        if (!inBand(axis.side(m.first)) || !inBand(axis.side(m.last)))
            continue;
        CellRef& first = m.first;
        CellRef& last = m.last;
        if (axis.along(first) >= at)
            (axis.across ? first.col : first.row) += count;
        if (axis.along(last) >= at)
            (axis.across ? last.col : last.row) += count;
    }
    // Heights, widths and hidden marks belong to whole rows or columns, so they move only when the
    // band spans the sheet from edge to edge.
    const bool whole = sideFirst == 1 && sideLast == (axis.across ? MaxRow : MaxColumn);
    if (!whole)
        return;
    auto shiftMap = [&](std::map<int, double>& m) {
        std::map<int, double> out;
        bool dropped = false;
        for (const auto& [k, v] : m)
            out[shifted(k, at, count, true, dropped)] = v;
        m = std::move(out);
    };
    auto shiftSet = [&](std::set<int>& s) {
        std::set<int> out;
        bool dropped = false;
        for (int k : s)
            out.insert(shifted(k, at, count, true, dropped));
        s = std::move(out);
    };
    if (axis.across) {
        shiftMap(widths_);
        shiftSet(hidden_);
    } else {
        shiftMap(heights_);
        shiftSet(hiddenRows_);
    }
}

void Sheet::deleteCells(const Range& r, bool shiftUp) {
    edited();
    const Axis axis{!shiftUp};
    const int at = axis.along(r.first);
    const int count = axis.along(r.last) - at + 1;
    const int end = at + count - 1;
    const int sideFirst = axis.side(r.first), sideLast = axis.side(r.last);
    auto inBand = [&](int side) { return side >= sideFirst && side <= sideLast; };
    // Cells outside the band or before the deleted ones keep their place and those after close the
    // gap. Deleted cells match neither branch and go with the old map.
    std::map<CellRef, Cell> moved;
    for (auto& [ref, c] : cells_) {
        const int p = axis.along(ref);
        if (!inBand(axis.side(ref)) || p < at)
            moved.emplace(ref, std::move(c));
        else if (p > end)
            moved.emplace(axis.make(p - count, axis.side(ref)), std::move(c));
    }
    cells_ = std::move(moved);
    const std::function<bool(Reference&, Reference*)> change = [&](Reference& a, Reference* b) {
        if (!inBand(axis.side(a)) || (b && !inBand(axis.side(*b)))) {
            return true;
        }
        if (!b) {
            int& p = axis.along(a);
            if (p >= at && p <= end)
                return false;
            if (p > end)
                p -= count;
            return true;
        }
        int& p = axis.along(a);
        int& q = axis.along(*b);
        const int lo = std::min(p, q), hi = std::max(p, q);
        if (lo >= at && hi <= end)
            return false; // the whole range went
        // With rows 3 to 5 deleted (at 3, end 5, count 3), A2:A4 becomes A2:A2, A4:A9 becomes
        // A3:A6 and A7:A9 becomes A4:A6.
        auto after = [&](int x, bool isLow) {
            if (x < at)
                return x;
            if (x > end)
                return x - count;
            return isLow ? at : at - 1; // an end inside the deleted cells: the range shrinks
        };
        // p and q may come in either order, as A9:A4 is a range too. The new low end is never
        // greater than the old one, so writing it first does not change which of the two is lower
        // when the second assignment asks again.
        const int newLo = after(lo, true), newHi = after(hi, false);
        (p <= q ? p : q) = newLo;
        (p <= q ? q : p) = newHi;
        return true;
    };
    changeAllReferences(cells_, change);
    changeAreas(change);
    std::vector<Range> merges;
    for (Range m : merges_) {
        if (inBand(axis.side(m.first)) && inBand(axis.side(m.last))) {
            const int lo = axis.along(m.first), hi = axis.along(m.last);
            if (lo >= at && hi <= end)
                continue;
            auto after = [&](int x, bool isLow) {
                return x < at ? x : x > end ? x - count : (isLow ? at : at - 1);
            };
            const int newLo = after(lo, true), newHi = after(hi, false);
            (axis.across ? m.first.col : m.first.row) = newLo;
            (axis.across ? m.last.col : m.last.row) = newHi;
            // A merge shrunk to one cell is no longer a merge: A2:A3 without row 3 would be A2
            // alone.
            if (m.first == m.last)
                continue;
        }
        merges.push_back(m);
    }
    merges_ = std::move(merges);
    const bool whole = sideFirst == 1 && sideLast == (axis.across ? MaxRow : MaxColumn);
    if (!whole)
        return;
    auto shiftMap = [&](std::map<int, double>& m) {
        std::map<int, double> out;
        for (const auto& [k, v] : m) {
            bool dropped = false;
            const int n = shifted(k, at, count, false, dropped);
            if (!dropped)
                out[n] = v;
        }
        m = std::move(out);
    };
    auto shiftSet = [&](std::set<int>& s) {
        std::set<int> out;
        for (int k : s) {
            bool dropped = false;
            const int n = shifted(k, at, count, false, dropped);
            if (!dropped)
                out.insert(n);
        }
        s = std::move(out);
    };
    if (axis.across) {
        shiftMap(widths_);
        shiftSet(hidden_);
    } else {
        shiftMap(heights_);
        shiftSet(hiddenRows_);
    }
}

void Sheet::changeAreas(const std::function<bool(Reference&, Reference*)>& change) {
    // The print area and the filter follow their cells as the formulas do; one whose cells all
    // went is dropped.
    for (std::optional<Range>* area : {&printArea, &autoFilter}) {
        if (!*area)
            continue;
        // The corners become references only to fit `change`. insertCells and deleteCells look at
        // the positions and not at the two absolute flags.
        Reference a{(*area)->first.row, (*area)->first.col, true, true};
        Reference b{(*area)->last.row, (*area)->last.col, true, true};
        if (!change(a, &b)) {
            area->reset();
            if (area == &autoFilter)
                filters.clear();
            continue;
        }
        **area = Range{{a.row, a.col}, {b.row, b.col}};
    }
}

void Sheet::copyCells(const Sheet& source, const Range& from, CellRef to) {
    const int dRow = to.row - from.first.row, dCol = to.col - from.first.col;
    // Cells and merges are collected before anything is written, since the source may be this very
    // sheet and the target may overlap it. `from` needs its first corner at the top left, or the
    // comparisons match nothing.
    std::vector<std::pair<CellRef, Cell>> copied;
    for (const auto& [ref, c] : source.cells_)
        if (ref.row >= from.first.row && ref.row <= from.last.row && ref.col >= from.first.col &&
            ref.col <= from.last.col)
            copied.emplace_back(CellRef{ref.row + dRow, ref.col + dCol}, c);
    std::vector<Range> merges;
    for (const Range& m : source.merges_)
        if (m.first.row >= from.first.row && m.last.row <= from.last.row && m.first.col >= from.first.col &&
            m.last.col <= from.last.col)
            merges.push_back(
                {{m.first.row + dRow, m.first.col + dCol}, {m.last.row + dRow, m.last.col + dCol}});
    const Range target{to, {from.last.row + dRow, from.last.col + dCol}};
    // Checked before the first change, so a copy that does not fit leaves the sheet as it was.
    if (target.last.row > MaxRow || target.last.col > MaxColumn)
        throw EWorkbookError(QStringLiteral("Копия не помещается на листе"));
    // The target is emptied first, or old contents would show through where the source has no
    // cell.
    std::erase_if(cells_, [&](const auto& e) {
        const CellRef& c = e.first;
        return c.row >= target.first.row && c.row <= target.last.row && c.col >= target.first.col &&
               c.col <= target.last.col;
    });
    edited();
    for (auto& [ref, c] : copied) {
        if (!c.formula.isEmpty())
            c.formula = movedFormula(c.formula, dRow, dCol);
        c.calculatedAt = -1; // worked out on the other sheet's count
        cells_[ref] = std::move(c);
    }
    for (const Range& m : merges)
        merge(m);
}

void Sheet::reorderRows(const Range& r, const std::vector<int>& order) {
    edited();
    // The cells are lifted out before the first is put back, or a row written early would
    // overwrite one not yet moved.
    std::map<CellRef, Cell> taken;
    for (auto it = cells_.begin(); it != cells_.end();) {
        const CellRef& c = it->first;
        if (c.row >= r.first.row && c.row <= r.last.row && c.col >= r.first.col && c.col <= r.last.col) {
            taken.emplace(c, std::move(it->second));
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    // order[i] is the offset of the old row that ends up in the i-th place: with first row 5 and
    // order {2, 0, 1}, row 7 goes to 5, row 5 to 6 and row 6 to 7. Each offset has to come exactly
    // once; cells of a row left out are lost with `taken`.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int fromRow = r.first.row + order[i];
        const int toRow = r.first.row + static_cast<int>(i);
        for (auto it = taken.lower_bound({fromRow, r.first.col});
             it != taken.end() && it->first.row == fromRow; ++it) {
            Cell c = std::move(it->second);
            if (!c.formula.isEmpty())
                c.formula = movedFormula(c.formula, toRow - fromRow, 0);
            cells_[{toRow, it->first.col}] = std::move(c);
        }
    }
}

void Sheet::unmerge(const Range& r) {
    // Two ranges overlap unless one lies wholly above, below, left or right of the other. A merge
    // that shares even one cell with r goes as a whole.
    std::erase_if(merges_, [&](const Range& m) {
        return !(m.last.row < r.first.row || m.first.row > r.last.row || m.last.col < r.first.col ||
                 m.first.col > r.last.col);
    });
}

void Workbook::moveSheet(int from, int to) {
    sheet(from);
    sheet(to);
    // The active sheet is remembered by address, since its number may change. The vector holds
    // unique pointers, so the address outlives the move.
    Sheet* activeOne = sheets_[std::size_t(active_ - 1)].get();
    auto s = std::move(sheets_[std::size_t(from - 1)]);
    sheets_.erase(sheets_.begin() + (from - 1));
    // The sheet is already out, so `to` is its place in the finished order: moving 1 to 3 in A B C
    // D gives B C A D.
    sheets_.insert(sheets_.begin() + (to - 1), std::move(s));
    for (int i = 0; i < sheetCount(); ++i)
        if (sheets_[std::size_t(i)].get() == activeOne)
            active_ = i + 1;
}

} // namespace workbook
