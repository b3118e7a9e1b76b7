// Reading .xlsx: the zip container through minizip, its XML parts with QXmlStreamReader.
#include "workbook.h"

#include "platform/text/text.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <limits>
#include <unzip.h>

namespace workbook {

namespace {

// A cell's number. The largest doubles come written with 15 or 16 digits, rounded up past the
// largest double ("1.797693134862316E+308" from this program's own writer, "1.79769313486232E+308"
// from the spreadsheet): such a text reads as the largest double, not as a damaged cell.
std::optional<double> storedNumber(QStringView raw) {
    // Nearly every number is settled here; the rest handles only texts that parseNumber turns
    // down.
    if (const auto v = text::parseNumber(raw))
        return v;
    const QByteArray latin = raw.toLatin1();
    if (latin.size() > 32)
        return std::nullopt;
    // The wider type can hold a value slightly past the largest double, which would be out of
    // range if parsed as a double.
    long double wide = 0;
    // The minus is stepped over here and put back after parsing, so the checks in between see the
    // bare digits.
    const char* first = latin.constData() + (latin.startsWith('-') ? 1 : 0);
    const char* last = latin.constData() + latin.size();
    // The reader of the C locale, whatever the program's locale.
    const auto [end, error] = std::from_chars(first, last, wide, std::chars_format::general);
    // The whole text must be used up: a number followed by other characters is damage, not a
    // number with a tail.
    if (error != std::errc() || end != last || !std::isfinite(wide))
        return std::nullopt;
    if (latin.startsWith('-'))
        wide = -wide;
    constexpr double largest = std::numeric_limits<double>::max();
    // The margin covers the rounding of a 15-digit text and little more. 1.79769313486232E+308
    // exceeds the largest double by about 2.4e-15 of its size and passes; 1.7976932E+308 exceeds
    // it by about 3.6e-8 and is refused.
    if (std::fabs(wide) > largest && std::fabs(wide) <= static_cast<long double>(largest) * (1 + 1e-14L))
        return std::copysign(largest, static_cast<double>(wide > 0 ? 1 : -1));
    return std::nullopt;
}

// Owns the minizip handle of one archive and hands out its parts by name. The bytes unpacked by
// all calls of part() are charged to one budget, so many middling parts are stopped just as one
// huge part is. Check open() before asking for a part.
class Zip {
public:
    Zip(const QString& path, long long budget)
        : file_(unzOpen64(QFile::encodeName(path).constData())), path_(path), budget_(budget) {}
    ~Zip() {
        if (file_)
            unzClose(file_);
    }
    // A copy would close the same handle a second time in its destructor.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool open() const { return file_ != nullptr; }

