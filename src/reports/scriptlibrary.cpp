/*
 * Carries out the file, dialog, string list and registry operations that stored scripts ask for. A
 * path from a script passes through ScriptPathPolicy::check, which makes it absolute, follows its
 * links and refuses it outside the permitted places; the operation then works on the returned
 * path. Text files and string lists are addressed by numbers from 1, range-checked in textFile and
 * stringList. The lists and their byte count outlive a run, while keep() settles each change with
 * the memory budget of the run under way. closeTextFiles settles the files still open, keeping or
 * dropping what was written.
 */
#include "scriptlibrary.h"
#include "platform/text/savefile.h"

#include "platform/script/pascalengine.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "scriptfunctions.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace reports {

using script::EScriptError;

// --- paths -------------------------------------------------------------------------------------

namespace {

// The path with every link on it followed, also a link whose target does not exist yet (a
// dangling link would otherwise let a script create a file wherever it points). Empty when the
// links loop.
QString resolved(const QString& path, int hops = 0) {
    const QString clean = QDir::cleanPath(QString(path).replace(u'\\', u'/'));
    // Each link followed inside another adds one hop. Two links that point at each other go one
    // level deeper per step, and past 40 the empty result makes allowed() refuse the path.
    if (hops > 40)
        return {};
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    // An absolute path grows from an empty string, so its first part becomes "/part"; a relative
    // one grows from ".".
    QString current = clean.startsWith(u'/') ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        const QString next = current + u'/' + part;
        const QFileInfo info(next);
        if (info.isSymLink()) {
            QString target = info.symLinkTarget();
            if (target.isEmpty())
                return {};
            // Qt reports the target as an absolute path, so it is walked from its own start and
            // the remaining parts are appended to the result. With "/w/a" linking to "/d", the
            // path "/w/a/x" becomes "/w", "/d", "/d/x".
            current = resolved(target, hops + 1);
            if (current.isEmpty())
                return {};
        } else {
            current = next;
        }
    }
    return current.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(current);
}

// Both paths must already be resolved, since this compares text only. The separator added to the
// folder keeps neighbours out: "/w/BUF/x" is inside "/w/BUF", "/w/BUF2/x" is not.
bool inside(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString f = folder.endsWith(u'/') ? folder.chopped(1) : folder;
    return path == f || path.startsWith(f + u'/');
}

} // namespace

// Stored in resolved form because allowed() compares resolved paths. A cancelled dialog gives an
// empty path, which is ignored.
void ScriptPathPolicy::allowPickedPath(const QString& path) {
    if (!path.isEmpty())
        picked_ << resolved(path);
}

// With the base "/w", "BUF\x.txt" becomes "/w/BUF/x.txt". An empty path, or a relative one without
// a base folder, comes back still relative, and allowed() refuses it for that.
QString ScriptPathPolicy::absolute(const QString& path) const {
    const QString p = QString(path).replace(u'\\', u'/');
    if (QDir::isAbsolutePath(p) || base_.isEmpty() || p.isEmpty())
        return p;
    return QDir(QDir::fromNativeSeparators(base_)).absoluteFilePath(p);
}

bool ScriptPathPolicy::allowed(const QString& path) const {
    const QString p = absolute(path);
    if (!QDir::isAbsolutePath(p))
        return false;
    const QString r = resolved(p);
    if (r.isEmpty())
        return false;
    // The folders are resolved at every call too, so a work folder that is itself a link still
    // matches the paths below it.
    for (const QString& f : folders_)
        if (inside(r, resolved(f)))
            return true;
    // A picked path opens exactly that path, not its neighbours or what lies below it.
    return picked_.contains(r);
}

// Callers must go on with the returned path: it is the resolved form the decision was made on. The
// error quotes the path as the script wrote it.
QString ScriptPathPolicy::check(const QString& path) const {
    if (!allowed(path))
        throw EScriptError(QStringLiteral("Сценарию запрещён доступ к \"%1\": разрешены только рабочие папки "
                                          "программы и файлы, выбранные пользователем")
                               .arg(path));
    QString checked = resolved(absolute(path));
    // A workbook a script saved a moment ago may still be being written: what the script does
    // with the file next finds it written.
    workbook::Workbook::waitForWrite(checked);
    return checked;
}

// --- text files --------------------------------------------------------------------------------

// A file being written goes to a temporary file beside it and takes the name only when it is
// closed, so a run that fails half way never leaves a truncated file in place.
struct ScriptLibrary::TextFile {
    QFile file; // reading
    std::unique_ptr<QSaveFile> out;
    // Chooses which of the two files above isOpen() and name() look at; true from openFileToWrite
    // until close().
    bool writing = false;

