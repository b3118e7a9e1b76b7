// Reading the old binary .xls workbooks (a firm's act.xls, stock lists, job workbooks written by
// earlier installations): sheet names and cell values; formats stay as new.
// The library that reads them does not survive every damaged file, so it runs in the small reader
// program ramoset-xlsread (xlsreader.cpp) with limits of its own. It is started without copying this
// program (a copy of a program with threads can hang on a lock another thread held), and waited
// for through the read watch, which keeps the windows alive and lets the user stop the read.
#include "workbook.h"

#include "platform/text/text.h"
#include "xlsrecords.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace workbook {

namespace {

// Days since 30.12.1899, as a spreadsheet keeps dates.
double serialOf(const QDateTime& t) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return double(base.msecsTo(t)) / 86400000.0;
}

using xls::Failure;
using xls::Record;

std::mutex watchLock;
ReadWatchMaker& installedWatchMaker() {
    static ReadWatchMaker maker;
    return maker;
}

// The reader program beside this one: the program and the fuzz targets are built into one folder;
// the tests run from a folder of their own and take the one that was built.
QString readerProgram() {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString beside = QFileInfo(self).dir().filePath(QStringLiteral("ramoset-xlsread"));
#ifdef RAMOSET_XLSREAD_BUILT
    if (!QFileInfo::exists(beside) && QFileInfo::exists(QStringLiteral(RAMOSET_XLSREAD_BUILT)))
        return QStringLiteral(RAMOSET_XLSREAD_BUILT);
#endif
    return beside;
}

// One run of the reader program; its end is always waited for.
class ReaderRun {
public:
    ~ReaderRun() {
        if (out_ >= 0)
            ::close(out_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            status();
        }
    }
    // An error text, or empty when the program runs.
    QString start(const QString& program, const QByteArray& path, long long cells, long long memory) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return text::systemErrorText(errno);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // Whatever the library prints about a damaged file is of no use to the user.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const QByteArray exe = QFile::encodeName(program);
        const QByteArray cellText = QByteArray::number(cells), memoryText = QByteArray::number(memory);
        char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(path.constData()),
                        const_cast<char*>(cellText.constData()), const_cast<char*>(memoryText.constData()),
                        nullptr};
        const int rc = ::posix_spawn(&pid_, exe.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return text::systemErrorText(rc);
        }
        out_ = fds[0];
        return {};
    }
    int output() const { return out_; }
    void closeOutput() {
        ::close(out_);
        out_ = -1;
    }
    void kill() {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }
    // Waits for the program to end and gives its wait status.
    int status() {
        int st = 0;
        rusage used{};
        while (::wait4(pid_, &st, 0, &used) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        cpuSeconds_ = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                      double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        return st;
    }
    // The processor time the ended program used.
    double cpuSeconds() const { return cpuSeconds_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    double cpuSeconds_ = 0;
};

// How a wait on the reader ended.
enum class Waited { Read, TooLarge, OutOfTime, Stopped, Broken };

// Reads what the reader sends until it closes its output, for at most the wall clock and the byte
// limit, asking the watch between slices whether to go on.
Waited readAll(ReaderRun& run, ReadWatch* watch, qint64 limitMs, long long byteLimit, QByteArray& into) {
    QElapsedTimer clock;
    clock.start();
    char buffer[65536];
    for (;;) {
        const qint64 elapsed = clock.elapsed();
        if (elapsed >= limitMs)
            return Waited::OutOfTime;
        if (watch && !watch->waiting(elapsed, limitMs))
            return Waited::Stopped;
        // Short slices, so that the windows behind the watch stay alive.
        const int slice = int(std::min<qint64>(limitMs - elapsed, watch ? 50 : limitMs));
        pollfd p{run.output(), POLLIN, 0};
        const int ready = ::poll(&p, 1, std::max(1, slice));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Waited::Broken;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(run.output(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Waited::Broken;
        if (n == 0)
            return Waited::Read;
        if (into.size() + n > byteLimit)
            return Waited::TooLarge;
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

void setReadWatchMaker(ReadWatchMaker maker) {
    const std::lock_guard lock(watchLock);
    installedWatchMaker() = std::move(maker);
}

Workbook Workbook::loadXls(const QString& path, const ReadLimits& limits) {
    if (QFileInfo(path).size() > limits.unpackedBytes)
        throw EWorkbookError(QStringLiteral("Книга %1 слишком велика: больше %2 МБ")
                                 .arg(path)
                                 .arg(limits.unpackedBytes / (1024 * 1024)));
    const QString damaged = QStringLiteral("Файл %1 повреждён").arg(path);
    const QString program = !limits.xlsReader.isEmpty() ? limits.xlsReader : readerProgram();
    ReaderRun run;
    if (const QString why = run.start(program, QFile::encodeName(path), limits.cells, limits.unpackedBytes);
        !why.isEmpty())
        throw EWorkbookError(
            QStringLiteral("Не удалось прочитать книгу %1: не запускается программа чтения %2: %3")
                .arg(path, QDir::toNativeSeparators(program), why));
    ReadWatchMaker maker;
    {
        const std::lock_guard lock(watchLock);
        maker = installedWatchMaker();
    }
    const std::unique_ptr<ReadWatch> watch = maker ? maker(path) : nullptr;
    QByteArray bytes;
    // Each cell costs the reader at most its record and its text: the whole read limit is plenty.
    const Waited waited = readAll(run, watch.get(), limits.xlsWallClockMs, limits.unpackedBytes, bytes);
    const int readError = errno;
    run.closeOutput();
    if (waited != Waited::Read)
        run.kill();
    const int status = run.status();
    const QString outOfTime =
        QStringLiteral("Книгу %1 не удалось прочитать за отведённое время (%2 с): чтение остановлено")
            .arg(path);
    switch (waited) {
    case Waited::Read:
        break;
    case Waited::OutOfTime:
        throw EWorkbookError(outOfTime.arg((limits.xlsWallClockMs + 999) / 1000));
    case Waited::Stopped:
        throw EWorkbookError(QStringLiteral("Чтение книги %1 прервано").arg(path));
    case Waited::TooLarge:
        throw EWorkbookError(QStringLiteral("Книга %1 слишком велика: больше %2 МБ")
                                 .arg(path)
                                 .arg(limits.unpackedBytes / (1024 * 1024)));
    case Waited::Broken:
        throw EWorkbookError(QStringLiteral("Не удалось прочитать книгу %1: %2")
                                 .arg(path, text::systemErrorText(readError)));
    }
    // The kernel ends a reader past its time on the processor: first with SIGXCPU, a second later
    // with SIGKILL. A SIGKILL before that time came from someone else and is said as such.
    if (WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && run.cpuSeconds() >= xls::CpuSeconds)))
        throw EWorkbookError(outOfTime.arg(xls::CpuSeconds));
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        throw EWorkbookError(
            QStringLiteral("Не удалось прочитать книгу %1: программа чтения %2 остановлена сигналом %3")
                .arg(path, QDir::toNativeSeparators(program),
                     name ? QStringLiteral("SIG") + QString::fromLatin1(name)
                          : QString::number(WTERMSIG(status))));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == xls::Crashed)
        throw EWorkbookError(damaged);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != xls::Read)
        throw EWorkbookError(
            QStringLiteral("Не удалось прочитать книгу %1: программа чтения %2 завершилась с кодом %3")
                .arg(path, QDir::toNativeSeparators(program))
                .arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));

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
