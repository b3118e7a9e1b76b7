// The program's functions as scripts in the installations' dialect see them: each one is given by
// the declaration the scripts were written against, which fixes its arity, its defaults and its
// var parameters, and calls the library's shared operation.

#include "platform/script/pascalengine.h"
#include "scriptfunctions.h"
#include "scriptlibrary.h"

#include <QLocale>

namespace reports {

using script::EScriptError;
using script::pascal::CallContext;
using script::pascal::ERunError;
using script::pascal::Variant;
using script::pascal::Variants;

namespace {

using Body = std::function<Variant(ScriptLibrary&, CallContext&, Variants&)>;

// A declaration in the dialect's syntax with the C++ code that runs for it. The two agree by
// position only: nothing compares the indexes used in the body with the parameters in the text, so
// a change to one needs the same change in the other.
struct Declared {
    const char* declaration;
    Body body;
};

// For file numbers, list numbers and widths, which the library takes as int. Values that need the
// dialect's full integer width call toInteger directly.
int integer(const Variant& v) {
    return static_cast<int>(v.toInteger());
}

// A number passed where text is expected is written with the run's current decimal separator, so
// with "," the value 1.5 becomes "1,5".
QString text(const CallContext& c, const Variant& v) {
    return v.toString(c.decimalSeparator());
}

// Builds a file dialog filter: "TXT files" and "*.txt" give "TXT files|*.txt".
QString filterOf(const QString& name, const QString& ext) {
    return name + u'|' + ext;
}

// The result of a procedure. A named function is used because a lambda cannot deduce its return
// type from a bare {}.
Variant none() {
    return {};
}

// The library's functions in the order they were registered for the scripts.
const std::vector<Declared>& libraryDeclarations() {
    // Built at the first call and kept for the life of the program. In the bodies a[n] counts each
    // declared name, also within a group: in "i,j:integer;s:string" i is a[0], j is a[1] and s is
    // a[2].
    static const std::vector<Declared> table = {
        {"procedure OpenFileToWrite(NoFile:integer;filename:string;);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.openFileToWrite(integer(a[0]), text(c, a[1]));
             return none();
         }},
        {"procedure WriteToFile(NoFile:integer;line:string;);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.writeToFile(integer(a[0]), text(c, a[1]));
             return none();
         }},
        {"procedure WriteLnToFile(NoFile:integer;line:string;);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             // The line end is spelled out as CR LF, so it does not depend on the platform the
             // program runs on.
             l.writeToFile(integer(a[0]), text(c, a[1]) + QStringLiteral("\r\n"));
             return none();
         }},
        {"procedure WriteLnToFileI(NoFile:integer;line:integer;);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // Takes the full integer, not the narrowed one, and writes plain digits without the
             // run's separator.
             l.writeToFile(integer(a[0]), QString::number(a[1].toInteger()) + QStringLiteral("\r\n"));
             return none();
         }},
        {"procedure WriteLnToFileR(NoFile:integer;line:real;);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // The run's decimal separator is not passed on here, so a script that changes it
             // affects WriteLnToFile but not this call.
             l.writeToFile(integer(a[0]), DefaultRealText(a[1].toReal()) + QStringLiteral("\r\n"));
             return none();
         }},
        {"procedure CloseOpenedFile(NoFile:integer);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             l.closeOpenedFile(integer(a[0]));
             return none();
         }},
        {"procedure CopyFile(s1,s2:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.copyFile(text(c, a[0]), text(c, a[1]));
             return none();
         }},
        {"procedure CreateDir(s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.createDir(text(c, a[0]));
             return none();
         }},
        {"function FileExists(s:string):boolean;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) { return Variant(l.fileExists(text(c, a[0]))); }},
        {"function DirectoryExists(s:string):boolean;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) { return Variant(l.directoryExists(text(c, a[0]))); }},
        {"function ForceDirectories(s:string):boolean;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) { return Variant(l.forceDirectories(text(c, a[0]))); }},
        {"function GetTextFileNameForSave:string;",
         [](ScriptLibrary& l, CallContext&, Variants&) {
             return Variant(l.fileNameForSave(QStringLiteral("*.txt"), QStringLiteral("TXT files|*.txt")));
         }},
        {"function GetFileNameForSave(ext,name:string):string;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             // The script gives the pattern first and the description second, while filterOf wants
             // them the other way round: ('*.csv', 'CSV files') gives the pattern "*.csv" and the
             // filter "CSV files|*.csv".
             return Variant(l.fileNameForSave(text(c, a[0]), filterOf(text(c, a[1]), text(c, a[0]))));
         }},
        {"function GetFileNameForOpen(ext,name:string):string;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             return Variant(l.fileNameForOpen(text(c, a[0]), filterOf(text(c, a[1]), text(c, a[0]))));
         }},
        {"function GetFileNameSForOpen(ext,name:string):string;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             return Variant(l.fileNamesForOpen(text(c, a[0]), filterOf(text(c, a[1]), text(c, a[0]))));
         }},
        {"function GetSumName(f:real;cstr1:string='грн.';cstr2:string='коп.'):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) {
             // The currency words have defaults in the declaration, so a script may pass the sum
             // alone and the body can still read a[1] and a[2].
             return Variant(GetSumName(a[0].toReal(), text(c, a[1]), text(c, a[2])));
         }},
        {"function GetSumNameU(f:real;cstr1:string='грн.';cstr2:string='коп.'):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) {
             return Variant(GetSumNameU(a[0].toReal(), text(c, a[1]), text(c, a[2])));
         }},
        {"procedure DeleteFile(s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.deleteFile(text(c, a[0]));
             return none();
         }},
        {"procedure OpenTextFileForRead(i:integer;s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.openTextFileForRead(integer(a[0]), text(c, a[1]));
             return none();
         }},
        {"procedure OpenTextFileToRead(i:integer;s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             // A second name for OpenTextFileForRead, with the same operation behind it.
             l.openTextFileForRead(integer(a[0]), text(c, a[1]));
             return none();
         }},
        {"procedure CloseOpenedTextFile(i:integer);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             l.closeOpenedTextFile(integer(a[0]));
             return none();
         }},
        {"procedure ReadLnStringFromTextFile(i:integer;Var s:string);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // Assigning to a var parameter is how the line gets back to the script. If the read
             // fails, the exception leaves before the assignment and a[1] is untouched.
             a[1] = l.readLine(integer(a[0]));
             return none();
         }},
        {"procedure ReadLnIntegerFromTextFile(i:integer;Var i:integer);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // Both parameters are called i in the declaration; position decides, so a[0] is the
             // file number and a[1] receives the value.
             a[1] = l.readInteger(integer(a[0]));
             return none();
         }},
        {"function ZExtractFileName(s:string):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) { return Variant(ZExtractFileName(text(c, a[0]))); }},
        {"function ZExtractFilePath(s:string):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) { return Variant(ZExtractFilePath(text(c, a[0]))); }},
        {"function ZExtractFileExt(s:string):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) { return Variant(ZExtractFileExt(text(c, a[0]))); }},
        {"function ZChangeFileExt(s,s1:string):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) {
             return Variant(ZChangeFileExt(text(c, a[0]), text(c, a[1])));
         }},
        {"procedure ClearStringList(i:integer);",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             l.clearStringList(integer(a[0]));
             return none();
         }},
        {"procedure AddToStringList(i:integer;s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.addToStringList(integer(a[0]), text(c, a[1]));
             return none();
         }},
        {"function IndexOfStringList(i:integer;s:string):integer;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             return Variant(l.indexOfStringList(integer(a[0]), text(c, a[1])));
         }},
        {"function CountOfStringList(i:integer):integer;",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // The size is unsigned and is cast to the signed type the dialect's integers use.
             return Variant(static_cast<long long>(l.stringList(integer(a[0])).size()));
         }},
        {"function StringOfStringList(i,j:integer):string;",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             return Variant(l.stringOfStringList(integer(a[0]), integer(a[1])));
         }},
        {"procedure SetStringOfStringList(i,j:integer;s:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.setStringOfStringList(integer(a[0]), integer(a[1]), text(c, a[2]));
             return none();
         }},
        {"function ShowPaneExpD1(i:integer;b1,b2:boolean;Var MaxC:integer;Var s:string;Var DG:boolean):boolean;",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             // This form has one flag fewer than ShowPaneExpD2, so the last one is fixed to false.
             const auto choice = l.paneCuttingOptions(integer(a[0]), a[1].toBool(), a[2].toBool(), false);
             // Without a choice the var parameters are still overwritten, with the values of a
             // default PaneCuttingChoice. A script must therefore go by the function's result and
             // not by whether its variables changed.
             const PaneCuttingChoice p = choice.value_or(PaneCuttingChoice{});
             a[3] = static_cast<long long>(p.cellsPerTrolley);
             a[4] = p.glassType;
             a[5] = p.keepPositionsGrouped;
             return Variant(choice.has_value());
         }},
        {"function ShowPaneExpD2(i:integer;b1,b2,b3:boolean;Var MaxC,FC,FN:integer;Var s:string;Var "
         "DG:boolean):boolean;",
         [](ScriptLibrary& l, CallContext&, Variants& a) {
             const auto choice = l.paneCuttingOptions(integer(a[0]), a[1].toBool(), a[2].toBool(), a[3].toBool());
             const PaneCuttingChoice p = choice.value_or(PaneCuttingChoice{});
             // Four inputs come first, so the var parameters start at a[4]: MaxC, FC and FN take
             // cellsPerTrolley, startTrolley and startCell, in that order.
             a[4] = static_cast<long long>(p.cellsPerTrolley);
             a[5] = static_cast<long long>(p.startTrolley);
             a[6] = static_cast<long long>(p.startCell);
             a[7] = p.glassType;
             a[8] = p.keepPositionsGrouped;
             return Variant(choice.has_value());
         }},
        // Font direction of a bitmap that nothing in the program creates: accepted and ignored.
        {"procedure SetFontDirectionB(i:integer);", [](ScriptLibrary&, CallContext&, Variants&) { return none(); }},
        {"function IntToHex(i,j:integer):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) {
             // A negative width is raised to 0 before the cast; cast directly, -1 would turn into
             // the largest size_t and be taken for an enormous text.
             c.checkText(static_cast<std::size_t>(std::max(0, integer(a[1])))); // refused before it is built
             return Variant(IntToHex(a[0].toInteger(), integer(a[1])));
         }},
        {"function LoadStringFromRegistry(p1:integer;p2,p3:string):string;",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             return Variant(l.loadStringFromRegistry(integer(a[0]), text(c, a[1]), text(c, a[2])));
         }},
        {"procedure SaveStringToRegistry(p1:integer;p2,p3,p4:string);",
         [](ScriptLibrary& l, CallContext& c, Variants& a) {
             l.saveStringToRegistry(integer(a[0]), text(c, a[1]), text(c, a[2]), text(c, a[3]));
             return none();
         }},
        {"function Utf8ToAnsi(s:string):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) { return Variant(Utf8ToAnsiText(text(c, a[0]))); }},
        {"function IntTo26Z(n,d:integer):string;",
         [](ScriptLibrary&, CallContext& c, Variants& a) {
             // The second argument sets the length here as the width does in IntToHex, so it is
             // checked in the same way before the text is made.
             c.checkText(static_cast<std::size_t>(std::max(0, integer(a[1]))));
             return Variant(IntTo26Z(a[0].toInteger(), integer(a[1])));
         }},
    };
    return table;
}

} // namespace

