#pragma once
// The spreadsheet that scripts and exports fill: sheets of cells with values, formulas and their
// computed values, merges, fonts, borders, column widths, row heights and hidden rows and columns.
// Saved as .xlsx; read from .xlsx and from the old binary .xls that firms still keep.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QByteArray>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace workbook {

// Rows and columns count from 1, as the spreadsheet shows them, up to its sheet's size.
inline constexpr int MaxRow = 1048576;
inline constexpr int MaxColumn = 16384;

// A number shown in a cell's number format (its sections for positive, negative and zero values,
// quoted text, percent, grouping, decimals, dates and times as days since 30.12.1899). nullopt
// for formats it does not show numbers with (General, "@", exponent forms).
std::optional<QString> formatCellNumber(double value, const QString& numberFormat, QChar decimalPoint = u'.',
                                        QChar groupSeparator = u',');

struct CellRef {
    int row = 1;
    int col = 1;
    auto operator<=>(const CellRef&) const = default;
};

struct Range {
    CellRef first;
    CellRef last;
    bool operator==(const Range&) const = default;
};

enum class Border { None, Thin, Medium, Thick }; // lighter to heavier
enum class Edge { Left, Top, Right, Bottom };
enum class HAlign { General, Left, Center, Right };
enum class VAlign { Bottom, Center, Top };

struct Font {
    QString name = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool italic = false;
    int colour = -1; // 0xRRGGBB, -1 = automatic (black)
    bool operator==(const Font&) const = default;
};

struct CellFormat {
    Font font;
    Border border = Border::None; // all four sides
    // Lines of single sides (left, top, right, bottom) besides `border`; a side shows the heavier.
    std::array<Border, 4> edges{Border::None, Border::None, Border::None, Border::None};
    Border side(Edge e) const { return std::max(border, edges[std::size_t(e)]); }
    // Sets one side, the others keeping what they show.
    void setSide(Edge e, Border b) {
        if (border != Border::None) {
            for (Border& x : edges)
                x = std::max(x, border);
            border = Border::None;
        }
        edges[std::size_t(e)] = b;
    }
    // Sets all four sides.
    void setFrame(Border b) {
        border = b;
        edges.fill(Border::None);
    }
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    // Text turned by this many degrees (−90 .. 90, counter-clockwise), or VerticalText: letters
    // stacked one under another.
    int rotation = 0;
    static constexpr int VerticalText = 255;
    QString numberFormat; // "0.00", "@" for text; empty = general
    int fillColour = -1;  // 0xRRGGBB, -1 = none
    bool operator==(const CellFormat&) const = default;
};

struct Cell {
    // double, QString or bool; for a formula the value it computed. Invalid = empty.
    QVariant value;
    QString formula; // A1 form without the leading "="; empty for a plain value
    CellFormat format;
    // The sheet's count of edits when `value` was worked out from `formula`; any other count
    // means an input may have changed since.
    long long calculatedAt = -1;
};

// One end of a cell reference in a formula, with its "$" marks.
struct Reference {
    int row = 1;
    int col = 1;
    bool absoluteRow = false;
    bool absoluteCol = false;
};

class Sheet {
public:
    explicit Sheet(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }

    // Plain values; a QString that starts with "=" is stored as a formula (as a spreadsheet does
    // with typed text), and one that starts with "'" as the text after the quote.
    void setValue(int row, int col, const QVariant& value);
    void setFormula(int row, int col, const QString& formulaA1);
    // R1C1 form ("=RC[-1]*RC[-2]", "=SUM(R5C7:R9C7)") relative to the cell it is written to.
    void setFormulaR1C1(int row, int col, const QString& formulaR1C1);
    void clearCell(int row, int col);

    // Works out the formulas of r, and those they depend on, whose inputs may have changed since
    // they were last worked out; what has not changed is not worked out again.
    void calculate(const Range& r);
    // Works out the one formula of a cell from what the cells it refers to hold now, their own
    // formulas not worked out again: a spreadsheet calculating by hand does so with an entered
    // formula. The cell stays to be worked out with the others.
    void calculateEntered(int row, int col);
    // Works out the listed formulas in their order, as calculate does with the stale ones it finds.
    void calculateListed(const std::vector<CellRef>& stale);
    // Formulas worked out so far, for tests that count the work of reading values.
    long long formulasWorkedOut() const { return workedOut_; }

