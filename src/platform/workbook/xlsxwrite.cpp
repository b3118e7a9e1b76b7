// Writing .xlsx through libxlsxwriter.
#include "packedbook.h"

#include "platform/text/text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <xlsxwriter.h>

namespace workbook {

namespace {

uint8_t borderStyle(Border b) {
    switch (b) {
    case Border::Thin:
        return LXW_BORDER_THIN;
    case Border::Medium:
        return LXW_BORDER_MEDIUM;
    case Border::Thick:
        return LXW_BORDER_THICK;
    case Border::None:
        break;
    }
    return LXW_BORDER_NONE;
}

class Formats {
public:
    explicit Formats(lxw_workbook* book) : book_(book) {}
    lxw_format* get(const CellFormat& f) {
        for (const auto& [known, format] : known_)
            if (known == f)
                return format;
        lxw_format* x = workbook_add_format(book_);
        const QByteArray font = f.font.name.toUtf8();
        format_set_font_name(x, font.constData());
        format_set_font_size(x, f.font.size);
        if (f.font.bold)
            format_set_bold(x);
        if (f.font.italic)
            format_set_italic(x);
        if (f.font.colour >= 0)
            format_set_font_color(x, lxw_color_t(f.font.colour));
        const bool singleSides =
            std::any_of(f.edges.begin(), f.edges.end(), [&](Border b) { return b > f.border; });
        if (singleSides) {
            format_set_left(x, borderStyle(f.side(Edge::Left)));
            format_set_top(x, borderStyle(f.side(Edge::Top)));
            format_set_right(x, borderStyle(f.side(Edge::Right)));
            format_set_bottom(x, borderStyle(f.side(Edge::Bottom)));
        } else if (f.border != Border::None)
            format_set_border(x, borderStyle(f.border));
        switch (f.hAlign) {
        case HAlign::Left:
            format_set_align(x, LXW_ALIGN_LEFT);
            break;
        case HAlign::Center:
            format_set_align(x, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(x, LXW_ALIGN_RIGHT);
            break;
        case HAlign::General:
            break;
        }
        if (f.vAlign == VAlign::Center)
            format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        else if (f.vAlign == VAlign::Top)
            format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        if (f.wrap)
            format_set_text_wrap(x);
        if (f.rotation == CellFormat::VerticalText)
            format_set_rotation(x, 270); // the library's code for stacked letters
        else if (f.rotation != 0)
            format_set_rotation(x, int16_t(std::clamp(f.rotation, -90, 90)));
        if (!f.numberFormat.isEmpty()) {
            const QByteArray nf = f.numberFormat.toUtf8();
            format_set_num_format(x, nf.constData());
        }
        if (f.fillColour >= 0) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, lxw_color_t(f.fillColour));
        }
        known_.emplace_back(f, x);
        return x;
    }

private:
    lxw_workbook* book_;
    std::vector<std::pair<CellFormat, lxw_format*>> known_;
};

// The library's failures as the user reads them.
QString libraryErrorText(lxw_error e) {
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("не хватает памяти");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("файл не создаётся (нет доступа к папке или нет места на диске)");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("не удалось записать или прочитать временный файл (нет места на диске?)");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
        return QStringLiteral("не удалось упаковать книгу (нет места на диске?)");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        return QStringLiteral("имя листа длиннее 31 знака");
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        return QStringLiteral("в имени листа недопустимый знак");
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        return QStringLiteral("имя листа начинается или кончается апострофом");
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("два листа с одним именем");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("текст ячейки длиннее 32767 знаков");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("ячейка за пределами листа");
    default:
        return QString::fromUtf8(lxw_strerror(e));
    }
}

void check(lxw_error e, const QString& path) {
    if (e != LXW_NO_ERROR)
        throw EWorkbookError(QStringLiteral("Не удалось записать книгу %1: %2").arg(path, libraryErrorText(e)));
}

// A save killed half way (the file size limit, a power cut) leaves its hidden temporary file
// beside the book; the next save of the same book removes such leftovers. One younger than a
// minute may belong to a save still running in another program and stays.
// The times are read as milliseconds since the epoch, not as local times: this runs on the
// background writer's thread too, and a local time would have the C library look at the time zone
// there while the program's thread does the same.
void removeLeftoverTemporaries(const QFileInfo& book, qint64 savedAtMs) {
    const QDir dir = book.absoluteDir();
    const QString prefix = QStringLiteral(".%1.").arg(book.fileName());
    const qint64 beforeMs = savedAtMs - 60'000;
    const QFileInfoList found =
        dir.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : found) {
        if (f.fileName().size() != prefix.size() + 6)
            continue;
        const QString file = f.absoluteFilePath();
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            continue;
        const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (modifiedMs < beforeMs)
            QFile::remove(file);
    }
}