    // The part's bytes; nullopt when the archive has no such part or it cannot be read. Throws when
    // the parts read so far unpack to more than the budget.
    std::optional<QByteArray> part(const QString& name) {
        if (!indexed_)
            index();
        // Names are compared byte for byte in UTF-8, so a difference in letter case means that the
        // part is not found.
        const auto at = entries_.constFind(name.toUtf8());
        if (at == entries_.cend())
            return std::nullopt;
        unz64_file_pos pos = at.value();
        if (unzGoToFilePos64(file_, &pos) != UNZ_OK)
            return std::nullopt;
        if (unzOpenCurrentFile(file_) != UNZ_OK)
            return std::nullopt;
        QByteArray out;
        char buffer[65536];
        int n = 0;
        // minizip returns the number of bytes read, 0 at the end of the part and a negative code
        // on failure; n keeps that last result for the check after the loop.
        while ((n = unzReadCurrentFile(file_, buffer, sizeof buffer)) > 0) {
            // Counts the bytes really unpacked, not the size the archive declares, and is never
            // reset between parts. The check comes before the append, so out does not grow past
            // the budget.
            used_ += n;
            if (used_ > budget_) {
                unzCloseCurrentFile(file_);
                throw EWorkbookError(
                    QStringLiteral("Книга %1 слишком велика: в распакованном виде больше %2 МБ")
                        .arg(path_)
                        .arg(budget_ / (1024 * 1024)));
            }
            out.append(buffer, n);
        }
        // minizip reports a checksum mismatch only when a fully read part is closed, so the result
        // of closing decides whether the bytes may be returned.
        const bool crcOk = unzCloseCurrentFile(file_) == UNZ_OK;
        if (n < 0 || !crcOk)
            return std::nullopt;
        return out;
    }

private:
    // The place of every part by its name, read once: looking each one up from the start of the
    // archive made a book of 2,000 sheets take seconds to open (the square of its parts).
    void index() {
        // Set before the walk, so an archive whose directory breaks off midway is not walked again
        // for each part; the names found up to the break stay usable.
        indexed_ = true;
        for (int status = unzGoToFirstFile(file_); status == UNZ_OK; status = unzGoToNextFile(file_)) {
            char name[1024];
            unz_file_info64 info{};
            unz64_file_pos pos{};
            if (unzGetCurrentFileInfo64(file_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzGetFilePos64(file_, &pos) != UNZ_OK)
                break;
            const QByteArray key(name);
            if (!entries_.contains(key)) // the first of two parts of one name, as a lookup found it
                entries_.insert(key, pos);
        }
    }

    unzFile file_;
    QString path_;
    long long budget_;
    long long used_ = 0;
    bool indexed_ = false;
    QHash<QByteArray, unz64_file_pos> entries_;
};

struct Style {
    CellFormat format;
};

// Reduces the file's line styles to thin, medium or thick; a double line counts as thick, and a
// side without a style attribute gets None.
Border borderOf(QStringView s) {
    if (s == u"thin" || s == u"hair" || s == u"dotted" || s == u"dashed")
        return Border::Thin;
    if (s == u"medium" || s == u"mediumDashed")
        return Border::Medium;
    if (s == u"thick" || s == u"double")
        return Border::Thick;
    return Border::None;
}

// The formats a file may refer to by number without spelling them out. An id not listed here gives
// an empty string, and readStyles asks only when the file does not define the id itself.
QString builtInNumberFormat(int id) {
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 14:
        return QStringLiteral("dd.mm.yyyy");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}

// Returns the cell formats in the order of the xf elements, because a cell names its format by
// position. Fonts, fills and borders are gathered into lists first and looked up by index when an
// xf arrives, which relies on those sections standing before cellXfs, as they do in the styles
// part.
std::vector<CellFormat> readStyles(const QByteArray& xml) {
    QHash<int, QString> numFmts;
    std::vector<Font> fonts;
    std::vector<int> fills;
    std::vector<std::array<Border, 4>> borders; // left, top, right, bottom
    std::vector<CellFormat> xfs;
    QXmlStreamReader r(xml);
    // The section being read. Element names repeat elsewhere: an xf in cellStyleXfs or a font in a
    // differential format must not enter these lists, or the indexes would shift. Outside the four
    // sections the state is None and such elements are passed over.
    enum class In { None, Fonts, Fills, Borders, CellXfs } in = In::None;
    while (!r.atEnd()) {
        r.readNext();
        const auto n = r.name();
        if (r.isEndElement()) {
            if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs")
                in = In::None;
            continue;
        }
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        if (n == u"numFmt")
            numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                           a.value(QLatin1String("formatCode")).toString());
        else if (n == u"fonts")
            in = In::Fonts;
        else if (n == u"fills")
            in = In::Fills;
        else if (n == u"borders")
            in = In::Borders;
        else if (n == u"cellXfs")
            in = In::CellXfs;
        else if (in == In::Fonts) {
            // Each font starts from these defaults, and its child elements then overwrite the last
            // entry. A font with no children still takes its place in the list, which keeps the
            // later indexes right.
            if (n == u"font")
                fonts.emplace_back(Font{QStringLiteral("Calibri"), 11, false, false});
            else if (!fonts.empty() && n == u"b")
                fonts.back().bold =
                    a.value(QLatin1String("val")) != u"0" && a.value(QLatin1String("val")) != u"false";
            else if (!fonts.empty() && n == u"i")
                fonts.back().italic =
                    a.value(QLatin1String("val")) != u"0" && a.value(QLatin1String("val")) != u"false";
            else if (!fonts.empty() && n == u"sz")
                fonts.back().size = text::parseNumber(a.value(QLatin1String("val"))).value_or(11);
            else if (!fonts.empty() && n == u"name")
                fonts.back().name = a.value(QLatin1String("val")).toString();
            else if (!fonts.empty() && n == u"color" && a.hasAttribute(QLatin1String("rgb"))) {
                bool ok = false;
                // The last six hex digits drop the alpha byte: "FFFF0000" becomes "FF0000", which
                // is 16711680.
                const int rgb = int(a.value(QLatin1String("rgb")).toString().right(6).toUInt(&ok, 16));
                // Black is what a font shows without a colour.
                if (ok && rgb != 0)
                    fonts.back().colour = rgb;
            }
        } else if (in == In::Fills) {
            // -1 stands for no fill colour and stays when the fill has no fgColor with an rgb
            // value, such as one given by theme.
            if (n == u"fill")
                fills.push_back(-1);
            else if (!fills.empty() && n == u"fgColor" && a.hasAttribute(QLatin1String("rgb"))) {
                bool ok = false;
                const int rgb = int(a.value(QLatin1String("rgb")).toString().right(6).toUInt(&ok, 16));
                // Unlike a font's colour, black (0) is kept here, since a black fill differs from
                // no fill.
                if (ok)
                    fills.back() = rgb;
            }
        } else if (in == In::Borders) {
            if (n == u"border")
                borders.push_back({Border::None, Border::None, Border::None, Border::None});
            else if (!borders.empty() && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")) {
                const Edge e = n == u"left"    ? Edge::Left
                               : n == u"top"   ? Edge::Top
                               : n == u"right" ? Edge::Right
                                               : Edge::Bottom;
                borders.back()[std::size_t(e)] = borderOf(a.value(QLatin1String("style")));
            }
        } else if (in == In::CellXfs) {
            if (n == u"xf") {
                CellFormat f;
                // A missing id reads as 0, the first entry. A negative one turns into a huge
                // unsigned number, so the single upper check refuses it too; the same holds for
                // the fill and border ids below.
                const auto fontId = std::size_t(a.value(QLatin1String("fontId")).toInt());
                if (fontId < fonts.size())
                    f.font = fonts[fontId];
                const auto fillId = std::size_t(a.value(QLatin1String("fillId")).toInt());
                if (fillId < fills.size())
                    f.fillColour = fills[fillId];
                const auto borderId = std::size_t(a.value(QLatin1String("borderId")).toInt());
                if (borderId < borders.size()) {
                    const std::array<Border, 4>& sides = borders[borderId];
                    // Four equal sides are kept as one border and anything else goes into edges.
                    // Thin all round gives border Thin; a thin bottom line alone gives edges None,
                    // None, None, Thin.
                    if (std::all_of(sides.begin(), sides.end(), [&](Border b) { return b == sides[0]; }))
                        f.border = sides[0];
                    else
                        f.edges = sides;
                }
                const int numFmt = a.value(QLatin1String("numFmtId")).toInt();
                // A definition in the file wins over the built-in format of the same id.
                f.numberFormat =
                    numFmts.contains(numFmt) ? numFmts.value(numFmt) : builtInNumberFormat(numFmt);
                xfs.push_back(f);
            } else if (!xfs.empty() && n == u"alignment") {
                // The alignment element is a child of xf, so it belongs to the format added last.
                CellFormat& f = xfs.back();
                const auto h = a.value(QLatin1String("horizontal"));
                f.hAlign = h == u"left"                                 ? HAlign::Left
                           : h == u"center" || h == u"centerContinuous" ? HAlign::Center
                           : h == u"right"                              ? HAlign::Right
                                                                        : HAlign::General;
                const auto v = a.value(QLatin1String("vertical"));
                f.vAlign = v == u"center" ? VAlign::Center : v == u"top" ? VAlign::Top : VAlign::Bottom;
                f.wrap = a.value(QLatin1String("wrapText")) == u"1" ||
                         a.value(QLatin1String("wrapText")) == u"true";
                // 0..90 up, 91..180 down by (value − 90), 255 stacked letters.
                const int turn = a.value(QLatin1String("textRotation")).toInt();
                // 45 stays 45, 135 becomes -45 and 180 becomes -90; a value outside the known
                // ranges, such as 200, is read as no rotation.
                f.rotation = turn == 255                ? CellFormat::VerticalText
                             : turn > 90 && turn <= 180 ? -(turn - 90)
                             : turn >= 0 && turn <= 90  ? turn
                                                        : 0;
            }
        }
    }
    return xfs;
}

// Builds the list that cells of type "s" point into by position. Each si adds an entry even when
// it has no text, so later positions do not shift. The pieces of a formatted text are joined: runs
// "ab" and "c" give "abc".
QStringList readSharedStrings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    // Set while inside rPh, the phonetic reading printed beside a text; its t elements would
    // otherwise be appended to the text itself.
    bool inRubyText = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"si")
                out << QString();
            else if (r.name() == u"rPh")
                inRubyText = true;
            else if (r.name() == u"t" && !out.isEmpty() && !inRubyText)
                out.back() += r.readElementText();
        } else if (r.isEndElement() && r.name() == u"rPh")
            inRubyText = false;
    }
    // The reader also counts as at its end after an XML error. A table cut short would leave cells
    // pointing past the list, so the whole book is refused.
    if (r.hasError())
        throw EWorkbookError(QStringLiteral("Повреждена таблица строк книги"));
    return out;
}

