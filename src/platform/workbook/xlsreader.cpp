// ramoset-xlsread PATH CELLS MEMORY: reads an old binary .xls through libfreexl and writes its sheets
// and cells as records (xlsrecords.h) to the standard output.
// The library does not survive every damaged file (it reads out of bounds, or asks for hundreds of
// megabytes for a few kilobytes), so it runs here, in a small program of its own with a limit on
// its time on the processor and on its memory, and never inside the program the user works in.
#include "xlsrecords.h"

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using workbook::xls::Failure;
using workbook::xls::Record;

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
        if (bytes_.size() > 1 << 16 && !flush())
            std::_Exit(workbook::xls::OutputClosed); // nobody is reading any more
        put(r);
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

void read(const char* path, long long cellLimit, Writer& out) {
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

// The library fell over the file: whatever was sent is thrown away by the caller, which is told
// the file is damaged.
void crashed(int) {
    _exit(workbook::xls::Crashed);
}

bool number(const char* text, long long& into) {
    char* end = nullptr;
    errno = 0;
    into = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && into >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long long cells = 0, memory = 0;
    if (argc != 4 || !number(argv[2], cells) || !number(argv[3], memory)) {
        std::fputs("usage: ramoset-xlsread FILE CELLS MEMORY-BYTES\n", stderr);
        return workbook::xls::BadArguments;
    }
    struct sigaction action {};
    action.sa_handler = crashed;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &action, nullptr);
    // No core file, a bounded time on the processor (the kernel ends the program past it), and an
    // address space that may grow by the read limit and no more.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    rlimit cpu{workbook::xls::CpuSeconds, workbook::xls::CpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages > 0) {
        const rlim_t size = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(memory);
        rlimit as{size, size};
        setrlimit(RLIMIT_AS, &as);
    }
    Writer out(STDOUT_FILENO);
    read(argv[1], cells, out);
    return out.flush() ? workbook::xls::Read : workbook::xls::OutputClosed;
}
