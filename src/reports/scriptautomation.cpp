/*
 * Gives Pascal report scripts a spreadsheet application's object model that works on workbooks
 * held in memory, with no spreadsheet program running. application() makes an App record and its
 * root object; from there a script reaches books, sheets, ranges and their formats through
 * HostObject classes that answer get and set by member name. They share one State, which holds the
 * clipboard, selections, file places, saved marks and last search, and they keep the book they
 * show alive by shared pointer. A range is the usual handle: formats, page setup and pictures
 * reach their sheet through one, which also notices a deleted sheet. finish() belongs after the
 * script's run, since it recalculates and shows the books of visible applications and then forgets
 * the applications.
 */
#include "scriptautomation.h"

#include "platform/text/text.h"
#include "platform/workbook/workbook.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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

// The numbers are those the spreadsheet's own object library gives these names, so a script can
// pass and compare them as it would there. Several names share a number (xlUp and xlShiftUp are
// both -4162, xlNone and xlLineStyleNone both -4142), so a number alone does not lead back to one
// name.
void addSpreadsheetConstants(pas::Engine& engine) {
    static const std::pair<const char*, long long> constants[] = {
        // directions of End, shifts of Insert and Delete
        {"xlUp", -4162}, {"xlDown", -4121}, {"xlToLeft", -4159}, {"xlToRight", -4161},
        {"xlShiftUp", -4162}, {"xlShiftDown", -4121}, {"xlShiftToLeft", -4159}, {"xlShiftToRight", -4161},
        {"xlFormatFromLeftOrAbove", 0}, {"xlFormatFromRightOrBelow", 1},
        // alignments
        {"xlGeneral", 1}, {"xlLeft", -4131}, {"xlCenter", -4108}, {"xlRight", -4152}, {"xlJustify", -4130},
        {"xlDistributed", -4117}, {"xlFill", 5}, {"xlCenterAcrossSelection", 7}, {"xlTop", -4160},
        {"xlBottom", -4107}, {"xlHorizontal", -4128}, {"xlVertical", -4166}, {"xlUpward", -4171},
        {"xlDownward", -4170},
        // the same alignments by the names of their own enumerations
        {"xlHAlignGeneral", 1}, {"xlHAlignLeft", -4131}, {"xlHAlignCenter", -4108}, {"xlHAlignRight", -4152},
        {"xlHAlignJustify", -4130}, {"xlHAlignDistributed", -4117}, {"xlHAlignFill", 5},
        {"xlHAlignCenterAcrossSelection", 7}, {"xlVAlignTop", -4160}, {"xlVAlignCenter", -4108},
        {"xlVAlignBottom", -4107}, {"xlVAlignJustify", -4130}, {"xlVAlignDistributed", -4117},
        // borders
        {"xlDiagonalDown", 5}, {"xlDiagonalUp", 6}, {"xlEdgeLeft", 7}, {"xlEdgeTop", 8}, {"xlEdgeBottom", 9},
        {"xlEdgeRight", 10}, {"xlInsideVertical", 11}, {"xlInsideHorizontal", 12}, {"xlContinuous", 1},
        {"xlDash", -4115}, {"xlDashDot", 4}, {"xlDashDotDot", 5}, {"xlDot", -4118}, {"xlDouble", -4119},
        {"xlSlantDashDot", 13}, {"xlLineStyleNone", -4142}, {"xlNone", -4142}, {"xlHairline", 1}, {"xlThin", 2},
        {"xlMedium", -4138}, {"xlThick", 4},
        // colours and fills
        {"xlAutomatic", -4105}, {"xlColorIndexAutomatic", -4105}, {"xlColorIndexNone", -4142}, {"xlSolid", 1},
        {"xlUnderlineStyleNone", -4142}, {"xlUnderlineStyleSingle", 2}, {"xlUnderlineStyleDouble", -4119},
        // page setup
        {"xlPortrait", 1}, {"xlLandscape", 2}, {"xlPaperA4", 9}, {"xlPaperA3", 8},
        // Find, Replace, Sort, AutoFilter
        {"xlValues", -4163}, {"xlFormulas", -4123}, {"xlComments", -4144}, {"xlWhole", 1}, {"xlPart", 2},
        {"xlByRows", 1}, {"xlByColumns", 2}, {"xlNext", 1}, {"xlPrevious", 2}, {"xlAscending", 1},
        {"xlDescending", 2}, {"xlYes", 1}, {"xlNo", 2}, {"xlGuess", 0}, {"xlTopToBottom", 1},
        {"xlLeftToRight", 2}, {"xlAnd", 1}, {"xlOr", 2}, {"xlFilterValues", 7},
        // pasting, references, files, windows, calculation
        {"xlPasteAll", -4104}, {"xlPasteValues", -4163}, {"xlPasteFormats", -4122}, {"xlA1", 1},
        {"xlR1C1", -4150}, {"xlWorkbookNormal", -4143}, {"xlWorkbookDefault", 51}, {"xlOpenXMLWorkbook", 51},
        {"xlExcel8", 56}, {"xlCSV", 6}, {"xlNormal", -4143}, {"xlMaximized", -4137}, {"xlMinimized", -4140},
        {"xlWorksheet", -4167}, {"xlCalculationAutomatic", -4105}, {"xlCalculationManual", -4135},
        {"xlCalculationSemiautomatic", 2},
        {"xlCellTypeLastCell", 11},
    };
    // Made once: every run's engine takes the one table.
    static const auto shared = [] {
        // Keys are put in lower case because Pascal names ignore case. A further constant needs no
        // more than an entry in the table above.
        pas::SystemNames::Map names;
        for (const auto& [name, value] : constants) {
            pas::SystemSymbol s;
            s.kind = pas::SystemSymbol::Kind::Constant;
            s.value = pas::Variant(value);
            names[QString::fromLatin1(name).toLower()] = std::move(s);
        }
        // The map becomes const once filled, so engines can share the pointer without copying it.
        // A function-local static is initialised once even when two threads arrive together.
        return std::make_shared<const pas::SystemNames::Map>(std::move(names));
    }();
    engine.addSharedNames(shared);
}

// Gives a palette entry, counted from 1, as 0xRRGGBB: index 3 is 0xFF0000. An index outside 1..56,
// such as xlColorIndexNone (-4142), gives -1, which the callers store as it is: for a font it
// means the automatic colour, for a fill no fill.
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
constexpr int xlHorizontal = -4128, xlVertical = -4166, xlUpward = -4171, xlDownward = -4170;
constexpr int xlUp = -4162, xlDown = -4121, xlToLeft = -4159, xlToRight = -4161;
constexpr int xlShiftDown = -4121, xlShiftToRight = -4161, xlShiftUp = -4162, xlShiftToLeft = -4159;
constexpr int xlValues = -4163, xlFormulas = -4123, xlWhole = 1, xlByColumns = 2, xlPrevious = 2;
constexpr int xlDescending = 2, xlYes = 1, xlGuess = 0, xlOr = 2, xlFilterValues = 7;
constexpr int xlPasteValues = -4163, xlPasteFormats = -4122, xlR1C1 = -4150;
constexpr int xlNone = -4142, xlThin = 2, xlMedium = -4138, xlThick = 4, xlHairline = 1;
constexpr int xlLandscape = 2;
constexpr int xlCalculationManual = -4135;
constexpr int xlColorIndexAutomatic = -4105;
constexpr int xlContinuous = 1;
constexpr int xlDiagonalDown = 5, xlDiagonalUp = 6, xlEdgeLeft = 7, xlEdgeTop = 8, xlEdgeBottom = 9,
              xlEdgeRight = 10, xlInsideVertical = 11, xlInsideHorizontal = 12;

// The application's colours are 0xBBGGRR, the workbook's 0xRRGGBB.
long long bgrOf(int rgb) {
    // Swaps the outer two bytes and leaves green in the middle: red 0xFF0000 becomes 0x0000FF, so
    // a script reads 255.
    return static_cast<long long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
// The reverse of bgrOf. Bits above the low 24 are dropped, so 255 from a script becomes 0xFF0000
// in the workbook.
int rgbOf(long long bgr) {
    return static_cast<int>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}
// The palette's first index of a colour, or xlNone when it has none.
long long indexOf(int rgb) {
    // Some colours stand in the palette twice, 0xFF00FF at 7 and 26 for example. The lowest index
    // wins, so a colour set by index 26 reads back as 7.
    for (int i = 1; i <= 56; ++i)
        if (paletteColour(i) == rgb)
            return i;
    // -1 for "no colour" must not arrive here as a real colour; the callers test for negative
    // colours first and give their own answer.
    return xlNone;
}
// The sheet size of the .xlsx format. A whole column is kept as rows 1..MaxRows and a whole row as
// columns 1..MaxColumns, so wholeColumns(), wholeRows() and used() recognise them by these exact
// numbers.
constexpr int MaxRows = 1048576, MaxColumns = 16384;

// The member tests every host object here makes, down a list per access: the member's length is
// known where it is written, so a name of another length is told apart without a call.
template <std::size_t N> bool is(const QString& name, const char (&member)[N]) {
    // N counts the literal's closing zero, hence N - 1. The length test comes first because it is
    // cheap and rules out nearly every wrong name in a long list.
    return name.size() == qsizetype(N - 1) && pas::isMember(name, member);
}
// The fold stops at the first name that matches, so names used often gain from standing early in a
// list.
template <std::size_t... N> bool oneOf(const QString& name, const char (&... members)[N]) {
    return (is(name, members) || ...);
}

// Marked noreturn so that functions returning a value may end a branch with it. The script
// receives an ordinary run-time error; trouble with files is raised elsewhere under the class name
// EOleException instead.
[[noreturn]] void fail(const QString& message) {
    throw ERunError(message);
}

// Turns a script value into what a cell stores. Empty and Null both become an invalid QVariant,
// which is a blank cell; kinds that no cell can hold, such as arrays, raise an error.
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
        // Integers are stored as reals too. The number tests in sorting, filtering, Replace and
        // the worksheet functions ask for QMetaType::Double, so an integer type left in a cell
        // would be taken for something other than a number.
        return p.toReal();
    case Variant::Kind::String:
        return p.string();
    default:
        fail(QStringLiteral("В ячейку можно записать только число, строку или логическое значение"));
    }
}

// The way back from cellValue. A blank cell gives Empty, so a Null written by a script reads back
// as Empty, and an integer reads back as a real. A stored type other than the three named is
// handed over as its text.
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

// What the objects of one SpreadsheetAutomation have in common. They hold it by shared pointer, so
// it lives as long as a script keeps any of them. The clipboard and the last search belong to all
// its applications together, while App has what each application keeps for itself.
struct SpreadsheetAutomation::State {
    // Not owned: the policy has to outlive the objects made from this state. Null means that paths
    // are taken as given.
    const ScriptPathPolicy* paths = nullptr;
    ShowWorkbook show;
    std::shared_ptr<pas::MemoryBudget> budget;
    // The separators Range.Text shows numbers with: the system's, as the scripts' DecimalSeparator.
    QChar decimalPoint = u'.';
    // Read by WorkbookObject::save, which then calls saveInBackground in place of save.
    bool writesInBackground = false;
    // The two separators must differ. With a decimal comma the groups are parted by a no-break
    // space, as in 1 234,5; with any other decimal sign by a comma, as in 1,234.5.
    QChar groupSeparator() const { return decimalPoint == u',' ? QChar(0x00A0) : QChar(u','); }
    struct App {
        bool visible = false;
        bool quit = false;
        // This flag and screenUpdating are kept so that a script reads back what it set; no code
        // here acts on them.
        bool displayAlerts = true;
        bool screenUpdating = true;
        Variant statusBar = false; // False: the application's own text
        // xlCalculationAutomatic or Semiautomatic: a formula's value is worked out when it is read;
        // Manual: it keeps what it was last worked out to until Calculate. A saved or shown
        // workbook's formulas are worked out either way.
        long long calculation = -4105;
        int splitRow = 0, splitColumn = 0; // of the active window, for FreezePanes
        std::vector<std::shared_ptr<workbook::Workbook>> workbooks; // open, in order
        // Null until a script adds, opens or activates a book, and again after Quit. Members that
        // need a book test it first and raise an error.
        std::shared_ptr<workbook::Workbook> active;
    };
    // Filled by application() and emptied by finish(). Scripts' objects hold their App as well, so
    // an entry removed here does not break them.
    std::vector<std::shared_ptr<App>> apps;
    // True when the application that holds the workbook calculates by hand.
    bool calculatesByHand(const workbook::Workbook* wb) const {
        // Books are compared by address. A book that is on no application's list, for example one
        // already closed, gives false, so its formulas are worked out when read.
        for (const auto& app : apps)
            if (app->calculation == xlCalculationManual)
                for (const auto& b : app->workbooks)
                    if (b.get() == wb)
                        return true;
        // Also reached when the book's application calculates automatically or semiautomatically;
        // those two modes are treated alike.
        return false;
    }
    // Where each workbook was read from or last saved; a new one has no place yet.
    std::vector<std::pair<std::weak_ptr<workbook::Workbook>, QString>> places;
    // Empty means the book has never been saved or opened from a file. save() refuses such a book,
    // and Name and FullName fall back on newNames.
    QString placeOf(const std::shared_ptr<workbook::Workbook>& wb) const {
        for (const auto& [book, place] : places)
            if (book.lock() == wb)
                return place;
        return {};
    }
    void setPlace(const std::shared_ptr<workbook::Workbook>& wb, const QString& place) {
        // Entries of books that no longer exist go together with this book's old place. A book
        // therefore has at most one entry, and placeOf can stop at the first match. The weak
        // pointers let a closed book be freed although its place is remembered.
        std::erase_if(places, [&](const auto& p) { return p.first.expired() || p.first.lock() == wb; });
        places.emplace_back(wb, place);
    }

    // The cells each sheet has selected (A1 until a script selects others).
    std::map<const workbook::Sheet*, workbook::Range> selections;
    // A sheet never selected on has no entry and gives A1; looking it up does not add one.
    workbook::Range selection(const workbook::Sheet* s) const {
        const auto it = selections.find(s);
        return it == selections.end() ? workbook::Range{{1, 1}, {1, 1}} : it->second;
    }
    // Workbooks with nothing changed since they were made, opened or saved.
    std::set<const workbook::Workbook*> unchanged;
    // Takes away the mark that Saved reads. RangeObject::set calls it before doing anything else,
    // so Saved turns False even when the write is then refused.
    void touch(const std::shared_ptr<workbook::Workbook>& wb) { unchanged.erase(wb.get()); }
    int booksMade = 0; // for the names of new workbooks: Книга1, Книга2 …
    // Given when a book is added and used by Name and FullName until the book has a place of its
    // own.
    std::map<const workbook::Workbook*, QString> newNames;
    // What Copy without a destination left for Paste and Insert.
    struct Clip {
        // Owning the book keeps the raw sheet pointer below alive when a script closes the source
        // book between Copy and Paste.
        std::shared_ptr<workbook::Workbook> wb;
        workbook::Sheet* sheet = nullptr;
        // Kept as the script named it, whole columns and rows included. It is cut to the filled
        // part at the time of pasting.
        workbook::Range range;
    };
    // Pasting leaves it in place, so one Copy serves several pastes. Insert and CutCopyMode :=
    // False empty it.
    std::optional<Clip> clip;
    // The last Find, for FindNext and FindPrevious.
    struct Search {
        // Empty until the first Find. A FindNext before that searches for a part of nothing and so
        // returns Nothing.
        QString what;
        bool whole = false, matchCase = false, formulas = true, byColumns = false;
    } search;

