// Reading the old binary .xls workbooks (a firm's act.xls, stock lists, job workbooks written by
// earlier installations) through libfreexl: sheet names and cell values; formats stay as new.
#include "workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace workbook {

namespace {

class XlsFile {
public:
    explicit XlsFile(const QString& path) {
        status_ = freexl_open(QFile::encodeName(path).constData(), &handle_);
    }
    ~XlsFile() {
        // freexl wants its handle closed even after a failed open.
        if (handle_)
            freexl_close(handle_);
    }
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;
    bool open() const { return status_ == FREEXL_OK && handle_; }
    const void* handle() const { return handle_; }

private:
    const void* handle_ = nullptr;
    int status_ = FREEXL_OK;
};

// Days since 30.12.1899, as a spreadsheet keeps dates.
double serialOf(const QDateTime& t) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return double(base.msecsTo(t)) / 86400000.0;
}

} // namespace

bool Workbook::isBinaryXls(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return f.read(8) == signature;
}

Workbook Workbook::loadXls(const QString& path, const ReadLimits& limits) {
    if (QFileInfo(path).size() > limits.unpackedBytes)
        throw EWorkbookError(QStringLiteral("Книга %1 слишком велика: больше %2 МБ")
                                 .arg(path)
                                 .arg(limits.unpackedBytes / (1024 * 1024)));
    XlsFile xls(path);
    if (!xls.open())
        throw EWorkbookError(QStringLiteral("Файл %1 не является книгой Excel или повреждён").arg(path));
    const void* h = xls.handle();
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw EWorkbookError(QStringLiteral("Книга %1 защищена паролем").arg(path));
    unsigned int sheetCount = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        throw EWorkbookError(QStringLiteral("Повреждена книга %1").arg(path));

    Workbook wb;
    long long cellsLeft = limits.cells;
    for (unsigned short i = 0; i < sheetCount; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, i, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(h, i) != FREEXL_OK)
            throw EWorkbookError(QStringLiteral("Повреждена книга %1").arg(path));
        Sheet& s = wb.addSheet(name ? QString::fromUtf8(name) : QString());
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
            throw EWorkbookError(QStringLiteral("Повреждён лист %1 книги %2").arg(s.name(), path));
        // The old format has at most 65536 rows of 256 columns.
        if (rows > 65536 || cols > 256)
            throw EWorkbookError(QStringLiteral("Повреждён лист %1 книги %2").arg(s.name(), path));
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                    throw EWorkbookError(QStringLiteral("Повреждена ячейка %1 листа %2 книги %3")
                                             .arg(cellName(int(r) + 1, c + 1), s.name(), path));
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                if (--cellsLeft < 0)
                    throw EWorkbookError(QStringLiteral("Книга %1 слишком велика: больше %2 ячеек")
                                             .arg(path)
                                             .arg(limits.cells));
                const int row = int(r) + 1, col = c + 1;
                Cell& cell = s.cellForEdit(row, col);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.value = double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.value = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE: {
                    const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate);
                    cell.value = serialOf(QDateTime(d, QTime(0, 0)));
                    cell.format.numberFormat = QStringLiteral("dd.mm.yyyy");
                    break;
                }
                case FREEXL_CELL_DATETIME: {
                    const QDateTime t = QDateTime::fromString(QString::fromLatin1(v.value.text_value),
                                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    cell.value = serialOf(t);
                    cell.format.numberFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
                    break;
                }
                case FREEXL_CELL_TIME: {
                    const QTime t = QTime::fromString(QString::fromLatin1(v.value.text_value),
                                                      QStringLiteral("HH:mm:ss"));
                    cell.value = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
                    cell.format.numberFormat = QStringLiteral("hh:mm:ss");
                    break;
                }
                default:
                    s.clearCell(row, col);
                    break;
                }
            }
    }
    return wb;
}

} // namespace workbook
