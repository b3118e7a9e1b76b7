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

using script::argument;
using script::EScriptError;
using script::Value;
using script::Values;

// --- paths -------------------------------------------------------------------------------------

namespace {

// The path with every link on it followed, also a link whose target does not exist yet (a
// dangling link would otherwise let a script create a file wherever it points). Empty when the
// links loop.
QString resolved(const QString& path, int hops = 0) {
    const QString clean = QDir::cleanPath(QString(path).replace(u'\\', u'/'));
    if (hops > 40)
        return {};
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString current = clean.startsWith(u'/') ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        const QString next = current + u'/' + part;
        const QFileInfo info(next);
        if (info.isSymLink()) {
            QString target = info.symLinkTarget();
            if (target.isEmpty())
                return {};
            current = resolved(target, hops + 1);
            if (current.isEmpty())
                return {};
        } else {
            current = next;
        }
    }
    return current.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(current);
}

bool inside(const QString& path, const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString f = folder.endsWith(u'/') ? folder.chopped(1) : folder;
    return path == f || path.startsWith(f + u'/');
}

} // namespace

void ScriptPathPolicy::allowPickedPath(const QString& path) {
    if (!path.isEmpty())
        picked_ << resolved(path);
}

bool ScriptPathPolicy::allowed(const QString& path) const {
    const QString p = QString(path).replace(u'\\', u'/');
    if (!QDir::isAbsolutePath(p))
        return false;
    const QString r = resolved(p);
    if (r.isEmpty())
        return false;
    for (const QString& f : folders_)
        if (inside(r, resolved(f)))
            return true;
    return picked_.contains(r);
}

QString ScriptPathPolicy::check(const QString& path) const {
    if (!allowed(path))
        throw EScriptError(QStringLiteral("Сценарию запрещён доступ к \"%1\": разрешены только рабочие папки "
                                          "программы и файлы, выбранные пользователем")
                               .arg(path));
    return resolved(path);
}

// --- text files --------------------------------------------------------------------------------

// A file being written goes to a temporary file beside it and takes the name only when it is
// closed, so a run that fails half way never leaves a truncated file in place.
struct ScriptLibrary::TextFile {
    QFile file; // reading
    std::unique_ptr<QSaveFile> out;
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
                out->cancelWriting();
                out->commit();
            }
        }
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

QStringList scriptWorkFolders(const QString& workingFolder) {
    const QDir work(QDir::fromNativeSeparators(workingFolder));
    QStringList out;
    for (const char* name : {"BUF", "CUTS", "EXTREP", "REPORTS", "SCRIPTS"})
        out << work.absoluteFilePath(QString::fromLatin1(name));
    return out;
}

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
    const QString codes = settings::groupOf(QStringLiteral("\\Software\\K\\Ramoset\\AccessCodes")).toLower();
    if (group == codes || group.startsWith(codes + u'/'))
        return false;
    for (const QString& k : registryKeys_) {
        const QString allowed = settings::groupOf(k).toLower();
        if (!allowed.isEmpty() && (group == allowed || group.startsWith(allowed + u'/')))
            return true;
    }
    return false;
}

namespace {
// What a kept text costs: its characters and the list's slot for it.
std::ptrdiff_t costOf(const QString& s) {
    return std::ptrdiff_t(s.size()) * 2 + 32;
}
} // namespace