    // Counts memory against the run's budget, and does nothing when there is none. Call it before
    // the cells are made, so that a refusal comes while the sheet is still as it was.
    void charge(std::size_t bytes) const {
        if (budget)
            budget->charge(bytes);
    }
    // Passes a script's path through the policy and returns what the policy makes of it. Use the
    // returned path for the file, not the one the script gave.
    QString checked(const QString& path) const {
        try {
            return paths ? paths->check(path) : path;
        } catch (const script::EScriptError& e) {
            // Raised under the class name that automation errors have in Pascal, so a script's
            // handler for EOleException catches a refused path as it catches a failed save or
            // load.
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
// In points; what RowHeight answers for a row that has no height of its own.
constexpr double DefaultRowHeight = 15.0;

class SheetObject;

// A rectangle of cells of one sheet; whole columns or rows when made from Columns/Rows.
class RangeObject : public HostObject {
public:
    // What Count and an index count: cells, or the rows or columns of Range.Rows / Range.Columns.
    enum class Unit { Cells, Rows, Columns };
    // The rectangle is not checked here. sub() is the checked way from one range to another, and
    // the sheet's members check their numbers before they make one.
    RangeObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb, workbook::Sheet* sheet,
                workbook::Range r, Unit unit = Unit::Cells)
        : st_(std::move(st)), wb_(std::move(wb)), sheet_(sheet), r_(r), unit_(unit) {}
    QString className() const override { return QStringLiteral("Range"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Value", "Value2", "Text", "Formula", "FormulaR1C1", "NumberFormat", "Merge",
                     "MergeCells", "UnMerge", "HorizontalAlignment", "VerticalAlignment", "WrapText", "Font",
                     "Interior", "Borders", "ColumnWidth", "RowHeight", "Hidden", "AutoFit", "EntireColumn",
                     "EntireRow", "Cells", "Select", "Activate", "ClearContents", "Row", "Column", "Count",
                     "Columns", "Rows", "Insert", "Delete", "Copy", "PasteSpecial", "Clear", "ClearFormats",
                     "Offset", "Resize", "Address", "End", "Find", "FindNext", "FindPrevious", "Replace",
                     "Sort", "AutoFilter", "CurrentRegion", "Item", "PrintOut", "PrintPreview", "Orientation",
                     "MergeArea", "Calculate", "BorderAround", "HasFormula", "Left", "Top", "Width", "Height",
                     "ShrinkToFit");
    }
    std::vector<QString> parameterNames(const QString& n) const override;
    Variant more(const QString& n, const Variants& a);
    // The table around a cell: the rectangle grown until no filled cell touches it.
    workbook::Range regionOf(workbook::CellRef c, std::optional<workbook::Range> from = std::nullopt);
    std::shared_ptr<State> state() const { return st_; }
    std::shared_ptr<workbook::Workbook> book() const { return wb_; }
    workbook::Sheet* sheetPointer() const { return sheet_; }
    // Where a script uses a range as a plain value, its Value stands for it: the cell's content
    // for one cell, an array for several.
    std::optional<Variant> valueOf() override { return get(QStringLiteral("Value"), {}); }

    // A script may keep a range after its sheet was deleted. The address is therefore looked up in
    // the book before it is followed, and 0 means the sheet is gone. Reach the sheet through this
    // method and not through sheet_ wherever its contents are used.
    workbook::Sheet& sheet() const {
        if (wb_->indexOf(sheet_) == 0)
            fail(QStringLiteral("Лист удалён"));
        return *sheet_;
    }
    workbook::Range range() const { return r_; }
    // The same object made to stand for another cell of its sheet: for one no value holds any more.
    void moveTo(workbook::Range r) {
        r_ = r;
        unit_ = Unit::Cells;
    }
    // Tests the rows alone: A:C counts, and so does the whole sheet.
    bool wholeColumns() const { return r_.first.row == 1 && r_.last.row == MaxRows; }
    // The whole sheet would meet both tests. It counts as columns, so code that asks both never
    // takes it for rows as well.
    bool wholeRows() const { return r_.first.col == 1 && r_.last.col == MaxColumns && !wholeColumns(); }
    // The cells a write reaches: whole columns and rows stop at what the sheet holds.
    workbook::Range used() const {
        // Column B on a sheet filled down to row 40 becomes B1:B40. std::max keeps at least the
        // first row and column, so the result is never an empty or reversed rectangle, even on an
        // empty sheet or below its last row.
        workbook::Range r = r_;
        workbook::Sheet& s = sheet();
        if (r.last.row == MaxRows)
            r.last.row = std::max(r.first.row, s.lastRow());
        if (r.last.col == MaxColumns)
            r.last.col = std::max(r.first.col, s.lastColumn());
        return r;
    }
    // Multiplied as size_t, since a whole sheet has 1048576 × 16384 = 17179869184 cells, more than
    // an int can hold.
    std::size_t cellCount(const workbook::Range& r) const {
        return static_cast<std::size_t>(r.last.row - r.first.row + 1) * static_cast<std::size_t>(r.last.col - r.first.col + 1);
    }
    // The formulas of r worked out before their values are read, unless the application
    // calculates by hand.
    void calculated(const workbook::Range& r) {
        if (!st_->calculatesByHand(wb_.get()))
            sheet().calculate(r);
    }
    // Works on used(), so formatting a whole column reaches down to the sheet's last row and no
    // further. On an empty sheet that is a single cell.
    template <class Change> void format(Change change) {
        const workbook::Range r = used();
        st_->charge(cellCount(r) * CellCost); // refused before the cells are made
        sheet().formatRange(r, change);
    }
    // Changes the sides that `which` names for each cell; cells without one are left alone.
    template <class Which, class Change> void formatSides(Which which, Change change) {
        const workbook::Range r = used();
        // The charge is for the full rectangle, although a frame may touch just the cells along
        // its border.
        st_->charge(cellCount(r) * CellCost);
        workbook::Sheet& s = sheet();
        std::vector<Edge> sides;
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (int col = r.first.col; col <= r.last.col; ++col) {
                sides.clear();
                which(row, col, r, sides);
                // Cells are made here and not earlier, so the inside of a large rectangle that
                // gets just an outer edge stays without cells.
                for (Edge e : sides)
                    change(s.cellForEdit(row, col).format, e);
            }
    }

    // Answers properties and actions alike, because call() leads here too. sheet() comes first, so
    // any member of a range whose sheet was deleted fails in the same way. Names not answered here
    // go on to more().
    Variant get(const QString& n, const Variants& a) override {
        workbook::Sheet& s = sheet();
        if (oneOf(n, "Value", "Value2")) {
            // One cell gives a plain value. Several give a two-dimensional array with both bounds
            // starting at 1, even when the range is a single row or column.
            if (r_.first == r_.last) {
                calculated(r_);
                return fromCell(s.value(r_.first.row, r_.first.col));
            }
            const workbook::Range r = used();
            calculated(r);
            auto arr = std::make_shared<pas::ArrayData>(
                std::vector<pas::ArrayData::Bound>{{1, r.last.row - r.first.row + 1}, {1, r.last.col - r.first.col + 1}},
                st_->budget);
            // Elements go in row by row: A1:B2 gives A1, B1, A2, B2. set() reads arrays in the
            // same order, so a block read from one place can be written to another.
            std::size_t k = 0;
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    arr->setElement(k++, fromCell(s.value(row, col)));
            return Variant(std::move(arr));
        }
        if (is(n, "Text")) { // as the spreadsheet shows the cell: in its number format
            // A range of several cells answers with the text of its first cell, so that cell alone
            // is worked out.
            calculated({r_.first, r_.first});
            return s.displayText(r_.first.row, r_.first.col, st_->decimalPoint, st_->groupSeparator());
        }
        // Gives the merged area that holds the range's first cell, or that cell itself when it is
        // not merged.
        if (is(n, "MergeArea")) {
            for (const workbook::Range& m : s.merges())
                if (r_.first.row >= m.first.row && r_.first.row <= m.last.row && r_.first.col >= m.first.col &&
                    r_.first.col <= m.last.col)
                    return sub(m);
            return sub({r_.first, r_.first});
        }
        if (is(n, "Orientation")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            const int turn = c ? c->format.rotation : 0;
            // Level and stacked text read back as named constants, other turns as degrees. Text
            // set with xlUpward is stored as 90 and therefore reads as 90, not as xlUpward.
            return turn == 0 ? xlHorizontal : turn == CellFormat::VerticalText ? xlVertical : static_cast<long long>(turn);
        }
        if (is(n, "Formula") || is(n, "FormulaR1C1")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            // Formulas are stored in A1 form without their equals sign, which is put back here.
            // FormulaR1C1 is converted on the way out, relative to this cell.
            if (c && !c->formula.isEmpty())
                return QStringLiteral("=") + (is(n, "Formula") ? c->formula
                                                               : workbook::a1ToR1C1(c->formula, r_.first.row, r_.first.col));
            // A cell without a formula gives its value as text with a decimal point, whatever
            // separator Text shows. A cell that does not exist gives an empty text.
            return c ? fromCell(c->value).toString(u'.') : QString();
        }
        if (is(n, "NumberFormat")) {
            const workbook::Cell* c = s.cell(r_.first.row, r_.first.col);
            // The usual format is stored as an empty text and named General here; set() turns
            // General back into the empty text.
            return c && !c->format.numberFormat.isEmpty() ? c->format.numberFormat : QStringLiteral("General");
        }
        if (is(n, "Row"))
            return static_cast<long long>(r_.first.row);
        if (is(n, "Column"))
            return static_cast<long long>(r_.first.col);
        // Counts the rectangle as it stands, not its filled part. Rows.Count of a sheet is
        // therefore 1048576, the number scripts start from when they look upwards for the last
        // filled row.
        if (is(n, "Count"))
            return unit_ == Unit::Rows      ? static_cast<long long>(r_.last.row - r_.first.row + 1)
                   : unit_ == Unit::Columns ? static_cast<long long>(r_.last.col - r_.first.col + 1)
                                            : static_cast<long long>(cellCount(r_));
        if (is(n, "ColumnWidth"))
            return s.columnWidth(r_.first.col).value_or(workbook::Sheet::DefaultColumnWidth);
        // Anything but whole rows answers for its first column, a single cell included.
        if (is(n, "Hidden"))
            return wholeRows() ? s.rowHidden(r_.first.row) : s.columnHidden(r_.first.col);
        if (is(n, "MergeCells")) {
            // True when every cell of the range lies in a merged area, Null when only some do.
            const workbook::Range r = r_;
            long long merged = 0;
            for (const workbook::Range& m : s.merges()) {
                // The overlap of two spans is the smaller end minus the larger start plus 1, and 0
                // or less when they do not meet. For A1:B2 with A1:A2 merged that is 2 rows × 1
                // column = 2 cells out of 4, so the answer is Null. The sum relies on merged areas
                // not overlapping each other.
                const long long rows = std::min(m.last.row, r.last.row) - std::max(m.first.row, r.first.row) + 1;
                const long long cols = std::min(m.last.col, r.last.col) - std::max(m.first.col, r.first.col) + 1;
                if (rows > 0 && cols > 0)
                    merged += rows * cols;
            }
            if (merged == 0)
                return false;
            return merged >= static_cast<long long>(cellCount(r)) ? Variant(true) : Variant::null();
        }
        if (is(n, "HorizontalAlignment"))
            return formatOfAll([](const CellFormat& c) -> long long {
                // Alignments outside these three are not kept by the workbook, so they read as
                // general.
                switch (c.hAlign) {
                case HAlign::Left:
                    return xlLeft;
                case HAlign::Center:
                    return xlCenter;
                case HAlign::Right:
                    return xlRight;
                default:
                    return xlGeneral;
                }
            });
        if (is(n, "VerticalAlignment"))
            return formatOfAll([](const CellFormat& c) -> long long {
                return c.vAlign == VAlign::Top ? xlTop : c.vAlign == VAlign::Center ? xlCenter : xlBottom;
            });
        if (is(n, "WrapText"))
            return formatOfAll([](const CellFormat& c) { return c.wrap; });
        if (is(n, "Calculate")) {
            // Works the formulas out whatever the calculation mode is; this is how a script that
            // calculates by hand refreshes a part of a sheet.
            s.calculate(used());
            return {};
        }
        if (is(n, "HasFormula")) { // Null when only some cells of the range hold one
            const workbook::Range r = used();
            long long formulas = 0;
            // Walks the cells that exist instead of the rectangle, as blank places cannot hold a
            // formula. The bools add up as 0 or 1.
            for (const auto& [at, c] : s.cells())
                formulas += !c.formula.isEmpty() && at.row >= r.first.row && at.row <= r.last.row &&
                            at.col >= r.first.col && at.col <= r.last.col;
            return formulas == 0                                          ? Variant(false)
                   : formulas == static_cast<long long>(cellCount(r)) ? Variant(true)
                                                                        : Variant::null();
        }
        if (oneOf(n, "Left", "Top", "Width", "Height")) { // in points, as pictures are placed
            // Sums widths in pixels. For column A the span for Left runs from 1 to 0, the loop
            // does not run and the result is 0.
            auto columns = [&](int from, int to) {
                long long px = 0;
                for (int col = from; col <= to; ++col)
                    px += s.columnPixels(col);
                return px;
            };
            auto rows = [&](int from, int to) {
                long long px = 0;
                for (int row = from; row <= to; ++row)
                    px += s.rowPixels(row);
                return px;
            };
            const long long px = is(n, "Left")    ? columns(1, r_.first.col - 1)
                                 : is(n, "Top")   ? rows(1, r_.first.row - 1)
                                 : is(n, "Width") ? columns(r_.first.col, r_.last.col)
                                                  : rows(r_.first.row, r_.last.row);
            // A pixel is 72/96 of a point: a column of 64 pixels is 48 points wide. ShapesObject
            // sizes pictures by the same factor, so a picture placed at a cell's Left and Top
            // lands on it.
            return static_cast<double>(px) * 0.75;
        }
        if (is(n, "ShrinkToFit")) // accepted, not kept
            return false;
        if (is(n, "EntireColumn"))
            return sub({{1, r_.first.col}, {MaxRows, r_.last.col}});
        if (is(n, "EntireRow"))
            return sub({{r_.first.row, 1}, {r_.last.row, MaxColumns}});
        // Range.Rows and Range.Columns stand for the same rectangle but are indexed by row or
        // column. Rows[2] of A2:C5 is A3:C3, not the second cell; the index is passed on to the
        // branch in more().
        if ((n.isEmpty() || is(n, "Item")) && a.size() == 1 && unit_ != Unit::Cells)
            return get(unit_ == Unit::Rows ? QStringLiteral("Rows") : QStringLiteral("Columns"), a);
        if (is(n, "Cells") || is(n, "Item") || n.isEmpty()) {
            if (a.size() == 1) { // the cells counted across the rows: Cells[3] of A1:B2 is A2
                const long long k = a[0].toInteger() - 1, width = r_.last.col - r_.first.col + 1;
                if (k < 0)
                    fail(QStringLiteral("Неверный номер ячейки: %1").arg(k + 1));
                // The index may run past the range: Cells[5] of A1:B2 gives k = 4 and width 2,
                // hence two rows down, A3. sub() refuses what leaves the sheet.
                const int row = r_.first.row + static_cast<int>(k / width);
                const int col = r_.first.col + static_cast<int>(k % width);
                return sub({{row, col}, {row, col}});
            }
            if (a.size() < 2)
                return Variant(shared_from_this());
            // Places count from the range's own corner, and 0 or negative numbers reach outside
            // it: Cells[0, 1] of B2:C3 is B1.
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
            st_->touch(wb_);
            s.merge(r_);
            return {};
        }
        if (is(n, "UnMerge")) {
            st_->touch(wb_);
            s.unmerge(r_);
            return {};
        }
        if (is(n, "Select") || is(n, "Activate")) {
            // Selecting also makes the sheet the book's active one. Selection, ActiveCell, Paste
            // without a destination and FreezePanes read the range remembered here.
            st_->selections[sheet_] = r_;
            for (int i = 1; i <= wb_->sheetCount(); ++i)
                if (&wb_->sheet(i) == sheet_)
                    wb_->setActiveSheet(i);
            return {};
        }
        if (is(n, "AutoFit")) { // to the texts the cells show, formulas worked out
            st_->touch(wb_);
            calculated(used());
            // The right end stops at the sheet's last column in use, so fitting all columns does
            // not walk through 16384 of them. Texts are measured after formulas are worked out,
            // since the widths depend on the results.
            s.autoFitColumns(r_.first.col, std::min(r_.last.col, std::max(r_.first.col, s.lastColumn())));
            return {};
        }
        if (is(n, "ClearContents")) {
            st_->touch(wb_);
            const workbook::Range r = used();
            // Runs over used(), so clearing a whole column ends at the sheet's last row.
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    s.clearCell(row, col);
            return {};
        }
        if (is(n, "RowHeight"))
            return s.rowHeight(r_.first.row).value_or(DefaultRowHeight);
        // The remaining members are defined after the helpers and classes they need.
        return more(n, a);
    }

    // Writes a property to the whole range. The book is marked as changed before the name is
    // looked at.
    void set(const QString& n, const Variants& a, const Variant& value) override {
        st_->touch(wb_);
        // Handles Range[r, c] := x and Cells[r, c] := x by fetching the cell and setting its
        // Value, so the index rules of get() hold for writing too.
        if (!a.empty() && (is(n, "Cells") || n.isEmpty())) {
            const Variant cell = get(n, a);
            cell.object()->set(QStringLiteral("Value"), {}, value);
            return;
        }
        workbook::Sheet& s = sheet();
        if (oneOf(n, "Value", "Value2", "Formula")) {
            // The rectangle is not cut to the filled part, because a write makes cells where there
            // were none. Writing one value to a whole column is charged 1048576 × 128 bytes, which
            // is 128 MiB, before the first cell is made.
            const workbook::Range r = r_;
            if (value.isArray()) {
                const pas::ArrayData& arr = *value.array();
                // A one-dimensional array counts as a single row; its only bound is then the last
                // one and gives the number of columns.
                const int rows = arr.dimensions() == 2 ? static_cast<int>(arr.bound(0).count()) : 1;
                const int cols = static_cast<int>(arr.bound(arr.dimensions() - 1).count());
                // The smaller of range and array is filled: an array of 3 rows and 2 columns
                // written to A1:E2 fills A1:B2. To write a whole array a script has to name a
                // range large enough for it.
                const int lastRow = std::min(r.last.row, r.first.row + rows - 1);
                const int lastCol = std::min(r.last.col, r.first.col + cols - 1);
                st_->charge(cellCount({r.first, {lastRow, lastCol}}) * CellCost);
                for (int row = r.first.row; row <= lastRow; ++row)
                    for (int col = r.first.col; col <= lastCol; ++col) {
                        // The place in the array is counted from its first element, row by row, so
                        // the array's lower bounds do not matter. cols is the array's width, not
                        // that of the range, which keeps the rows apart when the range is
                        // narrower.
                        const std::size_t k = static_cast<std::size_t>(row - r.first.row) * static_cast<std::size_t>(cols) +
                                              static_cast<std::size_t>(col - r.first.col);
                        writeCell(s, row, col, arr.element(k));
                    }
                return;
            }
            st_->charge(cellCount(r) * CellCost + value.heldBytes());
            const Variant p = pas::plainValue(value);
            const QString f = p.isString() ? p.toString() : QString();
            // A lone equals sign is written as text. A single cell needs no moving of references
            // and takes the plain way below.
            if (f.startsWith(u'=') && f.size() > 1 && r.first != r.last) {
                // Filled as the spreadsheet fills a range with one formula: it is written for the
                // first cell, and the others' relative references move with them.
                st_->charge(cellCount(r) * p.heldBytes());
                for (int row = r.first.row; row <= r.last.row; ++row)
                    for (int col = r.first.col; col <= r.last.col; ++col) {
                        // The equals sign is cut off, as setFormula takes the bare formula.
                        // Writing =A1*2 to C1:C3 gives A1*2, A2*2 and A3*2.
                        s.setFormula(row, col, workbook::movedFormula(f.mid(1), row - r.first.row, col - r.first.col));
                        entered(s, row, col);
                    }
                return;
            }
            for (int row = r.first.row; row <= r.last.row; ++row)
                for (int col = r.first.col; col <= r.last.col; ++col)
                    writeCell(s, row, col, value);
            return;
        }
        if (is(n, "FormulaR1C1")) {
            const QString f = value.toString(u'.');
            // Two bytes per character, as the text is held in UTF-16, and a copy for each cell.
            st_->charge(cellCount(r_) * (CellCost + static_cast<std::size_t>(f.size()) * 2));
            for (int row = r_.first.row; row <= r_.last.row; ++row)
                for (int col = r_.first.col; col <= r_.last.col; ++col) {
                    // The same text goes to every cell: relative references in R1C1 form already
                    // mean "from here", so nothing has to be moved as for A1 formulas.
                    s.setFormulaR1C1(row, col, f);
                    entered(s, row, col);
                }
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
            // Values other than left, centre and right, such as xlJustify or xlFill, fall back to
            // general alignment without an error.
            const long long v = value.toInteger();
            const HAlign h = v == xlCenter ? HAlign::Center : v == xlLeft ? HAlign::Left : v == xlRight ? HAlign::Right
                                                                                                       : HAlign::General;
            format([&](CellFormat& c) { c.hAlign = h; });
            return;
        }
        if (is(n, "VerticalAlignment")) {
            // Anything but centre and top becomes bottom, the alignment that also holds for cells
            // never formatted.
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
        if (is(n, "ShrinkToFit")) // the text keeps its size
            return;
        if (is(n, "Orientation")) {
            const long long v = value.toInteger();
            // The named directions are turned into degrees. Other numbers are clamped to -91..91
            // before the cast, so that a huge one cannot wrap round into a valid angle: 1000
            // becomes 91 and is refused below, with the script's own number in the message.
            const int turn = v == xlHorizontal ? 0
                             : v == xlVertical ? CellFormat::VerticalText
                             : v == xlUpward   ? 90
                             : v == xlDownward ? -90
                                               : static_cast<int>(std::clamp<long long>(v, -91, 91));
            if (turn != CellFormat::VerticalText && (turn < -90 || turn > 90))
                fail(QStringLiteral("Недопустимый поворот текста: %1").arg(v));
            format([&](CellFormat& c) { c.rotation = turn; });
            return;
        }
        if (is(n, "ColumnWidth")) {
            const double w = value.toReal();
            // Checked before the loop, so a refused width leaves every column as it was. The width
            // belongs to the column, whichever rows the range covers.
            if (w < 0 || w > 255)
                fail(QStringLiteral("Недопустимая ширина столбца: %1").arg(w));
            for (int col = r_.first.col; col <= r_.last.col; ++col)
                s.setColumnWidth(col, w);
            return;
        }
        if (is(n, "Hidden")) {
            // Only whole columns or whole rows hide; a part of a sheet has nothing to hide.
            const bool hidden = value.toBool();
            // The whole sheet counts as columns here. Columns number at most 16384 and are not
            // charged; rows may number over a million and are.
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
            // Cut to the filled rows, so setting the height for whole columns or the whole sheet
            // does not make a record for each of 1048576 rows.
            const workbook::Range r = used();
            st_->charge(static_cast<std::size_t>(r.last.row - r.first.row + 1) * RowCost);
            for (int row = r.first.row; row <= r.last.row; ++row)
                s.setRowHeight(row, h);
            return;
        }
        pas::unknownMember(*this, n);
    }

    // Methods and properties are answered in one place; a script may write Select with or without
    // brackets.
    Variant call(const QString& n, Variants& a) override { return get(n, a); }

    enum class Part { Font, Interior, Borders };
    Variant part(Part p);
    // The way to a new range on the same sheet, and the place where ranges derived by index,
    // offset or size are kept inside it. The new range counts cells, even when this one counts
    // rows or columns.
    Variant sub(workbook::Range r) {
        if (r.first.row < 1 || r.first.col < 1 || r.last.row > MaxRows || r.last.col > MaxColumns)
            fail(QStringLiteral("Ячейка вне листа"));
        return Variant(std::make_shared<RangeObject>(st_, wb_, sheet_, r));
    }

private:
    // What the format of every cell of the range says, or Null when the cells differ, as the
    // spreadsheet answers for a range; cells never formatted have the sheet's usual format.
    template <class Of> Variant formatOfAll(Of of) {
        const workbook::Sheet& s = sheet();
        const workbook::Range r = r_;
        // What a cell without a record would answer.
        const auto usual = of(CellFormat{});
        std::optional<std::remove_const_t<decltype(usual)>> seen;
        long long formatted = 0;
        bool mixed = false;
        // The cells are ordered by row, then column. The walk can start at the range's corner and
        // end at the first cell below it, and it stops early once two answers differ.
        for (auto it = s.cells().lower_bound({r.first.row, r.first.col}); it != s.cells().end() && !mixed; ++it) {
            const workbook::CellRef at = it->first;
            if (at.row > r.last.row)
                break;
            if (at.col < r.first.col || at.col > r.last.col)
                continue;
            ++formatted;
            const auto v = of(it->second.format);
            // Comparing with the previous answer is enough: as long as nothing was mixed, all
            // earlier answers were equal.
            mixed = seen && *seen != v;
            seen = v;
        }
        // Fewer records than places means that some cells have the usual format, which counts as
        // one more answer. With A1 centred and A2:A3 never touched, 1 < 3 and xlCenter differs
        // from xlGeneral, so A1:A3 gives Null.
        if (formatted < static_cast<long long>(cellCount(r))) // some cells have the usual format
            mixed = mixed || (seen && *seen != usual);
        if (mixed)
            return Variant::null();
        // No records at all leave `seen` empty, and the usual answer stands for the range.
        return Variant(seen.value_or(usual));
    }
    // Writes one value as if typed into the cell. The caller has charged for the cell itself; here
    // the text it holds is added, once for each cell.
    void writeCell(workbook::Sheet& s, int row, int col, const Variant& v) {
        const Variant p = pas::plainValue(v);
        st_->charge(p.heldBytes());
        s.setValue(row, col, cellValue(p));
        entered(s, row, col);
    }
    // By hand the spreadsheet still works out a formula as it is entered; automatically it is
    // worked out when read.
    void entered(workbook::Sheet& s, int row, int col) {
        if (st_->calculatesByHand(wb_.get()))
            if (const workbook::Cell* c = s.cell(row, col); c && !c->formula.isEmpty())
                s.calculateEntered(row, col);
    }

    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
    workbook::Sheet* sheet_;
    workbook::Range r_;
    Unit unit_ = Unit::Cells;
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
            return oneOf(n, "Name", "Size", "Bold", "Italic", "Color", "ColorIndex", "Underline",
                         "Strikethrough");
        case RangeObject::Part::Interior:
            return oneOf(n, "Color", "ColorIndex", "Pattern");
        case RangeObject::Part::Borders:
            return oneOf(n, "LineStyle", "Weight", "Color", "ColorIndex", "Item");
        }
        return false;
    }
    Variant get(const QString& n, const Variants& a) override {
        const workbook::Range r = range_->range();
        if (part_ == RangeObject::Part::Borders && (n.isEmpty() || is(n, "Item"))) {
            if (a.empty())
                return Variant(shared_from_this());
            // Borders[n] makes a second object for the same range with its edge set. The numbers
            // accepted are 5 to 12, from xlDiagonalDown to xlInsideHorizontal.
            const long long edge = a[0].toInteger();
            if (edge < xlDiagonalDown || edge > xlInsideHorizontal)
                fail(QStringLiteral("Неверный номер края рамки: %1").arg(edge));
            return Variant(std::make_shared<FormatPartObject>(range_, part_, static_cast<int>(edge)));
        }
        // An edge reads from a cell it runs along.
        const bool lastRow = edge_ == xlEdgeBottom, lastCol = edge_ == xlEdgeRight;
        const workbook::Cell* c =
            range_->sheet().cell(lastRow ? r.last.row : r.first.row, lastCol ? r.last.col : r.first.col);
        // A cell without a record has the default format. One cell answers for the whole range
        // here, so mixed fonts or fills do not give Null, as mixed alignments do.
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
            // An automatic colour is stored as a negative number and reads as 0, black. ColorIndex
            // tells it apart from a black that was set.
            if (is(n, "Color"))
                return bgrOf(std::max(f.font.colour, 0));
            if (is(n, "ColorIndex"))
                return f.font.colour < 0 ? static_cast<long long>(xlColorIndexAutomatic)
                                         : indexOf(f.font.colour);
            if (is(n, "Underline"))
                return static_cast<long long>(xlNone);
            if (is(n, "Strikethrough"))
                return false;
        } else if (part_ == RangeObject::Part::Interior) {
            // A cell without a fill reads as white here, while its ColorIndex says xlNone.
            if (is(n, "Color"))
                return f.fillColour < 0 ? 0xFFFFFFLL : bgrOf(f.fillColour);
            if (is(n, "ColorIndex"))
                return f.fillColour < 0 ? static_cast<long long>(xlNone) : indexOf(f.fillColour);
            if (is(n, "Pattern"))
                return 1LL;
        } else {
            // Without an edge the cell's frame answers as a whole, with one just that side.
            const Border b = edge_ ? f.side(sideOf(edge_)) : f.border;
            if (is(n, "LineStyle"))
                return static_cast<long long>(b == Border::None ? xlNone : xlContinuous);
            // A side without a line also reads as xlThin. Ask LineStyle to learn whether there is
            // a line.
            if (is(n, "Weight"))
                return static_cast<long long>(b == Border::Medium  ? xlMedium
                                              : b == Border::Thick ? xlThick
                                                                   : xlThin);
            if (oneOf(n, "Color", "ColorIndex"))
                return 0LL;
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants& a, const Variant& v) override {
        // A frame or edge has no value of its own; a script has to name a property, as in
        // Borders[xlEdgeTop].LineStyle.
        if (part_ == RangeObject::Part::Borders && (n.isEmpty() || is(n, "Item")) && !a.empty())
            fail(QStringLiteral("Рамке нельзя присвоить значение"));
        if (part_ == RangeObject::Part::Font) {
            if (is(n, "Name")) {
                const QString name = v.toString();
                range_->format([&](CellFormat& f) { f.font.name = name; });
            } else if (is(n, "Size")) {
                const double size = v.toReal();
                // The limits are tested before format() runs, so a refused size changes no cell.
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
            } else if (!is(n, "Underline") && !is(n, "Strikethrough")) { // underlining and strikethrough are not kept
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
        if (!oneOf(n, "LineStyle", "Weight")) {
            if (!oneOf(n, "Color", "ColorIndex")) // frames are drawn black
                pas::unknownMember(*this, n);
            return;
        }
        if (edge_ == xlDiagonalDown || edge_ == xlDiagonalUp)
            return; // diagonal lines are not kept
        // Just LineStyle can take a line away. Other styles, dashed ones included, mean "a line"
        // and read back as xlContinuous.
        const bool none = is(n, "LineStyle") && v.toInteger() == xlNone;
        const long long w = v.toInteger();
        // Used when Weight is set; numbers other than medium and thick, xlHairline included, draw
        // a thin line.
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
            // Without an edge all four sides of each cell change, which draws a grid. BorderAround
            // or the separate edges draw an outer frame alone.
            range_->format([&](CellFormat& f) { f.setFrame(line(f.border)); });
            return;
        }
        // With an edge the range's shape decides: the first function names the sides a cell at a
        // given place must change, the second changes them. Outer edges touch the cells of one
        // border row or column.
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
                    // A line between two columns is drawn on both cells that share it. For A1:C1
                    // that is the right of A1, both sides of B1 and the left of C1; the outer left
                    // and right stay as they are.
                    if (col > r.first.col)
                        sides.push_back(Edge::Left);
                    if (col < r.last.col)
                        sides.push_back(Edge::Right);
                    break;
                case xlInsideHorizontal:
                    // The same for lines between rows: A1:A3 changes the bottom of A1, the top and
                    // bottom of A2 and the top of A3.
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

// Stands here because it needs the full definition of FormatPartObject. shared_from_this()
// requires the range to be owned by a shared pointer, so do not call this on a range made on the
// stack.
Variant RangeObject::part(Part p) {
    return Variant(std::make_shared<FormatPartObject>(std::static_pointer_cast<RangeObject>(shared_from_this()), p));
}

// "A1", "A1:C2", "A:C", "3:5".
std::optional<workbook::Range> parseRange(const QString& text) {
    // Dollar signs are dropped, so $A$1 and A1 mean the same. A text that is no address gives
    // nullopt instead of an error, which lets callers word their own message.
    const QStringList parts = text.trimmed().remove(u'$').split(u':');
    if (parts.size() > 2 || parts.isEmpty())
        return std::nullopt;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,3}$"));
    // Seven digits are enough for 1048576 and few enough for toInt() not to overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    // A single part serves as both ends: "B" is read as B:B and "3" as 3:3.
    const QString a = parts[0], b = parts.size() == 2 ? parts[1] : parts[0];
    if (letters.match(a).hasMatch() && letters.match(b).hasMatch()) {
        // Adding a row number lets the cell-name parser work out the column. The ends may come in
        // either order: C:A gives columns 1 to 3.
        const auto x = workbook::parseCellName(a + u'1'), y = workbook::parseCellName(b + u'1');
        if (!x || !y)
            return std::nullopt;
        return workbook::Range{{1, std::min(x->col, y->col)}, {MaxRows, std::max(x->col, y->col)}};
    }
    if (digits.match(a).hasMatch() && digits.match(b).hasMatch()) {
        const int r1 = a.toInt(), r2 = b.toInt();
        if (r1 < 1 || r2 < 1 || r1 > MaxRows || r2 > MaxRows)
            return std::nullopt;
        // Full width from column 1 to MaxColumns is what wholeRows() later looks for.
        return workbook::Range{{std::min(r1, r2), 1}, {std::max(r1, r2), MaxColumns}};
    }
    // Opposite corners in any order are put right below: C2:A1 gives A1:C2. A mixture such as A:5
    // fails here, as neither part is a cell name.
    const auto x = workbook::parseCellName(a), y = workbook::parseCellName(b);
    if (!x || !y || x->row > MaxRows || y->row > MaxRows || x->col > MaxColumns || y->col > MaxColumns)
        return std::nullopt;
    return workbook::Range{{std::min(x->row, y->row), std::min(x->col, y->col)},
                           {std::max(x->row, y->row), std::max(x->col, y->col)}};
}

// A cell a search or End stops at: it holds a value or a formula.
bool filled(const workbook::Sheet& s, int row, int col) {
    // A formula counts even when its result is empty. A cell that has just a format, or an empty
    // text, does not, so End and CurrentRegion pass over it.
    const workbook::Cell* c = s.cell(row, col);
    if (!c)
        return false;
    if (!c->formula.isEmpty())
        return true;
    return c->value.isValid() && !(c->value.typeId() == QMetaType::QString && c->value.toString().isEmpty());
}

// Shared by range, sheet and workbook. The members exist so that a script hears why nothing is
// printed, and not that the name is unknown.
[[noreturn]] void cannotPrint(const QString& member) {
    fail(QStringLiteral("%1: печать из сценария невозможна. Сохраните книгу и напечатайте её из программы "
                        "работы с таблицами")
             .arg(member));
}

// An argument counts as left out when the list ends before it or when it is Empty. Later arguments
// keep their positions when an earlier one is skipped.
bool omitted(const Variants& a, std::size_t i) {
    return i >= a.size() || a[i].isEmpty();
}

// Excel's order of sorted values: numbers, texts (case ignored), logical values; blanks last.
int sortClass(const QVariant& v) {
    if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return 3;
    if (v.typeId() == QMetaType::Double)
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return 2;
    return 1;
}

// Negative, 0 or positive, as QString::compare gives it. The class decides first, so 5 comes
// before "a", "a" before True, and blanks last; contents are compared within one class. Two blanks
// are equal.
int compareCells(const QVariant& x, const QVariant& y) {
    const int a = sortClass(x), b = sortClass(y);
    if (a != b)
        return a < b ? -1 : 1;
    if (a == 0)
        return x.toDouble() < y.toDouble() ? -1 : x.toDouble() > y.toDouble() ? 1 : 0;
    if (a == 1)
        return x.toString().compare(y.toString(), Qt::CaseInsensitive);
    if (a == 2)
        return int(x.toBool()) - int(y.toBool());
    return 0;
}

// An AutoFilter condition on a cell's text: "=x" or "x" equal (case ignored, "=" alone: empty),
// "<>x", and ">", ">=", "<", "<=" against a number or a text.
bool meets(const workbook::Sheet& s, int row, int col, const QString& criteria) {
    // Two-character operators stand first. Otherwise ">=5" would match ">" and leave "=5" as the
    // value to compare with.
    static const char* const ops[] = {"<>", ">=", "<=", "=", ">", "<"};
    QString op = QStringLiteral("=");
    QString value = criteria;
    for (const char* o : ops)
        if (criteria.startsWith(QLatin1String(o))) {
            op = QLatin1String(o);
            value = criteria.mid(int(qstrlen(o)));
            break;
        }
    const QString text = s.displayText(row, col);
    int order = 0;
    // Just a cell that holds a real number is compared as one; a text made of digits stays a text.
    const auto cellNumber = s.value(row, col).typeId() == QMetaType::Double ? std::optional<double>(s.value(row, col).toDouble())
                                                                             : std::nullopt;
    const auto number = text::parseNumber(value);
    // Numbers are compared by size when both sides are numbers: a cell with 10 meets ">9",
    // although the text "10" sorts before "9".
    if (cellNumber && number)
        order = *cellNumber < *number ? -1 : *cellNumber > *number ? 1 : 0;
    else
        order = text.compare(value, Qt::CaseInsensitive);
    if (op == u"=")
        return order == 0;
    if (op == u"<>")
        return order != 0;
    if (op == u">")
        return order > 0;
    if (op == u">=")
        return order >= 0;
    if (op == u"<")
        return order < 0;
    return order <= 0;
}

// Writes a rectangle as the spreadsheet writes addresses: $A$1 for a cell, $A:$C for whole
// columns, $3:$5 for whole rows. R1C1 form is written out in full and with fixed numbers. Columns
// are tested first, so a whole sheet is named by its columns.
QString addressOf(const workbook::Range& r, bool absRow, bool absCol, bool r1c1) {
    if (r1c1) {
        auto one = [](const workbook::CellRef& c) { return QStringLiteral("R%1C%2").arg(c.row).arg(c.col); };
        return r.first == r.last ? one(r.first) : one(r.first) + u':' + one(r.last);
    }
    const QString dr = absRow ? QStringLiteral("$") : QString(), dc = absCol ? QStringLiteral("$") : QString();
    if (r.first.row == 1 && r.last.row == MaxRows)
        return dc + workbook::columnLetters(r.first.col) + u':' + dc + workbook::columnLetters(r.last.col);
    if (r.first.col == 1 && r.last.col == MaxColumns)
        return dr + QString::number(r.first.row) + u':' + dr + QString::number(r.last.row);
    auto one = [&](const workbook::CellRef& c) {
        return dc + workbook::columnLetters(c.col) + dr + QString::number(c.row);
    };
    return r.first == r.last ? one(r.first) : one(r.first) + u':' + one(r.last);
}

std::vector<QString> names(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* n : list)
        out.push_back(QString::fromLatin1(n));
    return out;
}

// The order of the names is the order in which get() and more() read their arguments. Sort, for
// example, takes Header from place 7 because it is eighth here. Moving or leaving out a name would
// send a named argument to the wrong place.
std::vector<QString> RangeObject::parameterNames(const QString& n) const {
    if (is(n, "BorderAround"))
        return names({"LineStyle", "Weight", "ColorIndex", "Color"});
    if (is(n, "Insert"))
        return names({"Shift", "CopyOrigin"});
    if (is(n, "Delete"))
        return names({"Shift"});
    if (is(n, "Copy"))
        return names({"Destination"});
    if (is(n, "PasteSpecial"))
        return names({"Paste", "Operation", "SkipBlanks", "Transpose"});
    if (is(n, "Offset"))
        return names({"RowOffset", "ColumnOffset"});
    if (is(n, "Resize"))
        return names({"RowSize", "ColumnSize"});
    if (is(n, "Address"))
        return names({"RowAbsolute", "ColumnAbsolute", "ReferenceStyle", "External", "RelativeTo"});
    if (is(n, "End"))
        return names({"Direction"});
    if (is(n, "Find"))
        return names({"What", "After", "LookIn", "LookAt", "SearchOrder", "SearchDirection", "MatchCase",
                      "MatchByte", "SearchFormat"});
    if (is(n, "FindNext") || is(n, "FindPrevious"))
        return names({"After"});
    if (is(n, "Replace"))
        return names({"What", "Replacement", "LookAt", "SearchOrder", "MatchCase", "MatchByte", "SearchFormat",
                      "ReplaceFormat"});
    if (is(n, "Sort"))
        return names({"Key1", "Order1", "Key2", "Type", "Order2", "Key3", "Order3", "Header", "OrderCustom",
                      "MatchCase", "Orientation", "SortMethod"});
    if (is(n, "AutoFilter"))
        return names({"Field", "Criteria1", "Operator", "Criteria2", "VisibleDropDown"});
    if (is(n, "PrintOut"))
        return names({"From", "To", "Copies", "Preview", "ActivePrinter", "PrintToFile", "Collate", "PrToFileName"});
    return {};
}

workbook::Range RangeObject::regionOf(workbook::CellRef c, std::optional<workbook::Range> from) {
    // Grows while a filled cell touches the rectangle, corners included.
    workbook::Sheet& s = sheet();
    workbook::Range r = from.value_or(workbook::Range{c, c});
    // Looks for a filled cell in a rectangle and cuts it to the sheet first, so callers may ask
    // one place past the border.
    auto any = [&](int r1, int c1, int r2, int c2) {
        for (int row = std::max(1, r1); row <= std::min(MaxRows, r2); ++row)
            for (int col = std::max(1, c1); col <= std::min(MaxColumns, c2); ++col)
                if (filled(s, row, col))
                    return true;
        return false;
    };
    // Repeated until a full round adds nothing, since growing on one side can bring new cells
    // within reach of another. With just B2 and C3 filled, starting from B2: row 3 is searched
    // from A to C and added, then column C, which gives B2:C3.
    for (bool grew = true; grew;) {
        grew = false;
        // The rows above and below are searched one column wider on both sides; this is what makes
        // cells touching at a corner count. The column tests can then do without the corners.
        if (r.first.row > 1 && any(r.first.row - 1, r.first.col - 1, r.first.row - 1, r.last.col + 1))
            --r.first.row, grew = true;
        if (r.last.row < MaxRows && any(r.last.row + 1, r.first.col - 1, r.last.row + 1, r.last.col + 1))
            ++r.last.row, grew = true;
        if (r.first.col > 1 && any(r.first.row, r.first.col - 1, r.last.row, r.first.col - 1))
            --r.first.col, grew = true;
        if (r.last.col < MaxColumns && any(r.first.row, r.last.col + 1, r.last.row, r.last.col + 1))
            ++r.last.col, grew = true;
    }
    return r;
}

// The second half of get(), reached with the same arguments when the first half does not know the
// name. A name unknown here as well raises the error.
Variant RangeObject::more(const QString& n, const Variants& a) {
    workbook::Sheet& s = sheet();
    if (is(n, "BorderAround")) { // the four outer edges, drawn as Borders[xlEdgeLeft] … would draw them
        st_->touch(wb_);
        // Without a style the line is continuous. Any style but xlNone draws by weight, thin when
        // none is given; the two colour arguments are not read, as frames are drawn black.
        const long long style = omitted(a, 0) ? xlContinuous : a[0].toInteger();
        const Variant weight = omitted(a, 1) ? Variant(static_cast<long long>(xlThin)) : a[1];
        for (int edge : {xlEdgeLeft, xlEdgeTop, xlEdgeBottom, xlEdgeRight}) {
            // An object on the stack will do because set() is all that is called on it. Members
            // that hand out the object itself would need it to be owned by a shared pointer.
            FormatPartObject side(std::static_pointer_cast<RangeObject>(shared_from_this()), Part::Borders, edge);
            if (style == xlNone)
                side.set(QStringLiteral("LineStyle"), {}, Variant(static_cast<long long>(xlNone)));
            else
                side.set(QStringLiteral("Weight"), {}, weight);
        }
        return true;
    }
    const int rows = r_.last.row - r_.first.row + 1, cols = r_.last.col - r_.first.col + 1;
    if (is(n, "Rows") || is(n, "Columns")) {
        const bool byRows = is(n, "Rows");
        if (a.empty())
            return Variant(std::make_shared<RangeObject>(st_, wb_, sheet_, r_, byRows ? Unit::Rows : Unit::Columns));
        const long long i = a[0].toInteger();
        // The number may pass the range's own last row or column, but not the sheet's. It is
        // compared as a 64-bit number before the casts below.
        if (i < 1 || (byRows ? r_.first.row + i - 1 > MaxRows : r_.first.col + i - 1 > MaxColumns))
            fail(QStringLiteral("Неверный номер %1: %2").arg(byRows ? QStringLiteral("строки") : QStringLiteral("столбца")).arg(i));
        if (byRows) {
            const int row = r_.first.row + static_cast<int>(i) - 1;
            return sub({{row, r_.first.col}, {row, r_.last.col}});
        }
        const int col = r_.first.col + static_cast<int>(i) - 1;
        return sub({{r_.first.row, col}, {r_.last.row, col}});
    }
    if (is(n, "Offset") || is(n, "Resize")) {
        const bool offset = is(n, "Offset");
        // A missing argument means "no change": a shift of 0 for Offset, the present size for
        // Resize. For A1:B2, Offset(1) gives A2:B3 and Resize(1) gives A1:B1.
        const long long x = omitted(a, 0) ? (offset ? 0 : rows) : a[0].toInteger();
        const long long y = omitted(a, 1) ? (offset ? 0 : cols) : a[1].toInteger();
        if (offset) {
            // Added as 64-bit numbers, so that a huge shift is seen to leave the sheet and does
            // not overflow an int.
            const long long r1 = r_.first.row + x, c1 = r_.first.col + y, r2 = r_.last.row + x, c2 = r_.last.col + y;
            if (r1 < 1 || c1 < 1 || r2 > MaxRows || c2 > MaxColumns)
                fail(QStringLiteral("Offset: диапазон выходит за лист"));
            return sub({{int(r1), int(c1)}, {int(r2), int(c2)}});
        }
        if (x < 1 || y < 1 || r_.first.row + x - 1 > MaxRows || r_.first.col + y - 1 > MaxColumns)
            fail(QStringLiteral("Resize: недопустимый размер %1 × %2").arg(x).arg(y));
        return sub({r_.first, {int(r_.first.row + x - 1), int(r_.first.col + y - 1)}});
    }
    // Both parts are absolute unless a script says otherwise, so a cell gives $A$1. External and
    // RelativeTo are accepted as names but not read.
    if (is(n, "Address"))
        return addressOf(r_, omitted(a, 0) || a[0].toBool(), omitted(a, 1) || a[1].toBool(),
                         !omitted(a, 2) && a[2].toInteger() == xlR1C1);
    if (is(n, "End")) {
        if (omitted(a, 0))
            fail(QStringLiteral("End: нужно направление (xlUp, xlDown, xlToLeft, xlToRight)"));
        const long long d = a[0].toInteger();
        if (d != xlUp && d != xlDown && d != xlToLeft && d != xlToRight)
            fail(QStringLiteral("End: неверное направление %1").arg(d));
        const bool across = d == xlToLeft || d == xlToRight;
        const int step = d == xlDown || d == xlToRight ? 1 : -1;
        // `line` is the row or column that is followed and `from` the place on it, so the four
        // directions share the code below. The range's first cell is the starting point.
        const int line = across ? r_.first.row : r_.first.col;
        const int from = across ? r_.first.col : r_.first.row;
        const int edge = step > 0 ? (across ? MaxColumns : MaxRows) : 1;
        // Gathered from the cells that exist. Stepping through the sheet could take a million
        // lookups when a script starts from the last row.
        std::set<int> full; // the filled places along the line
        for (const auto& [ref, c] : s.cells())
            if ((across ? ref.row : ref.col) == line && filled(s, ref.row, ref.col))
                full.insert(across ? ref.col : ref.row);
        int to = from;
        if (from != edge) {
            // Inside a filled block the search goes to the block's end. With A1:A3 and A7 filled,
            // xlDown from A1 stops at A3.
            if (full.contains(from) && full.contains(from + step)) {
                to = from + step;
                while (to != edge && full.contains(to + step))
                    to += step;
            } else if (step > 0) {
                // From the end of a block or from a blank cell it jumps to the next filled one:
                // from A3 to A7. From A7 nothing follows, and the answer is the sheet's last row.
                const auto it = full.upper_bound(from);
                to = it == full.end() ? edge : *it;
            } else {
                // The last filled place before `from`. Starting at A1048576 with xlUp this finds
                // A7, the usual way to learn a column's last row. A line with nothing before that
                // point gives place 1.
                const auto it = full.lower_bound(from);
                to = it == full.begin() ? edge : *std::prev(it);
            }
        }
        const workbook::CellRef c = across ? workbook::CellRef{line, to} : workbook::CellRef{to, line};
        return sub({c, c});
    }
    // Starts from the whole range, so the answer is never smaller than the range itself.
    if (is(n, "CurrentRegion"))
        return sub(regionOf(r_.first, r_));
    if (is(n, "Insert") || is(n, "Delete")) {
        st_->touch(wb_);
        const bool insert = is(n, "Insert");
        // For Insert it means that cells move down, for Delete that cells from below close the
        // gap; false means the same to the right and from the right. Whole rows and columns leave
        // no choice. Without a direction the shape decides: A1:C1 moves down, A1:A3 to the side.
        bool down;
        if (wholeRows())
            down = true;
        else if (wholeColumns())
            down = false;
        else if (!omitted(a, 0))
            down = insert ? a[0].toInteger() != xlShiftToRight : a[0].toInteger() != xlShiftToLeft;
        else
            down = rows <= cols; // as the application decides by the range's shape
        workbook::Range r = r_;
        // Inserting where copied cells wait inserts them (Rows[2].Copy; Rows[5].Insert).
        const auto clip = insert ? st_->clip : std::nullopt;
        // With rows 2 to 3 copied, Rows[5].Insert inserts rows 5 to 6. A range that is not whole
        // rows or columns takes both height and width from the copy and is cut at the sheet's end.
        if (clip) { // the copied cells' size is inserted
            if (wholeRows())
                r.last.row = r.first.row + (clip->range.last.row - clip->range.first.row);
            else if (wholeColumns())
                r.last.col = r.first.col + (clip->range.last.col - clip->range.first.col);
            else
                r.last = {std::min(MaxRows, r.first.row + (clip->range.last.row - clip->range.first.row)),
                          std::min(MaxColumns, r.first.col + (clip->range.last.col - clip->range.first.col))};
        }
        if (insert) {
            s.insertCells(r, down);
            // The new cells take the format of the cells above (left of) them, or with
            // xlFormatFromRightOrBelow of those below (right of) them.
            const bool fromAfter = !omitted(a, 1) && a[1].toInteger() == 1;
            // Worked out after the shift: what stood at the insertion now stands just past r, and
            // what lay before it has not moved. An insertion at row or column 1 has source 0, and
            // then no format is taken.
            const int source = down ? (fromAfter ? r.last.row + 1 : r.first.row - 1)
                                    : (fromAfter ? r.last.col + 1 : r.first.col - 1);
            // Collected first and applied afterwards, because cellForEdit may add cells to the
            // very map that is being walked.
            std::vector<std::pair<int, CellFormat>> formats; // by place across the shift
            if (source >= 1)
                for (const auto& [ref, c] : s.cells())
                    if ((down ? ref.row : ref.col) == source && (down ? ref.col : ref.row) >= (down ? r.first.col : r.first.row) &&
                        (down ? ref.col : ref.row) <= (down ? r.last.col : r.last.row) && !(c.format == CellFormat{}))
                        formats.emplace_back(down ? ref.col : ref.row, c.format);
            // One cell for each format found, times the number of rows or columns inserted.
            st_->charge(formats.size() * static_cast<std::size_t>(down ? r.last.row - r.first.row + 1 : r.last.col - r.first.col + 1) * CellCost);
            for (const auto& [side, f] : formats)
                for (int k = down ? r.first.row : r.first.col; k <= (down ? r.last.row : r.last.col); ++k)
                    s.cellForEdit(down ? k : side, down ? side : k).format = f;
        } else {
            s.deleteCells(r, down);
        }
        if (clip) {
            workbook::Sheet* from = clip->sheet;
            // The copied rows moved when they lay below the insertion on the same sheet.
            workbook::Range source = clip->range;
            if (from == sheet_ && down && source.first.row >= r.first.row) {
                // Row 6 copied and inserted at row 3 has become row 7 by now: 6 + (3 - 3 + 1).
                source.first.row += r.last.row - r.first.row + 1;
                source.last.row += r.last.row - r.first.row + 1;
            } else if (from == sheet_ && !down && source.first.col >= r.first.col) {
                source.first.col += r.last.col - r.first.col + 1;
                source.last.col += r.last.col - r.first.col + 1;
            }
            // Whole rows or columns are cut to what the source sheet holds, so the copy does not
            // run through their empty remainder.
            workbook::Range used = source;
            used.last.row = std::min(used.last.row, std::max(used.first.row, from->lastRow()));
            used.last.col = std::min(used.last.col, std::max(used.first.col, from->lastColumn()));
            s.copyCells(*from, used, r.first);
            st_->clip.reset(); // the application ends its copy mode after inserting
        }
        return true;
    }
    if (is(n, "Copy")) {
        workbook::Range from = used();
        if (omitted(a, 0)) {
            // Keeps r_ and not the cut rectangle, so cells filled between Copy and the paste come
            // along when whole columns were copied.
            st_->clip = State::Clip{wb_, sheet_, r_};
            return true;
        }
        const Variant dest = a[0];
        // The destination may lie on another sheet or in another book. That book is the one marked
        // as changed below, not the source.
        auto* target = dest.isObject() ? dynamic_cast<RangeObject*>(dest.object().get()) : nullptr;
        if (!target)
            fail(QStringLiteral("Copy: место назначения должно быть диапазоном"));
        st_->touch(target->wb_);
        st_->charge(cellCount(from) * CellCost);
        try {
            // Just the destination's first cell counts; the size comes from the source.
            target->sheet().copyCells(s, from, target->r_.first);
        } catch (const workbook::EWorkbookError& e) {
            fail(e.message());
        }
        return true;
    }
    if (is(n, "PasteSpecial")) {
        if (!st_->clip)
            fail(QStringLiteral("PasteSpecial: нечего вставлять, сначала нужен Copy"));
        st_->touch(wb_);
        const State::Clip clip = *st_->clip;
        workbook::Range from = clip.range;
        from.last.row = std::min(from.last.row, std::max(from.first.row, clip.sheet->lastRow()));
        from.last.col = std::min(from.last.col, std::max(from.first.col, clip.sheet->lastColumn()));
        // Without an argument everything is pasted (-4104, xlPasteAll), and so it is for kinds
        // other than values and formats. Operation, SkipBlanks and Transpose are accepted as names
        // but not read.
        const long long what = omitted(a, 0) ? -4104 : a[0].toInteger();
        st_->charge(cellCount(from) * CellCost);
        if (what == xlPasteValues || what == xlPasteFormats) {
            // Results have to be up to date before they are copied as plain values. By hand, the
            // values last worked out are pasted as they are.
            if (!st_->calculatesByHand(clip.wb.get()))
                clip.sheet->calculate(from);
            for (int row = from.first.row; row <= from.last.row; ++row)
                for (int col = from.first.col; col <= from.last.col; ++col) {
                    const workbook::Cell* c = clip.sheet->cell(row, col);
                    const int tr = r_.first.row + row - from.first.row, tc = r_.first.col + col - from.first.col;
                    if (what == xlPasteValues) {
                        // Copied before the target is changed, because source and target may be
                        // the same cell: pasting values over the copied range itself turns its
                        // formulas into their results. The target keeps its own format.
                        const QVariant v = c ? c->value : QVariant();
                        workbook::Cell& t = s.cellForEdit(tr, tc);
                        t.formula.clear();
                        t.value = v;
                    } else {
                        s.cellForEdit(tr, tc).format = c ? c->format : CellFormat{};
                    }
                }
        } else {
            s.copyCells(*clip.sheet, from, r_.first);
        }
        return true;
    }
    if (is(n, "Clear") || is(n, "ClearFormats")) {
        st_->touch(wb_);
        const workbook::Range r = used();
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (int col = r.first.col; col <= r.last.col; ++col) {
                // ClearFormats changes cells that exist and makes none, as a missing cell has the
                // usual format already.
                if (is(n, "Clear"))
                    s.clearCell(row, col);
                else if (s.cell(row, col))
                    s.cellForEdit(row, col).format = CellFormat{};
            }
        return {};
    }
    if (is(n, "Find") || is(n, "FindNext") || is(n, "FindPrevious")) {
        // A reference into the shared state: Find writes the terms there, and FindNext and
        // FindPrevious search with them, whichever range they are called on.
        State::Search& q = st_->search;
        bool backwards = is(n, "FindPrevious");
        std::optional<workbook::CellRef> after;
        if (is(n, "Find")) {
            if (omitted(a, 0))
                fail(QStringLiteral("Find: нужно, что искать"));
            // Each Find sets all terms anew, so an argument left out means its default and not
            // what the Find before it used. By default it looks in formulas, for a part of the
            // text, row by row and forwards, ignoring case.
            q.what = pas::plainValue(a[0]).toString(u'.');
            q.formulas = omitted(a, 2) || a[2].toInteger() != xlValues;
            q.whole = !omitted(a, 3) && a[3].toInteger() == xlWhole;
            q.byColumns = !omitted(a, 4) && a[4].toInteger() == xlByColumns;
            backwards = !omitted(a, 5) && a[5].toInteger() == xlPrevious;
            q.matchCase = !omitted(a, 6) && a[6].toBool();
        }
        // After is the second argument of Find but the first of FindNext and FindPrevious.
        const std::size_t afterArg = is(n, "Find") ? 1 : 0;
        if (!omitted(a, afterArg)) {
            const Variant v = a[afterArg];
            auto* cell = v.isObject() ? dynamic_cast<RangeObject*>(v.object().get()) : nullptr;
            if (!cell)
                fail(QStringLiteral("%1: After должен быть ячейкой").arg(n));
            after = cell->r_.first;
        }
        const workbook::Range r = used();
        // Formula texts do not depend on results, so formulas are worked out just when values are
        // searched.
        if (!q.formulas)
            calculated(r);
        // The search starts after the given cell, or after the range's first one, and goes round.
        const workbook::CellRef start = after.value_or(r.first);
        // Places are compared by row and then column, or the other way round for a search by
        // columns. Sorting and the comparison with the start must both use this key.
        auto key = [&](const workbook::CellRef& c) {
            return q.byColumns ? std::pair(c.col, c.row) : std::pair(c.row, c.col);
        };
        const Qt::CaseSensitivity cs = q.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        std::vector<workbook::CellRef> found;
        for (const auto& [ref, c] : s.cells()) {
            if (ref.row < r.first.row || ref.row > r.last.row || ref.col < r.first.col || ref.col > r.last.col)
                continue;
            // A formula is searched with its equals sign in front; a cell without one by the text
            // it shows.
            const QString text = q.formulas && !c.formula.isEmpty() ? u'=' + c.formula : s.displayText(ref.row, ref.col);
            // An empty text would be part of every cell, so it finds nothing unless whole cells
            // are compared.
            if (q.whole ? text.compare(q.what, cs) == 0 : (!q.what.isEmpty() && text.contains(q.what, cs)))
                found.push_back(ref);
        }
        if (found.empty())
            return {}; // Nothing
        std::sort(found.begin(), found.end(), [&](const auto& x, const auto& y) { return key(x) < key(y); });
        const auto k = key(start);
        const workbook::CellRef* hit = nullptr;
        // Takes the first match beyond the start, or else begins again at the front. With matches
        // in A1 and A5 a search after A1 gives A5, and one after A5 gives A1 again. The start cell
        // itself comes last, so a loop of FindNext has to stop when it meets its first hit again.
        if (!backwards) {
            for (const auto& f : found)
                if (key(f) > k) {
                    hit = &f;
                    break;
                }
            if (!hit)
                hit = &found.front();
        } else {
            // The mirror image: the nearest match before the start, or else the last one of all.
            for (auto it = found.rbegin(); it != found.rend(); ++it)
                if (key(*it) < k) {
                    hit = &*it;
                    break;
                }
            if (!hit)
                hit = &found.back();
        }
        return sub({*hit, *hit});
    }
    if (is(n, "Replace")) {
        if (omitted(a, 0) || a.size() < 2)
            fail(QStringLiteral("Replace: нужны What и Replacement"));
        st_->touch(wb_);
        const QString what = pas::plainValue(a[0]).toString(u'.');
        const QString by = pas::plainValue(a[1]).toString(u'.');
        const bool whole = !omitted(a, 2) && a[2].toInteger() == xlWhole;
        const Qt::CaseSensitivity cs = !omitted(a, 4) && a[4].toBool() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // An empty text would match everywhere, so there is nothing to replace, and the call still
        // succeeds.
        if (what.isEmpty())
            return true;
        const workbook::Range r = used();
        // The new texts are gathered first and written afterwards, so the cells are not changed
        // while they are being walked.
        std::vector<std::pair<workbook::CellRef, QString>> changes;
        for (const auto& [ref, c] : s.cells()) {
            if (ref.row < r.first.row || ref.row > r.last.row || ref.col < r.first.col || ref.col > r.last.col)
                continue;
            // Logical values and blanks are passed over. A number is searched in its written form,
            // so replacing 2 by 5 turns 12 into 15.
            if (!c.formula.isEmpty() || c.value.typeId() == QMetaType::QString || c.value.typeId() == QMetaType::Double) {
                const QString text = !c.formula.isEmpty() ? u'=' + c.formula
                                     : c.value.typeId() == QMetaType::Double ? s.text(ref.row, ref.col)
                                                                              : c.value.toString();
                if (whole ? text.compare(what, cs) == 0 : text.contains(what, cs))
                    changes.emplace_back(ref, whole ? by : QString(text).replace(what, by, cs));
            }
        }
        for (const auto& [ref, text] : changes) {
            // The cell takes the new text as if typed: a number stays a number, "=…" a formula.
            const auto number = text.startsWith(u'=') ? std::nullopt : ::text::parseNumber(text);
            // A text can become a number this way: taking "a" out of "a5" leaves the number 5.
            s.setValue(ref.row, ref.col, number ? QVariant(*number) : QVariant(text));
        }
        return true;
    }
    if (is(n, "Sort")) {
        st_->touch(wb_);
        if (!omitted(a, 10) && a[10].toInteger() == 2)
            fail(QStringLiteral("Sort: сортировка столбцов (xlLeftToRight) не поддерживается"));
        workbook::Range r = used();
        // A key may be a range, whose first column counts, or an address as text. The result is a
        // column of the sheet, not one counted from the range.
        auto keyColumn = [&](std::size_t i) -> std::optional<int> {
            if (omitted(a, i))
                return std::nullopt;
            if (a[i].isObject())
                if (auto* k = dynamic_cast<RangeObject*>(a[i].object().get()))
                    return k->r_.first.col;
            const auto k = parseRange(a[i].toString());
            if (!k)
                fail(QStringLiteral("Sort: неверный ключ %1").arg(a[i].toString()));
            return k->first.col;
        };
        std::vector<std::pair<int, bool>> keys; // column, descending
        // The places are uneven because Type stands between Key2 and Order2 in the parameter list.
        const std::size_t keyArgs[3] = {0, 2, 5}, orderArgs[3] = {1, 4, 6};
        for (int k = 0; k < 3; ++k)
            if (const auto col = keyColumn(keyArgs[k]))
                keys.emplace_back(*col, !omitted(a, orderArgs[k]) && a[orderArgs[k]].toInteger() == xlDescending);
        if (keys.empty())
            fail(QStringLiteral("Sort: нужен ключ сортировки (Key1)"));
        // 2 is xlNo: without the argument the first row is sorted along with the rest.
        const long long header = omitted(a, 7) ? 2 : a[7].toInteger();
        bool skipFirst = header == xlYes;
        if (header == xlGuess && r.last.row > r.first.row) { // a text header above other values
            const QVariant top = s.value(r.first.row, keys[0].first), next = s.value(r.first.row + 1, keys[0].first);
            // A guess finds a header when the first key's top cell is text and the cell below it
            // is not. Two texts one above the other are both taken for data.
            skipFirst = top.typeId() == QMetaType::QString && next.typeId() != QMetaType::QString;
        }
        if (skipFirst)
            ++r.first.row;
        // Nothing is left below the header.
        if (r.first.row > r.last.row)
            return true;
        // Offsets from the first sorted row. After sorting, order[i] is the old offset of the row
        // that comes at place i: values 3, 1, 2 give 1, 2, 0.
        std::vector<int> order(static_cast<std::size_t>(r.last.row - r.first.row + 1));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        calculated(r);
        // The rows stay in place while they are compared, and reorderRows moves them afterwards in
        // one go. Being stable, the sort leaves rows with equal keys in their old order.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            for (const auto& [col, descending] : keys) {
                const QVariant vx = s.value(r.first.row + x, col), vy = s.value(r.first.row + y, col);
                const int c = compareCells(vx, vy);
                if (c != 0) {
                    // A blank beside a filled cell is decided before the direction is looked at.
                    // Two blanks compare as equal and go on to the next key.
                    if (sortClass(vx) == 3 || sortClass(vy) == 3)
                        return c < 0; // blanks stay last either way
                    return descending ? c > 0 : c < 0;
                }
            }
            return false;
        });
        s.reorderRows(r, order);
        return true;
    }
    if (is(n, "AutoFilter")) {
        st_->touch(wb_);
        // A single row or cell stands for the table around it, as the application takes it.
        const workbook::Range area = used().first.row == used().last.row ? regionOf(used().first) : used();
        // Without a field the call switches the filter off when there is one, or sets it on the
        // area without any condition.
        if (a.empty() || omitted(a, 0)) {
            if (s.autoFilter) { // without arguments the arrows come off, and every row shows again
                for (int row = s.autoFilter->first.row + 1; row <= s.autoFilter->last.row; ++row)
                    s.setRowHidden(row, false);
                s.autoFilter.reset();
                s.filters.clear();
            } else {
                s.autoFilter = area;
            }
            return true;
        }
        // A call for a table that starts in another row moves the filter there. Otherwise the
        // present area stays, and with it the conditions on other columns.
        if (!s.autoFilter || s.autoFilter->first.row != area.first.row)
            s.autoFilter = area;
        const workbook::Range f = *s.autoFilter;
        const long long field = a[0].toInteger();
        if (field < 1 || field > f.last.col - f.first.col + 1)
            fail(QStringLiteral("AutoFilter: нет поля %1 в диапазоне фильтра").arg(field));
        const int col = f.first.col + static_cast<int>(field) - 1;
        // A column has at most one rule, so a new condition replaces the old one. Without a
        // criterion the column is simply free again.
        std::erase_if(s.filters, [&](const workbook::Sheet::Filter& x) { return x.column == col; });
        const long long op = omitted(a, 2) ? 1 : a[2].toInteger();
        // Each value gets an equals sign in front, so that one like ">5" is compared as a text and
        // not read as an operator.
        QStringList values; // xlFilterValues: any of an array's values
        if (op == xlFilterValues && a.size() > 1 && a[1].isArray())
            for (std::size_t i = 0; i < a[1].array()->size(); ++i)
                values << QStringLiteral("=") + a[1].array()->element(i).toString(u'.');
        const QString c1 = omitted(a, 1) ? QString() : pas::plainValue(a[1]).toString(u'.');
        const QString c2 = omitted(a, 3) ? QString() : pas::plainValue(a[3]).toString(u'.');
        if (!omitted(a, 1)) {
            workbook::Sheet::Filter rule;
            rule.column = col;
            rule.criteria1 = values.isEmpty() ? c1 : values.value(0);
            rule.orOperator = op == xlOr || !values.isEmpty();
            rule.criteria2 = values.isEmpty() ? c2 : values.value(1);
            s.filters.push_back(rule);
        }
        // Conditions compare what the cells hold, so the formulas of the area come first.
        calculated(f);
        // Rows that do not meet every column's condition are hidden; the header row stays.
        for (int row = f.first.row + 1; row <= f.last.row; ++row) {
            bool show = true;
            for (const auto& rule : s.filters) {
                // For the list given in this call all values are tried, and one match is enough.
                if (rule.column == col && !values.isEmpty()) {
                    bool any = false;
                    for (const QString& v : values)
                        any = any || meets(s, row, rule.column, v);
                    show = show && any;
                    continue;
                }
                // Within a rule the two conditions are joined by its operator: ">5" and "<10" show
                // 7 and hide 12. Rules of different columns must all hold.
                const bool x = meets(s, row, rule.column, rule.criteria1);
                const bool y = rule.criteria2.isEmpty() ? x : meets(s, row, rule.column, rule.criteria2);
                show = show && (rule.criteria2.isEmpty() ? x : rule.orOperator ? (x || y) : (x && y));
            }
            // Set for shown rows too, so rows hidden by an earlier condition come back when they
            // meet the present ones.
            s.setRowHidden(row, !show);
        }
        return true;
    }
    if (is(n, "PrintOut") || is(n, "PrintPreview"))
        cannotPrint(n);
    pas::unknownMember(*this, n);
}

