/*
 * Holds the script texts in numbered slots, replaces them with a firm's own versions and gives
 * running scripts some of their services. The table starts with the built-in texts; LoadScript
 * then lays a stored record and script files over a slot, finding files regardless of letter case
 * and decoding them as UTF-8 or cp1251. ScriptRunner reaches pictures, data sets and profile names
 * through the callbacks in main_, and RunServices swaps the profile lookup for the length of one
 * run.
 */
#include "scripttable.h"

#include "base/prompt.h"
#include "pcxwriter.h"
#include "platform/dataset/dataset.h"
#include "platform/text/text.h"
#include "scriptlibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcScripts, "ramoset.reports.scripts")

namespace reports {

using script::EScriptError;
using script::Value;

ScriptTable::ScriptTable() {
    // A built-in script sits at its tag less FirstTag; slots without one stay empty.
    for (const BuiltInScript& b : builtIns())
        slots_[std::size_t(b.tag - FirstTag)] = QString::fromUtf8(b.text);
}

const BuiltInScript* ScriptTable::builtIn(int tag) {
    for (const BuiltInScript& b : builtIns())
        if (b.tag == tag)
            return &b;
    return nullptr;
}

QString& ScriptTable::slot(int i) {
    if (i < 0 || i >= SlotCount)
        throw EScriptError(QStringLiteral("Нет сценария с номером %1").arg(i));
    return slots_[std::size_t(i)];
}

const QString& ScriptTable::slot(int i) const {
    // The cast only shares the range check: the other overload changes nothing itself, and the
    // result is const again.
    return const_cast<ScriptTable*>(this)->slot(i);
}

QString clientScriptsFolder(const QString& clientsRoot, int clientNumber) {
    if (clientsRoot.isEmpty())
        return {};
    // The number is padded to three digits: client 7 has "007/scripts" below the root.
    return QDir(clientsRoot).filePath(QStringLiteral("%1/scripts").arg(clientNumber, 3, 10, QChar(u'0')));
}

QString pasVariant(const QString& fileName) {
    // Swaps the last three characters, whatever they are: "a.txt" becomes "a.pas". A name shorter
    // than three becomes just "pas".
    return fileName.left(std::max<qsizetype>(0, fileName.size() - 3)) + QStringLiteral("pas");
}

QString decodeScriptText(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for more input, so such a text is read as cp1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    return utf8.hasError() ? text::fromCp1251(bytes) : asUtf8;
}

std::optional<QString> readScriptFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeScriptText(f.readAll());
}

namespace {

// Files copied from older installations may differ in letter case from the names the program asks for.
QString findIgnoringCase(const QString& folder, const QString& name) {
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    // The exact name wins over entries that differ only in case.
    if (dir.exists(name))
        return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

QString scriptsFolderOf(const QString& workFolder) {
    if (workFolder.isEmpty())
        return {};
    const QDir work(workFolder);
    for (const QString& entry : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.compare(u"SCRIPTS", Qt::CaseInsensitive) == 0)
            return work.filePath(entry);
    return {};
}

} // namespace

// Lays the sources over the slot in order, and each one found replaces the text before it: the
// stored record, then SCRIPTS, then the client's folder, in each folder the given name before its
// "pas" variant. The last one read therefore stands, and source names that one. When nothing is
// found, the slot and source stay as they were.
void LoadScript(ScriptTable& table, const ScriptOverrides& o, int id, int slot, const QString& fileName,
                QString* source) {
    QString& text = table.slot(slot);
    if (o.userParam)
        if (const auto stored = o.userParam(id)) {
            text = *stored;
            if (source)
                *source = QStringLiteral("запись USERPARAMS %1").arg(id);
        }
    const QString scripts = scriptsFolderOf(o.workFolder);
    for (const QString& folder : {scripts, o.clientScriptsFolder})
        for (const QString& name : {fileName, pasVariant(fileName)})
            if (const QString path = findIgnoringCase(folder, name); !path.isEmpty())
                if (const auto content = readScriptFile(path)) {
                    qCDebug(lcScripts) << "script" << id << "from" << path;
                    text = *content;
                    // Named as the firm knows it: below the working folder as SCRIPTS\name.
                    if (source)
                        *source = QStringLiteral("файл %1").arg(
                            folder == scripts ? QStringLiteral("SCRIPTS\\") + QFileInfo(path).fileName()
                                              : QDir::toNativeSeparators(path));
                }
}

ScriptRunner::ScriptRunner(ScriptTable& table, ScriptLibrary& library, base::Prompt* prompt)
    : table_(table), library_(library), prompt_(prompt) {}

void ScriptRunner::saveIDImageToPCX(const QString& key, const QString& fileName) {
    // Checked before the picture is made, so a refused path throws even when there is no picture.
    // A missing picture writes nothing and is no error.
    const QString file = library_.paths().check(fileName);
    const QImage image = main_.cutImage ? main_.cutImage(key) : QImage();
    if (!image.isNull() && !savePcx(image, file))
        throw EScriptError(QStringLiteral("Ошибка ввода-вывода: не удалось записать рисунок \"%1\"").arg(file));
}

// An unknown or closed data set counts as 0 records.
int ScriptRunner::recordCount(const QString& name) const {
    dataset::DataSet* ds = main_.dataSet ? main_.dataSet(name) : nullptr;
    return ds && ds->active() ? ds->recordCount() : 0;
}

ScriptRunner::RunServices::RunServices(ScriptRunner& runner, const ScriptRun& r)
    : runner_(runner), saved_(runner.main_.indexOfProfile) {
    // The lambda holds its own copy of the names, so it does not depend on the ScriptRun staying
    // alive. A run without names keeps the lookup already set.
    if (!r.profileNames.isEmpty())
        runner_.main_.indexOfProfile = [names = r.profileNames](const QString& name) {
            return IndexOfProfile(names, name);
        };
}

// Putting the lookup back in the destructor also covers a run that ends by an exception.
ScriptRunner::RunServices::~RunServices() { runner_.main_.indexOfProfile = std::move(saved_); }

// Counts from 1 so that 0 can mean not found: "B" in the names "a", "b" gives 2.
int IndexOfProfile(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return 0;
}

} // namespace reports