void ScriptLibrary::keep(std::ptrdiff_t bytes) {
    const auto budget = pascalBudget_.lock();
    if (bytes > 0) {
        // Charged before the list grows, so a refused text is never stored.
        if (script::Host* host = script::Host::running())
            host->accountKeptMemory(bytes);
        else if (budget)
            budget->charge(std::size_t(bytes));
        keptBytes_ += std::size_t(bytes);
    } else if (bytes < 0) {
        const std::size_t back = std::min(keptBytes_, std::size_t(-bytes));
        keptBytes_ -= back;
        if (script::Host* host = script::Host::running())
            host->accountKeptMemory(-std::ptrdiff_t(back));
        else if (budget)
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

int intArg(const Values& a, std::size_t n, const char* f) {
    return int(argument(a, n, f).toInteger());
}
QString textArg(const Values& a, std::size_t n, const char* f) {
    return argument(a, n, f).toString();
}
QString textArgOr(const Values& a, std::size_t n, const QString& fallback) {
    return n < a.size() && !a[n].isNil() ? a[n].toString() : fallback;
}

EScriptError ioError(const QString& what, const QString& path, const QString& reason) {
    return EScriptError(QStringLiteral("Ошибка ввода-вывода: %1 \"%2\": %3").arg(what, path, reason));
}

QString filterOf(const QString& name, const QString& ext) {
    return name + u'|' + ext;
}

} // namespace

// --- the functions, shared by both engines -----------------------------------------------------

void ScriptLibrary::openFileToWrite(int no, const QString& fileName) {
    TextFile& t = textFile(no);
    const QString path = paths_.check(fileName);
    t.close(true);
    t.out = std::make_unique<QSaveFile>(path);
    t.writing = true;
    if (!t.out->open(QIODevice::WriteOnly)) {
        const QString reason = t.out->errorString();
        t.close(false);
        throw ioError(QStringLiteral("не удалось создать файл"), path, reason);
    }
}

void ScriptLibrary::writeToFile(int no, const QString& text) {
    TextFile& t = textFile(no);
    if (!t.isOpen() || !t.writing)
        throw ioError(QStringLiteral("файл не открыт для записи"), QString::number(no), QStringLiteral("номер файла"));
    const QByteArray bytes = text::toCp1251(text);
    if (t.out->write(bytes) != bytes.size())
        throw ioError(QStringLiteral("не удалось записать в файл"), t.name(), t.out->errorString());
}

void ScriptLibrary::closeOpenedFile(int no) {
    TextFile& t = textFile(no);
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
    if (QFileInfo(from) == QFileInfo(to))
        return;
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw ioError(QStringLiteral("не удалось скопировать в"), to, from);
}

void ScriptLibrary::createDir(const QString& path) {
    QDir().mkdir(paths_.check(path));
}

bool ScriptLibrary::fileExists(const QString& path) {
    return QFileInfo(paths_.check(path)).isFile();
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
    for (const QString& f : dialogs_->openFileNames(ext, filter))
        out += pickedPath(f) + u'*';
    return out;
}

void ScriptLibrary::openTextFileForRead(int no, const QString& fileName) {
    TextFile& t = textFile(no);
    const QString path = paths_.check(fileName);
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
    QByteArray line = t.file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return text::fromCp1251(line);
}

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
    keep(costOf(text));
    keep(-costOf(l[j]));
    l[j] = text;
}

std::optional<PaneCuttingChoice> ScriptLibrary::paneCuttingOptions(int i, bool askCells, bool askUngroup,
                                                                   bool askStart) {
    if (!paneDialog_)
        throw EScriptError(QStringLiteral("Диалог раскроя недоступен"));
    PaneCuttingRequest r;
    r.glassTypes = stringList(i);
    r.askCells = askCells;
    r.askUngroup = askUngroup;
    r.askStart = askStart;
    return paneDialog_(r);
}

QString ScriptLibrary::loadStringFromRegistry(int root, const QString& key, const QString& name) {
    settings::Registry* r = root == 1 ? userRegistry_ : machineRegistry_;
    if (!r || !registryKeyAllowed(key))
        return {};
    return r->readString(key, name).value_or(QString());
}

void ScriptLibrary::saveStringToRegistry(int root, const QString& key, const QString& name, const QString& value) {
    settings::Registry* r = root == 1 ? userRegistry_ : machineRegistry_;
    if (r && registryKeyAllowed(key))
        r->writeString(key, name, value);
}