    const Cell* cell(int row, int col) const;
    Cell& cellForEdit(int row, int col);
    QVariant value(int row, int col) const;
    // The text the cell shows: numbers without the locale, "." as separator.
    QString text(int row, int col) const;
    // The text as a spreadsheet shows it: a number in its format ("0.00", "#,##0", "0%",
    // "dd.mm.yyyy", "hh:mm"), or, without one, rounded to ten significant digits
    // (0.8817119999999999 shows 0.881712). The separators are the given ones.
    QString displayText(int row, int col, QChar decimalPoint = u'.', QChar groupSeparator = u',') const;
    const std::map<CellRef, Cell>& cells() const { return cells_; }
    int lastRow() const;
    int lastColumn() const;

    // Applies a change to the format of every cell of the range (creating empty cells).
    template <class Change> void formatRange(const Range& r, Change change) {
        for (int row = r.first.row; row <= r.last.row; ++row)
            for (int col = r.first.col; col <= r.last.col; ++col)
                change(cellForEdit(row, col).format);
    }

    void merge(const Range& r);
    const std::vector<Range>& merges() const { return merges_; }
    // Removes the merges that overlap r.
    void unmerge(const Range& r);

    void setColumnWidth(int col, double width) { widths_[col] = width; }
    std::optional<double> columnWidth(int col) const;
    // What a column and a row take on the screen and the page, in pixels of 96 to the inch (¾ of a
    // point): nothing when hidden; a column of the usual 8.43 characters is 64.
    static constexpr double DefaultColumnWidth = 8.43, DefaultRowHeight = 15;
    int columnPixels(int col) const;
    int rowPixels(int row) const;
    const std::map<int, double>& columnWidths() const { return widths_; }
    // Widths that fit the texts of the columns' cells.
    void autoFitColumns(int firstCol, int lastCol);
    void setColumnHidden(int col, bool hidden);
    bool columnHidden(int col) const { return hidden_.contains(col); }
    const std::set<int>& hiddenColumns() const { return hidden_; }
    // Heights in points.
    void setRowHeight(int row, double height) { heights_[row] = height; }
    std::optional<double> rowHeight(int row) const;
    const std::map<int, double>& rowHeights() const { return heights_; }
    void setRowHidden(int row, bool hidden);
    bool rowHidden(int row) const { return hiddenRows_.contains(row); }
    const std::set<int>& hiddenRows() const { return hiddenRows_; }

    struct PageSetup {
        bool landscape = false;
        int fitWidth = 0;  // pages across; 0 = no fitting
        int fitHeight = 0; // pages down
        double leftMarginCm = 1.9;
        double rightMarginCm = 1.9;
        double topMarginCm = 1.905; // three quarters of an inch, as a new sheet has them
        double bottomMarginCm = 1.905;
        int zoom = 100; // printed at this per cent when not fitted to pages (10 .. 400)
    };
    PageSetup& pageSetup() { return page_; }
    const PageSetup& pageSetup() const { return page_; }

    // Inserting and deleting cells as the spreadsheet does: the cells below (shiftDown/shiftUp) or
    // to the right move with their formats and merges, row heights and hidden rows (columns) move
    // when whole rows (columns) do, and the sheet's formulas that refer to moved cells follow them;
    // a reference to a deleted cell becomes #REF!.
    void insertCells(const Range& r, bool shiftDown);
    void deleteCells(const Range& r, bool shiftUp);
    // Values, formulas (their relative references moved along) and formats of `from` in `source`
    // copied so that the range's top-left cell lands on `to`; what the target held is replaced.
    void copyCells(const Sheet& source, const Range& from, CellRef to);
    // The rows of r put in a new order: row i (from 0) of the range gets what row order[i] had.
    void reorderRows(const Range& r, const std::vector<int>& order);