// Pixels of a column and a row as the spreadsheet lays them out (its default font).

lxw_filter_rule filterRule(const QString& criteria, QByteArray& keep) {
    lxw_filter_rule rule{};
    static const std::pair<const char*, uint8_t> ops[] = {
        {"<>", LXW_FILTER_CRITERIA_NOT_EQUAL_TO}, {">=", LXW_FILTER_CRITERIA_GREATER_THAN_OR_EQUAL_TO},
        {"<=", LXW_FILTER_CRITERIA_LESS_THAN_OR_EQUAL_TO}, {"=", LXW_FILTER_CRITERIA_EQUAL_TO},
        {">", LXW_FILTER_CRITERIA_GREATER_THAN}, {"<", LXW_FILTER_CRITERIA_LESS_THAN}};
    QString value = criteria;
    rule.criteria = LXW_FILTER_CRITERIA_EQUAL_TO;
    for (const auto& [op, c] : ops)
        if (criteria.startsWith(QLatin1String(op))) {
            rule.criteria = c;
            value = criteria.mid(int(qstrlen(op)));
            break;
        }
    bool number = false;
    const double v = value.toDouble(&number);
    if (number)
        rule.value = v;
    keep = value.toUtf8();
    if (!number)
        rule.value_string = keep.data();
    return rule;
}

// One cell's value or formula with its computed value.
void writeCell(lxw_worksheet* ws, CellRef ref, const QVariant& value, const QString& formula, lxw_format* fmt,
               const QString& path) {
    const auto row = lxw_row_t(ref.row - 1);
    const auto col = lxw_col_t(ref.col - 1);
    if (!formula.isEmpty()) {
        const QByteArray f = ("=" + formula).toUtf8();
        if (value.typeId() == QMetaType::Double)
            check(worksheet_write_formula_num(ws, row, col, f.constData(), fmt, value.toDouble()), path);
        else {
            const QByteArray v = value.toString().toUtf8();
            check(worksheet_write_formula_str(ws, row, col, f.constData(), fmt, v.constData()), path);
        }
    } else if (value.typeId() == QMetaType::Double)
        check(worksheet_write_number(ws, row, col, value.toDouble(), fmt), path);
    else if (value.typeId() == QMetaType::Bool)
        check(worksheet_write_boolean(ws, row, col, value.toBool(), fmt), path);
    else if (value.isValid() && !value.toString().isEmpty()) {
        const QByteArray v = value.toString().toUtf8();
        check(worksheet_write_string(ws, row, col, v.constData(), fmt), path);
    } else
        check(worksheet_write_blank(ws, row, col, fmt), path);
}

void writeMerge(lxw_worksheet* ws, const Range& m, lxw_format* fmt, const QString& path) {
    check(worksheet_merge_range(ws, lxw_row_t(m.first.row - 1), lxw_col_t(m.first.col - 1),
                                lxw_row_t(m.last.row - 1), lxw_col_t(m.last.col - 1), "", fmt),
          path);
}

