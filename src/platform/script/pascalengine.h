#pragma once
// The engine that runs the installations' stored scripts, written in their Pascal dialect.
// Protocol of a run: register what the script may use (functions, objects, constants), compile
// (an error names the source, line and column), set the script's variables by name, run, read
// variables back. An engine runs one script once; a new run gets a new engine, so nothing a
// script leaves behind reaches the next. Steps, wall-clock time (time spent in the program's
// functions included; the host's own work between its calls of handlers is not the script's),
// memory, call depth and nesting are bounded, and the user can stop a run.

#include "pascalsyntax.h"
#include "pascalvalue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace script::pascal {

struct RunLimits {
    long long steps = 100'000'000;
    std::size_t memoryBytes = 256u * 1024 * 1024;
    std::chrono::milliseconds wallClock = std::chrono::seconds(120);
    int callDepth = 200;
    int nesting = 256; // of statements and expressions in the source
    // Stack a run may use on its thread (0: what the thread has, less a reserve).
    std::size_t stackBytes = 0;
};

// A failure of compile or run, with the whole message shown to the user.
class EScriptFailure : public std::runtime_error {
public:
    EScriptFailure(const QString& message, Position where, bool stopped)
        : std::runtime_error(message.toStdString()), message_(message), where_(where), stopped_(stopped) {}
    const QString& message() const { return message_; }
    Position where() const { return where_; }
    // A bound of the run or the user ended it (not an error of the script's own logic).
    bool stopped() const { return stopped_; }

private:
    QString message_;
    Position where_;
    bool stopped_;
};

// The dialogs a script may show. Without them messages are dropped, MessageDlg answers with its
// first button and InputBox gives its default text.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const QString& text) = 0;
    // dialogType: mtWarning 0, mtError 1, mtInformation 2, mtConfirmation 3, mtCustom 4;
    // buttons: mbYes 0 .. mbHelp 10, in the order given. Returns the mr… value of the answer.
    virtual int messageDlg(const QString& text, int dialogType, const std::vector<int>& buttons) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                            const QString& defaultText) = 0;
};

class Interpreter;

// What a library or program function sees of the run that calls it.
struct CallContext {
    Interpreter& in;
    Position pos;
    QChar decimalSeparator() const;
    MemoryBudget& budget() const;
    std::shared_ptr<MemoryBudget> budgetPointer() const;
    // Refuses, before it is made, a text of this many characters that would not fit in memory.
    void checkText(std::size_t characters) const;
    // Ends the run when a bound is passed or a stop was asked for; long program functions call it.
    void checkLimits() const;
    Dialogs* dialogs() const;
};

// The file a script's path names, in the form the system uses; throws ERunError naming the path
// when scripts may not use it. The library's file methods (TStringList.SaveToFile, LoadFromFile)
// go through it; without one they are refused.
using FilePathCheck = std::function<QString(const QString& path)>;

// Makes the spreadsheet application for CreateOleObject('Excel.Application').
using SpreadsheetServer = std::function<std::shared_ptr<HostObject>(CallContext&)>;

// A name visible to every script of the engine.
struct SystemSymbol {
    enum class Kind { Native, Constant, Type } kind = Kind::Constant;
    std::shared_ptr<NativeFunction> native;
    Variant value;
    TypeRef type; // also set for class names, which are values (TStringList.Create) and types

};
// The names an engine's scripts see, keys in lower case: the engine's own over a table shared
// read-only by every engine (the standard library, made once).
class SystemNames {
public:
    using Map = std::unordered_map<QString, SystemSymbol>;
    SystemNames() = default;
    explicit SystemNames(std::shared_ptr<const Map> shared) : shared_(std::move(shared)) {}
    // An own name, added or replacing the shared one.
    SystemSymbol& operator[](const QString& key) { return own_[key]; }
    // A table of names made once for the program's life and shared read-only by many engines,
    // put over the names there are so far: its names replace earlier ones of the same key, and
    // own names added later replace its.
    void addShared(std::shared_ptr<const Map> layer) {
        for (const auto& entry : *layer)
            own_.erase(entry.first);
        layers_.push_back(std::move(layer));
    }
    // Null when no table has the name.
    const SystemSymbol* find(const QString& key) const {
        if (const auto it = own_.find(key); it != own_.end())
            return &it->second;
        return findShared(key, false);
    }
    // The entry of a shared table the name finds, null when the name is the engine's own or
    // absent. The shared tables never change, so one entry always reads the same.
    const SystemSymbol* findShared(const QString& key) const { return findShared(key, true); }
    // Throws std::out_of_range when absent.
    const SystemSymbol& at(const QString& key) const {
        if (const SystemSymbol* s = find(key))
            return *s;
        throw std::out_of_range("system name");
    }
    // The own names, for making a shared table of them.
    Map takeOwn() { return std::move(own_); }

private:
    const SystemSymbol* findShared(const QString& key, bool ownFirst) const {
        if (ownFirst && own_.count(key) != 0)
            return nullptr;
        for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer)
            if (const auto it = (*layer)->find(key); it != (*layer)->end())
                return &it->second;
        if (shared_)
            if (const auto it = shared_->find(key); it != shared_->end())
                return &it->second;
        return nullptr;
    }
    Map own_;
    std::vector<std::shared_ptr<const Map>> layers_; // over shared_, the last one on top
    std::shared_ptr<const Map> shared_;
};

