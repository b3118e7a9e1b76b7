// Writing plain .xlsx books without libxlsxwriter: the XML parts built straight into memory in
// the library's own layout (its cell styles, shared strings, column widths and page settings as it
// writes them, so the file reads back the same), packed with zlib's quickest deflate. The library
// formats every number and tag with printf and packs at zlib's default level: for the job
// workbooks of a production day that was most of their scripts' time.
#include "xlsxplain.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <zlib.h>

namespace workbook {

namespace {

constexpr int MaxRow = 1048576, MaxColumn = 16384;
constexpr double LibraryColumnWidth = 8.43, LibraryRowHeight = 15;
// The library refuses longer texts; such a book goes to it so that it says so.
constexpr qsizetype LongestText = 8000;

// Texts the library writes as they are (its escapes of control characters and of "_x" sequences
// are its own business) and that are within its limits.
bool plainText(const QString& s, bool attribute = false) {
    if (s.size() > LongestText || s.contains(QLatin1String("_x")))
        return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 && (attribute || (u != u'\t' && u != u'\n')))
            return false;
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

bool inSheet(const CellRef& c) {
    return c.row >= 1 && c.row <= MaxRow && c.col >= 1 && c.col <= MaxColumn;
}

bool plainFormat(const CellFormat& f) {
    // A font of no name or of a size no spreadsheet has is the library's to deal with.
    return !f.font.name.isEmpty() && plainText(f.font.name, true) && plainText(f.numberFormat, true) &&
           f.font.size >= 1 && f.font.size <= 409;
}

// Whether every part of the book is one this writer lays out as the library does.
bool plainBook(const Workbook& book) {
    if (book.sheetCount() < 1 || book.sheetCount() > 60000)
        return false;
    QSet<QString> names;
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Sheet& s = book.sheet(i);
        if (!Workbook::validSheetName(s.name()) || !plainText(s.name(), true))
            return false;
        const QString folded = s.name().toCaseFolded();
        if (names.contains(folded))
            return false;
        names.insert(folded);
        if (!s.pictures.empty() || s.autoFilter || !s.filters.empty())
            return false;
        long long mergedCells = 0;
        for (const Range& m : s.merges()) {
            if (!inSheet(m.first) || !inSheet(m.last) || m.first.row > m.last.row || m.first.col > m.last.col)
                return false;
            mergedCells += (long long)(m.last.row - m.first.row + 1) * (m.last.col - m.first.col + 1);
            if (mergedCells > 1'000'000)
                return false;
        }
        for (const auto& [ref, c] : s.cells()) {
            if (!inSheet(ref) || !plainFormat(c.format))
                return false;
            if (!c.formula.isEmpty() && !plainText(c.formula))
                return false;
            const int type = c.value.typeId();
            if (type == QMetaType::Double) {
                if (!std::isfinite(c.value.toDouble()))
                    return false;
            } else if (type != QMetaType::Bool && c.value.isValid() && !plainText(c.value.toString()))
                return false;
        }
        for (const auto& [col, w] : s.columnWidths())
            if (col < 1 || col > MaxColumn || !(w >= 0 && w <= 255))
                return false;
        for (int col : s.hiddenColumns())
            if (col < 1 || col > MaxColumn)
                return false;
        for (const auto& [row, h] : s.rowHeights())
            if (row < 1 || row > MaxRow || !(h >= 0 && h <= 409))
                return false;
        for (int row : s.hiddenRows())
            if (row < 1 || row > MaxRow)
                return false;
        const Sheet::PageSetup& page = s.pageSetup();
        for (double m : {page.leftMarginCm, page.rightMarginCm, page.topMarginCm, page.bottomMarginCm})
            if (!std::isfinite(m))
                return false;
        if (page.fitWidth < 0 || page.fitWidth > 65535 || page.fitHeight < 0 || page.fitHeight > 65535)
            return false;
        const Sheet::View& view = s.view();
        if (view.frozenAt.row < 1 || view.frozenAt.row > MaxRow || view.frozenAt.col < 1 ||
            view.frozenAt.col > MaxColumn)
            return false;
        if (const auto& a = s.printArea) {
            // Whole rows or columns the library names in their own short forms.
            if (!inSheet(a->first) || !inSheet(a->last) || a->first.row > a->last.row ||
                a->first.col > a->last.col || (a->first.row == 1 && a->last.row == MaxRow) ||
                (a->first.col == 1 && a->last.col == MaxColumn))
                return false;
        }
    }
    return true;
}

class Xml {
public:
    QByteArray out;