// The file keeps a column's width with the cell padding of 5 pixels at 7 pixels per digit;
// the sheet shows and takes it without.
double characterWidth(double stored) {
    // Rounds to whole pixels first: a stored 9.14 is 63.98, so 64 pixels, and 59 / 7 gives about
    // 8.43 characters.
    const double pixels = std::round(stored * 7);
    // Narrow columns are scaled instead of having the padding taken off, which would bring them to
    // zero or below. The two formulas meet at 12 pixels, where both give 1.
    return pixels > 12 ? (pixels - 5) / 7 : pixels / 12;
}

// A single cell name gives a range of that one cell. If either end is not a cell name there is no
// range, and each caller decides what that means.
std::optional<Range> parseRange(const QString& ref) {
    const QStringList parts = ref.split(u':');
    const auto a = parseCellName(parts.value(0));
    const auto b = parts.size() > 1 ? parseCellName(parts.value(1)) : a;
    if (!a || !b)
        return std::nullopt;
    return Range{*a, *b};
}

// Fills the sheet in one pass over its XML, acting on element names as they come. Cells refer to
// strings and styles by position, so both must be complete beforehand. cellsLeft is shared by all
// sheets of the book; it is left negative when the limit is passed, and loadFile uses that to
// choose its message.
void readSheet(const QByteArray& xml, Sheet& s, const QStringList& strings,
               const std::vector<CellFormat>& styles, long long& cellsLeft) {
    QXmlStreamReader r(xml);
    int lastRow = 0; // of the previous row element
    // Set by pageSetUpPr, which stands near the start of the sheet part, and needed later by
    // pageSetup.
    bool fitToPage = false;
    // Where a cell without its own reference goes: nextRow is the current row, and nextCol is one
    // past the last cell read.
    int nextRow = 1;
    int nextCol = 1;
    auto damaged = [&s] { return EWorkbookError(QStringLiteral("Повреждён лист %1 книги").arg(s.name())); };
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const auto n = r.name();
        const auto a = r.attributes();
        if (n == u"col") {
            const int first = a.value(QLatin1String("min")).toInt();
            const int last = std::min(a.value(QLatin1String("max")).toInt(), first + 16384);
            // Column settings cost as much reading as cells: a file repeating them is capped the same way.
            cellsLeft -= std::max(0, std::min(last, MaxColumn) - std::max(first, 1) + 1);
            // Columns 3 to 5 have just cost 3 cells. loadFile sees the negative count and reports
            // a book that is too large instead of this damage.
            if (cellsLeft < 0)
                throw damaged();
            for (int c = std::max(first, 1); c <= last && c <= 16384; ++c) {
                // A width counts unless customWidth is explicitly "0"; a missing customWidth is
                // taken as a custom width.
                if (a.hasAttribute(QLatin1String("width")) && a.value(QLatin1String("customWidth")) != u"0")
                    s.setColumnWidth(
                        c, characterWidth(text::parseNumber(a.value(QLatin1String("width"))).value_or(9.14)));
                if (a.value(QLatin1String("hidden")) == u"1" || a.value(QLatin1String("hidden")) == u"true")
                    s.setColumnHidden(c, true);
            }
        } else if (n == u"row") {
            // A row without its number is the one after the previous row.
            int row = lastRow + 1;
            if (a.hasAttribute(QLatin1String("r"))) {
                bool ok = false;
                row = a.value(QLatin1String("r")).toInt(&ok);
                if (!ok)
                    throw damaged();
            }
            if (row < 1 || row > MaxRow)
                throw damaged();
            // After a row numbered 5, a row without a number becomes 6. The column starts again at
            // 1 for the new row's cells.
            lastRow = nextRow = row;
            nextCol = 1;
            // Only a height marked as custom is taken; one outside 0 to 409 is ignored and the row
            // keeps its default.
            if (a.value(QLatin1String("customHeight")) == u"1" ||
                a.value(QLatin1String("customHeight")) == u"true")
                if (const auto h = text::parseNumber(a.value(QLatin1String("ht"))); h && *h >= 0 && *h <= 409)
                    s.setRowHeight(row, *h);
            if (a.value(QLatin1String("hidden")) == u"1" || a.value(QLatin1String("hidden")) == u"true")
                s.setRowHidden(row, true);
        } else if (n == u"c") {
            // After C2, a cell without a reference becomes D2. A reference that cannot be read
            // falls back to the same place.
            CellRef ref{nextRow, nextCol};
            if (a.hasAttribute(QLatin1String("r")))
                if (const auto p = parseCellName(a.value(QLatin1String("r")).toString()))
                    ref = *p;
            // Checked after both ways of finding the place, because counting on from the last
            // column can also run past the edge.
            if (ref.row < 1 || ref.row > MaxRow || ref.col < 1 || ref.col > MaxColumn)
                throw damaged();
            nextRow = ref.row;
            nextCol = ref.col + 1;
            // Only a cell new to the sheet is charged; a second element for the same place
            // overwrites the first at no cost.
            if (!s.cell(ref.row, ref.col) && --cellsLeft < 0)
                throw EWorkbookError(
                    QStringLiteral("Книга слишком велика: в ней больше ячеек, чем программа читает"));
            const QString type = a.value(QLatin1String("t")).toString();
            // A missing style reads as 0, the first format; a negative one becomes too large and
            // fails the size check below.
            const auto styleId = std::size_t(a.value(QLatin1String("s")).toInt());
            QString formula;
            QString raw;
            QString inline_;
            bool haveValue = false;
            // Reads on to the end of this cell and collects its children, whatever their order.
            // The atEnd test stops the loop when the XML breaks off inside the cell; the error
            // itself is raised after the main loop.
            while (!(r.isEndElement() && r.name() == u"c") && !r.atEnd()) {
                r.readNext();
                if (!r.isStartElement())
                    continue;
                if (r.name() == u"f")
                    formula = r.readElementText();
                else if (r.name() == u"v") {
                    raw = r.readElementText();
                    haveValue = true;
                } else if (r.name() == u"t")
                    inline_ += r.readElementText();
            }
            Cell& c = s.cellForEdit(ref.row, ref.col);
            if (styleId < styles.size())
                c.format = styles[styleId];
            c.formula = formula;
            // The value is a position in the shared strings. A position outside the list is
            // damage: leaving the cell blank would lose its text without notice.
            if (type == u"s") {
                bool ok = false;
                const int i = raw.toInt(&ok);
                if (!ok || i < 0 || i >= strings.size())
                    throw EWorkbookError(QStringLiteral("Повреждена ячейка %1 листа %2")
                                             .arg(cellName(ref.row, ref.col), s.name()));
                c.value = strings[i];
            } else if (type == u"inlineStr")
                c.value = inline_;
            else if (type == u"str" || type == u"e")
                c.value = raw;
            else if (type == u"b")
                c.value = raw == u"1";
            else if (haveValue && !raw.isEmpty()) {
                // Reached for a number or an unknown type, and only with a non-empty value, so a
                // cell that carries just a style or a formula is not taken for damage.
                const auto v = storedNumber(raw);
                if (!v)
                    throw EWorkbookError(QStringLiteral("Повреждена ячейка %1 листа %2")
                                             .arg(cellName(ref.row, ref.col), s.name()));
                c.value = *v;
            }
        } else if (n == u"mergeCell") {
            // Each merge is checked against the earlier ones: their number is kept within what a
            // real sheet has, so that the checks stay quick.
            if (s.merges().size() >= 100000)
                throw damaged();
            // A merge whose range cannot be read is skipped, and the rest of the sheet is still
            // read.
            if (const auto range = parseRange(a.value(QLatin1String("ref")).toString()))
                s.merge(*range);
        } else if (n == u"pageMargins") {
            // Inches in the file; a margin outside what a page has is left as new.
            auto margin = [&a](const char* name, double& cm) {
                // A margin of 0.75 inches becomes 1.905 cm.
                if (const auto inches = text::parseNumber(a.value(QLatin1String(name)));
                    inches && *inches >= 0 && *inches < 20)
                    cm = *inches * 2.54;
            };
            margin("left", s.pageSetup().leftMarginCm);
            margin("right", s.pageSetup().rightMarginCm);
            margin("top", s.pageSetup().topMarginCm);
            margin("bottom", s.pageSetup().bottomMarginCm);
        } else if (n == u"sheetView") {
            // 500 is brought down to 400; a text that is no number reads as 0 and so becomes 10.
            if (a.hasAttribute(QLatin1String("zoomScale")))
                s.view().zoom = std::clamp(a.value(QLatin1String("zoomScale")).toInt(), 10, 400);
        } else if (n == u"pane") {
            // Only in a frozen pane do the split values count rows and columns; in one that is
            // merely split they are distances.
            if (a.value(QLatin1String("state")) == u"frozen" || a.value(QLatin1String("state")) == u"frozenSplit") {
                const int rows = a.value(QLatin1String("ySplit")).toInt(), cols = a.value(QLatin1String("xSplit")).toInt();
                // Holds the first cell outside the frozen part: one frozen row and no frozen
                // column give row 2, column 1.
                if (rows >= 0 && cols >= 0 && rows < 1048576 && cols < 16384)
                    s.view().frozenAt = {rows + 1, cols + 1};
            }
        } else if (n == u"autoFilter") {
            // Only the range is kept; one that cannot be read leaves the sheet without a filter.
            s.autoFilter = parseRange(a.value(QLatin1String("ref")).toString());
        } else if (n == u"pageSetUpPr") {
            fitToPage = a.value(QLatin1String("fitToPage")) == u"1" || a.value(QLatin1String("fitToPage")) == u"true";
        } else if (n == u"pageSetup") {
            s.pageSetup().landscape = a.value(QLatin1String("orientation")) == u"landscape";
            // Without fitToPage the counts mean nothing; a count left out of a fitted page is 1.
            auto pages = [&](const char* name) {
                if (!fitToPage)
                    return 0;
                // An explicit 0 stays 0 and so remains distinct from a missing count, which gives
                // 1.
                return a.hasAttribute(QLatin1String(name)) ? std::clamp(a.value(QLatin1String(name)).toInt(), 0, 32767) : 1;
            };
            s.pageSetup().fitWidth = pages("fitToWidth");
            s.pageSetup().fitHeight = pages("fitToHeight");
            if (a.hasAttribute(QLatin1String("scale")))
                s.pageSetup().zoom = std::clamp(a.value(QLatin1String("scale")).toInt(), 10, 400);
        }
    }
    // Cells read before the break do not save the sheet: the exception discards the book being
    // built in loadFile.
    if (r.hasError())
        throw EWorkbookError(QStringLiteral("Повреждён лист %1 книги: %2").arg(s.name(), r.errorString()));
}

} // namespace

