// The runner's protocol for scripts in the installations' dialect: load the slot's text (overrides
// first), register what the script needs, compile (the message names the script, its source, the
// line and column), set the variables in, run, read the variables out.

#include "base/prompt.h"
#include "platform/dataset/dataset.h"
#include "scriptautomation.h"
#include "scriptdataset.h"
#include "scriptlibrary.h"
#include "scriptrunwatch.h"
#include "scripttable.h"

namespace reports {

namespace pas = script::pascal;
using script::EScriptError;
using script::Value;

// Just the wall clock is set here, to 60 seconds; the other fields keep what pas::RunLimits gives
// them.
pas::RunLimits ScriptRunner::defaultLimits() {
    pas::RunLimits l;
    l.wallClock = std::chrono::seconds(60);
    return l;
}

namespace {

// Arrays in arrays cross between the program and a script this many levels deep at most: the
// program's own values go two deep, and the conversion and the tables it makes recurse per level.
constexpr int MaxCrossingDepth = 1000;

[[noreturn]] void tooDeep() {
    throw pas::ERunError(
        QStringLiteral("Слишком глубокая вложенность массивов (больше %1 уровней)").arg(MaxCrossingDepth));
}

// Copies a program value into the dialect, recursing through tables with one more depth per level.
// An integer is tested for ahead of the general number, so that it crosses as an integer and not
// as a real.
pas::Variant toDialect(const Value& v, const std::shared_ptr<pas::MemoryBudget>& budget, int depth) {
    if (v.isNil())
        return {};
    if (v.isBool())
        return v.toBool();
    if (v.isInteger())
        return v.toInteger();
    if (v.isNumber())
        return v.toDouble();
    if (v.isString())
        return v.toString();
    // A value of none of the kinds above that is not a table crosses as an empty variant, without
    // an error.
    if (!v.isTable())
        return {};
    // The outermost table has depth 0, so 1000 nested levels pass and the next one throws before
    // anything is allocated for it.
    if (depth >= MaxCrossingDepth)
        tooDeep();
    // The integer keys come first and in order: the bounds are the first and the last of them.
    const script::Table& t = v.table();
    // Elements under other than integer keys are left out of the array. Keys 1, 2 and 5 give n = 3
    // and the bounds 1..5; a table without integer keys gives 0..-1, an empty array.
    const std::size_t n = t.integerCount();
    const long long low = n == 0 ? 0 : std::get<long long>(t.begin()->first);
    const long long high = n == 0 ? -1 : std::get<long long>((t.begin() + std::ptrdiff_t(n) - 1)->first);
    auto a = std::make_shared<pas::ArrayData>(std::vector<pas::ArrayData::Bound>{{low, high}}, budget);
    // An element's place is its key less the low bound: with the bounds 1..5 key 5 goes to place
    // 4. Places 3 and 4 of the bounds, which have no key, are not written and stay as ArrayData
    // made them.
    for (auto it = t.begin(); it != t.begin() + std::ptrdiff_t(n); ++it)
        a->setElement(static_cast<std::size_t>(std::get<long long>(it->first) - low),
                      toDialect(it->second, budget, depth + 1));
    return pas::Variant(std::move(a));
}

// Declared ahead because arrayToTable and fromDialect call each other: an element of an array may
// itself be an array.
Value fromDialect(const pas::Variant& v, int depth);

// Elements of dimension d onwards, starting at offset: a table per remaining dimension.
Value arrayToTable(const pas::ArrayData& a, int d, std::size_t& offset, int depth) {
    Value t{script::Table{}};
    // The keys of the table are the array's own bounds, so an array declared from 0 gives a table
    // that starts at 0. A high bound below the low one gives an empty table.
    const pas::ArrayData::Bound& b = a.bound(d);
    // The offset is shared by all the recursive calls and moves on just in the last dimension, so
    // elements are taken with the last index running fastest. In an array [1..2, 1..3] the element
    // [2, 1] is at offset 3. Further dimensions do not add to the depth; an array held as an
    // element does.
    for (long long i = b.low; i <= b.high; ++i) {
        if (d + 1 < a.dimensions())
            t.set(i, arrayToTable(a, d + 1, offset, depth));
        else
            t.set(i, fromDialect(a.element(offset++), depth + 1));
    }
    return t;
}

// The way back from the dialect. Host objects have no counterpart among the program's values and
// become nil, as empty and null do.
Value fromDialect(const pas::Variant& v, int depth) {
    switch (v.kind()) {
    case pas::Variant::Kind::Empty:
    case pas::Variant::Kind::Null:
    case pas::Variant::Kind::Object:
        return {};
    case pas::Variant::Kind::Boolean:
        return v.toBool();
    case pas::Variant::Kind::Integer:
        return v.toInteger();
    case pas::Variant::Kind::Real:
        return v.toReal();
    case pas::Variant::Kind::String:
        return v.string();
    case pas::Variant::Kind::Array: {
        if (depth >= MaxCrossingDepth)
            tooDeep();
        // Each array is counted from its own start, so a nested array does not disturb the offset
        // of the one that holds it.
        std::size_t offset = 0;
        return arrayToTable(*v.array(), 0, offset, depth);
    }
    }
    return {};
}

// The program's prompt as the dialect's dialogs. The prompt asks Yes/Cancel questions; InputBox
// asks for its line through the prompt, and gets its default text when the user cancels.
class PromptDialogs : public pas::Dialogs {
public:
    explicit PromptDialogs(base::Prompt* p) : prompt_(p) {}
    void showMessage(const QString& text) override {
        if (prompt_)
            prompt_->info(text);
    }
    // It counts as a question when there is more than one button and Yes or OK is among them;
    // otherwise the text is just shown. Yes takes precedence over OK: Yes/No/OK answers 6 or 7,
    // OK/Cancel answers 1 or 2.
    int messageDlg(const QString& text, int type, const std::vector<int>& buttons) override {
        constexpr int mbYes = 0, mbOK = 2, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;
        const bool hasYes = std::find(buttons.begin(), buttons.end(), mbYes) != buttons.end();
        const bool hasOk = std::find(buttons.begin(), buttons.end(), mbOK) != buttons.end();
        if (buttons.size() > 1 && (hasYes || hasOk)) {
            // Without a prompt nobody can agree, so the question is answered with No or Cancel.
            const bool yes = prompt_ && prompt_->question(text);
            return hasYes ? (yes ? mrYes : mrNo) : (yes ? mrOk : mrCancel);
        }
        if (prompt_) {
            if (type == 1)
                prompt_->error(text);
            else if (type == 0)
                prompt_->warning(text);
            else
                prompt_->info(text);
        }
        return buttons.empty() ? mrOk : (hasYes ? mrYes : mrOk);
    }
    // An empty result means cancelled, and a missing prompt gives the same, so a script run
    // without one goes on with its default text.
    std::optional<QString> inputBox(const QString& caption, const QString& label,
                                    const QString& text) override {
        return prompt_ ? prompt_->textInput(caption, label, text) : std::nullopt;
    }

private:
    // Not owned and may be null; the methods test it before each use.
    base::Prompt* prompt_;
};

} // namespace

pas::Variant toDialect(const Value& v, const std::shared_ptr<pas::MemoryBudget>& budget) {
    return toDialect(v, budget, 0);
}

// The values are converted once, here, and runs given this object set them as they are instead of
// converting them again.
SharedScriptValues::SharedScriptValues(const std::vector<std::pair<QString, Value>>& values) {
    // Made without a budget: a run that takes them charges them to its own.
    for (const auto& [name, value] : values)
        values_.emplace_back(name, toDialect(value, nullptr, 0));
}

Value fromDialect(const pas::Variant& v) {
    return fromDialect(v, 0);
}

// Adds to the engine what the registration mask asks for. RegisterMain includes the offers data
// set, so RegisterOffers matters just when RegisterMain is absent. The function bodies hold this
// runner's pointer, so the runner must outlive the engines that call them.
void ScriptRunner::registerMain(pas::Engine& engine, int registration) {
    auto objectOf = [this](const QString& name) -> pas::Variant {
        // A missing lookup service or an unknown data set gives an empty constant, so the name
        // itself is still declared for the script.
        dataset::DataSet* ds = main_.dataSet ? main_.dataSet(name) : nullptr;
        return ds ? pas::Variant(makeDataSetHostObject(ds)) : pas::Variant();
    };
    // The declarations are read once: they name only the dialect's own types, which every engine
    // knows alike, and the functions read the runner's services when they are called.
    const bool parse = mainDeclared_.empty();
    // Collected apart and moved to mainDeclared_ after the last declaration: if one fails to
    // parse, the list stays empty and the next call parses everything anew rather than keeping
    // half of it.
    std::vector<std::shared_ptr<pas::NativeFunction>> made;
    auto declare = [&](const char* declaration,
                       std::function<pas::Variant(pas::CallContext&, pas::Variants&)> body) {
        if (!parse)
            return;
        try {
            auto f = std::make_shared<pas::NativeFunction>(
                pas::parseDeclaration(QString::fromUtf8(declaration), engine.names()));
            // The body is captured by copy, since the parameter is gone when declare returns while
            // the function is kept for later engines.
            f->body = [body](pas::CallContext& c, pas::Variants& a) {
                return callLibrary([&] { return body(c, a); });
            };
            made.push_back(std::move(f));
        } catch (const pas::ERunError& e) {
            throw EScriptError(e.message());
        }
    };
    if (registration & RegisterMain) {
        // Unlike the functions, the data set constants are looked up afresh for each engine.
        for (const char* name : {"offers", "mans", "status", "kompl"})
            engine.addConstant(QString::fromUtf8(name), objectOf(QString::fromUtf8(name)));
        declare("function IndexOfProfile(s1:string):integer;", [this](pas::CallContext&, pas::Variants& a) {
            return pas::Variant(static_cast<long long>(main_.indexOfProfile ? main_.indexOfProfile(a[0].toString()) : 0));
        });
        declare("procedure SaveIDImageToPCX(s,s1:string);", [this](pas::CallContext&, pas::Variants& a) {
            saveIDImageToPCX(a[0].toString(), a[1].toString());
            return pas::Variant();
        });
        declare("procedure LoadIDImageToIMG(s:string);", [this](pas::CallContext&, pas::Variants& a) {
            if (main_.loadIDImageToIMG)
                main_.loadIDImageToIMG(a[0].toString());
            return pas::Variant();
        });
        declare("function GetMatRecyclers(s:string):real;", [this](pas::CallContext&, pas::Variants& a) {
            // A missing service and a missing answer both reach the script as -1.
            const auto v = main_.matRecyclers ? main_.matRecyclers(a[0].toString()) : std::nullopt;
            return pas::Variant(v.value_or(-1.0));
        });
        declare("procedure ExecQueryO(s:string);", [this](pas::CallContext&, pas::Variants& a) {
            // The script is stopped with an error here, whereas a missing service is passed over
            // in LoadIDImageToIMG and gives a default number in IndexOfProfile and
            // GetMatRecyclers.
            if (!main_.execQueryO)
                throw EScriptError(QStringLiteral("Запросы к базе заказов недоступны"));
            main_.execQueryO(a[0].toString());
            return pas::Variant();
        });
        declare("function RecordCount(s:string):integer;", [this](pas::CallContext&, pas::Variants& a) {
            return pas::Variant(static_cast<long long>(recordCount(a[0].toString())));
        });
        if (parse)
            mainDeclared_ = std::move(made);
        // This must follow the move above, as it reads the kept list on the first call as well as
        // on later ones. The engines share the same function objects.
        for (const auto& f : mainDeclared_)
            engine.addFunction(f);
        engine.addConstant(QStringLiteral("iwqo"), objectOf(QStringLiteral("iwqo")));
    } else if (registration & RegisterOffers) {
        engine.addConstant(QStringLiteral("offers"), objectOf(QStringLiteral("offers")));
    }
    // Locate's options.
    engine.addConstant(QStringLiteral("loCaseInsensitive"), 0LL);
    // Both options are added outside the mask tests, so an engine has them whatever its
    // registration.
    engine.addConstant(QStringLiteral("loPartialKey"), 1LL);
}

// There are three outcomes: the map of the variables named in r.out; nothing when the script does
// not compile, the user having been told through the prompt; an exception when the run or the
// reading of a variable fails.
std::optional<std::map<QString, Value>> ScriptRunner::run(const ScriptRun& r) {
    const RunServices services(*this, r);
    const int slot = r.tag - ScriptTable::FirstTag;
    const BuiltInScript* b = ScriptTable::builtIn(r.tag);
    QString source = b ? QStringLiteral("встроенный %1").arg(QString::fromUtf8(b->name)) : QString();
    // Held texts are consulted just while a hold is alive. The key takes the file name too, since
    // one tag can be run with different files.
    const auto held = textHolds_ > 0 ? heldTexts_.find({r.tag, r.fileName}) : heldTexts_.end();
    if (held != heldTexts_.end()) {
        // The text goes back into the slot because compile reads it from there, whichever way it
        // was obtained; another file may have used the slot since.
        table_.slot(slot) = held->second.text;
        source = held->second.source;
    } else {
        LoadScript(table_, overrides_, r.tag, slot, r.fileName, &source);
        // The source is kept beside the text so that messages of later runs name the same origin.
        if (textHolds_ > 0)
            heldTexts_[{r.tag, r.fileName}] = HeldText{table_.slot(slot), source};
    }

    // A new engine for each run, so variables do not carry over from one script to the next.
    pas::Engine engine(limits_);
    const QString which = source.isEmpty() ? QString::number(r.tag) : QStringLiteral("%1 (%2)").arg(r.tag).arg(source);
    engine.setSourceName(QStringLiteral("Сценарий ") + which);
    // The window that shows the run and stops it answers its user from the engine's hook.
    ScriptRunWatch* const watch = watch_.get();
    if (watch)
        engine.setPeriodicHook([watch] { watch->poll(); });
    // Ends the watch if the run throws. It is declared after the engine and so destroyed before
    // it, and the watch's stop callback refers to the engine. The pointer stays null until begin
    // has been called, so a failed compilation ends nothing.
    struct Watching {
        ScriptRunWatch* watch = nullptr;
        ~Watching() {
            if (watch)
                watch->end();
        }
    } watching;
    // The engine gets the address of this object, which therefore has to live through the run.
    PromptDialogs dialogs(prompt_);
    engine.setDialogs(&dialogs);
    // CreateOleObject('Excel.Application') drives the program's own workbooks.
    SpreadsheetAutomation spreadsheet(&library_.paths(), library_.showWorkbook(), engine.budget());
    spreadsheet.setWritesInBackground(r.writesInBackground);
    engine.setSpreadsheetServer([&spreadsheet](pas::CallContext&) { return spreadsheet.application(); });
    try {
        library_.registerFunctions(engine);
        addSpreadsheetConstants(engine);
        registerMain(engine, r.registration);
        if (const auto error = engine.compile(table_.slot(slot))) {
            if (prompt_)
                prompt_->error(*error);
            return std::nullopt;
        }
        for (const auto& [name, value] : r.in)
            engine.setVariable(name, toDialect(value, engine.budget()));
        // Set after r.in, so a name present in both ends up with the shared value.
        if (r.shared)
            for (const auto& [name, value] : r.shared->values_) {
                // Shared arrays were made without a budget; charging them here makes them count
                // towards this run's memory limit like the arrays converted from r.in.
                if (value.isArray())
                    value.array()->chargeTo(engine.budget());
                engine.setVariable(name, value);
            }
        if (watch) {
            watch->begin(QStringLiteral("Выполняется сценарий ") + which + QStringLiteral("…"),
                         [&engine] { engine.requestStop(); });
            watching.watch = watch;
        }
        // Text files are closed with false on each failure of this block and with true after a
        // normal end.
        engine.run();
    } catch (const pas::EScriptFailure& e) {
        library_.closeTextFiles(false);
        throw EScriptError(e.message());
    } catch (const pas::ERunFault& e) { // a value the script's declared type refuses, or too large
        library_.closeTextFiles(false);
        // The fault carries a bare message and a place, so the engine words them together; an
        // EScriptFailure above is passed on with its message as it is.
        throw EScriptError(engine.describe(e.where(), e.message()));
    } catch (...) {
        library_.closeTextFiles(false);
        throw;
    }
    // Ended before the files are closed and the results read. Clearing the pointer keeps the
    // destructor from ending the watch a second time.
    if (watching.watch) {
        watching.watch->end();
        watching.watch = nullptr;
    }
    library_.closeTextFiles(true);
    spreadsheet.finish();
    std::map<QString, Value> out;
    for (const QString& name : r.out) {
        try {
            out[name] = fromDialect(engine.variable(name));
        } catch (const pas::ERunFault& e) {
            // The script is no longer at any line, so the place is left empty and the message
            // names the variable instead.
            throw EScriptError(
                engine.describe({}, QStringLiteral("Переменная %1: %2").arg(name, e.message())));
        }
    }
    return out;
}

// While the returned object lives, a script's text is loaded once and later runs with the same tag
// and file name reuse it, so changes made to it meanwhile are not seen. Holds may overlap: of two,
// releasing the first leaves the count at 1 and the texts in place, and the second clears them.
// The runner must outlive the holds.
std::shared_ptr<void> ScriptRunner::holdTexts() {
    struct Hold {
        ScriptRunner& runner;
        explicit Hold(ScriptRunner& r) : runner(r) { ++runner.textHolds_; }
        ~Hold() {
            if (--runner.textHolds_ == 0)
                runner.heldTexts_.clear();
        }
    };
    return std::make_shared<Hold>(*this);
}

// Prepares an engine that the caller owns, compiles and runs. The engine receives plain pointers
// into the returned object, so the caller must keep it for as long as the engine may use dialogs
// or spreadsheets.
std::shared_ptr<void> ScriptRunner::setUpTemplateEngine(pas::Engine& engine) {
    struct Kept {
        Kept(base::Prompt* prompt, ScriptLibrary& library, std::shared_ptr<pas::MemoryBudget> budget)
            : dialogs(prompt), spreadsheet(&library.paths(), library.showWorkbook(), std::move(budget)) {}
        // The destructor's body runs before the members are destroyed, so the workbooks are
        // finished while the automation object still exists.
        ~Kept() { spreadsheet.finish(); }
        PromptDialogs dialogs;
        SpreadsheetAutomation spreadsheet;
    };
    auto kept = std::make_shared<Kept>(prompt_, library_, engine.budget());
    engine.setDialogs(&kept->dialogs);
    SpreadsheetAutomation* spreadsheet = &kept->spreadsheet;
    engine.setSpreadsheetServer([spreadsheet](pas::CallContext&) { return spreadsheet->application(); });
    library_.registerFunctions(engine);
    registerMain(engine, RegisterMain);
    return kept;
}

} // namespace reports
