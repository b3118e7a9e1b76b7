// Reading the old binary .xls workbooks (a firm's act.xls, stock lists, job workbooks written by
// earlier installations) through libfreexl: sheet names and cell values; formats stay as new.
// The library does not survive every damaged file (it reads out of bounds, or asks for hundreds of
// megabytes for a few kilobytes), so it runs in a child process of its own with a time and memory
// limit. The child sends back plain records; the program checks each one as it turns them into
// sheets and cells, and a child that dies or overruns only means a damaged file.
#include "workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace workbook {

namespace {

class XlsFile {
public:
    explicit XlsFile(const char* path) { status_ = freexl_open(path, &handle_); }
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

// What the child sends: a record kind, then its fields. Numbers are in the machine's own order
// (parent and child are one program).
enum class Record : char { Sheet = 'S', Cell = 'C', Failure = 'F', End = 'Z' };
enum class Failure : char { NotAWorkbook = 1, Password, Book, Sheet, Cell, TooManyCells };

// The child's time on the processor and the wall clock the program waits for it.
constexpr int ChildCpuSeconds = 20;
constexpr auto ChildWallClock = std::chrono::seconds(40);

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    template <typename T> void put(const T& v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const char* s) {
        const std::uint32_t n = s ? std::uint32_t(std::strlen(s)) : 0;
        put(n);
        if (n)
            bytes_.append(s, n);
    }
    void record(Record r) {
        put(r);
        if (bytes_.size() > 1 << 16)
            flush();
    }
    bool flush() {
        std::size_t done = 0;
        while (done < bytes_.size()) {
            const ssize_t n = ::write(fd_, bytes_.data() + done, bytes_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        bytes_.clear();
        return true;
    }

private:
    int fd_;
    std::string bytes_;
};

// In the child: the library's view of the file as records. Only the library and plain C calls
// run here (the child of a program with threads must not wait on their locks).
void readInChild(const char* path, long long cellLimit, Writer& out) {
    auto fail = [&out](Failure f, unsigned short sheet = 0, unsigned int row = 0, unsigned short col = 0) {
        out.record(Record::Failure);
        out.put(f);
        out.put(sheet);
        out.put(row);
        out.put(col);
    };
    XlsFile xls(path);
    if (!xls.open())
        return fail(Failure::NotAWorkbook);
    const void* h = xls.handle();
    unsigned int info = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(Failure::Password);
    unsigned int sheetCount = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0 ||
        sheetCount > 65535)
        return fail(Failure::Book);
    long long cellsLeft = cellLimit;
    for (unsigned short i = 0; i < sheetCount; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, i, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(h, i) != FREEXL_OK)
            return fail(Failure::Book);
        out.record(Record::Sheet);
        out.text(name);
        unsigned int rows = 0;
        unsigned short cols = 0;
        // The old format has at most 65536 rows of 256 columns.
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK || rows > 65536 || cols > 256)
            return fail(Failure::Sheet, i);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                    return fail(Failure::Cell, i, r, c);
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                if (--cellsLeft < 0)
                    return fail(Failure::TooManyCells);
                out.record(Record::Cell);
                out.put(r);
                out.put(c);
                out.put(v.type);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    out.put(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    out.put(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    out.text(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
    }
    out.record(Record::End);
}

[[noreturn]] void childMain(const QByteArray& path, long long cellLimit, long long memoryBytes, int fd) {
    // No core file, a bounded time on the processor, and an address space that may grow by the
    // read limit and no more.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    rlimit cpu{ChildCpuSeconds, ChildCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages > 0) {
        const rlim_t size = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(memoryBytes);
        rlimit as{size, size};
        setrlimit(RLIMIT_AS, &as);
    }
    // Whatever the library or a sanitizer prints about a damaged file is of no use to the user.
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
    Writer out(fd);
    readInChild(path.constData(), cellLimit, out);
    _exit(out.flush() ? 0 : 2);
}

// Reads what the child sends until it closes the pipe, for at most the wall clock and the byte
// limit. False when the child overran either.
bool readAll(int fd, long long byteLimit, QByteArray& into) {
    const auto deadline = std::chrono::steady_clock::now() + ChildWallClock;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (into.size() + n > byteLimit)
            return false;
        into.append(buffer, n);
    }
}

// The child's records, checked as they are read: a short or strange record is a damaged file.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    template <typename T> bool get(T& v) {
        if (pos_ + qsizetype(sizeof v) > bytes_.size())
            return false;
        std::memcpy(&v, bytes_.constData() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool text(QByteArray& s) {
        std::uint32_t n = 0;
        if (!get(n) || qsizetype(n) > bytes_.size() - pos_)
            return false;
        s = bytes_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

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
    const QString damaged = QStringLiteral("Файл %1 повреждён").arg(path);
    const QByteArray nativePath = QFile::encodeName(path);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw EWorkbookError(QStringLiteral("Не удалось прочитать книгу %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw EWorkbookError(QStringLiteral("Не удалось прочитать книгу %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        childMain(nativePath, limits.cells, limits.unpackedBytes, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    QByteArray bytes;
    // Each cell costs the child at most its record and its text: the whole read limit is plenty.
    const bool complete = readAll(pipeFds[0], limits.unpackedBytes, bytes);
    ::close(pipeFds[0]);
    if (!complete)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw EWorkbookError(damaged);

    Workbook wb;
    Reader in(bytes);
    Sheet* s = nullptr;
    long long cellsLeft = limits.cells;
    for (;;) {
        Record kind{};
        if (!in.get(kind))
            throw EWorkbookError(damaged);
        if (kind == Record::End)
            break;
        if (kind == Record::Failure) {
            Failure f{};
            unsigned short sheet = 0, c = 0;
            unsigned int r = 0;
            if (!in.get(f) || !in.get(sheet) || !in.get(r) || !in.get(c))
                throw EWorkbookError(damaged);
            const QString sheetName = s ? s->name() : QString();
            switch (f) {
            case Failure::NotAWorkbook:
                throw EWorkbookError(
                    QStringLiteral("Файл %1 не является книгой Excel или повреждён").arg(path));
            case Failure::Password:
                throw EWorkbookError(QStringLiteral("Книга %1 защищена паролем").arg(path));
            case Failure::Sheet:
                throw EWorkbookError(QStringLiteral("Повреждён лист %1 книги %2").arg(sheetName, path));
            case Failure::Cell:
                throw EWorkbookError(QStringLiteral("Повреждена ячейка %1 листа %2 книги %3")
                                         .arg(cellName(int(r) + 1, c + 1), sheetName, path));
            case Failure::TooManyCells:
                throw EWorkbookError(
                    QStringLiteral("Книга %1 слишком велика: больше %2 ячеек").arg(path).arg(limits.cells));
            case Failure::Book:
                break;
            }
            throw EWorkbookError(QStringLiteral("Повреждена книга %1").arg(path));
        }
        if (kind == Record::Sheet) {
            QByteArray name;
            if (!in.text(name) || wb.sheetCount() >= 65535)
                throw EWorkbookError(damaged);
            s = &wb.addSheet(QString::fromUtf8(name));
            continue;
        }
        unsigned int r = 0;
        unsigned short c = 0;
        unsigned char type = 0;
        if (kind != Record::Cell || !s || !in.get(r) || !in.get(c) || !in.get(type) || r >= 65536 ||
            c >= 256 || --cellsLeft < 0)
            throw EWorkbookError(damaged);
        const int row = int(r) + 1, col = c + 1;
        Cell& cell = s->cellForEdit(row, col);
        switch (type) {
        case FREEXL_CELL_INT: {
            int v = 0;
            if (!in.get(v))
                throw EWorkbookError(damaged);
            cell.value = double(v);
            break;
        }
        case FREEXL_CELL_DOUBLE: {
            double v = 0;
            if (!in.get(v))
                throw EWorkbookError(damaged);
            cell.value = v;
            break;
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            QByteArray text;
            if (!in.text(text))
                throw EWorkbookError(damaged);
            if (type == FREEXL_CELL_TEXT || type == FREEXL_CELL_SST_TEXT) {
                cell.value = QString::fromUtf8(text);
            } else if (type == FREEXL_CELL_DATE) {
                const QDate d = QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
                cell.value = serialOf(QDateTime(d, QTime(0, 0)));
                cell.format.numberFormat = QStringLiteral("dd.mm.yyyy");
            } else if (type == FREEXL_CELL_DATETIME) {
                const QDateTime t =
                    QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                cell.value = serialOf(t);
                cell.format.numberFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
            } else {
                const QTime t = QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
                cell.value = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
                cell.format.numberFormat = QStringLiteral("hh:mm:ss");
            }
            break;
        }
        default:
            s->clearCell(row, col);
            break;
        }
    }
    if (wb.sheetCount() == 0)
        throw EWorkbookError(QStringLiteral("Повреждена книга %1").arg(path));
    return wb;
}

} // namespace workbook