// The steps depend on their order. The background writing must finish before its failure can be
// asked for, and both come before any look at the file, which may still be the older one.
Workbook Workbook::load(const QString& path, const ReadLimits& limits) {
    // A book of this file being written in the background is read as it was saved; one whose
    // writing failed is not read as the older file still there.
    waitForWrite(path);
    if (const std::optional<QString> failure = takeWriteFailure(path))
        throw EWorkbookError(*failure);
    // Comes before the held book is asked for, so a file that has been deleted is reported as not
    // found even if its book is still held.
    if (!QFile::exists(path))
        throw EWorkbookError(QStringLiteral("Файл %1 не найден").arg(path));
    if (std::optional<Workbook> wb = held(path, limits))
        return std::move(*wb);
    return loadFile(path, limits);
}

// Reads the file from disk. The workbook part lists the sheets, the relationships tell which zip
// part holds each one, and the strings and styles are read before the first sheet because its
// cells point into them. Any exception leaves nothing behind, since the book is local until it is
// returned.
Workbook Workbook::loadFile(const QString& path, const ReadLimits& limits) {
    if (!QFile::exists(path))
        throw EWorkbookError(QStringLiteral("Файл %1 не найден").arg(path));
    if (isBinaryXls(path))
        return loadXls(path, limits);
    Zip zip(path, limits.unpackedBytes);
    // One count for the whole book, passed by reference through every sheet, so splitting cells
    // among many sheets does not raise the limit.
    long long cellsLeft = limits.cells;
    if (!zip.open())
        throw EWorkbookError(QStringLiteral("Файл %1 не является книгой .xlsx").arg(path));
    const auto book = zip.part(QStringLiteral("xl/workbook.xml"));
    const auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!book || !rels)
        throw EWorkbookError(QStringLiteral("Файл %1 не является книгой .xlsx").arg(path));

    // From a relationship's Id to the name of its part in the archive.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader r(*rels);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship") {
                QString t = r.attributes().value(QLatin1String("Target")).toString();
                // Targets are relative to the xl folder unless they start with a slash:
                // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
                // "xl/worksheets/sheet1.xml".
                t = t.startsWith(u'/') ? t.mid(1) : QStringLiteral("xl/") + t;
                targets.insert(r.attributes().value(QLatin1String("Id")).toString(), t);
            }
    }
    QStringList strings;
    // A book without shared text may lack this part. The list is then empty, and a cell that still
    // points into it is reported as damaged.
    if (const auto shared = zip.part(QStringLiteral("xl/sharedStrings.xml")))
        strings = readSharedStrings(*shared);
    std::vector<CellFormat> styles;
    if (const auto st = zip.part(QStringLiteral("xl/styles.xml")))
        styles = readStyles(*st);

    Workbook wb;
    int activeTab = 0;
    // Kept until all sheets are read, because an area names its sheet by position and that sheet
    // must exist before the area can be set.
    std::vector<std::pair<int, std::optional<Range>>> printAreas;
    QXmlStreamReader r(*book);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == u"workbookView")
            activeTab = r.attributes().value(QLatin1String("activeTab")).toInt();
        if (r.name() == u"definedName" &&
            r.attributes().value(QLatin1String("name")).compare(QLatin1String("_xlnm.Print_Area"), Qt::CaseInsensitive) == 0) {
            // "Лист1!$A$1:$C$5" of the sheet localSheetId (from 0); one area only.
            const int sheet = r.attributes().value(QLatin1String("localSheetId")).toInt();
            // Reading the text moves the reader off the start element and its attributes, so
            // localSheetId has to be taken first.
            const QString text = r.readElementText();
            // Cutting after the last exclamation mark copes with a sheet name that contains one;
            // the example above leaves "A1:C5".
            const QString cells = text.mid(text.lastIndexOf(u'!') + 1).remove(u'$');
            if (!cells.contains(u','))
                printAreas.emplace_back(sheet, parseRange(cells));
            continue;
        }
        if (r.name() != u"sheet")
            continue;
        const QString name = r.attributes().value(QLatin1String("name")).toString();
        QString id;
        // name() gives the attribute's name without its prefix, so r:id matches whatever prefix
        // the file uses, while sheetId does not.
        for (const auto& attr : r.attributes())
            if (attr.name() == u"id")
                id = attr.value().toString();
        const auto part = zip.part(targets.value(id));
        if (!part)
            throw EWorkbookError(QStringLiteral("В книге %1 нет листа %2").arg(path, name));
        wb.sheets_.push_back(std::make_unique<Sheet>(name));
        wb.indexed_ = false;
        try {
            readSheet(*part, *wb.sheets_.back(), strings, styles, cellsLeft);
        } catch (const EWorkbookError& e) {
            // readSheet knows neither the path nor the limit, so its exception is replaced here
            // when the count ran out; any other damage passes through unchanged.
            if (cellsLeft < 0)
                throw EWorkbookError(
                    QStringLiteral("Книга %1 слишком велика: больше %2 ячеек").arg(path).arg(limits.cells));
            throw;
        }
    }
    // Refusing a book without sheets also gives the clamp of the active sheet below a valid range
    // of at least 1 to 1.
    if (r.hasError() || wb.sheets_.empty())
        throw EWorkbookError(QStringLiteral("Повреждена книга %1").arg(path));
    // An area that could not be read, or that points to no sheet, is dropped without failing the
    // book.
    for (const auto& [sheet, area] : printAreas)
        if (sheet >= 0 && sheet < wb.sheetCount() && area)
            wb.sheets_[std::size_t(sheet)]->printArea = area;
    // The file counts tabs from 0 and active_ from 1: activeTab 2 gives sheet 3, or sheet 2 in a
    // book of two.
    wb.active_ = std::clamp(activeTab + 1, 1, wb.sheetCount());
    for (const auto& sheet : wb.sheets_)
        sheet->keepReadValues();
    return wb;
}

} // namespace workbook