    bool isOpen() const { return writing ? out && out->isOpen() : file.isOpen(); }
    QString name() const { return writing && out ? out->fileName() : file.fileName(); }
    // Closes what is open; a file being written is kept (or dropped when keep is false).
    bool close(bool keep, QString* error = nullptr) {
        file.close();
        bool ok = true;
        if (out && out->isOpen()) {
            if (keep) {
                ok = text::commitSaveFile(*out, error);
            } else {
                // After cancelWriting, commit() does not rename anything; it discards the
                // temporary file and leaves the target as it was.
                out->cancelWriting();
                out->commit();
            }
        }
        // Drops the QSaveFile in every case, so the number is free again even after a failed
        // commit. name() no longer knows the written file from here on.
        out.reset();
        writing = false;
        return ok;
    }
};

ScriptLibrary::ScriptLibrary() {
    for (auto& f : files_)
        f = std::make_unique<TextFile>();
}

ScriptLibrary::~ScriptLibrary() = default;

// Scripts count lists from 1, the array from 0: list 1 is lists_[0], list 20 is lists_[19].
QStringList& ScriptLibrary::stringList(int i) {
    if (i < 1 || i > StringListCount)
        throw EScriptError(
            QStringLiteral("Номер списка строк %1 вне диапазона 1..%2").arg(i).arg(StringListCount));
    return lists_[std::size_t(i - 1)];
}

ScriptLibrary::TextFile& ScriptLibrary::textFile(int i) {
    if (i < 1 || i > TextFileCount)
        throw EScriptError(QStringLiteral("Номер файла %1 вне диапазона 1..%2").arg(i).arg(TextFileCount));
    return *files_[std::size_t(i - 1)];
}

// For the working folder "/w" the list is "/w/BUF", "/w/CUTS" and so on. The folders are only
// named here, not created.
QStringList scriptWorkFolders(const QString& workingFolder) {
    const QDir work(QDir::fromNativeSeparators(workingFolder));
    QStringList out;
    for (const char* name : {"BUF", "CUTS", "EXTREP", "REPORTS", "SCRIPTS"})
        out << work.absoluteFilePath(QString::fromLatin1(name));
    return out;
}

// Client number 12 gives the keys ending in "Ramoset_1_12" and "Ramoset12", next to the fixed one.
QStringList scriptRegistryKeys(int clientNumber) {
    return {QStringLiteral("\\Software\\K\\Sklarix"),
            QStringLiteral("\\Software\\K\\Ramoset_1_%1").arg(clientNumber),
            QStringLiteral("\\Software\\K\\Ramoset%1").arg(clientNumber)};
}

bool ScriptLibrary::registryKeyAllowed(const QString& key) const {
    // "/" separates keys in the store as "\\" does; "." and ".." pieces are not key names.
    const QString group = settings::groupOf(QString(key).replace(u'/', u'\\')).toLower();
    if (group.isEmpty())
        return false;
    for (const QString& piece : group.split(u'/'))
        if (piece == u"." || piece == u"..")
            return false;
    // Tested before the permitted keys, so the access codes stay closed even if registryKeys_
    // names a key above them.
    const QString codes = settings::groupOf(QStringLiteral("\\Software\\K\\Ramoset\\AccessCodes")).toLower();
    if (group == codes || group.startsWith(codes + u'/'))
        return false;
    for (const QString& k : registryKeys_) {
        const QString allowed = settings::groupOf(k).toLower();
        // The separator makes a key cover itself and what lies below it, but not a longer name: a
        // permitted "Ramoset12" does not open "Ramoset123".
        if (!allowed.isEmpty() && (group == allowed || group.startsWith(allowed + u'/')))
            return true;
    }
    return false;
}

namespace {
// What a kept text costs: its characters and the list's slot for it.
std::ptrdiff_t costOf(const QString& s) {
    // Two bytes for each UTF-16 unit plus a flat 32: a text of 10 characters costs 52. Adding and
    // removing must both use this figure, or keptBytes_ drifts from what the lists hold.
    return std::ptrdiff_t(s.size()) * 2 + 32;
}
} // namespace

