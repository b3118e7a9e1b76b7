// Calls into a compiled script from its host: the handlers of report templates.
#include "pascalengine.h"
#include "pascalinterpreter.h"

namespace script::pascal {

namespace {

// Matches only routines of level 1, ignoring case; the first match wins. Null stands both for an
// unknown name and for no program at all, so callers need no check of their own.
const Routine* findRoutine(const Program* program, const QString& name) {
    if (!program)
        return nullptr;
    for (const auto& r : program->routines)
        if (r->level == 1 && r->name.compare(name, Qt::CaseInsensitive) == 0)
            return r.get();
    return nullptr;
}

} // namespace

QStringList Engine::declaredNames() const {
    QStringList names;
    if (!program_)
        return names;
    for (const QString& n : program_->globalNames)
        names << n;
    for (const auto& r : program_->routines)
        if (r->level == 1)
            names << r->name;
    return names;
}

bool Engine::hasRoutine(const QString& name) const {
    return findRoutine(program_.get(), name) != nullptr;
}

// Resizing drops surplus arguments and fills missing ones with empty values, so callRoutine
// converts those to the parameter's type and never evaluates a declared default here. Faults leave
// as EScriptFailure, whose last argument is false for a script error or a missing routine and true
// for EStop or exhausted memory.
Variant Engine::call(const QString& routine, Variants args) {
    const Routine* r = findRoutine(program_.get(), routine);
    if (!interpreter_ || !r || !r->body)
        throw EScriptFailure(describe({}, QStringLiteral("В сценарии нет процедуры %1").arg(routine)), {},
                             false);
    // A handler declared with fewer parameters than the host passes (or more) still runs.
    args.resize(r->params.size());
    try {
        return interpreter_->callFromHost(*r, args, r->pos);
    } catch (const ERunError& e) {
        throw EScriptFailure(describe(e.where(), e.message()), e.where(), false);
    } catch (const EStop& e) {
        throw EScriptFailure(describe(e.where(), e.message()), e.where(), true);
    } catch (const std::bad_alloc&) {
        throw EScriptFailure(describe({}, QStringLiteral("Сценарию не хватает памяти")), {}, true);
    }
}

// Stored under the lower-cased name; the Variant type lets coerce pass values through unchanged.
void Engine::addType(const QString& name) {
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Type;
    s.type = TypeSpec::of(TypeSpec::Kind::Variant);
    system_[name.toLower()] = std::move(s);
}

} // namespace script::pascal