    Xml& operator<<(const char* s) {
        out.append(s);
        return *this;
    }
    Xml& operator<<(const QByteArray& s) {
        out.append(s);
        return *this;
    }
    Xml& operator<<(long long v) {
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        out.append(buffer, r.ptr - buffer);
        return *this;
    }
    Xml& operator<<(int v) { return *this << (long long)v; }
    // As the library prints numbers: "%.16G".
    void number(double v) {
        if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
            *this << (long long)v;
            return;
        }
        char buffer[40];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 16);
        for (char* p = buffer; p != r.ptr; ++p)
            if (*p == 'e')
                *p = 'E';
        out.append(buffer, r.ptr - buffer);
    }
    // Text with the XML's own characters escaped, '"' too inside attributes.
    void text(const QString& s, bool attribute = false) {
        const QByteArray u = s.toUtf8();
        const char* from = u.constData();
        const char* end = from + u.size();
        for (const char* p = from; p != end; ++p) {
            const char* escape = nullptr;
            switch (*p) {
            case '&':
                escape = "&amp;";
                break;
            case '<':
                escape = "&lt;";
                break;
            case '>':
                escape = "&gt;";
                break;
            case '"':
                if (attribute)
                    escape = "&quot;";
                break;
            default:
                break;
            }
            if (escape) {
                out.append(from, p - from);
                out.append(escape);
                from = p + 1;
            }
        }
        out.append(from, end - from);
    }
    void cellName(int row, int col) {
        char letters[4];
        int n = 0;
        for (int c = col; c > 0; c = (c - 1) / 26)
            letters[n++] = char('A' + (c - 1) % 26);
        while (n > 0)
            out.append(letters[--n]);
        *this << row;
    }
    void columnName(int col) {
        char letters[4];
        int n = 0;
        for (int c = col; c > 0; c = (c - 1) / 26)
            letters[n++] = char('A' + (c - 1) % 26);
        while (n > 0)
            out.append(letters[--n]);
    }
};

constexpr const char* Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The cell styles of the book as the library numbers them: its default style first, then each
// format in the order the cells meet it, fonts, fills, borders and number formats shared.
class Styles {
public:
    int xf(const CellFormat& f) {
        if (last_ >= 0 && formats_[std::size_t(last_)] == f)
            return last_ + 1;
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (formats_[i] == f) {
                last_ = int(i);
                return last_ + 1;
            }
        formats_.push_back(f);
        last_ = int(formats_.size()) - 1;
        return last_ + 1;
    }

