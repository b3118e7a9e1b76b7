#pragma once
// The program's function library for stored scripts: numbered text files, file and folder
// operations, file dialogs, amounts in words, numbered string lists that live across runs, the
// registry and number formatting. One library object lives in the session; every run declares
// its functions on a fresh engine.

#include "platform/script/value.h"
#include "platform/script/pascalvalue.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace settings {
class Registry;
}
namespace script::pascal {
class Engine;
class MemoryBudget;
struct NativeFunction;
}
namespace workbook {
class Workbook;
}

namespace reports {

// Where scripts may touch files: the program's work folders and the paths the user picked in a
// file dialog during the session. Everything else is refused.
class ScriptPathPolicy {
public:
    void setWorkFolders(const QStringList& folders) { folders_ = folders; }
    const QStringList& workFolders() const { return folders_; }
    // The folder a relative path ("BUF\x.txt") starts from: the program's working folder. Without
    // one every relative path is refused.
    void setBaseFolder(const QString& folder) { base_ = folder; }
    void allowPickedPath(const QString& path);

    // The path in the form the system uses ("\" turned into "/", "." and ".." resolved, a relative
    // one taken from the base folder), or an EScriptError naming it when it lies outside what
    // scripts may touch.
    QString check(const QString& path) const;
    bool allowed(const QString& path) const;

private:
    QString absolute(const QString& path) const;
    QStringList folders_;
    QStringList picked_;
    QString base_;
};

// File dialogs a script may open; the window implementation lives in the program's ui.
class ScriptFileDialogs {
public:
    virtual ~ScriptFileDialogs() = default;
    // ext like "*.xls" or "xls"; filter like "Файлы Excel|*.xls". Empty when cancelled.
    virtual QString saveFileName(const QString& ext, const QString& filter) = 0;
    virtual QString openFileName(const QString& ext, const QString& filter) = 0;
    virtual QStringList openFileNames(const QString& ext, const QString& filter) = 0;
};

// The glass cutting options dialog, asked for by a script.
struct PaneCuttingChoice {
    int cellsPerTrolley = 0;
    int startTrolley = 1;
    int startCell = 1;
    QString glassType;
    bool keepPositionsGrouped = false;
};
struct PaneCuttingRequest {
    QStringList glassTypes;
    bool askCells = false;
    bool askUngroup = false;
    bool askStart = false; // the full form only
};
using PaneCuttingDialog = std::function<std::optional<PaneCuttingChoice>(const PaneCuttingRequest&)>;

// What the program does with a workbook a script shows (opens it for the user).
using ShowWorkbook = std::function<void(const std::shared_ptr<workbook::Workbook>&)>;

class ScriptLibrary {
public:
    static constexpr int StringListCount = 20;
    static constexpr int TextFileCount = 10;

    ScriptLibrary();
    ~ScriptLibrary();
    ScriptLibrary(const ScriptLibrary&) = delete;
    ScriptLibrary& operator=(const ScriptLibrary&) = delete;

    ScriptPathPolicy& paths() { return paths_; }
    void setFileDialogs(ScriptFileDialogs* d) { dialogs_ = d; }
    void setUserRegistry(settings::Registry* r) { userRegistry_ = r; }
    void setMachineRegistry(settings::Registry* r) { machineRegistry_ = r; }
    // The registry keys (with what lies below them) that scripts may read and write; any other key
    // reads as missing and takes no writes, so a script never reaches the access codes or the
    // login settings. By default only the glass cutting options.
    void setRegistryKeys(const QStringList& keys) { registryKeys_ = keys; }
    bool registryKeyAllowed(const QString& key) const;
    void setPaneCuttingDialog(PaneCuttingDialog d) { paneDialog_ = std::move(d); }
    void setShowWorkbook(ShowWorkbook s) { showWorkbook_ = std::move(s); }
    const ShowWorkbook& showWorkbook() const { return showWorkbook_; }

    // Adds the library's functions to an engine of the installations' dialect, declared as the
    // scripts know them; what the lists keep counts against that run's memory.
    void registerFunctions(script::pascal::Engine& engine);

    // The functions themselves. Failures throw EScriptError.
    void openFileToWrite(int no, const QString& path);
    void writeToFile(int no, const QString& text); // converted to cp1251
    void closeOpenedFile(int no);
    void copyFile(const QString& from, const QString& to);
    void createDir(const QString& path);
    bool fileExists(const QString& path);
    bool directoryExists(const QString& path);
    // Makes the folder and the folders above it that are missing; false when it could not.
    bool forceDirectories(const QString& path);
    void deleteFile(const QString& path);
    QString fileNameForSave(const QString& ext, const QString& filter);
    QString fileNameForOpen(const QString& ext, const QString& filter);
    QString fileNamesForOpen(const QString& ext, const QString& filter); // each followed by "*"
    void openTextFileForRead(int no, const QString& path);
    void closeOpenedTextFile(int no);
    QString readLine(int no);
    long long readInteger(int no);
    void clearStringList(int i);
    void addToStringList(int i, const QString& s);
    long long indexOfStringList(int i, const QString& s);
    QString stringOfStringList(int i, int j);
    void setStringOfStringList(int i, int j, const QString& s);
    // The glass cutting options dialog over list i; nullopt when cancelled.
    std::optional<PaneCuttingChoice> paneCuttingOptions(int i, bool askCells, bool askUngroup, bool askStart);
    QString loadStringFromRegistry(int root, const QString& key, const QString& name);
    void saveStringToRegistry(int root, const QString& key, const QString& name, const QString& value);

    // Lists 1..20, kept between runs; lookups ignore case.
    QStringList& stringList(int i);
    // Bytes the string lists hold; they count against the memory cap of every run.
    std::size_t keptBytes() const { return keptBytes_; }
    // Closes every text file a script left open: after a run that succeeded the files it was
    // writing take their names; after one that failed they are dropped and what was there stays.
    void closeTextFiles(bool keepWritten);

private:
    struct TextFile;
    TextFile& textFile(int i);
    QString pickedPath(QString path);

    ScriptPathPolicy paths_;
    ScriptFileDialogs* dialogs_ = nullptr;
    settings::Registry* userRegistry_ = nullptr;
    settings::Registry* machineRegistry_ = nullptr;
    QStringList registryKeys_{QStringLiteral("\\Software\\K\\Sklarix")};
    PaneCuttingDialog paneDialog_;
    ShowWorkbook showWorkbook_;
    void keep(std::ptrdiff_t bytes);
    std::array<QStringList, StringListCount> lists_;
    std::size_t keptBytes_ = 0;
    std::weak_ptr<script::pascal::MemoryBudget> pascalBudget_; // of the dialect run under way
    // The functions registerFunctions gives every engine, made at its first call.
    std::vector<std::shared_ptr<script::pascal::NativeFunction>> declared_;
    std::array<std::unique_ptr<TextFile>, TextFileCount> files_;
};

// The folders below the working folder that stored scripts may write: the buffer, the cutting jobs
// and their labels, the exports, the report and script overrides. Not the working folder itself,
// which may hold the databases.
QStringList scriptWorkFolders(const QString& workingFolder);
// The registry keys stored scripts may use: the glass cutting options and the firm's own keys.
QStringList scriptRegistryKeys(int clientNumber);

// Runs one of the library's operations for a script in the dialect: its EScriptError becomes an
// error the script can catch (EInOutError for input/output).
script::pascal::Variant callLibrary(const std::function<script::pascal::Variant()>& f);

} // namespace reports
