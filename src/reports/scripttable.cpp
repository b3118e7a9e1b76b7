#include "scripttable.h"

#include "app/prompt.h"
#include "pcxwriter.h"
#include "platform/dataset/dataset.h"
#include "platform/text/text.h"
#include "scriptdataset.h"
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
using script::Values;

ScriptTable::ScriptTable() {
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
    return const_cast<ScriptTable*>(this)->slot(i);
}

QString clientScriptsFolder(const QString& clientsRoot, int clientNumber) {
    if (clientsRoot.isEmpty())
        return {};
    return QDir(clientsRoot).filePath(QStringLiteral("%1/scripts").arg(clientNumber, 3, 10, QChar(u'0')));
}

QString pasVariant(const QString& fileName) {
    return fileName.left(std::max<qsizetype>(0, fileName.size() - 3)) + QStringLiteral("pas");
}

QString decodeScriptText(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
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

ScriptRunner::ScriptRunner(ScriptTable& table, ScriptLibrary& library, app::Prompt* prompt)
    : table_(table), library_(library), prompt_(prompt) {}

void ScriptRunner::registerMain(script::Host& host, int registration) {
    auto objectOf = [this](const QString& name) -> Value {
        dataset::DataSet* ds = main_.dataSet ? main_.dataSet(name) : nullptr;
        return ds ? Value(makeDataSetObject(ds)) : Value();
    };
    if (registration & RegisterMain) {
        for (const char* name : {"offers", "mans", "status", "kompl"})
            host.setVariable(QString::fromUtf8(name), objectOf(QString::fromUtf8(name)));
        host.registerFunction(QStringLiteral("IndexOfProfile"), [this](const Values& a) -> Values {
            return {main_.indexOfProfile
                        ? main_.indexOfProfile(script::argument(a, 0, "IndexOfProfile").toString())
                        : 0};
        });
        host.registerFunction(QStringLiteral("SaveIDImageToPCX"), [this](const Values& a) -> Values {
            saveIDImageToPCX(script::argument(a, 0, "SaveIDImageToPCX").toString(),
                             script::argument(a, 1, "SaveIDImageToPCX").toString());
            return {};
        });
        host.registerFunction(QStringLiteral("LoadIDImageToIMG"), [this](const Values& a) -> Values {
            if (main_.loadIDImageToIMG)
                main_.loadIDImageToIMG(script::argument(a, 0, "LoadIDImageToIMG").toString());
            return {};
        });
    } else if (registration & RegisterOffers)
        host.setVariable(QStringLiteral("offers"), objectOf(QStringLiteral("offers")));

    if (registration & RegisterMain) {
        // The database functions come with the main preparation.
        host.registerFunction(QStringLiteral("GetMatRecyclers"), [this](const Values& a) -> Values {
            const auto v = main_.matRecyclers
                               ? main_.matRecyclers(script::argument(a, 0, "GetMatRecyclers").toString())
                               : std::nullopt;
            return {v.value_or(-1.0)};
        });
        host.registerFunction(QStringLiteral("ExecQueryO"), [this, objectOf](const Values& a) -> Values {
            if (!main_.execQueryO)
                throw EScriptError(QStringLiteral("Запросы к базе заказов недоступны"));
            main_.execQueryO(script::argument(a, 0, "ExecQueryO").toString());
            return {objectOf(QStringLiteral("iwqo"))};
        });
        host.registerFunction(QStringLiteral("RecordCount"), [this](const Values& a) -> Values {
            return {recordCount(script::argument(a, 0, "RecordCount").toString())};
        });
        host.setVariable(QStringLiteral("iwqo"), objectOf(QStringLiteral("iwqo")));
    }
}

void ScriptRunner::saveIDImageToPCX(const QString& key, const QString& fileName) {
    const QString file = library_.paths().check(fileName);
    const QImage image = main_.cutImage ? main_.cutImage(key) : QImage();
    if (!image.isNull() && !savePcx(image, file))
        throw EScriptError(QStringLiteral("Ошибка ввода-вывода: не удалось записать рисунок \"%1\"").arg(file));
}

int ScriptRunner::recordCount(const QString& name) const {
    dataset::DataSet* ds = main_.dataSet ? main_.dataSet(name) : nullptr;
    return ds && ds->active() ? ds->recordCount() : 0;
}

ScriptRunner::RunServices::RunServices(ScriptRunner& runner, const ScriptRun& r)
    : runner_(runner), saved_(runner.main_.indexOfProfile) {
    if (!r.profileNames.isEmpty())
        runner_.main_.indexOfProfile = [names = r.profileNames](const QString& name) {
            return IndexOfProfile(names, name);
        };
}

ScriptRunner::RunServices::~RunServices() { runner_.main_.indexOfProfile = std::move(saved_); }

int IndexOfProfile(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return 0;
}

std::optional<std::map<QString, Value>> ScriptRunner::run(const ScriptRun& r) {
    const RunServices services(*this, r);
    const int slot = r.tag - ScriptTable::FirstTag;
    LoadScript(table_, overrides_, r.tag, slot, r.fileName);

    script::Host host(limits_);
    // Always there, as the spreadsheet and the standard functions were for every script.
    library_.registerFunctions(host);
    host.registerFunction(QStringLiteral("ShowMessage"), [this](const Values& a) -> Values {
        if (prompt_)
            prompt_->info(script::argument(a, 0, "ShowMessage").toString());
        return {};
    });
    host.registerFunction(QStringLiteral("AskYesNo"), [this](const Values& a) -> Values {
        return {prompt_ ? prompt_->question(script::argument(a, 0, "AskYesNo").toString()) : false};
    });
    registerMain(host, r.registration);

    const BuiltInScript* b = ScriptTable::builtIn(r.tag);
    const QString chunk = b ? QString::fromUtf8(b->name) : QStringLiteral("script%1").arg(r.tag);
    if (const auto error = host.compile(table_.slot(slot), chunk)) {
        if (prompt_)
            prompt_->error(*error);
        return std::nullopt;
    }
    for (const auto& [name, value] : r.in)
        host.setVariable(name, value);
    try {
        host.run();
    } catch (...) {
        library_.closeTextFiles(false);
        throw;
    }
    library_.closeTextFiles(true);
    std::map<QString, Value> out;
    for (const QString& name : r.out)
        out[name] = host.variable(name);
    return out;
}

} // namespace reports