// Positive bytes are taken, negative ones given back. Without a live budget only keptBytes_
// changes, so the total stays right for changes made between runs.
void ScriptLibrary::keep(std::ptrdiff_t bytes) {
    const auto budget = pascalBudget_.lock();
    if (bytes > 0) {
        // Charged before the list grows, so a refused text is never stored.
        if (budget)
            budget->charge(std::size_t(bytes));
        keptBytes_ += std::size_t(bytes);
    } else if (bytes < 0) {
        // Never gives back more than is counted, which keeps the unsigned total from wrapping
        // below zero.
        const std::size_t back = std::min(keptBytes_, std::size_t(-bytes));
        keptBytes_ -= back;
        if (budget)
            budget->release(back);
    }
}

void ScriptLibrary::closeTextFiles(bool keepWritten) {
    for (auto& f : files_)
        f->close(keepWritten);
}

QString ScriptLibrary::pickedPath(QString path) {
    paths_.allowPickedPath(path);
    return path;
}


namespace {

EScriptError ioError(const QString& what, const QString& path, const QString& reason) {
    return EScriptError(QStringLiteral("Ошибка ввода-вывода: %1 \"%2\": %3").arg(what, path, reason));
}

} // namespace

// --- the functions, shared by both engines -----------------------------------------------------

void ScriptLibrary::openFileToWrite(int no, const QString& fileName) {
    // The number and the path are checked before the file already open under this number is
    // closed, so a refused call leaves that file open. Otherwise the earlier file is kept under
    // its name first.
    TextFile& t = textFile(no);
    const QString path = paths_.check(fileName);
    t.close(true);
    t.out = std::make_unique<QSaveFile>(path);
    t.writing = true;
    if (!t.out->open(QIODevice::WriteOnly)) {
        // The reason is copied now because close() destroys the QSaveFile that holds it.
        const QString reason = t.out->errorString();
        t.close(false);
        throw ioError(QStringLiteral("не удалось создать файл"), path, reason);
    }
}

void ScriptLibrary::writeToFile(int no, const QString& text) {
    TextFile& t = textFile(no);
    if (!t.isOpen() || !t.writing)
        throw ioError(QStringLiteral("файл не открыт для записи"), QString::number(no), QStringLiteral("номер файла"));
    // The text goes out exactly as given, with no line end added.
    const QByteArray bytes = text::toCp1251(text);
    // A short write counts as a failure as well as an outright error.
    if (t.out->write(bytes) != bytes.size())
        throw ioError(QStringLiteral("не удалось записать в файл"), t.name(), t.out->errorString());
}

void ScriptLibrary::closeOpenedFile(int no) {
    TextFile& t = textFile(no);
    // Read before close(), which drops the file the name comes from. Closing a number with nothing
    // open is no error.
    const QString name = t.name();
    QString reason;
    if (!t.close(true, &reason))
        throw ioError(QStringLiteral("не удалось записать файл"), name, reason);
}

void ScriptLibrary::copyFile(const QString& fromName, const QString& toName) {
    const QString from = paths_.check(fromName);
    const QString to = paths_.check(toName);
    if (!QFile::exists(from))
        throw ioError(QStringLiteral("файл не найден"), from, QStringLiteral("копирование"));
    // Copying a file onto itself must stop here, because the next step removes the target, which
    // would be the source.
    if (QFileInfo(from) == QFileInfo(to))
        return;
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw ioError(QStringLiteral("не удалось скопировать в"), to, from);
}

// Makes one level only; forceDirectories also makes the missing folders above it.
void ScriptLibrary::createDir(const QString& path) {
    QDir().mkdir(paths_.check(path));
}

// A folder of that name gives false. A path outside the permitted places throws instead of
// answering false, and directoryExists does the same.
bool ScriptLibrary::fileExists(const QString& path) {
    return QFileInfo(paths_.check(path)).isFile();
}

bool ScriptLibrary::directoryExists(const QString& path) {
    return QFileInfo(paths_.check(path)).isDir();
}

bool ScriptLibrary::forceDirectories(const QString& path) {
    return QDir().mkpath(paths_.check(path));
}

void ScriptLibrary::deleteFile(const QString& path) {
    QFile::remove(paths_.check(path));
}

QString ScriptLibrary::fileNameForSave(const QString& ext, const QString& filter) {
    return dialogs_ ? pickedPath(dialogs_->saveFileName(ext, filter)) : QString();
}

QString ScriptLibrary::fileNameForOpen(const QString& ext, const QString& filter) {
    return dialogs_ ? pickedPath(dialogs_->openFileName(ext, filter)) : QString();
}

QString ScriptLibrary::fileNamesForOpen(const QString& ext, const QString& filter) {
    if (!dialogs_)
        return {};
    QString out;
    // Each path is registered as picked before the script sees it, so the script can open what it
    // gets. Two files come back as "a*b*", a cancelled dialog as "".
    for (const QString& f : dialogs_->openFileNames(ext, filter))
        out += pickedPath(f) + u'*';
    return out;
}