    QByteArray xml() const {
        struct FontKey {
            QString name;
            double size;
            bool bold, italic;
            int colour;
            bool operator==(const FontKey&) const = default;
        };
        std::vector<FontKey> fonts;
        std::vector<int> fills; // colour of a solid fill; 0 is the library's "no colour"
        std::vector<std::array<Border, 4>> borders;
        std::vector<QString> numberFormats;
        struct Xf {
            int numFmt = 0, font = 0, fill = 0, border = 0;
            int hAlign = 0, vAlign = 0, rotation = 0;
            bool wrap = false;
        };
        std::vector<Xf> xfs;
        auto indexIn = [](auto& list, const auto& key, int first) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i] == key)
                    return int(i) + first;
            list.push_back(key);
            return int(list.size()) - 1 + first;
        };
        for (const CellFormat& f : formats_) {
            Xf x;
            x.font = indexIn(fonts,
                             FontKey{f.font.name, f.font.size, f.font.bold, f.font.italic,
                                     f.font.colour > 0 ? f.font.colour : -1},
                             1);
            if (f.fillColour >= 0)
                x.fill = indexIn(fills, f.fillColour, 2);
            const bool singleSides =
                std::any_of(f.edges.begin(), f.edges.end(), [&](Border b) { return b > f.border; });
            std::array<Border, 4> sides{}; // left, top, right, bottom
            if (singleSides)
                for (std::size_t e = 0; e < 4; ++e)
                    sides[e] = f.side(Edge(e));
            else
                sides.fill(f.border);
            if (std::any_of(sides.begin(), sides.end(), [](Border b) { return b != Border::None; }))
                x.border = indexIn(borders, sides, 1);
            if (!f.numberFormat.isEmpty())
                x.numFmt = indexIn(numberFormats, f.numberFormat, 164);
            x.hAlign = int(f.hAlign);
            x.vAlign = int(f.vAlign);
            if (f.rotation == CellFormat::VerticalText)
                x.rotation = 255;
            else if (f.rotation != 0) {
                const int turn = std::clamp(f.rotation, -90, 90);
                x.rotation = turn < 0 ? 90 - turn : turn;
            }
            x.wrap = f.wrap;
            xfs.push_back(x);
        }

        Xml x;
        x << Declaration << "<styleSheet xmlns=\"" << MainNs << "\">";
        if (!numberFormats.empty()) {
            x << "<numFmts count=\"" << int(numberFormats.size()) << "\">";
            for (std::size_t i = 0; i < numberFormats.size(); ++i) {
                x << "<numFmt numFmtId=\"" << int(164 + i) << "\" formatCode=\"";
                x.text(numberFormats[i], true);
                x << "\"/>";
            }
            x << "</numFmts>";
        }
        x << "<fonts count=\"" << int(fonts.size() + 1) << "\">"
          << "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
        for (const FontKey& f : fonts) {
            x << "<font>";
            if (f.bold)
                x << "<b/>";
            if (f.italic)
                x << "<i/>";
            x << "<sz val=\"";
            x.number(f.size);
            x << "\"/>";
            if (f.colour > 0) {
                char rgb[16];
                std::snprintf(rgb, sizeof rgb, "FF%06X", unsigned(f.colour) & 0xFFFFFFu);
                x << "<color rgb=\"" << rgb << "\"/>";
            }
            x << "<name val=\"";
            x.text(f.name, true);
            x << "\"/><family val=\"2\"/></font>";
        }
        x << "</fonts><fills count=\"" << int(fills.size() + 2) << "\">"
          << "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
             "patternType=\"gray125\"/></fill>";
        for (int colour : fills) {
            if (colour > 0) {
                char rgb[16];
                std::snprintf(rgb, sizeof rgb, "FF%06X", unsigned(colour) & 0xFFFFFFu);
                x << "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" << rgb
                  << "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
            } else
                x << "<fill><patternFill patternType=\"solid\"/></fill>";
        }
        x << "</fills><borders count=\"" << int(borders.size() + 1) << "\">"
          << "<border><left/><right/><top/><bottom/><diagonal/></border>";
        for (const auto& sides : borders) {
            x << "<border>";
            // The file's order: left, right, top, bottom.
            for (Edge e : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) {
                static const char* const tags[] = {"left", "top", "right", "bottom"};
                const char* tag = tags[std::size_t(e)];
                const Border b = sides[std::size_t(e)];
                if (b == Border::None)
                    x << "<" << tag << "/>";
                else
                    x << "<" << tag << " style=\""
                      << (b == Border::Thin     ? "thin"
                          : b == Border::Medium ? "medium"
                                                : "thick")
                      << "\"><color auto=\"1\"/></" << tag << ">";
            }
            x << "<diagonal/></border>";
        }
        x << "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/>"
          << "</cellStyleXfs><cellXfs count=\"" << int(xfs.size() + 1) << "\">"
          << "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (const Xf& f : xfs) {
            const bool aligned = f.hAlign != int(HAlign::General) || f.vAlign != int(VAlign::Bottom) ||
                                 f.rotation != 0 || f.wrap;
            x << "<xf numFmtId=\"" << f.numFmt << "\" fontId=\"" << f.font << "\" fillId=\"" << f.fill
              << "\" borderId=\"" << f.border << "\" xfId=\"0\"";
            if (f.numFmt)
                x << " applyNumberFormat=\"1\"";
            if (f.font)
                x << " applyFont=\"1\"";
            if (f.fill)
                x << " applyFill=\"1\"";
            if (f.border)
                x << " applyBorder=\"1\"";
            if (!aligned) {
                x << "/>";
                continue;
            }
            x << " applyAlignment=\"1\"><alignment";
            static const char* const horizontal[] = {nullptr, "left", "center", "right"};
            if (const char* h = horizontal[f.hAlign])
                x << " horizontal=\"" << h << "\"";
            if (f.vAlign == int(VAlign::Center))
                x << " vertical=\"center\"";
            else if (f.vAlign == int(VAlign::Top))
                x << " vertical=\"top\"";
            if (f.rotation)
                x << " textRotation=\"" << f.rotation << "\"";
            if (f.wrap)
                x << " wrapText=\"1\"";
            x << "/></xf>";
        }
        x << "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
             "builtinId=\"0\"/></cellStyles>"
          << "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
             "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
        return x.out;
    }