    // What the sheet's window keeps: its zoom in per cent and the first cell that scrolls when
    // panes are frozen ({1, 1}: nothing frozen).
    struct View {
        int zoom = 100;
        CellRef frozenAt{1, 1};
    };
    View& view() { return view_; }
    const View& view() const { return view_; }
    // The cells printed; none = what the sheet holds.
    std::optional<Range> printArea;
    // The header row and rows of the filter; its conditions by column of the sheet ("=x", ">5").
    struct Filter {
        int column = 1;
        QString criteria1;
        bool orOperator = false; // joins criteria2 with "or" instead of "and"
        QString criteria2;
    };
    std::optional<Range> autoFilter;
    std::vector<Filter> filters;
    // A picture placed on the sheet: the image file's bytes and its place and size in points.
    struct Picture {
        QByteArray data; // PNG or JPEG
        int pixelWidth = 0, pixelHeight = 0;
        double left = 0, top = 0, width = 0, height = 0;
    };
    std::vector<Picture> pictures;

private:
    friend class Workbook;
    QString name_;
    std::map<CellRef, Cell> cells_;
    std::vector<Range> merges_;
    std::map<int, double> widths_;
    std::set<int> hidden_;
    std::map<int, double> heights_;
    std::set<int> hiddenRows_;
    PageSetup page_;
    View view_;
    long long edits_ = 0; // changes of cells since the sheet was made: what formulas were worked out at
    void edited() { ++edits_; }
    long long workedOut_ = 0;
    // The formulas read from a file keep the values the file holds until something changes.
    void keepReadValues();
    void changeAreas(const std::function<bool(Reference&, Reference*)>& change);
};

class EWorkbookError : public std::runtime_error {
public:
    explicit EWorkbookError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// What a workbook read from a file may hold at most: a damaged or hostile file (a zip bomb, a
// sheet of millions of cells) stops with a message instead of eating the memory.
struct ReadLimits {
    long long unpackedBytes = 256LL * 1024 * 1024; // all parts together, unpacked
    long long cells = 4'000'000;                   // all sheets together
    // An old .xls is read by the reader program (ramoset-xlsread beside this one when empty), for
    // at most this long by the clock on the wall.
    QString xlsReader;
    qint64 xlsWallClockMs = 40'000;
};

// Watches one read of an old .xls while the program waits for its reader program.
class ReadWatch {
public:
    virtual ~ReadWatch() = default;
    // Called many times a second with the time waited and the time allowed; false stops the read
    // (the user pressed "Прервать").
    virtual bool waiting(qint64 elapsedMs, qint64 limitMs) = 0;
};
// Makes the watch of a read of `path`, or none. The program's windows install one that keeps them
// alive and shows the wait; without one a read is simply waited for.
using ReadWatchMaker = std::function<std::unique_ptr<ReadWatch>(const QString& path)>;
void setReadWatchMaker(ReadWatchMaker maker);

struct PackedBook;

class Workbook {
public:
    // A new workbook has the spreadsheet's usual three sheets "Лист1" .. "Лист3".
    static Workbook withDefaultSheets(int count = 3);

    int sheetCount() const { return int(sheets_.size()); }
    Sheet& sheet(int index); // from 1; throws EWorkbookError outside the range
    const Sheet& sheet(int index) const;
    // The place of a sheet of this book (from 1), 0 when the book no longer holds it.
    int indexOf(const Sheet* sheet) const {
        for (std::size_t i = 0; i < sheets_.size(); ++i)
            if (sheets_[i].get() == sheet)
                return int(i + 1);
        return 0;
    }
    Sheet* findSheet(const QString& name);
    Sheet& addSheet(const QString& name = {}); // appended; an empty or refused name gets "ЛистN"
    void deleteSheet(int index);
    // Puts sheet `from` at position `to` (both from 1); the active sheet stays the same sheet.
    void moveSheet(int from, int to);
    // False (and the name unchanged) when the spreadsheet would refuse the name: empty, longer than
    // 31 characters, one of []:*?/\ or the name of another sheet.
    bool renameSheet(int index, const QString& name);
    static bool validSheetName(const QString& name);
    int activeSheet() const { return active_; }
    void setActiveSheet(int index);

    // Computes every formula and keeps the result as the cell's value; a formula that cannot be
    // computed (unknown function, reference loop, division by zero) keeps the text "#VALUE!".
    void recalculate();

