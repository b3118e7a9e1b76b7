#include "scriptautomation.h"

#include "platform/workbook/workbook.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace reports {

namespace pas = script::pascal;
using pas::ERunError;
using pas::HostObject;
using pas::Variant;
using pas::Variants;
using workbook::Border;
using workbook::CellFormat;
using workbook::Edge;
using workbook::HAlign;
using workbook::VAlign;

int paletteColour(int index) {
    static const int palette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
        0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
        0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
        0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
        0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    return index >= 1 && index <= 56 ? palette[index - 1] : -1;
}

namespace {

// The application's values for alignments, borders and orientation.
constexpr int xlCenter = -4108, xlLeft = -4131, xlRight = -4152, xlGeneral = 1, xlTop = -4160, xlBottom = -4107;
constexpr int xlNone = -4142, xlThin = 2, xlMedium = -4138, xlThick = 4, xlHairline = 1;
constexpr int xlLandscape = 2;
constexpr int xlColorIndexAutomatic = -4105;
constexpr int xlContinuous = 1;
constexpr int xlDiagonalDown = 5, xlDiagonalUp = 6, xlEdgeLeft = 7, xlEdgeTop = 8, xlEdgeBottom = 9,
              xlEdgeRight = 10, xlInsideVertical = 11, xlInsideHorizontal = 12;

// The application's colours are 0xBBGGRR, the workbook's 0xRRGGBB.
long long bgrOf(int rgb) {
    return static_cast<long long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
int rgbOf(long long bgr) {
    return static_cast<int>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}
// The palette's first index of a colour, or xlNone when it has none.
long long indexOf(int rgb) {
    for (int i = 1; i <= 56; ++i)
        if (paletteColour(i) == rgb)
            return i;
    return xlNone;
}
constexpr int MaxRows = 1048576, MaxColumns = 16384;

// Short names for the member tests every host object here makes.
constexpr auto is = &pas::isMember;
constexpr auto oneOf = &pas::isOneOfMembers;

[[noreturn]] void fail(const QString& message) {
    throw ERunError(message);
}

QVariant cellValue(const Variant& v) {
    const Variant p = pas::plainValue(v);
    switch (p.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return {};
    case Variant::Kind::Boolean:
        return p.toBool();
    case Variant::Kind::Integer:
    case Variant::Kind::Real:
        return p.toReal();
    case Variant::Kind::String:
        return p.string();
    default:
        fail(QStringLiteral("В ячейку можно записать только число, строку или логическое значение"));
    }
}

Variant fromCell(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return v.toString();
    default:
        return v.isValid() ? Variant(v.toString()) : Variant();
    }
}

} // namespace

struct SpreadsheetAutomation::State {
    const ScriptPathPolicy* paths = nullptr;
    ShowWorkbook show;
    std::shared_ptr<pas::MemoryBudget> budget;
    struct App {
        bool visible = false;
        bool quit = false;
        std::vector<std::shared_ptr<workbook::Workbook>> workbooks; // open, in order
        std::shared_ptr<workbook::Workbook> active;
    };
    std::vector<std::shared_ptr<App>> apps;
    // Where each workbook was read from or last saved; a new one has no place yet.
    std::vector<std::pair<std::weak_ptr<workbook::Workbook>, QString>> places;
    QString placeOf(const std::shared_ptr<workbook::Workbook>& wb) const {
        for (const auto& [book, place] : places)
            if (book.lock() == wb)
                return place;
        return {};
    }
    void setPlace(const std::shared_ptr<workbook::Workbook>& wb, const QString& place) {
        std::erase_if(places, [&](const auto& p) { return p.first.expired() || p.first.lock() == wb; });
        places.emplace_back(wb, place);
    }

    void charge(std::size_t bytes) const {
        if (budget)
            budget->charge(bytes);
    }
    QString checked(const QString& path) const {
        try {
            return paths ? paths->check(path) : path;
        } catch (const script::EScriptError& e) {
            throw ERunError(e.message(), {}, QStringLiteral("EOleException"));
        }
    }
};