// The page settings of one sheet, reached through a range so that a deleted sheet is noticed.
// Scripts give margins in points and the workbook keeps centimetres, 72 points or 2.54 cm to the
// inch: 36 points are stored as 1.27 cm. Settings that are accepted but not kept read as Empty.
class PageSetupObject : public HostObject {
public:
    PageSetupObject(std::shared_ptr<RangeObject> sheetRange) : cells_(std::move(sheetRange)) {}
    QString className() const override { return QStringLiteral("PageSetup"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Orientation", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "Zoom",
                     "FitToPagesWide", "FitToPagesTall", "CenterHorizontally", "CenterVertically",
                     "PrintTitleRows", "PrintArea", "PaperSize", "LeftHeader", "CenterHeader", "RightHeader",
                     "LeftFooter", "CenterFooter", "RightFooter");
    }
    Variant get(const QString& n, const Variants&) override {
        const auto& p = cells_->sheet().pageSetup();
        if (is(n, "PrintArea")) {
            const auto& area = cells_->sheet().printArea;
            return area ? addressOf(*area, true, true, false) : QString();
        }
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
        // Reads False while the page is fitted to a number of pages, since the percentage is not
        // in force then.
        if (is(n, "Zoom"))
            return p.fitWidth > 0 || p.fitHeight > 0 ? Variant(false)
                                                     : Variant(static_cast<long long>(p.zoom));
        // A known name that is not kept. Names outside the list raise an error below.
        if (hasMember(n))
            return {};
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant& v) override {
        auto& p = cells_->sheet().pageSetup();
        // Comes after sheet(), so a deleted sheet raises its error before the book is marked as
        // changed.
        cells_->state()->touch(cells_->book());
        if (is(n, "PrintArea")) {
            // "" or False prints what the sheet holds again.
            const QString text = v.isBool() ? QString() : v.toString();
            if (text.isEmpty()) {
                cells_->sheet().printArea.reset();
                return;
            }
            const auto r = parseRange(text);
            if (!r || text.contains(u','))
                fail(QStringLiteral("PrintArea: неверный адрес %1").arg(text));
            cells_->sheet().printArea = r;
            return;
        }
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
            // Percentage and fitting exclude each other. Without clearing both counts, Zoom would
            // go on reading False.
            p.zoom = static_cast<int>(z);
            p.fitWidth = p.fitHeight = 0;
        } else if (!hasMember(n)) // centring, title rows, paper, headers and footers: not kept
            pas::unknownMember(*this, n);
    }