private:
    std::vector<CellFormat> formats_;
    int last_ = -1;
};

class SharedStrings {
public:
    int index(const QString& s) {
        ++count_;
        const auto [at, made] = index_.try_emplace(s, int(strings_.size()));
        if (made)
            strings_.push_back(&at->first);
        return at->second;
    }
    bool empty() const { return strings_.empty(); }
    QByteArray xml() const {
        Xml x;
        x << Declaration << "<sst xmlns=\"" << MainNs << "\" count=\"" << count_ << "\" uniqueCount=\""
          << (long long)strings_.size() << "\">";
        for (const QString* s : strings_) {
            const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
            if (!s->isEmpty() && (blank(s->front()) || blank(s->back())))
                x << "<si><t xml:space=\"preserve\">";
            else
                x << "<si><t>";
            x.text(*s);
            x << "</t></si>";
        }
        x << "</sst>";
        return x.out;
    }

private:
    std::unordered_map<QString, int> index_;
    std::vector<const QString*> strings_;
    long long count_ = 0;
};

// A column's width in the file: the library's rounding to whole pixels and 1/256 of a character,
// the cell padding of 5 pixels included from a width of one character on.
double storedColumnWidth(double width) {
    if (width <= 0)
        return 0;
    if (width < 1)
        return double(std::uint16_t(double(std::uint16_t(width * 12 + 0.5)) / 7 * 256)) / 256;
    return double(std::uint16_t((double(std::uint16_t(width * 7 + 0.5)) + 5) / 7 * 256)) / 256;
}