namespace {

using State = SpreadsheetAutomation::State;
using App = State::App;

// Charged per cell a script makes: its place in the sheet and its text; and per row given a
// height or hidden.
constexpr std::size_t CellCost = 128;
constexpr std::size_t RowCost = 64;
constexpr double DefaultRowHeight = 15.0;

class SheetObject;

// A rectangle of cells of one sheet; whole columns or rows when made from Columns/Rows.
class RangeObject : public HostObject {
public:
    RangeObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb, workbook::Sheet* sheet,
                workbook::Range r)
        : st_(std::move(st)), wb_(std::move(wb)), sheet_(sheet), r_(r) {}
    QString className() const override { return QStringLiteral("Range"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Value", "Value2", "Text", "Formula", "FormulaR1C1", "NumberFormat", "Merge", "MergeCells",
                         "UnMerge", "HorizontalAlignment", "VerticalAlignment", "WrapText", "Font", "Interior",
                         "Borders", "ColumnWidth", "RowHeight", "Hidden", "AutoFit", "EntireColumn", "EntireRow",
                         "Cells", "Select", "Activate", "ClearContents", "Row", "Column", "Count", "Columns", "Rows"});
    }
    std::optional<Variant> valueOf() override { return get(QStringLiteral("Value"), {}); }

    workbook::Sheet& sheet() const {
        for (int i = 1; i <= wb_->sheetCount(); ++i)
            if (&wb_->sheet(i) == sheet_)
                return *sheet_;
        fail(QStringLiteral("Лист удалён"));
    }
    workbook::Range range() const { return r_; }
    bool wholeColumns() const { return r_.first.row == 1 && r_.last.row == MaxRows; }
    bool wholeRows() const { return r_.first.col == 1 && r_.last.col == MaxColumns && !wholeColumns(); }
    // The cells a write reaches: whole columns and rows stop at what the sheet holds.
    workbook::Range used() const {
        workbook::Range r = r_;
        workbook::Sheet& s = sheet();
        if (r.last.row == MaxRows)
            r.last.row = std::max(r.first.row, s.lastRow());
        if (r.last.col == MaxColumns)
            r.last.col = std::max(r.first.col, s.lastColumn());
        return r;
    }
    std::size_t cellCount(const workbook::Range& r) const {
        return static_cast<std::size_t>(r.last.row - r.first.row + 1) * static_cast<std::size_t>(r.last.col - r.first.col + 1);
    }
    template <class Change> void format(Change change) {
        const workbook::Range r = used();
        st_->charge(cellCount(r) * CellCost); // refused before the cells are made
        sheet().formatRange(r, change);
    }
    // Changes the sides that `which` names for each cell; cells without one are left alone.
    template <class Which, class Change> void formatSides(Which which, Change change) {
        const workbook::Range r = used();
        st_->charge(cellCount(r) * CellCost);
        workbook::Sheet& s = sheet();
        std::vector<Edge> sides;
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (int col = r.first.col; col <= r.last.col; ++col) {
                sides.clear();
                which(row, col, r, sides);
                for (Edge e : sides)
                    change(s.cellForEdit(row, col).format, e);
            }
    }

    Variant get(const QString& n, const Variants& a) override {
        workbook::Sheet& s = sheet();
        if (oneOf(n, {"Value", "Value2"})) {
            if (r_.first == r_.last)
                return fromCell(s.value(r_.first.row, r_.first.col));
            const workbook::Range r = used();
            auto arr = std::make_shared<pas::ArrayData>(
                std::vector<pas::ArrayData::Bound>{{1, r.last.row - r.first.row + 1}, {1, r.last.col - r.first.col + 1}},
                st_->budget);
            std::size_t k = 0;
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    arr->setElement(k++, fromCell(s.value(row, col)));
            return Variant(std::move(arr));
        }
        if (is(n, "Text"))
            return s.text(r_.first.row, r_.first.col);
        if (is(n, "Formula")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            if (c && !c->formula.isEmpty())
                return QStringLiteral("=") + c->formula;
            return c ? fromCell(c->value).toString(u'.') : QString();
        }
        if (is(n, "NumberFormat")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            return c && !c->format.numberFormat.isEmpty() ? c->format.numberFormat : QStringLiteral("General");
        }
        if (is(n, "Row"))
            return static_cast<long long>(r_.first.row);
        if (is(n, "Column"))
            return static_cast<long long>(r_.first.col);
        if (is(n, "Count"))
            return static_cast<long long>(cellCount(r_));
        if (is(n, "ColumnWidth"))
            return s.columnWidth(r_.first.col).value_or(8.43);
        if (is(n, "Hidden"))
            return wholeRows() ? s.rowHidden(r_.first.row) : s.columnHidden(r_.first.col);
        if (is(n, "MergeCells")) {
            for (const workbook::Range& m : s.merges())
                if (m == r_)
                    return true;
            return false;
        }
        if (is(n, "WrapText")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            return c && c->format.wrap;
        }
        if (is(n, "EntireColumn"))
            return sub({{1, r_.first.col}, {MaxRows, r_.last.col}});
        if (is(n, "EntireRow"))
            return sub({{r_.first.row, 1}, {r_.last.row, MaxColumns}});
        if (is(n, "Cells") || n.isEmpty()) {
            if (a.size() < 2)
                return Variant(shared_from_this());
            const int row = r_.first.row + static_cast<int>(a[0].toInteger()) - 1;
            const int col = r_.first.col + static_cast<int>(a[1].toInteger()) - 1;
            return sub({{row, col}, {row, col}});
        }
        if (is(n, "Font"))
            return part(Part::Font);
        if (is(n, "Interior"))
            return part(Part::Interior);
        if (is(n, "Borders")) {
            const Variant frame = part(Part::Borders);
            return a.empty() ? frame : frame.object()->get(QString(), a); // Borders[xlEdgeLeft]: one edge
        }
        if (is(n, "Merge") || is(n, "MergeCells")) {
            s.merge(r_);
            return {};
        }
        if (is(n, "UnMerge") || is(n, "Select") || is(n, "Activate"))
            return {};
        if (is(n, "AutoFit")) {
            s.autoFitColumns(r_.first.col, std::min(r_.last.col, std::max(r_.first.col, s.lastColumn())));
            return {};
        }
        if (is(n, "ClearContents")) {
            const workbook::Range r = used();
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    s.clearCell(row, col);
            return {};
        }
        if (is(n, "RowHeight"))
            return s.rowHeight(r_.first.row).value_or(DefaultRowHeight);
        pas::unknownMember(*this, n);
    }

    void set(const QString& n, const Variants& a, const Variant& value) override {
        if (!a.empty() && (is(n, "Cells") || n.isEmpty())) {
            const Variant cell = get(n, a);
            cell.object()->set(QStringLiteral("Value"), {}, value);
            return;
        }
        workbook::Sheet& s = sheet();
        if (oneOf(n, {"Value", "Value2", "Formula"})) {
            const workbook::Range r = r_;
            if (value.isArray()) {
                const pas::ArrayData& arr = *value.array();
                const int rows = arr.dimensions() == 2 ? static_cast<int>(arr.bound(0).count()) : 1;
                const int cols = static_cast<int>(arr.bound(arr.dimensions() - 1).count());
                const int lastRow = std::min(r.last.row, r.first.row + rows - 1);
                const int lastCol = std::min(r.last.col, r.first.col + cols - 1);
                st_->charge(cellCount({r.first, {lastRow, lastCol}}) * CellCost);
                for (int row = r.first.row; row <= lastRow; ++row)
                    for (int col = r.first.col; col <= lastCol; ++col) {
                        const std::size_t k = static_cast<std::size_t>(row - r.first.row) * static_cast<std::size_t>(cols) +
                                              static_cast<std::size_t>(col - r.first.col);
                        writeCell(s, row, col, arr.element(k));
                    }
                return;
            }
            st_->charge(cellCount(r) * CellCost + value.heldBytes());
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    writeCell(s, row, col, value);
            return;
        }
        if (is(n, "FormulaR1C1")) {
            const QString f = value.toString(u'.');
            st_->charge(cellCount(r_) * (CellCost + static_cast<std::size_t>(f.size()) * 2));
            for (int row = r_.first.row; row <= r_.last.row; ++row)
                for (int col = r_.first.col; col <= r_.last.col; ++col)
                    s.setFormulaR1C1(row, col, f);
            return;
        }
        if (is(n, "NumberFormat")) {
            const QString f = value.toString(u'.');
            format([&](CellFormat& c) { c.numberFormat = f == QLatin1String("General") ? QString() : f; });
            return;
        }
        if (is(n, "MergeCells")) {
            if (value.toBool())
                s.merge(r_);
            return;
        }
        if (is(n, "HorizontalAlignment")) {
            const long long v = value.toInteger();
            const HAlign h = v == xlCenter ? HAlign::Center : v == xlLeft ? HAlign::Left : v == xlRight ? HAlign::Right
                                                                                                       : HAlign::General;
            format([&](CellFormat& c) { c.hAlign = h; });
            return;
        }
        if (is(n, "VerticalAlignment")) {
            const long long v = value.toInteger();
            const VAlign al = v == xlCenter ? VAlign::Center : v == xlTop ? VAlign::Top : VAlign::Bottom;
            format([&](CellFormat& c) { c.vAlign = al; });
            return;
        }
        if (is(n, "WrapText")) {
            const bool w = value.toBool();
            format([&](CellFormat& c) { c.wrap = w; });
            return;
        }
        if (is(n, "ColumnWidth")) {
            const double w = value.toReal();
            if (w < 0 || w > 255)
                fail(QStringLiteral("Недопустимая ширина столбца: %1").arg(w));
            for (int col = r_.first.col; col <= r_.last.col; ++col)
                s.setColumnWidth(col, w);
            return;
        }
        if (is(n, "Hidden")) {
            // Only whole columns or whole rows hide; a part of a sheet has nothing to hide.
            const bool hidden = value.toBool();
            if (wholeColumns()) {
                for (int col = r_.first.col; col <= r_.last.col; ++col)
                    s.setColumnHidden(col, hidden);
            } else if (wholeRows()) {
                st_->charge(static_cast<std::size_t>(r_.last.row - r_.first.row + 1) * RowCost);
                for (int row = r_.first.row; row <= r_.last.row; ++row)
                    s.setRowHidden(row, hidden);
            }
            return;
        }
        if (is(n, "RowHeight")) {
            const double h = value.toReal();
            if (h < 0 || h > 409)
                fail(QStringLiteral("Недопустимая высота строки: %1").arg(h));
            const workbook::Range r = used();
            st_->charge(static_cast<std::size_t>(r.last.row - r.first.row + 1) * RowCost);
            for (int row = r.first.row; row <= r.last.row; ++row)
                s.setRowHeight(row, h);
            return;
        }
        pas::unknownMember(*this, n);
    }

    Variant call(const QString& n, Variants& a) override { return get(n, a); }

    enum class Part { Font, Interior, Borders };
    Variant part(Part p);
    Variant sub(workbook::Range r) {
        if (r.first.row < 1 || r.first.col < 1 || r.last.row > MaxRows || r.last.col > MaxColumns)
            fail(QStringLiteral("Ячейка вне листа"));
        return Variant(std::make_shared<RangeObject>(st_, wb_, sheet_, r));
    }

