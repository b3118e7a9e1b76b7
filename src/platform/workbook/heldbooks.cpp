// Books held after their save, so that a script opening the book it or another script wrote a
// moment ago does not unpack and parse the file again.
#include "packedbook.h"

#include "platform/text/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <list>
#include <mutex>
#include <sys/stat.h>

namespace workbook {

namespace {

// Cells held at most, all books together; the oldest book goes first.
constexpr long long kHeldCells = 1'500'000;
// The end of a saved file, where the zip keeps every part's size and checksum: a file written
// again in place, even within the same clock tick and at the same size, shows other bytes there.
constexpr qint64 kTailBytes = 4096;

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0; // ns
    long long changed = 0;  // ns
    QByteArray tail;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    s.changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(std::max<qint64>(0, st.st_size - kTailBytes)))
        return std::nullopt;
    s.tail = f.read(kTailBytes);
    return s;
}

struct Held {
    QString path;
    Stamp stamp;
    PackedBook book;
    long long cells = 0;
    bool opened = false; // what has been opened is what goes first when the store is full
};

// What a sheet keeps besides its cells and lines, as one thing to read back.
struct Setup {
    Sheet::PageSetup page;
    Sheet::View view;
    std::optional<Range> printArea;
    std::optional<Range> autoFilter;
    bool operator==(const Setup& o) const {
        const auto& a = page;
        const auto& b = o.page;
        return a.landscape == b.landscape && a.fitWidth == b.fitWidth && a.fitHeight == b.fitHeight &&
               a.leftMarginCm == b.leftMarginCm && a.rightMarginCm == b.rightMarginCm &&
               a.topMarginCm == b.topMarginCm && a.bottomMarginCm == b.bottomMarginCm && a.zoom == b.zoom &&
               view.zoom == o.view.zoom && view.frozenAt == o.view.frozenAt && printArea == o.printArea &&
               autoFilter == o.autoFilter;
    }
};

Setup setupOf(const Sheet& s) {
    return {s.pageSetup(), s.view(), s.printArea, s.autoFilter};
}

using Line = std::pair<std::optional<double>, bool>; // a column's or row's size and whether hidden

class Store {
public:
    std::mutex lock;
    std::list<Held> books; // newest first
    long long cells = 0;
    // What the writer and reader made of formats, columns, rows and sheet setups met so far: the
    // same few recur in every book of a day, so each is written and read back once.
    std::vector<std::pair<CellFormat, CellFormat>> formats;
    std::map<Line, Line> columns;
    std::map<Line, Line> rows;
    std::vector<std::pair<Setup, Setup>> setups;

    void forget(const QString& path) {
        for (auto it = books.begin(); it != books.end(); ++it)
            if (it->path == path) {
                cells -= it->cells;
                books.erase(it);
                return;
            }
    }
};

Store& store() {
    static Store s;
    return s;
}

// Texts that go through the writer and the reader unchanged: no control characters (escaped by
// the writer, or turned into spaces in attributes), no "_xHHHH_"-like escapes, no lone halves of
// a surrogate pair.
bool plainText(const QString& s, bool attribute = false) {
    if (s.contains(QLatin1String("_x")))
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

// A number as the writer puts it into the file ("%.16G") and the reader takes it.
std::optional<double> writtenNumber(double v) {
    // A whole number of up to 15 digits is written with all of them and reads back as itself.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return v;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16G", v);
    for (char* p = buffer; *p; ++p)
        if (*p == ',')
            *p = '.';
    return text::parseNumber(QString::fromLatin1(buffer));
}

Line columnLine(const Sheet& s, int col) {
    return {s.columnWidth(col), s.columnHidden(col)};
}
Line rowLine(const Sheet& s, int row) {
    return {s.rowHeight(row), s.rowHidden(row)};
}

std::set<int> columnsSet(const Sheet& s) {
    std::set<int> cols = s.hiddenColumns();
    for (const auto& [col, w] : s.columnWidths())
        cols.insert(col);
    return cols;
}
std::set<int> rowsSet(const Sheet& s) {
    std::set<int> rows = s.hiddenRows();
    for (const auto& [row, h] : s.rowHeights())
        rows.insert(row);
    return rows;
}

} // namespace