QByteArray sheetXml(const Sheet& s, bool active, Styles& styles, SharedStrings& strings) {
    Xml x;
    x.out.reserve(qsizetype(1024 + s.cells().size() * 40)); // about what a cell takes
    const Sheet::PageSetup& page = s.pageSetup();
    const bool scaled = page.zoom != 100 && page.zoom >= 10 && page.zoom <= 400;
    const bool fitted = page.fitWidth > 0 || page.fitHeight > 0;
    x << Declaration << "<worksheet xmlns=\"" << MainNs << "\" xmlns:r=\"" << RelNs << "\">";
    if (fitted)
        x << "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";

    // What the library writes of the merges first: blank cells of the top-left cell's format.
    const CellFormat plain;
    std::map<CellRef, const CellFormat*> mergeBlanks;
    for (const Range& m : s.merges()) {
        const Cell* c = s.cell(m.first.row, m.first.col);
        const CellFormat* f = c ? &c->format : &plain;
        for (int row = m.first.row; row <= m.last.row; ++row)
            for (int col = m.first.col; col <= m.last.col; ++col)
                if (!s.cell(row, col))
                    mergeBlanks.emplace(CellRef{row, col}, f);
    }
    // Rows with a height or hidden: the library's reading of them.
    struct RowLine {
        double height = LibraryRowHeight;
        bool hidden = false;
    };
    std::map<int, RowLine> rowLines;
    for (int row : s.hiddenRows())
        rowLines[row].hidden = true;
    for (const auto& [row, h] : s.rowHeights())
        rowLines[row].height = h;
    for (auto& [row, l] : rowLines)
        if (l.height == 0) { // a row of no height is a hidden one
            l.height = LibraryRowHeight;
            l.hidden = true;
        }

    // The dimension: the cells and rows the sheet has.
    int firstRow = MaxRow + 1, lastRow = 0, firstCol = MaxColumn + 1, lastCol = 0;
    auto extend = [&](const CellRef& r) {
        firstRow = std::min(firstRow, r.row);
        lastRow = std::max(lastRow, r.row);
        firstCol = std::min(firstCol, r.col);
        lastCol = std::max(lastCol, r.col);
    };
    if (!s.cells().empty()) {
        extend(s.cells().begin()->first);
        extend(s.cells().rbegin()->first);
        for (const auto& [ref, c] : s.cells()) {
            firstCol = std::min(firstCol, ref.col);
            lastCol = std::max(lastCol, ref.col);
        }
    }
    for (const auto& [ref, f] : mergeBlanks)
        extend(ref);
    if (!rowLines.empty()) {
        firstRow = std::min(firstRow, rowLines.begin()->first);
        lastRow = std::max(lastRow, rowLines.rbegin()->first);
    }
    x << "<dimension ref=\"";
    if (lastRow == 0 || (firstRow == lastRow && (lastCol == 0 || firstCol == lastCol)))
        x.cellName(lastRow == 0 ? 1 : firstRow, lastCol == 0 ? 1 : firstCol);
    else {
        x.cellName(firstRow, lastCol == 0 ? 1 : firstCol);
        x << ":";
        x.cellName(lastRow, lastCol == 0 ? 1 : lastCol);
    }
    x << "\"/>";

    const Sheet::View& view = s.view();
    const int zoom = std::clamp(view.zoom, 10, 400);
    const int splitRows = view.frozenAt.row - 1, splitCols = view.frozenAt.col - 1;
    x << "<sheetViews><sheetView";
    if (active)
        x << " tabSelected=\"1\"";
    if (view.zoom != 100)
        x << " zoomScale=\"" << zoom << "\" zoomScaleNormal=\"" << zoom << "\"";
    x << " workbookViewId=\"0\"";
    if (splitRows == 0 && splitCols == 0)
        x << "/>";
    else {
        x << "><pane";
        if (splitCols > 0)
            x << " xSplit=\"" << splitCols << "\"";
        if (splitRows > 0)
            x << " ySplit=\"" << splitRows << "\"";
        x << " topLeftCell=\"";
        x.cellName(splitRows + 1, splitCols + 1);
        if (splitRows > 0 && splitCols > 0) {
            x << "\" activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"topRight\" activeCell=\"";
            x.cellName(1, splitCols + 1);
            x << "\" sqref=\"";
            x.cellName(1, splitCols + 1);
            x << "\"/><selection pane=\"bottomLeft\" activeCell=\"";
            x.cellName(splitRows + 1, 1);
            x << "\" sqref=\"";
            x.cellName(splitRows + 1, 1);
            x << "\"/><selection pane=\"bottomRight\"/>";
        } else if (splitRows > 0)
            x << "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
        else
            x << "\" activePane=\"topRight\" state=\"frozen\"/><selection pane=\"topRight\"/>";
        x << "</sheetView>";
    }
    x << "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";

    std::set<int> cols = s.hiddenColumns();
    for (const auto& [col, w] : s.columnWidths())
        cols.insert(col);
    if (!cols.empty()) {
        x << "<cols>";
        for (int col : cols) {
            const bool hidden = s.columnHidden(col);
            double width = s.columnWidth(col).value_or(LibraryColumnWidth);
            const bool custom = hidden || width != LibraryColumnWidth;
            if (hidden && width == LibraryColumnWidth)
                width = 0;
            x << "<col min=\"" << col << "\" max=\"" << col << "\" width=\"";
            x.number(storedColumnWidth(width));
            x << "\"";
            if (hidden)
                x << " hidden=\"1\"";
            if (custom)
                x << " customWidth=\"1\"";
            x << "/>";
        }
        x << "</cols>";
    }

    // The rows: cells and merge blanks in the sheet's order, with the rows' own lines.
    auto cell = s.cells().begin();
    const auto cellsEnd = s.cells().end();
    auto blank = mergeBlanks.begin();
    auto line = rowLines.begin();
    bool anyRow = false;
    auto openRow = [&](int row, bool empty) {
        if (!anyRow)
            x << "<sheetData>";
        anyRow = true;
        x << "<row r=\"" << row << "\"";
        if (const auto it = rowLines.find(row); it != rowLines.end()) {
            const RowLine& l = it->second;
            if (l.height != LibraryRowHeight) {
                x << " ht=\"";
                x.number(l.height);
                x << "\"";
            }
            if (l.hidden)
                x << " hidden=\"1\"";
            if (l.height != LibraryRowHeight)
                x << " customHeight=\"1\"";
        }
        x << (empty ? "/>" : ">");
    };
    for (;;) {
        const int nextCell = cell != cellsEnd ? cell->first.row : MaxRow + 1;
        const int nextBlank = blank != mergeBlanks.end() ? blank->first.row : MaxRow + 1;
        const int nextLine = line != rowLines.end() ? line->first : MaxRow + 1;
        const int row = std::min({nextCell, nextBlank, nextLine});
        if (row > MaxRow)
            break;
        while (line != rowLines.end() && line->first <= row)
            ++line;
        if (nextCell != row && nextBlank != row) {
            openRow(row, true);
            continue;
        }
        openRow(row, false);
        while ((cell != cellsEnd && cell->first.row == row) ||
               (blank != mergeBlanks.end() && blank->first.row == row)) {
            const bool takeCell =
                cell != cellsEnd && cell->first.row == row &&
                (blank == mergeBlanks.end() || blank->first.row != row || cell->first < blank->first);
            if (!takeCell) {
                x << "<c r=\"";
                x.cellName(row, blank->first.col);
                x << "\" s=\"" << styles.xf(*blank->second) << "\"/>";
                ++blank;
                continue;
            }
            const CellRef ref = cell->first;
            const Cell& c = cell->second;
            ++cell;
            x << "<c r=\"";
            x.cellName(ref.row, ref.col);
            x << "\" s=\"" << styles.xf(c.format) << "\"";
            const int type = c.value.typeId();
            if (!c.formula.isEmpty()) {
                if (type == QMetaType::Double) {
                    x << "><f>";
                    x.text(c.formula);
                    x << "</f><v>";
                    x.number(c.value.toDouble());
                } else {
                    x << " t=\"str\"><f>";
                    x.text(c.formula);
                    x << "</f><v>";
                    x.text(c.value.toString());
                }
                x << "</v></c>";
            } else if (type == QMetaType::Double) {
                x << "><v>";
                x.number(c.value.toDouble());
                x << "</v></c>";
            } else if (type == QMetaType::Bool)
                x << " t=\"b\"><v>" << (c.value.toBool() ? "1" : "0") << "</v></c>";
            else if (c.value.isValid() && !c.value.toString().isEmpty())
                x << " t=\"s\"><v>" << strings.index(c.value.toString()) << "</v></c>";
            else
                x << "/>";
        }
        x << "</row>";
    }
    x << (anyRow ? "</sheetData>" : "<sheetData/>");

    if (!s.merges().empty()) {
        x << "<mergeCells count=\"" << (long long)s.merges().size() << "\">";
        for (const Range& m : s.merges()) {
            x << "<mergeCell ref=\"";
            x.cellName(m.first.row, m.first.col);
            x << ":";
            x.cellName(m.last.row, m.last.col);
            x << "\"/>";
        }
        x << "</mergeCells>";
    }
    // Margins in inches; one below zero is the library's own.
    auto margin = [&x](const char* name, double cm, const char* standard) {
        x << " " << name << "=\"";
        const double inches = cm / 2.54;
        if (inches >= 0)
            x.number(inches);
        else
            x << standard;
        x << "\"";
    };
    x << "<pageMargins";
    margin("left", page.leftMarginCm, "0.7");
    margin("right", page.rightMarginCm, "0.7");
    margin("top", page.topMarginCm, "0.75");
    margin("bottom", page.bottomMarginCm, "0.75");
    x << " header=\"0.3\" footer=\"0.3\"/>";
    if (scaled || fitted || page.landscape) {
        x << "<pageSetup";
        if (scaled)
            x << " scale=\"" << page.zoom << "\"";
        if (fitted && page.fitWidth != 1)
            x << " fitToWidth=\"" << page.fitWidth << "\"";
        if (fitted && page.fitHeight != 1)
            x << " fitToHeight=\"" << page.fitHeight << "\"";
        x << " orientation=\"" << (page.landscape ? "landscape" : "portrait") << "\"/>";
    }
    x << "</worksheet>";
    return x.out;
}