private:
    void writeCell(workbook::Sheet& s, int row, int col, const Variant& v) {
        const Variant p = pas::plainValue(v);
        st_->charge(p.heldBytes());
        s.setValue(row, col, cellValue(p));
    }

    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
    workbook::Sheet* sheet_;
    workbook::Range r_;
};

// Font, Interior and Borders of a range: each property changes the format of every cell.
class FormatPartObject : public HostObject {
public:
    // edge: 0 for the whole frame, else the application's xlEdgeLeft .. xlInsideHorizontal.
    FormatPartObject(std::shared_ptr<RangeObject> range, RangeObject::Part part, int edge = 0)
        : range_(std::move(range)), part_(part), edge_(edge) {}
    QString className() const override {
        return part_ == RangeObject::Part::Font ? QStringLiteral("Font")
               : part_ == RangeObject::Part::Interior ? QStringLiteral("Interior")
                                                      : QStringLiteral("Borders");
    }
    bool hasMember(const QString& n) const override {
        switch (part_) {
        case RangeObject::Part::Font:
            return oneOf(n, {"Name", "Size", "Bold", "Italic", "Color", "ColorIndex", "Underline"});
        case RangeObject::Part::Interior:
            return oneOf(n, {"Color", "ColorIndex", "Pattern"});
        case RangeObject::Part::Borders:
            return oneOf(n, {"LineStyle", "Weight", "Color", "ColorIndex", "Item"});
        }
        return false;
    }
    Variant get(const QString& n, const Variants& a) override {
        const workbook::Range r = range_->range();
        if (part_ == RangeObject::Part::Borders && (n.isEmpty() || is(n, "Item"))) {
            if (a.empty())
                return Variant(shared_from_this());
            const long long edge = a[0].toInteger();
            if (edge < xlDiagonalDown || edge > xlInsideHorizontal)
                fail(QStringLiteral("Неверный номер края рамки: %1").arg(edge));
            return Variant(std::make_shared<FormatPartObject>(range_, part_, static_cast<int>(edge)));
        }
        // An edge reads from a cell it runs along.
        const bool lastRow = edge_ == xlEdgeBottom, lastCol = edge_ == xlEdgeRight;
        const workbook::Cell* c =
            range_->sheet().cell(lastRow ? r.last.row : r.first.row, lastCol ? r.last.col : r.first.col);
        const CellFormat f = c ? c->format : CellFormat{};
        if (part_ == RangeObject::Part::Font) {
            if (is(n, "Name"))
                return f.font.name;
            if (is(n, "Size"))
                return f.font.size;
            if (is(n, "Bold"))
                return f.font.bold;
            if (is(n, "Italic"))
                return f.font.italic;
            if (is(n, "Color"))
                return bgrOf(std::max(f.font.colour, 0));
            if (is(n, "ColorIndex"))
                return f.font.colour < 0 ? static_cast<long long>(xlColorIndexAutomatic)
                                         : indexOf(f.font.colour);
            if (is(n, "Underline"))
                return static_cast<long long>(xlNone);
        } else if (part_ == RangeObject::Part::Interior) {
            if (is(n, "Color"))
                return f.fillColour < 0 ? 0xFFFFFFLL : bgrOf(f.fillColour);
            if (is(n, "ColorIndex"))
                return f.fillColour < 0 ? static_cast<long long>(xlNone) : indexOf(f.fillColour);
            if (is(n, "Pattern"))
                return 1LL;
        } else {
            const Border b = edge_ ? f.side(sideOf(edge_)) : f.border;
            if (is(n, "LineStyle"))
                return static_cast<long long>(b == Border::None ? xlNone : xlContinuous);
            if (is(n, "Weight"))
                return static_cast<long long>(b == Border::Medium  ? xlMedium
                                              : b == Border::Thick ? xlThick
                                                                   : xlThin);
            if (oneOf(n, {"Color", "ColorIndex"}))
                return 0LL;
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants& a, const Variant& v) override {
        if (part_ == RangeObject::Part::Borders && (n.isEmpty() || is(n, "Item")) && !a.empty())
            fail(QStringLiteral("Рамке нельзя присвоить значение"));
        if (part_ == RangeObject::Part::Font) {
            if (is(n, "Name")) {
                const QString name = v.toString();
                range_->format([&](CellFormat& f) { f.font.name = name; });
            } else if (is(n, "Size")) {
                const double size = v.toReal();
                if (size < 1 || size > 409)
                    fail(QStringLiteral("Недопустимый размер шрифта: %1").arg(size));
                range_->format([&](CellFormat& f) { f.font.size = size; });
            } else if (is(n, "Bold")) {
                const bool b = v.toBool();
                range_->format([&](CellFormat& f) { f.font.bold = b; });
            } else if (is(n, "Italic")) {
                const bool b = v.toBool();
                range_->format([&](CellFormat& f) { f.font.italic = b; });
            } else if (is(n, "Color")) {
                const int rgb = rgbOf(v.toInteger());
                range_->format([&](CellFormat& f) { f.font.colour = rgb; });
            } else if (is(n, "ColorIndex")) {
                // xlColorIndexAutomatic and the numbers outside the palette give the automatic black.
                const int colour = paletteColour(static_cast<int>(v.toInteger()));
                range_->format([&](CellFormat& f) { f.font.colour = colour; });
            } else if (!is(n, "Underline")) { // underlining is not kept
                pas::unknownMember(*this, n);
            }
            return;
        }
        if (part_ == RangeObject::Part::Interior) {
            if (is(n, "Color")) {
                const int rgb = rgbOf(v.toInteger());
                range_->format([&](CellFormat& f) { f.fillColour = rgb; });
            } else if (is(n, "ColorIndex")) {
                const int colour = paletteColour(static_cast<int>(v.toInteger())); // xlNone and others: no fill
                range_->format([&](CellFormat& f) { f.fillColour = colour; });
            } else if (!is(n, "Pattern")) {
                pas::unknownMember(*this, n);
            }
            return;
        }
        if (!oneOf(n, {"LineStyle", "Weight"})) {
            if (!oneOf(n, {"Color", "ColorIndex"})) // frames are drawn black
                pas::unknownMember(*this, n);
            return;
        }
        if (edge_ == xlDiagonalDown || edge_ == xlDiagonalUp)
            return; // diagonal lines are not kept
        const bool none = is(n, "LineStyle") && v.toInteger() == xlNone;
        const long long w = v.toInteger();
        const Border weight = w == xlMedium ? Border::Medium : w == xlThick ? Border::Thick : Border::Thin;
        // A line style keeps the weight a line has; a weight draws the line.
        auto line = [&](Border current) {
            if (none)
                return Border::None;
            if (is(n, "Weight"))
                return weight;
            return current == Border::None ? Border::Thin : current;
        };
        if (edge_ == 0) {
            range_->format([&](CellFormat& f) { f.setFrame(line(f.border)); });
            return;
        }
        range_->formatSides(
            [&](int row, int col, const workbook::Range& r, std::vector<Edge>& sides) {
                switch (edge_) {
                case xlEdgeLeft:
                    if (col == r.first.col)
                        sides.push_back(Edge::Left);
                    break;
                case xlEdgeTop:
                    if (row == r.first.row)
                        sides.push_back(Edge::Top);
                    break;
                case xlEdgeRight:
                    if (col == r.last.col)
                        sides.push_back(Edge::Right);
                    break;
                case xlEdgeBottom:
                    if (row == r.last.row)
                        sides.push_back(Edge::Bottom);
                    break;
                case xlInsideVertical:
                    if (col > r.first.col)
                        sides.push_back(Edge::Left);
                    if (col < r.last.col)
                        sides.push_back(Edge::Right);
                    break;
                case xlInsideHorizontal:
                    if (row > r.first.row)
                        sides.push_back(Edge::Top);
                    if (row < r.last.row)
                        sides.push_back(Edge::Bottom);
                    break;
                }
            },
            [&](CellFormat& f, Edge e) { f.setSide(e, line(f.side(e))); });
    }

private:
    static Edge sideOf(int edge) {
        switch (edge) {
        case xlEdgeLeft:
            return Edge::Left;
        case xlEdgeTop:
        case xlInsideHorizontal:
            return Edge::Top;
        case xlEdgeRight:
            return Edge::Right;
        case xlEdgeBottom:
            return Edge::Bottom;
        }
        return Edge::Left; // xlInsideVertical: the left side of the cells after the first
    }

    std::shared_ptr<RangeObject> range_;
    RangeObject::Part part_;
    int edge_;
};

Variant RangeObject::part(Part p) {
    return Variant(std::make_shared<FormatPartObject>(std::static_pointer_cast<RangeObject>(shared_from_this()), p));
}

// "A1", "A1:C2", "A:C", "3:5".
std::optional<workbook::Range> parseRange(const QString& text) {
    const QStringList parts = text.trimmed().remove(u'$').split(u':');
    if (parts.size() > 2 || parts.isEmpty())
        return std::nullopt;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,3}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    const QString a = parts[0], b = parts.size() == 2 ? parts[1] : parts[0];
    if (letters.match(a).hasMatch() && letters.match(b).hasMatch()) {
        const auto x = workbook::parseCellName(a + u'1'), y = workbook::parseCellName(b + u'1');
        if (!x || !y)
            return std::nullopt;
        return workbook::Range{{1, std::min(x->col, y->col)}, {MaxRows, std::max(x->col, y->col)}};
    }
    if (digits.match(a).hasMatch() && digits.match(b).hasMatch()) {
        const int r1 = a.toInt(), r2 = b.toInt();
        if (r1 < 1 || r2 < 1 || r1 > MaxRows || r2 > MaxRows)
            return std::nullopt;
        return workbook::Range{{std::min(r1, r2), 1}, {std::max(r1, r2), MaxColumns}};
    }
    const auto x = workbook::parseCellName(a), y = workbook::parseCellName(b);
    if (!x || !y || x->row > MaxRows || y->row > MaxRows || x->col > MaxColumns || y->col > MaxColumns)
        return std::nullopt;
    return workbook::Range{{std::min(x->row, y->row), std::min(x->col, y->col)},
                           {std::max(x->row, y->row), std::max(x->col, y->col)}};
}