void ScriptLibrary::openTextFileForRead(int no, const QString& fileName) {
    TextFile& t = textFile(no);
    const QString path = paths_.check(fileName);
    // Whatever was open under this number is finished first, and a file that was being written is
    // kept.
    t.close(true);
    t.file.setFileName(path);
    if (!t.file.open(QIODevice::ReadOnly))
        throw ioError(QStringLiteral("не удалось открыть файл"), path, t.file.errorString());
    t.writing = false;
}

void ScriptLibrary::closeOpenedTextFile(int no) {
    textFile(no).close(true);
}

QString ScriptLibrary::readLine(int no) {
    TextFile& t = textFile(no);
    if (!t.isOpen() || t.writing)
        throw ioError(QStringLiteral("файл не открыт для чтения"), QString::number(no), QStringLiteral("номер файла"));
    // At the end of the file this gives an empty line, which a script cannot tell from a blank
    // line by the result alone.
    QByteArray line = t.file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return text::fromCp1251(line);
}

// Uses up a whole line for one number: "12 34" gives 12, and the next call starts on the following
// line. A blank line or the end of the file gives 0.
long long ScriptLibrary::readInteger(int no) {
    const QString line = readLine(no).trimmed();
    const QString token = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (token.isEmpty())
        return 0;
    const auto n = text::parseInteger(token);
    if (!n)
        throw EScriptError(QStringLiteral("Ошибка ввода-вывода: \"%1\" не целое число").arg(token));
    return *n;
}

void ScriptLibrary::clearStringList(int i) {
    QStringList& l = stringList(i);
    // Summed before the list is emptied, since the cost is worked out from the texts themselves.
    std::ptrdiff_t freed = 0;
    for (const QString& x : l)
        freed += costOf(x);
    l.clear();
    keep(-freed);
}

void ScriptLibrary::addToStringList(int i, const QString& text) {
    QStringList& l = stringList(i);
    keep(costOf(text));
    l.append(text);
}

// Positions count from 0, unlike the list numbers, and the first match wins; -1 means not found.
long long ScriptLibrary::indexOfStringList(int i, const QString& s) {
    const QStringList& l = stringList(i);
    for (qsizetype k = 0; k < l.size(); ++k)
        if (l[k].compare(s, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

QString ScriptLibrary::stringOfStringList(int i, int j) {
    const QStringList& l = stringList(i);
    if (j < 0 || j >= l.size())
        throw EScriptError(QStringLiteral("Индекс списка строк вне границ (%1)").arg(j));
    return l[j];
}

void ScriptLibrary::setStringOfStringList(int i, int j, const QString& text) {
    QStringList& l = stringList(i);
    if (j < 0 || j >= l.size())
        throw EScriptError(QStringLiteral("Индекс списка строк вне границ (%1)").arg(j));
    // The new text is charged before the old one is given back, so a refusal leaves the list and
    // its count unchanged. Replacing 10 characters by 4 charges 40 and returns 52, but for a
    // moment there must be room for both.
    keep(costOf(text));
    keep(-costOf(l[j]));
    l[j] = text;
}

std::optional<PaneCuttingChoice> ScriptLibrary::paneCuttingOptions(int i, bool askCells, bool askUngroup,
                                                                   bool askStart) {
    if (!paneDialog_)
        throw EScriptError(QStringLiteral("Диалог раскроя недоступен"));
    // The dialog gets its own copy of the list as the glass types to choose from.
    PaneCuttingRequest r;
    r.glassTypes = stringList(i);
    r.askCells = askCells;
    r.askUngroup = askUngroup;
    r.askStart = askStart;
    return paneDialog_(r);
}

QString ScriptLibrary::loadStringFromRegistry(int root, const QString& key, const QString& name) {
    // Root 1 means the user's registry, any other number the machine's. A key that is not
    // permitted reads as "", just like a missing value.
    settings::Registry* r = root == 1 ? userRegistry_ : machineRegistry_;
    if (!r || !registryKeyAllowed(key))
        return {};
    return r->readString(key, name).value_or(QString());
}

void ScriptLibrary::saveStringToRegistry(int root, const QString& key, const QString& name, const QString& value) {
    settings::Registry* r = root == 1 ? userRegistry_ : machineRegistry_;
    // A write without a registry or to a key that is not permitted is dropped without an error.
    if (r && registryKeyAllowed(key))
        r->writeString(key, name, value);
}

} // namespace reports