class Engine {
public:
    explicit Engine(RunLimits limits = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // How messages name the script: "Сценарий 604 (файл SCRIPTS\MakeBeforeOptim.pas)".
    void setSourceName(const QString& name) { sourceName_ = name; }
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    void setDecimalSeparator(QChar c) { decimalSeparator_ = c; }
    // Without one, CreateOleObject refuses every name.
    void setSpreadsheetServer(SpreadsheetServer server) { spreadsheetServer_ = std::move(server); }
    // Without one, the library's file methods refuse every path.
    void setFilePathCheck(FilePathCheck check) { *filePaths_ = std::move(check); }

    // Before compile. A later name replaces an earlier one.
    void addFunction(NativeFunction f);
    // A function made once and given to many engines; nothing of a run may be kept in it.
    void addFunction(std::shared_ptr<NativeFunction> f);
    // The names scripts of this engine see, for parseDeclaration.
    const SystemNames& names() const { return system_; }
    // A function given by its declaration ("function GetSumName(f:real;cstr1:string='грн.'):string;"),
    // which fixes its arity, defaults and var parameters. Returns the parse error, if any.
    std::optional<QString> declare(const QString& declaration,
                                   std::function<Variant(CallContext&, Variants&)> body);
    void addConstant(const QString& name, const Variant& value);
    // Names made once for the program's life (constants, functions that hold nothing of a run),
    // keys in lower case, as if each were added here: a table shared by every engine instead of
    // a copy of each name per engine.
    void addSharedNames(std::shared_ptr<const SystemNames::Map> names) {
        system_.addShared(std::move(names));
    }
    void addObject(const QString& name, std::shared_ptr<HostObject> object) {
        addConstant(name, Variant(std::move(object)));
    }
    bool knows(const QString& name) const;

    // Returns the message ("<source>, строка L, позиция C: <text>") when the text does not compile.
    // A text compiled before by an engine with the same names (and gone since) is not parsed
    // again: its program is given this engine's functions and objects.
    std::optional<QString> compile(const QString& source);
    // Whether the last compile took such a kept program.
    bool reusedProgram() const { return reused_; }
    Position errorPosition() const { return errorPosition_; }

    // The script's global variables. A name the script does not declare is kept aside, unused. A
    // value the variable's declared type refuses throws ERunError naming the variable, placed at
    // its declaration.
    void setVariable(const QString& name, const Variant& value);
    Variant variable(const QString& name) const;

    // Runs the compiled script; throws EScriptFailure. Can be called once per compile.
    void run();

    // For hosts that call a script's handlers (report templates). After compile: the names the
    // script declares itself, global variables and routines.
    QStringList declaredNames() const;
    bool hasRoutine(const QString& name) const;
    // Calls a routine of the compiled script by name, after run; throws EScriptFailure.
    Variant call(const QString& routine, Variants args);
    // Before compile: a type name the host's objects go by ("TfrxMemoView"); its values are variants.
    void addType(const QString& name);
    // From any thread: ends the running script at its next step.
    void requestStop() { stopRequested_ = true; }
    // Before compile. Called on the running thread about every `every` of wall clock while the
    // script runs (also from the program's long functions), so a window waiting for the run can
    // answer its user; it may call requestStop, which then ends the run at once.
    void setPeriodicHook(std::function<void()> hook,
                         std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
        hook_ = std::move(hook);
        hookEvery_ = every;
    }

    // The memory the run charges; the program charges what it keeps for the script here too.
    std::shared_ptr<MemoryBudget> budget() const { return budget_; }
    const RunLimits& limits() const { return limits_; }
    QString describe(Position where, const QString& message) const;

private:
    RunLimits limits_;
    QString sourceName_;
    Dialogs* dialogs_ = nullptr;
    SpreadsheetServer spreadsheetServer_;
    std::shared_ptr<FilePathCheck> filePaths_ = std::make_shared<FilePathCheck>();
    QChar decimalSeparator_ = u',';
    SystemNames system_;
    std::shared_ptr<MemoryBudget> budget_;
    std::unique_ptr<Program> program_;
    bool reused_ = false;
    // The program goes back to the kept ones when the engine is done with it.
    struct KeptProgram;
    std::unique_ptr<KeptProgram> keep_;
    void releaseProgram();
    std::unique_ptr<Interpreter> interpreter_;
    std::map<QString, Variant> extraVariables_; // lower-case names
    Position errorPosition_;
    std::atomic<bool> stopRequested_{false};
    std::function<void()> hook_;
    std::chrono::milliseconds hookEvery_{100};
};

// Parses a routine's declaration for the program's functions; nullopt-free: throws ERunError.
NativeFunction parseDeclaration(const QString& declaration, const SystemNames& names);

// Adds the dialect's standard library to names; what it makes is charged to budget.
void addStandardLibrary(SystemNames& names, const std::shared_ptr<MemoryBudget>& budget,
                        std::shared_ptr<const FilePathCheck> files = nullptr);
// The standard library but for what keeps the run's memory or files (TStringList), made once for
// every engine; addRunLibrary adds the rest to an engine's own names.
std::shared_ptr<const SystemNames::Map> sharedStandardLibrary();
void addRunLibrary(SystemNames& names, const std::shared_ptr<MemoryBudget>& budget,
                   std::shared_ptr<const FilePathCheck> files);

} // namespace script::pascal