class PageSetupObject : public HostObject {
public:
    PageSetupObject(std::shared_ptr<RangeObject> sheetRange) : cells_(std::move(sheetRange)) {}
    QString className() const override { return QStringLiteral("PageSetup"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Orientation", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "Zoom",
                         "FitToPagesWide", "FitToPagesTall", "CenterHorizontally", "CenterVertically", "PrintTitleRows"});
    }
    Variant get(const QString& n, const Variants&) override {
        const auto& p = cells_->sheet().pageSetup();
        if (is(n, "Orientation"))
            return static_cast<long long>(p.landscape ? xlLandscape : 1);
        if (is(n, "LeftMargin"))
            return p.leftMarginCm / 2.54 * 72; // points
        if (is(n, "RightMargin"))
            return p.rightMarginCm / 2.54 * 72;
        if (is(n, "TopMargin"))
            return p.topMarginCm / 2.54 * 72;
        if (is(n, "BottomMargin"))
            return p.bottomMarginCm / 2.54 * 72;
        if (is(n, "FitToPagesWide"))
            return static_cast<long long>(p.fitWidth);
        if (is(n, "FitToPagesTall"))
            return static_cast<long long>(p.fitHeight);
        if (is(n, "Zoom"))
            return p.fitWidth > 0 || p.fitHeight > 0 ? Variant(false)
                                                     : Variant(static_cast<long long>(p.zoom));
        if (hasMember(n))
            return {};
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant& v) override {
        auto& p = cells_->sheet().pageSetup();
        if (is(n, "Orientation"))
            p.landscape = v.toInteger() == xlLandscape;
        else if (is(n, "LeftMargin"))
            p.leftMarginCm = v.toReal() / 72 * 2.54;
        else if (is(n, "RightMargin"))
            p.rightMarginCm = v.toReal() / 72 * 2.54;
        else if (is(n, "TopMargin"))
            p.topMarginCm = v.toReal() / 72 * 2.54;
        else if (is(n, "BottomMargin"))
            p.bottomMarginCm = v.toReal() / 72 * 2.54;
        else if (is(n, "FitToPagesWide"))
            p.fitWidth = v.isBool() ? 0 : static_cast<int>(v.toInteger());
        else if (is(n, "FitToPagesTall"))
            p.fitHeight = v.isBool() ? 0 : static_cast<int>(v.toInteger());
        else if (is(n, "Zoom")) {
            // Zoom := False leaves the page to FitToPagesWide/Tall; a percentage ends the fitting.
            if (v.isBool() && !v.toBool())
                return;
            const long long z = v.toInteger();
            if (z < 10 || z > 400)
                fail(QStringLiteral("Недопустимый масштаб печати: %1 (допустимо от 10 до 400)").arg(z));
            p.zoom = static_cast<int>(z);
            p.fitWidth = p.fitHeight = 0;
        } else if (!hasMember(n)) // centring and title rows: the program prints its own way
            pas::unknownMember(*this, n);
    }