bool Workbook::toReadBack() {
    Store& st = store(); // locked by the caller
    const CellFormat plain;
    std::vector<CellFormat> newFormats;
    std::vector<Line> newColumns, newRows;
    std::vector<Setup> newSetups;
    auto knownFormat = [&](const CellFormat& f) {
        for (const auto& [from, to] : st.formats)
            if (from == f)
                return true;
        return std::find(newFormats.begin(), newFormats.end(), f) != newFormats.end();
    };
    // What has not been read back yet, met in this book.
    for (const auto& s : sheets_) {
        if (!plainText(s->name(), true))
            return false;
        const CellFormat* last = nullptr;
        auto meet = [&](const CellFormat& f) {
            if (last && *last == f)
                return true;
            last = &f;
            if (knownFormat(f))
                return true;
            if (!plainText(f.font.name, true) || !plainText(f.numberFormat, true))
                return false;
            newFormats.push_back(f);
            return true;
        };
        if (!meet(plain))
            return false;
        for (const auto& [ref, c] : s->cells())
            if (!meet(c.format))
                return false;
        for (int col : columnsSet(*s)) {
            const Line l = columnLine(*s, col);
            if (l.first && !std::isfinite(*l.first))
                return false;
            if (!st.columns.contains(l) &&
                std::find(newColumns.begin(), newColumns.end(), l) == newColumns.end())
                newColumns.push_back(l);
        }
        for (int row : rowsSet(*s)) {
            const Line l = rowLine(*s, row);
            if (l.first && !std::isfinite(*l.first))
                return false;
            if (!st.rows.contains(l) && std::find(newRows.begin(), newRows.end(), l) == newRows.end())
                newRows.push_back(l);
        }
        const Setup setup = setupOf(*s);
        if (std::none_of(st.setups.begin(), st.setups.end(),
                         [&](const auto& k) { return k.first == setup; }) &&
            std::find(newSetups.begin(), newSetups.end(), setup) == newSetups.end())
            newSetups.push_back(setup);
    }
    if (newColumns.size() > 16000 || newRows.size() > 100000)
        return false;
    // The new ones written into a small book and read back: the writer and the reader themselves
    // say what becomes of them.
    if (!newFormats.empty() || !newColumns.empty() || !newRows.empty() || !newSetups.empty()) {
        Workbook probe;
        Sheet& first = probe.addSheet(QStringLiteral("P1"));
        for (std::size_t i = 0; i < newFormats.size(); ++i)
            first.cellForEdit(int(i) + 1, 1).format = newFormats[i];
        for (std::size_t i = 0; i < newColumns.size(); ++i) {
            if (newColumns[i].first)
                first.setColumnWidth(int(i) + 1, *newColumns[i].first);
            first.setColumnHidden(int(i) + 1, newColumns[i].second);
        }
        for (std::size_t i = 0; i < newRows.size(); ++i) {
            if (newRows[i].first)
                first.setRowHeight(int(i) + 1, *newRows[i].first);
            first.setRowHidden(int(i) + 1, newRows[i].second);
        }
        for (std::size_t i = 0; i < newSetups.size(); ++i) {
            Sheet& s = probe.addSheet(QStringLiteral("P%1").arg(i + 2));
            s.pageSetup() = newSetups[i].page;
            s.view() = newSetups[i].view;
            s.printArea = newSetups[i].printArea;
            s.autoFilter = newSetups[i].autoFilter;
        }
        try {
            const QTemporaryDir dir;
            if (!dir.isValid())
                return false;
            const QString file = dir.filePath(QStringLiteral("probe.xlsx"));
            probe.write(file);
            const Workbook back = loadFile(file, {});
            if (back.sheetCount() != probe.sheetCount())
                return false;
            const Sheet& b = back.sheet(1);
            for (std::size_t i = 0; i < newFormats.size(); ++i) {
                const Cell* c = b.cell(int(i) + 1, 1);
                if (!c)
                    return false;
                st.formats.emplace_back(newFormats[i], c->format);
            }
            for (std::size_t i = 0; i < newColumns.size(); ++i)
                st.columns.emplace(newColumns[i], columnLine(b, int(i) + 1));
            for (std::size_t i = 0; i < newRows.size(); ++i)
                st.rows.emplace(newRows[i], rowLine(b, int(i) + 1));
            for (std::size_t i = 0; i < newSetups.size(); ++i)
                st.setups.emplace_back(newSetups[i], setupOf(back.sheet(int(i) + 2)));
        } catch (const EWorkbookError&) {
            return false;
        }
    }
    auto formatOf = [&](const CellFormat& f) -> const CellFormat& {
        for (const auto& [from, to] : st.formats)
            if (from == f)
                return to;
        return plain; // not reached: every format was met above
    };

    // Converted in place: the cells first, then the blank cells under merges that the file gains.
    for (auto& sp : sheets_) {
        Sheet& s = *sp;
        s.filters.clear(); // the reader takes the filter's range, not its conditions
        s.pictures.clear();
        for (const Range& m : s.merges()) {
            const long long area =
                (long long)(m.last.row - m.first.row + 1) * (long long)(m.last.col - m.first.col + 1);
            if (area > 100000)
                return false;
        }
        std::optional<CellFormat> lastFrom; // the last format met as the book had it
        const CellFormat* lastTo = nullptr;
        for (auto& [ref, c] : s.cells_) {
            if (!lastFrom || !(*lastFrom == c.format)) {
                lastFrom = c.format;
                lastTo = &formatOf(c.format);
            }
            c.format = *lastTo;
            const QMetaType::Type type = QMetaType::Type(c.value.typeId());
            if (!c.formula.isEmpty()) {
                if (!plainText(c.formula))
                    return false;
                if (type == QMetaType::Double) {
                    const auto v = writtenNumber(c.value.toDouble());
                    if (!v)
                        return false;
                    c.value = *v;
                } else {
                    const QString v = c.value.toString();
                    if (!plainText(v))
                        return false;
                    c.value = v;
                }
            } else if (type == QMetaType::Double) {
                const auto v = writtenNumber(c.value.toDouble());
                if (!v)
                    return false;
                c.value = *v;
            } else if (type == QMetaType::Bool) {
                c.value = c.value.toBool();
            } else if (c.value.isValid() && !c.value.toString().isEmpty()) {
                const QString v = c.value.toString();
                if (!plainText(v))
                    return false;
                if (type != QMetaType::QString)
                    c.value = v;
            } else
                c.value = QVariant();
        }
        // A merge is written as blank cells of the top-left cell's format, then the cells over it.
        for (const Range& m : s.merges()) {
            const Cell* c = s.cell(m.first.row, m.first.col); // its format already read back
            const CellFormat f = c ? c->format : formatOf(plain);
            for (int row = m.first.row; row <= m.last.row; ++row)
                for (int col = m.first.col; col <= m.last.col; ++col)
                    if (const auto [at, made] = s.cells_.try_emplace(CellRef{row, col}); made)
                        at->second.format = f;
        }
        const std::set<int> cols = columnsSet(s);
        std::vector<Line> colLines;
        for (int col : cols)
            colLines.push_back(columnLine(s, col));
        s.widths_.clear();
        s.hidden_.clear();
        std::size_t k = 0;
        for (int col : cols) {
            const Line& l = st.columns.at(colLines[k++]);
            if (l.first)
                s.widths_[col] = *l.first;
            if (l.second)
                s.hidden_.insert(col);
        }
        const std::set<int> rows = rowsSet(s);
        std::vector<Line> rowLines;
        for (int row : rows)
            rowLines.push_back(rowLine(s, row));
        s.heights_.clear();
        s.hiddenRows_.clear();
        k = 0;
        for (int row : rows) {
            const Line& l = st.rows.at(rowLines[k++]);
            if (l.first)
                s.heights_[row] = *l.first;
            if (l.second)
                s.hiddenRows_.insert(row);
        }
        const Setup setup = setupOf(s);
        for (const auto& [key, back] : st.setups)
            if (key == setup) {
                s.page_ = back.page;
                s.view_ = back.view;
                s.printArea = back.printArea;
                s.autoFilter = back.autoFilter;
                break;
            }
    }
    active_ = std::clamp(active_, 1, std::max(1, sheetCount()));
    return true;
}