    // Throws EWorkbookError with a message for the user when the file cannot be written or read.
    void save(const QString& path);
    // Saves as save() does, with the file itself written by the background writer while the caller
    // goes on. What the book itself decides (its sheets' names, its cells, a missing folder) fails
    // here at once; a failure of the writing (a full disk) is told by the next load of the same
    // file, or by waitForWrites(). Books of one file are written in the order they were saved.
    void saveInBackground(const QString& path);
    // Waits until the file is no longer being written in the background.
    static void waitForWrite(const QString& path);
    // Waits until every book handed to the background writer is written; the messages of the
    // writes that failed and were not told by a load yet, oldest first.
    static QStringList waitForWrites();
    // Reads .xlsx content, or an old binary .xls whatever the file's name ends in.
    static Workbook load(const QString& path, const ReadLimits& limits = {});
    // True when the file starts as an old binary workbook does.
    static bool isBinaryXls(const QString& path);
    // A book saved by this program stays held, as the file reads back, so that opening the same
    // file again while it is unchanged on disk takes no unpacking and parsing. Lets them all go.
    static void forgetHeldBooks();

private:
    void write(const QString& path);
    // A book laid out for the spreadsheet library, its file not written yet.
    class FileWrite;
    // With `cellsLater` the merges and cells are left to finishWrite, which takes them from there.
    std::shared_ptr<FileWrite> layOut(const QString& path,
                                      std::shared_ptr<const PackedBook> cellsLater = {}) const;
    static void finishWrite(FileWrite& w);
    // The message of the last background write of the file, if it failed and was not told yet.
    static std::optional<QString> takeWriteFailure(const QString& path);
    // hold() in two steps: the book is taken now, and the returned step, run once the file is
    // written, keeps it against what is on disk then (nothing to run for a book too large).
    // `packed` is the book as pack() made it, or none for a book too large to hold.
    static std::function<void()> holdLater(const QString& path, std::shared_ptr<PackedBook> packed);
    // With `formulas`: each sheet's formula cells by their place among its packed cells, their
    // packed values left for the caller to set and their checks for writing later not made.
    using FormulaCells = std::vector<std::vector<std::pair<std::size_t, const Cell*>>>;
    static std::shared_ptr<PackedBook> pack(const Workbook& saved, FormulaCells* formulas = nullptr);
    // recalculate() and pack(*this) with one walk over the cells: the packing finds the formulas.
    std::shared_ptr<PackedBook> recalculateAndPack();
    // Makes this book what `load` would make of the file `write` made of it; false, with the
    // book half changed, where that cannot be told without reading the file (a text the writer
    // escapes, a number the reader refuses).
    bool toReadBack();
    static void hold(const QString& path, const Workbook& saved);
    static std::optional<Workbook> held(const QString& path, const ReadLimits& limits);
    static Workbook loadXls(const QString& path, const ReadLimits& limits);
    static Workbook loadFile(const QString& path, const ReadLimits& limits);
    QString freeSheetName();
    // Sheets by their case-folded names, so that finding a name or a free "ЛистN" costs the same
    // at any number of sheets (a script may add thousands); made again after a delete or a load.
    void indexSheetNames();
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::unordered_map<QString, Sheet*> byName_;
    bool indexed_ = false;
    int freeFrom_ = 1; // "Лист1" .. "Лист<freeFrom_ - 1>" are known to be taken
    long long nameLookups_ = 0;
    int active_ = 1;

public:
    // Names looked up so far, for tests that count the work of adding sheets.
    long long sheetNameLookups() const { return nameLookups_; }
};

// "A" = 1, "Z" = 26, "AA" = 27.
QString columnLetters(int col);
QString cellName(int row, int col);
std::optional<CellRef> parseCellName(QStringView name);
// R1C1 formula text to A1 text, relative to the given cell; the leading "=" is kept as it came.
QString r1c1ToA1(const QString& formula, int row, int col);
// A1 formula text to R1C1 text as seen from the given cell ("B2" in B5 is "R[-3]C", "$B$2" is
// "R2C2"); the leading "=" is kept as it came.
QString a1ToR1C1(const QString& formula, int row, int col);

// x rounded to `digits` places (negative: to tens, hundreds …) as the spreadsheet's ROUND,
// ROUNDUP and ROUNDDOWN do: halves away from zero, up away from zero, down towards it.
enum class Rounding { Half, Up, Down };
double roundDigits(double x, int digits, Rounding how = Rounding::Half);

// The formula with each of its A1 references to cells of its own sheet ("B2", "$A$1:C5") passed
// to change: a single cell with `last` null, a range with both ends. When change returns false the
// reference becomes #REF!. Texts in quotes are left alone.
QString changeReferences(const QString& formula, const std::function<bool(Reference& first, Reference* last)>& change);
// A formula copied by (dRow, dCol): its relative references move along, and one moved off the sheet
// becomes #REF!.
QString movedFormula(const QString& formula, int dRow, int dCol);

} // namespace workbook