// Frozen panes, zoom, print area, filter and pictures of a sheet.
void writeSheetExtras(lxw_worksheet* ws, const Sheet& s, const QString& path) {
    const Sheet::View& view = s.view();
    if (view.zoom != 100)
        worksheet_set_zoom(ws, uint16_t(std::clamp(view.zoom, 10, 400)));
    if (view.frozenAt.row > 1 || view.frozenAt.col > 1)
        worksheet_freeze_panes(ws, lxw_row_t(view.frozenAt.row - 1), lxw_col_t(view.frozenAt.col - 1));
    if (const auto& a = s.printArea)
        check(worksheet_print_area(ws, lxw_row_t(a->first.row - 1), lxw_col_t(a->first.col - 1),
                                   lxw_row_t(a->last.row - 1), lxw_col_t(a->last.col - 1)),
              path);
    if (const auto& f = s.autoFilter) {
        check(worksheet_autofilter(ws, lxw_row_t(f->first.row - 1), lxw_col_t(f->first.col - 1),
                                   lxw_row_t(f->last.row - 1), lxw_col_t(f->last.col - 1)),
              path);
        for (const Sheet::Filter& rule : s.filters) {
            QByteArray keep1, keep2;
            lxw_filter_rule first = filterRule(rule.criteria1, keep1);
            if (rule.criteria2.isEmpty()) {
                check(worksheet_filter_column(ws, lxw_col_t(rule.column - 1), &first), path);
            } else {
                lxw_filter_rule second = filterRule(rule.criteria2, keep2);
                check(worksheet_filter_column2(ws, lxw_col_t(rule.column - 1), &first, &second,
                                               rule.orOperator ? LXW_FILTER_OR : LXW_FILTER_AND),
                      path);
            }
        }
    }
    for (const Sheet::Picture& p : s.pictures) {
        // Its place in points becomes a cell and an offset in pixels from it.
        int left = int(p.left * 4 / 3 + 0.5), top = int(p.top * 4 / 3 + 0.5);
        int col = 1, row = 1;
        while (col < 16384 && left >= s.columnPixels(col) && s.columnPixels(col) > 0)
            left -= s.columnPixels(col++);
        while (row < 1048576 && top >= s.rowPixels(row) && s.rowPixels(row) > 0)
            top -= s.rowPixels(row++);
        lxw_image_options opt{};
        opt.x_offset = left;
        opt.y_offset = top;
        if (p.pixelWidth > 0 && p.pixelHeight > 0) {
            opt.x_scale = p.width * 4 / 3 / p.pixelWidth;
            opt.y_scale = p.height * 4 / 3 / p.pixelHeight;
        }
        check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(row - 1), lxw_col_t(col - 1),
                                                reinterpret_cast<const unsigned char*>(p.data.constData()),
                                                size_t(p.data.size()), &opt),
              path);
    }
}

} // namespace

// The library's book with everything in it, and the temporary file beside the book's place that
// its file is written to and then renamed over the place, so that a failure half way never leaves
// a truncated workbook where the old one was.
class Workbook::FileWrite {
public:
    QString path;
    QByteArray file, temporaryName;
    qint64 savedAtMs = 0; // when the save was asked for
    lxw_workbook* book = nullptr;
    std::vector<lxw_worksheet*> sheets;
    // The merges and cells still to be handed to the library, sheet by sheet.
    std::shared_ptr<const PackedBook> cellsLater;
    bool written = false;
    ~FileWrite() {
        // Abandoned before its end: the library's temporary parts freed, the temporary file gone.
        if (book)
            lxw_workbook_free(book);
        if (!written && !temporaryName.isEmpty())
            QFile::remove(QFile::decodeName(temporaryName));
    }
};

void Workbook::save(const QString& path) {
    recalculate();
    waitForWrite(path); // a book of this file saved before in the background is not written over it later
    write(path);
    hold(path, *this);
}

void Workbook::write(const QString& path) {
    finishWrite(*layOut(path));
}