void Workbook::hold(const QString& path, const Workbook& saved) {
    holdLater(path, pack(saved))();
}

namespace {

// The longest text the library writes into a cell, in characters; a QString of at most this many
// UTF-16 units has no more characters than that.
constexpr qsizetype kMaxCellText = 32767;
// Formulas longer than this are written with the book laid out, as their text is passed on whole.
constexpr qsizetype kMaxLaterFormula = 8192;

bool inSheet(const CellRef& at) {
    return at.row >= 1 && at.row <= MaxRow && at.col >= 1 && at.col <= MaxColumn;
}

// What the library could refuse of a cell, when its writing waits for the writer's thread.
bool writableLater(const CellRef& at, const Cell& c) {
    if (!inSheet(at))
        return false;
    const int type = c.value.typeId();
    const bool text = type == QMetaType::QString;
    if (text && static_cast<const QString*>(c.value.constData())->size() > kMaxCellText)
        return false;
    if (!c.formula.isEmpty() && c.formula.size() > kMaxLaterFormula)
        return false;
    return text || type == QMetaType::Double || type == QMetaType::Bool || !c.value.isValid();
}

long long cellsOf(const std::vector<std::unique_ptr<Sheet>>& sheets) {
    long long cells = 0;
    for (const auto& s : sheets)
        cells += (long long)s->cells().size();
    return cells;
}

bool mergesWritableLater(const std::vector<Range>& merges) {
    if (merges.size() > 256)
        return false; // seen apart only pair by pair
    for (std::size_t i = 0; i < merges.size(); ++i) {
        const Range& m = merges[i];
        if (!inSheet(m.first) || !inSheet(m.last) || m.first.row > m.last.row || m.first.col > m.last.col ||
            m.first == m.last)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const Range& o = merges[j];
            if (m.first.row <= o.last.row && o.first.row <= m.last.row && m.first.col <= o.last.col &&
                o.first.col <= m.last.col)
                return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<PackedBook> Workbook::pack(const Workbook& saved, FormulaCells* formulas) {
    const long long cells = cellsOf(saved.sheets_);
    if (cells > kHeldCells / 4)
        return nullptr;
    auto packedBook = std::make_shared<PackedBook>();
    PackedBook& packed = *packedBook;
    packed.active = saved.active_;
    packed.cellCount = cells;
    bool later = true;
    for (const auto& from : saved.sheets_) {
        Sheet shell(from->name_);
        shell.merges_ = from->merges_;
        shell.widths_ = from->widths_;
        shell.hidden_ = from->hidden_;
        shell.heights_ = from->heights_;
        shell.hiddenRows_ = from->hiddenRows_;
        shell.page_ = from->page_;
        shell.view_ = from->view_;
        shell.printArea = from->printArea;
        shell.autoFilter = from->autoFilter;
        shell.filters = from->filters;
        shell.pictures = from->pictures;
        packed.sheets.push_back(std::move(shell));
        later = later && mergesWritableLater(from->merges_);
        std::vector<PackedCell>& out = packed.cells.emplace_back();
        out.reserve(from->cells_.size());
        if (formulas)
            formulas->emplace_back();
        std::uint32_t last = 0;
        for (const auto& [ref, c] : from->cells_) {
            if (packed.formats.empty() || !(packed.formats[last] == c.format)) {
                const auto at = std::find(packed.formats.begin(), packed.formats.end(), c.format);
                last = std::uint32_t(at - packed.formats.begin());
                if (at == packed.formats.end())
                    packed.formats.push_back(c.format);
            }
            if (formulas && !c.formula.isEmpty())
                formulas->back().emplace_back(out.size(), &c);
            else
                later = later && writableLater(ref, c);
            out.push_back({ref, last, c.value, c.formula});
        }
    }
    packed.cellsWritableLater = later;
    return packedBook;
}

std::shared_ptr<PackedBook> Workbook::recalculateAndPack() {
    if (cellsOf(sheets_) > kHeldCells / 4) {
        recalculate();
        return nullptr;
    }
    // Every formula is worked out again, as recalculate does: after the count of edits moves on,
    // each formula cell is stale, and the packing meets them all in the sheet's order.
    for (auto& s : sheets_)
        s->edited();
    FormulaCells formulas;
    std::shared_ptr<PackedBook> packed = pack(*this, &formulas);
    bool later = packed->cellsWritableLater;
    std::vector<CellRef> stale;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        stale.clear();
        for (const auto& [at, c] : formulas[i])
            stale.push_back(packed->cells[i][at].ref);
        sheets_[i]->calculateListed(stale);
        for (const auto& [at, c] : formulas[i]) {
            PackedCell& p = packed->cells[i][at];
            p.value = c->value;
            later = later && writableLater(p.ref, *c);
        }
    }
    packed->cellsWritableLater = later;
    return packed;
}

std::function<void()> Workbook::holdLater(const QString& path, std::shared_ptr<PackedBook> packedBook) {
    const QString key = QFileInfo(path).absoluteFilePath();
    if (!packedBook) {
        // Too large to hold: what was held of the file before is let go once it is written.
        return [key] {
            Store& st = store();
            const std::lock_guard guard(st.lock);
            st.forget(key);
        };
    }
    const long long cells = packedBook->cellCount;
    return [key, path, cells, packedBook] {
        Store& st = store();
        const std::lock_guard guard(st.lock);
        st.forget(key);
        std::optional<Stamp> stamp = stampOf(path);
        if (!stamp)
            return;
        // Room made by letting go of books opened since their save, then of the oldest.
        for (auto it = st.books.end(); st.cells + cells > kHeldCells && it != st.books.begin();) {
            --it;
            if (it->opened) {
                st.cells -= it->cells;
                it = st.books.erase(it);
            }
        }
        while (!st.books.empty() && st.cells + cells > kHeldCells) {
            st.cells -= st.books.back().cells;
            st.books.pop_back();
        }
        st.books.push_front({key, std::move(*stamp), std::move(*packedBook), cells});
        st.cells += cells;
    };
}

std::optional<Workbook> Workbook::held(const QString& path, const ReadLimits& limits) {
    const QString key = QFileInfo(path).absoluteFilePath();
    Store& st = store();
    const std::lock_guard guard(st.lock);
    auto h = std::find_if(st.books.begin(), st.books.end(), [&](const Held& x) { return x.path == key; });
    if (h == st.books.end())
        return std::nullopt;
    const std::optional<Stamp> now = stampOf(path);
    if (!now || !(*now == h->stamp)) {
        st.forget(key);
        return std::nullopt;
    }
    // Within what the file itself would be read under: a smaller limit reads the file.
    long long columns = 0;
    for (const Sheet& s : h->book.sheets)
        columns += (long long)s.columnWidths().size() + (long long)s.hiddenColumns().size();
    if (h->cells + columns > limits.cells || (h->cells + columns) * 256 > limits.unpackedBytes)
        return std::nullopt;
    Workbook saved;
    saved.active_ = h->book.active;
    for (std::size_t i = 0; i < h->book.sheets.size(); ++i) {
        auto& s = saved.sheets_.emplace_back(std::make_unique<Sheet>(h->book.sheets[i]));
        for (const PackedCell& c : h->book.cells[i])
            s->cells_.emplace_hint(s->cells_.end(), c.ref,
                                   Cell{c.value, c.formula, h->book.formats[c.format]});
    }
    h->opened = true;
    // As the file reads back; made only now, as most saved books are never opened again.
    bool readBack = false;
    try {
        readBack = saved.toReadBack();
    } catch (const std::exception&) {
    }
    if (!readBack) {
        st.forget(key);
        return std::nullopt;
    }
    return saved;
}

void Workbook::forgetHeldBooks() {
    Store& st = store();
    const std::lock_guard guard(st.lock);
    st.books.clear();
    st.cells = 0;
}

} // namespace workbook