QByteArray workbookXml(const Workbook& book, int activeTab) {
    Xml x;
    x << Declaration << "<workbook xmlns=\"" << MainNs << "\" xmlns:r=\"" << RelNs << "\">"
      << "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/><workbookPr/>"
      << "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
         "windowHeight=\"9660\"";
    if (activeTab > 0)
        x << " activeTab=\"" << activeTab << "\"";
    x << "/></bookViews><sheets>";
    for (int i = 1; i <= book.sheetCount(); ++i) {
        x << "<sheet name=\"";
        x.text(book.sheet(i).name(), true);
        x << "\" sheetId=\"" << i << "\" r:id=\"rId" << i << "\"/>";
    }
    x << "</sheets>";
    bool names = false;
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const auto& area = book.sheet(i).printArea;
        if (!area)
            continue;
        if (!names)
            x << "<definedNames>";
        names = true;
        x << "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"" << (i - 1) << "\">'";
        QString quoted = book.sheet(i).name();
        quoted.replace(u'\'', QStringLiteral("''"));
        x.text(quoted);
        x << "'!";
        auto absolute = [&x](const CellRef& c) {
            x << "$";
            x.columnName(c.col);
            x << "$" << c.row;
        };
        absolute(area->first);
        if (!(area->first == area->last)) {
            x << ":";
            absolute(area->last);
        }
        x << "</definedName>";
    }
    if (names)
        x << "</definedNames>";
    x << "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return x.out;
}