private:
    std::shared_ptr<RangeObject> cells_;
};

class WorkbookObject;

class SheetObject : public HostObject {
public:
    SheetObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb, workbook::Sheet* sheet)
        : st_(std::move(st)), wb_(std::move(wb)), sheet_(sheet) {}
    QString className() const override { return QStringLiteral("Worksheet"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Name", "Activate", "Select", "Cells", "Range", "Columns", "Rows", "PageSetup", "Delete", "Index"});
    }
    int index() const {
        for (int i = 1; i <= wb_->sheetCount(); ++i)
            if (&wb_->sheet(i) == sheet_)
                return i;
        fail(QStringLiteral("Лист удалён"));
    }
    std::shared_ptr<RangeObject> range(workbook::Range r) const {
        index();
        return std::make_shared<RangeObject>(st_, wb_, sheet_, r);
    }
    Variant get(const QString& n, const Variants& a) override {
        const int i = index();
        if (is(n, "Name"))
            return sheet_->name();
        if (is(n, "Index"))
            return static_cast<long long>(i);
        if (is(n, "Activate") || is(n, "Select")) {
            wb_->setActiveSheet(i);
            return {};
        }
        if (is(n, "Delete")) {
            if (wb_->sheetCount() <= 1)
                fail(QStringLiteral("Нельзя удалить последний лист книги"));
            wb_->deleteSheet(i);
            return {};
        }
        if (is(n, "PageSetup"))
            return Variant(std::make_shared<PageSetupObject>(range({{1, 1}, {1, 1}})));
        if (is(n, "Cells")) {
            if (a.size() >= 2)
                return cell(a[0], a[1]);
            return Variant(range({{1, 1}, {MaxRows, MaxColumns}}));
        }
        if (is(n, "Range")) {
            if (a.size() == 1) {
                const QString text = a[0].toString();
                const auto r = parseRange(text);
                if (!r)
                    fail(QStringLiteral("Неверный адрес диапазона: %1").arg(text));
                return Variant(range(*r));
            }
            if (a.size() == 2) {
                auto corner = [&](const Variant& v) -> workbook::CellRef {
                    if (v.isObject())
                        if (auto* ro = dynamic_cast<RangeObject*>(v.object().get()))
                            return ro->range().first;
                    const auto r = parseRange(v.toString());
                    if (!r)
                        fail(QStringLiteral("Неверный адрес ячейки: %1").arg(v.toString()));
                    return r->first;
                };
                const workbook::CellRef x = corner(a[0]), y = corner(a[1]);
                return Variant(range({{std::min(x.row, y.row), std::min(x.col, y.col)},
                                      {std::max(x.row, y.row), std::max(x.col, y.col)}}));
            }
            fail(QStringLiteral("Range: нужен адрес"));
        }
        if (is(n, "Columns")) {
            if (a.empty())
                return Variant(range({{1, 1}, {MaxRows, MaxColumns}}));
            if (a[0].isString()) {
                const auto r = parseRange(a[0].string().contains(u':') ? a[0].string() : a[0].string() + u':' + a[0].string());
                if (!r || r->first.row != 1)
                    fail(QStringLiteral("Неверный адрес столбцов: %1").arg(a[0].string()));
                return Variant(range(*r));
            }
            const int col = static_cast<int>(a[0].toInteger());
            if (col < 1 || col > MaxColumns)
                fail(QStringLiteral("Неверный номер столбца: %1").arg(col));
            return Variant(range({{1, col}, {MaxRows, col}}));
        }
        if (is(n, "Rows")) {
            if (a.empty())
                return Variant(range({{1, 1}, {MaxRows, MaxColumns}}));
            const int row = static_cast<int>(a[0].toInteger());
            if (row < 1 || row > MaxRows)
                fail(QStringLiteral("Неверный номер строки: %1").arg(row));
            return Variant(range({{row, 1}, {row, MaxColumns}}));
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants& a, const Variant& v) override {
        const int i = index();
        if (is(n, "Name")) {
            // A name the application refuses stays unchanged, and the script hears of it.
            if (!wb_->renameSheet(i, v.toString()))
                fail(QStringLiteral("Недопустимое имя листа: %1").arg(v.toString()));
            return;
        }
        if (is(n, "Cells") && a.size() >= 2) {
            cell(a[0], a[1]).object()->set(QStringLiteral("Value"), {}, v);
            return;
        }
        pas::unknownMember(*this, n);
    }
    Variant call(const QString& n, Variants& a) override { return get(n, a); }

private:
    Variant cell(const Variant& r, const Variant& c) const {
        const long long row = r.toInteger(), col = c.toInteger();
        if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns)
            fail(QStringLiteral("Ячейка вне листа: %1, %2").arg(row).arg(col));
        return Variant(range({{static_cast<int>(row), static_cast<int>(col)}, {static_cast<int>(row), static_cast<int>(col)}}));
    }
    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
    workbook::Sheet* sheet_;
};