private:
    std::shared_ptr<RangeObject> cells_;
};

class WorkbookObject;

// One worksheet. It holds the sheet by address and the book by shared pointer, and get() and set()
// look the address up in the book before they use it. Cells, rows and columns are handed out as
// RangeObject, which then does the reading and writing.
class SheetObject : public HostObject {
public:
    SheetObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb, workbook::Sheet* sheet)
        : st_(std::move(st)), wb_(std::move(wb)), sheet_(sheet) {}
    QString className() const override { return QStringLiteral("Worksheet"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Name", "Activate", "Select", "Cells", "Range", "Columns", "Rows", "PageSetup",
                     "Delete", "Index", "UsedRange", "Paste", "Shapes", "AutoFilterMode", "ShowAllData",
                     "PrintOut", "PrintPreview", "Calculate");
    }
    std::vector<QString> parameterNames(const QString& n) const override {
        if (is(n, "Paste"))
            return names({"Destination", "Link"});
        if (is(n, "PrintOut"))
            return names({"From", "To", "Copies", "Preview", "ActivePrinter", "PrintToFile", "Collate", "PrToFileName"});
        return {};
    }
    workbook::Sheet* sheetPointer() const { return sheet_; }
    // The sheet's present number, counted from 1. It changes when sheets are added or removed, so
    // ask for it again instead of keeping it.
    int index() const {
        const int i = wb_->indexOf(sheet_);
        if (i == 0)
            fail(QStringLiteral("Лист удалён"));
        return i;
    }
    std::shared_ptr<RangeObject> range(workbook::Range r) const {
        // Called for its check alone: a range is not made on a deleted sheet.
        index();
        return std::make_shared<RangeObject>(st_, wb_, sheet_, r);
    }
    Variant get(const QString& n, const Variants& a) override {
        const int i = index();
        // Cells[r, c] first: the scripts reach every cell through it.
        if (is(n, "Cells")) {
            if (a.size() >= 2)
                return cell(a[0], a[1]);
            // Without both numbers the result is the whole sheet as one range.
            return Variant(range({{1, 1}, {MaxRows, MaxColumns}}));
        }
        if (is(n, "Name"))
            return sheet_->name();
        if (is(n, "Index"))
            return static_cast<long long>(i);
        if (is(n, "Activate") || is(n, "Select")) {
            wb_->setActiveSheet(i);
            return {};
        }
        if (is(n, "Delete")) {
            // A book has to keep at least one sheet.
            if (wb_->sheetCount() <= 1)
                fail(QStringLiteral("Нельзя удалить последний лист книги"));
            st_->touch(wb_);
            // Ranges and sheet objects that a script still holds for this sheet raise an error at
            // their next use.
            wb_->deleteSheet(i);
            return {};
        }
        if (is(n, "Calculate")) {
            sheet_->calculate({{1, 1}, {MaxRows, MaxColumns}});
            return {};
        }
        if (is(n, "UsedRange")) {
            // From the first to the last cell that holds a value or a format; A1 on an empty sheet.
            if (sheet_->cells().empty())
                return Variant(range({{1, 1}, {1, 1}}));
            // Starts with the corners exchanged, so the first cell sets all four limits. Cells B2
            // and D5 alone give B2:D5.
            workbook::Range r{{MaxRows, MaxColumns}, {1, 1}};
            for (const auto& [ref, c] : sheet_->cells()) {
                r.first.row = std::min(r.first.row, ref.row);
                r.first.col = std::min(r.first.col, ref.col);
                r.last.row = std::max(r.last.row, ref.row);
                r.last.col = std::max(r.last.col, ref.col);
            }
            return Variant(range(r));
        }
        if (is(n, "Paste")) {
            // Without a destination the copied cells go to the sheet's selection, A1 if nothing
            // was selected. Either way they end up in PasteSpecial without arguments, which pastes
            // everything.
            const Variant target = omitted(a, 0) ? Variant(range(st_->selection(sheet_))) : a[0];
            if (!target.isObject())
                fail(QStringLiteral("Paste: место вставки должно быть диапазоном"));
            // call() takes its arguments by non-const reference, so an empty list needs a
            // variable.
            Variants none;
            return target.object()->call(QStringLiteral("PasteSpecial"), none);
        }
        if (is(n, "Shapes"))
            return shapes();
        if (is(n, "AutoFilterMode"))
            return sheet_->autoFilter.has_value();
        if (is(n, "ShowAllData")) {
            // Rows below the filter's header show again and its conditions go, but the filter
            // itself stays on. AutoFilterMode := False calls this before it removes the filter.
            if (sheet_->autoFilter)
                for (int row = sheet_->autoFilter->first.row + 1; row <= sheet_->autoFilter->last.row; ++row)
                    sheet_->setRowHidden(row, false);
            sheet_->filters.clear();
            return {};
        }
        if (is(n, "PrintOut") || is(n, "PrintPreview"))
            cannotPrint(n);
        // Cell A1 serves as a mere handle on the sheet; the page settings do not depend on it.
        if (is(n, "PageSetup"))
            return Variant(std::make_shared<PageSetupObject>(range({{1, 1}, {1, 1}})));
        if (is(n, "Range")) {
            if (a.size() == 1) {
                const QString text = a[0].toString();
                const auto r = parseRange(text);
                if (!r)
                    fail(QStringLiteral("Неверный адрес диапазона: %1").arg(text));
                return Variant(range(*r));
            }
            if (a.size() == 2) {
                // A corner may be a range, of which the first cell counts, or an address. Corners
                // come in any order: Range[Cells[5, 3], Cells[2, 1]] is A2:C5.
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
            if (a.empty()) // Columns.Count: the sheet's columns
                return Variant(std::make_shared<RangeObject>(st_, wb_, sheet_, workbook::Range{{1, 1}, {MaxRows, MaxColumns}},
                                                             RangeObject::Unit::Columns));
            if (a[0].isString()) {
                // An address without a colon is doubled, so 'B' becomes B:B.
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
            if (a.empty()) // Rows.Count: the sheet's rows
                return Variant(std::make_shared<RangeObject>(st_, wb_, sheet_, workbook::Range{{1, 1}, {MaxRows, MaxColumns}},
                                                             RangeObject::Unit::Rows));
            if (a[0].isString()) { // Rows['3:5'], Rows['3']
                const auto r = parseRange(a[0].string().contains(u':') ? a[0].string() : a[0].string() + u':' + a[0].string());
                // Asks for the full width, so an address of cells such as A3:B5 is refused.
                if (!r || r->first.col != 1 || r->last.col != MaxColumns)
                    fail(QStringLiteral("Неверный адрес строк: %1").arg(a[0].string()));
                return Variant(range(*r));
            }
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
            // The cell's own set() does the write, which also marks the book as changed and
            // charges for the cell.
            cell(a[0], a[1]).object()->set(QStringLiteral("Value"), {}, v);
            return;
        }
        if (is(n, "AutoFilterMode")) {
            if (!v.toBool() && sheet_->autoFilter) { // the arrows come off and every row shows
                st_->touch(wb_);
                get(QStringLiteral("ShowAllData"), {});
                sheet_->autoFilter.reset();
            }
            return;
        }
        pas::unknownMember(*this, n);
    }
    Variant call(const QString& n, Variants& a) override { return get(n, a); }
    Variant shapes();

private:
    Variant cell(const Variant& r, const Variant& c) const {
        // Compared as 64-bit numbers before the casts, so that a huge number is refused and not
        // cut to a valid one.
        const long long row = r.toInteger(), col = c.toInteger();
        if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns)
            fail(QStringLiteral("Ячейка вне листа: %1, %2").arg(row).arg(col));
        // The callers have found the sheet in its book already.
        const workbook::Range at{{static_cast<int>(row), static_cast<int>(col)},
                                 {static_cast<int>(row), static_cast<int>(col)}};
        // Sheet.Cells[r, c].Value := … makes a cell that goes at the end of the statement: the cell
        // made before is taken again when nothing but this sheet holds it, so that nothing can
        // tell it from a new one.
        if (spareCell_ && spareCell_.use_count() == 1) {
            spareCell_->moveTo(at);
            return Variant(std::static_pointer_cast<HostObject>(spareCell_));
        }
        // Someone still holds the cell given out before, for example a script's variable, so that
        // one must not move. A new object takes its place as the spare.
        spareCell_ = std::make_shared<RangeObject>(st_, wb_, sheet_, at);
        return Variant(std::static_pointer_cast<HostObject>(spareCell_));
    }
    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
    workbook::Sheet* sheet_;
    // Mutable because cell() is const; it remembers an object for reuse and nothing a script could
    // notice.
    mutable std::shared_ptr<RangeObject> spareCell_;
};