// The zip container: each part deflated at zlib's quickest level, then the central directory.
class ZipWriter {
public:
    ZipWriter() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        dosTime_ = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
        dosDate_ = std::uint16_t(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
        // One stream for all the parts: making one costs more than packing a small part.
        if (deflateInit2(&z_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EWorkbookError(QStringLiteral("Не удалось сжать книгу"));
    }
    ~ZipWriter() { deflateEnd(&z_); }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const char* name, const QByteArray& data) {
        Entry e;
        e.name = name;
        e.offset = std::uint64_t(out_.size());
        e.size = std::uint64_t(data.size());
        e.crc = std::uint32_t(
            crc32_z(0L, reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size())));
        const QByteArray packed = deflated(data);
        e.packed = std::uint64_t(packed.size());
        if (e.size > 0xFFFFFFF0u || e.packed > 0xFFFFFFF0u || e.offset > 0xFFFFFFF0u)
            throw EWorkbookError(QStringLiteral("Книга слишком велика для записи"));
        header(0x04034b50, e, false);
        out_.append(e.name);
        out_.append(packed);
        entries_.push_back(std::move(e));
    }

    QByteArray finish() {
        const std::uint64_t directory = std::uint64_t(out_.size());
        for (const Entry& e : entries_) {
            header(0x02014b50, e, true);
            out_.append(e.name);
        }
        const std::uint64_t directorySize = std::uint64_t(out_.size()) - directory;
        if (directory > 0xFFFFFFF0u || entries_.size() > 0xFFF0)
            throw EWorkbookError(QStringLiteral("Книга слишком велика для записи"));
        u32(0x06054b50);
        u16(0);
        u16(0);
        u16(std::uint16_t(entries_.size()));
        u16(std::uint16_t(entries_.size()));
        u32(std::uint32_t(directorySize));
        u32(std::uint32_t(directory));
        u16(0);
        return std::move(out_);
    }

private:
    struct Entry {
        QByteArray name;
        std::uint64_t offset = 0, size = 0, packed = 0;
        std::uint32_t crc = 0;
    };

    QByteArray deflated(const QByteArray& data) {
        z_stream& z = z_;
        if (deflateReset(&z) != Z_OK)
            throw EWorkbookError(QStringLiteral("Не удалось сжать книгу"));
        QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int status = deflate(&z, Z_FINISH);
        const auto made = qsizetype(z.total_out);
        if (status != Z_STREAM_END)
            throw EWorkbookError(QStringLiteral("Не удалось сжать книгу"));
        out.truncate(made);
        return out;
    }