// The library's failures (input/output, a list number out of range) become errors the script can
// catch with try..except, as they were.
namespace {

// Chooses the exception class by the start of the message: input/output failures become
// EInOutError, the rest Exception. The wording is thus part of the contract; if the library's
// messages change, this prefix must change with them, or scripts that handle EInOutError stop
// catching those failures. Being noreturn, it lets callers end their catch block without a return.
[[noreturn]] void failInScript(const EScriptError& e) {
    const bool io = e.message().startsWith(QStringLiteral("Ошибка ввода-вывода"));
    throw ERunError(e.message(), {}, io ? QStringLiteral("EInOutError") : QStringLiteral("Exception"));
}

} // namespace

// Runs one library operation and turns its EScriptError into the error a script can catch. For
// code outside the declaration table, such as the path check below.
Variant callLibrary(const std::function<Variant()>& f) {
    try {
        return f();
    } catch (const EScriptError& e) {
        failInScript(e);
    }
}

// Prepares an engine for a run. The first call parses the table and keeps the result in declared_;
// later calls reuse it. The functions and the path check capture this, so the library must outlive
// any engine that can still call them.
void ScriptLibrary::registerFunctions(script::pascal::Engine& engine) {
    // The lists live across runs: what they already hold is part of this run's memory.
    pascalBudget_ = engine.budget();
    engine.budget()->charge(keptBytes_);
    // The declarations are read once: they name only the dialect's own types, which every engine
    // knows alike, and the functions made from them hold nothing of a run.
    if (declared_.empty()) {
        // Filled aside and moved into declared_ only when complete. If a declaration fails to
        // parse, declared_ stays empty and the next call starts over instead of running with half
        // the functions.
        std::vector<std::shared_ptr<script::pascal::NativeFunction>> made;
        for (const Declared& d : libraryDeclarations()) {
            const Body body = d.body;
            try {
                // Read as UTF-8 because the defaults of some declarations hold Cyrillic text, such
                // as 'грн.'.
                auto f = std::make_shared<script::pascal::NativeFunction>(
                    script::pascal::parseDeclaration(QString::fromUtf8(d.declaration), engine.names()));
                // As callLibrary, without wrapping every call in a function object of its own.
                f->body = [this, body](CallContext& c, Variants& a) -> Variant {
                    try {
                        return body(*this, c, a);
                    } catch (const EScriptError& e) {
                        failInScript(e);
                    }
                };
                made.push_back(std::move(f));
            } catch (const ERunError& e) {
                // The table is the program's own: a wrong line is a fault of the program.
                throw EScriptError(e.message());
            }
        }
        declared_ = std::move(made);
    }
    // Engines share the same function objects, so a body must take whatever belongs to a run from
    // its CallContext and not store it in the function.
    for (const auto& f : declared_)
        engine.addFunction(f);
    const QString point = QLocale::system().decimalPoint();
    // The starting separator that text() later reads through the context. The locale gives a
    // string, of which the first character is used; an empty one falls back to a comma.
    engine.setDecimalSeparator(point.isEmpty() ? QChar(u',') : point[0]);
    // The dialect's own file methods (TStringList.SaveToFile …) reach only what the library's
    // file functions reach.
    engine.setFilePathCheck([this](const QString& path) {
        // The checked path is wrapped in a Variant only to fit callLibrary and is unwrapped again
        // at once. Going through callLibrary makes a refused path an error the script can catch,
        // as with the library's own file functions.
        return callLibrary([&] { return Variant(paths_.check(path)); }).toString();
    });
}

} // namespace reports