std::shared_ptr<Workbook::FileWrite> Workbook::layOut(const QString& path,
                                                      std::shared_ptr<const PackedBook> cellsLater) const {
    auto w = std::make_shared<FileWrite>();
    w->cellsLater = std::move(cellsLater);
    w->path = path;
    w->savedAtMs = QDateTime::currentMSecsSinceEpoch();
    w->file = QFile::encodeName(path);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw EWorkbookError(
            QStringLiteral("Не удалось записать книгу %1: нет папки %2").arg(path, info.absolutePath()));
    {
        QTemporaryFile temporary(
            info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
        if (!temporary.open())
            throw EWorkbookError(
                QStringLiteral("Не удалось записать книгу %1: %2").arg(path, temporary.errorString()));
        temporary.setAutoRemove(false); // the FileWrite removes it unless it is renamed
        w->temporaryName = QFile::encodeName(temporary.fileName());
    }
    w->book = workbook_new(w->temporaryName.constData());
    if (!w->book)
        throw EWorkbookError(QStringLiteral("Не удалось создать книгу %1").arg(path));
    lxw_workbook* const book = w->book;
    Formats formats(book);
    const CellFormat plain;
    for (int i = 1; i <= sheetCount(); ++i) {
        const Sheet& s = sheet(i);
        const QByteArray name = s.name().toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(book, name.constData());
        if (!ws)
            throw EWorkbookError(QStringLiteral("Недопустимое имя листа: %1").arg(s.name()));
        w->sheets.push_back(ws);
        if (!w->cellsLater) {
            for (const Range& m : s.merges()) {
                const Cell* c = s.cell(m.first.row, m.first.col);
                writeMerge(ws, m, formats.get(c ? c->format : plain), path);
            }
            for (const auto& [ref, c] : s.cells())
                writeCell(ws, ref, c.value, c.formula, formats.get(c.format), path);
        }
        std::set<int> cols = s.hiddenColumns();
        for (const auto& [col, w] : s.columnWidths())
            cols.insert(col);
        for (int col : cols) {
            lxw_row_col_options opt{};
            opt.hidden = s.columnHidden(col) ? 1 : 0;
            const double width = s.columnWidth(col).value_or(LXW_DEF_COL_WIDTH);
            check(worksheet_set_column_opt(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), width, nullptr, &opt),
                  path);
        }
        std::set<int> rows = s.hiddenRows();
        for (const auto& [row, h] : s.rowHeights())
            rows.insert(row);
        for (int row : rows) {
            lxw_row_col_options opt{};
            opt.hidden = s.rowHidden(row) ? 1 : 0;
            const double height = s.rowHeight(row).value_or(LXW_DEF_ROW_HEIGHT);
            check(worksheet_set_row_opt(ws, lxw_row_t(row - 1), height, nullptr, &opt), path);
        }
        const Sheet::PageSetup& page = s.pageSetup();
        if (page.zoom != 100)
            worksheet_set_print_scale(ws, uint16_t(page.zoom));
        if (page.landscape)
            worksheet_set_landscape(ws);
        if (page.fitWidth > 0 || page.fitHeight > 0)
            worksheet_fit_to_pages(ws, uint16_t(page.fitWidth), uint16_t(page.fitHeight));
        worksheet_set_margins(ws, page.leftMarginCm / 2.54, page.rightMarginCm / 2.54,
                              page.topMarginCm / 2.54, page.bottomMarginCm / 2.54);
        writeSheetExtras(ws, s, path);
        if (i == activeSheet())
            worksheet_activate(ws);
    }
    return w;
}

void Workbook::finishWrite(FileWrite& w) {
    const QString& path = w.path;
    // Looking through the folder is left to the writer's thread as well; the book's own temporary
    // file, made a moment ago, is too young to be taken for a leftover.
    removeLeftoverTemporaries(QFileInfo(path), w.savedAtMs);
    if (w.cellsLater) {
        // As layOut would have written them: merges and then cells sheet by sheet, each format made
        // where it is first met, so that the file is the same.
        const PackedBook& packed = *w.cellsLater;
        Formats formats(w.book);
        std::vector<lxw_format*> byNumber(packed.formats.size(), nullptr);
        auto formatNumber = [&](std::uint32_t n) {
            if (!byNumber[n])
                byNumber[n] = formats.get(packed.formats[n]);
            return byNumber[n];
        };
        const CellFormat plain;
        for (std::size_t i = 0; i < w.sheets.size(); ++i) {
            lxw_worksheet* ws = w.sheets[i];
            const std::vector<PackedCell>& cells = packed.cells[i];
            for (const Range& m : packed.sheets[i].merges()) {
                const auto c =
                    std::lower_bound(cells.begin(), cells.end(), m.first,
                                     [](const PackedCell& x, const CellRef& at) { return x.ref < at; });
                writeMerge(ws, m,
                           c != cells.end() && c->ref == m.first ? formatNumber(c->format)
                                                                 : formats.get(plain),
                           path);
            }
            for (const PackedCell& c : cells)
                writeCell(ws, c.ref, c.value, c.formula, formatNumber(c.format), path);
        }
        w.cellsLater.reset();
    }
    lxw_workbook* book = w.book;
    w.book = nullptr; // workbook_close frees it whatever happens
    lxw_error closed;
    {
        // The library stamps each book's properties through the C library's one gmtime buffer:
        // books are closed one at a time, in the background writer and here alike.
        static std::mutex closing;
        const std::lock_guard guard(closing);
        closed = workbook_close(book);
    }
    check(closed, path);
    const bool existed = QFileInfo::exists(path);
    const QFile::Permissions before = existed ? QFile::permissions(path) : QFile::Permissions();
    if (::rename(w.temporaryName.constData(), w.file.constData()) != 0)
        throw EWorkbookError(QStringLiteral("Не удалось записать книгу %1: %2")
                                 .arg(path, text::systemErrorText(errno)));
    w.written = true;
    // The book keeps the permissions it had (a new one those of a plain new file), not the private
    // ones of a temporary file.
    QFile::setPermissions(
        path, existed ? before : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace workbook