// The sheets of a book, for both Worksheets and Sheets. It keeps no list of its own but asks the
// book each time, so numbers follow additions and deletions, while a sheet object fetched earlier
// stays with its sheet.
class SheetsObject : public HostObject {
public:
    SheetsObject(std::shared_ptr<State> st, std::shared_ptr<workbook::Workbook> wb) : st_(std::move(st)), wb_(std::move(wb)) {}
    QString className() const override { return QStringLiteral("Sheets"); }
    bool hasMember(const QString& n) const override { return oneOf(n, "Count", "Item", "Add"); }
    std::vector<QString> parameterNames(const QString& n) const override {
        return is(n, "Add") ? names({"Before", "After", "Count", "Type"}) : std::vector<QString>{};
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Count"))
            return static_cast<long long>(wb_->sheetCount());
        if (is(n, "Item") || n.isEmpty()) {
            if (a.empty())
                fail(QStringLiteral("Sheets: нужен номер или имя листа"));
            // A string is a name even when it looks like a number: Sheets['2'] looks for a sheet
            // called 2.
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
            // New sheets go before the active sheet, or before Before / after After, and the last
            // one made becomes active.
            auto position = [&](std::size_t i) -> int {
                auto* sheet = a[i].isObject() ? dynamic_cast<SheetObject*>(a[i].object().get()) : nullptr;
                if (!sheet)
                    fail(QStringLiteral("Sheets.Add: %1 должен быть листом").arg(i == 0 ? u"Before" : u"After"));
                // Finds the sheet's number by address. A deleted sheet or one of another book is
                // not found and ends in the error below.
                for (int k = 1; k <= wb_->sheetCount(); ++k)
                    if (&wb_->sheet(k) == sheet->sheetPointer())
                        return k;
                fail(QStringLiteral("Лист удалён"));
            };
            // Before wins when both are given. After sheet 2 means place 3, before sheet 2 means
            // place 2, and with neither the new sheet takes the active one's place.
            int at = omitted(a, 0) ? (omitted(a, 1) ? wb_->activeSheet() : position(1) + 1) : position(0);
            const long long count = omitted(a, 2) ? 1 : a[2].toInteger();
            if (count < 1 || count > 255)
                fail(QStringLiteral("Sheets.Add: недопустимое число листов %1").arg(count));
            st_->touch(wb_);
            workbook::Sheet* made = nullptr;
            for (long long k = 0; k < count; ++k) {
                // A flat sum for an empty sheet; cells are charged when they are written.
                st_->charge(4096);
                made = &wb_->addSheet();
                // addSheet puts the sheet at the end, from where it is moved. `at` does not
                // advance, so each further sheet lands in front of the one made before it.
                wb_->moveSheet(wb_->sheetCount(), at);
                wb_->setActiveSheet(at);
            }
            return Variant(std::make_shared<SheetObject>(st_, wb_, made));
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    std::shared_ptr<State> st_;
    std::shared_ptr<workbook::Workbook> wb_;
};

// One book as a script sees it. It needs the application as well, since Activate and Close change
// that one's list and active book. A closed book lives on as long as some object still holds it.
class WorkbookObject : public HostObject {
public:
    WorkbookObject(std::shared_ptr<State> st, std::shared_ptr<App> app, std::shared_ptr<workbook::Workbook> wb)
        : st_(std::move(st)), app_(std::move(app)), wb_(std::move(wb)) {}
    QString className() const override { return QStringLiteral("Workbook"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Worksheets", "Sheets", "ActiveSheet", "SaveAs", "Save", "Close", "Activate", "Name",
                     "Path", "FullName", "Saved", "PrintOut", "PrintPreview");
    }
    std::vector<QString> parameterNames(const QString& n) const override {
        if (is(n, "SaveAs"))
            return names({"Filename", "FileFormat", "Password", "WriteResPassword", "ReadOnlyRecommended",
                          "CreateBackup", "AccessMode", "ConflictResolution", "AddToMru", "TextCodepage",
                          "TextVisualLayout", "Local"});
        if (is(n, "Close"))
            return names({"SaveChanges", "Filename", "RouteWorkbook"});
        if (is(n, "PrintOut"))
            return names({"From", "To", "Copies", "Preview", "ActivePrinter", "PrintToFile", "Collate", "PrToFileName"});
        return {};
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Worksheets") || is(n, "Sheets")) {
            auto sheets = std::make_shared<SheetsObject>(st_, wb_);
            // Sheets[1] arrives with its index as an argument and is answered with the sheet
            // itself instead of the collection.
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
        // A book not saved yet is named as the application names new ones, and has no folder.
        const QString place = st_->placeOf(wb_);
        if (is(n, "Name"))
            return place.isEmpty() ? st_->newNames[wb_.get()] : QFileInfo(place).fileName();
        if (is(n, "Path"))
            return place.isEmpty() ? QString() : QFileInfo(place).absolutePath();
        if (is(n, "FullName"))
            return place.isEmpty() ? st_->newNames[wb_.get()] : QFileInfo(place).absoluteFilePath();
        if (is(n, "Saved"))
            return st_->unchanged.contains(wb_.get());
        if (is(n, "SaveAs") || is(n, "Save")) {
            if (is(n, "SaveAs") && omitted(a, 0))
                fail(QStringLiteral("SaveAs: нужно имя файла"));
            if (is(n, "SaveAs"))
                st_->setPlace(wb_, st_->checked(a[0].toString()));
            save();
            return {};
        }
        if (is(n, "Close")) {
            // Changes are written when SaveChanges is true and otherwise dropped without a
            // question. Filename counts just in the first case.
            if (!omitted(a, 0) && a[0].toBool()) {
                if (!omitted(a, 1))
                    st_->setPlace(wb_, st_->checked(a[1].toString()));
                save();
            }
            auto& list = app_->workbooks;
            list.erase(std::remove(list.begin(), list.end(), wb_), list.end());
            // Closing the active book makes the one opened last among the rest active, or none.
            if (app_->active == wb_)
                app_->active = list.empty() ? nullptr : list.back();
            return {};
        }
        if (is(n, "PrintOut") || is(n, "PrintPreview"))
            cannotPrint(n);
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant& v) override {
        if (is(n, "Saved")) { // Saved := True lets the book close without its changes
            if (v.toBool())
                st_->unchanged.insert(wb_.get());
            else
                st_->touch(wb_);
            return;
        }
        pas::unknownMember(*this, n);
    }

private:
    void save() {
        // SaveAs and Close set the place first, so this method has one source for the path, and
        // Save can reuse it.
        const QString place = st_->placeOf(wb_);
        if (place.isEmpty())
            fail(QStringLiteral("Книга ещё не сохранялась: нужен SaveAs"));
        try {
            if (st_->writesInBackground)
                wb_->saveInBackground(place);
            else
                wb_->save(place);
        } catch (const workbook::EWorkbookError& e) {
            throw ERunError(e.message(), {}, QStringLiteral("EOleException"));
        }
        // Reached just when no error was raised. With background writing the mark is set as soon
        // as the call returns.
        st_->unchanged.insert(wb_.get());
    }
    std::shared_ptr<State> st_;
    std::shared_ptr<App> app_;
    std::shared_ptr<workbook::Workbook> wb_;
};

// The open books of one application, numbered from 1 in the order they were added. Add and Open
// share one branch: both may read a file, and they differ in whether the book keeps that file as
// its place.
class WorkbooksObject : public HostObject {
public:
    WorkbooksObject(std::shared_ptr<State> st, std::shared_ptr<App> app) : st_(std::move(st)), app_(std::move(app)) {}
    QString className() const override { return QStringLiteral("Workbooks"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Add", "Open", "Count", "Item", "Close");
    }
    std::vector<QString> parameterNames(const QString& n) const override {
        if (is(n, "Open"))
            return names({"Filename", "UpdateLinks", "ReadOnly", "Format", "Password", "WriteResPassword",
                          "IgnoreReadOnlyRecommended", "Origin", "Delimiter", "Editable", "Notify", "Converter",
                          "AddToMru", "Local", "CorruptLoad"});
        if (is(n, "Add"))
            return names({"Template"});
        return {};
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Count"))
            return static_cast<long long>(app_->workbooks.size());
        if ((is(n, "Item") || n.isEmpty()) && !a.empty() && a[0].isString()) { // Workbooks['Книга1.xlsx']
            for (const auto& wb : app_->workbooks) {
                // Compares with what Name answers, so both file names and the names of unsaved
                // books such as Книга1 are found, ignoring case.
                const Variant name = wrap(wb).object()->get(QStringLiteral("Name"), {});
                if (name.toString().compare(a[0].string(), Qt::CaseInsensitive) == 0)
                    return wrap(wb);
            }
            fail(QStringLiteral("Нет открытой книги %1").arg(a[0].string()));
        }
        if (is(n, "Item") || n.isEmpty()) {
            const long long i = a.empty() ? 0 : a[0].toInteger();
            if (i < 1 || i > static_cast<long long>(app_->workbooks.size()))
                fail(QStringLiteral("Нет книги с номером %1").arg(i));
            return wrap(app_->workbooks[static_cast<std::size_t>(i - 1)]);
        }
        if (is(n, "Add") || is(n, "Open")) {
            std::shared_ptr<workbook::Workbook> wb;
            // A file is read when one is named. Add with a whole number, as in
            // Workbooks.Add(xlWorksheet), or with nothing makes an empty book.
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
                else
                    st_->newNames[wb.get()] = QStringLiteral("Книга%1").arg(++st_->booksMade);
            } else {
                // The same flat sum as in Sheets.Add, for three sheets.
                st_->charge(3 * 4096);
                wb = std::make_shared<workbook::Workbook>(workbook::Workbook::withDefaultSheets(3));
                st_->newNames[wb.get()] = QStringLiteral("Книга%1").arg(++st_->booksMade);
            }
            // A new or freshly read book has nothing to lose, so Saved reads True until something
            // is written.
            st_->unchanged.insert(wb.get());
            app_->workbooks.push_back(wb);
            app_->active = wb;
            return wrap(wb);
        }
        if (is(n, "Close")) {
            // Closes all books of the application without saving any.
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

// The window of the active sheet: its zoom and frozen panes.
class WindowObject : public HostObject {
public:
    WindowObject(std::shared_ptr<State> st, std::shared_ptr<App> app) : st_(std::move(st)), app_(std::move(app)) {}
    QString className() const override { return QStringLiteral("Window"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Zoom", "FreezePanes", "SplitRow", "SplitColumn");
    }
    Variant get(const QString& n, const Variants&) override {
        workbook::Sheet& s = sheet();
        if (is(n, "Zoom"))
            return static_cast<long long>(s.view().zoom);
        // frozenAt is the first cell that scrolls, so A1 means that nothing is frozen. SplitRow 2
        // and SplitColumn 0 make it A3: two rows stay, no column does.
        if (is(n, "FreezePanes"))
            return s.view().frozenAt != workbook::CellRef{1, 1};
        if (is(n, "SplitRow"))
            return static_cast<long long>(app_->splitRow);
        if (is(n, "SplitColumn"))
            return static_cast<long long>(app_->splitColumn);
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant& v) override {
        workbook::Sheet& s = sheet();
        // Marks the book as changed for any member set here, once sheet() has made sure that there
        // is a book.
        st_->touch(app_->active);
        if (is(n, "Zoom")) {
            const long long z = v.toInteger();
            if (z < 10 || z > 400)
                fail(QStringLiteral("Недопустимый масштаб окна: %1 (допустимо от 10 до 400)").arg(z));
            s.view().zoom = static_cast<int>(z);
        } else if (is(n, "FreezePanes")) {
            // Rows above and columns left of the active cell stay in place, or those SplitRow and
            // SplitColumn name.
            if (!v.toBool())
                s.view().frozenAt = {1, 1};
            else if (app_->splitRow > 0 || app_->splitColumn > 0)
                s.view().frozenAt = {app_->splitRow + 1, app_->splitColumn + 1};
            else
                s.view().frozenAt = st_->selection(&s).first;
        } else if (is(n, "SplitRow") || is(n, "SplitColumn")) {
            // These numbers are just remembered. They take effect at the next FreezePanes := True,
            // so a script has to set them first.
            const long long k = v.toInteger();
            if (k < 0 || k >= (is(n, "SplitRow") ? MaxRows : MaxColumns))
                fail(QStringLiteral("%1: недопустимое значение %2").arg(n).arg(k));
            (is(n, "SplitRow") ? app_->splitRow : app_->splitColumn) = static_cast<int>(k);
        } else {
            pas::unknownMember(*this, n);
        }
    }

private:
    // Looked up at each use, so a window object a script keeps follows whichever sheet is active
    // at that moment.
    workbook::Sheet& sheet() const {
        if (!app_->active)
            fail(QStringLiteral("Нет открытой книги"));
        return app_->active->sheet(app_->active->activeSheet());
    }
    std::shared_ptr<State> st_;
    std::shared_ptr<App> app_;
};

// Application.WorksheetFunction: the spreadsheet's functions over ranges, arrays and numbers.
class WorksheetFunctionObject : public HostObject {
public:
    QString className() const override { return QStringLiteral("WorksheetFunction"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Sum", "Min", "Max", "Average", "Count", "CountA", "CountBlank", "CountIf", "SumIf",
                     "Round", "RoundUp", "RoundDown", "VLookup");
    }
    Variant get(const QString& n, const Variants& a) override {
        if (oneOf(n, "Sum", "Min", "Max", "Average", "Count", "CountA")) {
            // All arguments are gathered into one list, so Sum(A1:A3, 5) works on four values.
            // Numbers alone enter the sums; texts made of digits and logical values do not, but
            // CountA counts them as filled.
            std::vector<double> numbers;
            long long nonEmpty = 0;
            for (const Variant& v : a)
                for (const QVariant& x : valuesOf(v)) {
                    if (x.isValid() && !(x.typeId() == QMetaType::QString && x.toString().isEmpty()))
                        ++nonEmpty;
                    if (x.typeId() == QMetaType::Double)
                        numbers.push_back(x.toDouble());
                }
            if (is(n, "Count"))
                return static_cast<long long>(numbers.size());
            if (is(n, "CountA"))
                return nonEmpty;
            double sum = 0;
            for (double d : numbers)
                sum += d;
            if (is(n, "Sum"))
                return sum;
            if (is(n, "Average")) {
                // An average of nothing would divide by 0, so it is an error, unlike Min and Max
                // below.
                if (numbers.empty())
                    fail(QStringLiteral("WorksheetFunction.Average: нет чисел (#DIV/0!)"));
                return sum / double(numbers.size());
            }
            if (numbers.empty())
                return 0.0; // Min and Max of no numbers are 0 in the spreadsheet
            return is(n, "Min") ? *std::min_element(numbers.begin(), numbers.end())
                                : *std::max_element(numbers.begin(), numbers.end());
        }
        if (is(n, "CountBlank")) {
            long long k = 0;
            for (const Variant& v : a)
                for (const QVariant& x : valuesOf(v))
                    k += !x.isValid() || (x.typeId() == QMetaType::QString && x.toString().isEmpty());
            return k;
        }
        if (is(n, "CountIf") || is(n, "SumIf")) {
            if (a.size() < 2)
                fail(QStringLiteral("WorksheetFunction.%1: нужны диапазон и условие").arg(n));
            const std::vector<QVariant> tested = valuesOf(a[0]);
            // Without a third argument the tested cells are summed themselves. Otherwise the two
            // lists are paired by position; where the summed one is shorter nothing is added.
            const std::vector<QVariant> summed = is(n, "SumIf") && a.size() > 2 ? valuesOf(a[2]) : tested;
            const QString criteria = pas::plainValue(a[1]).toString(u'.');
            long long count = 0;
            double sum = 0;
            for (std::size_t i = 0; i < tested.size(); ++i)
                if (meetsValue(tested[i], criteria)) {
                    ++count;
                    if (i < summed.size() && summed[i].typeId() == QMetaType::Double)
                        sum += summed[i].toDouble();
                }
            return is(n, "CountIf") ? Variant(count) : Variant(sum);
        }
        if (oneOf(n, "Round", "RoundUp", "RoundDown")) {
            if (a.size() < 2)
                fail(QStringLiteral("WorksheetFunction.%1: нужны число и число знаков").arg(n));
            const auto how = is(n, "Round")     ? workbook::Rounding::Half
                             : is(n, "RoundUp") ? workbook::Rounding::Up
                                                : workbook::Rounding::Down;
            return workbook::roundDigits(pas::plainValue(a[0]).toReal(), static_cast<int>(a[1].toInteger()), how);
        }
        if (is(n, "VLookup")) {
            if (a.size() < 3 || !a[1].isObject())
                fail(QStringLiteral("WorksheetFunction.VLookup: нужны значение, диапазон и номер столбца"));
            auto* table = dynamic_cast<RangeObject*>(a[1].object().get());
            if (!table)
                fail(QStringLiteral("WorksheetFunction.VLookup: второй параметр должен быть диапазоном"));
            // The table is cut to the filled part, so whole columns can be given without searching
            // a million rows. The column number is counted from the table's first column.
            const workbook::Range r = table->used();
            const long long col = a[2].toInteger();
            if (col < 1 || col > r.last.col - r.first.col + 1)
                fail(QStringLiteral("WorksheetFunction.VLookup: нет столбца %1 (#REF!)").arg(col));
            // The search compares shown texts, ignoring case, and takes the first row that is
            // equal. It is always an exact search: a fourth argument is not read, and rows need
            // not be sorted.
            const QString wanted = pas::plainValue(a[0]).toString(u'.');
            table->calculated(r);
            const workbook::Sheet& s = table->sheet();
            for (int row = r.first.row; row <= r.last.row; ++row)
                if (s.displayText(row, r.first.col).compare(wanted, Qt::CaseInsensitive) == 0)
                    return fromCell(s.value(row, r.first.col + static_cast<int>(col) - 1));
            fail(QStringLiteral("WorksheetFunction.VLookup: значение %1 не найдено (#N/A)").arg(wanted));
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    // Flattens an argument into cell values: a range row by row within its filled part with
    // formulas worked out, an array element by element, anything else as one value.
    static std::vector<QVariant> valuesOf(const Variant& v) {
        std::vector<QVariant> out;
        if (v.isObject())
            if (auto* r = dynamic_cast<RangeObject*>(v.object().get())) {
                const workbook::Range u = r->used();
                r->calculated(u);
                const workbook::Sheet& s = r->sheet();
                for (int row = u.first.row; row <= u.last.row; ++row)
                    for (int col = u.first.col; col <= u.last.col; ++col)
                        out.push_back(s.value(row, col));
                return out;
            }
        const Variant p = pas::plainValue(v);
        if (p.isArray()) {
            for (std::size_t i = 0; i < p.array()->size(); ++i)
                out.push_back(cellValue(p.array()->element(i)));
            return out;
        }
        out.push_back(cellValue(p));
        return out;
    }
    static bool meetsValue(const QVariant& x, const QString& criteria) {
        // A sheet of one cell lets a plain value go through the same conditions as AutoFilter, so
        // CountIf, SumIf and filters agree on what ">5" means.
        workbook::Sheet probe(QStringLiteral("x"));
        // The apostrophe keeps a text that begins with an equals sign from being entered as a
        // formula.
        probe.setValue(1, 1, x.typeId() == QMetaType::QString && x.toString().startsWith(u'=') ? QVariant(u'\'' + x.toString()) : x);
        return meets(probe, 1, 1, criteria);
    }
};

// The pictures of a sheet; AddPicture embeds an image file in the workbook.
class ShapeObject : public HostObject {
public:
    // Holds the picture's number and not its address, as adding pictures may move the sheet's list
    // in memory. picture() looks it up and checks it at each use.
    ShapeObject(std::shared_ptr<RangeObject> cells, std::size_t index) : cells_(std::move(cells)), index_(index) {}
    QString className() const override { return QStringLiteral("Shape"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Left", "Top", "Width", "Height", "Name", "LockAspectRatio");
    }
    Variant get(const QString& n, const Variants&) override {
        workbook::Sheet::Picture& p = picture();
        if (is(n, "Left"))
            return p.left;
        if (is(n, "Top"))
            return p.top;
        if (is(n, "Width"))
            return p.width;
        if (is(n, "Height"))
            return p.height;
        if (is(n, "Name"))
            return QStringLiteral("Рисунок %1").arg(index_ + 1);
        if (is(n, "LockAspectRatio"))
            return lockAspect_;
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant& v) override {
        workbook::Sheet::Picture& p = picture();
        cells_->state()->touch(cells_->book());
        const double x = v.toReal();
        if (is(n, "LockAspectRatio")) {
            lockAspect_ = v.toBool();
            return;
        }
        if (!oneOf(n, "Left", "Top", "Width", "Height"))
            pas::unknownMember(*this, n);
        // Checked before any field changes, so a refused value leaves the picture as it was.
        if (x < 0 || x > 169000) // the sheet's size in points
            fail(QStringLiteral("Shape.%1: недопустимое значение %2").arg(n).arg(x));
        if (is(n, "Left"))
            p.left = x;
        else if (is(n, "Top"))
            p.top = x;
        else if (is(n, "Width")) {
            // The other side has to be scaled before this one changes. A picture of 200 × 100
            // given the width 100 becomes 100 × 50: 100 × (100 / 200).
            if (lockAspect_ && p.width > 0)
                p.height *= x / p.width;
            p.width = x;
        } else {
            if (lockAspect_ && p.height > 0)
                p.width *= x / p.height;
            p.height = x;
        }
    }

private:
    workbook::Sheet::Picture& picture() const {
        auto& all = cells_->sheet().pictures;
        if (index_ >= all.size())
            fail(QStringLiteral("Рисунок удалён"));
        return all[index_];
    }
    std::shared_ptr<RangeObject> cells_;
    std::size_t index_;
    bool lockAspect_ = true; // a picture keeps its proportions, as the application's default
};

// The pictures of one sheet, numbered from 1 for scripts and from 0 in the sheet's list.
// AddPicture copies the file's content into the book, so the file is not needed afterwards.
class ShapesObject : public HostObject {
public:
    explicit ShapesObject(std::shared_ptr<RangeObject> cells) : cells_(std::move(cells)) {}
    QString className() const override { return QStringLiteral("Shapes"); }
    bool hasMember(const QString& n) const override { return oneOf(n, "AddPicture", "Count", "Item"); }
    std::vector<QString> parameterNames(const QString& n) const override {
        return is(n, "AddPicture") ? names({"Filename", "LinkToFile", "SaveWithDocument", "Left", "Top", "Width", "Height"})
                                   : std::vector<QString>{};
    }
    Variant get(const QString& n, const Variants& a) override {
        workbook::Sheet& s = cells_->sheet();
        if (is(n, "Count"))
            return static_cast<long long>(s.pictures.size());
        if (is(n, "Item") || n.isEmpty()) {
            const long long i = a.empty() ? 0 : a[0].toInteger();
            if (i < 1 || i > static_cast<long long>(s.pictures.size()))
                fail(QStringLiteral("Нет рисунка с номером %1").arg(i));
            return Variant(std::make_shared<ShapeObject>(cells_, static_cast<std::size_t>(i - 1)));
        }
        if (is(n, "AddPicture")) {
            if (omitted(a, 0))
                fail(QStringLiteral("AddPicture: нужно имя файла"));
            const QString path = cells_->state()->checked(a[0].toString());
            QFile file(path);
            constexpr qint64 Largest = 32 * 1024 * 1024;
            if (!file.open(QIODevice::ReadOnly))
                fail(QStringLiteral("AddPicture: не удалось открыть %1").arg(path));
            // Size and budget are tested before the file is read, so an oversized one never gets
            // into memory.
            if (file.size() > Largest)
                fail(QStringLiteral("AddPicture: рисунок %1 больше 32 МБ").arg(path));
            cells_->state()->charge(static_cast<std::size_t>(file.size()) * 2);
            QByteArray bytes = file.readAll();
            QImage image;
            // Decoding shows that the file is a picture and gives its size in pixels, which the
            // book stores with the data.
            if (!image.loadFromData(bytes))
                fail(QStringLiteral("AddPicture: %1 не является рисунком").arg(path));
            // The workbook keeps PNG or JPEG; other formats are turned into PNG.
            const QByteArray format = QImageReader::imageFormat(path);
            // PNG and JPEG go into the book byte for byte, so they lose nothing by being saved
            // anew.
            if (format != "png" && format != "jpeg" && format != "jpg") {
                // The buffer writes into the same array, so the old content has to go first.
                bytes.clear();
                QBuffer out(&bytes);
                out.open(QIODevice::WriteOnly);
                image.save(&out, "PNG");
            }
            workbook::Sheet::Picture p;
            p.data = bytes;
            p.pixelWidth = image.width();
            p.pixelHeight = image.height();
            p.left = omitted(a, 3) ? 0 : a[3].toReal();
            p.top = omitted(a, 4) ? 0 : a[4].toReal();
            // -1 keeps the picture's own size: a pixel is three quarters of a point.
            p.width = omitted(a, 5) || a[5].toReal() < 0 ? image.width() * 0.75 : a[5].toReal();
            // A picture of 400 × 200 pixels placed without sizes takes 300 × 150 points.
            p.height = omitted(a, 6) || a[6].toReal() < 0 ? image.height() * 0.75 : a[6].toReal();
            if (p.left < 0 || p.top < 0 || p.width <= 0 || p.height <= 0 || p.left > 169000 || p.top > 16000000 ||
                p.width > 169000 || p.height > 16000000)
                fail(QStringLiteral("AddPicture: недопустимое место или размер рисунка"));
            // Place and size have been accepted by now, so a refused picture neither marks the
            // book as changed nor leaves an entry in the list.
            cells_->state()->touch(cells_->book());
            s.pictures.push_back(std::move(p));
            return Variant(std::make_shared<ShapeObject>(cells_, s.pictures.size() - 1));
        }
        pas::unknownMember(*this, n);
    }
    void set(const QString& n, const Variants&, const Variant&) override { pas::unknownMember(*this, n); }

private:
    std::shared_ptr<RangeObject> cells_;
};

// Defined here because it needs the full ShapesObject class.
Variant SheetObject::shapes() {
    return Variant(std::make_shared<ShapesObject>(range({{1, 1}, {1, 1}})));
}

// The root a script starts from. It shares its App with the book, collection and window objects it
// hands out, so a change made through one shows in the others. Cells, Range, Columns, Rows and the
// selection are passed on to the active book's active sheet.
class ApplicationObject : public HostObject {
public:
    ApplicationObject(std::shared_ptr<State> st, std::shared_ptr<App> app) : st_(std::move(st)), app_(std::move(app)) {}
    QString className() const override { return QStringLiteral("Application"); }
    bool hasMember(const QString& n) const override {
        return oneOf(n, "Visible", "DisplayAlerts", "ScreenUpdating", "Workbooks", "ActiveWorkbook",
                     "ActiveSheet", "Quit", "Worksheets", "Sheets", "Cells", "Range", "Columns", "Rows",
                     "Selection", "ActiveCell", "ActiveWindow", "WorksheetFunction", "StatusBar",
                     "CutCopyMode", "Calculation", "Calculate", "Version");
    }
    Variant get(const QString& n, const Variants& a) override {
        if (is(n, "Visible"))
            return app_->visible;
        if (is(n, "Calculation"))
            return app_->calculation;
        if (is(n, "Version")) // what the saved workbooks are: .xlsx of the current spreadsheet
            return QStringLiteral("16.0");
        if (is(n, "DisplayAlerts"))
            return app_->displayAlerts;
        if (is(n, "ScreenUpdating"))
            return app_->screenUpdating;
        if (is(n, "StatusBar"))
            return app_->statusBar;
        if (is(n, "CutCopyMode"))
            return st_->clip.has_value();
        if (is(n, "WorksheetFunction"))
            return Variant(std::make_shared<WorksheetFunctionObject>());
        if (is(n, "Workbooks")) {
            auto books = std::make_shared<WorkbooksObject>(st_, app_);
            if (!a.empty()) // XL.Workbooks[1]: the book itself
                return books->get(QString(), a);
            return Variant(std::move(books));
        }
        if (is(n, "Calculate")) {
            calculateAll();
            return {};
        }
        if (is(n, "Quit")) {
            // The flag makes finish() pass this application over. Its books leave the list without
            // being saved.
            app_->quit = true;
            app_->workbooks.clear();
            app_->active.reset();
            return {};
        }
        // Asked before the test for an open book, so a misspelt name is reported as unknown and
        // not as a missing book.
        if (!hasMember(n))
            pas::unknownMember(*this, n);
        if (!app_->active)
            fail(QStringLiteral("Нет открытой книги (%1)").arg(n));
        // A temporary on the stack: what its get() returns holds its own pointers and outlives it.
        WorkbookObject book(st_, app_, app_->active);
        if (is(n, "ActiveWorkbook"))
            return Variant(std::make_shared<WorkbookObject>(st_, app_, app_->active));
        if (is(n, "ActiveWindow"))
            return Variant(std::make_shared<WindowObject>(st_, app_));
        if (is(n, "ActiveSheet") || is(n, "Worksheets") || is(n, "Sheets"))
            return book.get(n, a);
        const Variant sheet = book.get(QStringLiteral("ActiveSheet"), {});
        if (is(n, "Selection") || is(n, "ActiveCell")) {
            auto* s = dynamic_cast<SheetObject*>(sheet.object().get());
            // ActiveCell is the selection cut to its first cell.
            workbook::Range r = st_->selection(s->sheetPointer());
            if (is(n, "ActiveCell"))
                r.last = r.first;
            // The selection is turned into an address and read back by the sheet's Range, so both
            // members give an ordinary range of that sheet.
            return sheet.object()->get(QStringLiteral("Range"), {addressOf(r, false, false, false)});
        }
        // Cells, Range, Columns and Rows of the active sheet.
        return sheet.object()->get(n, a);
    }
    void set(const QString& n, const Variants& a, const Variant& v) override {
        if (is(n, "Visible"))
            app_->visible = v.toBool();
        else if (is(n, "DisplayAlerts")) // the program asks nothing while a script saves
            app_->displayAlerts = v.toBool();
        else if (is(n, "ScreenUpdating"))
            app_->screenUpdating = v.toBool();
        else if (is(n, "Calculation")) {
            const long long c = v.toInteger();
            // The three modes accepted are automatic (-4105), manual (-4135) and semiautomatic
            // (2).
            if (c != -4105 && c != -4135 && c != 2)
                fail(QStringLiteral("Недопустимое значение Calculation: %1").arg(c));
            // What was written so far is worked out as the application calculating automatically
            // had done; by hand it then keeps those values.
            if (c == xlCalculationManual && app_->calculation != xlCalculationManual)
                calculateAll();
            app_->calculation = c;
        }
        else if (is(n, "StatusBar")) // shown nowhere: the run's own window tells the user it works
            app_->statusBar = v.isBool() ? Variant(false) : Variant(v.toString());
        else if (is(n, "CutCopyMode")) {
            // Only False has an effect: it drops the copied cells, and a following PasteSpecial
            // raises an error.
            if (!v.toBool())
                st_->clip.reset();
        } else if (oneOf(n, "Cells") && app_->active)
            WorkbookObject(st_, app_, app_->active).get(QStringLiteral("ActiveSheet"), {}).object()->set(n, a, v);
        else
            pas::unknownMember(*this, n);
    }
    Variant call(const QString& n, Variants& a) override { return get(n, a); }

private:
    // Works out what changed since formulas were last worked out, in every open workbook.
    void calculateAll() {
        // Goes through the books of this application alone; those of other applications keep their
        // values.
        for (const auto& wb : app_->workbooks)
            for (int i = 1; i <= wb->sheetCount(); ++i)
                wb->sheet(i).calculate({{1, 1}, {MaxRows, MaxColumns}});
    }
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
    // Qt gives the separator as a text. Its first character is taken, or a comma when it is empty;
    // setDecimalSeparator can replace it later.
    const QString point = QLocale::system().decimalPoint();
    state_->decimalPoint = point.isEmpty() ? QChar(u',') : point[0];
}

// Changes the sign in Range.Text and with it the group separator, which is derived from it.
// Formula and the search texts keep the decimal point in any case.
void SpreadsheetAutomation::setDecimalSeparator(QChar c) {
    state_->decimalPoint = c;
}

// Holds for saves made from now on, by Save, SaveAs and Close alike.
void SpreadsheetAutomation::setWritesInBackground(bool on) {
    state_->writesInBackground = on;
}

// Defined here, where State is complete. Objects that a script still holds keep the state alive
// beyond this point.
SpreadsheetAutomation::~SpreadsheetAutomation() = default;

// Each call makes a new application, invisible, without books and calculating automatically. It is
// entered in the state because calculatesByHand() and finish() look for it there.
std::shared_ptr<HostObject> SpreadsheetAutomation::application() {
    auto app = std::make_shared<App>();
    state_->apps.push_back(app);
    return std::make_shared<ApplicationObject>(state_, app);
}

// Call it once the script has ended. Books of an application that was made visible and not quit
// are handed to the show function; those of others are let go, so a script has to save them
// itself.
void SpreadsheetAutomation::finish() {
    for (const auto& app : state_->apps) {
        if (!app->visible || app->quit)
            continue;
        for (const auto& wb : app->workbooks) {
            // Done in either calculation mode, so that a book is not shown with results left over
            // from calculating by hand.
            wb->recalculate();
            if (state_->show)
                state_->show(wb);
        }
    }
    state_->apps.clear();
}

} // namespace reports