class SheetsObject : public HostObject {
public:
    SheetsObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb) : st_(std::move(st)), wb_(std::move(wb)) {}
    QString className() const override { return QStringLiteral("Sheets"); }
    bool hasMember(const QString& n) const override { return oneOf(n, {"Count", "Item", "Add"}); }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Count"))
            return static_cast<long long>(wb_->sheetCount());
        if (is(n, "Item") || n.isEmpty()) {
            if (a.empty())
                fail(QStringLiteral("Sheets: нужен номер или имя листа"));
            if (a[0].isString()) {
                workbook::Sheet* s = wb_->findSheet(a[0].string());
                if (!s)
                    fail(QStringLiteral("Нет листа с именем %1").arg(a[0].string()));
                return Variant(std::make_shared<SheetObject>(st_, wb_, s));
            }
            const long long i = a[0].toInteger();
            if (i < 1 || i > wb_->sheetCount())
                fail(QStringLiteral("Нет листа с номером %1 (листов %2)").arg(i).arg(wb_->sheetCount()));
            return Variant(std::make_shared<SheetObject>(st_, wb_, &wb_->sheet(static_cast<int>(i))));
        }
        if (is(n, "Add")) {
            st_->charge(4096);
            workbook::Sheet& s = wb_->addSheet();
            wb_->setActiveSheet(wb_->sheetCount());
            return Variant(std::make_shared<SheetObject>(st_, wb_, &s));
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
};

