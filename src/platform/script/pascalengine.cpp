#include "pascalengine.h"

#include "pascalinterpreter.h"
#include "pascalnodes.h"
#include "pascalparser.h"

#include <algorithm>
#include <charconv>
#include <list>
#include <mutex>

namespace script::pascal {

namespace {

// ---------------------------------------------------------------- kept programs
// A script run once per batch is the same text with the same names each time: its program is
// kept when its engine goes and given to the next engine that compiles the text. A compile reads
// of the engine's names only what the program records (Program::systemNames, memberChecks), so a
// kept program serves an engine whose answers to those are the same: its functions' arity, var
// parameters and types, its constants' values, its objects' classes and members, its types. The
// tree's calls of functions and literals of constants then take this engine's own (relink), as
// a new compile would. A program whose constant expressions worked something out of functions or
// objects while compiling is never kept. A kept program serves one engine at a time, so the
// nodes' own notes made at the first run (MemberExpr::inPlace, BinaryExpr::chain,
// AssignStmt::appendForm; each depends on the tree alone) are never written by two threads.

// The descriptions are made for every name a kept program uses each time it is taken: written
// piece by piece, without the formatting of whole texts.
void number(QString& out, long long n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out += QLatin1StringView(digits, end - digits);
}

// A text with its length before it, so that no two texts run together alike.
void text(QString& out, const QString& s) {
    number(out, s.size());
    out += u':';
    out += s;
}

void describeType(const TypeSpec* t, QString& out, int depth) {
    if (!t || depth > 8) {
        out += u'-';
        return;
    }
    out += u'T';
    number(out, int(t->kind));
    out += u':';
    text(out, t->name);
    out += t->hasMember ? u":1|" : u":0|";
    if (t->range) {
        out += u'r';
        number(out, t->range->low);
        out += u"..";
        number(out, t->range->high);
        out += u'|';
    }
    for (const auto& b : t->bounds) {
        out += u'b';
        number(out, b.low);
        out += u"..";
        number(out, b.high);
        out += u'|';
    }
    out += u'd';
    number(out, t->depth);
    out += u'|';
    describeType(t->element.get(), out, depth + 1);
    for (const auto& [name, field] : t->fields) {
        out += u'f';
        text(out, name);
        out += u'|';
        describeType(field.get(), out, depth + 1);
    }
}

// A value as the compiler may use it; false for objects, which the tree takes by relink.
bool describeValue(const Variant& v, QString& out, int depth) {
    number(out, int(v.kind()));
    out += u':';
    switch (v.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return true;
    case Variant::Kind::Boolean:
        out += v.toBool() ? u'1' : u'0';
        return true;
    case Variant::Kind::Integer:
        number(out, v.toInteger());
        return true;
    case Variant::Kind::Real:
        out += QString::number(v.toReal(), 'g', 17);
        return true;
    case Variant::Kind::String:
        text(out, v.string());
        return true;
    case Variant::Kind::Array: {
        if (depth > 8)
            return false;
        const ArrayData& a = *v.array();
        for (int d = 0; d < a.dimensions(); ++d) {
            number(out, a.bound(d).low);
            out += u"..";
            number(out, a.bound(d).high);
            out += u',';
        }
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!describeValue(a.element(i), out, depth + 1))
                return false;
        return true;
    }
    case Variant::Kind::Object:
        return false;
    }
    return false;
}

// What the compiler can learn of one name of the engine's.
QString describeName(const SystemNames& names, const QString& key) {
    const SystemSymbol* found = names.find(key);
    if (!found)
        return QStringLiteral("absent");
    const SystemSymbol& s = *found;
    QString out;
    out.reserve(128);
    number(out, int(s.kind));
    out += u'|';
    describeType(s.type.get(), out, 0);
    switch (s.kind) {
    case SystemSymbol::Kind::Native: {
        const NativeFunction& f = *s.native;
        out += u'|';
        text(out, f.name);
        out += u'|';
        number(out, f.minArgs);
        out += u'|';
        number(out, f.maxArgs);
        out += f.isFunction ? u"|1|" : u"|0|";
        for (bool var : f.varParams)
            out += var ? u'v' : u'.';
        out += u'|';
        for (const TypeRef& t : f.paramTypes)
            describeType(t.get(), out, 0);
        out += u'|';
        describeType(f.resultType.get(), out, 0);
        for (const Variant& d : f.defaults)
            if (!describeValue(d, out, 0))
                out += QStringLiteral("object");
        break;
    }
    case SystemSymbol::Kind::Constant:
        out += u'|';
        if (!describeValue(s.value, out, 0)) {
            const HostObject* o = s.value.object().get();
            if (o) {
                text(out, o->className());
                out += o->knowsAllMembers() ? u":1" : u":0";
            } else {
                out += u"null";
            }
        }
        break;
    case SystemSymbol::Kind::Type:
        break;
    }
    return out;
}

// What a name was when its program was kept: the entry of the shared table it found, if any, and
// how it read.
struct SeenName {
    QString key;
    QString seen;
    const SystemSymbol* shared = nullptr;
};

struct KeptEntry {
    QString source;
    int nesting = 0;
    std::vector<SeenName> names;
    std::unique_ptr<Program> program;
};

struct KeptPrograms {
    std::mutex mutex;
    std::list<KeptEntry> entries; // the last one kept first
    static constexpr std::size_t Bound = 8;
};

KeptPrograms& kept() {
    static KeptPrograms k;
    return k;
}

bool sameNames(const KeptEntry& e, const SystemNames& names) {
    for (const SeenName& n : e.names) {
        if (n.shared && names.findShared(n.key) == n.shared)
            continue; // the same entry of the table that never changes
        if (describeName(names, n.key) != n.seen)
            return false;
    }
    for (const Program::MemberCheck& c : e.program->memberChecks) {
        const SystemSymbol* it = names.find(c.object);
        if (!it || !it->value.isObject() || !it->value.object())
            return false;
        const HostObject& o = *it->value.object();
        if (o.knowsAllMembers() != c.knowsAll || (c.knowsAll && o.hasMember(c.member) != c.has))
            return false;
    }
    return true;
}

// Gives the tree the functions and objects of these names (null ones when names is null, so
// that a kept program holds nothing of the engine that went).
void relink(Program& p, const SystemNames* names) {
    for (auto& [key, site] : p.nativeSites)
        static_cast<NativeCallExpr*>(site)->fn = names ? names->at(key).native : nullptr;
    for (auto& [key, site] : p.constantSites)
        static_cast<LiteralExpr*>(site)->value = names ? names->at(key).value : Variant();
}

} // namespace