    void u16(std::uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        out_.append(b, 2);
    }
    void u32(std::uint32_t v) {
        u16(std::uint16_t(v & 0xFFFF));
        u16(std::uint16_t(v >> 16));
    }
    void header(std::uint32_t signature, const Entry& e, bool central) {
        u32(signature);
        if (central)
            u16(20); // made by: version 2.0
        u16(20);     // needed to extract: deflate
        u16(0);      // flags
        u16(8);      // deflated
        u16(dosTime_);
        u16(dosDate_);
        u32(e.crc);
        u32(std::uint32_t(e.packed));
        u32(std::uint32_t(e.size));
        u16(std::uint16_t(e.name.size()));
        u16(0); // extra field
        if (central) {
            u16(0); // comment
            u16(0); // disk
            u16(0); // internal attributes
            u32(0); // external attributes
            u32(std::uint32_t(e.offset));
        }
    }

    z_stream z_{};
    QByteArray out_;
    std::vector<Entry> entries_;
    std::uint16_t dosTime_ = 0, dosDate_ = 0;
};

} // namespace

std::optional<QByteArray> plainPackage(const Workbook& book) {
    if (!plainBook(book))
        return std::nullopt;
    const int active =
        book.activeSheet() >= 1 && book.activeSheet() <= book.sheetCount() ? book.activeSheet() : 1;
    Styles styles;
    SharedStrings strings;
    std::vector<QByteArray> sheets;
    sheets.reserve(std::size_t(book.sheetCount()));
    for (int i = 1; i <= book.sheetCount(); ++i)
        sheets.push_back(sheetXml(book.sheet(i), i == active, styles, strings));

    const char* const sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    Xml types;
    types << Declaration << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          << "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          << "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          << "<Override PartName=\"/docProps/app.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
          << "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
          << "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          << "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (int i = 1; i <= book.sheetCount(); ++i)
        types << "<Override PartName=\"/xl/worksheets/sheet" << i << ".xml\" ContentType=\"" << sheetType
              << "\"/>";
    if (!strings.empty())
        types << "<Override PartName=\"/xl/sharedStrings.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    types << "</Types>";

    Xml rootRels;
    rootRels
        << Declaration
        << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        << "<Relationship Id=\"rId1\" Type=\"" << RelNs << "/officeDocument\" Target=\"xl/workbook.xml\"/>"
        << "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/>"
        << "<Relationship Id=\"rId3\" Type=\"" << RelNs
        << "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";

    Xml bookRels;
    bookRels << Declaration
             << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const int n = book.sheetCount();
    for (int i = 1; i <= n; ++i)
        bookRels << "<Relationship Id=\"rId" << i << "\" Type=\"" << RelNs
                 << "/worksheet\" Target=\"worksheets/sheet" << i << ".xml\"/>";
    bookRels << "<Relationship Id=\"rId" << (n + 1) << "\" Type=\"" << RelNs
             << "/styles\" Target=\"styles.xml\"/>";
    if (!strings.empty())
        bookRels << "<Relationship Id=\"rId" << (n + 2) << "\" Type=\"" << RelNs
                 << "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    bookRels << "</Relationships>";

    Xml app;
    app << Declaration
        << "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Microsoft "
           "Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
           "<Company></Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
           "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";

    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    Xml core;
    core << Declaration
         << "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
         << stamp << "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" << stamp
         << "</dcterms:modified></cp:coreProperties>";

    ZipWriter zip;
    zip.add("[Content_Types].xml", types.out);
    zip.add("_rels/.rels", rootRels.out);
    zip.add("docProps/app.xml", app.out);
    zip.add("docProps/core.xml", core.out);
    zip.add("xl/_rels/workbook.xml.rels", bookRels.out);
    zip.add("xl/workbook.xml", workbookXml(book, active - 1));
    zip.add("xl/styles.xml", styles.xml());
    if (!strings.empty())
        zip.add("xl/sharedStrings.xml", strings.xml());
    for (int i = 1; i <= n; ++i)
        zip.add(
            QByteArrayLiteral("xl/worksheets/sheet").append(QByteArray::number(i)).append(".xml").constData(),
            sheets[std::size_t(i - 1)]);
    return zip.finish();
}

} // namespace workbook
