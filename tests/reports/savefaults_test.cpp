// Without these, a save on a full disk replaced the previous file by an empty or cut-off one and
// was reported as done (Qt 6.4's QSaveFile::commit ignores a failed final flush), and a workbook
// save killed half way left its hidden temporary file behind for good.
//
// The file size limit (ulimit -f) stands in for a full disk: with SIGXFSZ ignored a write past the
// limit fails with EFBIG, as it fails with ENOSPC on a full file system. A limit of 0 is a disk
// with no room at all; a small one a nearly full disk, where the first bytes still fit.
#include "constructionfile/constructionfile.h"
#include "platform/report/reportexports.h"
#include "platform/report/reportrenderer.h"
#include "platform/text/savefile.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptlibrary.h"
#include "platform/script/pascalengine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Sets the soft file size limit of this process for its lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previousSignal_)(int) = nullptr;
    bool ok_ = false;
};

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One kind of file: its name and a save that throws or returns false when it fails.
struct Writer {
    const char* kind;
    const char* fileName;
    std::function<bool(const QString& path, const QString& work)> save;
};

report::PreparedReport onePage() {
    report::PreparedReport r;
    report::PreparedPage page;
    report::PreparedText t;
    t.rect = QRectF(10, 10, 150, 20);
    t.text = QStringLiteral("Коммерческое предложение");
    page.items.push_back(t);
    r.pages.push_back(page);
    return r;
}

bool runScript(const QString& code, const QString& work) {
    reports::ScriptLibrary library;
    library.paths().setWorkFolders({work});
    script::pascal::Engine engine;
    library.registerFunctions(engine);
    if (engine.compile(u"var W: variant;\nbegin\n"_qs + code + u"\nend."_qs))
        return false;
    engine.setVariable(u"W"_qs, work + u"/"_qs);
    try {
        engine.run();
    } catch (const std::exception&) {
        library.closeTextFiles(false);
        return false;
    }
    library.closeTextFiles(true);
    return true;
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"construction file", "model.rmm",
         [](const QString& path, const QString&) {
             try {
                 catalogue::SaveModelToFile(path, {}, {}, {}, {});
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"whole file (order file, buffer entry, prepared pages)", "order.rmo",
         [](const QString& path, const QString&) {
             return !text::saveWholeFile(path, QByteArray(4000, 'R'));
         }},
        {"PDF", "offer.pdf",
         [](const QString& path, const QString&) {
             try {
                 report::exportPdf(onePage(), path);
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        // Before, these two emptied the previous file on a full disk and reported success.
        {"HTML export", "offer.html",
         [](const QString& path, const QString&) {
             try {
                 report::exportHtml(onePage(), path, QStringLiteral("Предложение"));
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"multi-page TIFF export", "offer.tif",
         [](const QString& path, const QString&) {
             report::PreparedReport twoPages = onePage();
             twoPages.pages.push_back(twoPages.pages.front());
             try {
                 report::exportTiff(twoPages, path, 50);
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"workbook", "book.xlsx",
         [](const QString& path, const QString&) {
             workbook::Workbook book;
             workbook::Sheet& sheet = book.addSheet(QStringLiteral("Профили"));
             sheet.setValue(1, 1, QStringLiteral("Профиль"));
             sheet.setValue(2, 1, 1234.5);
             try {
                 book.save(path);
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"text file of a script", "script.txt",
         [](const QString&, const QString& work) {
             QString code = QStringLiteral("OpenFileToWrite(1, W + 'script.txt');\n");
             for (int i = 0; i < 40; ++i)
                 code += QStringLiteral("WriteLnToFile(1, 'строка сценария номер %1');\n").arg(i);
             code += QStringLiteral("CloseOpenedFile(1);\n");
             return runScript(code, work);
         }},
    };
    return all;
}

struct Limit {
    const char* what;
    rlim_t bytes;
};

} // namespace

TEST(SaveFaults, EachKindOfFileIsRefusedOnAFullDiskAndThePreviousFileStays) {
    // 0: no room at all; 48: room for a few dozen bytes, less than any of these files (the
    // smallest, the compressed construction file, is well above 100 bytes).
    for (const Limit limit : {Limit{"full disk", 0}, Limit{"nearly full disk", 48}}) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(w.kind) + ", " + limit.what);
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(w.fileName));
            const QByteArray previous("the previous file, which must survive byte for byte\r\n");
            writeAll(path, previous);
            bool saved = true;
            {
                FileSizeLimit guard(limit.bytes);
                ASSERT_TRUE(guard.ok());
                saved = w.save(path, dir.path());
            }
            EXPECT_FALSE(saved) << "reported as saved";
            EXPECT_EQ(readAll(path), previous);
            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            EXPECT_EQ(left, QStringList{QString::fromLatin1(w.fileName)}) << "temporary files left behind";

            // With room again the same save goes through.
            EXPECT_TRUE(w.save(path, dir.path()));
            EXPECT_NE(readAll(path), previous);
        }
    }
}

TEST(SaveFaults, TheReasonOfAFailedSaveIsTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.rmo"));
    std::optional<QString> reason;
    {
        FileSizeLimit guard(0);
        ASSERT_TRUE(guard.ok());
        reason = text::saveWholeFile(path, QByteArray(100, 'x'));
    }
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
    const QString message = text::saveFailedMessage(path, *reason);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось сохранить файл ") + path)) << message.toStdString();
}

TEST(SaveFaults, AWorkbookSaveKilledHalfWayLeavesNothingAfterTheNextSave) {
    // A plain save, and one written in the background (its leftovers looked for on the writer's thread).
    const std::pair<const char*, std::function<void(workbook::Workbook&, const QString&)>> saves[] = {
        {"plain", [](workbook::Workbook& b, const QString& p) { b.save(p); }},
        {"in the background",
         [](workbook::Workbook& b, const QString& p) {
             b.saveInBackground(p);
             EXPECT_TRUE(workbook::Workbook::waitForWrites().isEmpty());
         }},
    };
    for (const auto& [how, save] : saves) {
        SCOPED_TRACE(how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cuts.xlsx"));
        // What a save killed between making its temporary file and renaming it leaves: an empty
        // hidden file named after the book. One from two minutes ago is a leftover; a fresh one may
        // belong to a save still running elsewhere.
        const QString stale = dir.filePath(QStringLiteral(".cuts.xlsx.aB3dE9"));
        const QString fresh = dir.filePath(QStringLiteral(".cuts.xlsx.Zz9yX8"));
        writeAll(stale, {});
        writeAll(fresh, {});
        {
            QFile f(stale);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
        }
        workbook::Workbook book;
        book.addSheet().setValue(1, 1, QStringLiteral("Рез"));
        save(book, path);
        EXPECT_FALSE(QFile::exists(stale));
        EXPECT_TRUE(QFile::exists(fresh));
        EXPECT_TRUE(QFile::exists(path));
        // Of the book's own temporary file nothing is left: the fresh one is the only hidden file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral(".cuts.xlsx.Zz9yX8"), QStringLiteral("cuts.xlsx")}));
    }
}