struct Engine::KeptProgram {
    QString source;
    std::vector<SeenName> names;
};

void Engine::releaseProgram() {
    interpreter_.reset();
    if (program_ && keep_) {
        relink(*program_, nullptr);
        KeptEntry e{std::move(keep_->source), limits_.nesting, std::move(keep_->names), std::move(program_)};
        KeptPrograms& k = kept();
        const std::lock_guard lock(k.mutex);
        k.entries.push_front(std::move(e));
        if (k.entries.size() > KeptPrograms::Bound)
            k.entries.pop_back();
    }
    keep_.reset();
    program_.reset();
}

QChar CallContext::decimalSeparator() const {
    return in.decimalSeparator();
}

MemoryBudget& CallContext::budget() const {
    return *in.budget();
}

std::shared_ptr<MemoryBudget> CallContext::budgetPointer() const {
    return in.budget();
}

void CallContext::checkText(std::size_t characters) const {
    in.checkText(characters, pos);
}

void CallContext::checkLimits() const {
    in.checkLimits(pos);
}

Dialogs* CallContext::dialogs() const {
    return in.dialogs();
}

Engine::Engine(RunLimits limits)
    : limits_(limits), system_(sharedStandardLibrary()),
      budget_(std::make_shared<MemoryBudget>(limits.memoryBytes)) {
    addRunLibrary(system_, budget_, filePaths_);
}

Engine::~Engine() {
    releaseProgram();
}

void Engine::addFunction(NativeFunction f) {
    addFunction(std::make_shared<NativeFunction>(std::move(f)));
}

void Engine::addFunction(std::shared_ptr<NativeFunction> f) {
    const QString key = f->name.toLower();
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Native;
    s.native = std::move(f);
    system_[key] = std::move(s);
}

std::optional<QString> Engine::declare(const QString& declaration,
                                       std::function<Variant(CallContext&, Variants&)> body) {
    try {
        NativeFunction f = parseDeclaration(declaration, system_);
        f.body = std::move(body);
        addFunction(std::move(f));
        return std::nullopt;
    } catch (const ERunError& e) {
        return e.message();
    }
}

