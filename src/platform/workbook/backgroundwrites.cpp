// Books whose files are written by a thread of their own while the program goes on. One thread:
// the library closes one book at a time anyway (see finishWrite), and books of one file are
// written in the order they were saved.
#include "packedbook.h"

#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace workbook {

namespace {

// Books laid out and waiting at most: each holds its cells in the library's form until written.
constexpr std::size_t kWaitingBooks = 4;

QString keyOf(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

class BackgroundWriter {
public:
    struct Job {
        QString key;
        std::function<void()> write; // throws EWorkbookError
    };

    ~BackgroundWriter() {
        {
            const std::lock_guard guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join(); // what was handed over is written before the program ends
    }

    void add(Job job) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return queue_.size() < kWaitingBooks; });
        busy_.push_back(job.key);
        queue_.push_back(std::move(job));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        changed_.notify_all();
    }

    void waitFor(const QString& key) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return std::find(busy_.begin(), busy_.end(), key) == busy_.end(); });
    }

    QStringList waitForAll() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return busy_.empty(); });
        QStringList messages;
        for (const auto& [key, message] : failures_)
            messages << message;
        failures_.clear();
        return messages;
    }

    std::optional<QString> takeFailure(const QString& key) {
        const std::lock_guard guard(lock_);
        std::optional<QString> last;
        for (auto it = failures_.begin(); it != failures_.end();)
            if (it->first == key) {
                last = it->second;
                it = failures_.erase(it);
            } else
                ++it;
        return last;
    }

private:
    void run() {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, with nothing left
            Job job = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all(); // room for one more
            guard.unlock();
            std::optional<QString> failure;
            try {
                job.write();
            } catch (const EWorkbookError& e) {
                failure = e.message();
            } catch (const std::exception& e) {
                failure = QStringLiteral("Не удалось записать книгу %1: %2")
                              .arg(job.key, QString::fromUtf8(e.what()));
            }
            job.write = nullptr; // the book's cells let go outside the lock
            guard.lock();
            // A later write of the same file that succeeds does not take back what this one lost.
            if (failure)
                failures_.emplace_back(job.key, *failure);
            busy_.erase(std::find(busy_.begin(), busy_.end(), job.key));
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<QString> busy_; // the files of the books waiting and of the one being written
    std::vector<std::pair<QString, QString>> failures_;
    bool stopping_ = false;
    std::thread thread_;
};

BackgroundWriter& writer() {
    static BackgroundWriter w;
    return w;
}

} // namespace

void Workbook::saveInBackground(const QString& path) {
    std::shared_ptr<PackedBook> packed = recalculateAndPack();
    // The copy kept for the held store also carries the cells to the writer's thread, where the
    // library takes them, when nothing of them can fail there.
    std::shared_ptr<FileWrite> file = layOut(path, packed && packed->cellsWritableLater ? packed : nullptr);
    std::function<void()> keep = holdLater(path, std::move(packed));
    writer().add({keyOf(path), [file = std::move(file), keep = std::move(keep)] {
                      finishWrite(*file);
                      keep();
                  }});
}

void Workbook::waitForWrite(const QString& path) {
    writer().waitFor(keyOf(path));
}

QStringList Workbook::waitForWrites() {
    return writer().waitForAll();
}

std::optional<QString> Workbook::takeWriteFailure(const QString& path) {
    return writer().takeFailure(keyOf(path));
}

} // namespace workbook