void ScriptLibrary::registerFunctions(script::Host& host) {
    // The lists live across runs: what they already hold is part of this run's memory.
    host.accountKeptMemory(std::ptrdiff_t(keptBytes_));
    pascalBudget_.reset();
    auto fn = [&host](const char* name, script::Function f) {
        host.registerFunction(QString::fromUtf8(name), std::move(f));
    };

    fn("OpenFileToWrite", [this](const Values& a) -> Values {
        openFileToWrite(intArg(a, 0, "OpenFileToWrite"), textArg(a, 1, "OpenFileToWrite"));
        return {};
    });
    auto writer = [this](const char* name, auto line) {
        return [this, name, line](const Values& a) -> Values {
            const int no = intArg(a, 0, name);
            writeToFile(no, line(argument(a, 1, name)));
            return {};
        };
    };
    fn("WriteToFile", writer("WriteToFile", [](const Value& v) { return v.toString(); }));
    fn("WriteLnToFile",
       writer("WriteLnToFile", [](const Value& v) { return v.toString() + QStringLiteral("\r\n"); }));
    fn("WriteLnToFileI", writer("WriteLnToFileI", [](const Value& v) {
           return QString::number(v.toInteger()) + QStringLiteral("\r\n");
       }));
    fn("WriteLnToFileR", writer("WriteLnToFileR", [](const Value& v) {
           return DefaultRealText(v.toDouble()) + QStringLiteral("\r\n");
       }));
    fn("CloseOpenedFile", [this](const Values& a) -> Values {
        closeOpenedFile(intArg(a, 0, "CloseOpenedFile"));
        return {};
    });
    fn("CopyFile", [this](const Values& a) -> Values {
        copyFile(textArg(a, 0, "CopyFile"), textArg(a, 1, "CopyFile"));
        return {};
    });
    fn("CreateDir", [this](const Values& a) -> Values {
        createDir(textArg(a, 0, "CreateDir"));
        return {};
    });
    fn("FileExists", [this](const Values& a) -> Values { return {fileExists(textArg(a, 0, "FileExists"))}; });
    fn("DeleteFile", [this](const Values& a) -> Values {
        deleteFile(textArg(a, 0, "DeleteFile"));
        return {};
    });
    fn("GetTextFileNameForSave", [this](const Values&) -> Values {
        return {fileNameForSave(QStringLiteral("*.txt"), QStringLiteral("TXT files|*.txt"))};
    });
    fn("GetFileNameForSave", [this](const Values& a) -> Values {
        const QString ext = textArg(a, 0, "GetFileNameForSave");
        return {fileNameForSave(ext, filterOf(textArg(a, 1, "GetFileNameForSave"), ext))};
    });
    fn("GetFileNameForOpen", [this](const Values& a) -> Values {
        const QString ext = textArg(a, 0, "GetFileNameForOpen");
        return {fileNameForOpen(ext, filterOf(textArg(a, 1, "GetFileNameForOpen"), ext))};
    });
    fn("GetFileNameSForOpen", [this](const Values& a) -> Values {
        const QString ext = textArg(a, 0, "GetFileNameSForOpen");
        return {fileNamesForOpen(ext, filterOf(textArg(a, 1, "GetFileNameSForOpen"), ext))};
    });
    fn("GetSumName", [](const Values& a) -> Values {
        return {GetSumName(argument(a, 0, "GetSumName").toDouble(), textArgOr(a, 1, QStringLiteral("грн.")),
                           textArgOr(a, 2, QStringLiteral("коп.")))};
    });
    fn("GetSumNameU", [](const Values& a) -> Values {
        return {GetSumNameU(argument(a, 0, "GetSumNameU").toDouble(), textArgOr(a, 1, QStringLiteral("грн.")),
                            textArgOr(a, 2, QStringLiteral("коп.")))};
    });
    auto openForRead = [this](const char* name) {
        return [this, name](const Values& a) -> Values {
            openTextFileForRead(intArg(a, 0, name), textArg(a, 1, name));
            return {};
        };
    };
    fn("OpenTextFileForRead", openForRead("OpenTextFileForRead"));
    fn("OpenTextFileToRead", openForRead("OpenTextFileToRead"));
    fn("CloseOpenedTextFile", [this](const Values& a) -> Values {
        closeOpenedTextFile(intArg(a, 0, "CloseOpenedTextFile"));
        return {};
    });
    fn("ReadLnStringFromTextFile",
       [this](const Values& a) -> Values { return {readLine(intArg(a, 0, "ReadLnStringFromTextFile"))}; });
    fn("ReadLnIntegerFromTextFile",
       [this](const Values& a) -> Values { return {readInteger(intArg(a, 0, "ReadLnIntegerFromTextFile"))}; });
    fn("EndOfTextFile", [this](const Values& a) -> Values {
        TextFile& t = textFile(intArg(a, 0, "EndOfTextFile"));
        return {!t.isOpen() || t.writing || t.file.atEnd()};
    });
    fn("ZExtractFileName",
       [](const Values& a) -> Values { return {ZExtractFileName(textArg(a, 0, "ZExtractFileName"))}; });
    fn("ZExtractFilePath",
       [](const Values& a) -> Values { return {ZExtractFilePath(textArg(a, 0, "ZExtractFilePath"))}; });
    fn("ZExtractFileExt",
       [](const Values& a) -> Values { return {ZExtractFileExt(textArg(a, 0, "ZExtractFileExt"))}; });
    fn("ZChangeFileExt", [](const Values& a) -> Values {
        return {ZChangeFileExt(textArg(a, 0, "ZChangeFileExt"), textArg(a, 1, "ZChangeFileExt"))};
    });
    fn("ClearStringList", [this](const Values& a) -> Values {
        clearStringList(intArg(a, 0, "ClearStringList"));
        return {};
    });
    fn("AddToStringList", [this](const Values& a) -> Values {
        addToStringList(intArg(a, 0, "AddToStringList"), textArg(a, 1, "AddToStringList"));
        return {};
    });
    fn("IndexOfStringList", [this](const Values& a) -> Values {
        return {indexOfStringList(intArg(a, 0, "IndexOfStringList"), textArg(a, 1, "IndexOfStringList"))};
    });
    fn("CountOfStringList", [this](const Values& a) -> Values {
        return {static_cast<long long>(stringList(intArg(a, 0, "CountOfStringList")).size())};
    });
    fn("StringOfStringList", [this](const Values& a) -> Values {
        return {stringOfStringList(intArg(a, 0, "StringOfStringList"), intArg(a, 1, "StringOfStringList"))};
    });
    fn("SetStringOfStringList", [this](const Values& a) -> Values {
        setStringOfStringList(intArg(a, 0, "SetStringOfStringList"), intArg(a, 1, "SetStringOfStringList"),
                              textArg(a, 2, "SetStringOfStringList"));
        return {};
    });
    auto paneDialog = [this](const Values& a, bool full) -> Values {
        const char* name = full ? "ShowPaneExpD2" : "ShowPaneExpD1";
        const auto choice = paneCuttingOptions(intArg(a, 0, name), argument(a, 1, name).toBool(),
                                               argument(a, 2, name).toBool(), full && argument(a, 3, name).toBool());
        const PaneCuttingChoice c = choice.value_or(PaneCuttingChoice{});
        if (full)
            return {choice.has_value(), c.cellsPerTrolley, c.startTrolley,
                    c.startCell,        c.glassType,       c.keepPositionsGrouped};
        return {choice.has_value(), c.cellsPerTrolley, c.glassType, c.keepPositionsGrouped};
    };
    fn("ShowPaneExpD1", [paneDialog](const Values& a) { return paneDialog(a, false); });
    fn("ShowPaneExpD2", [paneDialog](const Values& a) { return paneDialog(a, true); });
    // Font direction of a bitmap that nothing in the program creates: accepted and ignored.
    fn("SetFontDirectionB", [](const Values&) -> Values { return {}; });
    fn("IntToHex", [](const Values& a) -> Values {
        return {IntToHex(argument(a, 0, "IntToHex").toInteger(), intArg(a, 1, "IntToHex"))};
    });
    fn("LoadStringFromRegistry", [this](const Values& a) -> Values {
        return {loadStringFromRegistry(intArg(a, 0, "LoadStringFromRegistry"), textArg(a, 1, "LoadStringFromRegistry"),
                                       textArg(a, 2, "LoadStringFromRegistry"))};
    });
    fn("SaveStringToRegistry", [this](const Values& a) -> Values {
        saveStringToRegistry(intArg(a, 0, "SaveStringToRegistry"), textArg(a, 1, "SaveStringToRegistry"),
                             textArg(a, 2, "SaveStringToRegistry"), textArg(a, 3, "SaveStringToRegistry"));
        return {};
    });
    // Text read as cp1251 that really held UTF-8 bytes becomes readable again.
    fn("Utf8ToAnsi", [](const Values& a) -> Values { return {Utf8ToAnsiText(textArg(a, 0, "Utf8ToAnsi"))}; });
    fn("IntTo26Z", [](const Values& a) -> Values {
        return {IntTo26Z(argument(a, 0, "IntTo26Z").toInteger(), intArg(a, 1, "IntTo26Z"))};
    });
    // Dates and text order without the os library.
    fn("Today",
       [](const Values&) -> Values { return {QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))}; });
    fn("Now", [](const Values&) -> Values {
        return {QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))};
    });
    fn("ContainsText", [](const Values& a) -> Values {
        return {textArg(a, 0, "ContainsText").contains(textArg(a, 1, "ContainsText"), Qt::CaseInsensitive)};
    });
    fn("CompareText", [](const Values& a) -> Values {
        const int c = textArg(a, 0, "CompareText").compare(textArg(a, 1, "CompareText"), Qt::CaseInsensitive);
        return {c < 0 ? -1 : c > 0 ? 1 : 0};
    });
    host.setVariable(QStringLiteral("DecimalSeparator"), QString(QLocale::system().decimalPoint()));

    // The workbook takes the place of the spreadsheet application.
    fn("NewWorkbook", [this](const Values& a) -> Values {
        const int sheets = a.empty() || a[0].isNil() ? 3 : std::max(1, intArg(a, 0, "NewWorkbook"));
        auto wb = std::make_shared<workbook::Workbook>(workbook::Workbook::withDefaultSheets(sheets));
        return {makeWorkbookObject(wb, this, &paths_, showWorkbook_)};
    });
    fn("OpenWorkbook", [this](const Values& a) -> Values {
        const QString path = paths_.check(textArg(a, 0, "OpenWorkbook"));
        try {
            auto wb = std::make_shared<workbook::Workbook>(workbook::Workbook::load(path));
            return {makeWorkbookObject(wb, this, &paths_, showWorkbook_)};
        } catch (const workbook::EWorkbookError& e) {
            throw EScriptError(e.message());
        }
    });
}

} // namespace reports