class WorkbookObject : public HostObject {
public:
    WorkbookObject(std::shared_ptr<State> st, std::shared_ptr<App> app, std::shared_ptr<workbook::Workbook> wb)
        : st_(std::move(st)), app_(std::move(app)), wb_(std::move(wb)) {}
    QString className() const override { return QStringLiteral("Workbook"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Worksheets", "Sheets", "ActiveSheet", "SaveAs", "Save", "Close", "Activate"});
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Worksheets") || is(n, "Sheets")) {
            auto sheets = std::make_shared<SheetsObject>(st_, wb_);
            if (!a.empty())
                return sheets->get(QString(), a);
            return Variant(std::move(sheets));
        }
        if (is(n, "ActiveSheet"))
            return Variant(std::make_shared<SheetObject>(st_, wb_, &wb_->sheet(wb_->activeSheet())));
        if (is(n, "Activate")) {
            app_->active = wb_;
            return {};
        }
        if (is(n, "SaveAs") || is(n, "Save")) {
            if (is(n, "SaveAs") && a.empty())
                fail(QStringLiteral("SaveAs: нужно имя файла"));
            if (is(n, "SaveAs"))
                st_->setPlace(wb_, st_->checked(a[0].toString()));
            const QString place = st_->placeOf(wb_);
            if (place.isEmpty())
                fail(QStringLiteral("Книга ещё не сохранялась: нужен SaveAs"));
            try {
                wb_->save(place);
            } catch (const workbook::EWorkbookError& e) {
                throw ERunError(e.message(), {}, QStringLiteral("EOleException"));
            }
            return {};
        }
        if (is(n, "Close")) {
            const QString place = st_->placeOf(wb_);
            if (!a.empty() && a[0].toBool()) {
                if (place.isEmpty())
                    fail(QStringLiteral("Книга ещё не сохранялась: нужен SaveAs"));
                try {
                    wb_->save(place);
                } catch (const workbook::EWorkbookError& e) {
                    throw ERunError(e.message(), {}, QStringLiteral("EOleException"));
                }
            }
            auto& list = app_->workbooks;
            list.erase(std::remove(list.begin(), list.end(), wb_), list.end());
            if (app_->active == wb_)
                app_->active = list.empty() ? nullptr : list.back();
            return {};
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    std::shared_ptr<State> st_;
    std::shared_ptr<App> app_;
    std::shared_ptr<workbook::Workbook> wb_;
};

class WorkbooksObject : public HostObject {
public:
    WorkbooksObject(std::shared_ptr<State> st, std::shared_ptr<App> app) : st_(std::move(st)), app_(std::move(app)) {}
    QString className() const override { return QStringLiteral("Workbooks"); }
    bool hasMember(const QString& n) const override { return oneOf(n, {"Add", "Open", "Count", "Item", "Close"}); }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Count"))
            return static_cast<long long>(app_->workbooks.size());
        if (is(n, "Item") || n.isEmpty()) {
            const long long i = a.empty() ? 0 : a[0].toInteger();
            if (i < 1 || i > static_cast<long long>(app_->workbooks.size()))
                fail(QStringLiteral("Нет книги с номером %1").arg(i));
            return wrap(app_->workbooks[static_cast<std::size_t>(i - 1)]);
        }
        if (is(n, "Add") || is(n, "Open")) {
            std::shared_ptr<workbook::Workbook> wb;
            if (!a.empty() && !a[0].isEmpty() && !(a[0].isInteger() && is(n, "Add"))) {
                const QString path = st_->checked(a[0].toString());
                try {
                    wb = std::make_shared<workbook::Workbook>(workbook::Workbook::load(path));
                } catch (const workbook::EWorkbookError& e) {
                    throw ERunError(e.message(), {}, QStringLiteral("EOleException"));
                }
                // Open keeps the file's place for Save; Add(template) makes a new, unsaved book.
                if (is(n, "Open"))
                    st_->setPlace(wb, path);
            } else {
                st_->charge(3 * 4096);
                wb = std::make_shared<workbook::Workbook>(workbook::Workbook::withDefaultSheets(3));
            }
            app_->workbooks.push_back(wb);
            app_->active = wb;
            return wrap(wb);
        }
        if (is(n, "Close")) {
            app_->workbooks.clear();
            app_->active.reset();
            return {};
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    Variant wrap(std::shared_ptr<workbook::Workbook> wb) {
        return Variant(std::make_shared<WorkbookObject>(st_, app_, std::move(wb)));
    }
    std::shared_ptr<State> st_;
    std::shared_ptr<App> app_;
};

class ApplicationObject : public HostObject {
public:
    ApplicationObject(std::shared_ptr<State> st, std::shared_ptr<App> app) : st_(std::move(st)), app_(std::move(app)) {}
    QString className() const override { return QStringLiteral("Application"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, {"Visible", "DisplayAlerts", "ScreenUpdating", "Workbooks", "ActiveWorkbook", "ActiveSheet",
                         "Quit", "Worksheets", "Sheets", "Cells", "Range", "Columns", "Rows"});
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Visible"))
            return app_->visible;
        if (is(n, "DisplayAlerts") || is(n, "ScreenUpdating"))
            return true;
        if (is(n, "Workbooks"))
            return Variant(std::make_shared<WorkbooksObject>(st_, app_));
        if (is(n, "Quit")) {
            app_->quit = true;
            app_->workbooks.clear();
            app_->active.reset();
            return {};
        }
        if (!app_->active)
            fail(QStringLiteral("Нет открытой книги"));
        WorkbookObject book(st_, app_, app_->active);
        if (is(n, "ActiveWorkbook"))
            return Variant(std::make_shared<WorkbookObject>(st_, app_, app_->active));
        if (is(n, "ActiveSheet") || is(n, "Worksheets") || is(n, "Sheets"))
            return book.get(n, a);
        // Cells, Range, Columns and Rows of the active sheet.
        const Variant sheet = book.get(QStringLiteral("ActiveSheet"), {});
        return sheet.object()->get(n, a);
    }
    void set(const QString& n, const Variants& a, const Variant& v) override {
        if (is(n, "Visible"))
            app_->visible = v.toBool();
        else if (is(n, "DisplayAlerts") || is(n, "ScreenUpdating"))
            return; // the program asks nothing while a script saves
        else if (oneOf(n, {"Cells"}) && app_->active)
            WorkbookObject(st_, app_, app_->active).get(QStringLiteral("ActiveSheet"), {}).object()->set(n, a, v);
        else
            pas::unknownMember(*this, n);
    }
    Variant call(const QString& n, Variants& a) override { return get(n, a); }

private:
    std::shared_ptr<State> st_;
    std::shared_ptr<App> app_;
};

} // namespace

SpreadsheetAutomation::SpreadsheetAutomation(const ScriptPathPolicy* paths, ShowWorkbook show,
                                             std::shared_ptr<pas::MemoryBudget> budget)
    : state_(std::make_shared<State>()) {
    state_->paths = paths;
    state_->show = std::move(show);
    state_->budget = std::move(budget);
}

SpreadsheetAutomation::~SpreadsheetAutomation() = default;

std::shared_ptr<HostObject> SpreadsheetAutomation::application() {
    auto app = std::make_shared<App>();
    state_->apps.push_back(app);
    return std::make_shared<ApplicationObject>(state_, app);
}

void SpreadsheetAutomation::finish() {
    for (const auto& app : state_->apps) {
        if (!app->visible || app->quit)
            continue;
        for (const auto& wb : app->workbooks) {
            wb->recalculate();
            if (state_->show)
                state_->show(wb);
        }
    }
    state_->apps.clear();
}

} // namespace reports