void Engine::addConstant(const QString& name, const Variant& value) {
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Constant;
    s.value = value;
    system_[name.toLower()] = std::move(s);
}

bool Engine::knows(const QString& name) const {
    return system_.find(name.toLower()) != nullptr;
}

QString Engine::describe(Position where, const QString& message) const {
    const QString source = sourceName_.isEmpty() ? QStringLiteral("Сценарий") : sourceName_;
    if (where.line <= 0)
        return QStringLiteral("%1: %2").arg(source, message);
    return QStringLiteral("%1, строка %2, позиция %3: %4").arg(source).arg(where.line).arg(where.column).arg(message);
}

std::optional<QString> Engine::compile(const QString& source) {
    releaseProgram();
    reused_ = false;
    {
        KeptPrograms& k = kept();
        const std::lock_guard lock(k.mutex);
        for (auto it = k.entries.begin(); it != k.entries.end(); ++it)
            if (it->nesting == limits_.nesting && it->source == source && sameNames(*it, system_)) {
                program_ = std::move(it->program);
                keep_ =
                    std::make_unique<KeptProgram>(KeptProgram{std::move(it->source), std::move(it->names)});
                k.entries.erase(it);
                reused_ = true;
                break;
            }
    }
    try {
        if (program_) {
            relink(*program_, &system_);
        } else {
            program_ = compileProgram(source, system_, limits_.nesting);
            if (program_->relinkable) {
                keep_ = std::make_unique<KeptProgram>();
                keep_->source = source;
                std::vector<QString> keys = program_->systemNames;
                for (const Program::MemberCheck& c : program_->memberChecks)
                    keys.push_back(c.object);
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                for (const QString& key : keys)
                    keep_->names.push_back({key, describeName(system_, key), system_.findShared(key)});
            }
        }
        interpreter_ = std::make_unique<Interpreter>(*program_, limits_, budget_, dialogs_, &stopRequested_);
        interpreter_->globals().values[0] = QString(decimalSeparator_);
        interpreter_->setSpreadsheetServer(spreadsheetServer_);
        interpreter_->setPeriodicHook(hook_, hookEvery_);
        return std::nullopt;
    } catch (const ECompileError& e) {
        errorPosition_ = e.where();
        releaseProgram();
        return describe(e.where(), e.message());
    } catch (const ERunFault& e) { // a starting value refused, or larger than the memory allowed
        errorPosition_ = e.where();
        releaseProgram(); // the program is sound; the starting value is refused again next time
        return describe(e.where(), e.message());
    }
}

void Engine::setVariable(const QString& name, const Variant& value) {
    if (program_ && interpreter_) {
        for (std::size_t i = 0; i < program_->globalNames.size(); ++i) {
            if (program_->globalNames[i].compare(name, Qt::CaseInsensitive) == 0) {
                Variant& slot = interpreter_->globals().values[i];
                try {
                    slot = Interpreter::coerce(*program_->globalTypes[i], value, interpreter_.get());
                } catch (const ERunError& e) {
                    // The program handed in a value the script declares otherwise: the message
                    // names the variable and the line of its declaration.
                    throw ERunError(QStringLiteral("Переменная %1: %2").arg(program_->globalNames[i], e.message()),
                                    program_->globalPlaces[i], e.className());
                }
                return;
            }
        }
    }
    extraVariables_[name.toLower()] = value;
}

Variant Engine::variable(const QString& name) const {
    if (program_ && interpreter_) {
        for (std::size_t i = 0; i < program_->globalNames.size(); ++i)
            if (program_->globalNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return interpreter_->globals().values[i];
    }
    auto it = extraVariables_.find(name.toLower());
    return it == extraVariables_.end() ? Variant() : it->second;
}

void Engine::run() {
    if (!interpreter_)
        throw EScriptFailure(describe({}, QStringLiteral("Сценарий не откомпилирован")), {}, false);
    try {
        interpreter_->run();
    } catch (const ERunError& e) {
        throw EScriptFailure(describe(e.where(), e.message()), e.where(), false);
    } catch (const EStop& e) {
        throw EScriptFailure(describe(e.where(), e.message()), e.where(), true);
    } catch (const std::bad_alloc&) {
        throw EScriptFailure(describe({}, QStringLiteral("Сценарию не хватает памяти")), {}, true);
    }
}

} // namespace script::pascal
