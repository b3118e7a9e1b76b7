#include "pascalengine.h"

#include "pascalinterpreter.h"
#include "pascalparser.h"

namespace script::pascal {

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
    : limits_(limits), budget_(std::make_shared<MemoryBudget>(limits.memoryBytes)) {
    addStandardLibrary(system_, budget_, filePaths_);
}

Engine::~Engine() = default;

void Engine::addFunction(NativeFunction f) {
    const QString key = f.name.toLower();
    SystemSymbol s;
    s.kind = SystemSymbol::Kind::Native;
    s.native = std::make_shared<NativeFunction>(std::move(f));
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
    return system_.count(name.toLower()) != 0;
}

QString Engine::describe(Position where, const QString& message) const {
    const QString source = sourceName_.isEmpty() ? QStringLiteral("Сценарий") : sourceName_;
    if (where.line <= 0)
        return QStringLiteral("%1: %2").arg(source, message);
    return QStringLiteral("%1, строка %2, позиция %3: %4").arg(source).arg(where.line).arg(where.column).arg(message);
}

std::optional<QString> Engine::compile(const QString& source) {
    interpreter_.reset();
    program_.reset();
    try {
        program_ = compileProgram(source, system_, limits_.nesting);
        interpreter_ = std::make_unique<Interpreter>(*program_, limits_, budget_, dialogs_, &stopRequested_);
        interpreter_->globals().values[0] = QString(decimalSeparator_);
        interpreter_->setSpreadsheetServer(spreadsheetServer_);
        interpreter_->setPeriodicHook(hook_, hookEvery_);
        return std::nullopt;
    } catch (const ECompileError& e) {
        errorPosition_ = e.where();
        program_.reset();
        return describe(e.where(), e.message());
    } catch (const ERunFault& e) { // a starting value refused, or larger than the memory allowed
        errorPosition_ = e.where();
        program_.reset();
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
